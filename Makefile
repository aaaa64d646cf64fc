# make run   installs what is missing, builds the player and runs the demo applet
#            (it needs an X server; `make run` without one says so)
# make test  installs what is missing, checks that includes point down the
#            layers (docs/architecture.md), builds with sanitizers and runs every test
# make compare  the player against CPython and node --jitless (installs them)
# make fuzz  builds the fuzz targets with clang and libFuzzer and runs each, and the
#            command-sequence fuzzer on the sanitizer player, for
#            FUZZ_SECONDS (default 60); status 1 when a run found something
#            new; see scripts/fuzz.sh
# make heavy the heavy-argument sweep on the release player: every command
#            row with heavy arguments and a termination signal one second
#            into the call (HEAVY_JOBS players at once, default 2; the table
#            goes to build-heavy/heavy.md); see scripts/heavy/sweep.py
# make tsan  builds the threaded test areas with ThreadSanitizer and runs them
# make bench    builds and runs the benchmarks (BENCH_ARGS go to the program;
#               bench/check.sh sets every row beside its target)
# make reference  writes docs/reference.md again from the commands' rows (after
#               adding or changing a command, an effect or a constant)

BUILD      ?= build
HEAVY_JOBS ?= 2
TEST_BUILD ?= build-test
TSAN_BUILD ?= build-tsan
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: run test setup check-layers build configure build-test tsan build-tsan bench compare fuzz heavy reference clean

run: setup build
	@sh scripts/run-demo.sh $(BUILD)

test: setup check-layers build-test
	sh scripts/run-tests.sh $(TEST_BUILD)

setup:
	sh scripts/setup.sh

check-layers:
	sh scripts/check-layers.sh

build: configure
	cmake --build $(BUILD)

configure:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVC_TESTS=OFF

build-test:
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
		-DVC_SANITIZE=ON -DVC_TESTS=ON -DVC_FUZZ=ON
	cmake --build $(TEST_BUILD)

tsan: setup build-tsan
	sh scripts/run-tsan.sh $(TSAN_BUILD)

build-tsan:
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
		-DVC_TSAN=ON -DVC_TESTS=ON
	cmake --build $(TSAN_BUILD) --target vc_tests_core vc_tests_media vc_tests_platform vc_tests_display vc_tests_libs vc_tests_e2e

bench: setup
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVC_TESTS=OFF -DVC_BENCH=ON
	cmake --build build-bench
	$(BENCH_PREFIX) ./build-bench/bench/vc_bench $(BENCH_ARGS)

compare:
	sh bench/compare.sh $(BUILD)

reference: configure
	cmake --build $(BUILD) --target reference
	cp $(BUILD)/docs/reference.md docs/reference.md

fuzz: setup
	sh scripts/fuzz.sh

heavy: setup build
	python3 scripts/heavy/sweep.py --build $(BUILD) --out build-heavy --jobs $(HEAVY_JOBS) \
		--markdown build-heavy/heavy.md

clean:
	rm -rf $(BUILD) $(TEST_BUILD) $(TSAN_BUILD) build-bench build-fuzz build-heavy
