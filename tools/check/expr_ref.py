#!/usr/bin/env python3
"""An independent evaluator of the GPU program expression language, and the
check of the engine's evaluator against it.

  expr_ref.py --harness <expression-harness> [--count N] [--seed S]
      generates N random well-typed programs (depth up to 6: every operator,
      swizzles, constructors, casts, assignments, variables of every type and
      size) with random variable values, runs them through the harness and
      compares each result with this evaluator's: base types and counts
      equal, bools and ints exact, floats bit for bit (any NaN matches any
      NaN). Exit 1 on a difference.
  expr_ref.py --eval <text> [name=<type> <components>...]...
      prints this evaluator's value of one text.

The parser here is precedence climbing over the grammar's levels (loosest
first: assignment, && || together, == !=, < <= > >=, + -, * /, prefix
! - and casts, then swizzles); all binary operators group from the left.
Arithmetic is numpy int32 and float32; casts, NaN, broadcasting and the left
copy follow the language's rules. Only Debian's python3 and python3-numpy.
"""
import argparse
import operator
import os
import random
import subprocess
import sys
import tempfile

import numpy as np

NONE, BOOL, INT, FLOAT = 0, 1, 2, 3
AND, OR, EQ, NE, LT, LE, GT, GE, NOT, NEG, PLUS, MINUS, MUL, DIV = range(14)
INT_MIN = -2147483648
BINARY = {"&&": AND, "&": AND, "||": OR, "|": OR, "==": EQ, "!=": NE, "<": LT, "<=": LE, ">": GT,
          ">=": GE, "+": PLUS, "-": MINUS, "*": MUL, "/": DIV}
LEVEL = {AND: 2, OR: 2, EQ: 3, NE: 3, LT: 4, LE: 4, GT: 4, GE: 4, PLUS: 5, MINUS: 5, MUL: 6, DIV: 6}
SYMBOL = {AND: "&&", OR: "||", EQ: "==", NE: "!=", LT: "<", LE: "<=", GT: ">", GE: ">=", PLUS: "+",
          MINUS: "-", MUL: "*", DIV: "/"}
VECTORS = {}
for n in (2, 3, 4):
    VECTORS["vec%d" % n] = (FLOAT, n)
    VECTORS["ivec%d" % n] = (INT, n)
    VECTORS["uvec%d" % n] = (INT, n)
    VECTORS["bvec%d" % n] = (BOOL, n)
ARITHMETIC = {PLUS: operator.add, MINUS: operator.sub, MUL: operator.mul}
CASTS = {"(float)": FLOAT, "(int)": INT, "(bool)": BOOL}
KEYWORDS = {"true", "false", "return"} | set(VECTORS)


class Value:
    def __init__(self, type_=NONE, count=0, slots=None):
        self.type = type_
        self.count = count
        self.slots = list(slots) if slots else [0, 0, 0, 0]

    def copy(self):
        return Value(self.type, self.count, self.slots)


def f32_bits(x):
    return int(np.float32(x).view(np.uint32))


def bits_f32(b):
    return np.uint32(b).view(np.float32)


def signed(b):
    return b - (1 << 32) if b & 0x80000000 else b


def component(v, i):
    """Component i of v in its own type."""
    b = v.slots[i]
    if v.type == BOOL:
        return b & 0xFF
    if v.type == INT:
        return np.int32(signed(b))
    return bits_f32(b)


def convert(v, i, compute):
    c = component(v, i)
    if compute == "truth":
        return bool(c != 0)
    if compute == BOOL:
        return int(c)
    if compute == INT:
        return np.int32(int(c))
    if v.type == INT:
        return np.float32(c)
    return np.float32(c)


