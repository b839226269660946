/*
 * Builds a device with no GPU behind it. CreateNullGfxDevice fills the global capability record,
 * logs from it and then constructs the device. State creation hands out shared static objects,
 * while each buffer is a heap record that lives until DeleteBuffer. Image reads give zeros, and
 * the destructor ends pending jobs before it frees the dynamic geometry buffer.
 */
#include "Runtime/GfxDevice/NullGfxDevice.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

// The dummy state objects: one per kind, the same for every description.
struct DeviceBlendState
{
    int32_t unused;
};
struct DeviceDepthState
{
    int32_t unused;
};
struct DeviceStencilState
{
    int32_t unused;
};
struct DeviceRasterState
{
    int32_t unused;
};

namespace
{
// Every Create call of a kind answers the address of the same static object, so two different
// descriptions give equal pointers. Callers must not free them.
DeviceBlendState s_BlendState;
DeviceDepthState s_DepthState;
DeviceStencilState s_StencilState;
DeviceRasterState s_RasterState;

// The null device's buffer record: it only holds its description.
struct NullGfxBuffer : GfxBuffer
{
};

// Overwrites the fields of the shared capability record one by one; a field not named here keeps
// the value it had.
void FillNullCaps()
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.rendererString = "Null Device";
    caps.vendorString = "Orvex Player";
    caps.driverVersionString = "1.0";
    caps.fullVersionString = "NULL 1.0 [1.0]";
    caps.driverString = "(null)";
    caps.videoMemoryMB = 128.0f;
    caps.vendorID = 0;
    caps.rendererID = 0;
    caps.shaderCaps = 30;
    caps.maxTextureSize = 4096;
    caps.maxRenderTextureSize = 4096;
    caps.maxCubeMapSize = 512;
    for (bool& supported : caps.supportsTextureFormat)
        supported = true;
    // Only format index 0 is reported as supported, while the loop above accepts every plain
    // texture format.
    for (int i = 0; i < kRenderTextureFormatCount; ++i)
        caps.supportsRenderTextureFormat[i] = i == 0;
    caps.maxTextureImageUnits = 16;
    caps.maxTexCoords = 8;
    caps.maxTexturesPerProgram = 128;
    caps.maxRandomWriteTargets = 8;
    caps.hasIndependentTargetBlend = true;
    caps.hasSeparateAlphaBlend = true;
    caps.hasBlendSubtract = true;
    caps.hasBlendMinMax = true;
    caps.hasBlendLogicOps = true;
    caps.hasBlendAdvanced = true;
    caps.npotSupport = 1;
    caps.npotRenderTextureSupport = 1;
    caps.supportsRenderTargetArrayIndex = true;
    caps.supportsMipLevelRendering = true;
    caps.supports3DTextures = false;
    caps.supports2DArrayTextures = false;
    caps.supportsCubemapArrayTextures = false;
    caps.hasSRGBReadWrite = false;
    caps.supportsComputeShaders = false;
    caps.supportsInstancing = false;
    caps.supportsRenderToCubemap = false;
    caps.supports3DRenderTextures = false;
    caps.supportsRawShadowDepthSampling = false;
    caps.usesNativeDepthRange = false;
    caps.usesReversedZBuffer = false;
}
} // namespace

NullGfxDevice::NullGfxDevice(MemoryLabel label) : GfxDevice(label)
{
    InvalidateState();
    ResetFrameStats();
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_Renderer = kGfxRendererNull;
    m_RendererSubId = -1;
    UsePlaceholderBackBuffers();
}

// The clean-up runs here and not in the base destructor because virtual calls still reach this
// class's overrides, DeleteBuffer among them, only while this body runs.
NullGfxDevice::~NullGfxDevice()
{
    // Jobs have to end first, since they may still be writing into the buffers released below.
    FinishDynamicGeometryJobs();
    EndAllBufferWriteJobs();
    ReleaseDefaultVertexBuffers();
    // The label matches the one CreateDynamicGeometryBuffer passes to the hook. The pointer is an
    // inherited member, so it is nulled for the base destructor that runs next.
    ORVEX_DELETE(m_DynamicGeometryBuffer, m_MemoryLabel);
    m_DynamicGeometryBuffer = nullptr;
}

DeviceBlendState* NullGfxDevice::CreateBlendState(const BlendStateDesc&)
{
    return &s_BlendState;
}

DeviceDepthState* NullGfxDevice::CreateDepthState(const DepthStateDesc&)
{
    return &s_DepthState;
}

DeviceStencilState* NullGfxDevice::CreateStencilState(const StencilStateDesc&)
{
    return &s_StencilState;
}

DeviceRasterState* NullGfxDevice::CreateRasterState(const RasterStateDesc&)
{
    return &s_RasterState;
}

void NullGfxDevice::DestroySubProgram(void*)
{
    // Programs come with the GPU-program layer; the null device makes none.
}

void NullGfxDevice::DestroyGpuProgram(GpuProgram*) {}

// Keeps a copy of the description alone; the initial data and the flags are ignored.
GfxBuffer* NullGfxDevice::CreateBuffer(const GfxBufferDesc& desc, const void*, uint32_t)
{
    NullGfxBuffer* buffer = ORVEX_NEW(NullGfxBuffer, kMemGfxDevice);
    buffer->desc = desc;
    return buffer;
}

void NullGfxDevice::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    // Unregistering comes before the delete because it needs the record to be alive.
    UnregisterBuffer(buffer);
    ORVEX_DELETE(buffer, kMemGfxDevice);
}

bool NullGfxDevice::CaptureScreenshot(int32_t, int32_t, int32_t width, int32_t height, uint8_t* rgba32)
{
    // Four bytes per pixel, so 2 by 3 pixels clear 24 bytes. The casts come before the
    // multiplication so that a large image does not overflow 32-bit arithmetic. A null buffer or
    // an empty size writes nothing and still answers true.
    if (rgba32 != nullptr && width > 0 && height > 0)
        std::memset(rgba32, 0, static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    return true;
}

bool NullGfxDevice::ReadbackImage(int32_t, int32_t, int32_t width, int32_t height, uint8_t* destination,
                                  int32_t destinationPitch, int32_t)
{
    (void)width;
    // The size comes from the pitch and not the width, so row padding is cleared too: pitch 256
    // and height 4 clear 1024 bytes, and the destination must hold that much.
    if (destination != nullptr && height > 0 && destinationPitch > 0)
        std::memset(destination, 0, static_cast<size_t>(destinationPitch) * static_cast<size_t>(height));
    return true;
}

DynamicGeometryBuffer* NullGfxDevice::CreateDynamicGeometryBuffer()
{
    return GetGfxDeviceHooks().createMemoryDynamicGeometryBuffer(m_MemoryLabel);
}

GfxDevice* CreateNullGfxDevice()
{
    // Has to come first, because the lines printed below read their strings from this record.
    FillNullCaps();
    const GraphicsCaps& caps = GetGraphicsCaps();
    ConsolePrintf("NullGfxDevice:\n");
    ConsolePrintf("    Version:  %s\n", caps.fullVersionString.c_str());
    ConsolePrintf("    Renderer: %s\n", caps.rendererString.c_str());
    ConsolePrintf("    Vendor:   %s\n", caps.vendorString.c_str());
    return ORVEX_NEW_ALIGNED(NullGfxDevice, kMemGfxDevice, 32);
}
