#!/usr/bin/env bash
# Sets up, builds and starts ZEPRA in its own folder (build/app).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/setup.sh"
"$root/scripts/build.sh"
cd "$root/build/app"
exec ./zepra "$@"
