#include "Runtime/Renderers/SpriteRenderer.h"

#include <cmath>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/SerializedFile/CacheReader.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

ORVEX_IMPLEMENT_CLASS(SpriteRenderer, 212, .initCallback = SpriteRenderer::InitializeClass)
IMPLEMENT_OBJECT_SERIALIZE(SpriteRenderer)

void SpriteRenderer::InitializeClass()
{
    RegisterTransformUpdate(kRendererTypeSprite);
}

void SpriteRenderer::UpdateTransformInfo(int32_t frame)
{
    Renderer::UpdateTransformInfo(frame);
    m_Record.transformType &= ~uint32_t(kOddNegativeScaleTransformType);
}

SpriteRenderer::SpriteRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(kRendererTypeSprite, label, mode), m_SpriteNode(*this)
{
}

SpriteRenderer::~SpriteRenderer()
{
    SyncFence(m_TilingFence);
}

template<class TransferFunction>
void SpriteRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Sprite, "m_Sprite");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Align();
    transfer.Transfer(m_FlipX, "m_FlipX");
    transfer.Transfer(m_FlipY, "m_FlipY");
    transfer.Align();
    transfer.Transfer(m_DrawMode, "m_DrawMode");
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_AdaptiveModeThreshold, "m_AdaptiveModeThreshold");
    transfer.Transfer(m_SpriteTileMode, "m_SpriteTileMode");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        if (m_DrawMode != kSpriteDrawModeSimple && m_DrawMode != kSpriteDrawModeSliced &&
            m_DrawMode != kSpriteDrawModeTiled)
        {
            ORVEX_REPORT(kLogModeError, GetInstanceID(),
                         "corrupt sprite renderer in '%s': draw mode %d is none of simple, sliced and tiled; it is "
                         "drawn simple",
                         transfer.GetCachedReader().GetPathName(), int32_t(m_DrawMode));
            m_DrawMode = kSpriteDrawModeSimple;
        }
    }
}

void SpriteRenderer::Reset()
{
    Super::Reset();
    m_AdaptiveModeThreshold = 0.5f;
    m_DrawMode = kSpriteDrawModeSimple;
    m_SpriteTileMode = 0;
    m_Size = Vector2f(1.0f, 1.0f);
}

void SpriteRenderer::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    UpdateCachedSprite();
    RefreshSpriteData();
}

void SpriteRenderer::CleanupBeforeDestroy()
{
    m_SpriteNode.Unlink();
    SyncFence(m_TilingFence);
    m_GeneratedRenderData.Clear();
    Super::CleanupBeforeDestroy();
}

void SpriteRenderer::SetSprite(Sprite* sprite)
{
    m_Sprite = PPtr<Sprite>(sprite);
    UpdateCachedSprite();
    RefreshSpriteData();
}

void SpriteRenderer::SetDrawMode(int32_t mode)
{
    if (mode == m_DrawMode)
        return;
    // Only the three modes draw; anything else draws the sprite itself.
    m_DrawMode = mode == kSpriteDrawModeSliced || mode == kSpriteDrawModeTiled ? mode : kSpriteDrawModeSimple;
    RefreshSpriteData();
}

void SpriteRenderer::SetSize(const Vector2f& size)
{
    m_Size = size;
    RefreshSpriteData();
}

void SpriteRenderer::SetSpriteTileMode(int32_t mode)
{
    if (mode == m_SpriteTileMode)
        return;
    m_SpriteTileMode = mode;
    RefreshSpriteData();
}

void SpriteRenderer::SetAdaptiveModeThreshold(float threshold)
{
    if (std::fabs(threshold - m_AdaptiveModeThreshold) <= 1e-6f)
        return;
    m_AdaptiveModeThreshold = threshold;
    RefreshSpriteData();
}

void SpriteRenderer::UpdateCachedSprite()
{
    Sprite* sprite = m_Sprite.Resolve();
    if (sprite == GetCachedSprite())
        return;
    m_SpriteNode.Unlink();
    if (sprite != nullptr)
        sprite->AddUser(m_SpriteNode);
}

void SpriteRenderer::RefreshSpriteData()
{
    // The job must not write while the data changes hands.
    SyncFence(m_TilingFence);
    Sprite* sprite = GetCachedSprite();
    if (sprite == nullptr)
    {
        const SharedMeshData* mesh = m_GeneratedRenderData.GetMeshData();
        if (mesh != nullptr && (mesh->m_VertexData.GetVertexCount() != 0 || !mesh->m_IndexBuffer.empty()))
            m_GeneratedRenderData = SpriteRenderData();
        return;
    }
    if (m_DrawMode == kSpriteDrawModeSimple)
        return;
    const SpriteRenderData& source = sprite->GetRenderData();
    m_GeneratedRenderData.texture = source.texture;
    m_GeneratedRenderData.alphaTexture = source.alphaTexture;
    SharedMeshData* target = m_GeneratedRenderData.AcquireUniqueMeshData();
    GenerateNineSliceSpriteMesh(m_TilingFence, target, m_Size, m_DrawMode, m_SpriteTileMode == 1,
                                m_AdaptiveModeThreshold, *sprite);
    m_GeneratedRenderData.InvalidateGpuBuffers();
}

void SpriteRenderer::PrepareRenderingData()
{
    if (UsesGeneratedRenderData())
    {
        SyncFence(m_TilingFence);
        // The job wrote the UVs.
        m_GeneratedRenderData.uvDirty = false;
        m_GeneratedRenderData.CreateGpuBuffers();
    }
    else if (Sprite* sprite = GetCachedSprite())
        sprite->PrepareRenderingData();
}

bool SpriteRenderer::IsRenderingDataReady() const
{
    if (UsesGeneratedRenderData())
        return IsFenceDone(m_TilingFence) && m_GeneratedRenderData.IsRenderingDataReady();
    const Sprite* sprite = GetCachedSprite();
    return sprite != nullptr && sprite->IsRenderingDataReady();
}

SpriteRenderData* SpriteRenderer::GetRenderDataForDrawing()
{
    if (UsesGeneratedRenderData())
    {
        SyncFence(m_TilingFence);
        return &m_GeneratedRenderData;
    }
    Sprite* sprite = GetCachedSprite();
    return sprite != nullptr ? &sprite->GetRenderData() : nullptr;
}

void SpriteRenderer::OnSpriteDestroyed(Sprite&)
{
    // The node is already unlinked: the cache reads null from here on.
    SyncFence(m_TilingFence);
}
