#!/usr/bin/env bash
# Opens the about dialog in the standalone program by clicking the maker credit as a user would, saves
# a screenshot of it, checks its heavy rule and size, and closes it with the Escape key. Runs on a
# virtual X server of its own, so that no other test's window can take the clicks.
set -u
app=$1; out=$2; launcher=("${@:3}")   # what runs the program, if not the system itself (Wine)

command -v xdotool >/dev/null || { echo "xdotool is not installed"; exit 77; }
command -v import >/dev/null || { echo "ImageMagick is not installed"; exit 77; }

# With CORVANTA_ABOUT_QUIT_DURING_LOOKUP set, the dialog also starts an update check, which asks the
# built-in endpoints: the program then runs in network and mount namespaces of its own, whose only
# resolver is a local socket that answers nothing, and the program must quit at once and cleanly
# while the lookup hangs.
stall=${CORVANTA_ABOUT_QUIT_DURING_LOOKUP:-}
if [ -n "$stall" ] && [ -z "${CORVANTA_ABOUT_NETWORK_OWNED:-}" ]; then
    unshare --net --mount true 2>/dev/null || { echo "no private network namespace (unshare --net --mount failed)"; exit 77; }
    CORVANTA_ABOUT_NETWORK_OWNED=1 exec unshare --net --mount bash "$0" "$@"
fi
if [ -n "$stall" ] && [ -z "${CORVANTA_ABOUT_DISPLAY_OWNED:-}" ]; then
    mount --make-rprivate / && ip link set lo up || { echo "could not set up the private network"; exit 1; }
    net=$(mktemp -d)
    printf 'nameserver 127.0.0.2\noptions timeout:30 attempts:1\n' >"$net/resolv.conf"
    printf '127.0.0.1 localhost\n' >"$net/hosts"
    printf 'hosts: files dns\n' >"$net/nsswitch.conf"
    for f in resolv.conf hosts nsswitch.conf; do
        mount --bind "$net/$f" "/etc/$f" || { echo "could not replace /etc/$f in the private namespace"; exit 1; }
    done
    rm -rf "$net"   # the mounts keep the files
    python3 -c '
import socket
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.2", 53))
while True:
    s.recv(2048)
' &
    export CORVANTA_SILENT_RESOLVER_PID=$!
fi

if [ -z "${CORVANTA_ABOUT_DISPLAY_OWNED:-}" ]; then
    CORVANTA_ABOUT_DISPLAY_OWNED=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

mkdir -p "$out"
work=$(mktemp -d)
home=$work/home
mkdir -p "$home"
pid=

finish() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    [ -n "${CORVANTA_SILENT_RESOLVER_PID:-}" ] && kill "$CORVANTA_SILENT_RESOLVER_PID" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT
fail() { echo "$1"; cat "$out/about-standalone.log" 2>/dev/null | tail -20; exit 1; }

window_named() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1; }

