# Thin entry points over CMake. `make test` and `make run` install what is missing first.

# Debian packages the build needs. Later pieces add theirs here.
DEBS_ENGINE := cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libicu-dev
DEBS_APP := qt6-base-dev libqt6opengl6-dev libgl-dev libxkbcommon-dev qt6-charts-dev fonts-liberation \
  fonts-urw-base35 xvfb xauth qt6-translations-l10n
# The tests that need a real window manager (label wm): openbox on Xvfb, driven with xdotool.
DEBS_WM := openbox xdotool
# The tests read the PDF files we write back with independent tools (pdftotext, pdftoppm).
DEBS_APP += poppler-utils
# The fuzz targets: clang with libFuzzer.
DEBS_FUZZ := clang libclang-rt-14-dev
# One pinned formatter for the whole tree (make format, checked by CI).
DEBS_FORMAT := clang-format-14
# dbftool's export (SQLite linked in; a PostgreSQL server, Python's readers and strace in its tests),
# the install and the Debian package (shlibdeps, the validators, bash completion).
DEBS_EXPORT := libsqlite3-dev postgresql python3 strace
DEBS_PACKAGE := dpkg-dev desktop-file-utils appstream bash-completion groff-base
# Independent readers that check our tables from outside (tests/interop).
DEBS_INTEROP := python3-dbfread gdal-bin
DEBS := $(DEBS_ENGINE) $(DEBS_APP) $(DEBS_WM) $(DEBS_FUZZ) $(DEBS_FORMAT) $(DEBS_EXPORT) \
  $(DEBS_PACKAGE) $(DEBS_INTEROP)
# The Windows build of the engine and dbftool (MinGW-w64, GoogleTest from source; no SQLite)
# and wine to run its tests. The Linux dbftool is built too: the two must read each other's
# files.
DEBS_WINDOWS := cmake ninja-build g++ pkg-config libicu-dev libsqlite3-dev g++-mingw-w64-x86-64-posix \
  mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 googletest wine64 wine locales $(DEBS_FORMAT)
CLANG_FORMAT := clang-format-14
# Every C++ file of ours (the layering test's fixtures included).
FORMAT_FILES = $(shell git ls-files -co --exclude-standard -- '*.h' '*.cpp')

BUILD ?= build
BUILD_ASAN ?= build-asan
BUILD_WINDOWS ?= build-windows
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
FUZZ_SEED ?=
SOAK_SCALE ?= 10
CTEST_ARGS ?=

.PHONY: all deps configure build test test-asan fuzz soak sweep run package screenshots bench clean windows \
  collation-tables test-windows format format-check

all: build

deps:
	@./tools/install-deps.sh $(DEBS)

# Developer builds and CI treat warnings as errors (TALVOREN_WERROR); a plain CMake build does not.
configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
	  -DTALVOREN_WERROR=ON >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS) $(CTEST_ARGS)