def combine(op, compute, a, b):
    """(result bits) of one pair of converted components."""
    if op == AND:
        return int(a and b)
    if op == OR:
        return int(a or b)
    if op <= GE:
        if compute == FLOAT:
            a, b = float(a), float(b)
        else:
            a, b = int(a), int(b)
        return int({EQ: a == b, NE: a != b, LT: a < b, LE: a <= b, GT: a > b, GE: a >= b}[op])
    with np.errstate(all="ignore"):
        if op != DIV:
            r = ARITHMETIC[op](a, b)  # numpy int32 wraps, float32 rounds
        elif compute == FLOAT:
            r = a / b
        elif b == 0:
            r = 0
        elif a == INT_MIN and b == -1:
            r = INT_MIN
        else:
            q = abs(int(a)) // abs(int(b))
            r = q if (a < 0) == (b < 0) else -q
    return f32_bits(r) if compute == FLOAT else int(r) & 0xFFFFFFFF


def elementwise(op, compute, left, right, n):
    out = Value(BOOL if op <= GE else compute, n)
    if left.count == 0:
        return out
    last_l = left.count - 1
    last_r = max(right.count - 1, 0)
    for i in range(n):
        out.slots[i] = combine(op, compute, convert(left, min(i, last_l), compute),
                               convert(right, min(i, last_r), compute))
    return out


def binary(op, left, right):
    n = max(left.count, right.count)
    if op in (AND, OR):
        compute = "truth"
    elif EQ <= op <= GE:
        compute = max(left.type, right.type)
        if compute not in (BOOL, INT, FLOAT):
            return left.copy()
    elif PLUS <= op <= DIV:
        compute = max(left.type, right.type)
        if compute not in (INT, FLOAT):
            return left.copy()
    else:
        return Value()
    if left.type not in (BOOL, INT, FLOAT) or right.type not in (BOOL, INT, FLOAT):
        return left.copy()
    return elementwise(op, compute, left, right, n)


def unary(op, v):
    if op == NOT and v.type in (BOOL, INT, FLOAT):
        out = Value(BOOL, v.count)
        for i in range(v.count):
            c = component(v, i)
            out.slots[i] = int(float(c) == 0.0) if v.type == FLOAT else int(int(c) == 0)
        return out
    if op == NEG and v.type == INT:
        return Value(INT, v.count, [(-signed(v.slots[i])) & 0xFFFFFFFF if i < v.count else 0 for i in range(4)])
    if op == NEG and v.type == FLOAT:
        return Value(FLOAT, v.count, [v.slots[i] ^ 0x80000000 if i < v.count else 0 for i in range(4)])
    return v.copy()


def cast(type_, v):
    out = Value(type_, 1)
    if v.type in (BOOL, INT, FLOAT):
        c = component(v, 0)
        if type_ == BOOL:
            out.slots[0] = int(c) if v.type == BOOL else int(c != 0)
        elif type_ == INT:
            if v.type == FLOAT:
                f = float(c)
                out.slots[0] = (int(f) if -2147483648.0 <= f < 2147483648.0 else INT_MIN) & 0xFFFFFFFF
            else:
                out.slots[0] = int(c) & 0xFFFFFFFF
        else:
            out.slots[0] = f32_bits(np.float32(c))
    elif type_ == FLOAT:
        out.slots[0] = f32_bits(0.0)
    return out


# --- tree ------------------------------------------------------------------

class Node:
    def __init__(self, kind, **fields):
        self.kind = kind
        self.__dict__.update(fields)


def evaluate(node, table):
    k = node.kind
    if k == "const":
        return node.value.copy()
    if k == "var":
        return table.get(node.name, Value()).copy()
    if k == "assign":
        v = evaluate(node.value, table)
        entry = table.get(node.name, Value()).copy()
        if node.mask is None:
            entry = v.copy()
        else:
            for i, index in enumerate(node.mask):
                entry.slots[index] = v.slots[i]
        table[node.name] = entry
        return entry.copy()
    if k == "swizzle":
        v = evaluate(node.operand, table)
        out = Value(v.type, len(node.letters))
        for i, index in enumerate(node.letters):
            out.slots[i] = v.slots[index]
        return out
    if k == "cast":
        return cast(node.type, evaluate(node.operand, table))
    if k == "vector":
        out = Value(node.type, len(node.args))
        for i, arg in enumerate(node.args):
            out.slots[i] = evaluate(arg, table).slots[0]
        return out
    if k == "binary":
        left = evaluate(node.left, table)
        right = evaluate(node.right, table)
        return binary(node.op, left, right)
    if k == "unary":
        return unary(node.op, evaluate(node.operand, table))
    raise ValueError(k)


