"""Handwritten character recognition with Orvo.

    import orvo

    with orvo.Model("models/default.orvo") as model:
        ink = [[(10, 50), (90, 52)]]                 # strokes of (x, y) points
        for candidate in model.recognize(ink):       # best first
            print(candidate.char, candidate.hex)
        with model.open_user("my-user") as user:     # the user's stored samples
            user.teach("一", ink)                     # True when it was stored
            for sample in user:
                print(sample.char, len(sample.strokes))

The library keeps one model and one user folder per process, so at most one
Model is open at a time (a second raises ModelBusyError until the first is
closed) and it has at most one open user folder. Threads may share the Model:
recognitions run side by side, every other call (teaching, the user folder,
opening and closing) waits until it can run alone. A Model or user folder
still open when the program ends is closed then, saving what was taught.

Ink coordinates are the host's units (for example screen pixels, y down),
integers 0..32767. Characters come back as str with their code: the
GB2312/GBK bytes as the library gives them, lead + 256 * trail. Digits, Latin
letters and signs are the full-width forms (１, Ａ, ａ, ？); teach() accepts the
ASCII ones for them.

A user folder is locked while open: another process (the orvo tool, another
Python) cannot open it meanwhile (UserFolderBusyError; open_user can wait).

Failures raise OrvoError subclasses whose message says what went wrong;
malformed ink raises ValueError, a closed Model or user folder
ClosedError.
"""

import atexit
import contextlib
import ctypes
import enum
import errno
import fcntl
import operator
import os
import sys
import threading
import time
from typing import Iterator, List, NamedTuple, Optional, Sequence, Tuple, Union

from . import _library

__all__ = [
    "Range", "Candidate", "Sample", "Model", "UserFolder", "load", "default_model_path",
    "char_of", "code_of", "OrvoError", "LibraryError", "ModelError", "ModelBusyError",
    "UserFolderError", "UserFolderBusyError", "ClosedError", "MODEL_SIZE", "MAX_STORED_SAMPLES",
]

MODEL_SIZE = 1217782         # bytes of a model image
MAX_STORED_SAMPLES = 500     # the oldest is removed first beyond this
MAX_INK_ENTRIES = 32767      # points, pen-up markers and the end marker
MAX_STORE_PATH = 511         # bytes of a store file's path
STORE_FILES = ("fine.db", "coarse.db", "ink.db")
_PEN_UP = (-1, 0)
_END = (-1, -1)


class Range(enum.IntFlag):
    """The groups of characters that take part in a recognition."""

    DIGITS = 0x01        # the 10 digits
    UPPER = 0x02         # the 26 upper-case Latin letters
    LOWER = 0x04         # the 26 lower-case Latin letters
    SYMBOLS = 0x08       # the 35 symbols
    GB1 = 0x20           # the 3755 characters of GB2312 level 1
    GB2 = 0x40           # the 3018 further Chinese characters
    ALL = 0x6F           # every group
    USER_SAMPLES = 0x1000  # also the open user folder's stored samples


class OrvoError(Exception):
    """Something the library or this package refused; the message says why."""


class LibraryError(OrvoError):
    """liborvo could not be found or loaded."""


class ModelError(OrvoError):
    """A model file could not be loaded."""


class ModelBusyError(OrvoError):
    """Another Model is open in this process (the library holds one)."""


class UserFolderError(OrvoError):
    """A user folder could not be opened or saved."""


class UserFolderBusyError(UserFolderError):
    """Another process has the user folder open; it may be tried again later."""


class ClosedError(OrvoError):
    """The Model or user folder was closed."""


Stroke = Sequence[Tuple[int, int]]
Ink = Sequence[Stroke]


class Candidate(NamedTuple):
    """One answer of a recognition."""

    char: Optional[str]  # None when GBK has no character at the code
    code: int            # lead + 256 * trail

    @property
    def hex(self) -> str:
        """The code's bytes in order, for example "CAAE" for 十."""
        return "%02X%02X" % (self.code & 0xFF, self.code >> 8)


class Sample(NamedTuple):
    """One stored sample of a user folder, its ink exactly as taught."""

    char: Optional[str]
    code: int
    strokes: List[List[Tuple[int, int]]]


def char_of(code: int) -> Optional[str]:
    """The character of a code (lead + 256 * trail), None when GBK has none."""
    if not 0 <= code <= 0xFFFF:
        return None
    try:
        text = bytes([code & 0xFF, code >> 8]).decode("gbk")
    except UnicodeDecodeError:
        return None
    return text if len(text) == 1 else None