wait_for_window() {
    local name=$1 tenths=$2 id
    for _ in $(seq 1 "$tenths"); do
        id=$(window_named "$name")
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

geometry() {   # prints "x y width height" of a window
    xdotool getwindowgeometry --shell "$1" | awk -F= '/^X=/{x=$2}/^Y=/{y=$2}/^WIDTH=/{w=$2}/^HEIGHT=/{h=$2}END{print x, y, w, h}'
}

HOME=$home "${launcher[@]}" "$app" >"$out/about-standalone.log" 2>&1 &
pid=$!

main=$(wait_for_window corvanta 400) || fail "the standalone window did not appear"
sleep 1.5
read -r wx wy ww wh < <(geometry "$main")
import -window root -depth 8 "ppm:$work/editor.ppm" || fail "could not take a screenshot"

# Finds the editor by its upper heavy rule (884 x 2 pixels at 18, 50 of the design space), then the
# maker credit: the first run of ink right of x 600 in the header band, up to a gap of 8 pixels.
click=$(python3 - "$work/editor.ppm" "$wx" "$wy" "$ww" "$wh" <<'EOF'
import sys

path, wx, wy, ww, wh = sys.argv[1], *map(int, sys.argv[2:])
data = open(path, "rb").read()
parts = data.split(maxsplit=4)
width, height = int(parts[1]), int(parts[2])
pixels = parts[4]

def px(x, y):
    i = (y * width + x) * 3
    return tuple(pixels[i:i + 3])

def near(a, b, tol=10):
    return all(abs(p - q) <= tol for p, q in zip(a, b))

def runs(y, x0, x1):
    x = x0
    while x < x1:
        c = px(x, y)
        s = x
        while x < x1 and near(px(x, y), c):
            x += 1
        yield s, x - s, c

origin = None
for y in range(wy, min(wy + wh, height) - 2):
    for start, length, colour in runs(y, wx, min(wx + ww, width)):
        mid = start + length // 2
        if 880 <= length <= 888 and near(px(mid, y + 1), colour) and not near(px(mid, y + 2), colour):
            origin = (start - 18, y - 50)
            break
    if origin:
        break

if origin is None:
    sys.exit("no editor rule found")

ox, oy = origin
background = px(ox + 600, oy + 8)
ink = [x for x in range(ox + 600, ox + 903)
       if any(not near(px(x, y), background, 40) for y in range(oy + 26, oy + 47))]
if not ink:
    sys.exit("no credit found")

end = ink[0]
for x in ink[1:]:
    if x - end > 8:
        break
    end = x

print((ink[0] + end) // 2, oy + 36)
EOF
) || fail "could not find the maker credit: $click"

read -r cx cy <<<"$click"
xdotool mousemove "$cx" "$cy" click 1

dialog=$(wait_for_window "About corvanta" 100) || fail "clicking the credit at $cx, $cy opened no about dialog"
sleep 1
import -window root "$out/about-dialog.png" || fail "could not save the screenshot"
import -window root -depth 8 "ppm:$work/dialog.ppm" || fail "could not take a screenshot"
read -r dx dy dw dh < <(geometry "$dialog")

[ "$dw" -eq 380 ] && [ "$dh" -eq 300 ] || fail "the dialog is $dw x $dh, not 380 x 300"

python3 - "$work/dialog.ppm" "$dx" "$dy" <<'EOF' || fail "the dialog's heavy rule is not where it belongs"
import sys

path, dx, dy = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
data = open(path, "rb").read()
parts = data.split(maxsplit=4)
width = int(parts[1])
pixels = parts[4]

def px(x, y):
    i = ((dy + y) * width + dx + x) * 3
    return tuple(pixels[i:i + 3])

rule, background = px(20, 54), px(10, 70)
if rule == background:
    sys.exit("no rule")
for x in range(20, 360):
    if px(x, 54) != rule or px(x, 55) != rule:
        sys.exit(f"rule broken at x {x}")
if px(19, 54) != background or px(360, 54) != background or px(200, 53) != background or px(200, 56) != background:
    sys.exit("rule too large")
EOF

if [ -n "$stall" ]; then
    # "Check for Updates" sits at 20, 94 in the dialog, 340 x 28; its lookup now hangs.
    xdotool mousemove $((dx + 190)) $((dy + 108)) click 1
    sleep 2
fi

xdotool key Escape
for _ in $(seq 1 50); do
    [ -z "$(window_named "About corvanta")" ] && break
    sleep 0.1
done
[ -z "$(window_named "About corvanta")" ] || fail "Escape did not close the about dialog"
kill -0 "$pid" 2>/dev/null || fail "the standalone program ended with the dialog"

if [ -n "$stall" ]; then
    # Quit as a terminal's Ctrl-C does, while the check's lookup hangs for another half minute.
    start=$(date +%s%N)
    kill -INT "$pid"
    for _ in $(seq 1 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.02
    done
    kill -0 "$pid" 2>/dev/null && fail "the standalone program did not quit within 2 s of Ctrl-C during the lookup"
    wait "$pid"; rc=$?; pid=
    quit_ms=$(( ($(date +%s%N) - start) / 1000000 ))
    [ "$rc" -eq 0 ] || fail "the standalone program exited with $rc when it quit during the lookup"
    echo "the standalone program quit in $quit_ms ms during an unanswered lookup, and cleanly"
fi

echo "the maker credit opened the about dialog (screenshot $out/about-dialog.png) and Escape closed it"
exit 0
