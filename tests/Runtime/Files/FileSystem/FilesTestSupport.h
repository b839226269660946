#pragma once

// Helpers shared by the file-system suites: a fresh file system per test over
// a scratch folder (Support/Scratch.h).

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Support/Scratch.h"

namespace filestest
{
inline void WriteText(const std::string& path, const std::string& text)
{
    if (FILE* f = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

// The whole contents of a file read through the file system; "<none>" when
// it cannot be opened.
inline std::string ReadThroughFileSystem(const std::string& path)
{
    FileAccessor file;
    if (!file.Open(path.c_str(), kFileOpenRead))
        return "<none>";
    std::string text(size_t(file.Size()), 0);
    uint64_t got = 0;
    file.Read(text.size(), text.data(), &got);
    text.resize(size_t(got));
    return text;
}

// Creates the process file system for one test and destroys it afterwards,
// with the current directory reset.
class FileSystemFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateFileSystem();
        m_Folder = testsupport::MakeScratchFolder("vfs");
        ASSERT_FALSE(m_Folder.empty());
    }
    void TearDown() override
    {
        GetFileSystem()->SetCurrentDirectory("");
        DestroyFileSystem();
        testsupport::RemoveTree(m_Folder);
    }
    std::string Path(const char* name) const { return m_Folder + "/" + name; }

    std::string m_Folder;
};
} // namespace filestest
