# MiniSetup: on a bare Debian 12 machine, as root: ./minisetup demo | ./minisetup test
# (that script installs make, then runs the targets below).
#   make demo  - build everything and run a whole setup under Wine against local servers
#   make test  - build everything and run every test (non-zero exit on any failure)
#   make faults [SEED=n] [RUNS=n] - whole silent setups under injected faults, one table row per fault
#   make clean - remove everything the build made except the dependency prefix
BUILD     ?= build
JOBS      ?= $(shell nproc)
TOOLCHAIN := cmake/toolchain-mingw32.cmake

.PHONY: all bootstrap configure build test demo bench faults gallery gallery-texts pages release size offline-large clean distclean

all: build

bootstrap:
	scripts/bootstrap

configure: bootstrap
	cmake -S . -B $(BUILD) -DCMAKE_TOOLCHAIN_FILE=$(TOOLCHAIN) -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	scripts/run-tests $(BUILD)

demo: build
	python3 scripts/demo.py --build $(BUILD)

# The shipped file's bytes by part (our modules, each library, the runtimes,
# the resources), from the linker's map, against its budget of 1.25 MiB.
size: configure
	cmake --build $(BUILD) -j $(JOBS) --target MiniSetup
	python3 scripts/size-report.py $(BUILD)/bin/MiniSetup.exe $(BUILD)/MiniSetup.map --budget 1310720

# An offline installer with a 1 GiB package, run under Wine (minutes, ~3 GiB of disk).
offline-large: build
	@B=$$(scripts/runnable-build $(BUILD) MiniSetup DemoInstaller host_tools) && \
	python3 tests/minitool/offline_installer_test.py --wine-run $$B/wine-run --program $$B/bin/MiniSetup.exe \
	    --minitool $$B/host/bin/minitool --installer $$B/bin/DemoInstaller.exe --package-mib 1024 --timeout 900

bench: build
	scripts/bench-gnet $(BUILD)

# One stamped, Authenticode-signed copy of the built program per channel of
# $(CHANNELS), and their SHA-256 list, in $(BUILD)/release. A test certificate
# is made on first use in $(BUILD)/release-signing unless SIGN_CERT and
# SIGN_KEY (with SIGN_PASS, SIGN_CAFILE if needed) name a real one.
# With PACKAGE=BriskoSetup.exe PACKAGE_URL=http://... VERSION=a.b.c.d (and
# optionally PACKAGE_NAME, THREAD, REQUIRE_ADMIN) each channel's update
# manifest is written too, under the path its manifest address asks for.
CHANNELS ?= release/channels.ini
release: build
	scripts/release --program $(BUILD)/bin/MiniSetup.exe --minitool $(BUILD)/host/bin/minitool \
	    --channels $(CHANNELS) --out $(BUILD)/release --signing-dir $(BUILD)/release-signing \
	    $(if $(PACKAGE),--package "$(PACKAGE)" --package-url "$(PACKAGE_URL)" --package-version "$(VERSION)") \
	    $(if $(PACKAGE_NAME),--package-name "$(PACKAGE_NAME)") $(if $(THREAD),--thread "$(THREAD)") \
	    $(if $(REQUIRE_ADMIN),--require-admin "$(REQUIRE_ADMIN)")

# Not part of test: it takes up to half an hour (RUNS per row, default 30).
faults: build
	python3 scripts/faults.py --build $(BUILD) $(if $(SEED),--seed $(SEED)) $(if $(RUNS),--runs $(RUNS))

# Every image and control state drawn through the toolkit ($(BUILD)/gallery/toolkit.png)
# and the start-page texts of every language ($(BUILD)/gallery/texts.png).
gallery: gallery-texts
	@B=$$(scripts/runnable-build $(BUILD) lessdui_gallery) && mkdir -p $(BUILD)/gallery && \
	$$B/wine-run $$B/bin/lessdui_gallery.exe $(BUILD)/gallery/toolkit.png && echo "written: $(BUILD)/gallery/toolkit.png"

# The start-page texts of every language, drawn under Wine: $(BUILD)/gallery/texts.png
gallery-texts: configure
	@B=$$(scripts/runnable-build $(BUILD) texts_gallery) && mkdir -p $(BUILD)/gallery && \
	$$B/wine-run $$B/bin/texts_gallery.exe $(BUILD)/gallery/texts.png && echo "written: $(BUILD)/gallery/texts.png"

# Every page of the setup window drawn through its own paint code, at 96 and at
# 192 DPI: $(BUILD)/pages/*.png
pages: configure
	@B=$$(scripts/runnable-build $(BUILD) frame_pages) && mkdir -p $(BUILD)/pages && \
	$$B/wine-run $$B/bin/frame_pages.exe $(BUILD)/pages && echo "written: $(BUILD)/pages/"

# The cross-built dependencies (build/deps) take minutes to make and are kept.
clean:
	@if [ -x $(BUILD)/wine-run ]; then $(BUILD)/wine-run --stop-display >/dev/null; fi
	@if [ -d $(BUILD) ]; then find $(BUILD) -mindepth 1 -maxdepth 1 ! -name 'deps*' -exec rm -rf {} +; fi

distclean: clean
	rm -rf $(BUILD)
