# The two commands of the README, and the benchmark run.
JOBS    := $(shell nproc)
RELEASE := build
TESTING := build-test

.PHONY: run test bench deps release testing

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
