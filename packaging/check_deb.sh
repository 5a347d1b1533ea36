#!/bin/sh
# Checks a built codemend .deb: it unpacks into a temporary root, the unpacked program
# answers --version, the manual page and Debian's doc files are in place, and lintian
# (when installed) reports no error.
set -eu
deb=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

fail() { echo "check_deb: $*" >&2; exit 1; }

dpkg-deb -x "$deb" "$root"
version=$(dpkg-deb -f "$deb" Version)
first_line=$("$root/usr/bin/codemend" --version | head -n 1)
[ "$first_line" = "codemend ${version%-*}" ] || fail "--version gives '$first_line'"
for file in usr/share/man/man1/codemend.1.gz usr/share/doc/codemend/copyright \
            usr/share/doc/codemend/changelog.Debian.gz usr/share/doc/codemend/README.md; do
  [ -f "$root/$file" ] || fail "$file is missing"
done
dpkg-deb -f "$deb" Depends | grep -q libtinfo6 || fail "Depends lacks libtinfo6"
echo "check_deb: $(basename "$deb") unpacks and runs: $first_line"

if command -v lintian >/dev/null; then
  lintian --display-info "$deb" || fail "lintian reports errors"
else
  echo "check_deb: lintian is not installed (make deb-tools installs it); not run"
fi
