# Front door. `make test` installs what is missing (Debian, as root), builds and runs every test.
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all bootstrap configure build test test-unit run demo bench sanitize package clean

all: build

bootstrap:
	@bash scripts/bootstrap.sh

configure: bootstrap
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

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
# arguments (CI: -DVEDRIKON_WERROR=ON).
SANITIZE_TYPE ?= RelWithDebInfo
SANITIZERS ?= asan tsan
sanitize: bootstrap
	@SANITIZE_FLAGS="$(SANITIZE_FLAGS)" bash tests/reliability/sanitize.sh $(SANITIZE_TYPE) $(JOBS) $(SANITIZERS)

# Debian package of the program, its menu entry, software centre entry, icon and manual
# pages: $(BUILD)/vedrikon_<version>_<arch>.deb. Its files must pass every validator of
# their kind with nothing to say (scripts/check_package.sh): Depends names each package
# once, desktop-file-validate, appstreamcli validate-tree, and lintian (no error, no
# warning).
package: build
	cd $(BUILD) && cpack -G DEB
	bash scripts/check_package.sh "$$(ls -t $(BUILD)/vedrikon_*.deb | head -n 1)"

clean:
	rm -rf $(BUILD)
