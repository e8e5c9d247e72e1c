#!/usr/bin/env python3
"""Writes a canonical dump of XML files as Python's ElementTree reads them.

Usage: etree_dump.py LIST OUTDIR. LIST holds one path per line; the dump of
line i goes to OUTDIR/i.txt (or OUTDIR/i.err when ElementTree rejects the
file). Names keep their prefixes as written (ElementTree's {uri}local names
are mapped back), namespace declarations appear as xmlns attributes, and only
an element's leading text is kept: the form the engine's parser gives. The
engine skips a document type declaration without reading it, so the internal
subset is cut out here too: ElementTree would otherwise add the attribute
defaults it declares.
"""
import re
import sys
import xml.etree.ElementTree as ET

XML_NS = "http://www.w3.org/XML/1998/namespace"


def escape(s):
    return s.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t").replace("\r", "\\r")


def raw_name(name, scope, attribute):
    if not name.startswith("{"):
        return name
    uri, local = name[1:].split("}", 1)
    if uri == XML_NS:
        return "xml:" + local
    prefix = scope.get(uri)
    if prefix is None:
        return local
    return prefix + ":" + local if prefix else local


def dump(path):
    parser = ET.XMLPullParser(events=("start", "end", "start-ns"))
    with open(path, "rb") as f:
        data = f.read()
    data = re.sub(rb"<!DOCTYPE[^\[>]*\[.*?\]\s*>", b"", data, count=1, flags=re.S)
    parser.feed(data)
    parser.close()
    scopes = {}
    pending = []
    stack = [{}]
    root = None
    for event, item in parser.read_events():
        if event == "start-ns":
            pending.append(item)
        elif event == "end":
            stack.pop()
        else:
            scope = dict(stack[-1])
            declared = []
            for prefix, uri in pending:
                scope[uri] = prefix
                declared.append(("xmlns:" + prefix if prefix else "xmlns", uri))
            pending = []
            scopes[id(item)] = (scope, declared)
            stack.append(scope)
            if root is None:
                root = item
    out = []

    def walk(e):
        scope, declared = scopes[id(e)]
        out.append("E " + raw_name(e.tag, scope, False))
        attributes = [(raw_name(k, scope, True), v) for k, v in e.attrib.items()] + declared
        for k, v in sorted(attributes):
            v = v.replace("\t", " ").replace("\n", " ").replace("\r", " ")
            out.append("A " + escape(k) + "=" + escape(v))
        text = (e.text or "").strip(" \t\r\n")
        if text:
            out.append("T " + escape(text))
        for child in e:
            walk(child)
        out.append("/")

    walk(root)
    return "\n".join(out) + "\n"


def main():
    with open(sys.argv[1]) as f:
        paths = [line.rstrip("\n") for line in f if line.strip()]
    for i, path in enumerate(paths):
        try:
            text = dump(path)
            name = "%s/%d.txt" % (sys.argv[2], i)
        except Exception as e:
            text = str(e)
            name = "%s/%d.err" % (sys.argv[2], i)
        with open(name, "w", encoding="utf-8") as f:
            f.write(text)


if __name__ == "__main__":
    main()
