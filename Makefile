# Thin wrapper over CMake presets. `make run` and `make test` do all the set-up themselves.
PRESET ?= default
JOBS ?= $(shell nproc)
WPT_URL_DIR ?=
FUZZ_SECONDS ?= 60
BUILD_DIR := build/$(PRESET)

.PHONY: all deps configure build run test unit-test fuzz fuzz-build package-check clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake --preset $(PRESET) -DNESTLANE_WPT_URL_DIR="$(abspath $(WPT_URL_DIR))" >/dev/null

build: configure
	@cmake --build --preset $(PRESET) -j $(JOBS)

run: build
	@$(BUILD_DIR)/src/shell/nestlane

# The whole suite: unit tests, tools, data validation and the browser tests (under Xvfb when
# there is no display), then a bounded fuzz run of every fuzz target, then the package check.
test: build
	@scripts/with-display ctest --preset $(PRESET) -j $(JOBS)
	@$(MAKE) --no-print-directory fuzz
	@$(MAKE) --no-print-directory package-check

# Builds the Debian package, checks it with lintian, installs it, starts it and removes it.
package-check: build
	@scripts/check-deb $(BUILD_DIR)/tools/window-watch/nestlane-window-watch

# The fuzz targets' clang is the release's own (14 on Debian 12, 19 on Debian 13).
fuzz-build: deps
	@clang=$$(scripts/install-deps --clang) && cmake --preset fuzz -DCMAKE_C_COMPILER=clang-$$clang -DCMAKE_CXX_COMPILER=clang++-$$clang >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)

fuzz: fuzz-build
	@scripts/run-fuzzers build/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
