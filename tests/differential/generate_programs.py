#!/usr/bin/env python3
"""Writes random MOX programs over the whole language, for comparing the interpreter's
modes with compare_modes.py: every standard function, errors inside expressions and
brackets, "try", catchers, watches, functions redefined or renamed inside loops, changes
of the dollar prefix, flow exits, deep nesting and lists with odd quoting.

generate_programs.py SEED COUNT DIR

The same SEED always writes the same programs (DIR/NNNNN.mox). Programs are small and
their loops short, so that most finish well inside the sandbox's command budget; those
that do not end with "interrupted" at the same step in every mode.
"""
import os
import random
import sys

VARS = ["a", "b", "c", "n", "s", "l", "x", "y"]
FUNCS = ["f", "g", "h"]
WORDS = ["0", "1", "2", "-3", "7", "10", "2.5", "abc", "x", "", "007", "-0", "1e3", "9223372036854775807"]
ODD = ['a{b', 'c}d', '$x', '[y]', 'a b', '"q"', 'x\\\\y', ';', '#', '{', '}', '[', ']', 'x\\ny', '\\t', '{}', '""']
OPERATORS = ["+", "-", "*", "/", "\\", "%", "<<", ">>", "<", ">", "<=", ">=", "==", "!=", "&", "|", "&&", "||"]
REFLECT = ["version", "func-count", "globals", "vars", "error", "this", "name", "args f", "body g",
           "has-func f", "has-var a", "has-global n", "dollar-prefix", "funcs", "nonsense"]


