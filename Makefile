# The two commands a new user needs: `make play` and `make test`.
BUILD ?= build
JOBS  ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
SANITIZE_BUILD ?= $(BUILD)-asan

.PHONY: play test build install clean

play:
	scripts/deps build
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS) --target korvo korvo-headless
	$(BUILD)/korvo

# The suite twice: built by g++, then by clang++ with AddressSanitizer and UndefinedBehaviorSanitizer
# (its own build directory); warnings are errors in both.
test:
	scripts/deps test
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DKORVO_WERROR=ON -DKORVO_REQUIRE_TESTS=ON
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DKORVO_WERROR=ON -DKORVO_SANITIZE=ON -DKORVO_REQUIRE_TESTS=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

build:
	scripts/deps build
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

# Stripped binaries: the debug information stays in the build directory.
install: build
	cmake --install $(BUILD) --strip

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD)

# The game in a web page: build-web/ holds the page, korvo.js and korvo.wasm; `make serve` serves it.
WEB_BUILD ?= build-web
# Debian's emscripten finds its JavaScript tools (acorn) in Debian's node module folder, which a
# node from elsewhere does not search.
export NODE_PATH := /usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH))
.PHONY: web serve
web:
	scripts/deps web
	mkdir -p $(WEB_BUILD)/native
	c++ -std=c++20 -O2 -o $(WEB_BUILD)/native/embed tools/embed.cpp
	emcmake cmake -S . -B $(WEB_BUILD) -DCMAKE_BUILD_TYPE=Release -DKORVO_EMBED=$(CURDIR)/$(WEB_BUILD)/native/embed
	cmake --build $(WEB_BUILD) -j $(JOBS)

serve: web
	@echo "Korvo Snake at http://localhost:8000/ (Ctrl+C stops the server)"
	cd $(WEB_BUILD) && python3 -m http.server 8000 --bind 127.0.0.1

# The Debian package (debhelper, dh with CMake): $(BUILD)/deb/korvo_VERSION-1_ARCH.deb, the source
# package beside it, and lintian's word on both. deb-check builds it twice under different
# conditions and compares the packages byte for byte.
.PHONY: deb deb-check
deb:
	scripts/deps deb
	scripts/build-deb $(BUILD)/deb
	lintian --fail-on error,warning $(BUILD)/deb/*.changes

deb-check:
	scripts/deps deb
	tests/deb/reproducible.sh $(BUILD)/deb-check
