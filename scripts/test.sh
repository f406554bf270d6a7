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

# A throwaway PostgreSQL cluster for the account server's tests, run as an unprivileged user
# in a temporary folder on a free loopback port; stopped on exit. Without PostgreSQL those
# tests say they were skipped.
start_postgres() {
    local user port
    pg_bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)"
    if [ -z "$pg_bin" ] || [ ! -x "$pg_bin/initdb" ]; then
        echo "PostgreSQL: not installed; its server tests are skipped"
        return 0
    fi
    pgdir="$(mktemp -d)"
    pg_run=()
    if [ "$(id -u)" -eq 0 ]; then
        user=postgres
        id "$user" >/dev/null 2>&1 || user=nobody
        chown "$user" "$pgdir"
        pg_run=(runuser -u "$user" --)
    fi
    for _ in $(seq 1 50); do
        port=$((20000 + RANDOM % 40000))
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || break
    done
    if ! "${pg_run[@]}" "$pg_bin/initdb" -D "$pgdir/data" -A trust -U pagora -E UTF8 >"$pgdir/initdb.log" 2>&1 ||
        ! "${pg_run[@]}" "$pg_bin/pg_ctl" -D "$pgdir/data" -l "$pgdir/server.log" -w -t 60 \
            -o "-p $port -k $pgdir -c listen_addresses=127.0.0.1" start >/dev/null ||
        ! "${pg_run[@]}" "$pg_bin/createdb" -h 127.0.0.1 -p "$port" -U pagora pagora_test; then
        echo "PostgreSQL: could not start a cluster here; its server tests are skipped"
        cat "$pgdir"/*.log 2>/dev/null | tail -n 20 || true
        return 0
    fi
    trap '"${pg_run[@]}" "$pg_bin/pg_ctl" -D "$pgdir/data" -m fast stop >/dev/null 2>&1; rm -rf "$pgdir"' EXIT
    export PAGORA_TEST_POSTGRESQL="postgresql://pagora@127.0.0.1:$port/pagora_test"
    # The outage test stops and starts the cluster under a running server.
    export PAGORA_TEST_POSTGRESQL_STOP="${pg_run[*]} $pg_bin/pg_ctl -D $pgdir/data -m fast -w stop"
    export PAGORA_TEST_POSTGRESQL_START="${pg_run[*]} $pg_bin/pg_ctl -D $pgdir/data -l $pgdir/server.log -w -t 60 \
-o '-p $port -k $pgdir -c listen_addresses=127.0.0.1' start"
    echo "PostgreSQL: throwaway cluster on 127.0.0.1:$port for the server tests"
}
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
