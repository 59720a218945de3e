# Entry points: `make play` builds the game and starts it, `make test` builds and runs every test,
# `make deb` builds the Debian package zorbik_*.deb here.
PACKAGES := cmake g++ make pkg-config libsdl2-dev libx11-dev libxext-dev libasound2-dev zlib1g-dev libpng-dev \
            libgtest-dev libgmock-dev libbenchmark-dev \
            hershey-fonts-data console-setup-linux xfonts-terminus-dos \
            xvfb xauth xdotool x11-utils imagemagick sox python3-numpy strace \
            dpkg-dev lintian desktop-file-utils appstream man-db \
            clang libclang-rt-14-dev
JOBS := $(shell nproc 2>/dev/null || echo 2)
WERROR := $(if $(CI),ON,OFF)
# How long `make fuzz` runs each fuzz target; `make test` gives each 30 s.
FUZZ_SECONDS ?= 600
FUZZ_TARGETS := score_file signin

.PHONY: play test deb deps configure build build-asan build-fuzz fuzz bench peers format soak

# The game alone: the tests and benchmarks are built by `make test`.
play: configure
	cmake --build build -j$(JOBS) --target zorbik
	./build/zorbik

test: build build-asan build-fuzz
	cd build && ctest --output-on-failure -j$(JOBS) -LE e2e
	cd build-asan && ctest --output-on-failure -j$(JOBS) -LE e2e
	cd build && ctest --output-on-failure -L e2e
	$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=30

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  if [ "$$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi; \
	  $$sudo apt-get update && \
	  $$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $$missing; \
	fi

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
