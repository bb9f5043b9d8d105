# Sourced by every script that builds or runs the tests: how many jobs run at once, decided
# here for all of them. One per processor, at most 8: beyond that a build gains little and a
# test run only loads the machine, which its waits must then absorb.
jobs=$(nproc)
if [ "$jobs" -gt 8 ]; then jobs=8; fi
