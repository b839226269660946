#!/usr/bin/env python3
"""Sorts the sources of the libraries and suites into unity translation units.

Usage: OrvexUnityGroups.py <batch size> <project root> <alone list>
                           (library|suite|fuzz <list file> <unit folder> <output file>)...

Each <list file> holds one target's source paths, one a line, in the target's
order; <alone list> the paths that must compile alone. A library's sources
are cut, in their order, into runs of at most <batch size> files that can
share a translation unit, so its file-scope registrations run in the order
its files were listed. A suite's file joins the first unit that can take it
(its tests do not depend on one another's order, and fewer, larger units emit
the inline code they share, the test framework's and the engine headers',
fewer times). Each unit becomes <unit folder>/unit_<n>.cpp, which includes
its files (rewritten only when its text changes). A line of <output file> is
"<unit>|<source>|<source>..." per unit, in the target's order. The fuzz
targets (fuzz/) are sorted as a suite's files, but the entry points each of
them defines do not count: their units name them after each file's target.

A unit is one translation unit, so names declared at file scope in one of its
files are seen by every later one. A file joins a unit only when
  - the two declare no file-scope name (function, variable, type, alias,
    macro, using-declaration) in common, whatever namespace it is in: a name
    in an anonymous namespace clashes with the same name of a neighbour, and
    one in a named namespace makes the neighbour's unqualified uses
    ambiguous (the same using-declaration in both is allowed);
  - it opens with file-scope `using namespace` every namespace that the
    unit's files before it open (a directive leaks into every later file of
    the unit); it may open more only when none of the names it looks up is
    declared at global scope by an earlier file, or by a header one reads,
    unless the file reads that declaration itself (the namespace's entity
    of the name would meet the global one in its lookups);
  - they define the same macros ahead of an #include (such a macro changes
    what the header declares, and a header is read once a unit);
  - the file before it leaves no other macro defined at its end (the macro
    would rewrite the later file's uses of its name; a macro the file
    undefines again, an X-macro around a list it includes, is its own);
  - neither declares a name that a suite header (tests/, fuzz/) included by
    the other looks up: the header is read once a unit, and the neighbour's
    name would clash with, or take, the header's lookup. A file included
    without a guard is read again by each includer, so what it declares
    counts as the includer's own.
A file that declares, outside every named namespace, a name that a project
header declares at global scope shares no unit with a file that reads the
header: its own entity of that name would make the header's ambiguous for
the neighbour, or take the neighbour's calls. It compiles alone when it reads
such a header itself (its own overload of the header's function). In a suite
every such name counts; in a library only names of internal linkage (static,
or in an anonymous namespace), since its other functions, variables and
types outside a named namespace define what its headers declare. The scan is lexical (comments, literals and
preprocessor lines removed, braces followed); a clash it cannot see is
settled by listing the file in cmake/OrvexUnityAlone.cmake.
"""

import os
import re
import sys

TOKEN = re.compile(r"[A-Za-z_][A-Za-z0-9_]*|::|->|\.\.\.|[0-9][0-9A-Za-z_.']*|\S")
KEYWORDS = {
    "alignas", "auto", "bool", "char", "class", "const", "constexpr", "consteval", "constinit", "decltype",
    "double", "enum", "explicit", "extern", "float", "friend", "inline", "int", "long", "mutable", "namespace",
    "noexcept", "operator", "override", "private", "protected", "public", "register", "return", "short", "signed",
    "sizeof", "static", "static_assert", "struct", "template", "thread_local", "typedef", "typename", "union",
    "unsigned", "using", "virtual", "void", "volatile", "final", "requires", "concept", "true", "false", "nullptr",
}


