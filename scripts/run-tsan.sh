#!/bin/sh
# Runs the test areas that start threads (core, media, platform, display,
# libs, e2e) of a ThreadSanitizer build through scripts/run-tests.sh. The reports of every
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

# Left out: two tests that post input from another thread, which meet a
# known and open race (PostAdapterEvent on another thread writes a
# display's key and button state, which the main thread reads without a
# lock), and one that counts the process's threads, which ThreadSanitizer's
# own thread changes.
GTEST_FILTER="-Keys.WaitKeyDownWaitsForTheReleaseOfAHeldKeyFirst:Keys.WaitLeftMouseEndsAfterAClickAndEmptiesTheQueue"
GTEST_FILTER="$GTEST_FILTER:X11ConnectionTest.ThePointerWatcherStartsUnlessTurnedOff"
# A signal sent to the process may land on ThreadSanitizer's own background
# thread, which never runs the handler: the tests that hand a signal to a
# thread other than the waiter would then wait for good.
GTEST_FILTER="$GTEST_FILTER:Termination.ASignalTakenByAnotherThreadStillWakesTheWaiter"
GTEST_FILTER="$GTEST_FILTER:OneWait.ASignalAnotherThreadTookEndsTheWait"
export GTEST_FILTER

status=0
# Four at a time: an instrumented process needs several times the memory
# and time of a plain one.
sh "$here/scripts/run-tests.sh" "$build" -R '^(core|media|platform|display|libs|e2e)\.' -j 4 "$@" || status=$?
if ls "$logs"/report.* >/dev/null 2>&1; then
    cat "$logs"/report.*
    echo "run-tsan: ThreadSanitizer reported races; the reports are in $logs" >&2
    status=1
else
    rm -rf "$logs"
fi
exit $status
