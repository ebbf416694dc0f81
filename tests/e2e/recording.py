"""Call logs shared by the fake desktop services and the test harness.

A fake service appends one JSON object per line and flushes it before it answers the caller, so
a test that has seen the effect of a call can always find the call in the log. D-Bus values are
turned into plain JSON on the way in, which keeps the tests free of dbus-python types.
"""

import base64
import json
import time

import dbus

# dbus-python's basic types and the signature each stands for. They all derive from Python's int,
# float, str or bytes, so a value's D-Bus type can only be read from its dbus-python class.
_BASIC_SIGNATURES = (
    (dbus.Boolean, "b"),
    (dbus.Byte, "y"),
    (dbus.Int16, "n"),
    (dbus.UInt16, "q"),
    (dbus.Int32, "i"),
    (dbus.UInt32, "u"),
    (dbus.Int64, "x"),
    (dbus.UInt64, "t"),
    (dbus.Double, "d"),
    (dbus.ObjectPath, "o"),
    (dbus.Signature, "g"),
    (dbus.String, "s"),
    (dbus.ByteArray, "ay"),
)


def dbus_signature(value):
    """The D-Bus type a received value was sent as, e.g. "s", "b", "a{sv}" or "(iiibiiay)"."""
    for kind, signature in _BASIC_SIGNATURES:
        if isinstance(value, kind):
            return signature
    if isinstance(value, dbus.Dictionary):
        if value.signature:
            return "a{%s}" % value.signature
        key, item = next(iter(value.items()), (None, None))
        return "a{%s%s}" % (dbus_signature(key), dbus_signature(item)) if key is not None else "a{sv}"
    if isinstance(value, dbus.Array):
        if value.signature:
            return "a" + value.signature
        return "a" + dbus_signature(value[0]) if len(value) else "av"
    if isinstance(value, dbus.Struct):
        if value.signature:
            return "(%s)" % value.signature
        return "(%s)" % "".join(dbus_signature(item) for item in value)
    raise TypeError("not a D-Bus value: %r" % (value,))


def to_json(value):
    """A received D-Bus value as plain JSON data.

    Variants are unwrapped (the value inside is kept, its variant level dropped), byte arrays
    become {"base64": "..."} so they cannot be mistaken for strings or lists of numbers, and
    structs become lists.
    """
    if isinstance(value, (bytes, bytearray)):
        return {"base64": base64.b64encode(bytes(value)).decode("ascii")}
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, int):
        return int(value)
    if isinstance(value, float):
        return float(value)
    if isinstance(value, str):
        return str(value)
    if isinstance(value, dict):
        return {str(to_json(key)): to_json(item) for key, item in value.items()}
    if isinstance(value, dbus.Array) and value.signature == "y":
        return {"base64": base64.b64encode(bytes(int(b) for b in value)).decode("ascii")}
    if isinstance(value, (list, tuple)):
        return [to_json(item) for item in value]
    raise TypeError("cannot record %r" % (value,))


class CallLog:
    """Appends one JSON line per recorded call to a file, flushed before the call is answered."""

    def __init__(self, path):
        self._file = open(path, "a", encoding="utf-8")

    def record(self, method, args, **extra):
        entry = {
            "method": method,
            "args": {name: to_json(value) for name, value in args.items()},
            "time": time.time(),
            # CLOCK_MONOTONIC is shared by every process, so tests can order these entries
            # against their own time.monotonic() readings.
            "monotonic": time.monotonic(),
        }
        entry.update(extra)
        self._file.write(json.dumps(entry, sort_keys=True) + "\n")
        self._file.flush()
        return entry


def read_json_lines(path):
    """Every complete entry in a call log; a line still being written is left for later."""
    try:
        with open(path, encoding="utf-8") as log:
            text = log.read()
    except FileNotFoundError:
        return []
    complete, _, _ = text.rpartition("\n")
    return [json.loads(line) for line in complete.splitlines() if line.strip()]
