# The two commands of the README:
#   make demo   installs what the demo needs when missing, builds the demo alone and runs it
#               from data/ at 60 frames a second (DEMO_OPTIONS=... for others; empty: unpaced)
#   make test   installs what is missing, builds everything, and runs every test (CTEST_FLAGS=-L
#               suite: the quick ones alone; -L e2e, -L soak, -L install: the programs whole)
# and the installed forms:
#   make install  builds the programs, libraries and manual pages and installs them with CMake
#                 below PREFIX (default /usr/local; DESTDIR=... stages them)
#   make deb      the Debian packages moire and libmoire-dev in build-deb/ (packaging/deb.sh)
# and the web page:
#   make web        installs Emscripten when missing and builds the page into build-web/site/,
#                   which holds the page's files alone
#   make web-serve  serves build-web/site/ on http://127.0.0.1:8000/ (WEB_PORT=...)
#   make web-test   the page in headless Chromium (tests/web/browser_test.py)
# and Windows:
#   make windows       cross-builds for 64-bit Windows: build-windows/moire-VERSION-win64.zip
#                      (SDL_PREFIX=DIR uses your own Windows SDL 1.2 kit)
#   make windows-test  the GoogleTest suite built for Windows run under Wine, then the programs
#                      under Wine, Xvfb and a window manager (tests/e2e/windows.sh)
# Each is the presets of CMakePresets.json (default, web, windows) with what they need installed
# first: after scripts/install-deps.sh, `cmake --preset default && cmake --build --preset default
# && ctest --preset default` is make test.
# Extra cmake arguments, e.g. make test CMAKE_FLAGS=-DMOIRE_WERROR=ON, and ctest arguments.
CMAKE_FLAGS ?=
CTEST_FLAGS ?=
JOBS ?= $(shell nproc)
# The demo's options for make demo: paced at 60 frames a second, the rate of most screens, so
# that the logo circles about once a second. make demo DEMO_OPTIONS= runs it unpaced.
DEMO_OPTIONS ?= --fps 60
WEB_PORT ?= 8000
PREFIX ?= /usr/local
# build/ configured for the first time by make demo or make install holds the programs and
# libraries alone; make test adds the rest.
PRODUCT_ONLY = $(if $(wildcard build/CMakeCache.txt),,-DMOIRE_BUILD_TESTS=OFF -DMOIRE_BUILD_BENCH=OFF -DMOIRE_BUILD_FUZZ=OFF)
EVERYTHING = -DMOIRE_BUILD_TESTS=ON -DMOIRE_BUILD_BENCH=ON -DMOIRE_BUILD_FUZZ=ON

.PHONY: demo test build deps clean install deb web web-serve web-test windows windows-test

deps:
	@scripts/install-deps.sh test

build: deps
	cmake --preset default $(EVERYTHING) $(CMAKE_FLAGS)
	cmake --build --preset default -j $(JOBS)

demo:
	@scripts/install-deps.sh demo
	cmake --preset default $(PRODUCT_ONLY) $(CMAKE_FLAGS)
	cmake --build --preset default -j $(JOBS) --target moire
	cd data && ../build/moire $(DEMO_OPTIONS)

install:
	@scripts/install-deps.sh demo help2man
	cmake --preset default -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(PRODUCT_ONLY) $(CMAKE_FLAGS)
	cmake --build --preset default -j $(JOBS)
	cmake --install build

deb:
	packaging/deb.sh build-deb

test: build
	ctest --preset default -j $(JOBS) $(CTEST_FLAGS)

clean:
	rm -rf build

# Emscripten runs node; Debian's acorn, which its optimiser needs, is found through NODE_PATH
# also when the node first on the PATH is not Debian's.
web: export NODE_PATH := /usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))
web:
	@scripts/install-deps.sh demo emscripten
	emcmake cmake --preset web
	cmake --build --preset web -j $(JOBS)

web-serve: web
	@scripts/install-deps.sh demo python3
	@echo "moire: serving build-web/site/ on http://127.0.0.1:$(WEB_PORT)/ (Ctrl-C ends it)"
	python3 -m http.server $(WEB_PORT) --bind 127.0.0.1 --directory build-web/site

# The page's frames are compared with the desktop moire-shot's, so both builds come first.
web-test: web build
	@scripts/install-deps.sh chromium chromium-driver python3-selenium
	ctest --preset web -V

windows:
	packaging/windows.sh

# The Windows programs' frames are compared with the Linux moire-shot's, so both builds come first.
# A test that fails under Wine is run once more (the windows test preset): now and then Wine's
# server drops a program as it starts ("wine client error: recvmsg: Connection reset by peer"),
# which is Wine's fault, not the test's; a test that fails twice fails the run.
windows-test: build
	packaging/windows.sh --tests
	ctest --preset windows -j $(JOBS) -L suite
	ctest --preset windows -L e2e -V