def run_program(statements, table):
    value = Value()
    for statement in statements:
        value = evaluate(statement, table)
    return value


# --- scanner and parser ------------------------------------------------------

def scan(text):
    tokens = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if c in " \t\n":
            i += 1
            continue
        if c.isdigit():
            j = i
            while j < n and text[j].isdigit():
                j += 1
            if j + 1 < n and text[j] == "." and text[j + 1].isdigit():
                k = j + 1
                while k < n and text[k].isdigit():
                    k += 1
                tokens.append(("float", np.float32(float(text[i:k]))))
                i = k + 1 if k < n and text[k] == "f" else k
            else:
                tokens.append(("int", min(int(text[i:j]), 2147483647)))
                i = j
            continue
        if c.isalpha() or c == "_":
            j = i
            while j < n and text[j] == "_":
                j += 1
            if j < n and text[j].isascii() and text[j].isalpha():
                while j < n and text[j].isascii() and (text[j].isalnum() or text[j] == "_"):
                    j += 1
                word = text[i:j]
                if word in ("true", "false"):
                    tokens.append(("bool", int(word == "true")))
                elif word in KEYWORDS:
                    tokens.append((word, None))
                else:
                    tokens.append(("ident", word[:127]))
                i = j
                continue
        if c == "." and i + 1 < n and text[i + 1] in "xyzw":
            j = i + 1
            while j < n and j - i <= 4 and text[j] in "xyzw":
                j += 1
            tokens.append(("swz", ["xyzw".index(ch) for ch in text[i + 1:j]]))
            i = j
            continue
        matched = False
        for word in ("(float)", "(int)", "(bool)", "==", "!=", ">=", "<=", "&&", "||", ">", "<", "&", "|", "!",
                     "-", "+", "*", "/", ";", "=", "(", ")", ","):
            if text.startswith(word, i):
                tokens.append((word, None))
                i += len(word)
                matched = True
                break
        if not matched:
            i += 1  # echoed and skipped
    tokens.append(("$end", None))
    return tokens


class ParseError(Exception):
    pass


class Parser:
    def __init__(self, text):
        self.tokens = scan(text)
        self.i = 0

    def peek(self, k=0):
        return self.tokens[min(self.i + k, len(self.tokens) - 1)]

    def take(self, kind=None):
        token = self.peek()
        if kind is not None and token[0] != kind:
            raise ParseError("expected %s, got %s" % (kind, token[0]))
        self.i += 1
        return token

    def program(self):
        statements = [self.expression(2)]
        while self.peek()[0] == ";":
            self.take()
            if self.peek()[0] not in (";", "$end"):
                statements.append(self.expression(2))
        self.take("$end")
        return statements

    def expression(self, min_level):
        left = self.prefix()
        while True:
            kind = self.peek()[0]
            op = BINARY.get(kind)
            if op is None or LEVEL[op] < min_level:
                return left
            self.take()
            right = self.expression(LEVEL[op] + 1)
            left = Node("binary", op=op, left=left, right=right)

    def prefix(self):
        kind = self.peek()[0]
        if kind == "!":
            self.take()
            return Node("unary", op=NOT, operand=self.prefix())
        if kind == "-":
            self.take()
            return Node("unary", op=NEG, operand=self.prefix())
        if kind in CASTS:
            self.take()
            return Node("cast", type=CASTS[kind], operand=self.prefix())
        node = self.primary()
        while self.peek()[0] == "swz":
            node = Node("swizzle", operand=node, letters=self.take()[1])
        return node

    def primary(self):
        kind, value = self.take()
        if kind == "bool":
            return Node("const", value=Value(BOOL, 1, [value, 0, 0, 0]))
        if kind == "int":
            return Node("const", value=Value(INT, 1, [value & 0xFFFFFFFF, 0, 0, 0]))
        if kind == "float":
            return Node("const", value=Value(FLOAT, 1, [f32_bits(value), 0, 0, 0]))
        if kind == "ident":
            if self.peek()[0] == "=":
                self.take()
                return Node("assign", name=value, mask=None, value=self.expression(2))
            if self.peek()[0] == "swz" and self.peek(1)[0] == "=":
                mask = self.take()[1]
                self.take()
                return Node("assign", name=value, mask=mask, value=self.expression(2))
            return Node("var", name=value)
        if kind == "(":
            node = self.expression(2)
            self.take(")")
            return node
        if kind in VECTORS:
            type_, count = VECTORS[kind]
            self.take("(")
            args = [self.expression(2)]
            for _ in range(count - 1):
                self.take(",")
                args.append(self.expression(2))
            self.take(")")
            return Node("vector", type=type_, args=args)
        raise ParseError("unexpected %s" % kind)


