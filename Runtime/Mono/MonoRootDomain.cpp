#include "Runtime/Mono/MonoRootDomain.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/Mono/ScriptingClasses.h"

namespace
{
constexpr int kMonoDebugFormatMono = 1;

// Never destroyed: the memory manager is gone once static destructors run.
dynamic_array<CoreString>& AssemblyFolders()
{
    static dynamic_array<CoreString>* folders = new dynamic_array<CoreString>(kMemMono);
    return *folders;
}

CoreString AbsoluteFolder(const char* path)
{
    if (path == nullptr || *path == '\0')
        return CoreString();
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? CoreString(path) : CoreString(absolute.lexically_normal().generic_string().c_str());
}

CoreString WithoutTrailingSlash(CoreString path)
{
    while (path.size() > 1 && path.back() == '/')
        path.Erase(path.size() - 1);
    return path;
}

void OnAbortSignal(int)
{
    static const char kText[] = "Received abort signal from the operating system\n";
    // Only async-signal-safe calls here.
    ssize_t written = write(STDERR_FILENO, kText, sizeof(kText) - 1);
    (void)written;
}

// The signals the runtime catches and, outside managed code, passes on to
// the action that was in place before it (signal chaining). The runtime
// passes a saved action on by calling it, so an ignored or default action
// saved as such would be called at address 1 or skipped. (SIGILL is not
// passed on: the runtime reports it as a native crash.)
const int kChainedSignals[] = {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGABRT};
constexpr int kChainedSignalCount = sizeof(kChainedSignals) / sizeof(kChainedSignals[0]);
constexpr int kSignalLimit = 65;
// Per signal number: true when the action before the runtime was to ignore.
volatile sig_atomic_t s_IgnoredBefore[kSignalLimit];

// Stands for an ignored or default action in the runtime's chain and does
// what that action does: nothing, or the default action once the runtime's
// handler returns (the signal is blocked until then).
void DoPriorDisposition(int signal)
{
    if (signal > 0 && signal < kSignalLimit && s_IgnoredBefore[signal])
        return;
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    raise(signal);
}

void KeepPriorDispositionsInChain()
{
    for (int i = 0; i < kChainedSignalCount; ++i)
    {
        const int signal = kChainedSignals[i];
        struct sigaction current;
        if (sigaction(signal, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
            (current.sa_handler != SIG_IGN && current.sa_handler != SIG_DFL))
            continue;
        s_IgnoredBefore[signal] = current.sa_handler == SIG_IGN ? 1 : 0;
        struct sigaction action;
        std::memset(&action, 0, sizeof(action));
        action.sa_handler = &DoPriorDisposition;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

void LogUnhandledException(MonoObject* exception, void*)
{
    Scripting::LogException(exception, 0);
}
} // namespace

void SetMonoPaths(const dynamic_array<CoreString>& assemblyFolders, const CoreString& configFolder)
{
    const MonoFunctionTable& mono = g_MonoFunctions;
    CoreString searchPath;
    for (uint32_t i = 0; i < assemblyFolders.size(); ++i)
    {
        ORVEX_LOG("Mono path[%d] = '%s'", int(i), assemblyFolders[i].c_str());
        if (i != 0)
            searchPath += ":";
        searchPath += assemblyFolders[i];
    }
    ORVEX_LOG("Mono config path = '%s'", configFolder.c_str());
    // A data folder without a runtime of its own uses the installed one's
    // class library and configuration.
    if (configFolder != kSystemMonoConfigFolder)
        mono.mono_set_dirs(assemblyFolders.size() != 0 ? assemblyFolders[0].c_str() : nullptr, configFolder.c_str());
    mono.mono_set_assemblies_path(searchPath.c_str());

    dynamic_array<CoreString>& folders = AssemblyFolders();
    folders.clear();
    for (const CoreString& folder : assemblyFolders)
        folders.push_back(WithoutTrailingSlash(AbsoluteFolder(folder.c_str())));
}

const dynamic_array<CoreString>& GetMonoAssemblyFolders()
{
    return AssemblyFolders();
}

int IsPlatformAssembly(const char* assemblyPath)
{
    CoreString folder;
    if (assemblyPath != nullptr && *assemblyPath != '\0')
    {
        const CoreString absolute = AbsoluteFolder(assemblyPath);
        const CoreString::size_type slash = absolute.RFind('/');
        folder = slash == CoreString::npos ? CoreString() : CoreString(absolute.c_str(), slash);
    }
    bool platform = false;
    for (const CoreString& known : AssemblyFolders())
        platform = platform || known == folder;
    if (platform)
        ORVEX_LOG("Platform assembly: %s (this message is harmless)", assemblyPath != nullptr ? assemblyPath : "");
    else
        ORVEX_LOG("Non platform assembly: %s (this message is harmless)", assemblyPath != nullptr ? assemblyPath : "");
    return platform ? 1 : 0;
}

bool InitializeMonoRootDomain(const dynamic_array<CoreString>& assemblyFolders, const CoreString& configFolder,
                              int argc, const char** argv)
{
    const MonoFunctionTable& mono = g_MonoFunctions;
    // The collector's default (hybrid) suspension aborts once managed code
    // builds an exception's stack trace text.
    setenv("MONO_THREADS_SUSPEND", "preemptive", 0);

    SetMonoPaths(assemblyFolders, configFolder);
    mono.mono_config_parse(nullptr);
    std::signal(SIGABRT, OnAbortSignal);
    KeepPriorDispositionsInChain();
    mono.mono_set_signal_chaining(1);
    mono.mono_set_defaults(0, mono.mono_parse_default_optimizations(nullptr));
    // Before any assembly loads, so that managed stack traces carry files
    // and lines (the runtime's own debug-data format).
    mono.mono_debug_init(kMonoDebugFormatMono);

    MonoDomain* domain = mono.mono_jit_init_version("Orvex Root Domain", "v4.0.30319");
    if (domain == nullptr)
        return false;
    // The main arguments need the runtime; an empty command line passes one
    // empty argument.
    static const char* kNoArguments[] = {"", nullptr};
    const bool any = argc > 0 && argv != nullptr;
    mono.mono_runtime_set_main_args(any ? argc : 1, const_cast<char**>(any ? argv : kNoArguments));
    mono.mono_thread_set_main(mono.mono_thread_current());
    mono.mono_orvex_set_embeddinghostname("Orvex");
    mono.mono_install_unhandled_exception_hook(LogUnhandledException, nullptr);
    RegisterAllInternalCalls();
    return true;
}

void ShutdownMono()
{
    const MonoFunctionTable& mono = g_MonoFunctions;
    SetScriptingStacktraceCallback(nullptr);
    mono.mono_threads_set_shutting_down();
    mono.mono_runtime_set_shutting_down();
    mono.mono_thread_pool_cleanup();
    mono.mono_thread_suspend_all_other_threads();
    mono.mono_jit_cleanup(mono.mono_get_root_domain());
    AssemblyFolders().clear();
}
