/*
 * Keeps one process-wide record of system calls that can be called at once, since each slot starts
 * with a stub reporting failure or doing nothing. Setting rebuilds the record from the stubs and
 * lays the caller's non-null functions over them, so readers need no null test before a call.
 */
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
bool NoDisplay(int32_t, D3DDisplayRecord*)
{
    return false;
}
void* NoWindow(const D3DWindowRequest&)
{
    return nullptr;
}
void KeepNoWindow(int32_t, void*) {}
void NoWindowCall(void*) {}
// Positional, so the order must follow the record's fields; the last two share a signature and one
// stub.
const D3DSystemModules kDefaultModules = {&NoModule,     &NoExport,     &NoDisplay,   &NoWindow,
                                          &KeepNoWindow, &NoWindowCall, &NoWindowCall};
D3DSystemModules g_Modules = kDefaultModules;

template<class F>
void Take(F& field, F given)
{
    if (given != nullptr)
        field = given;
}
} // namespace

void SetD3DSystemModules(const D3DSystemModules* modules)
{
    // Starting from the defaults keeps functions of an earlier call from surviving where the new
    // record has null.
    g_Modules = kDefaultModules;
    if (modules == nullptr)
        return;
    Take(g_Modules.loadLibrary, modules->loadLibrary);
    Take(g_Modules.getProcAddress, modules->getProcAddress);
    Take(g_Modules.getDisplay, modules->getDisplay);
    Take(g_Modules.createWindow, modules->createWindow);
    Take(g_Modules.setDisplayWindow, modules->setDisplayWindow);
    Take(g_Modules.showWindow, modules->showWindow);
    Take(g_Modules.destroyWindow, modules->destroyWindow);
}

const D3DSystemModules& GetD3DSystemModules()
{
    return g_Modules;
}
