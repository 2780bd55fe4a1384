"""Finding and loading liborvo and declaring its ten functions for ctypes.

The library is looked for, in order:
  1. $ORVO_LIBRARY, the path of a liborvo.so file;
  2. liborvo.so.0 through the system's dynamic loader (LD_LIBRARY_PATH, the
     ldconfig cache, /usr/lib), which finds an installed copy;
  3. lib/liborvo.so.0 (and lib/<multiarch>/liborvo.so.0) under sys.prefix,
     /usr/local and /usr: an installation whose folder the loader's cache
     does not know yet.
"""

import ctypes
import os
import sys
import sysconfig

SONAME = "liborvo.so.0"


class InkPoint(ctypes.Structure):
    """One ink entry: a point, the pen-up marker (-1, 0) or the end marker (-1, -1)."""

    _fields_ = [("x", ctypes.c_int16), ("y", ctypes.c_int16)]


def _candidates():
    env = os.environ.get("ORVO_LIBRARY")
    if env:
        return [env]
    out = [SONAME]
    multiarch = sysconfig.get_config_var("MULTIARCH")
    for prefix in (sys.prefix, "/usr/local", "/usr"):
        out.append(os.path.join(prefix, "lib", SONAME))
        if multiarch:
            out.append(os.path.join(prefix, "lib", multiarch, SONAME))
    return out


def _declare(lib):
    c_int, c_char_p, c_void_p = ctypes.c_int, ctypes.c_char_p, ctypes.c_void_p
    ink = ctypes.POINTER(InkPoint)
    signatures = {
        "OrvoInitCharacterRecognition": (c_int, [c_void_p, c_int]),
        "OrvoExitCharacterRecognition": (c_int, []),
        "OrvoCharacterRecognize": (c_int, [ink, ctypes.POINTER(ctypes.c_uint16), c_int]),
        "OrvoInitAdaptation": (c_int, [c_char_p, c_char_p, c_char_p]),
        "OrvoExitAdaptation": (c_int, []),
        "OrvoCharacterAdaptation": (c_int, [c_int, ink]),
        "OrvoGetAdaptationCharacterNumber": (c_int, []),
        "OrvoGetAdaptationCharacterBufferLength": (c_int, [c_int]),
        "OrvoGetAdaptationCharacter": (c_int, [c_int, ctypes.POINTER(ctypes.c_int16)]),
        "OrvoDeleteAdaptationCharacter": (None, [c_int]),
    }
    for name, (restype, argtypes) in signatures.items():
        function = getattr(lib, name)
        function.restype = restype
        function.argtypes = argtypes
    return lib


def load():
    """Loads the library; raises OSError naming every place that was tried."""
    tried = []
    for candidate in _candidates():
        try:
            return _declare(ctypes.CDLL(candidate))
        except OSError as error:
            tried.append("%s (%s)" % (candidate, error))
    raise OSError("liborvo not found; tried: " + "; ".join(tried) +
                  ". Install the library (cmake --install, or the Debian package) "
                  "or set ORVO_LIBRARY to the path of liborvo.so")


class _DlInfo(ctypes.Structure):
    _fields_ = [("dli_fname", ctypes.c_char_p), ("dli_fbase", ctypes.c_void_p),
                ("dli_sname", ctypes.c_char_p), ("dli_saddr", ctypes.c_void_p)]


def path_of(lib):
    """The file the loaded library came from, or None when it cannot be told."""
    try:
        dladdr = ctypes.CDLL(None).dladdr
    except (OSError, AttributeError):
        return None
    dladdr.argtypes = [ctypes.c_void_p, ctypes.POINTER(_DlInfo)]
    dladdr.restype = ctypes.c_int
    info = _DlInfo()
    address = ctypes.cast(lib.OrvoCharacterRecognize, ctypes.c_void_p)
    if dladdr(address, ctypes.byref(info)) == 0 or not info.dli_fname:
        return None
    return os.path.realpath(os.fsdecode(info.dli_fname))
