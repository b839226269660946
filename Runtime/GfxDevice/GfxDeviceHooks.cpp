/*
 * Holds one file-wide table of function pointers through which the device layer calls upward,
 * together with the functions that fill it by default. SetGfxDeviceHooks merges an installer's
 * entries into the table, and callers reach the result through GetGfxDeviceHooks. The defaults
 * report that nothing is there, ask the machine, or record the call in the file's own counters and
 * frame-sync slot, which the accessors at the end expose. That recorded state is separate from the
 * table, so restoring the defaults does not clear it. Nothing here takes a lock.
 */
#include "Runtime/GfxDevice/GfxDeviceHooks.h"

#include <unistd.h>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Utilities/CommandLine.h"

namespace
{
GfxDeviceLeastFormCounts s_Counts = {};
uint8_t s_RenderLoopCapabilityByte = 0;
uint32_t s_DynamicGeometryFrame = 0;
// Written only by KeepFrameSync, so it stays null when another installFrameSync hook is in place
// before the device hands over its function.
void (*s_FrameSync)() = nullptr;

// Leaves both outputs unwritten, so a caller may read them only after a true result.
bool NoBuildSettings(const int32_t**, int32_t*)
{
    return false;
}
bool Off()
{
    return false;
}
void DropGraphicsJobs(bool, int32_t) {}
void PrintToConsole(const char* text)
{
    // The text goes in as an argument, not as the format, so a percent sign in an error message
    // prints as it is.
    ConsolePrintf("%s", text);
}
void KeepFrameSync(void (*function)())
{
    s_FrameSync = function;
}
int32_t NoPlugins()
{
    return 0;
}
// Agrees with NoPlugins: with a count of 0, a loop over the indices never asks for an event.
PluginRenderEventFunction NoPluginEvent(int32_t)
{
    return nullptr;
}
void Nothing() {}
DynamicGeometryBuffer* NoDynamicGeometryBuffer(MemoryLabel)
{
    return nullptr;
}
// The current value, then one more.
uint32_t NextFrame()
{
    // The first call answers 0 and the next 1; the unsigned counter wraps to 0 after 4294967295.
    return s_DynamicGeometryFrame++;
}
void CountReloadAllTextures()
{
    ++s_Counts.reloadAllTextures;
}
void CountRecreateAllRenderTextures()
{
    ++s_Counts.recreateAllRenderTextures;
}
void CountSetBackBufferActive(int32_t, int32_t)
{
    ++s_Counts.setBackBufferActive;
}
void CountCreateTextureIdTable()
{
    ++s_Counts.createTextureIdTable;
}
void CountReleaseTextureIdTable()
{
    ++s_Counts.releaseTextureIdTable;
}
intptr_t NoVRModule(int32_t, intptr_t)
{
    return 0;
}
int32_t SystemProcessorCount()
{
    return GetLogicalProcessorCount();
}
bool SystemIsInteractive()
{
    return IsInteractive();
}
uint32_t SystemPhysicalMemoryMB()
{
    // sysconf answers -1 when it cannot tell, which the test below turns into 0, the value for
    // unknown.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Both factors are widened before the multiplication, because the product can exceed a 32-bit
    // long.
    const uint64_t bytes = static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize);
    // Adding one byte less than a megabyte before the shift rounds up. For 1000000 pages of 4096
    // bytes, 4096000000 bytes are 3906.25 MB and the answer is 3907.
    return static_cast<uint32_t>((bytes + (1u << 20) - 1) >> 20);
}

// Every name gets -1, so ids from this default cannot tell two properties apart.
int32_t NoShaderPropertyName(const char*)
{
    return -1;
}
const char* NoShaderPropertyNameText(int32_t)
{
    return nullptr;
}

int32_t DefaultD3D11FullscreenMode()
{
    return 1;
}
void PlainSemaphoreWait(Semaphore* semaphore)
{
    semaphore->WaitForSignal();
}

// The display and window outputs are not written; only the false result carries meaning.
bool NoNativeXWindow(void*, void**, uint64_t*)
{
    return false;
}