def strip_source(text):
    """Removes comments and literals; returns (code, macros defined, macros defined ahead of an #include)."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if c == "/" and i + 1 < n and text[i + 1] == "/":
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif c == "/" and i + 1 < n and text[i + 1] == "*":
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            out.append(" ")
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            k = text.find("(", i + 2)
            delim = ")" + text[i + 2:k] + '"'
            j = text.find(delim, k)
            i = n if j < 0 else j + len(delim)
            out.append('""')
        elif c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            out.append('""' if c == '"' else "0")
        else:
            out.append(c)
            i += 1
    code = "".join(out)
    lines = []
    macros = set()
    early = set()
    pending = set()
    left = set()
    joined = re.sub(r"\\\n", " ", code)
    for line in joined.split("\n"):
        stripped = line.strip()
        if stripped.startswith("#"):
            directive = stripped[1:].strip()
            m = re.match(r"define\s+([A-Za-z_][A-Za-z0-9_]*)", directive)
            u = re.match(r"undef\s+([A-Za-z_][A-Za-z0-9_]*)", directive)
            if m:
                macros.add(m.group(1))
                pending.add(m.group(1))
                left.add(m.group(1))
            elif u:
                left.discard(u.group(1))
            elif directive.startswith("include"):
                early |= pending
            lines.append("")
        else:
            lines.append(line)
    return "\n".join(lines), macros, early, left


def skip_template_header(tokens):
    if not tokens or tokens[0] != "template":
        return tokens
    depth = 0
    for k in range(1, len(tokens)):
        if tokens[k] == "<":
            depth += 1
        elif tokens[k] == ">":
            depth -= 1
            if depth == 0:
                return skip_template_header(tokens[k + 1:])
    return []


def is_name(token):
    return re.match(r"[A-Za-z_][A-Za-z0-9_]*$", token) is not None and token not in KEYWORDS


def skip_macro_calls(tokens):
    """Drops leading calls of function-like macros (ORVEX_IMPLEMENT_CLASS(...), written without ';')."""
    while len(tokens) > 1 and re.match(r"[A-Z][A-Z0-9_]*$", tokens[0]) and tokens[1] == "(":
        depth = 0
        for k in range(1, len(tokens)):
            if tokens[k] == "(":
                depth += 1
            elif tokens[k] == ")":
                depth -= 1
                if depth == 0:
                    tokens = tokens[k + 1:]
                    break
        else:
            return []
    return tokens


def drop_gnu_attributes(tokens):
    """Removes __attribute__((...)) wherever it stands in a declaration."""
    out = []
    k = 0
    while k < len(tokens):
        if tokens[k] == "__attribute__" and k + 1 < len(tokens) and tokens[k + 1] == "(":
            depth = 0
            for j in range(k + 1, len(tokens)):
                if tokens[j] == "(":
                    depth += 1
                elif tokens[j] == ")":
                    depth -= 1
                    if depth == 0:
                        break
            k = j + 1
            continue
        out.append(tokens[k])
        k += 1
    return out


def declared_name(head, has_body):
    """The file-scope name a declaration head (tokens ahead of its '{' or ';') declares, or None."""
    head = drop_gnu_attributes(skip_template_header(skip_macro_calls(head)))
    while head and head[0] in ("[", "alignas"):
        # attributes: [[...]]
        depth = 0
        for k, t in enumerate(head):
            if t in ("[", "("):
                depth += 1
            elif t in ("]", ")"):
                depth -= 1
                if depth == 0 and (k + 1 >= len(head) or head[k + 1] not in ("[", "(")):
                    head = head[k + 1:]
                    break
        else:
            return None
    if not head:
        return None
    if head[0] == "using":
        if len(head) > 2 and head[1] == "namespace":
            return None
        if len(head) > 1 and is_name(head[1]) and "=" in head:
            return head[1]
        # using ns::Name; may be repeated
        return None
    if head[0] in ("static_assert", "extern") and (len(head) < 2 or head[1] != "const"):
        if head[0] == "static_assert" or (len(head) > 1 and head[1] == '""'):
            return None
    if head[0] == "typedef":
        names = [t for t in head if is_name(t)]
        if "(" in head:
            # typedef R (*Name)(...)
            k = head.index("(")
            for t in head[k:]:
                if is_name(t):
                    return t
        return names[-1] if names else None
    for k, t in enumerate(head):
        if t in ("struct", "class", "union", "enum") and (k == 0 or head[k - 1] not in ("(", ",", "<")):
            rest = head[k + 1:]
            while rest and rest[0] in ("class", "struct"):
                rest = rest[1:]
            if rest and is_name(rest[0]) and (len(rest) == 1 or rest[1] in (":", "final", "{")) or (
                    rest and is_name(rest[0]) and has_body):
                return rest[0]
            if has_body and (not rest or rest[0] == ":"):
                # an anonymous type (enum : uint32_t { ... }): its enumerators
                # are what it declares (scan)
                return None
            break
    depth = 0
    for k, t in enumerate(head):
        if t == "<":
            depth += 1
        elif t == ">":
            depth = max(0, depth - 1)
        elif t == "(" and depth == 0:
            if k == 0:
                return None
            name = head[k - 1]
            if not is_name(name) or name.isupper() or (k >= 2 and head[k - 2] == "::"):
                # a macro (TEST, TEST_F, ...), an operator or a member defined out of line
                return None
            if not has_body and "=" not in head[:k]:
                # a declaration only: redeclaring a function is allowed
                return None
            return name
        elif t in ("=", "[", "{") and depth == 0:
            name = head[k - 1] if k > 0 else None
            return name if name and is_name(name) and not (k >= 2 and head[k - 2] == "::") else None
    last = head[-1]
    if is_name(last) and len(head) > 1 and not (len(head) >= 2 and head[-2] == "::"):
        return last
    return None


def block_of(head):
    """What a '{' after <head> at file scope opens: "function", "type" or "init"."""
    depth = 0
    for t in skip_template_header(skip_macro_calls(head)):
        if t == "<":
            depth += 1
        elif t == ">":
            depth = max(0, depth - 1)
        elif depth == 0 and t == "(":
            return "function"
        elif depth == 0 and t == "=":
            return "init"
        elif t in ("struct", "class", "union", "enum"):
            return "type"
    return "function"


class Scan:
    """What a source declares at file scope."""

    def __init__(self, names, usings, early, left):
        self.names = names  # file-scope names and macros
        self.usings = usings  # namespaces opened with `using namespace`
        self.early = early  # macros defined ahead of an #include
        self.left = left  # macros still defined at the end of the file
        self.outside = set()  # names declared outside every named namespace
        self.internal = set()  # of those, the ones of this file alone (see scan)
        self.declarations = {}  # name -> entity of a `using ns::name;`
        self.header_tokens = set()  # names a suite's own headers that it includes look up
        self.visible = set()  # names the project headers it reads declare outside a named namespace
        self.clashing = set()  # of its own names, those a header's name must not meet (sort_target)
        self.lookups = set()  # names its code may look up unqualified


def scan(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        code, macros, early, left = strip_source(f.read())
    tokens = TOKEN.findall(code)
    # Macros set ahead of an #include are compared as a whole (part of the unit key).
    # (Those are the same for every file of a unit.)
    # A macro the file undefines again is its own: only one still defined at
    # its end reaches a neighbour (and closes the unit, Unit.open).
    found = Scan(left - early, set(), early, left - early)
    names = found.names
    usings = found.usings
    # scope stack: "named" for a named namespace, "anonymous" for an anonymous
    # one, "open" for extern "C", False for any other block
    stack = []

    def declare(name, head):
        names.add(name)
        if "named" in stack:
            return
        found.outside.add(name)
        # A name of internal linkage: in an anonymous namespace or static. (A
        # library's functions, variables and types of external linkage outside
        # a named namespace define what its headers declare; were they other
        # entities of the same name, the unit would not compile.)
        if "anonymous" in stack or "static" in head:
            found.internal.add(name)

    statement = []
    analysed = False
    block_kind = []  # for each open non-namespace block at file scope: "function", "type" or "init"
    i = 0
    while i < len(tokens):
        t = tokens[i]
        at_file_scope = all(stack)
        if t == "{":
            if at_file_scope:
                # a registration macro written without ';' may lead the statement
                statement = skip_macro_calls(statement)
                if statement and (statement[0] == "namespace" or statement[:2] == ["extern", '""']):
                    if statement[0] != "namespace":
                        stack.append("open")
                    else:
                        stack.append("named" if len(statement) > 1 else "anonymous")
                    statement = []
                    analysed = False
                    i += 1
                    continue
                if not analysed:
                    name = declared_name(statement, True)
                    if name:
                        declare(name, statement)
                    analysed = True
                    block_kind.append(block_of(statement))
                    for enumerator in unscoped_enumerators(statement, tokens, i):
                        declare(enumerator, statement)
                else:
                    block_kind.append("init")
            stack.append(False)
        elif t == "}":
            if stack:
                was_namespace = stack.pop()
                if all(stack):
                    if was_namespace:
                        statement = []
                        analysed = False
                    else:
                        kind = block_kind.pop() if block_kind else "function"
                        if kind == "function":
                            statement = []
                            analysed = False
                        elif kind == "type":
                            # declarators may follow the body: struct X { ... } s_X;
                            statement = ["}"]
                        else:
                            statement = ["}skip"]
        elif at_file_scope:
            if t == ";":
                statement = skip_macro_calls(statement)
                if statement[:2] == ["using", "namespace"]:
                    usings.add("".join(statement[2:]))
                elif statement[:1] == ["using"] and "=" not in statement and "::" in statement:
                    # using ns::name; makes the name visible to every later
                    # file of the unit; the same declaration twice is harmless
                    found.declarations[statement[-1]] = "".join(statement[1:])
                elif statement[:1] == ["}"]:
                    for k in range(1, len(statement)):
                        after = statement[k + 1] if k + 1 < len(statement) else ";"
                        if is_name(statement[k]) and after in (",", ";", "=", "[") and statement[k - 1] != "::":
                            declare(statement[k], statement)
                elif not analysed:
                    name = declared_name(statement, False)
                    if name:
                        declare(name, statement)
                        for later in later_declarators(statement):
                            declare(later, statement)
                statement = []
                analysed = False
            else:
                statement.append(t)
        i += 1
    take_includes(path, found)
    return found


def unscoped_enumerators(head, tokens, at):
    """The enumerators of an unscoped enum whose body opens at tokens[at]: names of the enclosing scope."""
    head = skip_macro_calls(head)
    if "enum" not in head:
        return []
    k = head.index("enum")
    if k + 1 < len(head) and head[k + 1] in ("class", "struct"):
        return []
    names = []
    depth = 0
    expect = True
    for t in tokens[at + 1:]:
        if t in ("(", "[", "{"):
            depth += 1
        elif t in (")", "]"):
            depth = max(0, depth - 1)
        elif t == "}":
            if depth == 0:
                break
            depth -= 1
        elif t == "," and depth == 0:
            expect = True
            continue
        if expect and depth == 0 and is_name(t):
            names.append(t)
        expect = False
    return names


def later_declarators(head):
    """The names after the first of a declaration of several: int a = 1, b, c[2];"""
    names = []
    depth = 0
    for k, t in enumerate(head):
        if t in ("(", "[", "{", "<"):
            depth += 1
        elif t in (")", "]", "}", ">"):
            depth = max(0, depth - 1)
        elif t == "," and depth == 0 and k + 1 < len(head) and is_name(head[k + 1]):
            after = head[k + 2] if k + 2 < len(head) else ";"
            if after in ("=", ",", ";", "[", "{"):
                names.append(head[k + 1])
    return names


INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"]+)"', re.M)
GUARDED = re.compile(r"^[ \t]*#[ \t]*(?:pragma[ \t]+once|ifndef[ \t]+\w+[ \t]*\n[ \t]*#[ \t]*define)", re.M)
project_root = os.getcwd()
scanned = {}


def lookup_tokens(code):
    """The names a text may look up unqualified (not after '.', '->' or '::')."""
    tokens = TOKEN.findall(code)
    return {t for k, t in enumerate(tokens)
            if is_name(t) and t not in KEYWORDS and not (k and tokens[k - 1] in (".", "->", "::"))}


def take_includes(path, found):
    """What the files a source includes from its own folder bring into a unit.

    A file without an include guard is read again by each file of the unit
    that includes it, so what it declares counts as the includer's own. A
    guarded header of the suites (tests/, fuzz/) is read once a unit, and a
    neighbour's file-scope name that it uses would take or clash with the
    header's lookup, so the names it looks up are kept apart."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    for name in INCLUDE.findall(text):
        included = resolve_include(path, name)
        if not included:
            continue
        with open(included, encoding="utf-8", errors="replace") as f:
            header = f.read()
        guarded = GUARDED.search(header) is not None
        relative = os.path.relpath(included, project_root)
        if guarded and not relative.startswith(("tests" + os.sep, "fuzz" + os.sep)):
            continue
        if included not in scanned:
            scanned[included] = None  # an include cycle reads it once
            scanned[included] = (scan(included), lookup_tokens(strip_source(header)[0]))
        if scanned[included] is None:
            continue
        inner, tokens = scanned[included]
        if guarded:
            found.header_tokens |= tokens | inner.header_tokens
        else:
            found.names |= inner.names
            found.outside |= inner.outside
            found.internal |= inner.internal
            found.header_tokens |= inner.header_tokens


