// The player shell's command line, log-file choice and crash reporter.

#include "Platform/Windows/PlayerShell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "Platform/Windows/PlayerErrors.h"
#include "Platform/Windows/ShellStartupSteps.h"
#include "Platform/Windows/SystemInfo.h"
#include "Runtime/Core/Disk/PosixDisk.h"
#include "Runtime/Core/Log/CrashEntry.h"
#include "Runtime/Core/Log/CrashHandler.h"
#include "Runtime/Core/Log/CrashReportFormat.h"
#include "Runtime/Core/Log/LogFile.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"

namespace
{
enum
{
    kPathSize = 1040,
    kAppInfoMaxSize = 4096,
};

// Set from SetupCrashReporter until CleanupCrashReporter; a non-null value makes a second setup
// return false.
orvex::CrashHandler* g_PlayerCrashHandler = nullptr;
// Copied at install: the crash path reads it without allocating.
char g_CrashLogPath[kPathSize];
// A writable array, because the split arguments are char pointers; SplitCommandLine and
// InitializeCommandLine both use it as element 0.
char g_EmptyArgument[] = "";

// The result of the write is dropped: OnPlayerCrash goes on with its next block even when one was
// cut short.
void WriteAll(int fd, const char* bytes, size_t count)
{
    uint64_t done = 0;
    PosixDisk::WriteFully(fd, -1, count, bytes, &done);
}

// The cast matters for bytes from 0x80 up, as in UTF-8 paths: a negative char passed to
// std::isspace is undefined behaviour.
bool IsSpace(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// An accepted line becomes one folder name in the log path, so separators are refused, and ".." is
// refused anywhere in the line: "a..b" fails too. Bytes from 0x80 up pass, which lets UTF-8 names
// through.
bool IsAcceptedAppInfoLine(const CoreString& line)
{
    if (line.empty() || line.Find("..") != CoreString::npos)
        return false;
    for (char c : line)
    {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f)
            return false;
    }
    return true;
}

// Moves cursor past the line end, so the next call starts on the following line. With "One\r\nTwo"
// the first call gives "One" and the second "Two"; a further call finds cursor at end and gives an
// empty string, which IsAcceptedAppInfoLine refuses.
CoreString TakeLine(const char*& cursor, const char* end)
{
    const char* start = cursor;
    while (cursor < end && *cursor != '\n')
        ++cursor;
    const char* stop = cursor;
    if (stop > start && stop[-1] == '\r')
        --stop;
    if (cursor < end)
        ++cursor;
    return CoreString(start, static_cast<size_t>(stop - start), kMemUtility);
}

// Reads at most kAppInfoMaxSize bytes: the rest of a longer file is ignored and the call still
// succeeds. An empty file succeeds too, and ParseAppInfo then refuses its text.
bool ReadSmallFile(const CoreString& path, CoreString& out)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    char buffer[kAppInfoMaxSize];
    size_t count = std::fread(buffer, 1, sizeof(buffer), file);
    bool ok = std::ferror(file) == 0;
    std::fclose(file);
    out.assign(buffer, count);
    return ok;
}
} // namespace

// The stored pointers point into text, which must therefore outlive them. The text -a "b c" after
// a program path gives the elements -a and b c, with zero bytes written over the space and the
// closing quote.
int32_t SplitCommandLine(char* text, char** arguments, int32_t capacity)
{
    int32_t count = 0;
    if (capacity <= 0)
        return 0;
    arguments[count++] = g_EmptyArgument;
    bool programPath = true;
    char* p = text;
    while (count < capacity)
    {
        while (*p != '\0' && IsSpace(*p))
            ++p;
        if (*p == '\0')
            break;
        bool quoted = *p == '"';
        if (quoted)
            ++p;
        char* start = p;
        while (*p != '\0')
        {
            if (IsSpace(*p) && (!quoted || (p > start && p[-1] == '"')))
                break;
            if (quoted && programPath && *p == '"')
            {
                // The rest of the text, its zero byte included, moves down over the quote. The
                // position stays put, so the character that moved in is examined next, now by the
                // unquoted rules.
                std::memmove(p, p + 1, std::strlen(p + 1) + 1);
                quoted = false;
                continue;
            }
            if (quoted && !programPath && p[0] == '\\' && p[1] == '"')
            {
                p += 2;
                continue;
            }
            ++p;
        }
        if (p == start)
            break;
        if (quoted)
        {
            // The character before the stop is overwritten, not the one at it. The white space at
            // p is still there, and the next round skips it.
            p[-1] = '\0';
        }
        else if (*p != '\0')
        {
            *p = '\0';
            // The white space has just become a zero byte, which the next round would take for the
            // end of the whole text, so p steps over it.
            ++p;
        }
        arguments[count++] = start;
        programPath = false;
    }
    return count;
}

void InitializeCommandLine(int32_t argc, const char* const* argv)
{
    // Kept for the life of the process: the option queries point into it.
    const char** arguments =
        static_cast<const char**>(ORVEX_MALLOC(kMemPermanent, sizeof(const char*) * (static_cast<size_t>(argc) + 2)));
    // With argc 3 the array has 5 slots: the empty string, three arguments and a closing null; the
    // parser is told 4. The strings are not copied, so argv's text must also stay alive.
    arguments[0] = g_EmptyArgument;
    for (int32_t i = 0; i < argc; ++i)
        arguments[i + 1] = argv[i];
    arguments[argc + 1] = nullptr;
    ParseCommonCommandLineOptions(argc + 1, arguments);
}

// Both outputs are filled even when the result is false, so a caller must check the result before
// using them.
bool ParseAppInfo(const char* text, size_t size, CoreString& company, CoreString& product)
{
    const char* cursor = text;
    const char* end = text + size;
    company = TakeLine(cursor, end);
    product = TakeLine(cursor, end);
    return IsAcceptedAppInfoLine(company) && IsAcceptedAppInfoLine(product);
}

