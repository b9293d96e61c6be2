# make run   install what is missing, build, start the application
# make test  install what is missing, build, run every test through ctest (also a sanitizer build of the core)
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
ARGS ?=
# Lets ccache share results between clones in different folders (CI builds a fresh clone).
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: all bootstrap configure build run test test-fast test-asan bench screenshots clean

all: build

bootstrap:
	@scripts/bootstrap $(abspath $(BUILD))

configure: bootstrap
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE='-O2 -DNDEBUG' >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/velquist $(ARGS)

test-fast: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300

test-asan: bootstrap
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DVELQUIST_CORE_ONLY=ON -DVELQUIST_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 300

# The sanitizer run of the core first, then the whole suite; ctest's closing line is the last word.
test: test-asan test-fast

bench: build
	@for b in $(BUILD)/bench/*_bench; do echo "== $$b"; $$b --benchmark_min_time=0.2; done

# Without a display the screenshots are taken under Xvfb, where the widgets render with OpenGL.
XVFB := $(shell [ -z "$$DISPLAY" ] && command -v xvfb-run >/dev/null 2>&1 && echo xvfb-run -a)

screenshots: build
	@mkdir -p screenshots && cd $(BUILD) && VELQUIST_SCREENSHOTS=$(abspath screenshots) $(XVFB) ctest -L screenshot --output-on-failure

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
