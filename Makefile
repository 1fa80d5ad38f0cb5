# The two commands of the README:
#   make demo   installs what is missing, builds, and runs the demo from data/
#   make test   installs what is missing, builds, and runs every test
BUILD ?= build
# Extra cmake arguments, e.g. make test CMAKE_FLAGS=-DMOIRE_WERROR=ON
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: demo test build deps clean

deps:
	@scripts/install-deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	cd data && ../$(BUILD)/moire

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
