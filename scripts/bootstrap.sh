#!/usr/bin/env bash
# Installs, by Debian's package names, what building and testing need and this machine lacks.
set -euo pipefail

packages=(
    g++ cmake ninja-build git python3 ca-certificates
    libboost1.81-dev libcli11-dev libexpected-dev libfmt-dev libssl-dev libutf8proc-dev
    libgtest-dev libbenchmark-dev nlohmann-json3-dev libsqlite3-dev
    procps chromium
)
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null | grep -q '^installed$' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

# A compiler or a tool that came some other way serves as well as the package.
declare -A commands=([g++]=g++ [cmake]=cmake [ninja-build]=ninja [git]=git [python3]=python3 [chromium]=chromium [procps]=ps)
needed=()
for package in "${missing[@]}"; do
    command=${commands[$package]:-}
    [ -n "$command" ] && command -v "$command" >/dev/null 2>&1 || needed+=("$package")
done
[ ${#needed[@]} -eq 0 ] && exit 0

asRoot=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || { echo "bootstrap: missing ${needed[*]}; install them, or run this as root" >&2; exit 1; }
    asRoot=(sudo)
fi
echo "bootstrap: installing ${needed[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${asRoot[@]}" apt-get update -qq
"${asRoot[@]}" apt-get install -y -qq --no-install-recommends "${needed[@]}" >/dev/null
