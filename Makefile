# quarn: build, run the bundled demo installation, and run every test.
#   make demo   build and run the demo installation as node 0 in this terminal
#   make demo-telnet  the demo for telnet callers on 127.0.0.1, port 2323 (PORT=)
#   make test   build (plain and sanitized) and run the unit and end-to-end tests
#   make install   install into $(PREFIX) (default /usr/local; DESTDIR= honoured)
#   make package   build the Debian package quarn_<version>_<arch>.deb in $(BUILD)
#   make stress    build, then put build/quarn under load, signals and floods (a few minutes)
#   make try IGM=DIR  build, then play the IGMs of the folder DIR on a throw-away installation

BUILD      ?= build
ASAN_BUILD ?= build-asan
JOBS       ?= $(shell nproc)
PYTHON     := /usr/bin/python3
WERROR     := $(if $(QUARN_WERROR),-DQUARN_WERROR=$(QUARN_WERROR),)

PACKAGES := cmake ninja-build g++ lld libgtest-dev libncurses-dev \
            python3-pytest python3-pytest-xdist python3-pexpect python3-pyte faketime socat telnet \
            dpkg-dev file clang-format lintian

.PHONY: all deps build asan demo test unit layers format clean stress
.PHONY: demo-telnet install package try

all: build

# Installs missing Debian packages when run as root; otherwise names them. The
# check runs once per package list: a stamp in $(BUILD) named by the list's
# checksum (fuzz and bench add packages, so they get their own stamp). Without
# dpkg (not Debian) it only names what the targets need and goes on.
deps:
	@stamp='$(BUILD)/.deps-'"$$(echo '$(sort $(PACKAGES))' | cksum | cut -d' ' -f1)"; \
	if [ -f "$$stamp" ]; then exit 0; fi; \
	mkdir -p '$(BUILD)'; \
	if ! command -v dpkg-query >/dev/null 2>&1; then \
	  echo "no dpkg here; these Debian packages (or your system's equivalents) are needed:"; \
	  echo "  $(sort $(PACKAGES))"; touch "$$stamp"; exit 0; \
	fi; \
	missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing || exit 1; \
	  else \
	    echo "missing packages; run:"; echo "  sudo apt-get install$$missing"; exit 1; \
	  fi; \
	fi; \
	touch "$$stamp"

build: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(WERROR) >/dev/null
	@ninja -C $(BUILD) -j $(JOBS)

# A Debug build whose programs link the runtime as the plain build's do, so
# `make test` sees a Debug link too.
asan: deps
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DQUARN_SANITIZE=ON $(WERROR) >/dev/null
	@ninja -C $(ASAN_BUILD) -j $(JOBS)

demo: build
	@rm -rf $(BUILD)/demo-run && cp -r demo $(BUILD)/demo-run
	@cd $(BUILD)/demo-run/node0 && ../../quarn N0 '#../quarn/'

# The folder is only read; the installation is made under TMPDIR (or /tmp) and kept.
try: build
	@if [ -z '$(IGM)' ]; then echo "usage: make try IGM=DIR (a folder of control files and scripts)" >&2; exit 2; fi
	@$(BUILD)/quarn --keep --try '$(IGM)'

# Each caller gets the next free node; Ctrl-C stops the listener.
PORT ?= 2323
demo-telnet: build
	@rm -rf $(BUILD)/demo-run && cp -r demo $(BUILD)/demo-run
	@$(PYTHON) tools/demo_telnet.py --quarn $(BUILD)/quarn --run $(BUILD)/demo-run --port $(PORT)

# The include graph keeps the layers (table in tools/check_layers.py, shown in docs/developing.md).
layers: deps
	$(PYTHON) tools/check_layers.py src
	$(PYTHON) -m pytest -q -p no:cacheprovider tools/check_layers_test.py

# Every C and C++ source as .clang-format wants it (tools/check_format.sh --fix mends them).
format: deps
	@tools/check_format.sh

