"""The outside commands the project's scripts run, and the Debian package of
tools/install-deps that brings each.

A script is a file under tests/ or tools/ ending in .py, .sh or .bash, or one
whose first line starts it with python or a shell. Its commands are found
without running it:

  - Python: the program of each subprocess call (run, call, check_call,
    check_output, Popen, getoutput, getstatusoutput), os.system, os.popen,
    os.exec* and os.spawn*: the first word of a literal list (or of a name
    assigned one in the same function or at module level), a literal
    string (a shell line when the call takes one), and the lines of
    `bash -c`, `sh -c` and `python3 -c` arguments;
  - shell: the command word of every simple command (after assignments,
    redirections, reserved words and wrappers such as env, sudo, timeout,
    setsid, taskset, xargs and find's -exec), in command substitutions
    too, and the Python of a `python3 - <<'END'` here-document.

A word that is expanded ($variable), a relative path (the project's own
programs) and a function of the same script are not outside commands; an
absolute path counts as its last component. What cannot be read that way is
skipped: the scanner misses some commands, it does not invent any.

A command is provided when it is a shell builtin or a program of
debootstrap's minimal Debian 12 root (MINIMAL_ROOT), or when PROVIDERS names
the package that brings it and tools/install-deps lists that package. The
table is the project's knowledge and stays true on a machine where nothing
is installed yet; a new command needs a row, and its package the list.
"""

import ast
import os
import re

# Shell builtins and reserved words of bash and dash.
BUILTINS = set("""
    . : [ [[ alias bg bind break builtin caller cd command compgen complete continue declare dirs disown echo
    enable eval exec exit export false fc fg getopts hash help history jobs kill let local logout mapfile popd
    printf pushd pwd read readarray readonly return set shift shopt source suspend test times trap true type
    typeset ulimit umask unalias unset wait
""".split())

# Programs of debootstrap's minimal Debian 12 root (variant minbase): its
# essential and required packages (coreutils, findutils, grep, sed, mawk,
# diffutils, gzip, tar, util-linux, debianutils, perl-base, dpkg, apt, ...).
MINIMAL_ROOT = set("""
    apt-get awk base64 basename bash cat chmod chown chroot cksum cmp comm cp csplit cut date dd df diff diff3
    dirname dpkg dpkg-query du env expand expr factor fallocate find flock fmt fold getconf getent getopt grep
    egrep fgrep gunzip gzip head hostname id install ionice join kill ln logger ls mawk md5sum mkdir mkfifo mknod
    mktemp more mount mountpoint mv nice nl nohup nproc numfmt od paste perl pr printenv readlink realpath rev rm
    rmdir run-parts runuser script sdiff sed seq setsid sh dash sha1sum sha224sum sha256sum sha384sum sha512sum
    shred shuf sleep sort split stat stdbuf stty sum sync tac tail tar taskset tee tempfile timeout touch tr
    truncate tsort tty umount uname unexpand uniq unlink unshare users wc which whoami xargs yes zcat
""".split())

# Command -> the package of tools/install-deps that brings it, directly or
# through its dependencies (imagemagick's convert is imagemagick-6.q16's,
# mono-mcs brings the mono runtime).
PROVIDERS = {
    "python3": "python3",
    "cmake": "cmake",
    "ctest": "cmake",
    "mcs": "mono-mcs",
    # the VR plug-in signer check's test chains (tools/vr-sign)
    "openssl": "openssl",
    "mono": "mono-mcs",
    "convert": "imagemagick",
    "identify": "imagemagick",
    "pngcheck": "pngcheck",
    "vpxdec": "vpx-tools",
    "curl-config": "libcurl4-openssl-dev",
    "exrheader": "openexr",
    "djpeg": "libjpeg-turbo-progs",
    "xz": "xz-utils",
    "Xvfb": "xvfb",
    "xwininfo": "x11-utils",
    "xdotool": "xdotool",
    "xwd": "x11-apps",
    "vulkaninfo": "vulkan-tools",
    "glslangValidator": "glslang-tools",
    "spirv-val": "spirv-tools",
    "spirv-dis": "spirv-tools",
    "vkd3d-compiler": "vkd3d-compiler",
    "sox": "sox",
    "soxi": "sox",
    "ss": "iproute2",
    "ip": "iproute2",
}

