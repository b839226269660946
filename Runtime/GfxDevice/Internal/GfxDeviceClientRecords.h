#pragma once

// The client-side records that GfxDeviceClient hands out before the real
// resource exists, and the worker's resolution of each to the real handle.
// The client writes a record before the command that creates its resource;
// the worker fills the real handle when it executes that command, and only
// the worker (or a thread owning the real device) reads it afterwards.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"

struct ClientBlendState
{
    BlendStateDesc desc;
    DeviceBlendState* real = nullptr;
};
struct ClientDepthState
{
    DepthStateDesc desc;
    DeviceDepthState* real = nullptr;
};
struct ClientStencilState
{
    StencilStateDesc desc;
    DeviceStencilState* real = nullptr;
};
struct ClientRasterState
{
    RasterStateDesc desc;
    DeviceRasterState* real = nullptr;
};

// `contents` of the head is the contents state (0 untouched, 1 cleared, 2
// rendered into, 3 stored).
struct ClientRenderSurface : RenderSurfaceBase
{
    RenderSurfaceHandle real;
};

struct ClientGfxBuffer : GfxBuffer
{
    GfxBuffer* real = nullptr;
    uint8_t* staging = nullptr;
    uint32_t stagingOffset = 0;
    uint32_t stagingSize = 0;
};

// The shared declaration cache's record: the layout that keys it and the
// real declaration, made by the worker the first time a draw needs it.
struct ClientVertexDeclaration
{
    VertexChannelsInfo layout;
    VertexDeclaration* real = nullptr;
};

inline const DeviceBlendState* RealBlendState(const DeviceBlendState* state)
{
    return state != nullptr ? reinterpret_cast<const ClientBlendState*>(state)->real : nullptr;
}
inline const DeviceDepthState* RealDepthState(const DeviceDepthState* state)
{
    return state != nullptr ? reinterpret_cast<const ClientDepthState*>(state)->real : nullptr;
}
inline const DeviceStencilState* RealStencilState(const DeviceStencilState* state)
{
    return state != nullptr ? reinterpret_cast<const ClientStencilState*>(state)->real : nullptr;
}
inline const DeviceRasterState* RealRasterState(const DeviceRasterState* state)
{
    return state != nullptr ? reinterpret_cast<const ClientRasterState*>(state)->real : nullptr;
}
inline RenderSurfaceHandle RealSurface(RenderSurfaceHandle surface)
{
    return surface != nullptr ? static_cast<ClientRenderSurface*>(surface)->real : nullptr;
}
inline GfxBuffer* RealBuffer(GfxBuffer* buffer)
{
    return buffer != nullptr ? static_cast<ClientGfxBuffer*>(buffer)->real : nullptr;
}
// Binds the real surfaces behind client surfaces (at most 8 colors): a
// surface without a real one of its own (none given) is the real back
// buffer's, looked up colors first.
inline void SetRealRenderTargets(GfxDevice& device, int32_t colorCount, const RenderSurfaceHandle* colors,
                                 RenderSurfaceHandle depth, int32_t mipLevel, int32_t cubeFace, uint32_t flags)
{
    RenderSurfaceHandle real[8] = {};
    colorCount = colorCount < 8 ? colorCount : 8;
    for (int32_t i = 0; i < colorCount; ++i)
    {
        real[i] = RealSurface(colors[i]);
        if (real[i] == nullptr)
            real[i] = device.GetBackBufferColorSurface();
    }
    RenderSurfaceHandle realDepth = RealSurface(depth);
    if (realDepth == nullptr)
        realDepth = device.GetBackBufferDepthSurface();
    device.SetRenderTargets(colorCount, real, realDepth, mipLevel, cubeFace, flags);
}
// Makes the real declaration on first use (on the thread that owns `device`).
inline VertexDeclaration* RealDeclaration(GfxDevice& device, VertexDeclaration* declaration)
{
    if (declaration == nullptr)
        return nullptr;
    ClientVertexDeclaration* record = reinterpret_cast<ClientVertexDeclaration*>(declaration);
    if (record->real == nullptr)
        record->real = device.GetVertexDeclaration(record->layout);
    return record->real;
}
