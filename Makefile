# Front door. `make test` installs what is missing (Debian, as root), builds and runs every test.
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all bootstrap configure build test test-unit boards-test run demo bench sanitize fuzz package clean \
        windows windows-test windows-package windows-bench windows-serial-test \
        windows-qt-check debian12-test debian13-test windows-boards-test

all: build

bootstrap:
	@bash scripts/bootstrap.sh

configure: bootstrap
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Every test but the emulated boards' (their own tier: boards-test).
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -LE boards

# The program against our station firmware on emulated Arduino boards (simavr), each paced
# to the wall clock on a pseudo-terminal: a time-set behind each bootloader, identification,
# and the whole path over thirteen boards (BOARD_COUNT=n for fewer). Minutes of real waits,
# one test at a time; nothing else should run beside it, since the boards' clocks are
# judged to 5 ms.
BOARD_COUNT ?= 13
boards-test: build
	cd $(BUILD) && VEDRIKON_BOARD_COUNT=$(BOARD_COUNT) ctest --output-on-failure -L boards

# The fast set alone: scripted ports and virtual time, no pseudo-terminals, no real waits.
test-unit: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

run: build
	./$(BUILD)/vedrikon

demo: build
	./$(BUILD)/vedrikon-demo

# Benchmarks: speed, memory and clock accuracy against their targets (not part of `test`).
bench: build
	@bash bench/run.sh $(BUILD)

# Every test under AddressSanitizer + UndefinedBehaviorSanitizer, then the threaded tests
# under ThreadSanitizer, each in its own build folder. Suppressions cover third-party noise
# only. `make sanitize SANITIZERS=tsan` runs the second only; SANITIZE_FLAGS adds CMake
# arguments (CI: -DVEDRIKON_WERROR=ON); SANITIZE_STEPS=build or SANITIZE_STEPS=test does one half.
SANITIZE_TYPE ?= RelWithDebInfo
SANITIZERS ?= asan tsan
SANITIZE_STEPS ?= build test
sanitize: bootstrap
	@SANITIZE_FLAGS="$(SANITIZE_FLAGS)" SANITIZE_STEPS="$(SANITIZE_STEPS)" \
	  bash tests/reliability/sanitize.sh $(SANITIZE_TYPE) $(JOBS) $(SANITIZERS)

# The fuzz targets (tests/fuzz/, docs/fuzzing.md): built with clang's libFuzzer, ASan and
# UBSan in build-fuzz/, then each run for FUZZ_SECONDS from its seed corpus, all at once.
# A crash, sanitizer report or hang fails it. FUZZ_STEPS=build or FUZZ_STEPS=run does one
# half; FUZZ_TARGETS names some of them.
FUZZ_SECONDS ?= 60
FUZZ_STEPS ?= build run
fuzz: bootstrap
	@FUZZ_STEPS="$(FUZZ_STEPS)" FUZZ_TARGETS="$(FUZZ_TARGETS)" bash scripts/fuzz.sh $(FUZZ_SECONDS) $(JOBS)

# Debian package of the program and its demo, their menu entries, software centre entry,
# icon, manual pages and README.Debian: $(BUILD)/vedrikon_<version>-1_<arch>.deb (3.0-1,
# amd64 here). It must hold the files a Debian user looks for, and they must pass every
# validator of their kind with nothing to say (scripts/check_package.sh): Depends names
# each package once, desktop-file-validate, appstreamcli validate-tree, and lintian (no
# error, no warning).
package: build
	cd $(BUILD) && cpack -G DEB
	bash scripts/check_package.sh "$$(ls -t $(BUILD)/vedrikon_*.deb | head -n 1)"

# Windows, cross-built with Debian's mingw-w64 against Qt for Windows in $(QT_MINGW) (unpacked
# by the bootstrap), warnings as errors; the tests run under wine in a throwaway prefix.
WINDOWS_BUILD ?= build-windows
QT_MINGW ?= /opt/qt6-mingw
# -O2, as Qt's own release builds: at -O3 mingw's GCC 12 reports std::optional members
# moved inside libstdc++ (std::stable_sort of port records) as maybe-uninitialized, which
# they are not. No debug information: the link of the test programs stays quick.
WINDOWS_FLAGS ?= -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
                 -DVEDRIKON_WERROR=ON

windows:
	@bash scripts/bootstrap.sh windows
	@cmake -S . -B $(WINDOWS_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-toolchain.cmake \
	  -DMINGW_PREFIX=$(QT_MINGW) -DCMAKE_PREFIX_PATH=$(QT_MINGW) $(WINDOWS_FLAGS) >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The unit, thread and offscreen window tests of the Windows build, under wine.
windows-test: windows
	@bash scripts/windows_test.sh $(WINDOWS_BUILD) $(JOBS)

# The Windows build's serial link under wine: the simulated stations served on this
# machine's pseudo-terminals, registered as COM ports, each COM course on a driver with
# modem lines and on one without. The exchange over every fault kind, DTR, and the
# operator's whole path through the window (scripts/windows_serial_test.sh), under
# Debian's own wine (docs/windows-serial.md).
windows-serial-test: windows
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target vedrikon-station-server
	@bash scripts/windows_serial_test.sh $(BUILD) $(WINDOWS_BUILD)

# The Windows build's single time-set under wine against our station firmware on emulated
# Arduino boards (no bootloader, optiboot, ATmegaBOOT), their terminals registered as COM
# ports, each judged from the board's own record (scripts/windows_boards_test.sh). Linux
# build: the boards and the judge.
windows-boards-test: windows
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target vedrikon-board vedrikon_board_record_judge
	@bash scripts/windows_boards_test.sh $(BUILD) $(WINDOWS_BUILD)

# $(WINDOWS_BUILD)/package/: vedrikon-<version>-windows-x64.zip (the program's folder) and
# vedrikon-<version>-setup.exe (NSIS), each checked by installing and starting it under wine.
windows-package: windows
	@bash packaging/windows/make_package.sh $(WINDOWS_BUILD) $(QT_MINGW)

# That the archive of Qt for Windows is only a cache: Qt built from Debian's sources into
# $(QT_MINGW_FRESH) (once; about 17 minutes on six free cores), compared with $(QT_MINGW)
# file by file, and the program built, packaged and tested against it, compared with the
# build against $(QT_MINGW) (scripts/windows_qt_check.sh).
QT_MINGW_FRESH ?= /opt/qt6-mingw-fresh
windows-qt-check: windows
	@bash scripts/windows_qt_check.sh $(QT_MINGW) $(QT_MINGW_FRESH) $(WINDOWS_BUILD) \
	  $(WINDOWS_BUILD)-fresh

# How late the Windows build's waits end, under wine (whose timers are Linux's, not
# Windows'): figures in JSON on standard output.
windows-bench: windows
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target vedrikon_bench_wake
	@bash -c 'source scripts/wine_prefix.sh && wine $(WINDOWS_BUILD)/bench/vedrikon_bench_wake.exe'

# The quick start as a newcomer meets it: a clean clone of the last commit, alone in a fresh
# Debian 13 (or 12) system that has only git and make, and `make test` there (its bootstrap
# installs the rest), as root in an empty environment. The system is built once with
# mmdebstrap (/var/lib/vedrikon/debian13-root) and never changed: each run works in a
# throwaway layer over it. FRESH_MAKE: the make arguments (default: test).
FRESH_MAKE ?= test
debian12-test debian13-test: debian%-test:
	@bash scripts/bootstrap.sh debian$*
	@bash scripts/fresh_debian_test.sh $* $(FRESH_MAKE)

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD)
