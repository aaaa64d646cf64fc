#!/bin/sh
# Runs the test areas that start threads (media, platform, libs, e2e) of a
# ThreadSanitizer build through scripts/run-tests.sh. The reports of every
# process, players and tools the tests start included, go to a log folder;
# any report fails the run.
# Usage: scripts/run-tsan.sh BUILD_DIR [ctest arguments...]
set -eu
build=${1:?build folder}
shift
here=$(cd "$(dirname "$0")/.." && pwd)

logs=$(mktemp -d /tmp/vctest-tsan.XXXXXX)
TSAN_OPTIONS="suppressions=$here/tests/fixtures/tsan/suppressions.txt:log_path=$logs/report:second_deadlock_stack=1${TSAN_OPTIONS:+:$TSAN_OPTIONS}"
export TSAN_OPTIONS

status=0
# Four at a time: an instrumented process needs several times the memory
# and time of a plain one.
sh "$here/scripts/run-tests.sh" "$build" -R '^(media|platform|libs|e2e)\.' -j 4 "$@" || status=$?
if ls "$logs"/report.* >/dev/null 2>&1; then
    cat "$logs"/report.*
    echo "run-tsan: ThreadSanitizer reported races; the reports are in $logs" >&2
    status=1
else
    rm -rf "$logs"
fi
exit $status
