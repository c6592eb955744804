# The commands of the README. `make` builds the program, `make run` starts
# it, `make test` is the whole gate (CI runs it); each installs the Debian
# packages it needs first, and only those.
BUILD       := build
ASAN_BUILD  := build-asan
FUZZ_BUILD  := build-fuzz
BENCH_BUILD := build-bench
FUZZ_SECONDS      ?= 20
LONG_FUZZ_SECONDS ?= 600
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX      ?= /usr/local
DESTDIR     ?=

# Output to read on an 80-column terminal: no make directory lines, CMake's
# configure steps only when they warn, and a line per target built rather
# than one per file.
MAKEFLAGS   += --no-print-directory
CONFIGURE   := cmake -S . --log-level=WARNING -DCMAKE_RULE_MESSAGES=OFF
# The test trees: the tests and benchmarks on, warnings fail the build.
TEST_TREE   := -DVELLUMARK_TESTS=ON -DVELLUMARK_WERROR=ON

.DEFAULT_GOAL := build
.PHONY: build run check test install uninstall deb bench fuzz fuzz-build fuzz-run clean

# The program and its manual page; nothing of the tests.
build:
	@bash tools/install-deps.sh run
	@$(CONFIGURE) -B $(BUILD) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target programs

# The program alone, then the program. Ctrl+C (Ctrl+Break) ends it with
# exit code 255 by design, so make takes that as an ordinary end rather than
# reporting "Error 255"; a fatal error still fails.
run:
	@bash tools/install-deps.sh run
	@$(CONFIGURE) -B $(BUILD) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target vellumark
	@status=0; ./$(BUILD)/vellumark || status=$$?; \
	  [ $$status -eq 0 ] || [ $$status -eq 255 ] || exit $$status

# The loop to run after each change: the optimised test tree brought up to
# date, then the tests labelled `unit` alone (seconds). `make test` runs
# them all; `ctest --test-dir build -L LABEL` runs one label: unit, e2e,
# window, browser or qemu.
check:
	@bash tools/install-deps.sh test
	@$(CONFIGURE) -B $(BUILD) $(TEST_TREE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@JOBS=$(JOBS) bash tools/run-tests.sh $(BUILD) "the unit label, optimised build" unit

# Every test twice: an optimised build, and one under AddressSanitizer and
# UndefinedBehaviorSanitizer so that an access past the canvas fails; then
# the fuzz targets side by side (FUZZ_SECONDS=0 skips them).
test:
	@bash tools/install-deps.sh test window-test web-test
	@echo "building: $(BUILD)/, optimised, with the tests"
	@$(CONFIGURE) -B $(BUILD) $(TEST_TREE) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)
	@echo "building: $(ASAN_BUILD)/, under ASan and UBSan, with the tests"
	@$(CONFIGURE) -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DVELLUMARK_SANITIZE=ON $(TEST_TREE) >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@JOBS=$(JOBS) bash tools/run-tests.sh $(BUILD) "optimised build"
	@JOBS=$(JOBS) bash tools/run-tests.sh $(ASAN_BUILD) "under ASan and UBSan"
	@$(MAKE) fuzz-run SECONDS=$(FUZZ_SECONDS)

# The programs, their manual pages, the desktop files and the README under
# PREFIX, below DESTDIR when it is set. Into /usr/local this needs root
# (sudo make install), and it says so; the build itself runs as the tree's
# owner, so the tree never holds root's files. `make uninstall` removes what
# the last install from this tree put there.
install:
	@bash tools/install-tree.sh build $(BUILD) "$(DESTDIR)$(PREFIX)"
	@bash tools/install-tree.sh install $(BUILD) "$(PREFIX)" "$(DESTDIR)"

uninstall:
	@bash tools/install-tree.sh uninstall $(BUILD)

