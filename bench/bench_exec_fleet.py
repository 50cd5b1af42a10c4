#!/usr/bin/env python3
"""rd-exec on a fleet of 20 boxes of rd-sandbox (10 direct, 10 through the relay), three runs.

Per box, rd-exec should cost the protocol's own waits and nothing more: the login, the
activation, the 450 ms (direct) or 850 ms (relay) before the connection test, the test, and the
command's quiet time (max(--settle 1500, the response interval: 2000 ms direct, 5000 ms relay)).
The fixed waits are 450 + 2000 = 2450 ms direct and 850 + 5000 = 5850 ms relay; everything a
box takes beyond them is the login and activation requests, the relay lookup, two round trips
and rd-exec's own work, printed as "overhead".

    bench_exec_fleet.py --exec build/bench/cli/rd-exec --sandbox build/bench/sim/rd-sandbox [--runs 3]

Loopback only: the sandbox listens on free ports of 127.0.0.0/8, rd-exec takes a free UDP port.
"""
import argparse, json, os, statistics, subprocess, sys, tempfile, time

FIXED_MS = {"direct": 450 + 2000, "relay": 850 + 5000}
COMMAND = "uname -a"


def fleet_config(path):
    boxes = [{"name": f"direct-{i}", "number": str(310000000 + i), "address": f"127.0.1.{i}"} for i in range(1, 11)]
    boxes += [{"name": f"relay-{i}", "number": str(320000000 + i)} for i in range(1, 11)]
    with open(path, "w") as f:
        json.dump({"boxes": boxes}, f)
    return [b.get("address", b["number"]) for b in boxes]


def start_sandbox(exe, config, log):
    proc = subprocess.Popen([exe, "--any-ports", "--config", config], stdout=subprocess.PIPE,
                            stderr=log, text=True)
    for line in proc.stdout:
        if line.startswith("ready "):
            return proc, line.strip()
    raise SystemExit("bench_exec_fleet: rd-sandbox ended before it was ready")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exec", dest="exe", required=True)
    ap.add_argument("--sandbox", required=True)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--sandbox-log", default=os.devnull)
    args = ap.parse_args()

    work = tempfile.mkdtemp(prefix="rd-bench-exec.")
    targets = fleet_config(os.path.join(work, "boxes.json"))
    with open(os.path.join(work, "fleet.txt"), "w") as f:
        f.write("\n".join(targets) + "\n")
    with open(args.sandbox_log, "w") as log:
        sandbox, ready = start_sandbox(args.sandbox, os.path.join(work, "boxes.json"), log)
        try:
            walls, per_route = [], {"direct": [], "relay": []}
            for run in range(1, args.runs + 1):
                load = open("/proc/loadavg").read().split()[:3]
                started = time.monotonic()
                done = subprocess.run(
                    [args.exe, "--user", "demo", "--password-stdin", "--console-port", "0", "--ports", ready,
                     "--targets", os.path.join(work, "fleet.txt"), "--out", os.path.join(work, f"logs-{run}"),
                     "--json", "--", COMMAND],
                    input="demo123\n", capture_output=True, text=True)
                wall = time.monotonic() - started
                boxes = [json.loads(line) for line in done.stdout.splitlines() if line.strip()]
                bad = [b["target"] for b in boxes if b["outcome"] != "ok"]
                if done.returncode != 0 or len(boxes) != len(targets) or bad:
                    sys.stderr.write(done.stderr)
                    raise SystemExit(f"bench_exec_fleet: run {run} failed (status {done.returncode}, boxes {bad})")
                walls.append(wall)
                line = f"run {run}: {len(boxes)} boxes in {wall:.1f} s (load average {' '.join(load)})"
                for route in ("direct", "relay"):
                    secs = [b["seconds"] for b in boxes if b["route"] == route]
                    per_route[route] += secs
                    med = statistics.median(secs)
                    line += f"; {route} median {med:.2f} s, overhead {med * 1000 - FIXED_MS[route]:.0f} ms"
                print(line, flush=True)
            fixed_total = sum(FIXED_MS["direct" if t.startswith("127.") else "relay"] for t in targets) / 1000
            print(f"fixed protocol waits of the fleet: {fixed_total:.1f} s")
            print(f"RESULT exec_fleet20_wall_median {statistics.median(walls):.1f} s")
            print(f"RESULT exec_fleet20_fixed_waits {fixed_total:.1f} s")
            for route in ("direct", "relay"):
                med = statistics.median(per_route[route])
                print(f"RESULT exec_box_{route}_median {med:.2f} s")
                print(f"RESULT exec_box_{route}_overhead {med * 1000 - FIXED_MS[route]:.0f} ms")
                print(f"RESULT exec_box_{route}_max {max(per_route[route]):.2f} s")
        finally:
            sandbox.terminate()
            sandbox.wait(timeout=10)


if __name__ == "__main__":
    main()
