# Sourced by scripts/test.sh and scripts/bench-scaleout.sh; defines start_postgres.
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
