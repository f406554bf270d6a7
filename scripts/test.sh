#!/usr/bin/env bash
# Sets up and builds Pagora, then runs every test headless: the normal build, the fuzz targets
# for a bounded time, and the whole suite again under AddressSanitizer and UBSan.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh" "$here/build"
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 0700 "$XDG_RUNTIME_DIR"

(cd "$here/build" && ctest --output-on-failure --timeout 600)

"$here/scripts/fuzz.sh" "${PAGORA_FUZZ_SECONDS:-60}"

"$here/scripts/setup.sh" "$here/build-asan" -DCMAKE_BUILD_TYPE=Debug -DPAGORA_SANITIZE=ON -DPAGORA_BUILD_BENCH=OFF
(cd "$here/build-asan" && ctest --output-on-failure --timeout 900)
