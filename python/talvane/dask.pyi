from typing import Any, Iterable, Iterator, Optional

import distributed

class JobResult:
    job: dict[str, Any]
    report: Optional[dict[str, Any]]
    error: Optional[str]
    def __init__(self, job: dict[str, Any], report: Optional[dict[str, Any]] = ..., error: Optional[str] = ...) -> None: ...
    @property
    def ok(self) -> bool: ...

def fill_many(jobs: Iterable[dict[str, Any]], client: Optional[distributed.Client] = ..., *,
              workers: Optional[int] = ...) -> Iterator[JobResult]: ...