def code_of(char: Union[str, int]) -> int:
    """The code of one character (lead + 256 * trail). A printable ASCII
    character stands for its full-width form, as the model holds digits,
    letters and signs; an int is taken as a code. Raises ValueError for text
    that is not one character with a two-byte GBK code."""
    if isinstance(char, int):
        if not 0 <= char <= 0xFFFF:
            raise ValueError("code %#x is outside 0..0xFFFF" % char)
        return char
    if not isinstance(char, str) or len(char) != 1:
        raise ValueError("expected one character, got %r" % (char,))
    if char == " ":
        char = "\u3000"
    elif "!" <= char <= "~":
        char = chr(ord(char) - 0x21 + 0xFF01)
    try:
        raw = char.encode("gbk")
    except UnicodeEncodeError:
        raise ValueError("%r has no GBK code" % char) from None
    if len(raw) != 2:
        raise ValueError("%r has no two-byte GBK code" % char)
    return raw[0] | raw[1] << 8


def _ink_array(strokes: Ink) -> "ctypes.Array[_library.InkPoint]":
    """The library's terminated ink for strokes of (x, y) points. Empty
    strokes are dropped; raises ValueError naming the stroke and point."""
    entries = []
    if isinstance(strokes, (str, bytes)):
        raise ValueError("an ink is a list of strokes of (x, y) points")
    for s, stroke in enumerate(strokes):
        points = 0
        for p, point in enumerate(stroke):
            try:
                x, y = point
            except (TypeError, ValueError):
                raise ValueError("stroke %d point %d: %r is not an (x, y) pair" % (s, p, point)) from None
            for name, value in (("x", x), ("y", y)):
                try:
                    if isinstance(value, bool):
                        raise TypeError
                    value = operator.index(value)  # int, or an integer such as numpy's
                except TypeError:
                    raise ValueError("stroke %d point %d: %s=%r is not an integer" % (s, p, name, value)) from None
                if not 0 <= value <= 32767:
                    raise ValueError("stroke %d point %d: %s=%d is outside 0..32767" % (s, p, name, value))
            entries.append((operator.index(x), operator.index(y)))
            points += 1
        if points:
            entries.append(_PEN_UP)
    if not entries:
        raise ValueError("the ink has no point")
    entries.append(_END)
    if len(entries) > MAX_INK_ENTRIES:
        raise ValueError("the ink has %d entries with its markers, more than %d"
                         % (len(entries), MAX_INK_ENTRIES))
    array = (_library.InkPoint * len(entries))()
    for i, (x, y) in enumerate(entries):
        array[i].x = x
        array[i].y = y
    return array


def _strokes_of(words: Sequence[int]) -> List[List[Tuple[int, int]]]:
    strokes, stroke = [], []
    for i in range(0, len(words) - 1, 2):
        point = (words[i], words[i + 1])
        if point == _END:
            break
        if point == _PEN_UP:
            strokes.append(stroke)
            stroke = []
        else:
            stroke.append(point)
    if stroke:
        strokes.append(stroke)
    return strokes


class _AccessLock:
    """The library's rule for threads: recognitions may run together, every
    other call runs alone (against the others and every recognition). The
    exclusive side is reentrant for the thread holding it, and a waiting
    exclusive caller goes before new recognitions so it is not starved."""

    def __init__(self):
        self._cond = threading.Condition(threading.Lock())
        self._sharers = 0
        self._owner = None
        self._depth = 0
        self._waiting = 0

    @contextlib.contextmanager
    def shared(self):
        me = threading.get_ident()
        with self._cond:
            inside = self._owner == me  # already alone: nothing else runs
            if not inside:
                while self._owner is not None or self._waiting:
                    self._cond.wait()
                self._sharers += 1
        try:
            yield
        finally:
            if not inside:
                with self._cond:
                    self._sharers -= 1
                    if self._sharers == 0:
                        self._cond.notify_all()

    @contextlib.contextmanager
    def exclusive(self):
        me = threading.get_ident()
        with self._cond:
            if self._owner != me:
                self._waiting += 1
                while self._owner is not None or self._sharers:
                    self._cond.wait()
                self._waiting -= 1
                self._owner = me
            self._depth += 1
        try:
            yield
        finally:
            with self._cond:
                self._depth -= 1
                if self._depth == 0:
                    self._owner = None
                    self._cond.notify_all()


_lock = _AccessLock()
_lib = None
_open_model = None  # the one open Model


def _library_handle():
    global _lib
    with _lock.exclusive():
        if _lib is None:
            try:
                _lib = _library.load()
            except OSError as error:
                raise LibraryError(str(error)) from None
        return _lib


@atexit.register
def _close_at_exit() -> None:
    """Saves an open user folder and releases the model when the program ends
    without closing them, so no taught sample is lost."""
    model = _open_model
    if model is not None:
        try:
            model.close()
        except OrvoError as error:
            print("orvo: %s" % error, file=sys.stderr)


