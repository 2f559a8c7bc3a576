#!/usr/bin/env bash
# vornmedia_cli.sh CASE VORNMEDIA SOURCE_DIR: runs the app's executable as a user does.
#   links   a bundle that listens with vorn.onUrl gets the link of --open and the page of
#           --activity once "main" runs
#   screen  under a virtual display of 1600x900 pixels at 192 dpi, the screen is the display
#           (800x450 points at scale 2); --size keeps a plain window of that size at scale 1
# Exits 77 (skipped) when there is no Xvfb for the screen case.
set -euo pipefail
case_name=$1
bin=$2
src=$3
tmp=$(mktemp -d)
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    rm -rf "$tmp"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# The pixel size of a PNG: its header's width and height.
png_size() {
    local b
    read -r -a b < <(od -An -tu1 -j16 -N8 "$1")
    echo "$((b[0] << 24 | b[1] << 16 | b[2] << 8 | b[3]))x$((b[4] << 24 | b[5] << 16 | b[6] << 8 | b[7]))"
}

# The window's frame size from a view dump: the first "width" and "height" are the window's.
dump_size() {
    local w h
    w=$(grep -m1 -o '"width": [0-9.]*' "$1" | grep -o '[0-9.]*$')
    h=$(grep -m1 -o '"height": [0-9.]*' "$1" | grep -o '[0-9.]*$')
    echo "${w}x${h}"
}

case "$case_name" in
links)
    mkdir "$tmp/pkg"
    cat >"$tmp/pkg/main.jsbundle" <<'EOF'
vorn.registerApp("main", () => {
  vorn.onUrl((e) => console.log("link " + e.url));
  console.log("main runs");
});
EOF
    mkfifo "$tmp/out"
    "$bin" --package "$tmp/pkg" --headless --seconds 600 --open "vornmedia://title/northbound?from=cli" \
        --activity "https://vornmedia.example/title/7" >"$tmp/out" 2>"$tmp/err" &
    pid=$!
    want=("main runs" "link vornmedia://title/northbound?from=cli" "link https://vornmedia.example/title/7")
    got=()
    exec 3<"$tmp/out"
    # The lines come as the script prints them; the bound is for a run that never prints them.
    while [ ${#got[@]} -lt ${#want[@]} ] && IFS= read -r -t 120 line <&3; do got+=("$line"); done
    for i in "${!want[@]}"; do
        [ "${got[$i]:-}" = "${want[$i]}" ] ||
            fail "line $((i + 1)): wanted '${want[$i]}', got '${got[$i]:-}'; stderr: $(cat "$tmp/err")"
    done
    ;;
screen)
    command -v Xvfb >/dev/null 2>&1 || { echo "no Xvfb: skipped"; exit 77; }
    # Xvfb gives its dots per inch through the X screen's size, which SDL reads when it does not
    # ask XRandR (whose outputs Xvfb leaves without a size).
    export SDL_VIDEO_X11_XRANDR=0
    mkdir "$tmp/pkg"
    cat >"$tmp/pkg/main.jsbundle" <<'EOF'
vorn.registerApp("main", ({rootTag, width, height}) => {
  vorn.setChildren(rootTag, [vorn.createView("View", {frame: {width, height}, backgroundColor: "#203040"})]);
});
EOF
    run() {
        bash "$src/scripts/with-display.sh" --always --screen 1600x900x24 --dpi 192 -- \
            "$bin" --package "$tmp/pkg" --seconds 1 --snapshot "$tmp/s.png" --dump-views "$tmp/v.json" "$@" \
            >/dev/null 2>"$tmp/err" || fail "vornmedia $*: $(cat "$tmp/err")"
    }
    run
    [ "$(dump_size "$tmp/v.json")" = 800x450 ] || fail "window $(dump_size "$tmp/v.json"), not 800x450 points"
    [ "$(png_size "$tmp/s.png")" = 1600x900 ] || fail "snapshot $(png_size "$tmp/s.png"), not 1600x900 pixels"
    run --size 640x360
    [ "$(dump_size "$tmp/v.json")" = 640x360 ] || fail "window $(dump_size "$tmp/v.json"), not 640x360 points"
    [ "$(png_size "$tmp/s.png")" = 640x360 ] || fail "snapshot $(png_size "$tmp/s.png"), not 640x360 pixels"
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
echo "ok: $case_name"
