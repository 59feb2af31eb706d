#!/usr/bin/env bash
# Brings a fresh Debian 12 machine to a state where both programs build, run and are tested.
# Idempotent: apt-get runs only when a package is missing. The package list lives only here.
set -euo pipefail

packages=(
    # build
    build-essential cmake ninja-build pkg-config
    libsdl2-dev libimgui-dev libstb-dev libtoml11-dev libfmt-dev
    libcurl4-openssl-dev libssl-dev libgl-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-lato
    # programs the launcher starts
    curl libarchive-tools zenity xdg-utils
    # tests: window, fixtures, oracles, fuzzing
    xvfb xauth xdotool imagemagick x11-utils xclip python3-xlib
    clang-format  # the format check
    gcc-mipsel-linux-gnu binutils-mipsel-linux-gnu genisoimage faketime xxd strace
    python3 python3-capstone clang libclang-rt-14-dev icu-devtools openssl
    jython  # Python 2.7 as Ghidra runs its scripts: loads the generated import script
)

missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) || status=
    if [[ $status != *"install ok installed"* ]]; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -q
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
