# The two ways in: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
JOBS ?= $(shell nproc)
SANITIZE ?=
CMAKE_FLAGS ?=
# `make fuzz`: seconds each fuzz target runs, and the clang build it uses.
FUZZ_SECONDS ?= 180
FUZZ_BUILD ?= build-fuzz

.PHONY: setup configure build test ci run bench fuzz clean

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_SANITIZE=$(SANITIZE) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Without a display the tests run under a virtual one, so the window back end is tested too. Looked
# for when the tests run, not when this file is read: the setup may have just installed it.
test: build
	@cd $(BUILD) && bash $(CURDIR)/scripts/with-display.sh ctest --output-on-failure -j $(JOBS) --timeout 300

# What CI runs: the plain suite, then the address+undefined and the thread sanitizer suites, each
# in a build folder of its own; fails when any of them fails.
ci:
	@JOBS=$(JOBS) bash .ci/run

run: build
	@bash scripts/run.sh $(BUILD)

bench: build
	@for b in $(BUILD)/bench/bench_*; do echo "== $$b"; $$b; done

# Builds the libFuzzer targets with clang and runs each for FUZZ_SECONDS on the corpus in
# tests/fuzz/corpus; prints executions and findings. Not part of CI.
fuzz:
	@bash scripts/setup.sh fuzz
	@bash scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(JOBS)

clean:
	rm -rf $(BUILD)
