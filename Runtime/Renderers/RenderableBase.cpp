/*
 * Fills the flat record that culling and the render loops read, keeping its derived values in step
 * with what is set. The constructor puts the type and default modes into the flags word, and
 * SetTransformInfo turns a world matrix and the local box into the world box. The property block
 * is reference counted, and the destructor gives the last held reference back through
 * SetPropertyBlock.
 */
#include "Runtime/Renderers/RenderableBase.h"

#include <cmath>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

void SetLightmapIndexChecked(uint16_t& index, int32_t value)
{
    if (value >= 0 && value <= 0xFFFF)
    {
        index = uint16_t(value);
        return;
    }
    if (value != -1)
        ORVEX_ERROR("Lightmap index must be less than %d", 65535);
    index = kNoLightmapIndex;
}

RenderableBase::RenderableBase(uint32_t rendererType)
{
    m_Record.SetField(RendererSceneRecord::kTypeShift, 6, rendererType);
    m_Record.SetShadowCastingMode(1);
    m_Record.SetReceiveShadows(true);
    m_Record.SetMotionVectorMode(1);
}

RenderableBase::~RenderableBase()
{
    SetPropertyBlock(nullptr);
}

void RenderableBase::SetLightmapScaleOffset(int32_t which, const Vector4f& scaleOffset)
{
    (which == 0 ? m_Record.lightmapScaleOffset : m_Record.realtimeLightmapScaleOffset) = scaleOffset;
}

void RenderableBase::SetLightmapIndex(int32_t value, int32_t which)
{
    SetLightmapIndexChecked(which == 0 ? m_Record.lightmapIndex : m_Record.realtimeLightmapIndex, value);
}

int32_t RenderableBase::GetLightmapIndex(int32_t which) const
{
    const uint16_t index = which == 0 ? m_Record.lightmapIndex : m_Record.realtimeLightmapIndex;
    return index == kNoLightmapIndex ? -1 : int32_t(index);
}

void RenderableBase::SetPropertyBlock(ShaderPropertySheet* sheet)
{
    if (sheet == m_Record.propertyBlock)
        return;
    // The new reference is taken before the old one is dropped, so a sheet kept alive only through
    // the old block survives the swap.
    if (sheet != nullptr)
        sheet->AddRef();
    if (m_Record.propertyBlock != nullptr)
        m_Record.propertyBlock->Release();
    m_Record.propertyBlock = sheet;
}

void RenderableBase::SetTransformInfo(const Matrix4x4f& world, uint32_t transformType, int32_t frame)
{
    if (m_PreviousMatrixFrame != frame)
    {
        // Must run before worldMatrix is overwritten. Two updates in frame 7 capture only once, so
        // the previous matrix stays the one from before frame 7.
        m_Record.previousWorldMatrix = m_PreviousMatrixFrame == -1 ? world : m_Record.worldMatrix;
        m_PreviousMatrixFrame = frame;
    }
    m_Record.worldMatrix = world;
    m_Record.transformType = transformType;
    // Centre through the matrix, extents through its absolute values.
    const AABB& local = m_Record.localBounds;
    const Vector3f centre = world.MultiplyPoint3(local.m_Center);
    const Vector3f& e = local.m_Extent;
    Vector3f extent;
    // A quarter turn about z takes extents (1, 2, 3) to (2, 1, 3); without fabs one of them would
    // come out negative.
    for (int row = 0; row < 3; ++row)
        (&extent.x)[row] = std::fabs(world.Get(row, 0)) * e.x + std::fabs(world.Get(row, 1)) * e.y +
                           std::fabs(world.Get(row, 2)) * e.z;
    m_Record.worldBounds = AABB(centre, extent);
}
