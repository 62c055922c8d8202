# What the scripts share. Sourced from the repository's root (each script cd's there first).

# Started with sudo: the packages as root, everything else as the user who ran sudo, so build/ stays
# theirs and the plug-in lands in their home. Only where that user can build here: a checkout or a build/
# that root owns stays root's. Returns when there is nothing to hand over; otherwise does not return.
# DOING, when not empty, is said before the hand-over ("packages done; DOING as USER").
#   varnock_hand_over_to_sudo_user scripts/test "" "$@"
varnock_hand_over_to_sudo_user() {
  local script=$1 doing=$2
  shift 2
  if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ] &&
    runuser -u "$SUDO_USER" -- test -w . &&
    { [ ! -e build ] || [ -z "$(find build ! -user "$SUDO_USER" -print -quit)" ]; }; then
    scripts/setup
    [ -z "$doing" ] || echo "$(basename "$script"): packages done; $doing as $SUDO_USER"
    exec runuser -u "$SUDO_USER" -- "$(pwd)/$script" "$@"
  fi
}

# Configures a sanitized build folder, again whenever a configure failed part-way (a cache but no
# build.ninja). The benchmarks are left out and our warnings do not fail it (sanitizers add their own).
#   varnock_configure_sanitized DIR "COMPILE FLAGS" "LINK FLAGS" [more cmake arguments...]
varnock_configure_sanitized() {
  local dir=$1 flags=$2 link=$3
  shift 3
  if [ ! -f "$dir/CMakeCache.txt" ] || [ ! -f "$dir/build.ninja" ]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVARNOCK_BUILD_BENCHMARKS=OFF -DVARNOCK_WARNINGS_AS_ERRORS=OFF \
      -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
      -DCMAKE_EXE_LINKER_FLAGS="$link" -DCMAKE_SHARED_LINKER_FLAGS="$link" "$@"
  fi
}

# Points HOME and XDG_CONFIG_HOME into a scratch folder, so runs never touch the user's presets or
# settings.
#   varnock_scratch_home FOLDER
varnock_scratch_home() {
  mkdir -p "$1"
  export HOME="$1" XDG_CONFIG_HOME="$1/.config"
}

# Runs a test program under `timeout` and, when it was stopped there, names the test it hung in.
# Returns the program's exit status.
#   varnock_run_limited SCRIPT_NAME "WHAT" LIMIT_SECONDS [LAUNCHER...] -- PROGRAM ARGS...
varnock_run_limited() {
  local name=$1 what=$2 limit=$3 log rc
  shift 3
  local launcher=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    launcher+=("$1")
    shift
  done
  if [ $# -eq 0 ]; then
    echo "$name: varnock_run_limited needs -- before the program" >&2
    return 2
  fi
  shift
  log=$(mktemp)
  set +e
  "${launcher[@]}" timeout --kill-after=30 "$limit" "$@" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  set -e
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    echo "$name: $what did not finish within $limit s; it hung in" \
      "$(grep -a '^\[ RUN      \]' "$log" | tail -n 1 | sed 's/^\[ RUN      \] //')"
  fi
  rm -f "$log"
  return "$rc"
}
