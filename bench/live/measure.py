#!/usr/bin/env python3
"""The live show's cost beside the offline runs of the same show.

Runs one or more builds of bbsad side by side, alternating builds and jobs
within each round, for --rounds rounds:

  record   bbsad --record FILE.cast            (offline, the virtual clock)
  silent   bbsad --no-sound                    (live, in a pty)
  render   bbsad --render-audio FILE.wav       (offline)
  sound    bbsad, SDL's disk audio driver      (live, in a pty; the samples
           written to /dev/null at the device's own pace)

For each job it takes from the kernel: the whole process's CPU (user + system,
from wait4), its context switches (voluntary: wake-ups), and each thread's CPU
from /proc/PID/task/TID/schedstat (nanoseconds on the CPU, read every few
milliseconds while it runs; a thread's last value stands). The live runs read
everything the show writes to the pty (the bytes are counted) and answer no
queries, as a terminal that answers nothing.

With --floor PATH (build/bench/live/wake_floor), each round also runs

  floor    wake_floor FRAMES                 (a thread that wakes at every frame
           of a whole show as the live clock does, and does nothing else)

whose CPU is what one wake a frame costs on this machine: the silent show
cannot cost less than its record plus its floor.

Each round runs an offline job --offline-runs times (5) and keeps the median
run. Prints, per build, the medians over the rounds, and the live/offline ratios
of the medians:

  bench/live/measure.py --rounds 5 old=/tmp/base/build/bbsad new=build/bbsad
"""

import argparse
import os
import pty
import fcntl
import select
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

POLL_S = 0.005
# The display frames of a whole show to its natural end (the frames
# BBSAD_STATS=1 prints for a live run).
SHOW_FRAMES = 4789


def thread_times(pid, seen):
    """Updates seen[tid] = (name, cpu_ns, voluntary switches) for pid's threads."""
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return
    for tid in tids:
        base = f"/proc/{pid}/task/{tid}"
        try:
            with open(base + "/schedstat") as f:
                cpu = int(f.read().split()[0])
            with open(base + "/comm") as f:
                name = f.read().strip()
            vol = 0
            with open(base + "/status") as f:
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        vol = int(line.split()[1])
        except (OSError, ValueError, IndexError):
            continue
        # The main thread is the one whose id is the process's.
        seen[tid] = ("main" if tid == str(pid) else name, cpu, vol)


