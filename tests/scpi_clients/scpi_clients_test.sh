#!/usr/bin/env bash
# korvane_ctl serve with two common SCPI clients: PyVISA through its own
# Python backend (TCPIP::127.0.0.1::PORT::SOCKET) and lxi-tools' raw TCP
# `lxi scpi`. They ask *IDN?, set the multiplexer and the clock, upload a
# block and read the error queue; the simulator's journal and the share show
# what reached the controller.
#   tests/scpi_clients/scpi_clients_test.sh KORVANE_CTL CONTROLLER_SIM PYTHON
# PYTHON is the interpreter that imports pyvisa (Debian's: /usr/bin/python3).
set -euo pipefail
ctl=$(realpath "$1")
simulator=$(realpath "$2")
python=$3
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
. "$(dirname "$0")/../../scripts/scpi_session.sh"

command -v lxi >/dev/null || fail "lxi-tools is not installed (scripts/setup.sh --tests installs it)"
"$python" -c "import pyvisa, pyvisa_py" 2>/dev/null ||
  fail "$python cannot import PyVISA with its Python backend (scripts/setup.sh --tests installs python3-pyvisa and python3-pyvisa-py)"

scpi_session_start "$ctl" "$simulator" "$(mktemp -d)"
port=$server_port

identity="Korvane-LAN tester,Korvane-LAN AWG-1500 Rev B,KLN-2026-0042,"
lxi_scpi() { lxi scpi --raw --address 127.0.0.1 --port "$port" --timeout 10 "$1"; }

answer=$(lxi_scpi '*IDN?')
[[ $answer == "$identity"* ]] || fail "lxi *IDN? answered '$answer'"
lxi_scpi 'ROUT:MUX 2' >/dev/null
answer=$(lxi_scpi 'SYST:ERR?')
[[ $answer == '0,"No error"' ]] || fail "lxi SYST:ERR? answered '$answer'"

"$python" - "$port" "$identity" <<'PYTHON' || fail "PyVISA"
import sys
import pyvisa

port, identity = sys.argv[1], sys.argv[2]
instrument = pyvisa.ResourceManager("@py").open_resource(
    f"TCPIP::127.0.0.1::{port}::SOCKET", read_termination="\n", write_termination="\n", timeout=10000)
def expect(what, got, wanted):
    if got != wanted:
        sys.exit(f"{what}: {got!r}, not {wanted!r}")
expect("*IDN?", instrument.query("*IDN?").startswith(identity), True)
instrument.write("SOURce:FREQuency 1.2GHz")
expect("FREQ?", instrument.query("FREQ?"), "1.2e+09")
expect("FREQ:SYNT?", instrument.query_ascii_values("FREQ:SYNT?", converter="d"), [2, 480, 0, 2095])
instrument.write_binary_values("TRAC:DATA 'visa.txt',", [10, 13, 0, 511], datatype="H", is_big_endian=False)
expect("SYST:ERR?", instrument.query("SYST:ERR?"), '0,"No error"')
PYTHON

journal=$(cat "$scratch/journal")
expected=$'set_mux 2\nset_clock 1.2e9\nload_wfm visa.txt 255 loop_1 trig_auto'
[[ $journal == "$expected" ]] || fail "the journal holds '$journal', not '$expected'"
cmp -s "$scratch/share/visa.txt" <(printf '10\r\n13\r\n0\r\n511\r\n') || fail "visa.txt on the share: $(od -c "$scratch/share/visa.txt")"
echo "PyVISA and lxi-tools were served"
