// A small player-like program for the tests that must look from outside:
//   LogProbe warn <data folder> [options...]   logs one warning and exits
//   LogProbe crash <report parent> [options...] installs the crash handler
//                                               and writes to address 0x10
//   LogProbe sent <report parent> [options...]  installs the crash handler;
//                                               a child process sends it
//                                               SIGSEGV
//   LogProbe raised <report parent> [...]       the same, sent by itself
//   LogProbe crash-mono <report parent> [...]   the same with the system's
//                                               scripting runtime started
//                                               after the crash handler
//   LogProbe signal-mono <folder> <signal> <ign|dfl|handler>
//                                               sets the signal's action,
//                                               starts the system's runtime,
//                                               raises the signal and logs
//                                               what happened

#include "Platform/Windows/PlayerShell.h"
#include "Runtime/Core/Log/LogFile.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Log/PlayerSettingsHook.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Mono/MonoLoader.h"

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <signal.h>
#include <unistd.h>

namespace
{
volatile sig_atomic_t s_HandlerRan = 0;

void ProbeHandler(int)
{
    s_HandlerRan = 1;
}
} // namespace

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
    if (std::strcmp(argv[1], "signal-mono") == 0 && argc >= 5)
    {
        const int signal = std::atoi(argv[3]);
        if (std::strcmp(argv[4], "ign") == 0)
            std::signal(signal, SIG_IGN);
        else if (std::strcmp(argv[4], "dfl") == 0)
            std::signal(signal, SIG_DFL);
        else
            std::signal(signal, ProbeHandler);
        dynamic_array<CoreString> assemblies;
        assemblies.push_back(CoreString(kSystemMonoAssemblyFolder));
        if (!LoadMono(assemblies, CoreString(kSystemMonoConfigFolder), CoreString(kSystemMonoLibraryName)))
            return 5;
        raise(signal);
        ORVEX_LOG("after the signal, handler ran: %d", int(s_HandlerRan));
        CloseLogFile();
        return 0;
    }
    if (std::strcmp(argv[1], "sent") == 0 || std::strcmp(argv[1], "raised") == 0)
    {
        if (!SetupCrashReporter(path.c_str(), argv[2], "1.0.0"))
            return 3;
        if (std::strcmp(argv[1], "raised") == 0)
        {
            ORVEX_LOG("about to send itself SIGSEGV");
            kill(getpid(), SIGSEGV);
            return 4;
        }
        // A child sends the signal once the log names it.
        int ready[2];
        if (pipe(ready) != 0)
            return 6;
        const pid_t sender = fork();
        if (sender == 0)
        {
            char byte = 0;
            if (read(ready[0], &byte, 1) == 1)
                kill(getppid(), SIGSEGV);
            _exit(0);
        }
        ORVEX_LOG("sender %d", int(sender));
        if (write(ready[1], "x", 1) != 1)
            return 6;
        for (;;)
            pause();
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
