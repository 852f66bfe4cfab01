from os import PathLike
from typing import Any, Optional, Sequence, Tuple, Union

import numpy
import numpy.typing

NO_VALUE: int

class TalvaneWarning(UserWarning): ...

class FillResult:
    centimetres: numpy.typing.NDArray[numpy.int32]
    path: numpy.typing.NDArray[numpy.int32]
    report: dict[str, Any]
    def __init__(self, centimetres: numpy.typing.NDArray[numpy.int32], path: numpy.typing.NDArray[numpy.int32],
                 report: dict[str, Any]) -> None: ...
    def metres(self) -> numpy.typing.NDArray[numpy.float64]: ...

Position = Tuple[int, int]
Path = Union[str, PathLike[str]]

def fill(mask: numpy.ndarray, centerline: numpy.ndarray, *, start: Optional[Position] = ..., start_altitude: float,
         end: Optional[Position] = ..., end_altitude: float, like: Optional[Path] = ..., **options: Any) -> FillResult: ...
def fill_files(*, mask: Path, centerline: Path, start: Optional[Position] = ..., start_altitude: float, end_altitude: float,
               output: Optional[Path] = ..., report: Union[Path, None, bool] = ..., **options: Any) -> dict[str, Any]: ...
def read(path: Path, band: int = ..., values: str | None = ...) -> numpy.typing.NDArray[numpy.uint8]: ...
def write(path: Path, array: numpy.ndarray, *, like: Optional[Path] = ..., cloud_optimized: bool = ...,
          creation_options: Sequence[str] = ..., overwrite: bool = ...) -> None: ...
