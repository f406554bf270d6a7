#!/usr/bin/env bash
# Builds Pagora and prints the large-page benchmark table (figures, floors, ratios).
# Usage: scripts/bench.sh [--sizes 1,10,50]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
PAGORA_TARGETS=pagora_bench "$here/scripts/setup.sh" "$here/build" -DPAGORA_BUILD_BENCH=ON
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
exec "$here/build/bench/pagora_bench" "$@"
