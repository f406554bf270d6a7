#!/usr/bin/env bash
# Sets up and builds Pagora, then runs the tests headless.
#   scripts/test.sh          the everyday run: the normal build (warnings are errors), the
#                            formatting check, every test, and the check of the installed tree.
#   scripts/test.sh --full   adds the Debian package with lintian, the fuzz targets for a bounded
#                            time, and the whole suite again under AddressSanitizer and UBSan.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
full=false
for arg in "$@"; do
    case "$arg" in
    --full) full=true ;;
    *)
        echo "usage: scripts/test.sh [--full]" >&2
        exit 2
        ;;
    esac
done
# The benchmarks are built by the full run only (and by scripts/bench.sh).
bench=OFF
$full && bench=ON
"$here/scripts/setup.sh" "$here/build" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON -DPAGORA_BUILD_BENCH=$bench
# The formatting the committed .clang-format gives, with the clang-format Debian 12 ships.
(cd "$here" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run -Werror)
export QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
chmod 0700 "$XDG_RUNTIME_DIR"

# A throwaway PostgreSQL cluster for the account server's tests (scripts/pgcluster.sh).
# shellcheck source=scripts/pgcluster.sh
source "$here/scripts/pgcluster.sh"
start_postgres

# Two at a time: many tests mostly wait (the browser engine, child processes, servers); each keeps
# its files and settings in folders of its own.
(cd "$here/build" && ctest --output-on-failure --timeout 600 -j"$(nproc)")

# The installed tree and the installed program; with --full also the Debian package (with lintian).
if ! $full; then
    "$here/scripts/check-install.sh" "$here/build"
    exit 0
fi
"$here/scripts/check-install.sh" "$here/build" --deb

"$here/scripts/fuzz.sh" "${PAGORA_FUZZ_SECONDS:-60}"

"$here/scripts/setup.sh" "$here/build-asan" -DCMAKE_BUILD_TYPE=Debug -DPAGORA_SANITIZE=ON -DPAGORA_BUILD_BENCH=OFF
(cd "$here/build-asan" && ctest --output-on-failure --timeout 900)