class Generator:
    def __init__(self, rng):
        self.r = rng
        self.depth = 0
        self.loop_var = 0
        # Inside the body of FUNCS[k], calls go to the functions before it only, so that
        # most programs do not recurse until the budget ends them.
        self.callable = FUNCS

    def chance(self, p):
        return self.r.random() < p

    def pick(self, items):
        return self.r.choice(items)

    def var(self):
        return self.pick(VARS)

    # -- words ---------------------------------------------------------------------------
    def literal(self):
        word = self.pick(WORDS)
        return word if word and self.chance(0.8) else "{%s}" % word

    def odd_item(self):
        item = self.pick(ODD)
        return self.pick(['"%s"' % item.replace('"', '\\"'), "{%s}" % item if item.count("{") == item.count("}") else '"%s"' % item.replace('"', '\\"')])

    def word(self):
        if self.depth > 5:
            return self.literal()
        roll = self.r.random()
        if roll < 0.3:
            return self.literal()
        if roll < 0.55:
            return "$" + self.var() if self.chance(0.85) else "${%s}" % self.var()
        if roll < 0.75:
            return "[%s]" % self.command(value=True)
        if roll < 0.85:
            return '"%s $%s"' % (self.pick(["v", "a-", "x y", ""]), self.var())
        if roll < 0.93:
            return self.list_literal()
        return self.odd_item()

    def words(self, low, high):
        return " ".join(self.word() for _ in range(self.r.randint(low, high)))

    def list_literal(self):
        items = []
        for _ in range(self.r.randint(0, 4)):
            roll = self.r.random()
            if roll < 0.5:
                items.append(self.pick(WORDS[:8]) or "{}")
            elif roll < 0.7:
                items.append("{%s %s}" % (self.pick(WORDS[:6]), self.pick(WORDS[:6])))
            elif roll < 0.85:
                items.append(self.pick(["$x", "[list a]", "{$x}", "{[set a]}"]))
            else:
                items.append(self.odd_item())
        return "{%s}" % " ".join(items)

    # -- expressions ---------------------------------------------------------------------
    def operand(self):
        roll = self.r.random()
        if roll < 0.4:
            return self.pick(["0", "1", "2", "3", "7", "10", "2.5", "0.0", "-1", "5."])
        if roll < 0.7:
            return "$" + self.var()
        if roll < 0.8 and self.depth < 5:
            self.depth += 1
            text = "[%s]" % self.command(value=True)
            self.depth -= 1
            return text
        if roll < 0.9:
            return "(%s)" % self.expression(2)
        return self.pick(["abc", "", "(", ")", "1 2", "!0", "~1", "- -3"])

    def expression(self, size=None):
        size = self.r.randint(1, 4) if size is None else size
        text = self.operand()
        for _ in range(size - 1):
            text += " %s %s" % (self.pick(OPERATORS), self.operand())
        if self.chance(0.15):
            text = self.pick(["-", "!", "~", "+"]) + text
        if self.chance(0.15):
            text = "(%s" % text if self.chance(0.5) else "(%s)" % text
        return text

    def condition(self):
        return "{%s}" % self.expression()

    # -- code ----------------------------------------------------------------------------
    def block(self, low=1, high=3):
        if self.depth > 4:
            return "{%s}" % self.command()
        self.depth += 1
        lines = [self.command() for _ in range(self.r.randint(low, high))]
        self.depth -= 1
        if self.chance(0.5):
            return "{%s}" % "; ".join(lines)
        indent = "  " * (self.depth + 1)
        return "{\n%s%s\n%s}" % (indent, ("\n" + indent).join(lines), "  " * self.depth)

    def counter(self):
        self.loop_var += 1
        return "k%d" % (self.loop_var % 4)

    def loop(self):
        roll = self.r.random()
        k = self.counter()
        bound = self.r.randint(0, 4)
        if roll < 0.3:
            return "foreach %s {%s} %s" % (k, " ".join(self.pick(WORDS[:8]) or "{}" for _ in range(bound)),
                                           self.block())
        if roll < 0.5:
            return "set %s 0; while {$%s < %d} {%s; inc %s}" % (k, k, bound, self.block()[1:-1], k)
        if roll < 0.7:
            return "for {set %s 0} {$%s < %d} {inc %s} %s" % (k, k, bound, k, self.block())
        if roll < 0.8:
            return "set %s %d; while not {$%s <= 0} {dec %s; %s}" % (k, bound, k, k, self.block()[1:-1])
        if roll < 0.9:
            return "filter %s {%s} {%s}" % (k, " ".join(str(self.r.randint(0, 5)) for _ in range(bound)),
                                            self.expression())
        return "foreach {%s} %s" % (" ".join(self.pick(WORDS[:6]) or "{}" for _ in range(bound)), self.block())

    def mid_loop_change(self):
        """A function redefined, renamed or deleted while a loop calls it."""
        f = self.pick(FUNCS)
        k = self.counter()
        change = self.pick([
            "func %s {x} {return [expr {$x * 10}]}" % f,
            "func %s {args} {return $args}" % f,
            "rename %s %s" % (f, self.pick(FUNCS)),
            "rename %s {}" % f,
            "func %s {x} {return [%s $x]}" % (f, self.pick(FUNCS)),
            "reflect dollar-prefix {print }",
            "catcher {return caught:$args}",
            "rename set setv; func set {args} {return [eval setv $args]}",
        ])
        return ("foreach %s {1 2 3} {\n  print [try {%s $%s} {reflect error}]\n  if {$%s == 2} {%s}\n}"
                % (k, f, k, k, change))

    def deep(self):
        """Nesting far beyond what the other generators reach."""
        depth = self.r.randint(10, 60)
        kind = self.r.randrange(4)
        if kind == 0:
            return "print " + "[list " * depth + "x" + "]" * depth
        if kind == 1:
            return "print [expr {" + "(" * depth + "1 + $n" + ")" * depth + "}]"
        if kind == 2:
            return "if 1 {" * depth + "print deep" + "}" * depth
        return "print [eval {" + "eval {" * depth + "quote deep $n" + "}" * depth + "}]"

    def list_reuse(self):
        """A list text read again after what it refers to changed: "$" or "[" outside braces
        are substituted at each reading, so its items come afresh every time."""
        text = self.pick(["{a $x [set y] {b c}}", '"a \\$x {b}"', "{$x$y [list p q]}",
                          "[list $x {$y} a{b}]", "{{a} \\{b $x}", "{a;b #c [quote d;e]}"])
        k = self.counter()
        return ("set l %s; foreach %s {1 2} {set x \"p$%s q\"; set y $%s\n"
                "  print [count $l] <[index $l 1]> [indexof $l a] <[slice $l 1 2]>\n"
                "  foreach it $l {write <${it}>}; print; append l $x}" % (text, k, k, k))

    def aliasing(self):
        """Values shared between variables, then changed in place, read as numbers, texts
        and lists in turn: what a value keeps of itself must follow every change."""
        start = self.pick(["007", "2.50", "-0", "1e3", '" 5"', "5.", "+3", "9223372036854775807",
                           "{1 2 3}", "{a {b c}}", '"x\\ny"', "{}", "abc", "0.1"])
        k = self.counter()
        steps = []
        for _ in range(self.r.randint(3, 7)):
            v, w = self.pick(["p", "q"]), self.pick(["p", "q"])
            steps.append(self.pick([
                "set %s $%s" % (v, w), "append %s %s" % (v, self.pick(["1", "{x y}", "$" + w])),
                "inc %s %s" % (v, self.pick(["", "0", "1.5", "-1"])), "dec %s" % v,
                "set %s [concat $%s $%s]" % (v, v, w), "set %s $%s$%s" % (v, v, w),
                "set %s [slice $%s 1]" % (v, v), "set %s [expr {$%s + 0}]" % (v, v),
                "set %s [repstr $%s 1 2]" % (v, v), "set %s [index $%s 0]" % (v, v),
                "set %s [list $%s]" % (v, v), "lmap $%s %s %s" % (v, w, v),
                "set %s [substr $%s 0 2]" % (v, v),
            ]))
            steps.append("print <${p}> <${q}> [count $%s] [expr {$%s * 2}] [length $%s] <[index $%s 1]>"
                         % (v, v, w, w))
        return "set p %s; set q $p\nforeach %s {1 2} {\n  %s\n}" % (start, k, "\n  ".join(steps))

    def grown_code(self):
        """A text grown in place by append between its uses as code, expression and list:
        whatever it keeps of its old bytes must go with each growth."""
        k = self.counter()
        pieces = self.r.sample(["quote", "$%s" % k, "x", "+", "{;print p}", "1", "{[set g]}",
                                "a{b}", "{}"], 3)
        return ("set c {}; foreach %s {1 2 3 4} {append c %s\n"
                "  print <[try {eval $c} {reflect error}]> <[try {expr $c} {reflect error}]>"
                " [count $c] <[index $c 1]>}" % (k, " ".join(pieces)))

    def function_definition(self):
        index = self.r.randrange(len(FUNCS))
        params = self.pick(["{}", "{x}", "{x y}", "{args}", "{x args}"])
        outer, self.callable = self.callable, FUNCS[:index] if self.chance(0.9) else FUNCS
        body = self.block(1, 4)
        if self.chance(0.5):
            body = body[:-1] + "; return %s}" % self.word()
        self.callable = outer
        return "func %s %s %s" % (FUNCS[index], params, body)

    def call(self):
        name = self.pick(self.callable) if self.callable else self.pick(["list", "quote", "zork"])
        return "%s %s" % (name, self.words(0, 3))

    def native(self):
        """One call of a standard function with arguments of the right shape, mostly."""
        v, w = self.var(), self.word
        table = [
            lambda: "reflect %s" % self.pick(REFLECT),
            lambda: "quote %s" % self.words(0, 3),
            lambda: "set %s %s" % (v, w()),
            lambda: "set %s" % v,
            lambda: "set global %s %s" % (v, w()),
            lambda: "set %s %s %s %s" % (v, w(), self.var(), w()),
            lambda: "local %s" % v,
            lambda: "unusedname %s" % self.pick(["", "tmp", "f"]),
            lambda: "write %s" % self.words(0, 2),
            lambda: "print %s" % self.words(0, 3),
            lambda: "eval %s" % self.block(),
            lambda: "eval {set %s} %s" % (v, w()),
            lambda: "topeval %s" % self.block(),
            lambda: "upeval %s" % self.block(),
            lambda: "downeval %s" % self.block(),
            lambda: "enveval {%s} {%s} %s" % (v, self.var(), self.block()),
            lambda: "enveval {%s} %s" % (v, self.block()),
            lambda: "jaileval %s" % self.pick(["{return [expr 6*7]}", "{set a 1; return $a}", "clean {return x}",
                                                 "{error inside}", "{print jailed}"]),
            lambda: "count %s" % w(),
            lambda: "index %s %s" % (w(), self.pick(["0", "1", "2", "-1", "$n", "abc"])),
            lambda: "indexof %s %s" % (w(), w()),
            lambda: "list %s" % self.words(0, 4),
            lambda: "append %s %s" % (v, self.words(0, 3)),
            lambda: "slice %s %s %s" % (w(), self.pick(["0", "1", "-2"]), self.pick(["1", "3", "-1", ""])),
            lambda: "subst %s" % self.pick(["{a$x b}", "{[set a] {b c}}", "{$nosuch}", w()]),
            lambda: "concat %s" % self.words(0, 3),
            lambda: "result %s" % self.pick(["", w()]),
            lambda: "expr %s" % self.condition(),
            lambda: "expr %s" % " ".join(self.operand() for _ in range(self.r.randint(1, 3))),
            lambda: "inc %s %s" % (v, self.pick(["", "2", "0.5", "-1", "abc"])),
            lambda: "dec %s %s" % (v, self.pick(["", "3", "1.5"])),
            lambda: "store %s %s" % (self.pick(["t1", "t2"]), w()),
            lambda: "read %s" % self.pick(["t1", "t2", "none"]),
            lambda: "source %s" % self.pick(["t1", "t2", "none"]),
            lambda: "char %s" % self.pick(["65", "0", "256", "-1", "$n"]),
            lambda: "charat %s %s" % (w(), self.pick(["0", "1", "-1", "$n"])),
            lambda: "codeat %s %s" % (w(), self.pick(["0", "2", "-1"])),
            lambda: "substr %s %s %s" % (w(), self.pick(["0", "1", "-1"]), self.pick(["", "2", "0", "100"])),
            lambda: "strpos %s %s %s" % (w(), self.pick(["a", "b", "", "$x"]), self.pick(["", "1"])),
            lambda: "length %s" % w(),
            lambda: "%s %s %s" % (self.pick(["trim", "ltrim", "rtrim"]), self.pick(['"  a b  "', w()]),
                                  self.pick(["", "a", '" "'])),
            lambda: "strcmp %s %s" % (w(), w()),
            lambda: "streq %s %s" % (w(), w()),
            lambda: "repstr %s %s" % (w(), self.pick(["0", "2", "3", "-1"])),
            lambda: "split %s %s" % (w(), self.pick(["", ",", "{ }", "ab"])),
            lambda: "lmap %s %s %s" % (w(), v, self.var()),
            lambda: "rand",
            lambda: "catcher %s" % self.pick(["", "{}", "{return missing:$args}", "{print missing $args}"]),
            lambda: "watch %s %s" % (v, self.pick(["{}", "{print watched}", "{inc n}", "{set %s 0}" % v])),
            lambda: "if %s %s" % (self.condition(), self.block()),
            lambda: "if not %s %s %s" % (self.condition(), self.block(), self.block()),
            lambda: "return %s" % self.pick(["", w()]),
            lambda: "error %s" % self.pick(["", "boom", w()]),
            lambda: "exit %s" % self.pick(["", "3"]),
            lambda: "try %s %s" % (self.block(), self.pick(["", "{reflect error}", self.block()])),
            lambda: "char",
            lambda: "%s" % self.pick(["zork", "zork 1 2", "{}", "[]", "\"\""]),
        ]
        return self.pick(table)()

    def command(self, value=False):
        self.depth += 1
        try:
            if self.depth > 6:
                return self.pick(["list", "set a", "expr 1", "quote x"])
            roll = self.r.random()
            if value:
                if roll < 0.75:
                    return self.native()
                if roll < 0.9:
                    return self.call()
                return "try {%s} {reflect error}" % self.command(value=True)
            if roll < 0.5:
                if self.depth == 1 and self.chance(0.4):  # an error here would end the program
                    return "try {%s} {print caught [reflect error]}" % self.native()
                return self.native()
            if roll < 0.62:
                return self.loop()
            if roll < 0.72:
                return "print [%s]" % self.command(value=True)
            if roll < 0.8:
                return self.function_definition()
            if roll < 0.87:
                return "print <[try {%s} {reflect error}]>" % self.call()
            if roll < 0.91:
                return "try %s {print caught [reflect error]}" % self.block()
            if roll < 0.95:
                return self.mid_loop_change()
            if roll < 0.965:
                return self.deep()
            if roll < 0.98:
                return self.list_reuse()
            if roll < 0.99:
                return self.grown_code()
            return self.aliasing()
        finally:
            self.depth -= 1

    def program(self):
        lines = ["set n %d; set s %s; set l %s" % (self.r.randint(0, 3), self.pick(["abc", '"a b"', "{}"]),
                                                     self.list_literal())]
        for _ in range(self.r.randint(1, 3)):
            lines.append(self.function_definition())
        for _ in range(self.r.randint(3, 12)):
            lines.append(self.command())
        # Leave the variables for the comparison to see, and the function table.
        lines.append("print [reflect vars] | [reflect funcs] | [catcher]")
        return "\n".join(lines) + "\n"


def write(seed, count, folder):
    os.makedirs(folder, exist_ok=True)
    for number in range(count):
        generator = Generator(random.Random(seed * 1000003 + number))
        with open(os.path.join(folder, "%05d.mox" % number), "w") as out:
            out.write(generator.program())


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    write(int(sys.argv[1]), int(sys.argv[2]), sys.argv[3])


if __name__ == "__main__":
    main()
