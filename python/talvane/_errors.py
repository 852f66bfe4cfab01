"""What talvane raises and warns of, in the words of its keywords."""

import contextlib
from typing import Iterator

from . import _talvane
from ._options import in_python_words


class TalvaneError(Exception):
    """Every error of talvane's about what it was given or could not do: catch it to catch them all."""


class InputError(TalvaneError, ValueError):
    """A value the run cannot use: an option out of range, altitudes out of order, a centerline the
    walk cannot follow, rasters on different grids, an array of the wrong shape."""


class FileError(TalvaneError, OSError):
    """A file that cannot be read or written, or that exists and overwrite is not True."""


class TalvaneWarning(UserWarning):
    """Something the run went on after: a dead end on the centerline, a start point off it."""


@contextlib.contextmanager
def raised_in_python_words() -> Iterator[None]:
    """The computation's faults as InputError and FileError, their messages naming keywords."""
    try:
        yield
    except _talvane.ValueFault as fault:
        raise InputError(in_python_words(str(fault))) from None
    except _talvane.FileFault as fault:
        raise FileError(in_python_words(str(fault))) from None