# The two Debian packages, vellumark and vellumark-window, in
# build-deb/packages: a tree of their own, built with Debian's hardening
# flags; MAINTAINER="Name <address>" names the packages' maintainer.
DEB_BUILD := build-deb
MAINTAINER ?=
deb:
	@bash tools/install-deps.sh deb
	@DEB_BUILD_MAINT_OPTIONS=hardening=+all; export DEB_BUILD_MAINT_OPTIONS; \
	  CXXFLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	  $(CONFIGURE) -B $(DEB_BUILD) -DCMAKE_BUILD_TYPE=None -DVELLUMARK_WINDOW=ON \
	  $(if $(MAINTAINER),"-DVELLUMARK_MAINTAINER=$(MAINTAINER)") >/dev/null
	@cmake --build $(DEB_BUILD) -j $(JOBS) --target programs
	@rm -f $(DEB_BUILD)/packages/*.deb
	@cd $(DEB_BUILD) && log=$$(cpack -G DEB 2>&1) || { echo "$$log"; exit 1; }
	@ls $(DEB_BUILD)/packages/*.deb

fuzz-build:
	@bash tools/install-deps.sh test
	@CXX=clang++ $(CONFIGURE) -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLUMARK_FUZZ=ON \
	  -DVELLUMARK_WERROR=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz-run:
ifeq ($(SECONDS),0)
	@echo "fuzzing skipped (FUZZ_SECONDS=0)"
else
	@$(MAKE) fuzz-build
	@FUZZ_BUILD=$(FUZZ_BUILD) bash tools/run-fuzz.sh $(SECONDS)
endif

# The fuzz targets for longer, ten minutes each by default.
fuzz:
	@$(MAKE) fuzz-run SECONDS=$(LONG_FUZZ_SECONDS)

# The figures of docs/performance.md: the micro-benchmarks briefly, then the program
# on a pseudo-terminal, checked against the budgets. A Release tree of its
# own, so that the timings are of optimised code.
BENCH_MIN_TIME ?= 0.05
bench:
	@bash tools/install-deps.sh test
	@$(CONFIGURE) -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DVELLUMARK_TESTS=ON >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target micro e2e art_files_bench
	@./$(BENCH_BUILD)/bench/micro --benchmark_min_time=$(BENCH_MIN_TIME)
	@./$(BENCH_BUILD)/bench/art_files_bench --benchmark_min_time=$(BENCH_MIN_TIME)
	@./$(BENCH_BUILD)/bench/e2e --check

# Every tree the targets above make: build/ and each build-*/.
clean:
	rm -rf $(BUILD) build-*/

# ---- The browser (docs/browser.md) ----
# `make web` builds the page with Debian's emscripten: build-web/index.html,
# one file with the program inside, that opens from disk or any static
# host. The host tree's font generator makes its font tables. `make
# run-web` serves it on localhost; the page's figures join `make bench`.
WEB_BUILD := build-web
WEB_PORT  ?= 8437
.PHONY: web run-web bench-web web-fontgen

web-fontgen:
	@bash tools/install-deps.sh web
	@$(CONFIGURE) -B $(BUILD) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target vellumark_fontgen

web: web-fontgen
	@JOBS=$(JOBS) bash web/build.sh . $(WEB_BUILD) $(BUILD)/vellumark_fontgen
	@echo "The page: $(WEB_BUILD)/index.html (open it, or: make run-web)"

run-web: web
	@echo "Vellumark in a browser: http://localhost:$(WEB_PORT)/  (Ctrl+C stops the server)"
	@python3 -m http.server --bind 127.0.0.1 --directory $(WEB_BUILD) $(WEB_PORT)

bench-web: web-fontgen
	@bash tools/install-deps.sh web-test
	@JOBS=$(JOBS) bash tests/web/run-page-bench.sh . $(BUILD)/vellumark_fontgen
bench: bench-web

# ---- The window (docs/window.md) ----
# `make run-window` builds and starts the editor in a window of its own; the
# window's figures join `make bench`. `make bench-window-soak` types keys at
# the window for SOAK_MINUTES on a loaded machine, every echo checked; it
# fails when a key is lost.
SOAK_MINUTES ?= 5
SOAK_BUSY    ?= 6
SOAK_STARTS  ?= 1
.PHONY: run-window bench-window bench-window-soak

run-window:
	@bash tools/install-deps.sh window
	@$(CONFIGURE) -B $(BUILD) -DVELLUMARK_WINDOW=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target vellumark-window
	@status=0; ./$(BUILD)/vellumark-window || status=$$?; \
	  [ $$status -eq 0 ] || [ $$status -eq 255 ] || exit $$status

bench-window:
	@bash tools/install-deps.sh test window-test
	@$(CONFIGURE) -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DVELLUMARK_TESTS=ON -DVELLUMARK_WINDOW=ON >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target window_bench window_xvfb
	@./$(BENCH_BUILD)/window_bench --benchmark_min_time=$(BENCH_MIN_TIME) --check
	@./$(BENCH_BUILD)/window_xvfb --check
bench: bench-window

bench-window-soak:
	@bash tools/install-deps.sh test window-test
	@$(CONFIGURE) -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DVELLUMARK_TESTS=ON -DVELLUMARK_WINDOW=ON >/dev/null
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target window_soak
	@./$(BENCH_BUILD)/window_soak --minutes $(SOAK_MINUTES) --busy $(SOAK_BUSY) --cpus 2 --starts $(SOAK_STARTS)