# Scripts that neither a test nor a README command runs, and what they run
# besides: each says what it needs and installs it itself.
DEVELOPER_TOOLS = {
    # Runs on the developer's machine, as root: clones with git, makes the
    # root with debootstrap (installed with apt-get when missing).
    "tools/fresh-check": {"git", "debootstrap"},
    # Runs in the developer's checkout: names the commit its figures come from.
    "tools/bench": {"git"},
}

SUBPROCESS_CALLS = {"run", "call", "check_call", "check_output", "Popen", "getoutput", "getstatusoutput"}
SHELL_LINE_CALLS = {"getoutput", "getstatusoutput"}
# Wrappers whose argument after their options (and operands) is itself a
# command: the options that take a value, and the number of operands.
WRAPPERS = {
    "env": ({"-u", "--unset", "-C", "--chdir", "-S"}, 0),
    "sudo": ({"-u", "-g", "-C", "-D", "-h", "-p", "-U", "-r", "-t"}, 0),
    "nohup": (set(), 0),
    "setsid": (set(), 0),
    "stdbuf": ({"-i", "-o", "-e"}, 0),
    "nice": ({"-n"}, 0),
    "ionice": ({"-c", "-n"}, 0),
    "exec": ({"-a"}, 0),
    "command": (set(), 0),
    "builtin": (set(), 0),
    "xargs": ({"-a", "-d", "-E", "-I", "-L", "-n", "-P", "-s"}, 0),
    "runuser": ({"-u", "-g", "-G"}, 0),
    "timeout": ({"-s", "-k"}, 1),
    "taskset": (set(), 1),
    "chroot": (set(), 1),
}
RESERVED_THEN_COMMAND = {"if", "then", "else", "elif", "while", "until", "do", "!", "{", "time"}
RESERVED_ALONE = {"fi", "done", "esac", "}", "in", "((arithmetic))"}
ASSIGNMENT = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*(\[[^]]*\])?\+?=")
REDIRECTION = re.compile(r"^[0-9]*(>>|>&|<&|<>|>\||>|<<<|<)(.*)$")
HEREDOC = re.compile(r"<<-?\s*(['\"]?)([A-Za-z_][A-Za-z0-9_]*)\1")
PYTHON_BEFORE_HEREDOC = re.compile(r"(^|[\s(;|&])(/usr/bin/)?python3?(\s|$)")


class Finding:
    """One outside command of a script: the command, the script and line."""

    def __init__(self, command, path, line):
        self.command, self.path, self.line = command, path, line

    def __repr__(self):
        return "%s:%d: %s" % (self.path, self.line, self.command)


def install_deps_packages(path):
    """The package names of tools/install-deps' PACKAGES array."""
    text = open(path, encoding="utf-8").read()
    body = re.search(r"^PACKAGES=\((.*?)^\)", text, re.S | re.M)
    if body is None:
        raise ValueError("no PACKAGES=( ... ) list in " + path)
    packages = []
    for line in body.group(1).splitlines():
        packages += line.split("#", 1)[0].split()
    return packages


def script_kind(path):
    """"python", "shell" or None."""
    if path.endswith(".py"):
        return "python"
    if path.endswith((".sh", ".bash")):
        return "shell"
    try:
        with open(path, "rb") as file:
            first = file.readline(200)
    except OSError:
        return None
    if not first.startswith(b"#!"):
        return None
    interpreter = first[2:].decode("utf-8", "replace").split()
    if interpreter and os.path.basename(interpreter[0]) == "env" and len(interpreter) > 1:
        interpreter = interpreter[1:]
    name = os.path.basename(interpreter[0]) if interpreter else ""
    if name.startswith("python"):
        return "python"
    if name in ("sh", "bash", "dash"):
        return "shell"
    return None


def command_name(word):
    """The command a literal command word names, or None for the project's
    own programs (relative paths) and expanded words."""
    if not word or "$" in word or "`" in word:
        return None
    if "/" in word:
        return os.path.basename(word) if word.startswith("/") else None
    return word


# ---------------------------------------------------------------- shell

