// A small player-like program for the tests that must look from outside:
//   LogProbe warn <data folder> [options...]   logs one warning and exits
//   LogProbe crash <report parent> [options...] installs the crash handler
//                                               and writes to address 0x10
//   LogProbe crash-mono <report parent> [...]   the same with the system's
//                                               scripting runtime started
//                                               after the crash handler

#include "Platform/Windows/PlayerShell.h"
#include "Runtime/Core/Log/LogFile.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Log/PlayerSettingsHook.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Mono/MonoLoader.h"

#include <cstring>

int main(int argc, char** argv)
{
    InitializeCore();
    if (argc < 3)
        return 2;
    InitializeCommandLine(argc, argv);
    CoreString path = InitializeLogFile(argv[2]);
    PlayerSettingsView settings;
    SetPlayerSettingsView(&settings);
    if (std::strcmp(argv[1], "warn") == 0)
    {
        LogMessage("W", 0, "Foo", 12, kLogModeWarning, 0, 0);
        CloseLogFile();
        return 0;
    }
    bool withMono = std::strcmp(argv[1], "crash-mono") == 0;
    if (std::strcmp(argv[1], "crash") == 0 || withMono)
    {
        if (!SetupCrashReporter(path.c_str(), argv[2], "1.0.0"))
            return 3;
        dynamic_array<CoreString> assemblies;
        assemblies.push_back(CoreString(kSystemMonoAssemblyFolder));
        if (withMono && !LoadMono(assemblies, CoreString(kSystemMonoConfigFolder), CoreString(kSystemMonoLibraryName)))
            return 5;
        ORVEX_LOG("about to crash");
        *reinterpret_cast<volatile int*>(0x10) = 1;
        return 4;
    }
    return 2;
}
