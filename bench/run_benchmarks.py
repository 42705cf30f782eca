#!/usr/bin/python3
"""Runs Vedrikon's benchmarks and writes their figures, beside their targets, to
bench/results/latest.json. Each benchmark runs in a scratch working folder so the
program's data, logs, exports and instructions folders never touch the checkout."""

import argparse
import datetime
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
RESULTS = ROOT / "bench" / "results" / "latest.json"


def figure(value, target, unit, met, note=None):
    entry = {"value": value, "unit": unit, "target": target, "met": bool(met)}
    if note:
        entry["note"] = note
    return entry


def run_program(exe, cwd, env_extra=None, timeout=600):
    """Runs one benchmark program; returns (figures, spawn instant in ns)."""
    out = Path(cwd) / "figures.json"
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", VEDRIKON_BENCH_OUT=str(out))
    env.update(env_extra or {})
    started = time.time_ns()
    proc = subprocess.run([str(exe)], cwd=cwd, env=env, timeout=timeout,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if proc.returncode != 0 or not out.exists():
        sys.stderr.write(proc.stderr.decode(errors="replace")[-4000:])
        raise RuntimeError(f"{exe.name} failed with status {proc.returncode}")
    return json.loads(out.read_text()), started


def bench_startup(build, repeats=7):
    exe = build / "bench" / "vedrikon_bench_startup"
    startups, rss = [], []
    for i in range(repeats):
        # The first run also appends the 100,000 entries; the others measure start-up only.
        lines = "100000" if i == 0 else "0"
        with tempfile.TemporaryDirectory(prefix="vedrikon-bench-") as cwd:
            figures, started = run_program(exe, cwd, {"VEDRIKON_BENCH_LINES": lines})
        startups.append((int(figures["idle_at_ns"]) - started) / 1e9)
        rss.append(figures["rss_idle_mb"])
        if i == 0:
            log = figures
    startup = statistics.median(startups)
    idle_rss = statistics.median(rss)
    append, paints = log["log_append_s"], log["log_append_paints"]
    print(f"start-up to idle window: median {startup:.3f} s over {repeats} runs "
          f"(min {min(startups):.3f}, max {max(startups):.3f}); resident {idle_rss:.1f} MB")
    print(f"100,000 log entries posted from a worker: {append:.3f} s, "
          f"{paints} repaints of the log meanwhile; resident after {log['rss_after_log_mb']:.1f} MB")
    return {
        "startup_s": figure(round(startup, 4), "< 0.5", "s", startup < 0.5,
                            f"median of {repeats} runs, process spawn to first idle event loop, offscreen"),
        "startup_rss_mb": figure(round(idle_rss, 1), "< 80", "MB", idle_rss < 80),
        "log_append_100k_s": figure(round(append, 3), "< 2", "s", append < 2 and paints > 1,
                                    "posted through the worker gate, as synchronisation posts them"),
        "log_append_repaints": figure(paints, "several while appending", "paints", paints > 1),
        "rss_after_log_mb": figure(round(log["rss_after_log_mb"], 1), None, "MB", True),
    }


def bench_export(build, repeats=5):
    exe = build / "bench" / "vedrikon_bench_export"
    reference = ROOT / "bench" / "reportlab_reference.py"
    runs = {"text": [], "pdf": [], "reference": []}
    for _ in range(repeats):
        with tempfile.TemporaryDirectory(prefix="vedrikon-bench-") as cwd:
            for mode in ("text", "pdf"):
                figures, _ = run_program(exe, cwd, {"VEDRIKON_BENCH_MODE": mode})
                runs[mode].append(figures)
            # The same log, the same layout, laid out by ReportLab in the same run.
            out = subprocess.run(["/usr/bin/python3", str(reference), "log.txt", "reference.pdf"],
                                 cwd=cwd, check=True, capture_output=True, text=True)
            runs["reference"].append(json.loads(out.stdout))

    def median(mode, key):
        return statistics.median(r[key] for r in runs[mode])

    text_s, pdf_s, ref_s = median("text", "seconds"), median("pdf", "seconds"), median("reference", "seconds")
    pdf_peak, ref_peak = median("pdf", "peak_rss_mb"), median("reference", "peak_rss_mb")
    ratio = ref_s / pdf_s
    print(f"export of 10,000 lines: text {text_s:.3f} s (peak {median('text', 'peak_rss_mb'):.1f} MB); "
          f"PDF {pdf_s:.3f} s (peak {pdf_peak:.1f} MB); ReportLab {ref_s:.3f} s (peak {ref_peak:.1f} MB); "
          f"PDF {ratio:.2f}x faster than the reference")
    return {
        "text_s": figure(round(text_s, 4), None, "s", True),
        "text_peak_rss_mb": figure(round(median("text", "peak_rss_mb"), 1), "< 150", "MB",
                                   median("text", "peak_rss_mb") < 150),
        "pdf_s": figure(round(pdf_s, 3), None, "s", True, f"median of {repeats} runs"),
        "pdf_peak_rss_mb": figure(round(pdf_peak, 1), "< 150", "MB", pdf_peak < 150,
                                  "whole process, Qt included"),
        "reference_reportlab_s": figure(round(ref_s, 3), None, "s", True),
        "reference_reportlab_peak_rss_mb": figure(round(ref_peak, 1), None, "MB", True),
        "pdf_speedup_vs_reference": figure(round(ratio, 2), ">= 3", "x", ratio >= 3),
    }


def sync_figures(build, program, stations_kind, clock_limit_ms, clock_note, env_extra=None,
                 slow_starters=0):
    """The synchronisation workflows over one kind of course: sync all's walk and the
    clocks after single sync, sync all and the bulk update."""
    exe = build / "bench" / program
    with tempfile.TemporaryDirectory(prefix="vedrikon-bench-") as cwd:
        f, _ = run_program(exe, cwd, env_extra=env_extra, timeout=900)
    stations = f["stations"]
    # Each command waits for the start of its second: up to 1 s more per station. A slow
    # starter costs a failed attempt (5 s of fixed waits, up to 1 s to its second), the
    # retry delay (2 s) and up to 6 s more of waiting for its banner.
    limit = f["floor_s"] + stations * 1.0 + slow_starters * 14.0
    added = f["added_wait_per_station_s"]
    beyond_waits = f["wall_s"] - f["waited_s"]
    print(f"sync all over {stations} {stations_kind}: {f['wall_s']:.2f} s against the "
          f"{f['floor_s']:.0f} s floor of fixed waits ({f['overhead_percent']:+.2f} %), limit "
          f"{limit:.0f} s; waits to each command's second {added:.3f} s per station on average; "
          f"{beyond_waits:.2f} s beyond all waits")
    result = {
        "sync_all_wall_s": figure(round(f["wall_s"], 3), f"<= {limit:.0f}", "s",
                                  f["wall_s"] <= limit,
                                  f"the synchronise-all worker over 13 {stations_kind}, "
                                  "real waits"),
        "sync_all_floor_s": figure(f["floor_s"], None, "s", True, "13 x 5 s + 12 x 2 s"),
        "sync_all_overhead_percent": figure(round(f["overhead_percent"], 3), None, "%", True,
                                            "above the floor of fixed waits, alignment included"),
        "sync_all_added_wait_per_station_s": figure(round(added, 3), "< 1", "s", 0 <= added < 1,
                                                    "average wait for the start of each "
                                                    "command's second"),
        "sync_all_beyond_waits_s": figure(round(beyond_waits, 3), None, "s", True,
                                          "listing, opening and closing ports, writing"),
    }
    for workflow, c in f["clocks"].items():
        every = c["clocks_set"] == c["stations"]
        print(f"station clocks after {workflow}: max |offset| {c['max_ms']:.2f} ms, "
              f"median {c['median_ms']:.2f} ms, {c['clocks_set']}/{c['stations']} clocks set "
              f"({clock_note})")
        result[f"{workflow}_clock_offset_max_ms"] = figure(
            round(c["max_ms"], 2), f"< {clock_limit_ms}", "ms",
            every and 0 <= c["max_ms"] < clock_limit_ms)
        result[f"{workflow}_clock_offset_median_ms"] = figure(
            round(c["median_ms"], 2), f"< {clock_limit_ms}", "ms",
            every and c["median_ms"] < clock_limit_ms)
        result[f"{workflow}_per_station"] = c["per_station"]
    line = f.get("line") or {}
    if "pacing_error_max_ms" in line:
        print(f"{line['boards']} boards: pacing error at most {line['pacing_error_max_ms']:.2f} ms "
              f"(after the first second {line['pacing_error_after_start_max_ms']:.2f} ms, in the "
              f"seconds the clocks were set {line['pacing_error_at_settings_max_ms']:.2f} ms; the "
              f"commands that set the clocks taken up within {line['line_gap_at_settings_max_ms']:.2f} ms), "
              f"{line['cpu_percent_per_board']:.1f} % of a core each, real-time priority "
              f"{'yes' if line['realtime'] else 'no'}")
        result["board_pacing_error_max_ms"] = figure(
            round(line["pacing_error_max_ms"], 2), None, "ms", True,
            "the most any board's emulated time fell behind the wall clock, start-up included")
        result["board_pacing_error_after_start_max_ms"] = figure(
            round(line["pacing_error_after_start_max_ms"], 2), None, "ms", True,
            "the same after every board's first second")
        result["board_pacing_error_at_settings_max_ms"] = figure(
            round(line["pacing_error_at_settings_max_ms"], 2), None, "ms", True,
            "in the seconds around each clock setting")
        gap = line["line_gap_at_settings_max_ms"]
        result["board_line_gap_at_settings_max_ms"] = figure(
            round(gap, 2), "< 5", "ms", gap < 5,
            "the longest a command that set a clock can have waited in the terminal before its "
            "board took it up: how far the line's times, and so the clocks, can be off")
        result["board_cpu_percent_per_board"] = figure(
            round(line["cpu_percent_per_board"], 1), None, "%", True,
            "processor time of one board's emulator over its life, per wall second")
    return result


def bench_sync(build):
    return sync_figures(build, "vedrikon_bench_sync", "simulated stations on pseudo-terminals",
                        50, "a pseudo-terminal delivers at once: stations read about the "
                            "line's lead ahead")


def bench_board_sync(build):
    return sync_figures(build, "vedrikon_bench_board_sync",
                        "emulated boards (our firmware, optiboot and ATmegaBOOT)", 5,
                        "the emulated line spends each byte's frame time, judged from each "
                        "board's own clock")


def bench_board_sync_slow(build):
    return sync_figures(build, "vedrikon_bench_board_sync",
                        "emulated boards, two of them slow starters (station 5 behind "
                        "optiboot with a 4 s watchdog, station 9 with 1.5 s of set-up)", 5,
                        "judged from each board's own clock; no bulk update (one attempt)",
                        env_extra={"VEDRIKON_BENCH_SLOW_STARTERS": "1"}, slow_starters=2)


def bench_wake(build):
    exe = build / "bench" / "vedrikon_bench_wake"
    with tempfile.TemporaryDirectory(prefix="vedrikon-bench-") as cwd:
        f, _ = run_program(exe, cwd, timeout=600)
    result = {}
    for machine_state in ("idle", "loaded"):
        for sleeper, w in f[machine_state].items():
            print(f"wake-up lateness, {machine_state} machine, {sleeper}: median "
                  f"{w['median_ms']:.2f} ms, 90th percentile {w['p90_ms']:.2f} ms, "
                  f"max {w['max_ms']:.2f} ms over {w['waits']} waits")
            precise = sleeper != "coarse_qt_timer"
            result[f"{machine_state}_{sleeper}_late_max_ms"] = figure(
                round(w["max_ms"], 2), "< 5" if precise else None, "ms",
                w["max_ms"] < 5 if precise else True,
                "the sleeper used before, for comparison" if not precise else None)
            result[f"{machine_state}_{sleeper}_late_median_ms"] = figure(
                round(w["median_ms"], 2), None, "ms", True)
    return result


def bench_storage(build):
    exe = build / "bench" / "vedrikon_bench_storage"
    # On the checkout's own disk, where a flush costs what it costs there.
    with tempfile.TemporaryDirectory(prefix="vedrikon-bench-", dir=build) as cwd:
        f, _ = run_program(exe, cwd, timeout=600)
    result = {}
    for load in f["config_loads"]:
        ports = load["ports"]
        print(f"configuration of {ports} learned ports ({load['bytes']} bytes): load "
              f"{load['load_s']:.3f} s, save {load['save_s']:.3f} s (medians of 3)")
        result[f"config_load_{ports}_s"] = figure(
            round(load["load_s"], 3), "linear in the entries" if ports == 100000 else None, "s",
            True)
    full, extra = f["commit_full_ms"], f["commit_extra_ms"]
    truncate = f["commit_truncate_full_ms"]
    print(f"database commit (median of {f['commits']}): journal deleted, synchronous FULL "
          f"{full:.2f} ms, EXTRA {extra:.2f} ms (before); journal truncated, FULL "
          f"{truncate:.2f} ms (now); sync all's 13 commits: {13 * (truncate - extra):+.1f} ms")
    result["commit_full_ms"] = figure(round(full, 2), None, "ms", True)
    result["commit_extra_ms"] = figure(round(extra, 2), None, "ms", True,
                                       "flushes the data folder after the journal goes")
    result["commit_truncate_full_ms"] = figure(round(truncate, 2), None, "ms", True,
                                               "the journal emptied and flushed: how it commits")
    result["sync_all_commit_cost_change_ms"] = figure(round(13 * (truncate - extra), 1), None,
                                                      "ms", True)
    return result


BENCHMARKS = {
    "startup_log": bench_startup,
    "export": bench_export,
    "sync": bench_sync,
    "board_sync": bench_board_sync,
    "board_sync_slow": bench_board_sync_slow,
    "wake": bench_wake,
    "storage": bench_storage,
}


def machine():
    cpu = "unknown"
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    return {"cpu": cpu, "cores": os.cpu_count(), "system": platform.platform(),
            "load_average_at_start": os.getloadavg()[0]}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build")
    parser.add_argument("--only", nargs="*", choices=sorted(BENCHMARKS))
    args = parser.parse_args()
    build = (ROOT / args.build).resolve()

    results = {}
    if RESULTS.exists():
        try:
            results = json.loads(RESULTS.read_text())
        except ValueError:
            results = {}
    results["machine"] = machine()
    results["measured_at"] = datetime.datetime.now().isoformat(timespec="seconds")
    failed = []
    for name in args.only or list(BENCHMARKS):
        print(f"== {name}", flush=True)
        try:
            results[name] = BENCHMARKS[name](build)
        except Exception as error:  # one broken benchmark must not hide the others
            results[name] = {"error": str(error)}
            failed.append(name)
            print(f"   failed: {error}", flush=True)
    RESULTS.parent.mkdir(parents=True, exist_ok=True)
    RESULTS.write_text(json.dumps(results, indent=2, ensure_ascii=False) + "\n")
    print(f"figures written to {RESULTS.relative_to(ROOT)}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
