// LoadMono's refusals over stand-in runtime libraries: nothing in this process
// starts a real runtime, so every case may load and unload again. The crash
// case starts the system's runtime in a child (the log probe).

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <string>
#include <vector>

#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Support/LogCapture.h"
#include "Support/Scratch.h"

namespace
{
bool TableIsNull()
{
    const void* const* fields = reinterpret_cast<const void* const*>(&g_MonoFunctions);
    for (size_t i = 0; i < sizeof(MonoFunctionTable) / sizeof(void*); ++i)
    {
        if (fields[i] != nullptr)
            return false;
    }
    return true;
}

bool IsLibraryLoaded(const char* path)
{
    void* handle = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose(handle);
    return handle != nullptr;
}

// The loader's error lines ("mono: ..." and "Unable to load ..."), in order.
std::vector<std::string> LoaderErrors(const LogCapture& log)
{
    std::vector<std::string> errors;
    for (const CapturedLog& entry : log.Logs())
    {
        if (entry.type != kLogTypeError)
            continue;
        std::string text = entry.text;
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        errors.push_back(text);
    }
    return errors;
}

bool Load(const char* library)
{
    dynamic_array<CoreString> assemblies;
    assemblies.push_back(CoreString(kSystemMonoAssemblyFolder));
    return LoadMono(assemblies, CoreString(kSystemMonoConfigFolder), CoreString(library));
}

TEST(MonoLoader, RefusedLibrariesReportInTableOrderAndLeaveNothingLoaded)
{
    const struct
    {
        const char* library;
        std::vector<std::string> errors;
    } cases[] = {
        {ORVEX_STUB_MONO_RUNTIME_LACKING,
         {"mono: function mono_jit_exec not found", "mono: function mono_class_get_nesting_type not found",
          "mono: function mono_gc_get_heap_size not found"}},
        // Every entry there, but the root domain is never made.
        {ORVEX_STUB_MONO_RUNTIME, {"mono: initialization failed"}},
        {"/nonexistent/libmonoboehm-2.0.so.1",
         {"Unable to load mono library from \"/nonexistent/libmonoboehm-2.0.so.1\" (error = 2)."}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.library);
        {
            LogCapture log;
            EXPECT_FALSE(Load(c.library));
            EXPECT_EQ(LoaderErrors(log), c.errors);
        }
        EXPECT_FALSE(IsMonoLoaded());
        EXPECT_TRUE(TableIsNull());
        EXPECT_FALSE(IsLibraryLoaded(c.library));
        EXPECT_FALSE(IsLibraryLoaded(kMonoExtensionLibraryName));
        // Unloading what is not loaded only clears the table, however often.
        UnloadMono();
        UnloadMono();
        EXPECT_TRUE(TableIsNull());
    }
}

TEST(MonoLoader, TheInstalledPrinterTakesTheMessages)
{
    static std::vector<std::string> printed;
    printed.clear();
    SetMonoLoaderPrinter([](const char* text) { printed.push_back(text); });
    EXPECT_FALSE(Load(ORVEX_STUB_MONO_RUNTIME));
    SetMonoLoaderPrinter(nullptr);
    EXPECT_EQ(printed, std::vector<std::string>{"mono: initialization failed"});
}
// With the runtime started after the crash entry, a fault in native code
// still reaches the entry (signal chaining): its stack goes to the log and the
// process ends by the fault's own signal, not by the runtime's abort.
TEST(MonoLoader, NativeFaultsReachTheCrashEntryWithTheRuntimeStarted)
{
    std::string folder = testsupport::MakeScratchFolder("mono-crash");
    ASSERT_FALSE(folder.empty());
    std::string log = folder + "/out.txt";
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0)
    {
        setenv("ORVEX_LOG_FILE", log.c_str(), 1);
        execl(ORVEX_LOG_PROBE_PATH, ORVEX_LOG_PROBE_PATH, "crash-mono", folder.c_str(), "-silent-crashes", nullptr);
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    std::string text = testsupport::ReadFile(log);
    EXPECT_NE(text.find("Loaded mono library"), std::string::npos) << text;
    EXPECT_NE(text.find("Crash!!!"), std::string::npos) << text;
    EXPECT_NE(text.find("========== OUTPUTING STACK TRACE =================="), std::string::npos) << text;
    testsupport::RemoveTree(folder);
}

// The runtime passes a signal it does not take to the action that was in
// place before it: an ignored signal stays ignored, a default one ends the
// process by that signal, a handler runs. SIGABRT always reaches the engine's
// abort handler, which only prints.
TEST(MonoLoader, SignalsTheRuntimeCatchesKeepTheActionInPlaceBeforeIt)
{
    enum Outcome
    {
        kSurvives,
        kHandlerRuns,
        kEndsBySignal,
        kAbortHandlerPrints,
    };
    struct Case
    {
        int signal;
        const char* action;
        Outcome outcome;
    };
    const Case cases[] = {
        {SIGQUIT, "ign", kSurvives},          {SIGQUIT, "dfl", kEndsBySignal},
        {SIGQUIT, "handler", kHandlerRuns},   {SIGSEGV, "ign", kSurvives},
        {SIGSEGV, "dfl", kEndsBySignal},      {SIGSEGV, "handler", kHandlerRuns},
        {SIGBUS, "ign", kSurvives},           {SIGBUS, "dfl", kEndsBySignal},
        {SIGBUS, "handler", kHandlerRuns},
        {SIGFPE, "ign", kSurvives},           {SIGFPE, "dfl", kEndsBySignal},
        {SIGFPE, "handler", kHandlerRuns},    {SIGABRT, "ign", kAbortHandlerPrints},
        {SIGABRT, "dfl", kAbortHandlerPrints}, {SIGABRT, "handler", kAbortHandlerPrints},
    };
    std::string folder = testsupport::MakeScratchFolder("mono-signals");
    ASSERT_FALSE(folder.empty());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + " " + c.action);
        std::string log = folder + "/out.txt";
        std::string errors = folder + "/err.txt";
        std::remove(log.c_str());
        pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0)
        {
            rlimit noCore = {0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            setenv("ORVEX_LOG_FILE", log.c_str(), 1);
            if (freopen(errors.c_str(), "w", stderr) == nullptr)
                _exit(126);
            std::string number = std::to_string(c.signal);
            execl(ORVEX_LOG_PROBE_PATH, ORVEX_LOG_PROBE_PATH, "signal-mono", folder.c_str(), number.c_str(), c.action,
                  nullptr);
            _exit(127);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        std::string text = testsupport::ReadFile(log);
        if (c.outcome == kEndsBySignal)
        {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status << "\n" << text;
            continue;
        }
        EXPECT_TRUE(WIFEXITED(status)) << status << "\n" << text;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const char* expected = c.outcome == kHandlerRuns ? "handler ran: 1" : "handler ran: 0";
        EXPECT_NE(text.find(expected), std::string::npos) << text;
        if (c.outcome == kAbortHandlerPrints)
        {
            text += testsupport::ReadFile(errors);
            EXPECT_NE(text.find("Received abort signal from the operating system"), std::string::npos) << text;
        }
    }
    testsupport::RemoveTree(folder);
}
} // namespace
