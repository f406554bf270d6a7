#!/usr/bin/env bash
# Builds Pagora and prints the large-page benchmark table (figures, floors, ratios).
# Usage: scripts/bench.sh [--sizes 1,10,50]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh" "$here/build"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
exec "$here/build/bench/pagora_bench" "$@"
