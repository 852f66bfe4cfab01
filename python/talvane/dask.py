"""Many rivers at once on a dask.distributed cluster.

    from talvane.dask import fill_many
    jobs = [dict(mask="a/mask.raw", centerline="a/centerline.raw", start=(17, 0), start_altitude=101.25,
                 end_altitude=103.6), ...]
    for done in fill_many(jobs):
        print(done.job["mask"], done.error or done.report["river_pixels_filled"])
"""

import os

from distributed import Client, LocalCluster, as_completed

from . import fill_files

__all__ = ["JobResult", "fill_many"]


class JobResult:
    """One finished job: the job as given, and its report (a dict) or its error (a message)."""

    __slots__ = ("job", "report", "error")

    def __init__(self, job, report=None, error=None):
        self.job = job
        self.report = report
        self.error = error

    @property
    def ok(self):
        return self.error is None

    def __repr__(self):
        outcome = "ok" if self.ok else f"failed: {self.error}"
        return f"<JobResult {self.job.get('mask') if isinstance(self.job, dict) else self.job!r}: {outcome}>"


def _run_job(job):
    # Runs on a worker. A failure is an outcome like any other, so Dask neither retries nor logs it.
    try:
        return JobResult(job, report=fill_files(**job))
    except Exception as error:  # every failure of one job is reported, the others go on
        return JobResult(job, error=f"{type(error).__name__}: {error}")


def fill_many(jobs, client=None, *, workers=None):
    """Runs talvane.fill_files on each job on a Dask cluster; yields a JobResult as each one finishes.

    jobs: dicts of fill_files's keywords (mask, centerline, start, start_altitude, end_altitude and
        any other talvane-batch option); each result is written where its job says, by default
        beside its mask.
    client: a distributed.Client; when None, a LocalCluster of single-threaded workers in this
        process, one per core (or workers of them), is started for the run and closed after it.
    A job that fails yields its error message and the others go on: a keyword that is no option or a
    wrong value too, as the TypeError or ValueError fill_files raises.
    """
    jobs = list(jobs)
    if not jobs:
        return
    if client is not None:
        yield from _gathered(client, jobs)
        return
    # Workers in this process: the computation releases the interpreter's lock, so they run in
    # parallel, start at once, and a script needs no __main__ guard as spawned processes would.
    count = workers or min(len(jobs), os.cpu_count() or 1)
    with LocalCluster(n_workers=count, threads_per_worker=1, processes=False, dashboard_address=None) as cluster, \
            Client(cluster) as own_client:
        yield from _gathered(own_client, jobs)


def _gathered(client, jobs):
    # pure=False: the same job given twice is run twice, as asked.
    futures = client.map(_run_job, jobs, pure=False)
    job_of = dict(zip(futures, jobs))
    for future in as_completed(futures):
        try:
            yield future.result()
        except Exception as error:  # the worker itself was lost: that job fails, the others go on
            yield JobResult(job_of[future], error=f"{type(error).__name__}: {error}")
