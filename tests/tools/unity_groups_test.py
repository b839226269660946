"""The unity sort (cmake/OrvexUnityGroups.py) over small planted trees.

  unity_groups_test.py <source root>

Each case writes a few sources and headers into a folder of its own, sorts
them as a library or a suite and compares the units with the expected ones
(source names, each unit in its order). A case fails when two files that
cannot share a translation unit land in one, or when two that can are kept
apart by a rule that does not concern them.
"""

import os
import subprocess
import sys
import tempfile

CASES = [
    ("a macro undefined again is the file's own",
     "library",
     {"list.def": "ENTRY(one)\nENTRY(two)\n",
      "a.cpp": '#define ENTRY(x) int x##_a;\n#include "list.def"\n#undef ENTRY\n',
      "b.cpp": '#define ENTRY(x) int x##_b;\n#include "list.def"\n#undef ENTRY\n'},
     [["a.cpp", "b.cpp"]]),
    ("a macro left defined ends the unit",
     "library",
     {"a.cpp": "#define LOCAL_LIMIT 4\nint Limit() { return LOCAL_LIMIT; }\n",
      "b.cpp": "int Other() { return 1; }\n"},
     [["a.cpp"], ["b.cpp"]]),
    ("file-local helpers of one name stay apart",
     "library",
     {"a.cpp": "namespace\n{\nint Helper() { return 1; }\n}\n",
      "b.cpp": "static int Helper() { return 2; }\n"},
     [["a.cpp"], ["b.cpp"]]),
    ("a GNU attribute ahead of a helper hides no name",
     "library",
     {"a.cpp": "__attribute__((noinline)) static void Work() {}\n",
      "b.cpp": "static void Work() {}\n"},
     [["a.cpp"], ["b.cpp"]]),
    ("an anonymous enum declares its enumerators",
     "library",
     {"a.cpp": "enum : unsigned\n{\n    kFirst = 1 << 2,\n    kSecond = (3, 4),\n    kThird\n};\n",
      "b.cpp": "constexpr unsigned kThird = 2;\n",
      "c.cpp": "constexpr unsigned kFourth = 2;\n"},
     [["a.cpp"], ["b.cpp", "c.cpp"]]),
    ("a header's global name meets a file-local one only where the header is read",
     "library",
     {"Maths.h": "#pragma once\ninline float Cross(float a, float b) { return a * b; }\n",
      "Chain.h": '#pragma once\n#include "Maths.h"\n',
      "a.cpp": '#include "Chain.h"\nfloat Use() { return Cross(1, 2); }\n',
      "b.cpp": "static int Cross(int a) { return a; }\n",
      "c.cpp": "int Third() { return 3; }\n",
      "d.cpp": '#include "Maths.h"\nstatic int Cross(int a) { return a; }\n'},
     [["a.cpp"], ["b.cpp", "c.cpp"], ["d.cpp"]]),
    ("a using-directive reaches the files after it",
     "library",
     {"a.cpp": "namespace inner\n{\nint x;\n}\nusing namespace inner;\n",
      "b.cpp": "int Other() { return 1; }\n"},
     [["a.cpp"], ["b.cpp"]]),
    ("a file may open a namespace its neighbours before it do not",
     "library",
     {"Inner.h": "#pragma once\nnamespace inner\n{\ninline int Twice(int v) { return 2 * v; }\n}\n",
      "a.cpp": "int First() { return 1; }\n",
      "b.cpp": '#include "Inner.h"\nusing namespace inner;\nint Second() { return Twice(1); }\n'},
     [["a.cpp", "b.cpp"]]),
    ("unless a name it looks up is a neighbour's global one",
     "library",
     {"Inner.h": "#pragma once\nnamespace inner\n{\ninline bool Failed(int v) { return v < 0; }\n}\n",
      "Outer.h": "#pragma once\ninline bool Failed(int v) { return v != 0; }\n",
      "a.cpp": '#include "Outer.h"\nbool First() { return Failed(1); }\n',
      "b.cpp": '#include "Inner.h"\nusing namespace inner;\nbool Second() { return Failed(1); }\n',
      "c.cpp": '#include "Inner.h"\nusing namespace inner;\nbool Third() { return Failed(2); }\n'},
     [["a.cpp"], ["b.cpp", "c.cpp"]]),
    ("a suite file joins the first unit that takes it",
     "suite",
     {"a.cpp": "namespace\n{\nint Shared() { return 1; }\n}\n",
      "b.cpp": "namespace\n{\nint Shared() { return 2; }\n}\n",
      "c.cpp": "namespace\n{\nint Own() { return 3; }\n}\n"},
     [["a.cpp", "c.cpp"], ["b.cpp"]]),
    ("fuzz targets share a unit whatever entry points they define, as a suite's files do not",
     "fuzz",
     {"FuzzSupport.h": '#pragma once\nextern "C" int LLVMFuzzerTestOneInput(const char* data, int size);\n',
      "a.cpp": '#include "FuzzSupport.h"\nextern "C" int LLVMFuzzerTestOneInput(const char*, int) { return 0; }\n',
      "b.cpp": '#include "FuzzSupport.h"\nextern "C" int LLVMFuzzerTestOneInput(const char*, int) { return 1; }\n',
      "c.cpp": '#include "FuzzSupport.h"\nnamespace\n{\nint Shared() { return 1; }\n}\n',
      "d.cpp": '#include "FuzzSupport.h"\nnamespace\n{\nint Shared() { return 2; }\n}\n'},
     [["a.cpp", "b.cpp", "c.cpp"], ["d.cpp"]]),
    ("the same files as a suite's",
     "suite",
     {"FuzzSupport.h": '#pragma once\nextern "C" int LLVMFuzzerTestOneInput(const char* data, int size);\n',
      "a.cpp": '#include "FuzzSupport.h"\nextern "C" int LLVMFuzzerTestOneInput(const char*, int) { return 0; }\n',
      "b.cpp": '#include "FuzzSupport.h"\nextern "C" int LLVMFuzzerTestOneInput(const char*, int) { return 1; }\n'},
     [["a.cpp"], ["b.cpp"]]),
]


