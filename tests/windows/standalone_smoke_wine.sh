#!/usr/bin/env bash
# Starts the Windows standalone program under Wine on the current X display, waits for its window, asks
# it to quit as closing its window does (taskkill without /f posts WM_CLOSE) and expects a clean exit
# that leaves its settings file where JUCE keeps it on Windows (%APPDATA%\corvanta\corvanta.settings).
set -u
app=$1; prefix=$2; wine=$3; winepath=$4; xwininfo=$5; out=$6
mkdir -p "$out"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
log=$out/standalone-smoke-wine.log

appdata=$("$wine" cmd /c echo %APPDATA% | tr -d '\r')
settings=$("$winepath" -u "$appdata\\corvanta\\corvanta.settings" | tr -d '\r')
[ -n "$settings" ] || { echo "could not find the Wine user's application data folder"; exit 1; }
rm -f "$settings"

"$wine" "$app" >"$log" 2>&1 &
pid=$!

shown=0
for _ in $(seq 1 400); do
    if "$xwininfo" -name corvanta 2>/dev/null | grep -q 'Map State: IsViewable'; then shown=1; break; fi
    kill -0 $pid 2>/dev/null || break
    sleep 0.1
done
if [ $shown -ne 1 ]; then
    echo "the standalone window did not appear"; kill -9 $pid 2>/dev/null; cat "$log"; exit 1
fi
sleep 1
kill -0 $pid 2>/dev/null || { echo "the standalone program died after showing its window"; cat "$log"; exit 1; }
"$wine" taskkill /im "$(basename "$app")" >>"$log" 2>&1

for _ in $(seq 1 200); do
    if ! kill -0 $pid 2>/dev/null; then
        wait $pid; rc=$?
        [ $rc -eq 0 ] || { echo "the standalone program exited with $rc"; cat "$log"; exit 1; }
        [ -f "$settings" ] || { echo "no settings file was written at $settings"; exit 1; }
        echo "standalone started under Wine, showed its window, exited cleanly and wrote $settings"
        exit 0
    fi
    sleep 0.1
done
echo "the standalone program did not exit after its window was asked to close"; kill -9 $pid; cat "$log"; exit 1
