#!/usr/bin/env python3
"""The helper of bench/scpi_serve.sh, standard library only.

  scpi_serve.py echo
      A plain TCP echo server on 127.0.0.1, a free port: prints
      "listening on 127.0.0.1:PORT" and sends back every byte it receives,
      one thread a connection.

  scpi_serve.py measure SERVER_PORT ECHO_PORT SERVER_PID CTL WORK CTL_WORK SHARE JOURNAL [QUERIES] [REPETITIONS]
      Measures korvane_ctl serve side by side with its references and prints
      the table. Exits 1 when something did not run as it should (a wrong
      answer, a load missing from the journal, unequal sample counts), never
      for a missed goal.
"""

import json
import math
import os
import socket
import statistics
import subprocess
import sys
import threading
import time

SAMPLES = 1_000_000
HIGHEST_SAMPLE = 511
IDLE_CLIENTS = 16
IDLE_SETTLE_S = 1.0
IDLE_WINDOW_S = 10.0
BLOCK = 100  # queries to one server before turning to the other


class Failed(Exception):
    pass


# ---- The echo server ----

def echo_connection(connection):
    with connection:
        while True:
            data = connection.recv(65536)
            if not data:
                return
            connection.sendall(data)


def echo():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    print(f"listening on 127.0.0.1:{listener.getsockname()[1]}", flush=True)
    while True:
        connection, _ = listener.accept()
        connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        threading.Thread(target=echo_connection, args=(connection,), daemon=True).start()


# ---- The client ----

class Line_Client:
    """One TCP connection that sends messages and reads LF-ended answers."""

    def __init__(self, port):
        self.socket = socket.create_connection(("127.0.0.1", port), timeout=30)
        self.socket.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.pending = b""

    def line(self):
        while b"\n" not in self.pending:
            data = self.socket.recv(65536)
            if not data:
                raise Failed("the connection was closed before an answer")
            self.pending += data
        answer, _, self.pending = self.pending.partition(b"\n")
        return answer

    def query(self, message):
        self.socket.sendall(message)
        return self.line()

    def close(self):
        self.socket.close()


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[max(0, math.ceil(len(ordered) * fraction) - 1)]


# ---- 1. *IDN? against the echo ----

def round_trips(server_port, echo_port, queries):
    query = b"*IDN?\n"
    server, reference = Line_Client(server_port), Line_Client(echo_port)
    identity = server.query(query)
    if not identity.startswith(b"Korvane-LAN tester,"):
        raise Failed(f"*IDN? answered {identity!r}")
    if reference.query(query) != query.rstrip(b"\n"):
        raise Failed("the echo server did not echo")
    for _ in range(BLOCK):  # warm both up alike
        server.query(query)
        reference.query(query)
    times = {"server": [], "echo": []}
    clock = time.perf_counter_ns
    # Side by side: blocks of BLOCK queries to each in turn, one connection each.
    while len(times["server"]) < queries:
        for name, client in (("server", server), ("echo", reference)):
            for _ in range(min(BLOCK, queries - len(times[name]))):
                start = clock()
                answer = client.query(query)
                times[name].append((clock() - start) / 1000)
                if name == "server" and answer != identity:
                    raise Failed(f"*IDN? answered {answer!r}")
    server.close()
    reference.close()
    return {name: (statistics.median(t), percentile(t, 0.99)) for name, t in times.items()}, len(identity)


# ---- 2. A waveform through the server against korvane_ctl load ----

def waveform_codes():
    codes = bytearray(2 * SAMPLES)
    for i in range(SAMPLES):
        code = i % (HIGHEST_SAMPLE + 1)
        codes[2 * i] = code & 0xFF
        codes[2 * i + 1] = code >> 8
    return bytes(codes)


def waveform_text():
    # The tester's waveform file: one sample a line, CR LF.
    return "".join(f"{i % (HIGHEST_SAMPLE + 1)}\r\n" for i in range(SAMPLES)).encode()


def journal_loads(journal, name):
    try:
        with open(journal) as lines:
            return sum(1 for line in lines if line.split()[:2] == ["load_wfm", name])
    except FileNotFoundError:
        return 0


def wait_for_load(journal, name, before):
    deadline = time.monotonic() + 5
    while journal_loads(journal, name) <= before:
        if time.monotonic() > deadline:
            raise Failed(f"the journal holds no new load of {name}")
        time.sleep(0.001)


def count_lines(path):
    with open(path, "rb") as file:
        return file.read().count(b"\n")


