/*
 * Forwards the wiring entry points to the Direct3D factory registration and its removal.
 */
#include "Runtime/GfxDevice/d3d/D3DWiring.h"

#include "Runtime/GfxDevice/d3d/D3DDeviceFactories.h"

void InstallD3DWiring()
{
    InstallD3DGfxDeviceFactories();
}

void UninstallD3DWiring()
{
    UninstallD3DGfxDeviceFactories();
}
