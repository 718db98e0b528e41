#!/usr/bin/env python3
"""The architecture, checked: includes point downwards only.

FLOORS lists the rooms from the ground up. A room may include from every floor below its own, and on its own floor only what
NEIGHBOURS grants it. The other programs reach the host by what the bridge reaches it by.
"""
import os
import re
import sys

FLOORS = [
    ["Platform", "Text", "JSON"],
    ["Agents", "Configuration", "MCP"],
    ["Providers", "Worktrees"],
    ["Mesh", "Knowledge", "Canvas"],
    ["WorkManagement"],
    ["Browser", "Orchestrator", "Plugins", "Updates"],
    ["MCP/Tools"],
    ["TarvoHost"],
    ["tarvo-mcp"],
    ["tarvo", "tarvo-mesh-reply"],
]
NEIGHBOURS = {
    "Text": {"Platform"},
    "JSON": {"Platform", "Text"},
    "Configuration": {"Agents"},
    "MCP": {"Agents"},
}
# The bridge is small on purpose: it meets the wire and the ground, and no tool. So is what answers mail.
ONLY = {
    "tarvo-mcp": {"MCP", "JSON", "Platform"},
    "tarvo-mesh-reply": {"tarvo-mcp", "Mesh", "MCP", "JSON", "Text", "Platform"},
}
# Each library outside the system has one room that touches it (a second name where two rooms share the job).
LIBRARIES = {
    r"boost/": {"tarvo-mcp", "TarvoHost"},
    r"utf8proc": {"Text"},
    r"openssl/": {"Platform", "TarvoHost"},
    r"CLI/": {"tarvo"},
    r"date/": {"Platform"},
}

FLOOR_OF = {room: height for height, rooms in enumerate(FLOORS) for room in rooms}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def room_of(path):
    """The room that a path below Sources, or an include's text, lies in; None for what is no room's."""
    path = path.removeprefix("TarvoCore/")
    rooms = [room for room in FLOOR_OF if path.startswith(room + "/")]
    return max(rooms, key=len, default=None)


def complaints(root):
    for folder, _, names in os.walk(root):
        for name in sorted(names):
            if not name.endswith((".hpp", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(folder, name), root)
            room = room_of(path)
            if room is None:
                yield f"{path}: lies in no room of the table"
                continue
            with open(os.path.join(root, path), encoding="utf-8") as file:
                includes = INCLUDE.findall(file.read())
            for bracket, target in includes:
                for library, rooms in LIBRARIES.items():
                    if bracket == "<" and re.match(library, target) and room not in rooms:
                        yield f"{path}: <{target}> is touched by {', '.join(sorted(rooms))} only"
                other = room_of(target) if bracket == '"' else None
                if other is None or other == room:
                    continue
                if room in ONLY:
                    allowed = other in ONLY[room]
                else:
                    allowed = FLOOR_OF[other] < FLOOR_OF[room] or other in NEIGHBOURS.get(room, ())
                if not allowed:
                    yield f"{path}: may not include {target}"


def main():
    found = list(complaints(sys.argv[1]))
    for complaint in found:
        print(complaint)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
