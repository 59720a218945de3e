# Entry points: `make play` builds the game and starts it, `make test` builds and runs every test,
# `make deb` builds the Debian package zorbik_*.deb here, `make web` the browser game in
# build-web/site and `make serve-web` serves it on the loopback.
PACKAGES := cmake g++ make pkg-config libsdl2-dev libx11-dev libxext-dev libasound2-dev zlib1g-dev libpng-dev \
            libgtest-dev libgmock-dev libbenchmark-dev \
            hershey-fonts-data console-setup-linux xfonts-terminus-dos \
            xvfb xauth xdotool x11-utils imagemagick sox python3-numpy \
            dpkg-dev lintian desktop-file-utils appstream man-db \
            clang libclang-rt-14-dev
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
FUZZ_TARGETS := score_file signin

.PHONY: play test deb deps configure build build-asan build-fuzz fuzz bench peers format soak \
        web web-deps web-test-deps serve-web

# The game alone: the tests and benchmarks are built by `make test`.
play: configure
	cmake --build build -j$(JOBS) --target zorbik
	./build/zorbik

test: build build-asan build-fuzz web web-test-deps
	cd build && ctest --output-on-failure -j$(JOBS) -LE e2e
	cd build-asan && ctest --output-on-failure -j$(JOBS) -LE e2e
	cd build && ctest --output-on-failure -L e2e
	$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=30

# Installs those of the packages named that are missing (apt-get, as root or through sudo).
define install-missing
missing=""; \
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

deps:
	@$(call install-missing,$(PACKAGES))

configure: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZORBIK_WERROR=$(WERROR)

build: configure
	cmake --build build -j$(JOBS)

build-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORBIK_SANITIZE=ON -DZORBIK_WERROR=$(WERROR)
	cmake --build build-asan -j$(JOBS) --target zorbik_tests zorbik zorbik_soak

# An hour of virtual time for each seed, with random keys and a cutting player.
SOAK_SEEDS ?= 1 2 3 4
soak: build
	./build/zorbik_soak --hours 1 $(SOAK_SEEDS)

# The fuzz targets need clang's libFuzzer; new finds go to build-fuzz/corpus, crashes beside it.
build-fuzz: deps
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORBIK_FUZZ=ON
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
deb: deps
	cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release -DZORBIK_WERROR=$(WERROR) \
	  -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)"
	cmake --build build-deb -j$(JOBS) --target zorbik zorbik_docs
	rm -f build-deb/zorbik_*.deb
	cd build-deb && cpack
	cp build-deb/zorbik_*.deb .
	-lintian --info zorbik_*.deb

bench: build
	./build/zorbik_bench

# Zorbik beside xonix and IceBreaker under one Xvfb (installs them when missing).
peers: build
	bash bench/peers.sh build

format:
	find src tests bench tools -name '*.cpp' -o -name '*.h' | xargs clang-format -i

# --- The browser game -------------------------------------------------------------------------
web-deps:
	@$(call install-missing,$(WEB_PACKAGES))

# Debian's emscripten runs its tools with the machine's node and finds its own modules here.
web: web-deps
	NODE_PATH=/usr/share/nodejs emcmake cmake -S src/web -B build-web -DCMAKE_BUILD_TYPE=Release \
	  -DZORBIK_WERROR=$(WERROR)
	NODE_PATH=/usr/share/nodejs cmake --build build-web -j$(JOBS)
	@echo "The site is in build-web/site: $$(ls build-web/site | tr '\n' ' ')"

# npm comes with node where node is not Debian's; Debian's node needs its npm package.
web-test-deps: web-deps
	@$(call install-missing,$(WEB_TEST_PACKAGES))
	@command -v npm >/dev/null || { $(call install-missing,npm); }
	cd tests/web && npm ci --no-audit --no-fund --loglevel=error

serve-web: web
	@echo "Zorbik in the browser: http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C stops the server)"
	python3 -m http.server --bind 127.0.0.1 --directory build-web/site $(WEB_PORT)
