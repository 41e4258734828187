#!/usr/bin/env bash
# Sets up, builds everything (the application folder included) and runs every test through ctest:
# each test as its own entry, and each test executable once whole (label "whole").
#
# ZEPRA_SANITIZE=address,undefined ./test.sh builds into build-asan with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the same suite there; any report of our code fails its test.
# Reports that lie wholly inside system libraries are suppressed by tests/sanitizers/*.supp.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if [ -n "${ZEPRA_SANITIZE:-}" ]; then
  export ZEPRA_SANITIZE
  export ZEPRA_BUILD_DIR="${ZEPRA_BUILD_DIR:-$root/build-asan}"
  supp="$root/tests/sanitizers"
  # Also in force while building: test discovery runs each test executable. Qt WebEngine's
  # Chromium deletes some of its objects through a type of another size, and that check takes no
  # suppression, so it is off; our own code has -Wdelete-non-virtual-dtor for the same fault.
  export ASAN_OPTIONS="detect_leaks=1:new_delete_type_mismatch=0:suppressions=$supp/asan.supp"
  export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$supp/ubsan.supp"
fi
build="${ZEPRA_BUILD_DIR:-$root/build}"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
cd "$build"
# Each test gets 20 minutes: the guards build small trees of their own with the compiler, and on a
# machine whose cores other programs keep busy they take many times their idle time.
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 4)" --timeout 1200