unit: format layers build asan
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The end-to-end cases run side by side, one worker per core: each makes its own
# installation in a temporary folder, and every wait has a deadline.
test: unit
	cd tests/e2e && QUARN=$(CURDIR)/$(BUILD)/quarn DEMO=$(CURDIR)/demo $(PYTHON) -m pytest -q -p no:cacheprovider -n $(JOBS) .

PREFIX ?= /usr/local
install: build
	@DESTDIR='$(DESTDIR)' cmake --install $(BUILD) --prefix '$(PREFIX)' --strip

package: build
	@cd $(BUILD) && cpack -G DEB
	@ls $(BUILD)/quarn_*.deb

# Not part of `make test`: a board of 1,000 players and several hundred visits,
# bounded by the harness (every wait has a deadline, every visit is killed at the
# end). SEED= repeats a run's random choices; exit status 1 when a case lost data.
stress: build
	$(PYTHON) tests/stress/stress.py --quarn $(BUILD)/quarn --work $(BUILD)/stress-run

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)

# Fuzzing and benchmarks, each in its own build directory, outside `make test`.
#   make fuzz    builds the libFuzzer targets (clang) and runs each for FUZZ_SECONDS
#   make bench   builds the benchmarks and runs them once, then measures what a node costs
FUZZ_BUILD   ?= build-fuzz
BENCH_BUILD  ?= build-bench
FUZZ_SECONDS ?= 30
FUZZERS      := leadingnumber textreader colourout macros script telnet igmcheck

.PHONY: fuzz bench

# Each target grows a working corpus in $(FUZZ_BUILD)/corpus from the seeds in
# fuzz/corpus; an input that breaks it is kept in $(FUZZ_BUILD)/crashes.
fuzz: PACKAGES += clang libclang-rt-dev
fuzz: deps
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=clang++ -DQUARN_FUZZ=ON >/dev/null
	@ninja -C $(FUZZ_BUILD) -j $(JOBS) fuzzers
	@failed=""; for f in $(FUZZERS); do \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$f $(FUZZ_BUILD)/crashes; \
	  log=$(FUZZ_BUILD)/$$f.log; \
	  if $(FUZZ_BUILD)/fuzz/$${f}_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	      -artifact_prefix=$(FUZZ_BUILD)/crashes/$$f- $(FUZZ_BUILD)/corpus/$$f fuzz/corpus/$$f >$$log 2>&1; then \
	    echo "$${f}_fuzz: ok, $$(grep -E '^Done [0-9]+ runs' $$log)"; \
	    echo "  $$(grep -E '^#[0-9]+[[:space:]]+DONE' $$log | tr -s ' \t' ' ')"; \
	  else \
	    echo "$${f}_fuzz: FAILED (log: $$log)"; tail -n 30 $$log; failed="$$failed $$f"; \
	  fi; \
	done; \
	if [ -n "$$failed" ]; then echo "fuzz targets that failed:$$failed"; exit 1; fi

# Then what a node costs: $(BUILD)/quarn on real sockets beside the lean C
# references of bench/driver (about a minute and a half; no timing ever fails).
BENCH_TOOLS  := echoloop minimal sendref startref

bench: PACKAGES += libbenchmark-dev gcc
bench: deps build
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARN_BENCH=ON >/dev/null
	@ninja -C $(BENCH_BUILD) -j $(JOBS) quarn_bench
	@mkdir -p $(BENCH_BUILD)/driver
	@for t in $(BENCH_TOOLS); do \
	  cc -O2 -Wall -Wextra -Werror -o $(BENCH_BUILD)/driver/$$t bench/driver/$$t.c || exit 1; \
	done
	@$(BENCH_BUILD)/bench/quarn_bench
	@$(PYTHON) bench/driver/nodecost.py --quarn $(BUILD)/quarn --tools $(BENCH_BUILD)/driver
