#include "Runtime/Meshes/DynamicGeometry.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"

namespace
{
uint32_t s_Frame = 0;
} // namespace

DynamicGeometryBuffer* CreateMemoryDynamicGeometryBuffer(MemoryLabel label)
{
    return ORVEX_NEW(MemoryDynamicGeometryBuffer, label, label);
}

uint32_t GetDynamicGeometryFrame()
{
    return s_Frame++;
}

void InstallMeshDeviceHooks()
{
    GfxDeviceHooks hooks = {};
    hooks.createMemoryDynamicGeometryBuffer = &CreateMemoryDynamicGeometryBuffer;
    hooks.nextDynamicGeometryFrame = &GetDynamicGeometryFrame;
    SetGfxDeviceHooks(&hooks);
}
