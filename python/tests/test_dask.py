"""fill_many on a real LocalCluster: generated rivers and one job that fails on purpose."""

import pytest

from talvane.dask import fill_many


def test_fill_many_runs_every_job_and_reports_the_failed_one(make_river, run_batch, tmp_path):
    rivers = [make_river(128, seed) for seed in (21, 22, 23)]
    jobs = [dict(mask=str(river.mask_path), centerline=str(river.centerline_path), **river.ends) for river in rivers]
    missing = tmp_path / "mask.raw"
    jobs.insert(1, dict(jobs[0], mask=str(missing)))

    done = list(fill_many(jobs, workers=2))

    assert sorted(d.job["mask"] for d in done) == sorted(job["mask"] for job in jobs)
    failed = [d for d in done if not d.ok]
    assert len(failed) == 1 and failed[0].job["mask"] == str(missing) and failed[0].report is None
    assert failed[0].error.startswith(f"OSError: cannot open the descriptor '{missing.with_suffix('.txt')}'")
    assert list(tmp_path.iterdir()) == []
    for river in rivers:
        result = next(d for d in done if d.job["mask"] == str(river.mask_path))
        raster, batch_report = run_batch(river)
        written = river.mask_path.with_name("mask_talvane.raw")
        assert result.report["output"] == str(written)
        assert written.read_bytes() == raster
        assert result.report["river_pixels_filled"] == batch_report["river_pixels_filled"]


def test_fill_many_of_no_jobs_starts_no_cluster():
    assert list(fill_many([])) == []
