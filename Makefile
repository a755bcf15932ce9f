# quarn: build, run the bundled demo installation, and run every test.
#   make demo   build and run the demo installation as node 0 in this terminal
#   make test   build (plain and sanitized) and run the unit and end-to-end tests

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
PYTHON     := /usr/bin/python3
WERROR     := $(if $(QUARN_WERROR),-DQUARN_WERROR=$(QUARN_WERROR),)

PACKAGES := cmake ninja-build g++ libgtest-dev libncurses-dev \
            python3-pytest python3-pexpect python3-pyte faketime socat telnet

.PHONY: all deps build asan demo test unit clean

all: build

# Installs missing Debian packages when run as root; otherwise names them.
deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "missing packages; run:"; echo "  sudo apt-get install$$missing"; exit 1; \
	  fi; \
	fi

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR) >/dev/null
	@ninja -C $(BUILD) -j $(JOBS)

asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARN_SANITIZE=ON $(WERROR) >/dev/null
	@ninja -C $(ASAN_BUILD) -j $(JOBS)

demo: build
	@rm -rf $(BUILD)/demo-run && cp -r demo $(BUILD)/demo-run
	@cd $(BUILD)/demo-run/node0 && ../../quarn N0 '#../quarn/'

unit: build asan
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

test: unit
	cd tests/e2e && QUARN=$(CURDIR)/$(BUILD)/quarn DEMO=$(CURDIR)/demo $(PYTHON) -m pytest -q -p no:cacheprovider .

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
