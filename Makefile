# make run   installs what is missing, builds the player and runs the demo applet
#            (it needs an X server; `make run` without one says so)
# make test  installs what is missing, builds with sanitizers and runs every test
# make compare  the player against CPython and node --jitless (installs them)
# make bench    builds and runs the benchmarks (BENCH_ARGS go to the program;
#               bench/check.sh sets every row beside its target)

BUILD      ?= build
TEST_BUILD ?= build-test
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

.PHONY: run test setup build build-test bench compare clean

run: setup build
	@sh scripts/run-demo.sh $(BUILD)

test: setup build-test
	sh scripts/run-tests.sh $(TEST_BUILD)

setup:
	sh scripts/setup.sh

build:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVC_TESTS=OFF
	cmake --build $(BUILD)

build-test:
	cmake -S . -B $(TEST_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DCMAKE_C_FLAGS_DEBUG="-g -O1" -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
		-DVC_SANITIZE=ON -DVC_TESTS=ON -DVC_FUZZ=ON
	cmake --build $(TEST_BUILD)

bench: setup
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVC_TESTS=OFF -DVC_BENCH=ON
	cmake --build build-bench
	$(BENCH_PREFIX) ./build-bench/bench/vc_bench $(BENCH_ARGS)

compare:
	sh bench/compare.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(TEST_BUILD) build-bench
