#!/usr/bin/env python3
"""rd-exec on fleets of rd-sandbox boxes, several at once, with the protocol's real waits.

Scenarios (each run --runs times, the load average printed with each run):
  fleet20        20 boxes (10 direct, 10 through the relay), the default --parallel (16)
  fleet20-delay  the same 20 boxes with the sandbox's --delay-ms 50: every answer 50 ms late, as
                 in the field, where the relay's connection tests one after the other are the limit
  fleet200       200 boxes (100 direct, 100 relay) at --parallel 64, with rd-exec's peak resident
                 memory against a run of one box: the memory each box in flight costs

Per box rd-exec should cost the protocol's own waits and nothing more: the login, the activation,
the 450 ms (direct) or 850 ms (relay) before the connection test, the test, and the command's
quiet time (max(--settle 1500, the response interval: 2000 ms direct, 5000 ms relay)). The fixed
waits are 450 + 2000 = 2450 ms direct and 850 + 5000 = 5850 ms relay; a fleet's ideal wall time is
its fixed waits spread over --parallel boxes, and what a box takes beyond them is "overhead".

    bench_exec_fleet.py --exec build/bench/cli/rd-exec --sandbox build/bench/sim/rd-sandbox \\
        [--runs 3] [--scenarios fleet20,fleet20-delay,fleet200]

Loopback only: the sandbox listens on free ports of 127.0.0.0/8, rd-exec takes a free UDP port.
"""
import argparse, json, os, resource, statistics, subprocess, sys, tempfile, time

FIXED_MS = {"direct": 450 + 2000, "relay": 850 + 5000}
COMMAND = "uname -a"
SCENARIOS = {
    # name: (direct boxes, relay boxes, --parallel or None for the default, sandbox options)
    "fleet20": (10, 10, None, []),
    "fleet20-delay": (10, 10, None, ["--delay-ms", "50"]),
    "fleet200": (100, 100, 64, []),
}


def fleet_config(path, direct, relay):
    # Direct boxes on 127.0.1.1 ... 127.0.1.254, then 127.0.2.x.
    boxes = [{"name": f"direct-{i}", "number": str(310000000 + i),
              "address": f"127.0.{1 + (i - 1) // 254}.{1 + (i - 1) % 254}"} for i in range(1, direct + 1)]
    boxes += [{"name": f"relay-{i}", "number": str(320000000 + i)} for i in range(1, relay + 1)]
    with open(path, "w") as f:
        json.dump({"boxes": boxes}, f)
    # The list interleaves the routes, as a shop chain's list would.
    direct_targets = [b["address"] for b in boxes if "address" in b]
    relay_targets = [b["number"] for b in boxes if "address" not in b]
    targets = []
    for i in range(max(len(direct_targets), len(relay_targets))):
        targets += direct_targets[i:i + 1] + relay_targets[i:i + 1]
    return targets


def start_sandbox(exe, config, extra, log):
    proc = subprocess.Popen([exe, "--any-ports", "--config", config] + extra, stdout=subprocess.PIPE,
                            stderr=log, text=True)
    for line in proc.stdout:
        if line.startswith("ready "):
            return proc, line.strip()
    raise SystemExit("bench_exec_fleet: rd-sandbox ended before it was ready")


def run_exec(args, ready, targets_file, out_dir, parallel):
    """One rd-exec run: (wall seconds, JSON objects, peak RSS in KiB, status, stderr)."""
    line = [args.exe, "--user", "demo", "--password-stdin", "--console-port", "0", "--ports", ready,
            "--targets", targets_file, "--out", out_dir, "--json"]
    if parallel:
        line += ["--parallel", str(parallel)]
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        started = time.monotonic()
        proc = subprocess.Popen(line + ["--", COMMAND], stdin=subprocess.PIPE, stdout=out, stderr=err)
        proc.stdin.write(b"demo123\n")
        proc.stdin.close()
        # wait4: this child's own peak resident memory.
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.monotonic() - started
        proc.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        boxes = [json.loads(l) for l in out.read().decode().splitlines() if l.strip()]
        return wall, boxes, usage.ru_maxrss, proc.returncode, err.read().decode(errors="replace")


