#!/usr/bin/env bash
# Starts the standalone program on the current X display, waits for its window, asks it to quit the way
# a terminal's Ctrl-C does (JUCE turns SIGINT into an orderly application quit) and expects a clean exit
# that leaves its settings file behind. Runs with its own HOME so no user settings are touched.
set -u
app=$1; tool=$2; out=$3
mkdir -p "$out"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME=$home "$app" >"$out/standalone-smoke.log" 2>&1 &
pid=$!

if ! "$tool" wait corvanta 40 >/dev/null; then
    echo "the standalone window did not appear"; kill -9 $pid 2>/dev/null; cat "$out/standalone-smoke.log"; exit 1
fi
sleep 1
if ! kill -0 $pid 2>/dev/null; then
    echo "the standalone program died after showing its window"; exit 1
fi
kill -INT $pid

for _ in $(seq 1 100); do
    if ! kill -0 $pid 2>/dev/null; then
        wait $pid; rc=$?
        [ $rc -eq 0 ] || { echo "the standalone program exited with $rc"; cat "$out/standalone-smoke.log"; exit 1; }
        [ -f "$home/.config/corvanta.settings" ] || { echo "no settings file was written"; ls -R "$home"; exit 1; }
        echo "standalone started, showed its window and exited cleanly"
        exit 0
    fi
    sleep 0.1
done
echo "the standalone program did not exit after its window was closed"; kill -9 $pid; exit 1
