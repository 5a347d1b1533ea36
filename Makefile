# A thin front door to the CMake build.
BUILD      ?= build
SAN_BUILD  ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
DEB_BUILD  ?= build-deb
JOBS       ?= $(shell nproc)
CMAKE_GEN   = -G Ninja
SAMPLE_DIR ?= sample

.PHONY: all configure test check test-format test-plain test-sanitize test-fuzz bench run clean install uninstall \
        deb deb-tools

all: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_GEN)

$(SAN_BUILD)/build.ninja:
	cmake -S . -B $(SAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCODEMEND_SANITIZE=ON

$(FUZZ_BUILD)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCODEMEND_FUZZ=ON

# The format first; every test, once in the ordinary build and once under the sanitizers; then
# the fuzz targets, each for a bounded time.
test: test-format test-plain test-sanitize test-fuzz

test-format:
	tools/check_format.sh

check: test

test-plain: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-sanitize: $(SAN_BUILD)/build.ninja
	cmake --build $(SAN_BUILD) -j $(JOBS)
	cd $(SAN_BUILD) && ctest --output-on-failure -j $(JOBS)

test-fuzz: $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	cd $(FUZZ_BUILD) && ctest --output-on-failure --verbose -j $(JOBS)

# The passes against the floor of their per-record contract, on 10^6 records a file, then their
# instructions a record counted by callgrind; long, so not part of `test`. BENCH_ARGS takes
# --records N, --rounds R, --keep.
BENCH_ARGS ?=
bench: all
	@status=0; $(BUILD)/bench $(BENCH_ARGS) || status=$$?; \
	tools/callgrind_per_record.sh $(BUILD) || status=$$?; exit $$status

run: all
	$(BUILD)/write_sample_data $(SAMPLE_DIR)
	@echo "At the path prompt type: $(SAMPLE_DIR)"
	$(BUILD)/codemend

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD) $(DEB_BUILD)

# Installs the program (stripped), its manual page, README and LICENSE under PREFIX, staged
# under DESTDIR when that is set.
PREFIX  ?= /usr/local
DESTDIR ?=
install: all
	DESTDIR='$(DESTDIR)' cmake --install $(BUILD) --prefix '$(PREFIX)' --strip

# Removes what `install` put under the same PREFIX and DESTDIR: the list of files is the one
# an install gives, staged in a temporary directory.
uninstall: all
	@staging=$$(mktemp -d) && DESTDIR= cmake --install $(BUILD) --prefix "$$staging" >/dev/null && \
	  (cd "$$staging" && find . ! -type d | sed 's|^\./||') | while read -r file; do \
	    rm -fv '$(DESTDIR)$(PREFIX)'/"$$file"; done; \
	  (cd "$$staging" && find . -depth -type d -name codemend | sed 's|^\./||') | while read -r dir; do \
	    rmdir -v '$(DESTDIR)$(PREFIX)'/"$$dir" 2>/dev/null || true; done; \
	  rm -rf "$$staging"

# The Debian package codemend_<version>-1_<arch>.deb, built with Debian's compiler flags
# (hardening included) in its own build folder by CPack, then unpacked, run and checked by
# lintian (packaging/check_deb.sh).
$(DEB_BUILD)/build.ninja:
	eval "$$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)" && \
	  CXXFLAGS="$$CPPFLAGS $$CXXFLAGS" cmake -S . -B $(DEB_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=None

deb: deb-tools $(DEB_BUILD)/build.ninja
	cmake --build $(DEB_BUILD) -j $(JOBS) --target codemend codemend_manual codemend_changelog
	cd $(DEB_BUILD) && cpack
	packaging/check_deb.sh $(DEB_BUILD)/codemend_*.deb

# What `deb` needs beyond the build: dpkg-dev for the package, lintian for its check.
deb-tools:
	@missing=$$(for p in dpkg-dev lintian; do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  $$( [ "$$(id -u)" = 0 ] || echo sudo ) apt-get install -y --no-install-recommends $$missing; fi
