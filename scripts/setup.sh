#!/usr/bin/env bash
# Installs every Debian package that building, testing and running ZEPRA needs, then the pinned
# web components of package-lock.json. Does nothing when all of them are present already.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl1-mesa-dev
  qt6-multimedia-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  qt6-svg-dev qt6-image-formats-plugins
  libsqlitecpp-dev libsqlite3-dev sqlite3
  nlohmann-json3-dev
  tzdata
  libopencv-dev ffmpeg
  googletest libgmock-dev libgtest-dev libbenchmark-dev
  xvfb xauth libxcb1-dev imagemagick fonts-dejavu-core fonts-noto-cjk fonts-noto-color-emoji
  qt6-webengine-dev libassimp-dev libmeshoptimizer-dev nodejs
  libexiv2-dev libminizip-dev zip unzip libarchive-tools libpng-dev libjpeg-dev
)
# A NodeSource nodejs brings its own npm and conflicts with Debian's npm package.
if ! command -v npm >/dev/null 2>&1; then
  PACKAGES+=(npm)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing missing packages: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
  fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The web components the program's pages load (package.json, exact versions in
# package-lock.json) go into node_modules/; the build copies their script files beside the
# program, so nothing is fetched at run time. npm ci runs again only when the lock file changed.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
installed="$root/node_modules/.package-lock.json"
if [ ! -f "$installed" ] || [ "$root/package-lock.json" -nt "$installed" ]; then
  (cd "$root" && npm ci --no-audit --no-fund --ignore-scripts)
fi
