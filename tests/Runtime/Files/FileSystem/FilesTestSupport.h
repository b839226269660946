#pragma once

// Helpers shared by the file-system suites: a fresh file system per test and a
// scratch folder under the test temporary folder.

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "Runtime/Core/Log/LogTestSupport.h"
#include "Runtime/Files/FileSystem/FileSystem.h"

namespace filestest
{
// A new empty folder; removed with its contents by RemoveTree.
inline std::string MakeScratchFolder(const char* name)
{
    const char* base = std::getenv("ORVEX_TEST_TMP");
    std::string dir = base != nullptr ? base : "/tmp";
    mkdir(dir.c_str(), 0700);
    std::string pattern = dir + "/" + name + ".XXXXXX";
    char* made = mkdtemp(pattern.data());
    return made != nullptr ? std::string(made) : std::string();
}

inline void RemoveTree(const std::string& path)
{
    if (path.empty())
        return;
    std::string command = "rm -rf '" + path + "'";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "could not remove %s\n", path.c_str());
}

inline void WriteText(const std::string& path, const std::string& text)
{
    if (FILE* f = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

// Whole contents of a file, empty when missing.
inline std::string ReadText(const std::string& path)
{
    return logtest::ReadFile(path);
}

// Creates the process file system for one test and destroys it afterwards,
// with the current directory reset.
class FileSystemFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        m_Folder = MakeScratchFolder("vfs");
        ASSERT_FALSE(m_Folder.empty());
    }
    void TearDown() override
    {
        GetFileSystem()->SetCurrentDirectory("");
        DestroyFileSystem();
        RemoveTree(m_Folder);
    }
    std::string Path(const char* name) const { return m_Folder + "/" + name; }

    std::string m_Folder;
};
} // namespace filestest