def resolve_include(path, name):
    """The project file an #include "<name>" of <path> reads, or None."""
    for base in (os.path.dirname(path), os.path.join(project_root, "tests"), project_root):
        included = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(included):
            return included
    return None


included_by = {}


def guarded_includes(path):
    """The guarded project headers a file reads, through every include."""
    if path in included_by:
        return included_by[path] or set()
    included_by[path] = None  # an include cycle reads it once
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    found = set()
    for name in INCLUDE.findall(text):
        included = resolve_include(path, name)
        if not included:
            continue
        with open(included, encoding="utf-8", errors="replace") as f:
            if GUARDED.search(f.read()) is not None:
                found.add(included)
        found |= guarded_includes(included)
    included_by[path] = found
    return found


header_outside = {}


def visible_header_names(path):
    """Names the project headers a file reads declare outside every named namespace.

    (A file without an include guard is read by each includer; what it
    declares is the includer's own, Scan.names.)"""
    names = set()
    for header in guarded_includes(path):
        if header not in header_outside:
            header_outside[header] = scan(header).outside
        names |= header_outside[header]
    return names


def include_path(root, path):
    relative = os.path.relpath(path, root)
    return path if relative.startswith("..") else relative


class Unit:
    def __init__(self, key, found, path):
        self.key = key  # None for a file compiled alone
        self.visible = set(found.visible)
        self.clashing = set(found.clashing)
        self.globals = found.outside | found.visible  # names at global scope the unit declares or reads
        self.widened = False  # a file opened namespaces the ones before it did not
        self.names = set(found.names)
        self.header_tokens = set(found.header_tokens)
        self.declarations = dict(found.declarations)
        self.open = not found.left
        self.members = [path]

    def takes(self, key, found, size):
        if self.key is None or key is None or not self.open or len(self.members) >= size:
            return False
        # The same macros ahead of an #include. A file may open namespaces
        # the files before it do not (its directive reaches only the files
        # after it) if no name it looks up is declared at global scope by
        # the unit where the file alone would not see it: the namespace's
        # entity of that name would meet the neighbour's in its lookups
        # (ambiguous, or another overload taken). Never the other way round.
        usings, early = key
        if early != self.key[1] or not self.key[0] <= usings:
            return False
        if (usings != self.key[0] or self.widened) and usings and (
                found.lookups & self.globals) - found.visible - found.names:
            return False
        if self.names & found.names or self.names & found.declarations.keys() or found.names & self.declarations.keys():
            return False
        if self.names & found.header_tokens or found.names & self.header_tokens:
            return False
        if self.clashing & found.visible or found.clashing & self.visible:
            return False
        return all(self.declarations[k] == v for k, v in found.declarations.items() if k in self.declarations)

    def add(self, found, path):
        usings = frozenset(found.usings)
        self.widened = self.widened or usings != self.key[0]
        self.key = (usings, self.key[1])
        self.globals |= found.outside | found.visible
        self.names |= found.names
        self.visible |= found.visible
        self.clashing |= found.clashing
        self.header_tokens |= found.header_tokens
        self.declarations.update(found.declarations)
        # a macro still defined at the end of a file would reach the files
        # after it, which may use its name for something else
        self.open = not found.left
        self.members.append(path)


