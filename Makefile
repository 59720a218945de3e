# Two entry points: `make play` builds and starts the game, `make test` builds and runs every test.
PACKAGES := cmake g++ make pkg-config libsdl2-dev libsdl2-image-dev zlib1g-dev \
            libgtest-dev libgmock-dev libbenchmark-dev \
            hershey-fonts-data console-setup-linux xfonts-terminus-dos \
            xvfb xauth xdotool x11-utils imagemagick sox python3-numpy
JOBS := $(shell nproc 2>/dev/null || echo 2)
WERROR := $(if $(CI),ON,OFF)

.PHONY: play test deps build build-asan bench format soak

play: build
	./build/zorbik

test: build build-asan
	cd build && ctest --output-on-failure -j$(JOBS) -LE e2e
	cd build-asan && ctest --output-on-failure -j$(JOBS) -LE e2e
	cd build && ctest --output-on-failure -L e2e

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

build: deps
	cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZORBIK_WERROR=$(WERROR)
	cmake --build build -j$(JOBS)

build-asan: deps
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORBIK_SANITIZE=ON -DZORBIK_WERROR=$(WERROR)
	cmake --build build-asan -j$(JOBS) --target zorbik_tests zorbik zorbik_soak

# An hour of virtual time for each seed, with random keys and a cutting player.
SOAK_SEEDS ?= 1 2 3 4
soak: build
	./build/zorbik_soak --hours 1 $(SOAK_SEEDS)

bench: build
	./build/zorbik_bench

format:
	find src tests bench tools -name '*.cpp' -o -name '*.h' | xargs clang-format -i
