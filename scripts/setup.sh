#!/usr/bin/env bash
# setup.sh [fuzz]: installs the Debian packages listed in packages.txt (with "fuzz", also those of
# packages-fuzz.txt) that are not installed yet, then fetches the package's fonts (fonts.sh).
# Idempotent: when everything is there it only checks and returns.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lists=("$here/packages.txt")
[ "${1:-}" = fuzz ] && lists+=("$here/packages-fuzz.txt")
mapfile -t wanted < <(cat "${lists[@]}" | grep -vE '^\s*(#|$)')
missing=()
for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null; then SUDO=sudo; else
            echo "setup: these packages are missing and installing them needs root: ${missing[*]}" >&2
            exit 1
        fi
    else SUDO=; fi
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    $SUDO apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=900 "${missing[@]}"
fi
bash "$here/fonts.sh"
