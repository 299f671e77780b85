#!/usr/bin/env python3
"""The generated result-code header and host meanings hold exactly the table's rows.

Usage: check-result-codes.py [--self-test] TABLE HEADER MEANINGS CXX
Reads the table on its own (not with the build's parser), then checks the
header's constants (names, types, values), that the header includes nothing
and compiles alone as C++11, and the host's meanings (code, text, kind).
--self-test plants differences and fails unless the check finds each.
"""
import re
import subprocess
import sys


def value_of(kind, text):
    if kind == "result":
        return float(text)
    v = int(text, 0)
    return v - (1 << 32) if v >= 1 << 31 else v  # the bit pattern read as an int


def read_table(path):
    rows = []
    for line in open(path, encoding="utf-8"):
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        fields = [f.strip() for f in line.rstrip("\n").split("|")]
        if len(fields) != 5:
            sys.exit("%s: not five fields: %r" % (path, line))
        name, value, kind, meaning, _ = fields
        rows.append((name, kind, value_of(kind, value), meaning))
    return rows


def header_constants(text):
    out = {}
    for m in re.finditer(r"^constexpr (int|double) (\w+) = (.+);$", text, re.M):
        typ, name, literal = m.groups()
        cast = re.fullmatch(r"static_cast<int>\((0x[0-9A-Fa-f]+)u\)", literal)
        if typ == "double":
            value = float(literal)
        elif cast:
            value = value_of("status", cast.group(1))
        else:
            value = int(literal)
        if name in out:
            sys.exit("header: %s twice" % name)
        out[name] = (typ, value)
    return out


def meaning_entries(text, constants):
    out = {}
    for block in re.finditer(r"const Meaning k([A-Z]\w*)\[\] = \{\n(.*?)\n\};", text, re.S):
        kind = block.group(1).lower()
        for m in re.finditer(r'^\s*\{(.+?), "(.*)"\},$', block.group(2), re.M):
            expr, meaning = m.groups()
            e = re.fullmatch(r"(-?)(\w+)|static_cast<long long>\((\w+)\)", expr)
            if not e:
                sys.exit("meanings: not a code: %s" % expr)
            name = e.group(2) or e.group(3)
            code = constants[name][1]
            code = -code if e.group(1) else int(code)
            out[name] = (kind, code, meaning)
    return out


def check(rows, header_text, meanings_text):
    """The ways the generated text departs from the rows."""
    failures = []
    constants = header_constants(header_text)
    want = {name: ("double" if kind == "result" else "int", value) for name, kind, value, _ in rows}
    if constants != want:
        failures.append("header constants %r, table %r" % (constants, want))
    if re.search(r"^\s*#\s*include", header_text, re.M):
        failures.append("the header includes something")
    entries = meaning_entries(meanings_text, constants)
    want_meanings = {}
    for name, kind, value, meaning in rows:
        if meaning:
            want_meanings[name] = (kind, -value if kind == "command" else int(value), meaning)
    if entries != want_meanings:
        failures.append("host meanings %r, table %r" % (entries, want_meanings))
    return failures


def self_test(rows, header_text, meanings_text):
    """Each planted difference between table and generated text is found."""
    name, kind, value, meaning = rows[-1]
    plants = {
        "a row the outputs lack": rows + [("kPlanted", "status", -99, "planted")],
        "a changed value": rows[:-1] + [(name, kind, value + 1, meaning)],
        "a changed meaning": rows[:-1] + [(name, kind, value, meaning + " (changed)")],
        "a command row read as a status row": [
            (n, "status" if k == "command" else k, v, m) for n, k, v, m in rows],
    }
    missed = [what for what, planted in plants.items() if not check(planted, header_text, meanings_text)]
    planted_header = header_text + "constexpr int kOnlyInTheHeader = -98;\n"
    if not check(rows, planted_header, meanings_text):
        missed.append("a constant only in the header")
    if not check(rows, "#include <string>\n" + header_text, meanings_text):
        missed.append("an include in the header")
    planted_meanings = meanings_text.replace("const Meaning kStatus[] = {\n",
                                             'const Meaning kStatus[] = {\n    {kOk, "only in the host"},\n')
    if not check(rows, header_text, planted_meanings):
        missed.append("a meaning only in the host")
    for what in missed:
        print("FAIL: the check does not see", what)
    print("self-test: %d plants" % (len(plants) + 3))
    return 1 if missed else 0


def main():
    args = sys.argv[1:]
    testing = args[:1] == ["--self-test"]
    if testing:
        args = args[1:]
    table, header, meanings, cxx = args[:4]
    rows = read_table(table)
    header_text = open(header, encoding="utf-8").read()
    meanings_text = open(meanings, encoding="utf-8").read()
    if testing:
        return self_test(rows, header_text, meanings_text)
    failures = check(rows, header_text, meanings_text)
    compiled = subprocess.run([cxx, "-std=c++11", "-pedantic-errors", "-Wall", "-Wextra", "-Werror", "-fsyntax-only",
                               "-x", "c++", "-include", header, "/dev/null"], capture_output=True, text=True)
    if compiled.returncode != 0:
        failures.append("the header does not compile alone as C++11:\n" + compiled.stderr)
    for f in failures:
        print("FAIL:", f)
    print("%d rows checked against the header and the host's meanings" % len(rows))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
