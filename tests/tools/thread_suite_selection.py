#!/usr/bin/env python3
"""thread_suite_selection.py <gtest filter> <manifest>

The thread-sanitizer flavour builds only the suites of orvex_thread_tests, and
of those only the files that declare a threading test (and the files that
declare none). A threading test anywhere else would never run there. Each
manifest line is `<kind>\\t<suite program>\\t<kept files>`: kind `none` for a
suite left out (it must list no test under the filter), `threads` for a suite
in the target, whose threading tests must each come from one of the kept files
(paths relative to the source root, comma-separated).
"""
import json
import os
import subprocess
import sys
import tempfile


def listed_tests(program, test_filter):
    """(suite.test, file) for every test the program lists under the filter."""
    scratch = os.environ.get("ORVEX_TEST_TMP")
    if scratch:
        os.makedirs(scratch, exist_ok=True)
    with tempfile.TemporaryDirectory(dir=scratch) as folder:
        out = os.path.join(folder, "tests.json")
        subprocess.run([program, "--gtest_list_tests", "--gtest_filter=" + test_filter,
                        "--gtest_output=json:" + out],
                       check=True, stdout=subprocess.DEVNULL)
        with open(out, encoding="utf-8") as listing:
            data = json.load(listing)
    for suite in data.get("testsuites", []):
        for test in suite.get("testsuite", []):
            yield suite["name"] + "." + test["name"], test.get("file", "")


def source_relative(path):
    # The log and the test list name sources as "../../<path below the root>"
    # wherever the build folder is.
    while path.startswith("../"):
        path = path[3:]
    return os.path.normpath(path)


def main():
    test_filter, manifest = sys.argv[1], sys.argv[2]
    faults = []
    count = 0
    with open(manifest, encoding="utf-8") as lines:
        for line in lines:
            line = line.rstrip("\n")
            if not line:
                continue
            kind, program, kept = line.split("\t")
            kept = {os.path.normpath(p) for p in kept.split(",") if p}
            count += 1
            for name, source in listed_tests(program, test_filter):
                if kind == "none":
                    faults.append(f"{os.path.basename(program)}: {name} ({source}): the suite is not "
                                  "in orvex_thread_tests")
                elif source_relative(source) not in kept:
                    faults.append(f"{os.path.basename(program)}: {name} ({source}): its file declares "
                                  "no test whose line names a threading word, so the thread flavour "
                                  "does not compile it")
    if faults:
        print("threading tests the thread-sanitizer flavour would not run "
              "(cmake/OrvexTargets.cmake did not see them):")
        print("\n".join(faults))
        return 1
    print(f"{count} suites: every threading test is built by the thread flavour")
    return 0


if __name__ == "__main__":
    sys.exit(main())