def scenario(args, name, work):
    direct, relay, parallel, sandbox_options = SCENARIOS[name]
    config = os.path.join(work, f"{name}.json")
    targets = fleet_config(config, direct, relay)
    targets_file = os.path.join(work, f"{name}.txt")
    with open(targets_file, "w") as f:
        f.write("\n".join(targets) + "\n")
    one_file = os.path.join(work, f"{name}-one.txt")
    with open(one_file, "w") as f:
        f.write(targets[1] + "\n")  # a relay box
    width = parallel or 16
    fixed_total = sum(FIXED_MS["direct" if t.startswith("127.") else "relay"] for t in targets) / 1000
    print(f"== {name}: {len(targets)} boxes ({direct} direct, {relay} relay), --parallel {width}, "
          f"sandbox {' '.join(sandbox_options) or 'as shipped'}")
    print(f"fixed protocol waits of the fleet: {fixed_total:.1f} box-seconds, {fixed_total / width:.1f} s "
          f"spread over {width} at once; one relay box alone {FIXED_MS['relay'] / 1000:.2f} s")
    with open(args.sandbox_log, "a") as log:
        sandbox, ready = start_sandbox(args.sandbox, config, sandbox_options, log)
        try:
            walls, rss, per_route = [], [], {"direct": [], "relay": []}
            one_rss = run_exec(args, ready, one_file, os.path.join(work, f"{name}-one"), parallel)[2]
            for run in range(1, args.runs + 1):
                load = open("/proc/loadavg").read().split()[:3]
                wall, boxes, peak, status, err = run_exec(args, ready, targets_file,
                                                          os.path.join(work, f"{name}-logs-{run}"), parallel)
                bad = [b["target"] for b in boxes if b["outcome"] != "ok"]
                if status != 0 or len(boxes) != len(targets) or bad:
                    sys.stderr.write(err[-4000:])
                    raise SystemExit(f"bench_exec_fleet: {name} run {run} failed (status {status}, boxes {bad[:10]})")
                walls.append(wall)
                rss.append(peak)
                line = (f"run {run}: {len(boxes)} boxes in {wall:.1f} s (load average {' '.join(load)}); "
                        f"peak RSS {peak / 1024:.1f} MiB")
                for route in ("direct", "relay"):
                    secs = [b["seconds"] for b in boxes if b["route"] == route]
                    per_route[route] += secs
                    line += (f"; {route} median {statistics.median(secs):.2f} s "
                             f"(+{statistics.median(secs) * 1000 - FIXED_MS[route]:.0f} ms), max {max(secs):.2f} s")
                print(line, flush=True)
            tag = name.replace("-", "_")
            per_box = (statistics.median(rss) - one_rss) / width / 1024
            print(f"RESULT exec_{tag}_wall_median {statistics.median(walls):.1f} s")
            print(f"RESULT exec_{tag}_fixed_waits_spread {fixed_total / width:.1f} s")
            print(f"RESULT exec_{tag}_peak_rss {statistics.median(rss) / 1024:.1f} MiB")
            print(f"RESULT exec_{tag}_rss_per_box_in_flight {per_box:.2f} MiB (one box alone: {one_rss / 1024:.1f} MiB)")
            for route in ("direct", "relay"):
                med = statistics.median(per_route[route])
                print(f"RESULT exec_{tag}_{route}_median {med:.2f} s (+{med * 1000 - FIXED_MS[route]:.0f} ms)")
        finally:
            sandbox.terminate()
            sandbox.wait(timeout=30)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exec", dest="exe", required=True)
    ap.add_argument("--sandbox", required=True)
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--scenarios", default=",".join(SCENARIOS))
    ap.add_argument("--sandbox-log", default=os.devnull)
    args = ap.parse_args()
    # 200 boxes: rd-exec holds a few descriptors a box in flight; the sandbox a listener a box.
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 8192)), hard))
    work = tempfile.mkdtemp(prefix="rd-bench-exec.")
    for name in args.scenarios.split(","):
        scenario(args, name, work)


if __name__ == "__main__":
    main()
