# The two commands of the README: `make run` and `make test`.
BUILD      := build
ASAN_BUILD := build-asan
FUZZ_BUILD := build-fuzz
FUZZ_SECONDS      ?= 20
LONG_FUZZ_SECONDS ?= 600
JOBS       := $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test build deps bench fuzz fuzz-build fuzz-run clean

deps:
	@bash tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/vellumark

# Every test twice: an optimised build, and one under AddressSanitizer and
# UndefinedBehaviorSanitizer so that an access past the canvas fails.
test: build
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVELLUMARK_SANITIZE=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory fuzz-run SECONDS=$(FUZZ_SECONDS)

fuzz-build: deps
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLUMARK_FUZZ=ON >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz-run: fuzz-build
	FUZZ_BUILD=$(FUZZ_BUILD) bash tools/run-fuzz.sh $(SECONDS)

# The fuzz targets for longer, ten minutes each by default.
fuzz:
	$(MAKE) --no-print-directory fuzz-run SECONDS=$(LONG_FUZZ_SECONDS)

# The figures of the README: the micro-benchmarks briefly, then the program
# on a pseudo-terminal, checked against the budgets. A Release tree of its
# own, so that the timings are of optimised code.
BENCH_BUILD := build-bench
BENCH_MIN_TIME ?= 0.05
bench: deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target micro e2e
	./$(BENCH_BUILD)/bench/micro --benchmark_min_time=$(BENCH_MIN_TIME)
	./$(BENCH_BUILD)/bench/e2e --check

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)

# ---- The browser (README: Browser) ----
# `make web` builds the page with Debian's emscripten: build-web/index.html,
# one file with the program inside, that opens from disk or any static
# host. The host tree's font generator makes its font tables. `make
# run-web` serves it on localhost; the page's figures join `make bench`.
WEB_BUILD := build-web
WEB_PORT  ?= 8437
.PHONY: web run-web bench-web web-fontgen

web-fontgen: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target vellumark_fontgen

web: web-fontgen
	JOBS=$(JOBS) bash web/build.sh . $(WEB_BUILD) $(BUILD)/vellumark_fontgen
	@echo "The page: $(WEB_BUILD)/index.html (open it, or: make run-web)"

run-web: web
	@echo "Vellumark in a browser: http://localhost:$(WEB_PORT)/  (Ctrl+C stops the server)"
	python3 -m http.server --bind 127.0.0.1 --directory $(WEB_BUILD) $(WEB_PORT)

bench-web: web-fontgen
	JOBS=$(JOBS) bash tests/web/run-page-bench.sh . $(BUILD)/vellumark_fontgen
bench: bench-web
