from typing import Optional, Sequence, Tuple

import numpy
import numpy.typing

def fill_arrays(mask: numpy.typing.NDArray[numpy.uint8], centerline: numpy.typing.NDArray[numpy.uint8],
                start: Tuple[int, int], start_altitude: float, end: Optional[Tuple[int, int]],
                end_altitude: float) -> Tuple[numpy.typing.NDArray[numpy.int32], numpy.typing.NDArray[numpy.int32], str]: ...
def run_batch(arguments: Sequence[str]) -> str: ...
