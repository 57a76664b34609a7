# Shared by the scripts: where the tree is, how many jobs, how to configure a build folder.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

# configure DIR [cmake options...]: configures DIR with Ninja (and ccache where present) once.
configure() {
  local dir=$1; shift
  local launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$root" -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
}

# The test programs share a precompiled header; ccache caches such compiles only with these.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros}
# Paths below the checkout are hashed relative to it, so that a second clone of the tree (as a clean
# check builds) finds what the first one compiled.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$root}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}

# The normal build's flags. The player's script and the test script configure build/ with the same
# ones, so that whichever runs second reuses what the first one built.
normal_build_flags=(-DGRAVELON_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
  "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")

# player_drivers: the drivers of a game a player starts: the real sound drivers, the real video driver on
# a display and the offscreen one without (a run nobody sees). What the player chose is kept.
player_drivers() {
  if [[ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}; fi
}

# headless_drivers: no display and no sound card for what the scripts run themselves (tests, benchmarks,
# fuzzing); the game a player starts keeps the real drivers. A driver already chosen is kept.
headless_drivers() {
  export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
  export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  export ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null}
}
