#!/usr/bin/env bash
# Configures and builds into build/ (the application folder is build/app): everything, or only the
# targets named as arguments (./run.sh names zepra_application, what the program needs).
# ZEPRA_SANITIZE=address,undefined builds with those sanitizers instead; ./test.sh then uses a
# folder of its own (build-asan) so the ordinary build stays as it is.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${ZEPRA_BUILD_DIR:-$root/build}"
sanitize="${ZEPRA_SANITIZE:-}"

# ccache: paths inside the source tree are hashed relative to it, so a fresh clone in
# another folder reuses what an earlier build compiled.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_COMPILERCHECK=content
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"

jobs="${ZEPRA_BUILD_JOBS:-$(nproc 2>/dev/null || echo 4)}"
if [ -n "$sanitize" ]; then
  case "$sanitize" in
    *[!a-z,-]*) echo "ZEPRA_SANITIZE takes sanitizer names separated by commas: $sanitize" >&2; exit 2 ;;
  esac
  # GCC's "undefined" leaves out float-cast-overflow (a double out of an integer's range cast to
  # it), which is undefined behaviour all the same: add it whenever "undefined" is asked for.
  case ",$sanitize," in
    *,undefined,*) sanitize="$sanitize,float-cast-overflow" ;;
  esac
  flags="-fsanitize=$sanitize -fno-omit-frame-pointer"
  # Configured every time, so a folder configured before with other flags gets these.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=$sanitize" \
    "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=$sanitize" "-DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=$sanitize"
elif [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
if [ $# -gt 0 ]; then
  cmake --build "$build" -j "$jobs" --target "$@"
else
  cmake --build "$build" -j "$jobs"
fi
