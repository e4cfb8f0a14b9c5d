# make run: install what is missing, build the tool (only), open it.
# make test: build and run every test, plain and under the sanitizers; a test
# that leaves anything in its temporary folder fails the run.
JOBS ?= $(shell nproc)
BUILD ?= build
SANBUILD ?= build-san

.PHONY: all deps build build-san test test-plain test-san run clean format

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

# Tests run with a private TMPDIR and must leave nothing in it.
test-plain: build
	@scripts/ctest_clean.sh $(BUILD) $(JOBS)

test-san: build-san
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  scripts/ctest_clean.sh $(SANBUILD) $(JOBS)

test: test-plain test-san

run: deps
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)
	@scripts/run.sh $(BUILD)

format:
	find . -path ./build -prune -o -path ./build-san -prune -o \( -name '*.cc' -o -name '*.h' \) -print | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(SANBUILD)
