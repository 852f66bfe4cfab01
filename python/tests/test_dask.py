"""fill_many on a real LocalCluster: generated rivers and jobs that fail on purpose."""

import pytest

import talvane

from talvane.dask import fill_many


def test_fill_many_runs_every_job_and_reports_the_failed_ones(make_river, run_batch, tmp_path):
    rivers = [make_river(128, seed) for seed in (21, 22, 23)]
    jobs = [dict(mask=str(river.mask_path), centerline=str(river.centerline_path), **river.ends) for river in rivers]
    missing = tmp_path / "mask.raw"
    jobs.insert(1, dict(jobs[0], mask=str(missing)))
    # Wrong keywords and values fail as they do in fill_files, each job on its own.
    misspelt = dict(jobs[0], overwirte=True)
    texts = dict(jobs[0], start=tuple(str(v) for v in jobs[0]["start"]))
    jobs += [misspelt, texts]

    done = list(fill_many(jobs, workers=2))

    assert sorted(map(repr, (d.job for d in done))) == sorted(map(repr, jobs))
    outcome = lambda job: next(d for d in done if d.job == job)
    assert [outcome(job).ok for job in jobs] == [True, False, True, True, False, False]
    assert all(outcome(job).report is None for job in (jobs[1], misspelt, texts))
    assert isinstance(outcome(jobs[1]).error, talvane.FileError)
    assert str(outcome(jobs[1]).error).startswith(f"cannot open '{missing}'")
    assert isinstance(outcome(misspelt).error, TypeError)
    assert str(outcome(misspelt).error) == ("fill_files() got an unexpected keyword argument 'overwirte'. "
                                            "Did you mean 'overwrite'?")
    assert str(outcome(texts).error) == f"start: '{texts['start'][0]}' in (line, column) is not an integer"
    assert list(tmp_path.iterdir()) == []
    for river, job in zip(rivers, (jobs[0], jobs[2], jobs[3])):
        raster, batch_report = run_batch(river)
        written = river.mask_path.with_name("mask_talvane.raw")
        assert outcome(job).report["output"] == str(written)
        assert written.read_bytes() == raster
        assert outcome(job).report["river_pixels_filled"] == batch_report["river_pixels_filled"]


def test_fill_many_of_no_jobs_starts_no_cluster():
    assert list(fill_many([])) == []