bool NoScreenDestinationRect(int32_t*)
{
    return false;
}
int32_t NoScreenCopyPass()
{
    return -1;
}

// The initialisers are matched to the fields by position, so this list must follow the declaration
// order of GfxDeviceHooks. Swapping two entries of the same signature, such as the two release
// hooks, would still compile. Four entries are null by default (transformBatchVertices, the two
// asynchronous upload hooks and warmupVertexDeclaration), and callers must test those before
// calling.
const GfxDeviceHooks kDefaults = {
    &NoBuildSettings,
    &Off,
    &DropGraphicsJobs,
    &Off,
    &PrintToConsole,
    &KeepFrameSync,
    &NoPlugins,
    &NoPluginEvent,
    &Nothing,
    &Nothing,
    &Off,
    &NoShaderPropertyName,
    &NoShaderPropertyNameText,
    &NoDynamicGeometryBuffer,
    &NextFrame,
    nullptr,
    &CountReloadAllTextures,
    &CountRecreateAllRenderTextures,
    &CountSetBackBufferActive,
    &CountCreateTextureIdTable,
    &CountReleaseTextureIdTable,
    nullptr,
    nullptr,
    &NoVRModule,
    &SystemProcessorCount,
    &SystemIsInteractive,
    &SystemPhysicalMemoryMB,
    &DefaultD3D11FullscreenMode,
    &PlainSemaphoreWait,
    &NoNativeXWindow,
    nullptr,
    &NoScreenDestinationRect,
    &NoScreenCopyPass,
};
// Copied from kDefaults, which therefore has to be defined above it.
GfxDeviceHooks s_Hooks = kDefaults;

// A null entry means "not mine" and leaves the field alone, so a single hook cannot be removed by
// installing null over it.
template<class F>
void Fill(F& field, F installed, F)
{
    if (installed != nullptr)
        field = installed;
}
} // namespace

