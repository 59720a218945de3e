# Entry points: `make play` builds the game and starts it, `make check` builds and runs the unit
# and headless tests (the quick loop while editing), `make test` builds and runs every test and
# check, `make deb` builds the Debian package zorbik_*.deb here, `make web` the browser game in
# build-web/site and `make serve-web` serves it on the loopback. The builds are the presets of
# CMakePresets.json: release (build/), asan (build-asan/), fuzz (build-fuzz/), deb (build-deb/).
#
# What building and running the game needs; `make play` installs only these.
PLAY_PACKAGES := cmake g++ make pkg-config libsdl2-dev libx11-dev libxext-dev libasound2-dev \
                 zlib1g-dev libpng-dev hershey-fonts-data console-setup-linux xfonts-terminus-dos
# The Debian package: dpkg-buildflags and dpkg-shlibdeps, then lintian's look at it.
DEB_PACKAGES := dpkg-dev lintian
# The tests, the benchmarks and the checks, installed by `make test` (and check, bench, ...).
TEST_PACKAGES := libgtest-dev libgmock-dev libbenchmark-dev \
                 xvfb xauth xdotool x11-utils imagemagick sox python3-numpy libxtst-dev strace \
                 desktop-file-utils appstream man-db \
                 clang libclang-rt-14-dev clang-format-14 clang-tidy-14 $(DEB_PACKAGES)
# The browser game: emscripten (which brings node), the generators' compiler and fonts; its test
# drives Debian's Chromium in a network namespace of its own, with puppeteer-core from npm.
WEB_PACKAGES := cmake make g++ zlib1g-dev python3 emscripten \
                hershey-fonts-data console-setup-linux xfonts-terminus-dos
WEB_TEST_PACKAGES := chromium iproute2 util-linux imagemagick
WEB_PORT ?= 8000
JOBS := $(shell nproc 2>/dev/null || echo 2)
WERROR := $(if $(CI),ON,OFF)
# How long `make fuzz` runs each fuzz target; `make test` gives each 30 s.
FUZZ_SECONDS ?= 600
FUZZ_TARGETS := score_file signin replay

.PHONY: play check test lint format-check tidy deb deps deps-play deps-deb configure configure-play \
        build build-asan build-fuzz fuzz bench peers format soak \
        web web-deps web-test-deps serve-web

# The game alone: the tests and benchmarks are built by `make test`.
play: configure-play
	cmake --build build -j$(JOBS) --target zorbik
	./build/zorbik

# The quick loop while editing: the release build's unit and headless tests, no end-to-end tests.
check: build
	ctest --preset release -j$(JOBS)

test: format-check build build-asan build-fuzz web web-test-deps
	ctest --preset release -j$(JOBS)
	ctest --preset asan -j$(JOBS)
	ctest --preset e2e
	$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=30
	$(MAKE) --no-print-directory tidy

# Installs those of the packages given that are missing (apt-get, as root or through sudo).
define install_missing
	@missing=""; \
	for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  if [ "$$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi; \
	  $$sudo apt-get update && \
	  $$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	fi
endef

deps-play:
	$(call install_missing,$(PLAY_PACKAGES))

deps-deb:
	$(call install_missing,$(PLAY_PACKAGES) $(DEB_PACKAGES))

deps:
	$(call install_missing,$(PLAY_PACKAGES) $(TEST_PACKAGES))

# Without GoogleTest (as after `make play` alone) the tests are left out; with ON they are required.
configure-play: deps-play
	cmake --preset release -DZORBIK_WERROR=$(WERROR)

configure: deps
	cmake --preset release -DZORBIK_WERROR=$(WERROR) -DZORBIK_TESTS=ON

build: configure
	cmake --build --preset release -j$(JOBS)

build-asan: deps
	cmake --preset asan -DZORBIK_WERROR=$(WERROR) -DZORBIK_TESTS=ON
	cmake --build --preset asan -j$(JOBS)

# An hour of virtual time for each seed, with random keys and a cutting player.
SOAK_SEEDS ?= 1 2 3 4
soak: build
	./build/zorbik_soak --hours 1 $(SOAK_SEEDS)

# The fuzz targets need clang's libFuzzer; new finds go to build-fuzz/corpus, crashes beside it.
build-fuzz: deps
	cmake --preset fuzz
	cmake --build build-fuzz -j$(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))