# --- random programs -----------------------------------------------------

TYPE_WORD = {BOOL: "bool", INT: "int", FLOAT: "float"}
VECTOR_WORD = {BOOL: "bvec", INT: "ivec", FLOAT: "vec"}


def random_component(rng, type_):
    if type_ == BOOL:
        return rng.randint(0, 1)
    if type_ == INT:
        return rng.choice([0, 1, 2, 3, -1, -7, 100, 65536, 2147483647, INT_MIN, rng.randint(-1000, 1000),
                           rng.randint(INT_MIN, 2147483647)]) & 0xFFFFFFFF
    return f32_bits(np.float32(rng.choice([0.0, -0.0, 1.0, 0.5, -2.5, 3.0e38, -3.0e38, 1e-40, float("inf"),
                                            float("nan"), rng.uniform(-100, 100),
                                            rng.uniform(-1e6, 1e6)])))


def random_value(rng, type_, count):
    v = Value(type_, count)
    for i in range(count):
        v.slots[i] = random_component(rng, type_)
    return v


def literal(rng, type_):
    if type_ == BOOL:
        return rng.choice(["true", "false"])
    if type_ == INT:
        return str(rng.choice([0, 1, 2, 3, 7, 10, 255, 65536, 2147483647, 16777217, rng.randint(0, 100000)]))
    x = np.float32(rng.choice([0.0, 1.0, 0.5, 2.25, 1e-3, 3.0e38, 16777216.0, rng.uniform(0, 1000)]))
    return np.format_float_positional(x, unique=True, trim="0")


