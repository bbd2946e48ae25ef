#!/usr/bin/env python3
"""Drives libqelcore.so through ctypes the way a front end in another language would.

    capi_ctypes_test.py path/to/libqelcore.so
"""

import ctypes
import os
import struct
import subprocess
import sys
import unittest

LIBRARY = None


class QelIn(ctypes.Structure):
    _fields_ = [("len", ctypes.c_int64), ("data", ctypes.POINTER(ctypes.c_uint8))]


class QelBuf(ctypes.Structure):
    _fields_ = [("len", ctypes.c_int64), ("data", ctypes.POINTER(ctypes.c_uint8))]


class QelStatus(ctypes.Structure):
    _fields_ = [("code", ctypes.c_int8), ("error", QelBuf)]


OK, OPERATION_FAILED, INTERNAL_FAILURE = 0, 1, 2
ERROR_VARIANTS = ["InvalidJson", "InvalidMessage", "InvalidBinary", "InvalidProfile",
                  "UnknownMethod", "UnknownHandle", "InvalidArguments"]


class OperationFailure(Exception):
    def __init__(self, variant, field):
        super().__init__(f"{variant}: {field}")
        self.variant = variant
        self.field = field


class InternalFailure(Exception):
    pass


def load(path):
    lib = ctypes.CDLL(path)
    status = ctypes.POINTER(QelStatus)
    lib.qel_buf_free.argtypes = [QelBuf]
    lib.qel_buf_free.restype = None
    lib.qel_json_api_new.argtypes = [status]
    lib.qel_json_api_new.restype = ctypes.c_uint64
    lib.qel_json_api_call.argtypes = [ctypes.c_uint64, QelIn, QelIn, status]
    lib.qel_json_api_call.restype = QelBuf
    lib.qel_json_api_live_objects.argtypes = [ctypes.c_uint64, status]
    lib.qel_json_api_live_objects.restype = ctypes.c_uint64
    lib.qel_json_api_retain.argtypes = [ctypes.c_uint64, status]
    lib.qel_json_api_retain.restype = ctypes.c_uint64
    lib.qel_json_api_release.argtypes = [ctypes.c_uint64, status]
    lib.qel_json_api_release.restype = None
    return lib


def qel_in(data):
    buffer = (ctypes.c_uint8 * len(data)).from_buffer_copy(data)
    return QelIn(len(data), ctypes.cast(buffer, ctypes.POINTER(ctypes.c_uint8))), buffer


def take(buf):
    """The bytes of a buffer the core handed out, which is freed here."""
    data = ctypes.string_at(buf.data, buf.len) if buf.len > 0 else b""
    LIBRARY.qel_buf_free(buf)
    return data


def decode_error(data):
    (variant,) = struct.unpack_from(">i", data, 0)
    if ERROR_VARIANTS[variant] == "UnknownHandle":
        (handle,) = struct.unpack_from(">Q", data, 4)
        assert len(data) == 12
        return ERROR_VARIANTS[variant], handle
    (length,) = struct.unpack_from(">i", data, 4)
    assert len(data) == 8 + length
    return ERROR_VARIANTS[variant], data[8:].decode("utf-8")


def checked(function, *args):
    """Calls an entry point and turns its status into the result or an exception."""
    status = QelStatus()
    result = function(*args, ctypes.byref(status))
    error = take(status.error)
    if status.code == OK:
        assert error == b""
        return result
    if isinstance(result, QelBuf):
        assert take(result) == b""
    if status.code == OPERATION_FAILED:
        raise OperationFailure(*decode_error(error))
    assert status.code == INTERNAL_FAILURE, status.code
    raise InternalFailure(error.decode("utf-8"))


class JsonApi:
    def __init__(self):
        self.handle = checked(LIBRARY.qel_json_api_new)

    def call(self, method, args):
        method_in, keep_method = qel_in(method if isinstance(method, bytes) else method.encode())
        args_in, keep_args = qel_in(args if isinstance(args, bytes) else args.encode())
        return take(checked(LIBRARY.qel_json_api_call, self.handle, method_in, args_in)).decode()

    def live_objects(self):
        return checked(LIBRARY.qel_json_api_live_objects, self.handle)

    def retain(self):
        return checked(LIBRARY.qel_json_api_retain, self.handle)

    def release(self):
        checked(LIBRARY.qel_json_api_release, self.handle)


