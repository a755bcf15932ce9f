#!/bin/sh
# Records the demo's golden visits again (demo/golden/*.visit), after a change
# to the demo that is meant to change what its callers see. Each visit is
# played by keys from a pipe; `make test` replays them.
# Usage: tools/record_demo_goldens.sh [BUILD]   (default: build)
set -eu
cd "$(dirname "$0")/.."
quarn="${1:-build}/quarn"
record() {
  printf "$2" | "$quarn" --try demo/quarn --record "demo/golden/$1.visit" >/dev/null
  echo "demo/golden/$1.visit"
}
# The elevator: the list again, the information screens, then out.
record elevator '?\rI\r\r\r\r\rX\r\r'
# The Mossgate walk: a name, the sundial, the rose bed, the gate.
record mossgate '1\r\rGrimsby\r\r1\r\r2\r\r4\r\r\r\r'
# The Tidewell stair: every room of it.
record tidewell '2\r\r1\r\r2\r\r3\r\r\r\r\r'
