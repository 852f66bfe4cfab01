"""talvane-batch's options as Python keywords: their table, the checks of the keywords given, and
the command line they make."""

import difflib
import functools
import numbers
import os
import re
import textwrap
from typing import Any, Iterable, Mapping, NamedTuple, Optional

import numpy

from . import _talvane


class Option(NamedTuple):
    """One of talvane-batch's options as a keyword: its name with underscores, and what --help says."""

    keyword: str
    flag: bool
    required: bool
    form: str  # the value's form: "METRES", "LINE,COL", "chain|network"; empty for a flag
    description: str
    default: str

    @property
    def choices(self) -> tuple[str, ...]:
        """The words the option takes, when it takes one of a few ("chain|network")."""
        words = self.form.split("|")
        return tuple(words) if len(words) > 1 and all(re.fullmatch("[A-Za-z0-9]+", w) for w in words) else ()

    @property
    def names_a_file(self) -> bool:
        """Whether its value is a path: a form with an extension (FILE.csv, R.raw|R.tif), FILE or RASTER."""
        return "." in self.form or self.form in _FILE_FORMS

    @property
    def tuple_form(self) -> Optional[str]:
        """The Python form of a value of several numbers, "(line, column)"; None for any other."""
        return _tuple_parts(self.form)[0]

    @property
    def pixel_parts(self) -> int:
        """How many of the leading numbers of a tuple value are pixels, integers; the others are any number."""
        return _tuple_parts(self.form)[1]


# Read once for each form: a list of 200,000 gauges asks them for every one.
@functools.lru_cache(maxsize=None)
def _tuple_parts(form: str) -> tuple[Optional[str], int]:
    if "," not in form:
        return None, 0
    parts = form.split(",")
    pixels = next((k for k, part in enumerate(parts) if part not in _PIXEL_PARTS), len(parts))
    return "(" + ", ".join(_PART_NAMES.get(part, part.lower()) for part in parts) + ")", pixels


_PART_NAMES = {"COL": "column"}
_FILE_FORMS = {"FILE", "RASTER"}
_PIXEL_PARTS = {"LINE", "COL", "LINES", "COLUMNS"}

OPTIONS: dict[str, Option] = {
    d["name"].replace("-", "_"): Option(d["name"].replace("-", "_"), d["flag"], d["required"], d["value_form"],
                                        d["description"], d["default"])
    for d in _talvane.option_descriptions()
}


def check_keywords(function: str, options: Mapping[str, Any], refused: Mapping[str, str],
                   own: Iterable[str] = ()) -> None:
    """TypeError for a keyword that is not one of talvane-batch's options, or one of refused's."""
    for name in options:
        if name in refused:
            raise TypeError(f"{name}: {refused[name]}")
        if name not in OPTIONS:
            close = difflib.get_close_matches(name, sorted(set(OPTIONS).union(own).difference(refused)), n=1)
            hint = f". Did you mean '{close[0]}'?" if close else ""
            raise TypeError(f"{function}() got an unexpected keyword argument '{name}'{hint}")


_SEQUENCES = (tuple, list, numpy.ndarray)


def _is_bool(value: Any) -> bool:
    return isinstance(value, (bool, numpy.bool_))


def _number_text(value: Any) -> str:
    if type(value) is int:  # the common case, without the checks of the abstract classes
        return str(value)
    return str(int(value)) if isinstance(value, numbers.Integral) else repr(float(value))


def _tuple_text(option: Option, value: Any) -> str:
    form = option.tuple_form
    if not isinstance(value, _SEQUENCES) or (isinstance(value, numpy.ndarray) and value.ndim != 1):
        raise TypeError(f"{option.keyword}: {value!r} is not {form}: give a tuple")
    pixel_parts = option.pixel_parts
    for k, item in enumerate(value):
        integer = k < pixel_parts
        if type(item) is int or (type(item) is float and not integer):  # as above
            continue
        if _is_bool(item) or not isinstance(item, numbers.Integral if integer else numbers.Real):
            raise TypeError(f"{option.keyword}: {item!r} in {form} is not {'an integer' if integer else 'a number'}")
    return ",".join(_number_text(item) for item in value)


def path_text(name: str, value: Any, needed: bool = False) -> Optional[str]:
    """value as the command line names a file, None for None or False (no such file) unless needed;
    TypeError for anything else: open(False) would be standard input."""
    if not needed and (value is None or (_is_bool(value) and not value)):
        return None
    if isinstance(value, (str, bytes, os.PathLike)):
        return os.fsdecode(value)
    raise TypeError(f"{name}: {value!r} is not a path: give a str or an os.PathLike"
                    + ("" if needed else ", or None for none"))


def _option_text(option: Option, value: Any) -> str:
    if option.tuple_form:
        return _tuple_text(option, value)
    if isinstance(value, (str, os.PathLike)):
        return os.fspath(value)
    if isinstance(value, numbers.Real) and not _is_bool(value):
        return _number_text(value)
    raise TypeError(f"{option.keyword}: {value!r} is not a value of {option.keyword}: give a number, a text "
                    "or a path")