// Merges field by field. If one layer installs internShaderPropertyName and a second then passes a
// record with only transformBatchVertices set, both are active; when two layers set the same
// field, the later call wins. A hook added to the struct needs its own Fill line here, or
// installing it has no effect.
void SetGfxDeviceHooks(const GfxDeviceHooks* hooks)
{
    if (hooks == nullptr)
    {
        // Drops the hooks of every layer at once, not just those of the caller.
        s_Hooks = kDefaults;
        return;
    }
    // Each installer fills its own entries; the others stay as they are.
    Fill(s_Hooks.getBuildGraphicsApis, hooks->getBuildGraphicsApis, kDefaults.getBuildGraphicsApis);
    Fill(s_Hooks.getGraphicsJobs, hooks->getGraphicsJobs, kDefaults.getGraphicsJobs);
    Fill(s_Hooks.setGraphicsJobs, hooks->setGraphicsJobs, kDefaults.setGraphicsJobs);
    Fill(s_Hooks.isLinearColorSpace, hooks->isLinearColorSpace, kDefaults.isLinearColorSpace);
    Fill(s_Hooks.printStartupError, hooks->printStartupError, kDefaults.printStartupError);
    Fill(s_Hooks.installFrameSync, hooks->installFrameSync, kDefaults.installFrameSync);
    Fill(s_Hooks.getPluginRenderEventCount, hooks->getPluginRenderEventCount, kDefaults.getPluginRenderEventCount);
    Fill(s_Hooks.getPluginRenderEvent, hooks->getPluginRenderEvent, kDefaults.getPluginRenderEvent);
    Fill(s_Hooks.releaseJobDevices, hooks->releaseJobDevices, kDefaults.releaseJobDevices);
    Fill(s_Hooks.releaseShaderDeviceData, hooks->releaseShaderDeviceData, kDefaults.releaseShaderDeviceData);
    Fill(s_Hooks.shadingContextGraphicsJobs, hooks->shadingContextGraphicsJobs, kDefaults.shadingContextGraphicsJobs);
    Fill(s_Hooks.internShaderPropertyName, hooks->internShaderPropertyName, kDefaults.internShaderPropertyName);
    Fill(s_Hooks.shaderPropertyNameText, hooks->shaderPropertyNameText, kDefaults.shaderPropertyNameText);
    Fill(s_Hooks.createMemoryDynamicGeometryBuffer, hooks->createMemoryDynamicGeometryBuffer,
         kDefaults.createMemoryDynamicGeometryBuffer);
    Fill(s_Hooks.nextDynamicGeometryFrame, hooks->nextDynamicGeometryFrame, kDefaults.nextDynamicGeometryFrame);
    Fill(s_Hooks.transformBatchVertices, hooks->transformBatchVertices, kDefaults.transformBatchVertices);
    Fill(s_Hooks.reloadAllTextures, hooks->reloadAllTextures, kDefaults.reloadAllTextures);
    Fill(s_Hooks.recreateAllRenderTextures, hooks->recreateAllRenderTextures, kDefaults.recreateAllRenderTextures);
    Fill(s_Hooks.setBackBufferActive, hooks->setBackBufferActive, kDefaults.setBackBufferActive);
    Fill(s_Hooks.createTextureIdTable, hooks->createTextureIdTable, kDefaults.createTextureIdTable);
    Fill(s_Hooks.releaseTextureIdTable, hooks->releaseTextureIdTable, kDefaults.releaseTextureIdTable);
    Fill(s_Hooks.asyncResourceUpload, hooks->asyncResourceUpload, kDefaults.asyncResourceUpload);
    Fill(s_Hooks.syncAsyncResourceUpload, hooks->syncAsyncResourceUpload, kDefaults.syncAsyncResourceUpload);
    Fill(s_Hooks.issueVREvent, hooks->issueVREvent, kDefaults.issueVREvent);
    Fill(s_Hooks.processorCount, hooks->processorCount, kDefaults.processorCount);
    Fill(s_Hooks.isInteractive, hooks->isInteractive, kDefaults.isInteractive);
    Fill(s_Hooks.physicalMemoryMB, hooks->physicalMemoryMB, kDefaults.physicalMemoryMB);
    Fill(s_Hooks.getD3D11FullscreenMode, hooks->getD3D11FullscreenMode, kDefaults.getD3D11FullscreenMode);
    Fill(s_Hooks.waitPumpingMessages, hooks->waitPumpingMessages, kDefaults.waitPumpingMessages);
    Fill(s_Hooks.getNativeXWindow, hooks->getNativeXWindow, kDefaults.getNativeXWindow);
    Fill(s_Hooks.warmupVertexDeclaration, hooks->warmupVertexDeclaration, kDefaults.warmupVertexDeclaration);
    Fill(s_Hooks.getScreenDestinationRect, hooks->getScreenDestinationRect, kDefaults.getScreenDestinationRect);
    Fill(s_Hooks.prepareScreenCopyPass, hooks->prepareScreenCopyPass, kDefaults.prepareScreenCopyPass);
}

// Refers to the live table, so a reference kept by a caller sees later installs and resets.
const GfxDeviceHooks& GetGfxDeviceHooks()
{
    return s_Hooks;
}

const GfxDeviceLeastFormCounts& GetGfxDeviceLeastFormCounts()
{
    return s_Counts;
}

// Assigns in place, so references from GetGfxDeviceLeastFormCounts stay valid and read zero
// afterwards.
void ResetGfxDeviceLeastFormCounts()
{
    s_Counts = GfxDeviceLeastFormCounts{};
}

uint8_t GetRenderLoopCapabilityByte()
{
    return s_RenderLoopCapabilityByte;
}

void SetRenderLoopCapabilityByte(uint8_t value)
{
    s_RenderLoopCapabilityByte = value;
}

// Does nothing while the slot is empty, so it may be called before a device exists.
void RunGfxDeviceFrameSync()
{
    if (s_FrameSync != nullptr)
        s_FrameSync();
}

bool IsGfxDeviceFrameSyncInstalled()
{
    return s_FrameSync != nullptr;
}
