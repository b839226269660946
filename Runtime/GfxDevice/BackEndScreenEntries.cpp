/*
 * Stands between the screen manager and the graphics back ends. Every entry point adds its name
 * and arguments to one shared call list, then forwards to the back end's installed function table
 * when that holds the function. Without one, the switches and the context creation answer with the
 * installed handler's result, or with success when there is no handler, and the other calls end at
 * the record. Tables and handler are plain globals that can be swapped or cleared at any time
 * between calls.
 */
#include "Runtime/GfxDevice/BackEndScreenEntries.h"

namespace
{
// Never destroyed: the global allocator is gone once static destructors run.
std::vector<BackEndScreenCall>& Calls()
{
    static std::vector<BackEndScreenCall>* s_Calls = new std::vector<BackEndScreenCall>();
    return *s_Calls;
}

BackEndScreenHandler g_Handler = nullptr;
const VulkanScreenEntry* g_Vulkan = nullptr;
const D3D11ScreenEntry* g_D3D11 = nullptr;
const D3D12ScreenEntry* g_D3D12 = nullptr;
const D3D9ScreenEntry* g_D3D9 = nullptr;
const GLScreenEntry* g_GL = nullptr;
int g_ContextToken = 0;

bool Record(const char* entry, const SwitchResolutionArgs& args)
{
    // Recorded before the handler runs, so a handler that reads the list finds its own call at the
    // end.
    Calls().push_back(BackEndScreenCall{entry, args});
    return g_Handler == nullptr || g_Handler(entry, args);
}

bool Switch(const char* entry, const SwitchResolutionArgs& args, int32_t byteCounts[3])
{
    // Filled in before any handler or back end answers, so the counts are set even when the switch
    // fails.
    for (int i = 0; i < 3; ++i)
        byteCounts[i] = 4;
    return Record(entry, args);
}

void RecordSize(const char* entry, int32_t width, int32_t height)
{
    // Just the two sizes are meaningful here; the other arguments keep their defaults. The handler
    // sees the call, but its answer is dropped.
    SwitchResolutionArgs args;
    args.width = width;
    args.height = height;
    Record(entry, args);
}
} // namespace

bool SwitchResolutionD3D9(const SwitchResolutionArgs& args, int32_t byteCounts[3])
{
    // The handler is asked even when a back end is installed, but then the back end's result is
    // the one returned.
    const bool answered = Switch("SwitchResolutionD3D9", args, byteCounts);
    return g_D3D9 != nullptr && g_D3D9->switchResolution != nullptr ? g_D3D9->switchResolution(args, byteCounts)
                                                                    : answered;
}

bool SwitchResolutionD3D11(const SwitchResolutionArgs& args, int32_t byteCounts[3])
{
    const bool answered = Switch("SwitchResolutionD3D11", args, byteCounts);
    if (g_D3D11 != nullptr && g_D3D11->switchResolution != nullptr)
        return g_D3D11->switchResolution(args, byteCounts);
    return answered;
}

bool SwitchResolutionD3D12(const SwitchResolutionArgs& args, int32_t byteCounts[3])
{
    const bool answered = Switch("SwitchResolutionD3D12", args, byteCounts);
    if (g_D3D12 != nullptr && g_D3D12->switchResolution != nullptr)
        return g_D3D12->switchResolution(args, byteCounts);
    return answered;
}

bool SwitchResolutionVK(const SwitchResolutionArgs& args, int32_t byteCounts[3])
{
    const bool answered = Switch("SwitchResolutionVK", args, byteCounts);
    // The Vulkan function takes no byte counts, so the caller gets the 4, 4, 4 written by Switch.
    if (g_Vulkan != nullptr && g_Vulkan->switchResolution != nullptr)
        return g_Vulkan->switchResolution(args);
    return answered;
}

void ResizeSwapChainD3D11(int32_t width, int32_t height)
{
    RecordSize("ResizeSwapChainD3D11", width, height);
    if (g_D3D11 != nullptr && g_D3D11->resizeSwapChain != nullptr)
        g_D3D11->resizeSwapChain(width, height);
}

void ResizeSwapChainD3D12(int32_t width, int32_t height)
{
    RecordSize("ResizeSwapChainD3D12", width, height);
    if (g_D3D12 != nullptr && g_D3D12->resizeSwapChain != nullptr)
        g_D3D12->resizeSwapChain(width, height);
}

void ResizeSwapChainVK(int32_t width, int32_t height)
{
    RecordSize("ResizeSwapChainVK", width, height);
    if (g_Vulkan != nullptr && g_Vulkan->resizeSwapChain != nullptr)
        g_Vulkan->resizeSwapChain(width, height);
}

void RestoreD3D11Fullscreen()
{
    // Pushed directly rather than through Record, so the handler is not asked about this call or
    // the two OpenGL context calls below.
    Calls().push_back(BackEndScreenCall{"RestoreD3D11Fullscreen", {}});
    if (g_D3D11 != nullptr && g_D3D11->restoreFullscreen != nullptr)
        g_D3D11->restoreFullscreen();
}

void LeaveWindowGLContext()
{
    Calls().push_back(BackEndScreenCall{"LeaveWindowGLContext", {}});
    if (g_GL != nullptr && g_GL->leaveWindowContext != nullptr)
        g_GL->leaveWindowContext();
}

void MakeMasterGLContextCurrent()
{
    Calls().push_back(BackEndScreenCall{"MakeMasterGLContextCurrent", {}});
    if (g_GL != nullptr && g_GL->makeMasterCurrent != nullptr)
        g_GL->makeMasterCurrent();
}

void* CreateWindowGLContext(void* window, int32_t width, int32_t height, bool& stereo)
{
    SwitchResolutionArgs args;
    args.window = window;
    args.width = width;
    args.height = height;
    // Gives the caller a defined value on the paths where no back end sets it.
    stereo = false;
    // Unlike the switches, an installed OpenGL function bypasses the handler entirely. It receives
    // the window but not the size, which goes into the record alone.
    if (g_GL != nullptr && g_GL->createWindowContext != nullptr)
    {
        Calls().push_back(BackEndScreenCall{"CreateWindowGLContext", args});
        return g_GL->createWindowContext(window, stereo);
    }
    // The token's address serves as a non-null handle. It is the same for every window and points
    // to no real context, so it must not be used as one.
    return Record("CreateWindowGLContext", args) ? &g_ContextToken : nullptr;
}

const std::vector<BackEndScreenCall>& GetBackEndScreenCalls()
{
    // This is the live list, not a copy: later calls append to it, which can invalidate iterators
    // and element references, and clearing empties it.
    return Calls();
}

void ClearBackEndScreenCalls()
{
    Calls().clear();
}

void SetD3D11ScreenEntry(const D3D11ScreenEntry* entry)
{
    // The pointer is kept without copying the table, here and in the setters below, so the table
    // must stay alive until it is replaced or set to null.
    g_D3D11 = entry;
}

void SetD3D12ScreenEntry(const D3D12ScreenEntry* entry)
{
    g_D3D12 = entry;
}

void SetD3D9ScreenEntry(const D3D9ScreenEntry* entry)
{
    g_D3D9 = entry;
}

void SetGLScreenEntry(const GLScreenEntry* entry)
{
    g_GL = entry;
}

void SetVulkanScreenEntry(const VulkanScreenEntry* entry)
{
    g_Vulkan = entry;
}

void SetBackEndScreenHandler(BackEndScreenHandler handler)
{
    // Applies from the next call on; calls already recorded keep their place in the list.
    g_Handler = handler;
}
