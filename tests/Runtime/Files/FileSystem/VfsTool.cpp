// Developer tool: lists, prints, copies and moves files through the virtual
// file system, with "mem:/" available for the whole run. Commands are
// separated by "+":
//   vfs-tool ls [-r] <dir> + cp <from> <to> + mv <from> <to> + cat <path>
// "ls" drops ignored names (".*", "CVS", "*~") and prints names relative to
// <dir>, one a line.

#include <cstdio>
#include <cstring>
#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"

namespace
{
bool List(const char* dir, bool recursive)
{
    dynamic_array<FileListEntry> listing(kMemFile);
    if (!GetFileSystem()->Enumerate(dir, listing, recursive, kEnumerateSkipIgnoredNames))
    {
        std::fprintf(stderr, "ls: cannot list %s\n", dir);
        return false;
    }
    // Trailing slashes do not count towards the prefix. For "mem:/dir/" it is 8 long, so
    // "mem:/dir/a" leaves "/a", and the loop below strips the slash to print "a".
    size_t prefix = std::strlen(dir);
    while (prefix > 0 && dir[prefix - 1] == '/')
        --prefix;
    for (const FileListEntry& e : listing)
    {
        // An entry no longer than the prefix is printed whole, which keeps the pointer inside the
        // string.
        const char* name = e.path + (std::strlen(e.path) > prefix ? prefix : 0);
        while (*name == '/')
            ++name;
        std::printf("%s%s\n", name, e.isDirectory ? "/" : "");
    }
    return true;
}

bool CopyBytes(const char* from, const char* to)
{
    FileAccessor in, out;
    if (!in.Open(from, kFileOpenRead))
    {
        std::fprintf(stderr, "cannot open %s (error %d)\n", from, in.Entry().m_Error);
        return false;
    }
    if (!out.Open(to, kFileOpenWrite))
    {
        std::fprintf(stderr, "cannot create %s (error %d)\n", to, out.Entry().m_Error);
        return false;
    }
    char buffer[65536];
    uint64_t n = 0, written = 0;
    // A write that stores fewer bytes than asked is treated as a failure, even when Write itself
    // reports success.
    while (in.Read(sizeof(buffer), buffer, &n) && n > 0)
        if (!out.Write(n, buffer, &written) || written != n)
        {
            std::fprintf(stderr, "cannot write %s\n", to);
            return false;
        }
    // Closing is part of the result, because Move deletes its source on the strength of it.
    return in.Close() && out.Close();
}

bool Move(const char* from, const char* to)
{
    FileSystemEntry source(from), destination(to);
    // The handler's own move comes first, as it needs no copying and also works for directories.
    if (source.MoveWithinHandler(destination))
        return true;
    // Different handlers: copy, then delete the source.
    if (source.m_Error != kFileSystemErrorNotSameDevice)
    {
        std::fprintf(stderr, "mv: cannot move %s (error %d)\n", from, source.m_Error);
        return false;
    }
    // The order matters: the source is deleted after the copy has reported success, so a failed
    // copy leaves it in place.
    return CopyBytes(from, to) && GetFileSystem()->DeletePath(from, false);
}

bool Cat(const char* path)
{
    FileAccessor in;
    if (!in.Open(path, kFileOpenRead))
    {
        std::fprintf(stderr, "cat: cannot open %s\n", path);
        return false;
    }
    char buffer[65536];
    uint64_t n = 0;
    // Bytes go out as they are, with no newline added, so the output can be redirected to
    // reproduce the file.
    while (in.Read(sizeof(buffer), buffer, &n) && n > 0)
        std::fwrite(buffer, 1, size_t(n), stdout);
    return true;
}

bool Run(const std::vector<const char*>& args)
{
    // An empty command is accepted, so a stray or trailing "+" does no harm and a run without
    // arguments succeeds.
    if (args.empty())
        return true;
    const char* command = args[0];
    if (std::strcmp(command, "ls") == 0)
    {
        // The size is tested first because args[1] need not exist. An "ls" with any other shape
        // falls through to the usage message below.
        bool recursive = args.size() == 3 && std::strcmp(args[1], "-r") == 0;
        if (args.size() == 2 || recursive)
            return List(args.back(), recursive);
    }
    else if (std::strcmp(command, "cp") == 0 && args.size() == 3)
        return CopyBytes(args[1], args[2]);
    else if (std::strcmp(command, "mv") == 0 && args.size() == 3)
        return Move(args[1], args[2]);
    else if (std::strcmp(command, "cat") == 0 && args.size() == 2)
        return Cat(args[1]);
    std::fprintf(stderr, "usage: vfs-tool ls [-r] <dir> | cp <from> <to> | mv <from> <to> | cat <path> [+ ...]\n");
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    InitializeCore();
    CreateFileSystem();
    // Held until the last command is done, so that files one command puts under "mem:/" are still
    // there for the next.
    GetFileSystem()->AcquireMemoryFileSystem();
    bool ok = true;
    std::vector<const char*> command;
    // Runs one step past the last argument to execute the final command, which has no "+" after
    // it. For "ls a + cat b" argc is 6: the listing runs at i = 3 and the print at i = 6. Testing
    // i == argc first keeps the null argv[argc] away from strcmp. After a failure the remaining
    // commands are not run.
    for (int i = 1; i <= argc && ok; ++i)
    {
        if (i == argc || std::strcmp(argv[i], "+") == 0)
        {
            ok = Run(command);
            command.clear();
        }
        else
            command.push_back(argv[i]);
    }
    GetFileSystem()->ReleaseMemoryFileSystem();
    DestroyFileSystem();
    return ok ? 0 : 1;
}