def _unquote(word):
    """A shell word without its quotes; None when it expands something."""
    out = []
    i = 0
    while i < len(word):
        c = word[i]
        if c == "'":
            end = word.find("'", i + 1)
            end = len(word) if end < 0 else end
            out.append(word[i + 1:end])
            i = end + 1
        elif c == '"':
            end = i + 1
            while end < len(word) and word[end] != '"':
                if word[end] == "$" or word[end] == "`":
                    return None
                end += 2 if word[end] == "\\" else 1
            out.append(word[i + 1:end].replace('\\"', '"'))
            i = end + 1
        elif c == "\\" and i + 1 < len(word):
            out.append(word[i + 1])
            i += 2
        elif c in "$`":
            return None
        else:
            out.append(c)
            i += 1
    return "".join(out)


def _skip_group(text, i, opening, closing):
    """The index after the `closing` matching the `opening` at text[i]
    (nested, quotes respected)."""
    depth = 0
    while i < len(text):
        c = text[i]
        if c == "\\":
            i += 2
            continue
        if c == "'" and opening != "'":
            end = text.find("'", i + 1)
            i = len(text) if end < 0 else end + 1
            continue
        if c == '"' and opening != '"':
            i = _skip_double(text, i)
            continue
        if text.startswith(opening, i):
            depth += 1
            i += len(opening)
            continue
        if text.startswith(closing, i):
            depth -= 1
            i += len(closing)
            if depth == 0:
                return i
            continue
        i += 1
    return i


def _skip_double(text, i):
    """The index after the double-quoted string opening at text[i]."""
    i += 1
    while i < len(text) and text[i] != '"':
        if text[i] == "\\":
            i += 2
        elif text.startswith("$(", i) and not text.startswith("$((", i):
            i = _skip_group(text, i + 1, "(", ")")
        else:
            i += 1
    return i + 1


def _substitutions(text):
    """(offset, body) of each $(...), `...`, <(...) and >(...) in a word or
    string, the arithmetic $((...)) left out."""
    found = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\":
            i += 2
        elif c == "'":
            end = text.find("'", i + 1)
            i = len(text) if end < 0 else end + 1
        elif text.startswith("$((", i):
            i = _skip_group(text, i + 1, "((", "))")
        elif text.startswith(("$(", "<(", ">("), i):
            end = _skip_group(text, i + 1, "(", ")")
            found.append((i + 2, text[i + 2:end - 1]))
            i = end
        elif c == "`":
            end = text.find("`", i + 1)
            end = len(text) if end < 0 else end
            found.append((i + 1, text[i + 1:end]))
            i = end + 1
        else:
            i += 1
    return found


OPERATORS = (";;&", ";;", ";&", "&&", "||", "|&", ";", "&", "|", "(", ")")


def _tokens(text):
    """The words and operators of shell text, each with its offset; words
    keep their quotes and substitutions. Operators: those of OPERATORS and
    the newline; a comment is dropped, an arithmetic ((...)) is one word."""
    tokens = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if c in " \t":
            i += 1
        elif c == "\\" and i + 1 < n and text[i + 1] == "\n":
            i += 2
        elif c == "#":
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif c == "\n":
            tokens.append(("op", "\n", i))
            i += 1
        elif text.startswith("((", i):
            end = _skip_group(text, i, "((", "))")
            tokens.append(("word", "((arithmetic))", i))
            i = end
        elif any(text.startswith(o, i) for o in OPERATORS):
            operator = next(o for o in OPERATORS if text.startswith(o, i))
            tokens.append(("op", operator, i))
            i += len(operator)
        else:
            start = i
            while i < n and text[i] not in " \t\n;&|()":
                ch = text[i]
                if ch == "\\":
                    i += 2
                elif ch == "'":
                    end = text.find("'", i + 1)
                    i = n if end < 0 else end + 1
                elif ch == '"':
                    i = _skip_double(text, i)
                elif text.startswith("$((", i):
                    i = _skip_group(text, i + 1, "((", "))")
                elif text.startswith(("$(", "<(", ">("), i):
                    i = _skip_group(text, i + 1, "(", ")")
                elif ch == "`":
                    end = text.find("`", i + 1)
                    i = n if end < 0 else end + 1
                elif ch in "<>" and i + 1 < n and text[i + 1] == "&":
                    # 2>&1, >&2: the & belongs to the redirection.
                    i += 2
                else:
                    i += 1
            tokens.append(("word", text[start:i], start))
    return tokens


