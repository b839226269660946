// Starts the graphics device the way the player does, from its command line,
// and prints what start-up and shutdown did: the CTest entries check the
// console text (tests/Runtime/GfxDevice/CMakeLists.txt).

#include <cstdio>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

int main(int argc, char** argv)
{
    InitializeCore();
    ParseCommonCommandLineOptions(argc, argv);
    ParseGfxDeviceArgs();
    GfxDevice* device = InitializeGfxDevice(0);
    if (device == nullptr)
    {
        ConsolePrintf("no device\n");
        return 1;
    }
    ConsolePrintf("device renderer %d\n", device->GetRenderer());
    DestroyGfxDevice();
    ConsolePrintf(IsGfxDevice() ? "device left\n" : "shutdown done\n");
    return 0;
}