def run_job(argv, env, use_pty):
    """Runs argv to its end; returns its figures."""
    seen = {}
    out_bytes = 0
    start = time.monotonic()
    if use_pty:
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        proc = subprocess.Popen(argv, env=env, stdin=slave, stdout=slave,
                                stderr=subprocess.DEVNULL, start_new_session=True,
                                preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
    else:
        master = None
        proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    pid = proc.pid
    status = None
    rusage = None
    while True:
        thread_times(pid, seen)
        if master is not None:
            ready, _, _ = select.select([master], [], [], POLL_S)
            if ready:
                try:
                    data = os.read(master, 65536)
                    out_bytes += len(data)
                except OSError:
                    pass
        else:
            time.sleep(POLL_S)
        got, status, rusage = os.wait4(pid, os.WNOHANG)
        if got == pid:
            break
    wall = time.monotonic() - start
    if master is not None:
        while True:
            ready, _, _ = select.select([master], [], [], 0)
            if not ready:
                break
            try:
                data = os.read(master, 65536)
            except OSError:
                break
            if not data:
                break
            out_bytes += len(data)
        os.close(master)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        print(f"  {' '.join(argv)} exited {proc.returncode}", file=sys.stderr)
    threads = {}
    for _, (name, cpu, vol) in seen.items():
        # Threads of one name add up.
        c, v = threads.get(name, (0, 0))
        threads[name] = (c + cpu, v + vol)
    return {
        "cpu": rusage.ru_utime + rusage.ru_stime,
        "wall": wall,
        "vcsw": rusage.ru_nvcsw,
        "ivcsw": rusage.ru_nivcsw,
        "bytes": out_bytes,
        "threads": threads,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--jobs", default="record,silent,render,sound")
    parser.add_argument("--offline-runs", type=int, default=5,
                        help="runs of each offline job a round, of which the median counts")
    parser.add_argument("--floor", metavar="PATH", help="wake_floor, run once a round")
    parser.add_argument("builds", nargs="+", help="NAME=PATH of a bbsad binary")
    args = parser.parse_args()
    builds = [b.split("=", 1) for b in args.builds]
    jobs = args.jobs.split(",")
    work = tempfile.mkdtemp(prefix="bbsad-live-")

    base_env = dict(os.environ)
    for name in ("BBSAD_STATS", "BBSAD_AUDIO_STATS", "NO_COLOR", "TMUX", "STY"):
        base_env.pop(name, None)
    base_env.update({"TERM": "xterm-256color", "COLORTERM": "truecolor", "LANG": "C.UTF-8",
                     "LC_ALL": "C.UTF-8"})
    sound_env = dict(base_env, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE="/dev/null")

    def command(path, job):
        if job == "record":
            return [path, "--record", os.path.join(work, "show.cast")], base_env, False
        if job == "render":
            return [path, "--render-audio", os.path.join(work, "show.wav")], base_env, False
        if job == "silent":
            return [path, "--no-sound"], base_env, True
        if job == "sound":
            return [path], sound_env, True
        raise SystemExit(f"unknown job {job}")

    results = {(b, j): [] for b, _ in builds for j in jobs}
    floors = []
    for r in range(args.rounds):
        if args.floor:
            fig = run_job([args.floor, str(SHOW_FRAMES)], base_env, False)
            floors.append(fig)
            print(f"round {r + 1} floor: cpu {fig['cpu']:.3f} s, wall {fig['wall']:.2f} s, "
                  f"wake-ups {fig['vcsw']}", flush=True)
        order = builds if r % 2 == 0 else list(reversed(builds))
        for job in jobs:
            for name, path in order:
                argv, env, use_pty = command(path, job)
                # An offline job lasts a fraction of a second, so one run of it is at
                # the mercy of whatever else the machine does then: the median of a few.
                runs = args.offline_runs if job in ("record", "render") else 1
                figs = sorted((run_job(argv, env, use_pty) for _ in range(runs)),
                              key=lambda f: f["cpu"])
                fig = figs[len(figs) // 2]
                results[(name, job)].append(fig)
                busiest = sorted(fig["threads"].items(), key=lambda kv: -kv[1][0])[:3]
                threads = ", ".join(f"{t} {c / 1e9:.3f} s" for t, (c, _) in busiest)
                print(f"round {r + 1} {name:>4} {job:>6}: cpu {fig['cpu']:.3f} s, "
                      f"wall {fig['wall']:.2f} s, wake-ups {fig['vcsw']}, "
                      f"bytes {fig['bytes']}; {threads}", flush=True)

    def med(name, job, key):
        return statistics.median(f[key] for f in results[(name, job)])

    def med_thread(name, job, pick):
        values = []
        for f in results[(name, job)]:
            values.append(sum(c for t, (c, _) in f["threads"].items() if pick(t)) / 1e9)
        return statistics.median(values)

    print(f"\nmedians of {args.rounds} rounds")
    floor_cpu = None
    if floors:
        floor_cpu = statistics.median(f["cpu"] for f in floors)
        print(f"\nfloor: cpu {floor_cpu:.3f} s for {SHOW_FRAMES} wakes "
              f"({floor_cpu / SHOW_FRAMES * 1e6:.1f} us a wake)")
    for name, _ in builds:
        print(f"\n{name}:")
        for job in jobs:
            line = (f"  {job:>6}: cpu {med(name, job, 'cpu'):.3f} s, "
                    f"wall {med(name, job, 'wall'):.2f} s, "
                    f"wake-ups {med(name, job, 'vcsw'):.0f} "
                    f"({med(name, job, 'vcsw') / med(name, job, 'wall'):.1f}/s)")
            if job in ("silent", "sound"):
                line += f", pty bytes {med(name, job, 'bytes'):.0f}"
                main_cpu = med_thread(name, job, lambda t: t == "main")
                other = med_thread(name, job, lambda t: t != "main")
                line += f", main thread {main_cpu:.3f} s, other threads {other:.3f} s"
            print(line)
        if "record" in jobs and "silent" in jobs:
            print(f"  silent / record: {med(name, 'silent', 'cpu') / med(name, 'record', 'cpu'):.2f}x")
            if floor_cpu is not None:
                least = med(name, 'record', 'cpu') + floor_cpu
                print(f"  record + floor:  {least:.3f} s, "
                      f"{least / med(name, 'record', 'cpu'):.2f}x record "
                      f"(silent is {med(name, 'silent', 'cpu') - least:+.3f} s over it)")
        if "render" in jobs and "sound" in jobs:
            print(f"  sound / render:  {med(name, 'sound', 'cpu') / med(name, 'render', 'cpu'):.2f}x")
        if "sound" in jobs:
            for f in results[(name, "sound")][:1]:
                names = ", ".join(sorted(f["threads"]))
                print(f"  threads of a sound run: {names}")


if __name__ == "__main__":
    main()