def _split_heredocs(text):
    """The text with each here-document's body blanked (line numbers kept),
    and (offset, body, the line that opened it) of each body."""
    lines = text.split("\n")
    out = []
    bodies = []
    offset = 0
    i = 0
    while i < len(lines):
        line = lines[i]
        out.append(line)
        offset += len(line) + 1
        i += 1
        for match in HEREDOC.finditer(line):
            if line[max(0, match.start() - 1):match.start()] == "<":
                continue
            delimiter = match.group(2)
            start = offset
            body = []
            while i < len(lines) and lines[i].strip() != delimiter:
                body.append(lines[i])
                out.append("")
                offset += len(lines[i]) + 1
                i += 1
            if i < len(lines):
                out.append("")
                offset += len(lines[i]) + 1
                i += 1
            bodies.append((start, "\n".join(body), line[:match.start()]))
    return "\n".join(out), bodies


def _line_of(text, offset):
    return text.count("\n", 0, offset) + 1


def shell_commands(text):
    """(command, line) of every outside command of shell text."""
    found = []
    blanked, heredocs = _split_heredocs(text)
    functions = set(re.findall(r"^\s*(?:function\s+)?([A-Za-z_][A-Za-z0-9_-]*)\s*\(\s*\)", blanked, re.M))
    functions |= set(re.findall(r"^\s*function\s+([A-Za-z_][A-Za-z0-9_-]*)", blanked, re.M))
    for start, body, opener in heredocs:
        if PYTHON_BEFORE_HEREDOC.search(opener):
            first = _line_of(text, start)
            found += [(command, first + line - 1) for command, line in python_commands(body)]
    found += [(command, _line_of(blanked, offset)) for command, offset in _commands_of(blanked, functions)]
    return sorted(found, key=lambda f: f[1])


def _commands_of(text, functions):
    """(command, offset) of the simple commands of shell text."""
    found = []
    segment = []
    in_case = 0
    expect_pattern = False  # after `case ... in` and after each ;;
    skip_to = None  # the closing word or operator of what is skipped: ]] or )
    for kind, value, offset in _tokens(text) + [("op", "\n", len(text))]:
        if skip_to is not None:
            if value == skip_to:
                skip_to = None
            continue
        if kind == "word":
            if value == "[[":
                skip_to = "]]"
                continue
            for at, body in _substitutions(value):
                found += [(c, offset + at + o) for c, o in _commands_of(body, functions)]
            if segment and segment[0][0] == "case" and value == "in":
                in_case += 1
                expect_pattern = True
                segment = []
                continue
            segment.append((value, offset))
            continue
        if expect_pattern and value in (")", "|", "\n") and not (value == "\n" and segment):
            # A pattern of the case, up to its ")".
            if value == ")":
                expect_pattern = False
            segment = []
            continue
        if value == "(" and segment:
            if segment[-1][0].endswith("=") and ASSIGNMENT.match(segment[-1][0]):
                # name=( ... ): an array's words are no commands.
                skip_to = ")"
            # Else name() { ...: a function's definition.
            segment = []
            continue
        words = [w for w, _ in segment]
        if words and words[0] == "esac":
            in_case -= 1
            expect_pattern = False
            words = words[1:]
            segment = segment[1:]
        if words and words[0] != "case":
            found += _simple_command([(_unquote(w), o) for w, o in segment], functions)
        segment = []
        if in_case and value in (";;", ";&", ";;&"):
            expect_pattern = True
    return found