def _values(option: Option, value: Any) -> list[Any]:
    """The values of an option given once for each item of a list of texts, or of tuples for an
    option whose value is a tuple; any other value is one."""
    items = _SEQUENCES if option.tuple_form else (str, os.PathLike)
    if isinstance(value, list) and value and all(isinstance(v, items) for v in value):
        return value
    return [value]


def command_line(options: Mapping[str, Any]) -> list[str]:
    """talvane-batch's arguments for keyword options: dashes for underscores, True for a flag given,
    a tuple for a comma-separated value (start=(17, 0) is --start 17,0), a list of tuples or of
    texts for an option given once for each (gauge=[(5, 8, 101.5), ...], co=["TILED=YES", ...]),
    a path for a file, None or False for no file."""
    arguments = []
    for name, value in options.items():
        option = OPTIONS[name]
        if option.names_a_file:
            path = path_text(name, value)
            arguments += [] if path is None else ["--" + name.replace("_", "-"), path]
            continue
        if value is None:
            continue
        switch = "--" + name.replace("_", "-")
        # A flag takes a bool alone, and an option's value is never one: given as a switch, or left
        # out, it would shift the options after it or drop the value meant.
        if option.flag != _is_bool(value) and not option.tuple_form:
            raise TypeError(f"{name}: {value!r} is not " + ("a bool: give True or False" if option.flag else
                                                           f"a value of {name}: give {_python_type(option)}"))
        if option.flag:
            arguments += [switch] if value else []
        else:
            for each in _values(option, value):
                arguments += [switch, _option_text(option, each)]
    return arguments


# The Python type of a value by its form on the command line.
_FORM_TYPES = {"METRES": "float (metres)", "PIXELS": "float (pixels)", "DISTANCE": "float (map units; metres on a longitude and latitude grid)",
               "SHARE": "float (0 to 1)", "N": "int", "CRS": "str", "NAME": "str", "NAME=VALUE": "str or list of str"}


def _python_type(option: Option) -> str:
    if option.flag:
        return "bool"
    if option.choices:
        return " or ".join(f'"{choice}"' for choice in option.choices)
    if option.tuple_form:
        return option.tuple_form + (" or list of them" if "repeatable" in option.description else "")
    return "path" if option.names_a_file else _FORM_TYPES.get(option.form, "str")


def keyword_docs(left_out: Iterable[str]) -> str:
    """The numpy-style entries of every option but those left out: the keyword, its value's type,
    its default, and what it does."""
    entries = []
    for option in OPTIONS.values():
        if option.keyword in left_out:
            continue
        # A flag's description says when it is the default.
        default = "" if option.flag or not option.default else (
            f'"{option.default}"' if option.choices else option.default)
        kind = _python_type(option) + (f", default {default}" if default else ", optional")
        description = textwrap.fill(in_python_words(option.description) + ".", 96, initial_indent="    ",
                                    subsequent_indent="    ")
        entries.append(f"{option.keyword} : {kind}\n{description}")
    return "\n".join(entries)


# An option in a message: its name, then what follows it, a value or a word.
_MENTION = re.compile(r"--(?P<name>[a-z][a-z0-9]*(?:-[a-z0-9]+)*)(?P<colon>:)?(?: (?P<value>[^ ;:']+))?")
_NUMBERS = re.compile(r"-?[0-9][0-9.]*(?:,-?[0-9][0-9.]*)*")
_PHRASES = {"Specify the --overwrite option to overwrite it.": "Give overwrite=True to overwrite it."}


def _keyword_words(mention: re.Match) -> str:
    option = OPTIONS.get(mention["name"].replace("-", "_"))
    if option is None:
        return mention[0]
    value = mention["value"]
    if mention["colon"]:
        # The option the message is about, and the value it quotes.
        if value is None:
            return option.keyword + ":"
        if option.tuple_form and _NUMBERS.fullmatch(value.rstrip(",.")):
            return f"{option.keyword}: ({', '.join(value.split(','))})"
        return f"{option.keyword}: {value}"
    rest = "" if value is None else " " + value
    if option.flag:
        return f"{option.keyword}=True{rest}"
    if value is None:
        return option.keyword
    if value in option.choices:
        return f'{option.keyword}="{value}"'
    if _NUMBERS.fullmatch(value):
        return f"{option.keyword}={value}" if "," not in value else f"{option.keyword}=({', '.join(value.split(','))})"
    if value == option.form and option.tuple_form:
        return f"{option.keyword}={option.tuple_form}"
    return option.keyword + rest


def in_python_words(message: str) -> str:
    """A message of talvane-batch's with keywords for its options: '--start-altitude 101.25 m'
    becomes 'start_altitude=101.25 m', '--walk network' 'walk="network"', '--allow-decrease'
    'allow_decrease=True'."""
    for phrase, words in _PHRASES.items():
        message = message.replace(phrase, words)
    return _MENTION.sub(_keyword_words, message)
