# The two commands of the README, and the benchmark run.
JOBS    := $(shell nproc)
RELEASE := build
TESTING := build-test
FUZZING := build-fuzz
FUZZ_SECONDS ?= 60
# The targets write and sync files on every input; in memory that costs nothing.
FUZZ_TMPDIR ?= /dev/shm
FUZZ_TARGETS ?= $(notdir $(wildcard fuzz/corpus/*))

.PHONY: run test bench deps release testing fuzz

deps:
	@./scripts/install-deps

# The release tree builds only the programs unless benchmarks are asked for.
BENCHMARKS := OFF

release: deps
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DQUILLERY_BUILD_TESTS=OFF -DQUILLERY_BUILD_BENCHMARKS=$(BENCHMARKS)
	cmake --build $(RELEASE) -j $(JOBS)

run: release
	@if [ -x $(RELEASE)/bin/Quillery ]; then \
	  exec $(RELEASE)/bin/Quillery; \
	else \
	  echo "Quillery is not built yet; the programs in $(RELEASE)/bin are:"; ls $(RELEASE)/bin; \
	fi

testing: deps
	cmake -S . -B $(TESTING) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLERY_SANITIZE=ON \
	  -DQUILLERY_BUILD_TESTS=ON
	cmake --build $(TESTING) -j $(JOBS)

test: testing
	cd $(TESTING) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

bench: BENCHMARKS := ON
bench: release
	@for b in $(RELEASE)/bench/bench_*; do echo "== $$b"; $$b || exit 1; done

# Each fuzzer runs FUZZ_SECONDS on its kept corpus; what it learns goes to
# build-fuzz/corpus/, inputs that break a rule to fuzz/findings/<target>/.
fuzz: deps
	cmake -S . -B $(FUZZING) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLERY_FUZZ=ON -DQUILLERY_SANITIZE=ON \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS="-O1 -fsanitize=fuzzer-no-link"
	cmake --build $(FUZZING) -j $(JOBS) --target fuzzers
	@found=""; for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZING)/corpus/$$t fuzz/findings/$$t; \
	  echo "== fuzz_$$t for $(FUZZ_SECONDS) s"; \
	  TMPDIR=$(FUZZ_TMPDIR) $(FUZZING)/fuzz/fuzz_$$t $(FUZZING)/corpus/$$t fuzz/corpus/$$t -max_total_time=$(FUZZ_SECONDS) \
	    -timeout=10 -rss_limit_mb=2048 -max_len=1048576 -artifact_prefix=fuzz/findings/$$t/ -print_final_stats=1 \
	    || found="$$found $$t"; \
	 done; \
	 if [ -n "$$found" ]; then echo "findings in fuzz/findings/ for:$$found"; exit 1; fi
