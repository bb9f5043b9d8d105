# Sourced by the Windows scripts: runs Windows programs under Wine in a prefix of the build's
# own, headless, with one wine server that stays up while the script runs.
#   wine_session_start BUILD_DIR   makes the prefix on first use and starts the server
#   wine_session_stop              stops that server (call it from the script's exit trap)
#   "${wine_start[@]}" PROGRAM ...   starts a Windows program (see below)
# Afterwards wine, and ctest through the toolchain's emulator, find the prefix by WINEPREFIX.

# Debian's wine64 comes without a preloader, so Linux may put the loader's heap where Wine
# must map the Windows shared user data; the program then ends at once, with status 1 and not
# a word. With address randomisation off the heap stays clear of it.
wine_start=(wine)
if setarch "$(uname -m)" -R true 2>/dev/null; then wine_start=(setarch "$(uname -m)" -R wine); fi

wine_session_start() {
  export WINEPREFIX="$1/wine-prefix"
  export WINEDEBUG=-all
  unset DISPLAY WAYLAND_DISPLAY
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine: making the prefix $WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
  fi
  # A server left by a run that did not stop it would make -p fail without a word.
  if wineserver -k 2>/dev/null; then echo "wine: ended a wine server left running in $WINEPREFIX"; fi
  # Persistent, so that each program starts in a fraction of a second. The first program
  # starts Wine's own services, which then live as long as the server: they must not hold the
  # standard output of a program whose output someone reads to its end (ctest does).
  wineserver -p
  "${wine_start[@]}" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
}

wine_session_stop() {
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k 2>/dev/null || true; fi
}
