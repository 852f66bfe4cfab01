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
    rem: Optional[numpy.typing.NDArray[numpy.float32]]
    depth: Optional[numpy.typing.NDArray[numpy.float32]]
    profile: Optional[dict[str, numpy.ndarray]]
    def __init__(self, centimetres: numpy.typing.NDArray[numpy.int32], path: numpy.typing.NDArray[numpy.int32],
                 report: dict[str, Any], rem: Optional[numpy.typing.NDArray[numpy.float32]] = ...,
                 depth: Optional[numpy.typing.NDArray[numpy.float32]] = ...,
                 profile: Optional[dict[str, numpy.ndarray]] = ...) -> None: ...
    def metres(self) -> numpy.typing.NDArray[numpy.float64]: ...

Position = Tuple[int, int]
Path = Union[str, PathLike[str]]

def fill(mask: numpy.ndarray, centerline: Optional[numpy.ndarray] = ..., *, start: Optional[Position] = ...,
         start_altitude: Optional[float] = ..., end: Optional[Position] = ..., end_altitude: Optional[float] = ...,
         like: Optional[Path] = ..., dem: Optional[numpy.ndarray] = ..., **options: Any) -> FillResult: ...
def centerline(mask: numpy.ndarray, start: Position, end: Position, *,
               tributaries: Sequence[Position] = ...) -> numpy.typing.NDArray[numpy.uint8]: ...
def read_dem(path: Path, like: Path, band: int = ...) -> numpy.typing.NDArray[numpy.float32]: ...
def fill_files(*, mask: Path, centerline: Path, start: Optional[Position] = ..., start_altitude: float, end_altitude: float,
               output: Optional[Path] = ..., report: Union[Path, None, bool] = ..., **options: Any) -> dict[str, Any]: ...
def read(path: Path, band: int = ...) -> numpy.typing.NDArray[numpy.uint8]: ...
def write(path: Path, array: numpy.ndarray, *, like: Optional[Path] = ..., cloud_optimized: bool = ...,
          creation_options: Sequence[str] = ..., overwrite: bool = ...) -> None: ...
