#include "Runtime/Mono/MonoRootDomain.h"

#include <cstdlib>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Mono/MonoFunctionTable.h"

namespace
{
constexpr int kMonoDebugFormatMono = 1;
}

bool InitializeMonoRootDomain(const dynamic_array<CoreString>& assemblyFolders, const CoreString& configFolder,
                              int argc, const char** argv)
{
    const MonoFunctionTable& mono = g_MonoFunctions;
    // The collector's default (hybrid) suspension aborts once managed code
    // builds an exception's stack trace text.
    setenv("MONO_THREADS_SUSPEND", "preemptive", 0);

    CoreString searchPath;
    for (uint32_t i = 0; i < assemblyFolders.size(); ++i)
    {
        ORVEX_LOG("Mono path[%d] = '%s'", int(i), assemblyFolders[i].c_str());
        if (i != 0)
            searchPath += ":";
        searchPath += assemblyFolders[i];
    }
    ORVEX_LOG("Mono config path = '%s'", configFolder.c_str());
    mono.mono_set_dirs(assemblyFolders.size() != 0 ? assemblyFolders[0].c_str() : nullptr, configFolder.c_str());
    mono.mono_set_assemblies_path(searchPath.c_str());
    mono.mono_config_parse(nullptr);
    mono.mono_set_signal_chaining(1);
    mono.mono_set_defaults(0, mono.mono_parse_default_optimizations(nullptr));
    mono.mono_set_commandline_arguments(argc, argv, nullptr);
    // Before any assembly loads, so that managed stack traces carry files
    // and lines (the runtime's own debug-data format).
    mono.mono_debug_init(kMonoDebugFormatMono);

    MonoDomain* domain = mono.mono_jit_init_version("Orvex Root Domain", "v4.0.30319");
    if (domain == nullptr)
        return false;
    mono.mono_thread_set_main(mono.mono_thread_current());
    mono.mono_orvex_set_embeddinghostname("Orvex");
    mono.mono_runtime_unhandled_exception_policy_set(0);
    return true;
}