# The engine's tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: deps
	@cmake -S . -B $(BUILD_ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTALVOREN_SANITIZE=ON \
	  -DTALVOREN_BUILD_APP=OFF -DTALVOREN_WERROR=ON >/dev/null
	@cmake --build $(BUILD_ASAN) -j $(JOBS)
	@cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -L 'platform|dbf|tools' $(CTEST_ARGS)

# The engine, dbftool and their tests for 64-bit Windows (build-windows/, MinGW-w64 cross
# compiler, the runtime linked statically).
windows:
	@./tools/install-deps.sh $(DEBS_WINDOWS)
	@cmake -S . -B $(BUILD_WINDOWS) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DTALVOREN_BUILD_APP=OFF >/dev/null
	@cmake --build $(BUILD_WINDOWS) -j $(JOBS)

# The Windows tests under wine (64-bit, a private prefix in build-windows/, no display, no
# download of wine's optional parts, the French regional settings from a French UTF-8 locale
# compiled into build-windows/, so that wine reads UTF-8 arguments and names), then both
# systems' dbftool on each other's files.
WINE_ENV := WINEPREFIX=$(abspath $(BUILD_WINDOWS))/wine WINEDLLOVERRIDES=mscoree,mshtml= \
  WINEDEBUG=-all DISPLAY= WAYLAND_DISPLAY= LOCPATH=$(abspath $(BUILD_WINDOWS))/locale \
  LANG=fr_FR.UTF-8 LC_ALL=fr_FR.UTF-8
test-windows: windows
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target dbftool
	@[ -d $(BUILD_WINDOWS)/locale/fr_FR.UTF-8 ] || { mkdir -p $(BUILD_WINDOWS)/locale && localedef -i fr_FR -f UTF-8 \
	  $(BUILD_WINDOWS)/locale/fr_FR.UTF-8; }
	@$(WINE_ENV) wineboot -i >/dev/null 2>&1; $(WINE_ENV) wineserver -w
	@# One wine server for the whole run (it ends by itself 30 s after its last program), so
	@# that the test programs do not each start and stop one.
	@$(WINE_ENV) wineserver -p30
	@# A new prefix is slow the first time a program asks for a system message text; asked once
	@# here, before the tests run side by side, it does not hold up the run.
	@$(WINE_ENV) wine $(BUILD_WINDOWS)/tests/platform_file_stream_test.exe \
	  --gtest_filter=FileStream.MissingFileIsAnOpenError >/dev/null 2>&1 || true
	@# Under wine a killed program is reported ended a little before its files are let go, and
	@# a program now and then fails to start: a test that fails is run once more (a fault of
	@# ours fails both times; the retry shows in the log).
	@cd $(BUILD_WINDOWS) && $(WINE_ENV) ctest --output-on-failure -j $(JOBS) --repeat until-pass:2 \
	  $(CTEST_ARGS)
	@$(WINE_ENV) ./tools/cross-check.sh $(BUILD)/dbftool "$(BUILD_WINDOWS)/dbftool.exe"

# Writes the collation tables again from this system's ICU (an index's key order changes with
# them: existing indexes must then be rebuilt).
collation-tables: build
	@$(BUILD)/gen_collation platform/collation_data.inc

# Each fuzz target for FUZZ_SECONDS seconds (build-fuzz/, clang, ASan, UBSan); fails on any
# crash, leak, hang or sanitizer report.
fuzz: deps
	@JOBS=$(JOBS) FUZZ_SEED=$(FUZZ_SEED) ./tools/run-fuzz.sh $(FUZZ_SECONDS) build-fuzz

# The soak and crash tests at a large size (SOAK_SCALE times the CI size), with their reports.
soak: build
	@cd $(BUILD) && TALVOREN_SOAK_SCALE=$(SOAK_SCALE) ctest --output-on-failure -V -R '^(Soak|Crash)\.'

# Every point of every fault kind of the all-or-nothing sweep (make test runs a part of them).
sweep: build
	@cd $(BUILD) && TALVOREN_SWEEP=full ctest --output-on-failure -V -R '^Cases/AtomicWriteTest\.'

run: build
	@./tools/run-app.sh $(BUILD)

# The Debian package of the build (CPack, dependencies from dpkg-shlibdeps) in $(BUILD)/.
package: build
	@cd $(BUILD) && cpack -G DEB

# The windows rendered offscreen to PNG files under build/screenshots/.
screenshots: build
	@QT_QPA_PLATFORM=offscreen $(BUILD)/app/talvoren_screenshots $(BUILD)/screenshots

# The engine's workloads against the design floor, one table, then dbftool's bulk commands
# (Release build). BENCH_ARGS=--quick: N = 10,000 only; --no-bulk: without the dbftool part.
BENCH_ARGS ?=
bench: deps
	@cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DTALVOREN_BUILD_BENCH=ON -DTALVOREN_BUILD_APP=OFF -DTALVOREN_WERROR=ON >/dev/null
	@cmake --build build-bench -j $(JOBS) --target talvoren_bench dbftool
	@build-bench/bench/talvoren_bench $(BENCH_ARGS)

# Formats the tree in place, or (format-check) fails on any file that differs from .clang-format.
format:
	@./tools/install-deps.sh $(DEBS_FORMAT)
	@$(CLANG_FORMAT) -i $(FORMAT_FILES)

format-check:
	@./tools/install-deps.sh $(DEBS_FORMAT)
	@$(CLANG_FORMAT) --dry-run --Werror $(FORMAT_FILES)
	@echo "format: $(words $(FORMAT_FILES)) files as .clang-format says"

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_WINDOWS) build-bench build-fuzz
