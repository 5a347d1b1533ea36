# A thin front door to the CMake build.
BUILD      ?= build
SAN_BUILD  ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc)
CMAKE_GEN   = -G Ninja
SAMPLE_DIR ?= sample

.PHONY: all configure test test-plain test-sanitize test-fuzz bench run clean install

all: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_GEN)

$(SAN_BUILD)/build.ninja:
	cmake -S . -B $(SAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DCODEMEND_SANITIZE=ON

$(FUZZ_BUILD)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCODEMEND_FUZZ=ON

# Every test, once in the ordinary build and once under the sanitizers; then the fuzz
# targets, each for a bounded time.
test: test-plain test-sanitize test-fuzz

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
	@echo "Sample data written to $(SAMPLE_DIR)/. At the path prompt type: $(SAMPLE_DIR)"
	$(BUILD)/codemend

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(FUZZ_BUILD)

# Installs the program and its manual page; PREFIX=/some/where to choose the place.
PREFIX ?= /usr/local
install: all
	cmake --install $(BUILD) --prefix $(PREFIX)
