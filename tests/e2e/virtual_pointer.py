#!/usr/bin/python3
"""A pointer device for a headless wlroots compositor, for end-to-end tests.

sway's headless backend has no input devices, so its seat has no pointer and XWayland never
learns where the pointer is. This Wayland client adds one through the wlr virtual pointer
protocol (zwlr_virtual_pointer_manager_v1), speaking the Wayland wire format itself, and keeps it
for as long as it runs. Each line on stdin, "move X Y" in layout coordinates, or "press" and
"release" of the left button, acts on it; it answers each with "ok" once the compositor has
handled it.

    virtual_pointer.py --socket /path/to/wayland-1 --width 3200 --height 1080
"""

import argparse
import socket
import struct
import sys

DISPLAY_ID = 1
REGISTRY_ID = 2

# Request opcodes.
DISPLAY_SYNC, DISPLAY_GET_REGISTRY = 0, 1
REGISTRY_BIND = 0
MANAGER_CREATE_VIRTUAL_POINTER = 0
POINTER_MOTION_ABSOLUTE, POINTER_BUTTON, POINTER_FRAME = 1, 2, 4
BTN_LEFT = 0x110
# Event opcodes.
DISPLAY_ERROR = 0
REGISTRY_GLOBAL = 0
CALLBACK_DONE = 0

MANAGER_INTERFACE = "zwlr_virtual_pointer_manager_v1"


def _string(text):
    data = text.encode() + b"\0"
    return struct.pack("=I", len(data)) + data + b"\0" * (-len(data) % 4)


class Client:
    def __init__(self, path):
        self.connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.connection.connect(path)
        self.buffer = b""
        # The compositor takes new object ids only in order, each one above the last.
        self.last_id = REGISTRY_ID
        self.globals = {}

    def new_id(self):
        self.last_id += 1
        return self.last_id

    def send(self, object_id, opcode, payload=b""):
        size = 8 + len(payload)
        self.connection.sendall(struct.pack("=II", object_id, (size << 16) | opcode) + payload)

    def events(self):
        while True:
            while len(self.buffer) < 8 or len(self.buffer) < struct.unpack_from("=II", self.buffer)[1] >> 16:
                chunk = self.connection.recv(65536)
                if not chunk:
                    raise ConnectionError("the compositor hung up")
                self.buffer += chunk
            object_id, word = struct.unpack_from("=II", self.buffer)
            size, opcode = word >> 16, word & 0xFFFF
            payload, self.buffer = self.buffer[8:size], self.buffer[size:]
            yield object_id, opcode, payload

    def roundtrip(self):
        """Waits until the compositor has handled every request sent so far."""
        callback = self.new_id()
        self.send(DISPLAY_ID, DISPLAY_SYNC, struct.pack("=I", callback))
        for object_id, opcode, payload in self.events():
            if object_id == DISPLAY_ID and opcode == DISPLAY_ERROR:
                failed, code = struct.unpack_from("=II", payload)
                length = struct.unpack_from("=I", payload, 8)[0]
                raise RuntimeError("protocol error %d on object %d: %s"
                                   % (code, failed, payload[12:12 + length - 1].decode(errors="replace")))
            if object_id == REGISTRY_ID and opcode == REGISTRY_GLOBAL:
                name, length = struct.unpack_from("=II", payload)
                interface = payload[8:8 + length - 1].decode()
                offset = 8 + length + (-length % 4)
                version = struct.unpack_from("=I", payload, offset)[0]
                self.globals[interface] = (name, version)
            if object_id == callback and opcode == CALLBACK_DONE:
                return


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--socket", required=True)
    parser.add_argument("--width", type=int, required=True, help="the layout's width")
    parser.add_argument("--height", type=int, required=True, help="the layout's height")
    options = parser.parse_args(argv)

    client = Client(options.socket)
    client.send(DISPLAY_ID, DISPLAY_GET_REGISTRY, struct.pack("=I", REGISTRY_ID))
    client.roundtrip()
    if MANAGER_INTERFACE not in client.globals:
        print("no %s in this compositor" % MANAGER_INTERFACE, file=sys.stderr)
        return 1
    name, _ = client.globals[MANAGER_INTERFACE]
    manager = client.new_id()
    client.send(REGISTRY_ID, REGISTRY_BIND,
                struct.pack("=I", name) + _string(MANAGER_INTERFACE) + struct.pack("=II", 1, manager))
    # No seat: the compositor's default one.
    pointer = client.new_id()
    client.send(manager, MANAGER_CREATE_VIRTUAL_POINTER, struct.pack("=II", 0, pointer))
    client.roundtrip()
    print("ready", flush=True)

    time = 0
    for line in sys.stdin:
        words = line.split()
        time += 10
        if len(words) == 3 and words[0] == "move":
            client.send(pointer, POINTER_MOTION_ABSOLUTE,
                        struct.pack("=IIIII", time, int(words[1]), int(words[2]), options.width,
                                    options.height))
        elif words in (["press"], ["release"]):
            client.send(pointer, POINTER_BUTTON,
                        struct.pack("=III", time, BTN_LEFT, 1 if words[0] == "press" else 0))
        else:
            print("unknown command %r" % line.strip(), file=sys.stderr)
            return 2
        client.send(pointer, POINTER_FRAME)
        client.roundtrip()
        print("ok", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
