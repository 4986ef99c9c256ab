#!/usr/bin/env python3
"""Reads a JSON chat export with Python's own parser and prints, per message, its id and its text
as UTF-16 code units in hex (lone surrogates included), one message a line, so a test can compare
the exact strings whatever they hold. Exits 1 when the file is not valid JSON."""
import json
import sys

try:
    with open(sys.argv[1], encoding="utf-8", errors="strict") as f:
        doc = json.load(f)
except (ValueError, UnicodeDecodeError) as error:
    print("invalid: %s" % error)
    sys.exit(1)


def units(text):
    data = text.encode("utf-16-le", "surrogatepass")
    return "".join("%02x%02x" % (data[i + 1], data[i]) for i in range(0, len(data), 2))


print("chat", units(doc["chat"]["display_name"]))
for message in doc["messages"]:
    print(message["id"], units(message["text"]), units(message["sender"]["display_name"]))