def uploads(server_port, ctl, work, ctl_work, share, journal, repetitions):
    codes = waveform_codes()
    length = str(len(codes)).encode()
    text = waveform_text()
    client = Line_Client(server_port)
    times = {"server": [], "ctl": []}
    for repetition in range(repetitions + 1):  # the first of each is a warm-up
        # Names of the same length, fresh each time, so each load copies the whole file.
        served, loaded = f"srv_{repetition:02d}.txt", f"ctl_{repetition:02d}.txt"

        before = journal_loads(journal, served)
        message = (b'TRAC:DATA "' + served.encode() + b'",#' + str(len(length)).encode() + length +
                   codes + b"\n*OPC?\n")
        start = time.perf_counter()
        client.socket.sendall(message)
        answer = client.line()
        took = time.perf_counter() - start
        if answer != b"1":
            raise Failed(f"*OPC? after TRACe:DATA answered {answer!r}")
        error = client.query(b"SYST:ERR?\n")
        if error != b'0,"No error"':
            raise Failed(f"TRACe:DATA left the error {error.decode(errors='replace')}")
        wait_for_load(journal, served, before)
        with open(os.path.join(work, served), "rb") as written:
            if written.read() != text:
                raise Failed(f"the server wrote {served} otherwise than the helper writes the file")
        if count_lines(os.path.join(share, served)) != SAMPLES:
            raise Failed(f"{served} on the share does not hold {SAMPLES} samples")
        if repetition:
            times["server"].append(took)

        path = os.path.join(ctl_work, loaded)
        with open(path, "wb") as file:
            file.write(text)
        before = journal_loads(journal, loaded)
        start = time.perf_counter()
        run = subprocess.run([ctl, "--json", "load", path], capture_output=True, text=True)
        took = time.perf_counter() - start
        if run.returncode != 0:
            raise Failed(f"korvane_ctl load exited {run.returncode}: {run.stderr.strip()}")
        result = json.loads(run.stdout.splitlines()[-1])
        if result.get("lines") != SAMPLES or result.get("invalid_lines") != 0:
            raise Failed(f"korvane_ctl load reported {run.stdout.strip()}")
        wait_for_load(journal, loaded, before)
        if repetition:
            times["ctl"].append(took)
    client.close()
    return {name: statistics.median(t) for name, t in times.items()}


# ---- 3. Idle with 16 clients ----

def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as stat:
        fields = stat.read().rpartition(")")[2].split()
    # utime and stime, fields 14 and 15, in clock ticks.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def idle_cpu(server_port, pid):
    clients = [Line_Client(server_port) for _ in range(IDLE_CLIENTS)]
    for client in clients:  # each connected and served once
        if not client.query(b"*IDN?\n").startswith(b"Korvane-LAN tester,"):
            raise Failed("an idle client's *IDN? went unanswered")
    time.sleep(IDLE_SETTLE_S)
    cpu, wall = cpu_seconds(pid), time.monotonic()
    time.sleep(IDLE_WINDOW_S)
    cpu, wall = cpu_seconds(pid) - cpu, time.monotonic() - wall
    for client in clients:
        client.close()
    return 100 * cpu / wall


# ---- The table ----

def verdict(ratio, goal):
    return f"at most {goal}" + ("" if ratio <= goal else "  MISSED")


def measure(arguments):
    server_port, echo_port, pid = int(arguments[0]), int(arguments[1]), int(arguments[2])
    ctl, work, ctl_work, share, journal = arguments[3:8]
    queries = int(arguments[8]) if len(arguments) > 8 else 2000
    repetitions = int(arguments[9]) if len(arguments) > 9 else 5

    trips, answer_bytes = round_trips(server_port, echo_port, queries)
    loads = uploads(server_port, ctl, work, ctl_work, share, journal, repetitions)
    idle = idle_cpu(server_port, pid)

    rows = []
    (s_median, s_p99), (e_median, e_p99) = trips["server"], trips["echo"]
    rows.append((f"*IDN? round trip, median of {queries}", f"{s_median:.1f} us",
                 f"echo {e_median:.1f} us", s_median / e_median, 2))
    rows.append((f"*IDN? round trip, p99 of {queries}", f"{s_p99:.1f} us",
                 f"echo {e_p99:.1f} us", s_p99 / e_p99, 2))
    rows.append((f"1,000,000 samples, median of {repetitions}", f"{1000 * loads['server']:.1f} ms",
                 f"ctl load {1000 * loads['ctl']:.1f} ms", loads["server"] / loads["ctl"], 1.5))
    print(f"{'figure':<36} {'serve':>11}  {'reference':<22} {'ratio':>6}  goal")
    for figure, value, reference, ratio, goal in rows:
        print(f"{figure:<36} {value:>11}  {reference:<22} {ratio:>6.2f}  {verdict(ratio, goal)}")
    print(f"{f'idle, {IDLE_CLIENTS} clients, {IDLE_WINDOW_S:.0f} s':<36} {f'{idle:.2f} %':>11}  "
          f"{'of one core':<22} {'':>6}  at most 1 %{'' if idle <= 1 else '  MISSED'}")
    print(f"(*IDN?: 6 bytes out, {answer_bytes + 1} bytes back from the server, 6 from the echo; "
          f"the upload: TRACe:DATA with a {2 * SAMPLES}-byte block and *OPC?, against korvane_ctl "
          f"--json load of the same file as a whole process)")


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "echo":
        echo()
    elif len(sys.argv) >= 10 and sys.argv[1] == "measure":
        try:
            measure(sys.argv[2:])
        except (Failed, OSError) as failure:
            print(f"scpi_serve: {failure}", file=sys.stderr)
            sys.exit(1)
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)


if __name__ == "__main__":
    main()