class Generator:
    """Texts of a given static type and count. Each is (form, text, ends), the form telling how it may
    stand as an operand and `ends` whether the text ends with a swizzle.

    A swizzle right after the right operand of a binary operator splits the parse: the swizzle may take
    that operand or the whole binary expression. When a tighter operator follows, the two readings only
    meet as whole expressions, and the rules' preference numbers pick the tighter operator's rule, so
    `a <= b.x + c` is ((a <= b).x) + c. The texts keep clear of that: an operand that ends with a
    swizzle is put in parentheses when it is a binary operator's left operand."""

    def __init__(self, rng, variables):
        self.rng = rng
        self.variables = variables  # name -> (type, count)
        self.fresh = 0

    def leaf(self, type_, count):
        rng = self.rng
        names = [n for n, tc in self.variables.items() if tc == (type_, count)]
        if names and rng.random() < 0.7:
            return "atom", rng.choice(names), False
        if count == 1:
            return "atom", literal(rng, type_), False
        return "atom", "%s%d(%s)" % (VECTOR_WORD[type_], count,
                                    ", ".join(literal(rng, type_) for _ in range(count))), False

    @staticmethod
    def operand(generated, allowed):
        form, text, ends = generated
        return (text, ends) if form in allowed else ("(" + text + ")", False)

    def gen(self, type_, count, depth):
        rng = self.rng
        if depth <= 0 or rng.random() < 0.15:
            return self.leaf(type_, count)
        choices = ["swizzle", "leaf"]
        if count > 1:
            choices.append("vector")
        if count == 1:
            choices.append("cast")
        if type_ == BOOL:
            choices += ["compare", "compare", "logic", "not"]
        else:
            choices += ["arith", "arith", "neg"]
        if rng.random() < 0.1:
            choices.append("assign")
        kind = rng.choice(choices)
        d = depth - 1
        if kind == "leaf":
            return self.leaf(type_, count)
        if kind == "swizzle":
            width = rng.randint(1, 4)
            letters = "".join(rng.choice("xyzw"[:width] if rng.random() < 0.8 else "xyzw") for _ in range(count))
            text, _ = self.operand(self.gen(type_, width, d), ("atom", "swizzle"))
            return "swizzle", text + "." + letters, True
        if kind == "vector":
            args = [self.gen(type_, 1, d)[1] for _ in range(count)]
            word = VECTOR_WORD[type_] if not (type_ == INT and rng.random() < 0.3) else "uvec"
            return "atom", "%s%d(%s)" % (word, count, ", ".join(args)), False
        if kind == "cast":
            # A cast's operand followed by a swizzle is ambiguous: only atoms stand bare.
            text, _ = self.operand(self.gen(rng.choice([BOOL, INT, FLOAT]), 1, d), ("atom",))
            return "prefix", "(%s)" % TYPE_WORD[type_] + text, False
        if kind in ("not", "neg"):
            inner = self.gen(rng.choice([BOOL, INT, FLOAT]) if kind == "not" else type_, count, d)
            text, ends = self.operand(inner, ("atom", "swizzle", "prefix"))
            return "prefix", ("!" if kind == "not" else "-") + text, ends
        if kind == "assign":
            self.fresh += 1
            value = self.gen(type_, count, d)
            return "assign", "t%d = %s" % (self.fresh, value[1]), value[2]
        if kind == "logic":
            op = rng.choice([AND, OR])
            left = self.gen(BOOL, count, d)
            right = self.gen(BOOL, count if rng.random() < 0.7 else 1, d)
        elif kind == "compare":
            op = rng.choice([EQ, NE, LT, LE, GT, GE])
            operand_type = rng.choice([BOOL, INT, FLOAT])
            left = self.gen(operand_type, count, d)
            right = self.gen(operand_type, count if rng.random() < 0.7 else 1, d)
        else:
            op = rng.choice([PLUS, MINUS, MUL, DIV])
            left = self.gen(type_, count, d)
            right = self.gen(type_, count if rng.random() < 0.7 else 1, d)
            if rng.random() < 0.3:
                left, right = right, left
        level = LEVEL[op]
        bare_left = not left[2] and (left[0] in ("atom", "swizzle", "prefix") or (
            left[0].startswith("binary") and int(left[0][6:]) >= level))
        bare_right = right[0] in ("atom", "swizzle", "prefix") or (
            right[0].startswith("binary") and int(right[0][6:]) > level)
        lt = left[1] if bare_left else "(" + left[1] + ")"
        rt = right[1] if bare_right else "(" + right[1] + ")"
        return "binary%d" % level, "%s %s %s" % (lt, SYMBOL[op], rt), bare_right and right[2]

    def program(self, depth):
        rng = self.rng
        type_ = rng.choice([BOOL, BOOL, INT, FLOAT])
        count = rng.choice([1, 1, 2, 3, 4])
        statements = []
        if rng.random() < 0.2:
            self.fresh += 1
            name = "s%d" % self.fresh
            t2, c2 = rng.choice([BOOL, INT, FLOAT]), rng.randint(1, 4)
            statements.append("%s = %s" % (name, self.gen(t2, c2, depth - 1)[1]))
            self.variables[name] = (t2, c2)
        if rng.random() < 0.1 and self.variables:
            name = rng.choice(sorted(self.variables))
            t2, c2 = self.variables[name]
            width = rng.randint(1, 4)
            mask = "".join(rng.sample("xyzw", width))
            statements.append("%s.%s = %s" % (name, mask, self.gen(t2, width, depth - 1)[1]))
        statements.append(self.gen(type_, count, depth)[1])
        return (";" if rng.random() < 0.5 else "; ").join(statements) + (";" if rng.random() < 0.1 else "")


