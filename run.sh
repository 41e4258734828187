#!/usr/bin/env bash
# Sets up, builds what the program needs (not the tests and benchmarks, which ./test.sh builds) and
# starts ZEPRA in its own folder (build/app).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh" zepra_application
cd "$root/build/app"
exec ./zepra "$@"