CoreString InitializeLogFile(const char* dataFolder, bool lowIntegrity, const char* localLowFolder)
{
    bool noLog = HasCommandLineArgument("nolog");
    CoreString path(kMemUtility);
    if (!noLog)
    {
        if (HasCommandLineArgument("logfile"))
            path = GetFirstValueForCommandLineArgument("logfile");
        if (path.empty() && lowIntegrity)
        {
            CoreString info(dataFolder != nullptr ? dataFolder : "", kMemUtility);
            info += "/app.info";
            CoreString text(kMemUtility);
            CoreString company(kMemUtility);
            CoreString product(kMemUtility);
            if (!ReadSmallFile(info, text) || !ParseAppInfo(text.c_str(), text.size(), company, product))
                FatalErrorExit("Missing 'app.info' in Data folder");
            CoreString folder(localLowFolder != nullptr ? localLowFolder : "", kMemUtility);
            folder += "/";
            folder += company;
            folder += "/";
            folder += product;
            // The tree is made before the path reaches SetLogFilePath, since opening a log file
            // does not create missing folders.
            PosixDisk::CreateFolderTree(folder.c_str(), PosixDisk::kOwnerOnlyRules);
            path = folder;
            path += "/output_log.txt";
        }
        else if (path.empty() && dataFolder != nullptr && dataFolder[0] != '\0')
        {
            path = dataFolder;
            path += "/output_log.txt";
        }
    }
    // An empty path still lets ORVEX_LOG_FILE take over.
    CoreString effective(SetLogFilePath(path.c_str()), kMemUtility);
    // Only a regular file is removed: never "-" (standard output) and never a
    // device or other special file the option may name.
    struct stat status;
    // lstat looks at the link itself, so a symbolic link at this path does not count as a regular
    // file and stays in place.
    if (!effective.empty() && effective != "-" && lstat(effective.c_str(), &status) == 0 && S_ISREG(status.st_mode))
        unlink(effective.c_str());
    return effective;
}

CoreString InitializeLogFile(const char* dataFolder)
{
    return InitializeLogFile(dataFolder, IsLowIntegrityProcess(), GetLocalLowFolder().c_str());
}

void OnPlayerCrash(const char* reportFolderPath)
{
    ReleaseCursorForCrash();
    static const char kBanner[] = "**** Crash! ****\n";
    WriteAll(STDOUT_FILENO, kBanner, sizeof(kBanner) - 1);
    if (g_CrashLogPath[0] == '\0' || std::strcmp(g_CrashLogPath, "-") == 0)
        return;
    const char* slash = std::strrchr(g_CrashLogPath, '/');
    const char* name = slash != nullptr ? slash + 1 : g_CrashLogPath;
    char target[kPathSize * 2];
    // Nothing is put between the two parts, so reportFolderPath has to end in a slash. A log at
    // /x/output_log.txt is copied under the name output_log.txt.
    orvex::CrashFormat(target, sizeof(target), "%s%s", reportFolderPath, name);
    int source = open(g_CrashLogPath, O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return;
    // O_NOFOLLOW makes the open fail when the target is a symbolic link; the copy is then skipped
    // and the source is still closed.
    int copy = open(target, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (copy >= 0)
    {
        char buffer[4096];
        ssize_t n;
        while ((n = read(source, buffer, sizeof(buffer))) > 0)
            WriteAll(copy, buffer, static_cast<size_t>(n));
        close(copy);
    }
    close(source);
}

bool SetupCrashReporter(const char* logPath, const char* parentFolder, const char* versionText)
{
    if (g_PlayerCrashHandler != nullptr)
        return false;
    char executableFolder[kPathSize] = ".";
    if (parentFolder == nullptr)
    {
        // readlink writes no zero byte, so one byte of the buffer is held back for it. When the
        // link cannot be read, the folder stays ".".
        ssize_t n = readlink("/proc/self/exe", executableFolder, sizeof(executableFolder) - 1);
        if (n > 0)
        {
            executableFolder[n] = '\0';
            if (char* slash = std::strrchr(executableFolder, '/'))
                *slash = '\0';
        }
        parentFolder = executableFolder;
    }
    // Filled before Install, so that a crash right after it already finds the log path.
    orvex::CrashFormat(g_CrashLogPath, sizeof(g_CrashLogPath), "%s", logPath != nullptr ? logPath : "");
    g_PlayerCrashHandler = ORVEX_NEW(orvex::CrashHandler, kMemDefault, nullptr, "Orvex Player",
                                     versionText != nullptr ? versionText : kSerializedFilePlayerVersion, parentFolder);
    g_PlayerCrashHandler->SetCrashCallback(&OnPlayerCrash, AreDialogsSuppressed() ||
                                                               HasCommandLineArgument("silent-crashes") ||
                                                               HasCommandLineArgument("no-dialogs"));
    bool installed = g_PlayerCrashHandler->Install();
    // The crash stack goes to the log before the report is written.
    InstallUnhandledExceptionFilter();
    if (g_CrashLogPath[0] != '\0')
        g_PlayerCrashHandler->AttachFile(g_CrashLogPath, "Output log file");
    return installed;
}

void CleanupCrashReporter()
{
    // The exception filter goes before the handler it was installed with, and the emptied path
    // makes OnPlayerCrash return after its banner.
    UninstallUnhandledExceptionFilter();
    ORVEX_DELETE(g_PlayerCrashHandler, kMemDefault);
    g_PlayerCrashHandler = nullptr;
    g_CrashLogPath[0] = '\0';
}
