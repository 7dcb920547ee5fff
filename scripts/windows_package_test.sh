#!/usr/bin/env bash
# Makes the Windows installer and zip of build-windows/ with CPack, installs
# the installer under Wine without a prompt, checks that the licence lies
# beside the programs, and starts what it installed against the installed
# simulator on the built-in UNC share: korvane_ctl must find the controller,
# and the tester, started in its folder as the Start-menu entry starts it,
# must run its start-up sequence with the real Windows platform plugin on
# Wine's display. Uninstalls it again. Run by scripts/windows_test.sh, which
# sets up Wine and the display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-windows"
scratch=$(mktemp -d)
simulator_pid=""
tester_pid=""
cleanup() {
  [ -n "$tester_pid" ] && kill "$tester_pid" 2>/dev/null || true
  [ -n "$simulator_pid" ] && kill "$simulator_pid" 2>/dev/null || true
  rm -rf "$scratch"
  rm -f "${WINEPREFIX:-$HOME/.wine}/dosdevices/unc/KORVANE-LAN/Ramdisk_Share"
}
trap cleanup EXIT
fail() { echo "windows_package_test: $*" >&2; exit 1; }

(cd "$build" && cpack -B "$scratch/package" >/dev/null) || fail "cpack could not make the packages"
installer=$(ls "$scratch"/package/korvane-lan-tester-*-win64.exe)
zip=$(ls "$scratch"/package/korvane-lan-tester-*-win64.zip)
echo "windows_package_test: $(basename "$installer") $(du -k "$installer" | cut -f1) KiB," \
     "$(basename "$zip") $(du -k "$zip" | cut -f1) KiB"

target="$scratch/installed"
wine "$installer" /S "/D=$(winepath -w "$target")" || fail "the installer failed"
[ -f "$target/korvane_lan_gui.exe" ] || fail "nothing was installed in $target"
[ "$(tr -d '\r' 2>/dev/null <"$target/LICENSE.txt")" = "$(cat "$root/LICENSE")" ] ||
  fail "the licence was not installed beside the programs as LICENSE.txt"
unzip -q "$zip" -d "$scratch/unzipped"
diff <(cd "$scratch"/unzipped/*/ && find . -type f | sort) \
     <(cd "$target" && find . -type f ! -name Uninstall.exe | sort) ||
  fail "the zip and the installer do not hold the same files"

share="$scratch/share"
journal="$scratch/share.journal"
wine "$target/korvane_controller_sim.exe" --share "$(winepath -w "$share")" \
  --journal "$(winepath -w "$journal")" >"$scratch/simulator.out" 2>&1 &
simulator_pid=$!
for _ in $(seq 100); do grep -qs ready: "$scratch/simulator.out" && break; sleep 0.1; done
grep -qs ready: "$scratch/simulator.out" || fail "the installed simulator did not start"

# The built-in share, \\KORVANE-LAN\Ramdisk_Share: Wine serves a UNC path
# from the folder that its prefix's dosdevices/unc/HOST/SHARE leads to. Only
# the host is given, as the name KORVANE-LAN does not resolve here.
unc="${WINEPREFIX:-$HOME/.wine}/dosdevices/unc/KORVANE-LAN"
mkdir -p "$unc"
ln -sfn "$share" "$unc/Ramdisk_Share"
export KORVANE_HOST=localhost
unset KORVANE_SHARE
status=$(wine "$target/korvane_ctl.exe" status) || fail "korvane_ctl status failed: $status"
echo "$status" | grep -q reachable || fail "korvane_ctl did not reach the controller: $status"
wine "$target/korvane_ctl.exe" mux 2 >/dev/null || fail "korvane_ctl mux 2 failed"

# The tester on Wine's display, with the platform plugin it was installed with.
(cd "$target" && exec wine korvane_lan_gui.exe) >"$scratch/tester.out" 2>&1 &
tester_pid=$!
expected=$'set_mux 2\nstop\nset_clock 1.500e9\nload_wfm data_sample.txt 255 loop_1 trig_auto'
for _ in $(seq 300); do [ "$(cat "$journal" 2>/dev/null)" = "$expected" ] && break; sleep 0.1; done
[ "$(cat "$journal")" = "$expected" ] ||
  fail "the installed tester did not run its start-up sequence; the journal holds: $(cat "$journal"); it printed: $(cat "$scratch/tester.out")"
cmp -s "$share/data_sample.txt" "$target/data_sample.txt" || fail "the sample did not reach the share whole"
kill "$tester_pid"; wait "$tester_pid" 2>/dev/null || true; tester_pid=""

wine "$target/Uninstall.exe" /S
for _ in $(seq 100); do [ -f "$target/korvane_lan_gui.exe" ] || break; sleep 0.1; done
[ ! -f "$target/korvane_lan_gui.exe" ] || fail "the uninstaller left the tester behind"
echo "windows_package_test: installed, started against the simulator and uninstalled under Wine"
