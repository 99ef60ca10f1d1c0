#!/usr/bin/env bash
# Installs every Debian package that building and testing Malvexa needs.
# Safe to run again: packages already present are not fetched anew.
set -euo pipefail

packages=(
  build-essential
  cmake
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  qt6-base-dev
  clang
  libclang-rt-dev
  gnuplot-nox
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
