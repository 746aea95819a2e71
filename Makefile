# Quick-start targets; CMake does the real work.
BUILD ?= build
JOBS ?= $(shell nproc)
SAMPLE ?= samples/welcome.md

.PHONY: deps build run test bench clean

deps:
	@scripts/install-deps

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) -- --no-print-directory

run: build
	@scripts/start "$(BUILD)" "$(SAMPLE)"

test: build
	@scripts/run-tests "$(BUILD)"

bench: build
	@scripts/run-benchmarks "$(BUILD)"

clean:
	rm -rf $(BUILD)
