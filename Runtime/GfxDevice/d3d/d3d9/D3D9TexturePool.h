#pragma once

// The texture records of the Direct3D 9 device, in the pool of blocks of
// 255 the Direct3D back ends share (D3DTextureRecordPool.h).
//
// Threading: the thread that owns the device.

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/d3d/D3DTextureRecordPool.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Interfaces.h"

// A texture id's native texture and sampler settings.
struct D3D9TextureRecord
{
    d3d9::Texture* texture = nullptr;
    uint32_t address = d3d9::kAddressClamp;
    uint32_t minFilter = d3d9::kFilterPoint;
    uint32_t magFilter = d3d9::kFilterPoint;
    uint32_t mipFilter = d3d9::kFilterNone;
    uint32_t maxAnisotropy = 1;
    float mipBias = 0.0f;
    bool srgb = false;
};

typedef D3DTextureRecordPool<D3D9TextureRecord> D3D9TextureRecordPool;
