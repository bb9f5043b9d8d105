#!/usr/bin/env bash
# Checks scripts/wine-run, the emulator of the Windows test programs, against a stand-in wine
# and wineserver whose behaviour each case sets.
#   wine_run_test.sh WINE_RUN CASE
set -uo pipefail
wine_run=$1
case_name=$2

stub=$(mktemp -d "${TMPDIR:-/tmp}/wine-run-test.XXXXXX")
trap 'rm -rf "$stub"' EXIT
mkdir -p "$stub/bin" "$stub/shared-prefix/drive_c" "$stub/shared-prefix/dosdevices"
touch "$stub/shared-prefix"/{system.reg,user.reg,userdef.reg,.update-timestamp}
ln -s ../drive_c "$stub/shared-prefix/dosdevices/c:"
# The stand-ins record each call; wine runs $STUB_PROGRAM for a program, $STUB_PROBE for the
# check that the server answers (cmd.exe).
cat >"$stub/bin/wine" <<'EOF'
#!/usr/bin/env bash
echo "$WINEPREFIX $*" >>"$STUB/wine-calls"
if [ "$1" = cmd.exe ]; then exec bash -c "$STUB_PROBE"; fi
echo "$WINEPREFIX" >>"$STUB/program-calls"
exec bash -c "$STUB_PROGRAM"
EOF
cat >"$stub/bin/wineserver" <<'EOF'
#!/usr/bin/env bash
echo "$WINEPREFIX $*" >>"$STUB/wineserver-calls"
EOF
chmod +x "$stub/bin/wine" "$stub/bin/wineserver"
touch "$stub/wine-calls" "$stub/program-calls" "$stub/wineserver-calls"

export STUB=$stub PATH="$stub/bin:$PATH" WINEPREFIX="$stub/shared-prefix" TARVIK_WINE_RUN_LOG="$stub/log"
export STUB_PROBE="exit 0"
unset TARVIK_WINE_OWN_SERVER TARVIK_WINE_RUN_TIMEOUT

failures=0
fail() {
  echo "FAILED ($case_name): $*" >&2
  failures=$((failures + 1))
}
# Runs the wrapper on a program; sets status, out and err.
run() {
  "$wine_run" test_program.exe --gtest_filter=Some.Test >"$stub/out" 2>"$stub/err"
  status=$?
  out=$(cat "$stub/out")
  err=$(cat "$stub/err")
}
expect_status() { [ "$status" -eq "$1" ] || fail "status $status, expected $1; stderr: $err"; }
expect_runs() {
  local runs
  runs=$(wc -l <"$stub/program-calls")
  [ "$runs" -eq "$1" ] || fail "the program ran $runs times, expected $1"
}
expect_err() { [[ "$err" == *"$1"* ]] || fail "stderr lacks \"$1\": $err"; }
expect_no_err() { [[ "$err" != *"$1"* ]] || fail "stderr has \"$1\": $err"; }
# A program that hangs, with a child of its own that would outlive it if left alone.
hanging_program='sleep 300 & echo $! >"$STUB/child"; wait'