# The entry points every fuzz target defines; a unit of fuzz targets gives
# each file's its own names (fuzz/CMakeLists.txt), so they never meet.
FUZZ_ENTRY_POINTS = {"LLVMFuzzerTestOneInput", "LLVMFuzzerInitialize"}


def sort_target(size, root, kind, list_file, folder, out_file):
    with open(list_file, encoding="utf-8") as f:
        paths = [line.strip() for line in f if line.strip()]
    units = []
    for path in paths:
        found = scan(path)
        if kind == "fuzz":
            for names in (found.names, found.outside, found.internal):
                names -= FUZZ_ENTRY_POINTS
        # A file that declares, outside every named namespace, a name that a
        # project header declares at global scope would make that name
        # ambiguous for a neighbour including the header (or take its calls):
        # it shares no unit with a file that reads such a header (Unit.takes),
        # and compiles alone when it reads one itself (its own overload of the
        # header's function). A library's own functions of external linkage
        # define what its headers declare, so there only its names of
        # internal linkage count.
        found.visible = visible_header_names(path)
        if kind == "fuzz":
            found.visible -= FUZZ_ENTRY_POINTS
        with open(path, encoding="utf-8", errors="replace") as f:
            found.lookups = lookup_tokens(strip_source(f.read())[0])
        found.clashing = found.internal if kind == "library" else found.outside
        clash = found.clashing & found.visible
        key = None if clash or path in alone else (frozenset(found.usings), frozenset(found.early))
        # A library's files stay in their order; a suite's file joins the
        # first unit that takes it.
        candidates = units[-1:] if kind == "library" else units
        unit = next((u for u in candidates if u.takes(key, found, size)), None)
        if unit:
            unit.add(found, path)
        else:
            units.append(Unit(key, found, path))
    os.makedirs(folder, exist_ok=True)
    with open(out_file, "w", encoding="utf-8") as out:
        for number, unit in enumerate(units):
            unit_path = os.path.join(folder, f"unit_{number}.cpp")
            # Paths below the project root are included relative to it (the
            # suites have the root on their include path), so the units read
            # the same in every clone and a compiler cache shared by clones
            # in other folders still hits.
            text = "// Generated by cmake/OrvexUnityGroups.py.\n" + "".join(
                f'#include "{include_path(root, p)}"\n' for p in unit.members)
            try:
                with open(unit_path, encoding="utf-8") as f:
                    same = f.read() == text
            except OSError:
                same = False
            if not same:
                with open(unit_path, "w", encoding="utf-8") as f:
                    f.write(text)
            out.write("|".join([unit_path] + unit.members) + "\n")


alone = set()


def main():
    global project_root
    size = int(sys.argv[1])
    project_root = os.path.abspath(sys.argv[2])
    with open(sys.argv[3], encoding="utf-8") as f:
        alone.update(line.strip() for line in f if line.strip())
    targets = sys.argv[4:]
    for k in range(0, len(targets), 4):
        sort_target(size, sys.argv[2], *targets[k:k + 4])


if __name__ == "__main__":
    main()
