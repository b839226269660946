#pragma once

// Scratch files and folders of the test processes, all under the test
// temporary folder ($ORVEX_TEST_TMP, which CTest sets to <build>/test-tmp;
// /tmp when unset).

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace testsupport
{
// The test temporary folder, made when missing.
inline std::string TestTempFolder()
{
    const char* base = std::getenv("ORVEX_TEST_TMP");
    std::string folder = base != nullptr && *base != 0 ? base : "/tmp";
    mkdir(folder.c_str(), 0700);
    return folder;
}

// A path of this process under the test temporary folder: "<name>.<pid>".
inline std::string TempPath(const char* name)
{
    return TestTempFolder() + "/" + name + "." + std::to_string(getpid());
}

// A new empty folder "<name>-XXXXXX" under the test temporary folder; empty
// when it cannot be made. RemoveTree removes it with its contents.
inline std::string MakeScratchFolder(const char* name)
{
    std::string pattern = TestTempFolder() + "/" + name + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    return mkdtemp(buffer.data()) != nullptr ? std::string(buffer.data()) : std::string();
}

// Removes a file or a folder with its contents; false when that failed.
inline bool RemoveTree(const std::string& path)
{
    if (path.empty())
        return true;
    std::string command = "rm -rf '" + path + "'";
    if (std::system(command.c_str()) == 0)
        return true;
    std::fprintf(stderr, "could not remove %s\n", path.c_str());
    return false;
}

// Whole contents of a file, empty when missing.
inline std::string ReadFile(const std::string& path)
{
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb"))
    {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
            text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}
} // namespace testsupport
