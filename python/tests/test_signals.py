"""A Python process stopped in the middle of a run, as Ctrl+C, a terminal closed or a Dask worker
stopped leave it: the outputs a user had stay as they were, and no temporary file is left."""

import json
import os
import signal
import subprocess
import sys
import time

import pytest

# Runs one job in a process of its own: fill_files, fill on arrays, or fill_many on a cluster of
# threads in the process. Exits 130 on KeyboardInterrupt; a handler of Python's own of the signal
# named after --python-handler, as a Dask worker installs for SIGTERM or signal.alarm's caller for
# SIGALRM, exits 143.
RUN = """
import json, signal, sys, numpy, talvane, talvane.dask
how, job = sys.argv[1], json.loads(sys.argv[2])
if "--python-handler" in sys.argv:
    signal.signal(int(sys.argv[sys.argv.index("--python-handler") + 1]), lambda *_: sys.exit(143))
if "--handler-raising-nothing" in sys.argv:
    signal.signal(int(sys.argv[sys.argv.index("--handler-raising-nothing") + 1]), lambda *_: None)
try:
    if how == "fill":
        size = [int(v) for v in open(job["mask"][:-3] + "txt").read().split()[:2]]
        arrays = {name: numpy.fromfile(job.pop(name), numpy.uint8).reshape(size) for name in ("mask", "centerline")}
        del job["output"]
        talvane.fill(**arrays, **job)
    elif how == "fill_files":
        talvane.fill_files(**job)
    else:
        for done in talvane.dask.fill_many([job], workers=1):
            print(done.error)
except KeyboardInterrupt:
    sys.exit(130)
print("the run ended before the signal", file=sys.stderr)
"""

EARLIER = ["c.raw", "c.txt", "p.csv", "r.json", "r.raw", "r.txt"]


@pytest.fixture(scope="module")
def river(make_river):
    return make_river(1500, 3)


def job_for(river, out):
    return dict(mask=str(river.mask_path), centerline=str(river.centerline_path),
                output=str(out / "r.raw"), report=str(out / "r.json"), profile=str(out / "p.csv"),
                chainage=str(out / "c.raw"), walk="network", overwrite=True, **river.ends)


def hidden(out):
    return [name for name in os.listdir(out) if name.startswith(".")]


CASES = [
    # how, signal, a Python handler of SIGTERM, the exit status (negative: ended by that signal)
    ("fill_files", signal.SIGINT, False, 130),
    ("fill", signal.SIGINT, False, 130),
    ("fill_many", signal.SIGINT, False, 130),
    ("fill_files", signal.SIGTERM, False, -signal.SIGTERM),
    ("fill_files", signal.SIGHUP, False, -signal.SIGHUP),
    ("fill", signal.SIGTERM, False, -signal.SIGTERM),
    ("fill_many", signal.SIGTERM, False, -signal.SIGTERM),
    ("fill_files", signal.SIGTERM, True, 143),
    ("fill_many", signal.SIGTERM, True, 143),
    # A timeout by signal.alarm, the CPU-time limit, and a signal nothing handles.
    ("fill", signal.SIGALRM, True, 143),
    ("fill_files", signal.SIGXCPU, False, -signal.SIGXCPU),
    ("fill", signal.SIGUSR1, False, -signal.SIGUSR1),
]


@pytest.mark.parametrize("how, signal_number, python_handler, status", CASES,
                         ids=[f"{c[0]}-{c[1].name}{'-handled' if c[2] else ''}" for c in CASES])
def test_a_signal_mid_run_leaves_the_earlier_outputs_and_no_temporary(river, tmp_path, how, signal_number,
                                                                       python_handler, status):
    out = tmp_path / "out"
    out.mkdir()
    for name in EARLIER:
        (out / name).write_text("earlier " + name)
    job = job_for(river, out)
    temporaries = 4 if how == "fill" else 6
    arguments = [sys.executable, "-c", RUN, how, json.dumps(job)]
    if python_handler:
        arguments += ["--python-handler", str(int(signal_number))]
    run = subprocess.Popen(arguments, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        while len(hidden(out)) < temporaries:
            assert run.poll() is None, "the run ended before its outputs appeared: " + run.stderr.read()
            time.sleep(0.001)
        # Held still while the signal is sent, the run is at work when it comes.
        run.send_signal(signal.SIGSTOP)
        run.send_signal(signal_number)
        run.send_signal(signal.SIGCONT)
        _, errors = run.communicate(timeout=60)
    finally:
        run.kill()
        run.communicate()
    assert run.returncode == status, errors
    assert sorted(os.listdir(out)) == EARLIER
    assert all((out / name).read_bytes() == b"earlier " + name.encode() for name in EARLIER)


def test_a_handler_of_sigusr1_that_raises_nothing_leaves_the_run_to_finish(river, tmp_path):
    # As a server's worker reopens its log on SIGUSR1: no stop is asked.
    out = tmp_path / "out"
    out.mkdir()
    job = job_for(river, out)
    arguments = [sys.executable, "-c", RUN, "fill_files", json.dumps(job), "--handler-raising-nothing",
                 str(int(signal.SIGUSR1))]
    run = subprocess.Popen(arguments, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        while len(hidden(out)) < 6:
            assert run.poll() is None, "the run ended before its outputs appeared: " + run.stderr.read()
            time.sleep(0.001)
        run.send_signal(signal.SIGUSR1)
        _, errors = run.communicate(timeout=60)
    finally:
        run.kill()
        run.communicate()
    assert run.returncode == 0 and "the run ended before the signal" in errors, errors
    assert sorted(os.listdir(out)) == EARLIER
    assert json.loads((out / "r.json").read_text())["output"] == str(out / "r.raw")
