"""The command line every test script shares."""

import argparse


def run_case(description, namespace, make_rig, label, required=(), after=None):
    """The command line of a test script: runs the case it names, one of the
    script's case_* functions, on a rig of the built tools, then after(rig)."""
    cases = {name[5:].replace("_", "-"): fn for name, fn in namespace.items() if name.startswith("case_")}
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("case", choices=sorted(cases))
    for option in ("--host", "--plugin", "--platform") + tuple(required):
        parser.add_argument(option, required=True)
    parser.add_argument("--emulator", action="append", default=[],
                        help="the emulator's program, then each of its arguments (repeated)")
    parser.add_argument("--work", default=None)
    args = parser.parse_args()
    rig = make_rig(args)
    try:
        cases[args.case](rig)
        if after:
            after(rig)
    finally:
        rig.close()
    print("%s %s: passed" % (label, args.case))