def _simple_command(words, functions):
    """The outside commands of one simple command: its words unquoted (None
    where a word expands something), with their offsets."""
    found = []
    words = list(words)
    while words:
        word = words[0][0]
        if word in ("for", "select", "case", "function"):
            return found
        if word in RESERVED_THEN_COMMAND or word in RESERVED_ALONE or (word and ASSIGNMENT.match(word)):
            words.pop(0)
            continue
        redirect = REDIRECTION.match(word) if word else None
        if redirect:
            words.pop(0)
            if not redirect.group(2) and words:
                words.pop(0)
            continue
        break
    if not words:
        return found
    word, offset = words[0]
    name = command_name(word) if word is not None else None
    if name is None or name in functions:
        return found
    found.append((name, offset))
    rest = words[1:]
    if name in WRAPPERS:
        takes_value, operands = WRAPPERS[name]
        while rest:
            option = rest[0][0] or ""
            if name in ("env", "sudo", "runuser") and ASSIGNMENT.match(option):
                rest.pop(0)
            elif option == "--":
                rest.pop(0)
                break
            elif option.startswith("-") and len(option) > 1:
                rest.pop(0)
                if option in takes_value and rest:
                    rest.pop(0)
            elif operands:
                operands -= 1
                rest.pop(0)
            else:
                break
        if rest:
            found += _simple_command(rest, functions)
    elif name == "find":
        for i, (w, _) in enumerate(rest):
            if w in ("-exec", "-execdir", "-ok", "-okdir") and i + 1 < len(rest):
                found += _simple_command(rest[i + 1:i + 2], functions)
    elif name in ("sh", "bash", "dash") and len(rest) >= 2 and rest[0][0] == "-c" and rest[1][0] is not None:
        found += [(c, rest[1][1] + o) for c, o in _commands_of(rest[1][0], set())]
    elif name.startswith("python") and len(rest) >= 2 and rest[0][0] == "-c" and rest[1][0] is not None:
        found += [(c, rest[1][1]) for c, _ in python_commands(rest[1][0])]
    return found


# ---------------------------------------------------------------- python

def _literal_string(node):
    if isinstance(node, ast.Constant) and isinstance(node.value, str):
        return node.value
    return None


class _Assignments(ast.NodeVisitor):
    """The values assigned to each name, per function (and the module)."""

    def __init__(self):
        self.scopes = {}
        self.stack = ["<module>"]

    def visit_FunctionDef(self, node):
        self.stack.append(node)
        self.generic_visit(node)
        self.stack.pop()

    visit_AsyncFunctionDef = visit_FunctionDef

    def visit_Assign(self, node):
        for target in node.targets:
            if isinstance(target, ast.Name):
                self.scopes.setdefault(id(self.stack[-1]) if self.stack[-1] != "<module>" else "<module>",
                                       {}).setdefault(target.id, []).append(node.value)
        self.generic_visit(node)


def python_commands(text):
    """(command, line) of every outside command a Python source runs."""
    try:
        tree = ast.parse(text)
    except SyntaxError:
        return []
    assignments = _Assignments()
    assignments.visit(tree)
    subprocess_names = set()
    for node in ast.walk(tree):
        if isinstance(node, ast.ImportFrom) and node.module == "subprocess":
            subprocess_names |= {a.asname or a.name for a in node.names if a.name in SUBPROCESS_CALLS}
    found = []

    def visit(node, scope):
        for child in ast.iter_child_nodes(node):
            if isinstance(child, (ast.FunctionDef, ast.AsyncFunctionDef)):
                visit(child, child)
                continue
            if isinstance(child, ast.Call):
                found.extend(_call_commands(child, scope, assignments, subprocess_names))
            visit(child, scope)

    visit(tree, None)
    return found


def _call_kind(call, subprocess_names):
    """"argv", "shell" or "path" (os.exec*: the program's path) for a call
    that runs a program, else None."""
    func = call.func
    if isinstance(func, ast.Attribute) and isinstance(func.value, ast.Name):
        module, name = func.value.id, func.attr
        if module == "subprocess" and name in SUBPROCESS_CALLS:
            return "shell" if name in SHELL_LINE_CALLS else "argv"
        if module == "os" and name in ("system", "popen"):
            return "shell"
        if module == "os" and (name.startswith("exec") or name.startswith("spawn")):
            return "path"
    if isinstance(func, ast.Name) and func.id in subprocess_names:
        return "shell" if func.id in SHELL_LINE_CALLS else "argv"
    return None


def _call_commands(call, scope, assignments, subprocess_names):
    kind = _call_kind(call, subprocess_names)
    if kind is None or not call.args:
        return []
    first = call.args[0]
    if kind == "path":
        # os.spawn*(mode, path, ...) names the program second.
        if isinstance(call.func, ast.Attribute) and call.func.attr.startswith("spawn") and len(call.args) > 1:
            first = call.args[1]
        path = _literal_string(first)
        name = command_name(path) if path is not None else None
        return [(name, call.lineno)] if name else []
    shell = kind == "shell" or any(
        k.arg == "shell" and isinstance(k.value, ast.Constant) and k.value.value is True for k in call.keywords)
    values = _resolve(first, scope, assignments)
    found = []
    for value in values:
        found += _argv_commands(value, shell, call.lineno)
    return found


