// Starts the graphics device as the player does, with the Direct3D back
// end's factories installed and no Direct3D modules (a real run here): the
// CTest entry checks the console text (tests/Runtime/GfxDevice/d3d/
// CMakeLists.txt).

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/d3d/D3DDeviceFactories.h"
#include "Runtime/GfxDevice/d3d/D3DWiring.h"

int main(int argc, char** argv)
{
    InitializeCore();
    ParseCommonCommandLineOptions(argc, argv);
    ParseGfxDeviceArgs();
    InstallD3DWiring();
    GfxDevice* device = InitializeGfxDevice(0);
    if (device == nullptr)
    {
        ConsolePrintf("no device\n");
        return 1;
    }
    ConsolePrintf("device renderer %d\n", device->GetRenderer());
    DestroyGfxDevice();
    return 0;
}
