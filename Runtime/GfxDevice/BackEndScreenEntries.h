#pragma once

// What the screen manager calls of the Direct3D 9, Direct3D 11, Direct3D 12,
// Vulkan and OpenGL back ends around a resolution switch, at their least until those
// back ends exist: each entry records its call (entry name and arguments)
// and succeeds (a switch sets the three byte counts to 4; the OpenGL window
// context is a non-null handle). A test installs a handler that answers for
// the switches and the context creation instead.
//
// Threading: main thread (under the device's thread ownership).

#include <cstdint>
#include <string>
#include <vector>

struct SwitchResolutionArgs
{
    void* window = nullptr;
    int32_t backBufferWidth = 0;
    int32_t backBufferHeight = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;
    bool exclusive = false;
    bool stereo = false;
    int32_t vSyncCount = 0;
};

// Direct3D 9 takes `exclusive` as its full-screen flag.
bool SwitchResolutionD3D9(const SwitchResolutionArgs& args, int32_t byteCounts[3]);
bool SwitchResolutionD3D11(const SwitchResolutionArgs& args, int32_t byteCounts[3]);
bool SwitchResolutionD3D12(const SwitchResolutionArgs& args, int32_t byteCounts[3]);
bool SwitchResolutionVK(const SwitchResolutionArgs& args, int32_t byteCounts[3]);
void ResizeSwapChainD3D11(int32_t width, int32_t height);
void ResizeSwapChainD3D12(int32_t width, int32_t height);
void ResizeSwapChainVK(int32_t width, int32_t height);
void RestoreD3D11Fullscreen();
void LeaveWindowGLContext();
void MakeMasterGLContextCurrent();
// Null on failure; *stereo tells whether the context is quad-buffered.
void* CreateWindowGLContext(void* window, int32_t width, int32_t height, bool& stereo);

// What the Vulkan library installs; null restores the least forms.
struct VulkanScreenEntry
{
    bool (*switchResolution)(const SwitchResolutionArgs& args);
    void (*resizeSwapChain)(int32_t width, int32_t height);
};
void SetVulkanScreenEntry(const VulkanScreenEntry* entry);

// What the OpenGL library installs (its window-context calls); null restores
// the least forms. The calls are still recorded.
struct GLScreenEntry
{
    void (*leaveWindowContext)();
    void (*makeMasterCurrent)();
    void* (*createWindowContext)(void* window, bool& stereo);
};
void SetGLScreenEntry(const GLScreenEntry* entry);

// What the Direct3D library installs; null restores the least forms. The
// switch answers with the entry's result (the byte counts are set first).
struct D3D11ScreenEntry
{
    bool (*switchResolution)(const SwitchResolutionArgs& args, int32_t byteCounts[3]);
    void (*resizeSwapChain)(int32_t width, int32_t height);
    void (*restoreFullscreen)();
};
void SetD3D11ScreenEntry(const D3D11ScreenEntry* entry);
struct D3D12ScreenEntry
{
    bool (*switchResolution)(const SwitchResolutionArgs& args, int32_t byteCounts[3]);
    void (*resizeSwapChain)(int32_t width, int32_t height);
};
void SetD3D12ScreenEntry(const D3D12ScreenEntry* entry);
struct D3D9ScreenEntry
{
    bool (*switchResolution)(const SwitchResolutionArgs& args, int32_t byteCounts[3]);
};
void SetD3D9ScreenEntry(const D3D9ScreenEntry* entry);

struct BackEndScreenCall
{
    std::string entry;
    SwitchResolutionArgs args;
};
const std::vector<BackEndScreenCall>& GetBackEndScreenCalls();
void ClearBackEndScreenCalls();
// Answers the switches and CreateWindowGLContext (entry name, arguments);
// null restores success.
typedef bool (*BackEndScreenHandler)(const char* entry, const SwitchResolutionArgs& args);
void SetBackEndScreenHandler(BackEndScreenHandler handler);
