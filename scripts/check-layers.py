#!/usr/bin/env python3
"""Fails when a source file includes one of the project's headers from a layer above its own.

The layers, lowest first: the seams and value types (platform) and the toolkit-free helpers
(common); the settings; the hot key; the parts of the app (overlay, sound, glyph, preferences),
which never include one another; the app. The Linux backend (backend) implements the seams and
sees only them, the helpers and itself. Only main.cpp, which puts the app and the backend
together, sees both.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
SRC = ROOT / "src"

LOGIC_RANK = {
    "platform": 0,
    "common": 1,
    "settings": 2,
    "hotkey": 3,
    "overlay": 4,
    "sound": 4,
    "glyph": 4,
    "preferences": 4,
    "app": 5,
}
BACKEND = "backend"
COMPOSITION_ROOT = "app/main.cpp"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def allowed(source_folder: str, header_folder: str) -> bool:
    if source_folder == header_folder:
        return True
    if source_folder == BACKEND:
        return header_folder in ("platform", "common")
    if header_folder == BACKEND:
        return False
    source_rank = LOGIC_RANK[source_folder]
    header_rank = LOGIC_RANK[header_folder]
    # Folders of one rank are side by side, not one on top of the other.
    return header_rank < source_rank


def main() -> int:
    faults = []
    for path in sorted(SRC.rglob("*")):
        if path.suffix not in (".cpp", ".hpp") or not path.is_file():
            continue
        relative = path.relative_to(SRC).as_posix()
        folder = relative.split("/")[0]
        if folder not in LOGIC_RANK and folder != BACKEND:
            faults.append(f"src/{relative}: folder '{folder}' has no layer in scripts/check-layers.py")
            continue
        for header in INCLUDE.findall(path.read_text(encoding="utf-8")):
            header_folder = header.split("/")[0]
            if "/" not in header or not (SRC / header).is_file():
                continue  # the file's own neighbour or a generated header
            if relative == COMPOSITION_ROOT:
                continue
            if header_folder not in LOGIC_RANK and header_folder != BACKEND:
                faults.append(f"src/{relative}: includes \"{header}\" from a folder with no layer")
            elif not allowed(folder, header_folder):
                faults.append(f"src/{relative}: includes \"{header}\" from a layer above it")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
