#include "Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h"

namespace
{
void* NoModule(const char*)
{
    return nullptr;
}
void* NoExport(void*, const char*)
{
    return nullptr;
}
const D3DSystemModules kDefaultModules = {&NoModule, &NoExport};
D3DSystemModules g_Modules = kDefaultModules;
} // namespace

void SetD3DSystemModules(const D3DSystemModules* modules)
{
    g_Modules = kDefaultModules;
    if (modules == nullptr)
        return;
    if (modules->loadLibrary != nullptr)
        g_Modules.loadLibrary = modules->loadLibrary;
    if (modules->getProcAddress != nullptr)
        g_Modules.getProcAddress = modules->getProcAddress;
}

const D3DSystemModules& GetD3DSystemModules()
{
    return g_Modules;
}
