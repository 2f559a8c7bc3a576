#!/usr/bin/env bash
# Fetches the package's fonts into app/fonts: SpaceGrotesk-Regular, -Medium and -Bold from the npm
# package @fontsource/space-grotesk (pinned below), with the font's licence beside them. Its .woff
# files are the ones whose names inside are those three (the .woff2 files carry another family);
# the text engine reads no WOFF, so they are kept unwrapped as .ttf (unwrap-woff.js).
# Not committed; fetched once. Without npm or the network the app runs on the fallback font, so a
# failure here is reported and the setup goes on.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
fonts="$here/../app/fonts"
version=5.3.1
sha256=cab71672fbb5e5f302ef12092f6240baa18377330d7ad7b948fc5072cc99b862
declare -A files=([400]=SpaceGrotesk-Regular [500]=SpaceGrotesk-Medium [700]=SpaceGrotesk-Bold)

have_all() {
    for name in "${files[@]}"; do [ -s "$fonts/$name.ttf" ] || return 1; done
    [ -s "$fonts/SpaceGrotesk-OFL.txt" ]
}
have_all && exit 0
skip() {
    echo "setup: $1; the app uses the system font in place of Space Grotesk" >&2
    exit 0
}
command -v npm >/dev/null 2>&1 && command -v node >/dev/null 2>&1 || skip "npm is not installed"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
echo "setup: fetching @fontsource/space-grotesk@$version"
(cd "$tmp" && timeout 120 npm pack --silent "@fontsource/space-grotesk@$version" >/dev/null 2>&1) ||
    skip "@fontsource/space-grotesk@$version could not be fetched"
tarball=$(ls "$tmp"/*.tgz 2>/dev/null | head -1)
[ -n "$tarball" ] || skip "npm gave no package"
echo "$sha256  $tarball" | sha256sum -c --quiet - >/dev/null 2>&1 ||
    skip "the fetched package is not the pinned one"
tar -xzf "$tarball" -C "$tmp" package/LICENSE \
    package/files/space-grotesk-latin-{400,500,700}-normal.woff 2>/dev/null ||
    skip "the package lacks the expected font files"
for weight in "${!files[@]}"; do
    name=${files[$weight]}
    node "$here/unwrap-woff.js" "$tmp/package/files/space-grotesk-latin-$weight-normal.woff" \
        "$tmp/$name.ttf" || skip "space-grotesk-latin-$weight-normal.woff could not be read"
    # The stage asks for the fonts by PostScript name: take only faces that carry their names.
    if command -v fc-scan >/dev/null 2>&1; then
        inside=$(fc-scan --format '%{postscriptname}' "$tmp/$name.ttf" 2>/dev/null)
        [ "$inside" = "$name" ] || skip "space-grotesk-latin-$weight-normal.woff is named $inside, not $name"
    fi
done
mkdir -p "$fonts"
for name in "${files[@]}"; do cp "$tmp/$name.ttf" "$fonts/$name.ttf"; done
cp "$tmp/package/LICENSE" "$fonts/SpaceGrotesk-OFL.txt"
echo "setup: app/fonts has SpaceGrotesk-Regular, -Medium and -Bold"