case "$case_name" in
  ProgramThatNeverStartedRunsOnceMoreAndSaysSo)
    export STUB_PROGRAM='[ "$(wc -l <"$STUB/program-calls")" -eq 1 ] && exit 1; echo "[  PASSED  ] 1 test."'
    run
    expect_status 0
    expect_runs 2
    [ "$out" = "[  PASSED  ] 1 test." ] || fail "stdout: $out"
    expect_err "test_program.exe --gtest_filter=Some.Test printed nothing and ended with status 1"
    expect_err "never started under Wine; running it once more"
    grep -q "never started under Wine" "$stub/log" || fail "the log lacks the retry"
    ;;
  ProgramThatNeverStartsRunsOnlyTwice)
    export STUB_PROGRAM='exit 1'
    run
    expect_status 1
    expect_runs 2
    ;;
  FailureWithOutputIsNotRunAgain)
    export STUB_PROGRAM='echo "[  FAILED  ] Some.Test"; exit 1'
    run
    expect_status 1
    expect_runs 1
    [ "$out" = "[  FAILED  ] Some.Test" ] || fail "stdout: $out"
    expect_no_err "never started"
    ;;
  FailureWithOnlyStandardErrorIsNotRunAgain)
    export STUB_PROGRAM='echo "wine: could not load kernel32.dll" >&2; exit 1'
    run
    expect_status 1
    expect_runs 1
    expect_err "could not load kernel32.dll"
    ;;
  SilentSuccessIsNotRunAgain)
    export STUB_PROGRAM='exit 0'
    run
    expect_status 0
    expect_runs 1
    [ ! -s "$stub/log" ] || fail "the log: $(cat "$stub/log")"
    ;;
  OutputStreamsStayApart)
    export STUB_PROGRAM='echo listed; echo warned >&2'
    run
    expect_status 0
    [ "$out" = listed ] || fail "stdout: $out"
    [ "$err" = warned ] || fail "stderr: $err"
    ;;
  StartsWineWithoutAddressRandomisation)
    if ! setarch "$(uname -m)" -R true 2>/dev/null; then
      echo "setarch -R is refused here; nothing to check"
      exit 0
    fi
    export STUB_PROGRAM='cat /proc/self/personality'
    run
    expect_status 0
    (( (16#$out & 16#0040000) != 0 )) || fail "personality $out lacks ADDR_NO_RANDOMIZE"
    ;;
  HangingProgramIsEndedWithItsChildrenWhileTheServerAnswers)
    export STUB_PROGRAM=$hanging_program TARVIK_WINE_RUN_TIMEOUT=2
    run
    expect_status 124
    expect_runs 1
    expect_err "test_program.exe --gtest_filter=Some.Test did not end within 2 s; ended it"
    expect_err "the wine server still answers: the time went to the program itself"
    expect_no_err "wedged"
    # Gone, or ended and not yet reaped.
    child_state=$(awk '{ print $3 }' "/proc/$(cat "$stub/child")/stat" 2>/dev/null)
    [ -z "$child_state" ] || [ "$child_state" = Z ] || fail "the program's child still runs"
    [ ! -s "$stub/wineserver-calls" ] || fail "the server was ended: $(cat "$stub/wineserver-calls")"
    ;;
  WedgedServerIsEndedAndSaysSo)
    export STUB_PROGRAM=$hanging_program STUB_PROBE='exit 1' TARVIK_WINE_RUN_TIMEOUT=2
    run
    expect_status 124
    expect_err "wine server wedged"
    grep -q "wine server wedged" "$stub/log" || fail "the log lacks the wedge"
    grep -qx "$stub/shared-prefix -k" "$stub/wineserver-calls" || fail "the server was not ended"
    [ -f "$stub/shared-prefix/.wine-run-ended" ] || fail "no note that the server was ended"
    ;;
  ProgramOfAServerEndedAsWedgedSaysSo)
    export STUB_PROGRAM='touch "$WINEPREFIX/.wine-run-ended"; echo "[ RUN      ] Some.Test"; exit 1'
    run
    expect_status 1
    expect_err "the wine server was ended as wedged while test_program.exe --gtest_filter=Some.Test ran"
    ;;
  OwnServerRunsInAScratchPrefixThatIsEndedAndRemoved)
    export TARVIK_WINE_OWN_SERVER=1
    export STUB_PROGRAM='[ -L "$WINEPREFIX/drive_c" ] && [ -f "$WINEPREFIX/system.reg" ] &&
                         [ -d "$WINEPREFIX/dosdevices/c:" ] && echo prepared'
    run
    expect_status 0
    [ "$out" = prepared ] || fail "the scratch prefix was not made from the shared one"
    own=$(cat "$stub/program-calls")
    [ "$(dirname "$own")" = "$stub" ] && [ "$own" != "$stub/shared-prefix" ] || fail "the program ran in $own"
    [ ! -e "$own" ] || fail "the scratch prefix $own is left"
    [ -d "$stub/shared-prefix/drive_c" ] || fail "the shared drive C went with it"
    grep -qx "$own -k" "$stub/wineserver-calls" || fail "its server was not ended: $(cat "$stub/wineserver-calls")"
    ;;
  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
exit $((failures > 0))
