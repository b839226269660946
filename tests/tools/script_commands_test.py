"""Every outside command the scripts of tests/ and tools/ run comes from a
package tools/install-deps installs (or debootstrap's minimal root has it).

  script_commands_test.py <source root>

First the scanner (script_commands.py) over planted shell and Python
snippets, each against the commands it must find; then the tree of
<source root>: a command no listed package brings fails, with the script,
its line and the command named.
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import script_commands  # noqa: E402

SHELL_CASES = [
    ("pipes, lists and substitutions",
     'A=1 foo a | bar "$(baz q)" && qux || quux; corge &\nlast=$(grault `garply`)',
     ["foo", "baz", "bar", "qux", "quux", "corge", "garply", "grault"]),
    ("wrappers and their options",
     "sudo -u me env X=1 timeout -s KILL 5 setsid taskset -c 1 inner a\nls | xargs -n 1 -I {} each {}",
     ["sudo", "env", "timeout", "setsid", "taskset", "inner", "ls", "xargs", "each"]),
    ("case patterns are no commands",
     'case "$1" in\n  a|b) one ;;\n  -*)\n    two; three ;;\n  *) four ;;\nesac\nafter',
     ["one", "two", "three", "four", "after"]),
    ("functions, relative paths and expanded words",
     'helper() {\n  inner "$@"\n}\nhelper x\ntools/own a\n./local b\n"$tool" c\n${cmd} d\n/usr/bin/absolute e',
     ["inner", "absolute"]),
    ("arrays, tests, arithmetic, loops",
     "arr=(alpha beta\n  gamma)\nlocal more=(delta)\nif [[ -f x && -d y ]]; then ok; fi\n(( n > 1 )) || no\n"
     "for i in a b; do body; done\nwhile read -r line; do each; done < file",
     ["ok", "no", "body", "read", "each"]),
    ("here-documents: Python is read, other bodies are not",
     "out=$(python3 - \"$x\" <<'PY'\nimport subprocess\nsubprocess.run(['pyx', '1'])\nPY\n)\n"
     "cat <<EOF >file\nnot a command\nEOF\nafter <<< 'here string'",
     ["python3", "pyx", "cat", "after"]),
    ("find's -exec, sh -c, comments and redirections",
     "find . -name x -exec six {} +  # seven\n2>/dev/null eight > out\nbash -c 'nine; ten'\n"
     "exec 9>lock\nexec eleven 2>&1",
     ["find", "six", "eight", "bash", "nine", "ten", "exec", "exec", "eleven"]),
]

PYTHON_CASES = [
    ("argument lists, literal or assigned",
     "import subprocess\nTOOL = ['modlevel', '-x']\ndef f(probe):\n    c = ['local1', 'a']\n"
     "    subprocess.run(c)\n    subprocess.run(TOOL, check=True)\n    subprocess.Popen(['popen1'] + extra)\n"
     "    subprocess.run([probe, 'x'])\n    subprocess.run([sys.executable, 'y'])\n"
     "    subprocess.check_output(('tuple1', 'z'))\n",
     ["local1", "modlevel", "popen1", "tuple1"]),
    ("shell lines",
     "import os, subprocess\nsubprocess.run('sh1 | sh2', shell=True)\nos.system('sys1 && sys2 >/dev/null')\n"
     "subprocess.getoutput('out1')\nos.popen('pop1')\nsubprocess.run(['bash', '-c', 'inner1; inner2'])\n",
     ["sh1", "sh2", "sys1", "sys2", "out1", "pop1", "bash", "inner1", "inner2"]),
    ("exec and wrappers",
     "import os\nfrom subprocess import run as go, call\nos.execv('/usr/bin/python3', ['python3'])\n"
     "os.execvp('rel/tool', [])\ngo(['timeout', '5', 'wrapped'])\ncall(['env', 'A=1', 'enved'])\n",
     ["python3", "timeout", "wrapped", "env", "enved"]),
]

INSTALL_DEPS = """#!/usr/bin/env bash
PACKAGES=(
  # a comment with words
  cmake ninja-build  # trailing words
  xvfb
)
echo "not a package"
"""


def check_cases(failures):
    for title, text, expected in SHELL_CASES:
        got = [command for command, _ in script_commands.shell_commands(text)]
        if got != expected:
            failures.append("shell, %s: found %r, expected %r" % (title, got, expected))
    for title, text, expected in PYTHON_CASES:
        got = [command for command, _ in script_commands.python_commands(text)]
        if got != expected:
            failures.append("python, %s: found %r, expected %r" % (title, got, expected))
    # Line numbers: a here-document's Python by its line in the script.
    lines = script_commands.shell_commands("first\n\nsecond <<'END'\nignored\nEND\npython3 - <<'PY'\n"
                                           "import subprocess\n\nsubprocess.run(['pyline'])\nPY\nlast\n")
    if lines != [("first", 1), ("second", 3), ("python3", 6), ("pyline", 9), ("last", 11)]:
        failures.append("shell line numbers: %r" % lines)


def check_provision(failures, work):
    path = os.path.join(work, "install-deps")
    with open(path, "w") as out:
        out.write(INSTALL_DEPS)
    packages = script_commands.install_deps_packages(path)
    if packages != ["cmake", "ninja-build", "xvfb"]:
        failures.append("install-deps packages read as %r" % packages)
    Finding = script_commands.Finding
    found = [Finding("echo", "a.sh", 1), Finding("sed", "a.sh", 2), Finding("Xvfb", "a.sh", 3),
             Finding("convert", "b.py", 4), Finding("file", "b.py", 5), Finding("git", "tools/fresh-check", 6),
             Finding("git", "tests/other.sh", 7)]
    problems = [(f.path, f.line, f.command, "not in tools/install-deps" in why)
                for f, why in script_commands.unprovided(found, packages)]
    # convert's package (imagemagick) is not in this list; file and git (but
    # in the script that installs its own tools) come from no listed package.
    expected = [("b.py", 4, "convert", True), ("b.py", 5, "file", False), ("tests/other.sh", 7, "git", False)]
    if problems != expected:
        failures.append("unprovided: %r, expected %r" % (problems, expected))


def check_tree(root, failures):
    packages = script_commands.install_deps_packages(os.path.join(root, "tools", "install-deps"))
    found = script_commands.findings(root)
    scripts = {f.path for f in found}
    commands = sorted({f.command for f in found})
    print("%d scripts and CMake files run %d commands: %s" % (len(scripts), len(commands), " ".join(commands)))
    for command, package in sorted(script_commands.PROVIDERS.items()):
        if package not in packages:
            failures.append("the table gives %s to %s, which tools/install-deps does not list" % (command, package))
    for finding, why in script_commands.unprovided(found, packages):
        failures.append("%s:%d: runs %s: %s" % (finding.path, finding.line, finding.command, why))
    if not any(f.command == "python3" for f in found) or len(scripts) < 20:
        failures.append("the scan of %s found almost nothing: %d files" % (root, len(scripts)))


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    failures = []
    check_cases(failures)
    base = os.environ.get("ORVEX_TEST_TMP")
    if base:
        os.makedirs(base, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=base) as work:
        check_provision(failures, work)
    planted = len(failures)
    check_tree(sys.argv[1], failures)
    for failure in failures:
        print("FAIL: " + failure)
    if not failures:
        print("ok: the scanner finds the planted commands, and every command of the tree's scripts is provided")
    elif not planted:
        print("(a new command needs its package in tools/install-deps and a row in "
              "tests/tools/script_commands.py's PROVIDERS, or the script does it itself)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
