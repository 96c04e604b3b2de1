#!/usr/bin/env python3
"""Where mox spends its time on each benchmark, by kind of work.

profile.py [--mox PATH] [--plain] [--only NAME,...]

Runs each benchmark program once under `perf record` (Debian's linux-perf) and sums the
samples of every function into a few kinds of work: allocation (malloc, free, new,
delete), parsing (reading text into words), replay (running recorded forms), expressions,
values (creating, copying and converting byte strings), lists, names (variable and
function lookup), natives (the standard functions' own code) and the rest. Prints one
row per benchmark with the share of each kind in percent.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
NAMES = ["fib", "loop", "expr_float", "strbuild", "listbuild", "strfuncs", "calls_args"]

KINDS = [
    ("allocation", r"malloc|free|_int_|operator new|operator delete|cfree|realloc|calloc"
                   r"|MoxBlockStore|AllocateBuffer|ReleaseBuffer"),
    ("parsing", r"Parse|SkipSpace|SkipToCloser|Substitute(Dollar|Bracket)|IsComplete|Record"),
    ("replay", r"RunPart|RunFormCommand|RunDollar|RunBracket|RunQuoted|CodeFormOf|ListFormOf"
               r"|MoxFormsOf|dynamic_cast|__do_dyncast|EvaluateCode|EvaluateValue|RunFastCommand"
               r"|ExecuteCommand|CallNative|NativeReturned|CommandFunction|LookUpFunction"
               r"|CommandWords|RunGrowingSet|CallScriptFunction|RunValueExpression|RunSimple"
               r"|RunLoneCommand|MoxRepeatedCode|MoxRepeatedCondition|StoreResult|StoreReturn"
               r"|SimpleArgument|RaiseInBracket"),
    ("expressions", r"expr\.cpp|Unary|Binary|Single|FullExpression|EvaluateExpression|Operand"
                    r"|from_chars|strtod|Number|EvaluateToResult|MoxRunExpression|Apply"
                    r"|ExprFormOf|MoxEvaluateCondition|MoxExprResult|FormatFixed|SubstituteSlots"
                    r"|RunOnIntegers|EvaluateFormSlowly|ScaleFixed|WriteFixed"),
    ("values", r"MoxValue::|MoxBuffer|memcpy|memmove|memchr|memcmp|strlen|FromInteger"
               r"|FromDouble|snprintf|printf|to_chars|FillInteger|DecimalLength"),
    ("lists", r"MoxList::|Quoted|NeedsBraces|MoxAppendToVariable|MoxAppendInPlace|MoxListItems"
              r"|MoxKeepListItems|MoxCopyList|MoxReadList"),
    ("names", r"MoxHashMap|Probe|Hash|LookupVariable|FindVariable|FindLocalVariable"
              r"|AssignVariable|FindFunction|CreateVariable|CachedVariable|FindAndRemember"
              r"|MoxFind|PassPlainRead|ReadsPlainVariable|ReadVariable|StandardSet|LookUpSet"
              r"|MoxEnv::|PushEnv|PopEnv|IndexVariable|MoxVar::"),
    ("natives", r"MoxNative|MoxAddedValue|MoxAddToValue|namespace\)::Add$|Stopped|Passes"
                r"|ReplaceByte|TrimText|AddToVariable|IsNot|LoopVariable"),
]


def classify(symbol):
    for kind, pattern in KINDS:
        if re.search(pattern, symbol):
            return kind
    return "rest"


def profile(mox, plain, bench):
    program = os.path.join(HERE, "programs", "mox", f"{bench}.mox")
    with tempfile.TemporaryDirectory() as folder:
        data = os.path.join(folder, "perf.data")
        command = ["perf", "record", "-q", "-F", "2000", "-o", data, mox]
        command += (["--plain"] if plain else []) + [program]
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        report = subprocess.run(["perf", "report", "-i", data, "--stdio", "--no-children",
                                 "--sort", "symbol"], capture_output=True, text=True).stdout
    shares = {}
    for line in report.splitlines():
        match = re.match(r"\s*([0-9.]+)%\s+\[[.k]\]\s+(.*)", line)
        if match:
            kind = classify(match.group(2))
            shares[kind] = shares.get(kind, 0.0) + float(match.group(1))
    return shares


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--mox", default=os.path.join(HERE, "..", "build", "mox"))
    parser.add_argument("--plain", action="store_true")
    parser.add_argument("--only", help="comma-separated benchmark names")
    args = parser.parse_args()
    kinds = [kind for kind, _ in KINDS] + ["rest"]
    print("| benchmark | " + " | ".join(kinds) + " |")
    print("|" + "---|" * (len(kinds) + 1))
    for bench in args.only.split(",") if args.only else NAMES:
        shares = profile(os.path.abspath(args.mox), args.plain, bench)
        print(f"| {bench} | " + " | ".join(f"{shares.get(k, 0.0):.0f}" for k in kinds) + " |")
    return 0


if __name__ == "__main__":
    sys.exit(main())
