#include "records/directory_lock.h"

#include <cerrno>

#include "records/linux_name.h"

namespace codemend {

void DirectoryLock::lock_for(std::string_view path, ErrorSite where) {
  release();
  DataFileName form = linux_name_of(path, file_system_.utf8_names());
  if (form.error != 0 || names_device(path)) return;  // the open refuses such a path itself
  int handle = file_system_.lock_directory(directory_of(form.name));
  if (handle == -EWOULDBLOCK) raise_error(kPermissionDenied, where);
  handle_ = handle >= 0 ? handle : -1;  // no lock to be had there: the run goes on without it
}

void DirectoryLock::release() noexcept {
  if (handle_ < 0) return;
  file_system_.close(handle_);
  handle_ = -1;
}

}  // namespace codemend