def _resolve(node, scope, assignments):
    """The literal values a call's first argument may hold: itself, or what
    its name was assigned in the function or at module level."""
    if isinstance(node, ast.Name):
        for key in ((id(scope) if scope is not None else None), "<module>"):
            values = assignments.scopes.get(key, {}).get(node.id)
            if values:
                return values
        return []
    return [node]


def _argv_commands(node, shell, line):
    if isinstance(node, ast.BinOp) and isinstance(node.op, ast.Add):
        return _argv_commands(node.left, shell, line)
    text = _literal_string(node)
    if text is not None:
        if shell:
            return [(c, line) for c, _ in _commands_of(text, set())]
        name = command_name(text)
        return [(name, line)] if name else []
    if isinstance(node, (ast.List, ast.Tuple)) and node.elts:
        words = [(_literal_string(e), 0) for e in node.elts]
        return [(c, line) for c, _ in _simple_command(words, set())]
    return []


# ---------------------------------------------------------------- cmake

CMAKE_COMMAND_WORD = re.compile(r"\bCOMMAND\s+(\"[^\"]*\"|[^\s)]+)")
CMAKE_TARGET = re.compile(r"\b(?:add_executable|add_custom_target|add_library|orvex_add_[a-z_]+)\s*\(\s*([A-Za-z0-9_.+-]+)")


def cmake_targets(root):
    """The target names every CMakeLists.txt of root declares."""
    names = set()
    for current, subfolders, files in os.walk(root):
        subfolders[:] = [f for f in subfolders if f not in SKIPPED_FOLDERS]
        for name in files:
            if name == "CMakeLists.txt" or name.endswith(".cmake"):
                text = open(os.path.join(current, name), encoding="utf-8", errors="replace").read()
                names |= set(CMAKE_TARGET.findall(text))
    return names


def cmake_commands(text, targets):
    """(command, line) of the first word of each COMMAND of CMake text (a
    test's or a build step's) that is neither a variable, a generator
    expression nor a target of the project."""
    found = []
    for match in CMAKE_COMMAND_WORD.finditer(text):
        word = match.group(1).strip('"')
        if "$" in word or word in targets or word.startswith("<"):
            continue
        name = command_name(word)
        if name:
            found.append((name, _line_of(text, match.start())))
    return found


# ---------------------------------------------------------------- tree

SKIPPED_FOLDERS = {"build", "__pycache__", ".git", ".cache"}


def scripts(root, folders=("tests", "tools")):
    """(relative path, kind) of each script (python, shell) and CMake file
    (cmake) under the folders of root."""
    for folder in folders:
        for current, subfolders, files in os.walk(os.path.join(root, folder)):
            subfolders[:] = sorted(f for f in subfolders if f not in SKIPPED_FOLDERS)
            for name in sorted(files):
                path = os.path.join(current, name)
                kind = "cmake" if name == "CMakeLists.txt" or name.endswith(".cmake") else script_kind(path)
                if kind:
                    yield os.path.relpath(path, root), kind


def findings(root, folders=("tests", "tools")):
    """Every outside command of the scripts and CMake files of root, as
    Findings."""
    result = []
    targets = None
    for relative, kind in scripts(root, folders):
        text = open(os.path.join(root, relative), encoding="utf-8", errors="replace").read()
        if kind == "cmake":
            targets = cmake_targets(root) if targets is None else targets
            commands = cmake_commands(text, targets)
        elif kind == "python":
            commands = python_commands(text)
        else:
            commands = shell_commands(text)
        result += [Finding(command, relative, line) for command, line in commands]
    return result


def unprovided(found, packages):
    """The findings whose command neither the minimal root nor a package of
    `packages` provides, each with the reason."""
    problems = []
    for finding in found:
        command = finding.command
        if command in BUILTINS or command in MINIMAL_ROOT:
            continue
        if command in DEVELOPER_TOOLS.get(finding.path, ()):
            continue
        if command in PROVIDERS:
            package = PROVIDERS[command]
            if package in packages:
                continue
            problems.append((finding, "its package %s is not in tools/install-deps" % package))
        else:
            problems.append((finding, "no package of tools/install-deps is known to bring it"))
    return problems
