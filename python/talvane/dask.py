"""Many rivers at once on a dask.distributed cluster.

    from talvane.dask import fill_many
    jobs = [dict(mask="a/mask.raw", centerline="a/centerline.raw", start=(17, 0), start_altitude=101.25,
                 end_altitude=103.6), ...]
    for done in fill_many(jobs):
        print(done.job["mask"], done.error or done.report["river_pixels_filled"])
"""

import os
from typing import Any, Iterable, Iterator, Optional

from distributed import Client, LocalCluster, as_completed

from . import fill_files

__all__ = ["JobResult", "fill_many"]


class JobResult:
    """One finished job: the job as given, and its report or the exception it raised.

    Attributes
    ----------
    job : dict
        fill_files's keywords, as given.
    report : dict or None
        The report of a job that succeeded.
    error : Exception or None
        What a job that failed raised: a talvane.InputError, a talvane.FileError, a TypeError, ...
    """

    __slots__ = ("job", "report", "error")

    def __init__(self, job: dict[str, Any], report: Optional[dict[str, Any]] = None,
                 error: Optional[BaseException] = None):
        self.job = job
        self.report = report
        self.error = error

    @property
    def ok(self) -> bool:
        return self.error is None

    def __repr__(self) -> str:
        outcome = "ok" if self.ok else f"failed: {type(self.error).__name__}: {self.error}"
        return f"<JobResult {self.job.get('mask') if isinstance(self.job, dict) else self.job!r}: {outcome}>"


def _run_job(job: dict[str, Any]) -> JobResult:
    # Runs on a worker. A failure is an outcome like any other, so Dask neither retries nor logs it.
    try:
        return JobResult(job, report=fill_files(**job))
    except Exception as error:  # every failure of one job is reported, the others go on
        return JobResult(job, error=error)


def fill_many(jobs: Iterable[dict[str, Any]], client: Optional[Client] = None, *,
              workers: Optional[int] = None) -> Iterator[JobResult]:
    """Runs talvane.fill_files on each job on a Dask cluster; yields a JobResult as each one finishes.

    Parameters
    ----------
    jobs : iterable of dict
        fill_files's keywords (mask, centerline, start, start_altitude, end_altitude and any other
        option); each result is written where its job says, by default beside its mask.
    client : distributed.Client, optional
        When None, a LocalCluster of single-threaded workers in this process, one per core (or
        ``workers`` of them), is started for the run and closed after it.
    workers : int, optional
        The own cluster's workers.

    Yields
    ------
    JobResult
        A job that fails yields the exception it raised, and the others go on: a keyword that is
        no option or a wrong value too, as fill_files raises it.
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


def _gathered(client: Client, jobs: list[dict[str, Any]]) -> Iterator[JobResult]:
    # pure=False: the same job given twice is run twice, as asked.
    futures = client.map(_run_job, jobs, pure=False)
    job_of = dict(zip(futures, jobs))
    for future in as_completed(futures):
        try:
            yield future.result()
        except Exception as error:  # the worker itself was lost: that job fails, the others go on
            yield JobResult(job_of[future], error=error)