fuzz: build-fuzz
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p build-fuzz/corpus/$$t && \
	  ./build-fuzz/fuzz_$$t -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    $$(test -f tests/fuzz/$$t.dict && echo -dict=tests/fuzz/$$t.dict) \
	    -artifact_prefix=build-fuzz/$$t- build-fuzz/corpus/$$t tests/fuzz/corpus/$$t || exit 1; \
	done

# A build of its own, installed under /usr, with Debian's hardening flags; only what the package
# holds is built. lintian's findings are shown, not fatal here (the package test fails on errors).
deb: deps-deb
	cmake --preset deb -DZORBIK_WERROR=$(WERROR) -DZORBIK_TESTS=OFF \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)"
	cmake --build --preset deb -j$(JOBS)
	rm -f build-deb/zorbik_*.deb
	cd build-deb && cpack
	cp build-deb/zorbik_*.deb .
	-lintian --info zorbik_*.deb

bench: build
	./build/zorbik_bench

# Zorbik beside xonix and IceBreaker under one Xvfb (installs them when missing).
peers: build
	bash bench/peers.sh build

# The source as clang-format 14 lays it out, and clang-tidy's bug-finding checks (.clang-tidy) over
# src/, run on the release build's compile_commands.json.
lint: format-check tidy

# The C++ files under version control (every such file under src, tests, bench and tools when this
# is no git clone).
CXX_FILES := { git ls-files -z '*.cpp' '*.h' 2>/dev/null || \
               find src tests bench tools \( -name '*.cpp' -o -name '*.h' \) -print0; }

format:
	$(CXX_FILES) | xargs -0 clang-format-14 -i

format-check: deps
	$(CXX_FILES) | xargs -0 clang-format-14 --dry-run -Werror

# The compiler's warnings are GCC's to give (the build has them): clang's own, and GCC's options
# it does not know, are no errors here. Only the findings are shown, not each file's command line
# and count of the compiler's warnings it left out.
tidy: build
	@echo "clang-tidy over src/"
	@{ run-clang-tidy-14 -p build -j $(JOBS) -quiet -clang-tidy-binary clang-tidy-14 \
	    -extra-arg=-Wno-unknown-warning-option -extra-arg=-Wno-error \
	    -header-filter='$(CURDIR)/src/' '$(CURDIR)/src/' 2>&1; echo $$? >build/tidy.status; } | \
	  grep -v -e '^clang-tidy-14 ' -e '[0-9] warnings\? \(and [0-9]* errors\? \)\?generated\.$$' || true
	@exit $$(cat build/tidy.status)

# --- The browser game -------------------------------------------------------------------------
web-deps:
	$(call install_missing,$(WEB_PACKAGES))

# Debian's emscripten runs its tools with the machine's node and finds its own modules here.
web: web-deps
	NODE_PATH=/usr/share/nodejs emcmake cmake -S src/web -B build-web -DCMAKE_BUILD_TYPE=Release \
	  -DZORBIK_WERROR=$(WERROR)
	NODE_PATH=/usr/share/nodejs cmake --build build-web -j$(JOBS)
	@echo "The site is in build-web/site: $$(ls build-web/site | tr '\n' ' ')"

# npm comes with node where node is not Debian's; Debian's node needs its npm package.
web-test-deps: web-deps
	$(call install_missing,$(WEB_TEST_PACKAGES))
	@command -v npm >/dev/null || { s=$$([ "$$(id -u)" -eq 0 ] || echo sudo); \
	  $$s apt-get update && $$s env DEBIAN_FRONTEND=noninteractive apt-get install -y \
	  --no-install-recommends npm; }
	cd tests/web && npm ci --no-audit --no-fund --loglevel=error

serve-web: web
	@echo "Zorbik in the browser: http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C stops the server)"
	python3 -m http.server --bind 127.0.0.1 --directory build-web/site $(WEB_PORT)
