# Set-up and everyday commands. Each target installs missing packages first, so a fresh
# machine needs nothing but this file's two commands: `make demo` and `make test`.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

.PHONY: all deps build build-asan profiled demo test test-normal test-asan test-profiled \
	bench bench-plain fuzz fuzz-smoke clean

all: build

deps:
	@scripts/install-deps

build/build.ninja:
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: deps build/build.ninja
	cmake --build build -j $(JOBS)

build-asan/build.ninja:
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBLOCKFLOW_SANITIZE=ON $(CMAKE_FLAGS)

build-asan: deps build-asan/build.ninja
	cmake --build build-asan -j $(JOBS)

# Every test three times: a normal build, AddressSanitizer + UndefinedBehaviorSanitizer, and the
# build with profile-guided optimisation that `make bench` times; then a short run of every fuzz
# target.
test: test-normal test-asan test-profiled fuzz-smoke

test-normal: build
	cd build && ctest --output-on-failure -j $(JOBS)

test-asan: build-asan
	cd build-asan && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS)

# The build with profile-guided optimisation, trained and built again from scratch each time.
profiled: deps
	@JOBS=$(JOBS) CMAKE_FLAGS="$(CMAKE_FLAGS)" scripts/build-profiled build-profiled

test-profiled: profiled
	cd build-profiled && ctest --output-on-failure -j $(JOBS)

demo: build
	@scripts/demo build

# The benchmarks run on a build with profile-guided optimisation (build-profiled); `make
# bench-plain` runs them on the ordinary build.
bench: profiled
	@scripts/bench build-profiled

bench-plain: build
	@scripts/bench build

# The libFuzzer targets (clang, in build-fuzz): FUZZ_TIME seconds each (default 60), FUZZ_JOBS
# workers each (default 1). fuzz-smoke runs each briefly and fails on any finding.
FUZZ_TIME ?= 60
FUZZ_JOBS ?= 1
fuzz: deps
	@FUZZ_TIME=$(FUZZ_TIME) FUZZ_JOBS=$(FUZZ_JOBS) JOBS=$(JOBS) scripts/fuzz

fuzz-smoke: deps
	@JOBS=$(JOBS) scripts/fuzz --smoke

clean:
	rm -rf build build-asan build-fuzz build-profiled
