# make run      install what is missing, build the application and the fake logger, start the application
# make test     install what is missing, build everything, run every test through ctest (also sanitizer builds of the core)
# make install  build the application and install it under PREFIX (default /usr/local; DESTDIR for a package)
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
JOBS ?= $(shell nproc)
TEST_JOBS ?= $(JOBS)
CTEST_ARGS ?=
PREFIX ?= /usr/local
# Whether build/ has the tests and the benchmarks: AUTO builds them when their libraries are installed;
# `make test` and `make bench` ask for them.
TESTS ?= AUTO
BENCH ?= AUTO
# scripts/bootstrap's options: `make run` and `make install` leave out the test and benchmark packages.
BOOTSTRAP_FLAGS ?=
# The core's tests are built and run in the sanitizer tree; CORE_TESTS=ON builds them here as well.
CORE_TESTS ?= OFF
ARGS ?=
# Lets ccache share results between clones in different folders (CI builds a fresh clone).
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

# The sanitizer runs: what each tree needs at run time. Waits for conditions get longer bounds there
# (tests/support/wait.h), as the sanitizers slow everything down.
ASAN_ENV := ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  VELQUIST_TEST_WAIT_SCALE=2
TSAN_ENV := TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
  VELQUIST_TEST_WAIT_SCALE=4
# The ThreadSanitizer run covers the link, the transports, the data bus and the pumps.
TSAN_TESTS := ^(api|comms|databus|status)\.

.PHONY: all bootstrap configure build run install test test-fast test-asan test-tsan asan-build tsan-build bench \
  screenshots soak clean check-includes fuzz fuzz-build

all: build

bootstrap:
	@scripts/bootstrap $(BOOTSTRAP_FLAGS) $(abspath $(BUILD))

configure: bootstrap
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE='-O2 -DNDEBUG' \
  -DVELQUIST_CORE_TESTS=$(CORE_TESTS) -DVELQUIST_TESTS=$(TESTS) -DVELQUIST_BENCH=$(BENCH) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only what runs: the program and the fake logger to try it with (tests and benchmarks come with `make test`
# and `make bench`). Their packages are not needed: the configure leaves the tests and the benchmarks out
# while GoogleTest and Google Benchmark are not installed (VELQUIST_TESTS, VELQUIST_BENCH: AUTO).
RUN_TARGETS := velquist velquist-fake-logger
run: BOOTSTRAP_FLAGS += --run
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)
	$(BUILD)/velquist $(ARGS)

# The program in PREFIX/bin, its files in PREFIX/share/velquist, its menu entry and icon.
install: BOOTSTRAP_FLAGS += --run
install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target velquist
	cmake --install $(BUILD) --prefix $(PREFIX)

test-fast: build
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS) --timeout 300 $(CTEST_ARGS)

asan-build: bootstrap
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVELQUIST_CORE_ONLY=ON -DVELQUIST_SANITIZE=ON -DVELQUIST_TESTS=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)

test-asan: asan-build
	cd $(ASAN_BUILD) && $(ASAN_ENV) ctest --output-on-failure -j $(TEST_JOBS) --timeout 300 $(CTEST_ARGS)

tsan-build: bootstrap
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVELQUIST_CORE_ONLY=ON -DVELQUIST_SANITIZE=thread -DVELQUIST_TESTS=ON >/dev/null
	@cmake --build $(TSAN_BUILD) -j $(JOBS) --target test_api test_comms test_databus test_status

test-tsan: tsan-build
	cd $(TSAN_BUILD) && $(TSAN_ENV) ctest --output-on-failure -j $(TEST_JOBS) --timeout 300 -R '$(TSAN_TESTS)' $(CTEST_ARGS)

# Includes run downward through the rooms of docs/architecture.md; checked before anything is built.
check-includes: bootstrap
	@scripts/check-includes

# The include direction first, then the sanitizer run of the core, the thread checker's run of the link and
# the pumps, then the whole suite; ctest's closing line is the last word.
test: TESTS = ON
test: check-includes test-asan test-tsan test-fast

# The fuzz targets (fuzz/) with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in their own
# tree, FUZZ_TIME seconds each (FUZZ_TARGETS: some of them; FUZZ_FORK, FUZZ_ARGS: see scripts/fuzz). Not part
# of `make test`, which replays the kept corpus instead (tests/fuzz).
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 60
FUZZ_TARGETS ?=
fuzz-build:
	@scripts/bootstrap --fuzz $(abspath $(BUILD))
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS_DEBUG='-g1 -O1' -DVELQUIST_CORE_ONLY=ON -DVELQUIST_TESTS=OFF -DVELQUIST_BENCH=OFF \
  -DVELQUIST_SANITIZE=ON -DVELQUIST_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target velquist-fuzz

fuzz: fuzz-build
	FUZZ_TIME=$(FUZZ_TIME) scripts/fuzz $(FUZZ_BUILD) $(FUZZ_TARGETS)

# Every suite again and again under load (scripts/soak): SOAK_CORE and SOAK_ALL repeats.
SOAK_CORE ?= 20
SOAK_ALL ?= 5
soak:
	scripts/soak $(SOAK_CORE) $(SOAK_ALL)

bench: BENCH = ON
bench: build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b --benchmark_min_time=0.2; done

# Without a display the screenshots are taken under Xvfb. Windows are drawn as the program draws them there:
# with the software scene graph, as Xvfb's OpenGL is drawn by the processor; QSG_RHI_BACKEND=opengl draws
# them with OpenGL (`QSG_RHI_BACKEND=opengl make screenshots`).
XVFB := $(shell [ -z "$$DISPLAY" ] && command -v xvfb-run >/dev/null 2>&1 && echo xvfb-run -a)

screenshots: build
	@mkdir -p screenshots && cd $(BUILD) && VELQUIST_SCREENSHOTS=$(abspath screenshots) $(XVFB) ctest -L screenshot --output-on-failure

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)
