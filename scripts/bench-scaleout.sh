#!/usr/bin/env bash
# Builds the account server and bench_scaleout, starts a throwaway PostgreSQL cluster and prints
# the table of two server processes behind HAProxy (figures beside their floors).
# Usage: scripts/bench-scaleout.sh [--argon2-ops N --argon2-mem KIB] [--window SECONDS]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
PAGORA_TARGETS="pagora-server bench_scaleout" "$here/scripts/setup.sh" "$here/build" -DPAGORA_BUILD_BENCH=ON
# shellcheck source=scripts/pgcluster.sh
source "$here/scripts/pgcluster.sh"
start_postgres
if [ -z "${PAGORA_TEST_POSTGRESQL:-}" ]; then
    echo "bench-scaleout: no PostgreSQL cluster could be started" >&2
    exit 1
fi
"$here/build/bench/server/bench_scaleout" "$@"
