"""vantrel-panel-check against a Debian userland laid out as a panel, and
against copies of it with one fault each: the checker must pass the good
one, fail exactly the line that names each fault that keeps the plug-in
from loading or working (exit code 1), warn on exactly the line of a limit
(no GB18030: exit code 3), and refuse a bad command line (exit code 2).

    panel_check_test.py CASE --checker FILE --plugin FILE --debian-root DIR
        --runtime-lib FILE... --same-abi-program FILE --other-abi-program FILE --work DIR
"""
import argparse
import importlib.machinery
import importlib.util
import os
import re
import shutil
import subprocess
import sys

ROW = re.compile(r"^(ok|WARN|FAIL)\s{2,}(\S+(?: \S+)*)\s{2,}")


def load_checker(path):
    sys.dont_write_bytecode = True  # nothing written next to the source
    loader = importlib.machinery.SourceFileLoader("panel_check", path)
    spec = importlib.util.spec_from_loader("panel_check", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


def mirror(source, dest):
    """dest as a tree of its own folders whose files link to source's (links stay links)."""
    for folder, dirs, names in os.walk(source):
        inside = os.path.relpath(folder, source)
        os.makedirs(os.path.join(dest, inside), exist_ok=True)
        for name in names + [d for d in dirs if os.path.islink(os.path.join(folder, d))]:
            path = os.path.join(folder, name)
            target = os.path.join(dest, inside, name)
            if os.path.islink(path):
                os.symlink(os.readlink(path), target)
            else:
                os.symlink(os.path.relpath(path, os.path.dirname(target)), target)


def real_copy(root, inside):
    """Replaces a linked file of the panel copy by a file of its own; returns its path."""
    path = os.path.join(root, inside)
    data = open(os.path.realpath(path), "rb").read()
    os.unlink(path)
    with open(path, "wb") as f:
        f.write(data)
    return path


def patch_dynstr(checker, path, old, new):
    """Rewrites names in the dynamic string table of one file (same length, every match)."""
    assert len(old) == len(new)
    with open(path, "rb") as f:
        section = checker.ELFFile(f).get_section_by_name(".dynstr")
        start, size = section["sh_offset"], section["sh_size"]
    data = bytearray(open(path, "rb").read())
    table = bytes(data[start:start + size])
    assert old in table, f"{old!r} not in {path}"
    data[start:start + size] = table.replace(old, new)
    open(path, "wb").write(bytes(data))


def find_in(root, name):
    for folder, _, names in os.walk(root):
        if name in names:
            return os.path.relpath(os.path.join(folder, name), root)
    raise AssertionError(f"{name} not in {root}")


# Each fault: what it does to the panel copy, and the checks that must fail
# for a plug-in of the C++11 and of the old string ABI.
def fault_none(ctx):
    pass


def fault_libc_version(ctx):
    # The version the plug-in needs of the C library, renamed in a copy of it.
    version = max(ctx.plugin.needed_versions["libc.so.6"], key=ctx.checker.version_key)
    patch_dynstr(ctx.checker, real_copy(ctx.root, find_in(ctx.root, "libc.so.6")),
                 b"\0" + version.encode() + b"\0", b"\0" + "GLIBC_0.0".ljust(len(version), "0").encode() + b"\0")


def fault_libstdcxx_old_abi(ctx):
    # A C++ library without the C++11 string layout, as one built before GCC 5.
    patch_dynstr(ctx.checker, real_copy(ctx.root, find_in(ctx.root, "libstdc++.so.6")), b"__cxx11", b"__cxy11")


def fault_runtime_other_abi(ctx):
    shutil.copy(ctx.args.other_abi_program, os.path.join(ctx.root, "opt/tavo/runtime-other-abi"))


def fault_float_abi(ctx):
    path = real_copy(ctx.root, find_in(ctx.root, "libc.so.6"))
    data = bytearray(open(path, "rb").read())
    flags = int.from_bytes(data[36:40], "little")  # e_flags of a 32-bit ELF header
    flags ^= ctx.checker.EF_ARM_ABI_FLOAT_HARD | ctx.checker.EF_ARM_ABI_FLOAT_SOFT
    data[36:40] = flags.to_bytes(4, "little")
    open(path, "wb").write(bytes(data))


def fault_classkit_missing(ctx):
    classkit = ctx.checker.Elf(os.path.join(ctx.root, "opt/tavo/libclasskit.so.1"))
    name = next(n for n, v, _ in ctx.plugin.imports if v is None and "CString" in n and (n, None) in classkit.exports)
    ctx.missing = name
    patch_dynstr(ctx.checker, real_copy(ctx.root, "opt/tavo/libclasskit.so.1"),
                 b"\0" + name.encode() + b"\0", b"\0_Y" + name[2:].encode() + b"\0")


def fault_no_gb18030(ctx):
    gconv = os.path.dirname(os.path.join(ctx.root, find_in(ctx.root, "gconv-modules")))
    for folder, _, names in os.walk(gconv):
        for name in names:
            path = os.path.join(folder, name)
            if name == "gconv-modules.cache":
                os.unlink(path)
            elif name == "gconv-modules" or name.endswith(".conf"):
                lines = open(os.path.realpath(path), encoding="latin-1").readlines()
                os.unlink(path)
                with open(path, "w", encoding="latin-1") as f:
                    f.writelines(line for line in lines if "GB18030" not in line)


def fault_missing_library(ctx):
    os.unlink(os.path.join(ctx.root, "opt/tavo/libhistorystore.so.1"))


def fault_no_gconv(ctx):
    # A panel image without any iconv modules.
    for folder, dirs, _ in os.walk(ctx.root):
        for name in list(dirs):
            if name == "gconv":
                shutil.rmtree(os.path.join(folder, name))
                dirs.remove(name)


def fault_gb18030_module_missing(ctx):
    # Listed, but the module itself is not on the panel.
    os.unlink(os.path.join(ctx.root, find_in(ctx.root, "GB18030.so")))


def fault_missing_library_no_gb18030(ctx):
    fault_missing_library(ctx)
    fault_no_gb18030(ctx)


GB = {"iconv GB18030"}
HISTORY = {"library libhistorystore.so.1"}
CASES = {
    #  name                       doctoring                        fails (C++11 plug-in)          fails (old-ABI)            warns
    "debian":                   (fault_none,                     set(),                         set(),                     set()),
    "libc-version":             (fault_libc_version,             {"versions libc.so.6"},        {"versions libc.so.6"},    set()),
    "libstdcxx-old-abi":        (fault_libstdcxx_old_abi,        {"versions libstdc++.so.6"},   set(),                     set()),
    "runtime-other-abi":        (fault_runtime_other_abi,        {"string ABI"},                {"string ABI"},            set()),
    "float-abi":                (fault_float_abi,                {"float ABI"},                 {"float ABI"},             set()),
    "classkit-missing":         (fault_classkit_missing,         {"class-library symbols"},     {"class-library symbols"}, set()),
    "missing-library":          (fault_missing_library,          HISTORY,                       HISTORY,                   set()),
    "no-gb18030":               (fault_no_gb18030,               set(),                         set(),                     GB),
    "no-gconv":                 (fault_no_gconv,                 set(),                         set(),                     GB),
    "gb18030-module-missing":   (fault_gb18030_module_missing,   set(),                         set(),                     GB),
    "missing-library-no-gb18030": (fault_missing_library_no_gb18030, HISTORY,                   HISTORY,                   GB),
}

# Command lines the checker must refuse with exit code 2 (PLUGIN and ROOT
# stand for the real ones).
USAGE_CASES = {
    "usage-no-root": ["PLUGIN"],
    "usage-no-plugin-file": ["ROOT/no-such-plugin.so.1", "ROOT"],
    "usage-no-root-folder": ["PLUGIN", "ROOT/no-such-folder"],
    "usage-unknown-option": ["--no-such-option", "PLUGIN", "ROOT"],
}


class Context:
    pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("case", choices=sorted(CASES) + sorted(USAGE_CASES))
    parser.add_argument("--checker", required=True)
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--debian-root", required=True)
    parser.add_argument("--runtime-lib", action="append", default=[])
    parser.add_argument("--same-abi-program", required=True)
    parser.add_argument("--other-abi-program", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()

    ctx = Context()
    ctx.args = args
    ctx.checker = load_checker(args.checker)
    ctx.plugin = ctx.checker.Elf(args.plugin)
    ctx.root = os.path.join(args.work, f"panel-{args.case}")
    shutil.rmtree(ctx.root, ignore_errors=True)
    # A panel's folders: the Debian userland's libraries and iconv modules
    # (no headers), and the runtime's folder with its libraries and a program.
    for folder in ("lib", "usr/lib"):
        mirror(os.path.join(args.debian_root, folder), os.path.join(ctx.root, folder))
    runtime = os.path.join(ctx.root, "opt/tavo")
    os.makedirs(runtime)
    for lib in args.runtime_lib:
        soname = ctx.checker.Elf(lib).soname or os.path.basename(lib)
        shutil.copy(lib, os.path.join(runtime, soname))
    shutil.copy(args.same_abi_program, os.path.join(runtime, "runtime"))

    if args.case in USAGE_CASES:
        argv = [a.replace("PLUGIN", args.plugin).replace("ROOT", ctx.root) for a in USAGE_CASES[args.case]]
        run = subprocess.run([sys.executable, args.checker] + argv, capture_output=True, text=True)
        print(run.stdout, run.stderr, sep="")
        problems = []
        if run.returncode != 2:
            problems.append(f"exit code {run.returncode}, expected 2")
        if "verdict:" in run.stdout:
            problems.append("a verdict was printed for a bad command line")
        if not run.stderr.strip():
            problems.append("nothing said on stderr")
        if problems:
            print("panel check test", args.case, "failed:", "; ".join(problems))
            return 1
        shutil.rmtree(ctx.root, ignore_errors=True)
        return 0

    doctor, fails_new, fails_old, warns = CASES[args.case]
    doctor(ctx)
    expected = fails_old if ctx.plugin.string_abi() == "old" else fails_new

    run = subprocess.run([sys.executable, args.checker, args.plugin, ctx.root], capture_output=True, text=True)
    print(run.stdout, run.stderr, sep="")
    rows = {}
    for line in run.stdout.splitlines():
        match = ROW.match(line)
        if match:
            rows[match.group(2)] = (match.group(1), line)
    problems = []
    if len(rows) < 10:
        problems.append(f"only {len(rows)} check lines")
    failed = {check for check, (outcome, _) in rows.items() if outcome == "FAIL"}
    warned = {check for check, (outcome, _) in rows.items() if outcome == "WARN"}
    if failed != expected:
        problems.append(f"failing checks {sorted(failed)}, expected {sorted(expected)}")
    if warned != warns:
        problems.append(f"warning checks {sorted(warned)}, expected {sorted(warns)}")
    # 1: will not load or work; 3: loads, with a limit; 0: every check passes.
    want_code, want_verdict = (1, "verdict: FAIL") if expected else ((3, "verdict: WARN") if warns else (0, "verdict: PASS"))
    if run.returncode != want_code:
        problems.append(f"exit code {run.returncode}, expected {want_code}")
    verdict = run.stdout.strip().splitlines()[-1] if run.stdout.strip() else ""
    if not verdict.startswith(want_verdict):
        problems.append(f"last line '{verdict}', expected it to begin '{want_verdict}'")
    if warns and not expected and "non-ASCII" not in verdict:
        problems.append(f"the verdict does not say what the limit is: '{verdict}'")
    if getattr(ctx, "missing", None):
        row = rows.get("class-library symbols", ("ok", ""))[1]
        if "CString" not in row:
            problems.append(f"the class-library line does not name the missing operation: {row}")
    if problems:
        print("panel check test", args.case, "failed:", "; ".join(problems))
        return 1
    shutil.rmtree(ctx.root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