def check(harness, count, seed):
    rng = random.Random(seed)
    cases = []
    for _ in range(count):
        variables = {}
        for k in range(8):
            variables["v%d" % k] = (rng.choice([BOOL, INT, FLOAT]), rng.randint(1, 4))
        values = {name: random_value(rng, *tc) for name, tc in variables.items()}
        text = Generator(rng, dict(variables)).program(rng.randint(1, 6))
        cases.append((values, text))
    base = os.environ.get("ORVEX_TEST_TMP")
    if base:
        os.makedirs(base, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=base) as folder:
        cases_path = os.path.join(folder, "cases.txt")
        results_path = os.path.join(folder, "results.txt")
        with open(cases_path, "w") as f:
            for values, text in cases:
                f.write("case\n")
                for name, v in values.items():
                    f.write("var %s %d %d %s\n" % (name, v.type, v.count, " ".join("%08x" % s for s in v.slots)))
                f.write("text %s\n" % text)
        subprocess.run([harness, cases_path, results_path], check=True, stdout=subprocess.DEVNULL)
        with open(results_path) as f:
            results = [line.split() for line in f]
    if len(results) != len(cases):
        print("harness gave %d results for %d cases" % (len(results), len(cases)))
        return 1
    failures = 0
    for (values, text), result in zip(cases, results):
        expected = run_program(Parser(text).program(), {n: v.copy() for n, v in values.items()})
        parsed, type_, n = int(result[0]), int(result[1]), int(result[2])
        slots = [int(s, 16) for s in result[3:7]]
        same = parsed == 1 and type_ == expected.type and n == expected.count
        if same:
            for a, b in zip(slots, expected.slots):
                if a != b and not (type_ == FLOAT and np.isnan(bits_f32(a)) and np.isnan(bits_f32(b))):
                    same = False
        if not same:
            failures += 1
            if failures <= 20:
                print("differs: %s" % text)
                print("  engine:    parsed %d type %d count %d slots %s" % (parsed, type_, n, result[3:7]))
                print("  reference: type %d count %d slots %s" % (
                    expected.type, expected.count, ["%08x" % s for s in expected.slots]))
    print("%d of %d programs agree" % (len(cases) - failures, len(cases)))
    return 1 if failures else 0


def parse_value(text):
    words = text.split()
    type_ = {"none": NONE, "bool": BOOL, "int": INT, "float": FLOAT}[words[0]]
    v = Value(type_, len(words) - 1)
    for i, w in enumerate(words[1:5]):
        v.slots[i] = f32_bits(np.float32(float(w))) if type_ == FLOAT else int(w, 0) & 0xFFFFFFFF
    return v


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--harness")
    parser.add_argument("--count", type=int, default=5000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--eval", nargs="+")
    args = parser.parse_args()
    if args.eval:
        table = {}
        for item in args.eval[1:]:
            name, value = item.split("=", 1)
            table[name] = parse_value(value)
        v = run_program(Parser(args.eval[0]).program(), table)
        print(v.type, v.count, " ".join("%08x" % s for s in v.slots))
        return 0
    if not args.harness:
        parser.error("--harness or --eval is needed")
    return check(args.harness, args.count, args.seed)


if __name__ == "__main__":
    sys.exit(main())