def default_model_path() -> str:
    """The model used when Model() is given no path: $ORVO_MODEL when set,
    else default.orvo in the data folder installed beside the library
    (<prefix>/share/orvo for <prefix>/lib/liborvo.so.0 or
    <prefix>/lib/<multiarch>/liborvo.so.0)."""
    env = os.environ.get("ORVO_MODEL")
    if env:
        return env
    lib_path = _library.path_of(_library_handle())
    if lib_path is None:
        raise ModelError("no model path given, ORVO_MODEL is not set and the library's "
                         "folder cannot be told")
    # <prefix>/lib/liborvo.so.0, or <prefix>/lib/<multiarch>/liborvo.so.0
    lib_dir = os.path.dirname(lib_path)
    candidates = [os.path.join(os.path.dirname(lib_dir), "share", "orvo", "default.orvo"),
                  os.path.join(os.path.dirname(os.path.dirname(lib_dir)), "share", "orvo", "default.orvo")]
    return next((c for c in candidates if os.path.isfile(c)), candidates[0])


def _model_refusal(path: str) -> str:
    """Why a model file the library refused was refused, as far as can be told."""
    try:
        size = os.path.getsize(path)
        with open(path, "rb"):
            pass
    except OSError as error:
        return "cannot open: %s" % (error.strerror or error)
    if size < MODEL_SIZE:
        return "%d bytes, too short for a model (at least %d)" % (size, MODEL_SIZE)
    return ("the library refused it: its class offsets, fine or coarse records do not follow "
            "the model layout")


class _Handle:
    """What Model and UserFolder share: a path, close() and `with`."""

    _what = ""
    path = ""
    _closed = True

    def __enter__(self):
        return self

    def __exit__(self, *exc) -> None:
        self.close()

    def __repr__(self) -> str:
        return "<orvo.%s %s%s>" % (type(self).__name__, self.path, " closed" if self._closed else "")

    @property
    def closed(self) -> bool:
        return self._closed

    def _check(self) -> None:
        if self._closed:
            raise ClosedError("the %s %s is closed" % (self._what, self.path))

    def close(self) -> None:
        raise NotImplementedError


class Model(_Handle):
    """The loaded model. Only one is open in a process at a time; close it
    (or leave its `with` block) before opening another."""

    _what = "model"

    def __init__(self, path: Optional[Union[str, os.PathLike]] = None):
        lib = _library_handle()
        self.path = os.fspath(path) if path is not None else default_model_path()
        self._user = None
        global _open_model
        with _lock.exclusive():
            if _open_model is not None:
                raise ModelBusyError("a model is already open (%s); close it first" % _open_model.path)
            if lib.OrvoInitCharacterRecognition(os.fsencode(self.path), 2) != 1:
                raise ModelError("model %s: %s" % (self.path, _model_refusal(self.path)))
            _open_model = self
        self._closed = False

    def close(self) -> None:
        """Closes (saving) the open user folder, then releases the model. A
        failed save raises UserFolderError and leaves both open."""
        global _open_model
        with _lock.exclusive():
            if self._closed:
                return
            if self._user is not None:
                self._user.close()
            _lib.OrvoExitCharacterRecognition()
            self._closed = True
            _open_model = None

    def recognize(self, strokes: Ink, ranges: Optional[Range] = None) -> List[Candidate]:
        """Up to ten candidates for the ink of one character, best first.
        `ranges` chooses the groups; by default all groups and, while a user
        folder is open, its stored samples."""
        if ranges is None:
            ranges = Range.ALL | Range.USER_SAMPLES
        ink = _ink_array(strokes)
        codes = (ctypes.c_uint16 * 11)()
        with _lock.shared():  # recognitions may run together
            self._check()
            count = _lib.OrvoCharacterRecognize(ink, codes, int(ranges))
        return [Candidate(char_of(codes[i]), codes[i]) for i in range(count)]

    def open_user(self, folder: Union[str, os.PathLike], create: bool = True,
                  wait: float = 0.0) -> "UserFolder":
        """Opens a user folder holding the three store files (fine.db,
        coarse.db, ink.db); with `create` a missing folder is made. Missing
        store files open as empty stores. One user folder at a time.
        While it is open, other processes cannot open it: when another
        process has it open, this waits up to `wait` seconds for it, then
        raises UserFolderBusyError."""
        with _lock.exclusive():
            self._check()
            if self._user is not None:
                raise UserFolderError("the user folder %s is already open; close it first"
                                      % self._user.path)
            self._user = UserFolder(self, os.path.expanduser(os.fspath(folder)), create, wait)
            return self._user