class JsonApiThroughC(unittest.TestCase):
    def setUp(self):
        self.api = JsonApi()

    def tearDown(self):
        self.api.release()

    def failure(self, method, args):
        with self.assertRaises(OperationFailure) as caught:
            self.api.call(method, args)
        return caught.exception.variant, caught.exception.field

    def test_result(self):
        self.assertEqual(self.api.call("handle.release", '{"handle":5}'), "false")
        self.assertEqual(self.api.call("version", ""), '{"core":"0.1.0","inputModel":1}')
        self.assertEqual(self.api.call("keys.usKey", '{"char":"A"}'), '{"hid":4,"shift":true}')

    def test_operation_failures_carry_variant_and_field(self):
        cases = [
            ("no.such", "{}", ("UnknownMethod", "no.such")),
            ("handle.release", "", ("InvalidArguments", "missing argument handle")),
            ("handle.release", '{"handle":"5"}',
             ("InvalidArguments", 'argument handle: invalid type: string "5", expected u64')),
            ("handle.release", '{"handle":[1,',
             ("InvalidJson", "EOF while parsing a value at line 1 column 13")),
            ("modifiers.fromVelmark", '{"bits":64}',
             ("InvalidMessage", "Velmark modifier bits 64 use bits other than 0 through 5")),
            ("modifiers.label", '{"stored":1,"host":"linux"}',
             ("InvalidArguments",
              "argument host: unknown variant `linux`, expected `mac` or `windows`")),
        ]
        for method, args, expected in cases:
            with self.subTest(method=method, args=args):
                self.assertEqual(self.failure(method, args), expected)

    def test_invalid_utf8_is_an_internal_failure_naming_the_argument(self):
        with self.assertRaises(InternalFailure) as caught:
            self.api.call("handle.release", b'{"handle":"\xff"}')
        self.assertEqual(str(caught.exception), "argument args: is not valid UTF-8 at byte 11")
        with self.assertRaises(InternalFailure) as caught:
            self.api.call(b"handle.\xc0\x80release", "{}")
        self.assertEqual(str(caught.exception), "argument method: is not valid UTF-8 at byte 7")

    def test_retain_and_release(self):
        self.assertEqual(self.api.retain(), self.api.handle)
        self.api.release()
        self.assertEqual(self.api.live_objects(), 0)

        other = JsonApi()
        self.assertNotEqual(other.handle, self.api.handle)
        other.release()  # the last reference: destroyed here
        gone = f"handle {other.handle} names no live JsonApi"
        with self.assertRaises(InternalFailure) as caught:
            other.live_objects()
        self.assertEqual(str(caught.exception), "argument api: " + gone)
        with self.assertRaises(InternalFailure) as caught:
            other.release()
        self.assertEqual(str(caught.exception), "argument handle: " + gone)


def run_with_sanitizer_runtime(path):
    """A library built with AddressSanitizer (scripts/test --asan) works only in a process whose
    first library is the sanitizer's runtime: the interpreter starts again with it preloaded, and
    without leak checks, since the interpreter itself keeps memory to the end."""
    preloaded = os.environ.get("LD_PRELOAD", "")
    if "libasan.so" in preloaded:
        return
    needed = subprocess.run(["ldd", path], capture_output=True, text=True).stdout.split("\n")
    runtime = [line.split()[2] for line in needed if "libasan.so" in line and "=>" in line]
    if runtime:
        options = os.environ.get("ASAN_OPTIONS", "") + " detect_leaks=0"
        # Ahead of whatever a test run preloads already.
        env = dict(os.environ, LD_PRELOAD=" ".join(filter(None, [runtime[0], preloaded])),
                   ASAN_OPTIONS=options)
        os.execve(sys.executable, [sys.executable] + sys.argv, env)


if __name__ == "__main__":
    run_with_sanitizer_runtime(sys.argv[1])
    LIBRARY = load(sys.argv.pop(1))
    unittest.main()