def run_case(script, folder, kind, files):
    sources = []
    for name, text in files.items():
        with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
            f.write(text)
        if name.endswith(".cpp"):
            sources.append(os.path.join(folder, name))
    list_file = os.path.join(folder, "sources.txt")
    with open(list_file, "w", encoding="utf-8") as f:
        f.write("\n".join(sorted(sources)) + "\n")
    alone_file = os.path.join(folder, "alone.txt")
    with open(alone_file, "w", encoding="utf-8") as f:
        f.write("\n")
    out_file = os.path.join(folder, "units.txt")
    subprocess.run([sys.executable, script, "16", folder, alone_file, kind, list_file,
                    os.path.join(folder, "unity"), out_file], check=True)
    with open(out_file, encoding="utf-8") as f:
        return [[os.path.basename(p) for p in line.strip().split("|")[1:]] for line in f if line.strip()]


def main():
    root = sys.argv[1]
    script = os.path.join(root, "cmake", "OrvexUnityGroups.py")
    base = os.environ.get("ORVEX_TEST_TMP")
    if base:
        os.makedirs(base, exist_ok=True)
    failures = 0
    with tempfile.TemporaryDirectory(dir=base) as tmp:
        for number, (title, kind, files, expected) in enumerate(CASES):
            folder = os.path.join(tmp, f"case{number}")
            os.makedirs(folder)
            got = run_case(script, folder, kind, files)
            if got != expected:
                failures += 1
                print(f"FAIL: {title}: units {got}, expected {expected}")
    if failures:
        return 1
    print(f"{len(CASES)} cases sorted as expected")
    return 0


if __name__ == "__main__":
    sys.exit(main())