class UserFolder(_Handle):
    """One user's stored samples, open in the library. A sequence: len(),
    indexing (a Sample), iteration and `del folder[i]`. Changes are saved by
    close() (or leaving the `with` block)."""

    _what = "user folder"

    def __init__(self, model: Model, path: str, create: bool, wait: float = 0.0):
        self.model = model
        self.path = path
        files = [os.fsencode(os.path.join(path, name)) for name in STORE_FILES]
        if max(len(f) for f in files) > MAX_STORE_PATH:
            raise UserFolderError("user folder %s: the store paths are longer than %d bytes"
                                  % (path, MAX_STORE_PATH))
        made = []  # folders made here, taken back when the stores are refused
        if not os.path.isdir(path):
            if not create:
                raise UserFolderError("user folder %s does not exist" % path)
            missing = os.path.abspath(path)
            while missing and not os.path.exists(missing):
                made.append(missing)
                missing = os.path.dirname(missing)
            try:
                os.makedirs(path, exist_ok=True)
            except OSError as error:
                raise UserFolderError("cannot create user folder %s: %s"
                                      % (path, error.strerror or error)) from None
        deadline = time.monotonic() + wait
        while _lib.OrvoInitAdaptation(*files) != 1:
            busy = self._busy()
            if busy and time.monotonic() < deadline:
                time.sleep(0.02)
                continue
            for folder in made:
                try:
                    os.rmdir(folder)
                except OSError:
                    break
            if busy:
                raise UserFolderBusyError("cannot open the user stores in %s: the folder is in use, "
                                          "another process has its stores open (%s is locked); "
                                          "try again when it has finished" % (path, busy))
            raise UserFolderError("cannot open the user stores in %s (%s): %s"
                                  % (path, ", ".join(STORE_FILES), self._refusal()))
        self._closed = False

    def _busy(self) -> Optional[str]:
        """The lock file another process holds on one of the stores, if any.
        The library holds an exclusive flock on <store>.lock while open."""
        for name in STORE_FILES:
            lock = os.path.join(self.path, name + ".lock")
            try:
                fd = os.open(lock, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC)
            except OSError:
                continue
            try:
                fcntl.flock(fd, fcntl.LOCK_SH | fcntl.LOCK_NB)
                fcntl.flock(fd, fcntl.LOCK_UN)
            except OSError as error:
                if error.errno in (errno.EWOULDBLOCK, errno.EAGAIN):
                    return lock
            finally:
                os.close(fd)
        return None

    def _refusal(self) -> str:
        for name in STORE_FILES:
            file = os.path.join(self.path, name)
            if os.path.lexists(file):
                if not os.path.isfile(file):
                    return "%s is not a regular file" % name
                if not os.access(file, os.R_OK):
                    return "%s cannot be read" % name
        return ("a store file is damaged (its size or records do not follow the store layout), "
                "or the fine and ink files describe different samples")

    def close(self) -> None:
        """Saves what changed and closes the folder. When the save fails it
        raises UserFolderError and stays open; close() may be called again."""
        with _lock.exclusive():
            if self._closed:
                return
            if _lib.OrvoExitAdaptation() != 1:
                raise UserFolderError("could not save the user stores in %s" % self.path)
            self._closed = True
            self.model._user = None

    def __len__(self) -> int:
        with _lock.exclusive():
            self._check()
            return max(_lib.OrvoGetAdaptationCharacterNumber(), 0)

    def _index(self, index: int) -> int:
        count = len(self)
        if index < 0:
            index += count
        if not 0 <= index < count:
            raise IndexError("sample %d is not stored (%d samples)" % (index, count))
        return index

    def __getitem__(self, index: int) -> Sample:
        with _lock.exclusive():
            index = self._index(index)
            words = _lib.OrvoGetAdaptationCharacterBufferLength(index)
            buffer = (ctypes.c_int16 * max(words, 1))()
            code = _lib.OrvoGetAdaptationCharacter(index, buffer) & 0xFFFF
        return Sample(char_of(code), code, _strokes_of(list(buffer)))

    def __iter__(self) -> Iterator[Sample]:
        with _lock.exclusive():
            samples = [self[i] for i in range(len(self))]
        return iter(samples)

    def __delitem__(self, index: int) -> None:
        with _lock.exclusive():
            _lib.OrvoDeleteAdaptationCharacter(self._index(index))

    def samples(self) -> List[Sample]:
        """All stored samples, oldest first."""
        return list(self)

    def delete(self, index: int) -> None:
        """Deletes stored sample `index`; later samples move down one."""
        del self[index]

    def teach(self, char: Union[str, int], strokes: Ink) -> bool:
        """Teaches the ink as `char` (one character, or a code). The library
        keeps it only where it would have misread it; returns True when it
        was kept. At 500 stored samples the oldest makes room."""
        code = code_of(char)
        ink = _ink_array(strokes)
        with _lock.exclusive():
            self._check()
            before = len(self)
            last = self[before - 1] if before else None
            _lib.OrvoCharacterAdaptation(code, ink)
            after = len(self)
            return after > before or (after > 0 and self[after - 1] != last)


def load(path: Optional[Union[str, os.PathLike]] = None) -> Model:
    """Opens a model (see Model)."""
    return Model(path)
