# make run: install what is missing, build the tool (only), open it.
# make test: build and run every test, plain and under the sanitizers; a test
# that leaves anything in its temporary folder fails the run.
# make fuzz: build the fuzz targets (clang, libFuzzer) and run the campaigns.
# make bench: the main jobs side by side with sqlite3 and psql.
JOBS ?= $(shell nproc)
BUILD ?= build
SANBUILD ?= build-san
FUZZBUILD ?= build-fuzz

.PHONY: all deps build build-san build-fuzz fuzz test test-plain test-san run bench clean format

all: build

deps:
	@scripts/deps.sh

CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# What make run opens: the tool, the registry tool, the server stand-in and the
# installation tree.
RUN_TARGETS = dalvq qvreg qvserver qvdir

build: deps
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)

build-san: deps
	cmake -S . -B $(SANBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DDALVQ_SANITIZE=ON >/dev/null
	cmake --build $(SANBUILD) -j $(JOBS)

build-fuzz: deps
	@scripts/deps.sh deps-fuzz
	cmake -S . -B $(FUZZBUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DDALVQ_FUZZ=ON >/dev/null
	cmake --build $(FUZZBUILD) -j $(JOBS) --target fuzzers

# Campaigns stay outside the tests: FUZZ_TARGETS (default all), FUZZ_RUNS,
# FUZZ_SECONDS and FUZZ_JOBS bound them.
fuzz: build-fuzz
	scripts/fuzz_campaigns.sh $(FUZZBUILD)

# Tests run with a private TMPDIR and must leave nothing in it.
test-plain: build
	@scripts/ctest_clean.sh $(BUILD) $(JOBS)

test-san: build-san
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  scripts/ctest_clean.sh $(SANBUILD) $(JOBS)

test: test-plain test-san

# The main jobs side by side with sqlite3 and psql (a benchmark, not a test):
# BENCH_ROWS (default 1000000) and BENCH_REPS (default 3) size it.
bench: build
	@scripts/deps.sh deps-bench
	bench/side_by_side.sh $(BUILD) $(or $(BENCH_ROWS),1000000) $(or $(BENCH_REPS),3)

run: deps
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)
	@scripts/run.sh $(BUILD)

format:
	find . -path ./build -prune -o -path ./build-san -prune -o \( -name '*.cc' -o -name '*.h' \) -print | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(SANBUILD) $(FUZZBUILD)
