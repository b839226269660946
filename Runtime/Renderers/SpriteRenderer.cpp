/*
 * Turns a sprite reference, flips, a size and a draw mode into what a draw reads: the property
 * block, localBounds and, for sliced or tiled drawing, a mesh built by a job. Most setters store
 * their value and end in RefreshSpriteData, which waits for the previous job, adapts the scale if
 * asked, starts the next mesh and sends the tiling message. The refresh reads the cached sprite
 * and not m_Sprite, so a new reference has to pass through UpdateCachedSprite first. Preparation,
 * readiness and the choice of data to draw share one test, UsesGeneratedRenderData, and so agree
 * on which data is meant.
 */
#include "Runtime/Renderers/SpriteRenderer.h"

#include <cmath>
#include <cstring>

#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/Interfaces/AnimationBinding.h"
#include "Runtime/ObjectModel/Interfaces/AnimationModuleInterface.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Serialization/SerializedFile/CacheReader.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Reference curves of the one attribute "m_Sprite" (attribute 0).
class SpriteReferenceBinding : public AnimationBinding
{
public:
    // The attribute is set to 0 even when the curve is refused. A float curve named "m_Sprite" is
    // refused too, because pptrCurve is false for it.
    bool GenerateBinding(const char* attributeName, bool pptrCurve, uint32_t& attribute) const override
    {
        attribute = 0;
        return pptrCurve && attributeName != nullptr && std::strcmp(attributeName, "m_Sprite") == 0;
    }
    const RuntimeTypeRecord* GetValueType(uint32_t) const override { return &Sprite::GetTypeStatic(); }
    // The float accessors do nothing because GenerateBinding accepts reference curves only.
    float GetFloatValue(Object*, uint32_t) const override { return 0.0f; }
    void SetFloatValue(Object*, uint32_t, float) const override {}
    // Reads the ID of the stored reference, not of the cached sprite. A target that is no sprite
    // renderer reads as 0.
    int32_t GetPPtrValue(Object* target, uint32_t) const override
    {
        SpriteRenderer* renderer = RendererOf(target);
        return renderer != nullptr ? renderer->GetSprite().GetInstanceID() : 0;
    }
    // Writing through SetSprite keeps the material properties, the cache and the mesh in step with
    // the curve. An ID that resolves to null takes the sprite away.
    void SetPPtrValue(Object* target, uint32_t, int32_t instanceID) const override
    {
        if (SpriteRenderer* renderer = RendererOf(target))
            renderer->SetSprite(PPtr<Sprite>::FromInstanceID(instanceID).Resolve());
    }

private:
    // The type test has to come before the static_cast, which checks nothing itself.
    static SpriteRenderer* RendererOf(Object* target)
    {
        return target != nullptr && target->IsDerivedFrom(SpriteRenderer::GetTypeStatic())
                   ? static_cast<SpriteRenderer*>(target)
                   : nullptr;
    }
};

SpriteReferenceBinding* s_SpriteBinding = nullptr;

// Pixels to world units; 0 for a sprite whose pixels per unit is not a
// positive finite number (it covers nothing, as its bounds do).
float ToUnits(const Sprite& sprite, float pixels)
{
    const float ppu = sprite.GetPixelsToUnits();
    // NaN already fails the comparison with 0, so isfinite is there for infinity. For example, 64
    // pixels at 100 per unit give 0.64, and 0 per unit gives 0 instead of a division by zero.
    return ppu > 0.0f && std::isfinite(ppu) ? pixels / ppu : 0.0f;
}

Vector2f WorldSizeOf(const Sprite& sprite)
{
    return Vector2f(ToUnits(sprite, sprite.GetRect().width), ToUnits(sprite, sprite.GetRect().height));
}

AABB ZeroBox()
{
    return AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
}
} // namespace

ORVEX_IMPLEMENT_CLASS(SpriteRenderer, 212, .initCallback = SpriteRenderer::InitializeClass,
                      .cleanupCallback = SpriteRenderer::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(SpriteRenderer)

void SpriteRenderer::InitializeClass()
{
    RegisterTransformUpdate(kRendererTypeSprite);
    RegisterAnimationBinding();
}

void SpriteRenderer::CleanupClass()
{
    ReleaseAnimationBinding();
}

void SpriteRenderer::RegisterAnimationBinding()
{
    RegisterClassAnimationBinding(s_SpriteBinding, SpriteRenderer::GetTypeStatic(), kSpriteRendererBindingKind);
}

void SpriteRenderer::ReleaseAnimationBinding()
{
    ReleaseClassAnimationBinding(s_SpriteBinding);
}

void SpriteRenderer::UpdateTransformInfo(int32_t frame)
{
    Renderer::UpdateTransformInfo(frame);
    // Cleared after the base call, so the bit ends up off whatever the base stored; the other bits
    // stay as they are.
    m_Record.transformType &= ~uint32_t(kOddNegativeScaleTransformType);
}

SpriteRenderer::SpriteRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererTypeSprite, label, mode), m_SpriteNode(*this)
{
    // Sprites neither cast nor receive shadows unless asked to.
    m_Record.SetShadowCastingMode(0);
    m_Record.SetReceiveShadows(false);
    // There is no sprite yet, so this is the same box GetSpriteBounds would return.
    m_Record.localBounds = ZeroBox();
}

SpriteRenderer::~SpriteRenderer()
{
    // The job writes into m_GeneratedRenderData, which is destroyed with this object, so it has to
    // end first.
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
        // Other code here only asks whether the mode is simple or not. An unknown value would
        // therefore count as a generated mode, so it is replaced before anything uses it.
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
    // Reset together with m_DrawMode, so that the next awake sees no change of mode and leaves the
    // scale alone.
    m_AppliedDrawMode = kSpriteDrawModeSimple;
    m_SpriteTileMode = 0;
    m_Size = Vector2f(1.0f, 1.0f);
}

void SpriteRenderer::ResetFromContext()
{
    Super::ResetFromContext();
    if (GraphicsSettings* settings = GetGraphicsSettings())
        GetSettings().materials[0] = settings->GetSpritesDefaultMaterial();
    if (m_DrawMode != kSpriteDrawModeSimple)
    {
        // localBounds still holds the box of the old mode at this point; the refresh compares it
        // with the simple box to adapt the scale.
        m_DrawMode = kSpriteDrawModeSimple;
        RefreshSpriteData(true);
    }
    // Bounds in simple mode do not depend on m_Size, so it can be set after the refresh without
    // making them stale.
    if (Sprite* sprite = GetCachedSprite())
        m_Size = WorldSizeOf(*sprite);
}

void SpriteRenderer::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    UpdateMaterialProperties();
    UpdateCachedSprite();
    // An awake of the three lowest bits (the component just added, the
    // active state recomputed) keeps the scale; any other adapts it when the
    // draw mode is not the one drawn so far.
    bool adaptScale = false;
    // For example, a mode of 8 has none of the three bits and enters, while 9 has the lowest one
    // and does not.
    if ((awakeMode & 7) == 0)
    {
        Sprite* sprite = GetCachedSprite();
        if (!m_SpriteApplied && sprite != nullptr)
            m_Size = WorldSizeOf(*sprite);
        adaptScale = m_DrawMode != m_AppliedDrawMode;
    }
    // Stored after the comparison above; the other way round adaptScale would always be false.
    m_AppliedDrawMode = m_DrawMode;
    SyncFence(m_TilingFence);
    RefreshSpriteData(adaptScale);
}

void SpriteRenderer::CleanupBeforeDestroy()
{
    // Unlinking first takes the renderer out of the sprite's users. The wait must precede Clear,
    // because the job may still be writing the data that Clear empties.
    m_SpriteNode.Unlink();
    SyncFence(m_TilingFence);
    m_GeneratedRenderData.Clear();
    Super::CleanupBeforeDestroy();
}

void SpriteRenderer::SetSprite(Sprite* sprite)
{
    const PPtr<Sprite> reference(sprite);
    if (reference == m_Sprite)
        return;
    // Asked before m_Sprite is overwritten, since it depends on whether the old reference
    // resolves. A first sprite of 200 by 100 pixels at 100 per unit sets the size to (2, 1); a
    // later sprite of another size leaves it there.
    if (m_Sprite.Resolve() == nullptr && sprite != nullptr)
        m_Size = WorldSizeOf(*sprite);
    m_Sprite = reference;
    UpdateMaterialProperties();
    // Has to precede the refresh, which would otherwise build the mesh from the previous sprite.
    UpdateCachedSprite();
    RefreshSpriteData(false);
}

void SpriteRenderer::SetFlipX(bool flip)
{
    SetFlip(m_FlipX, flip);
}

void SpriteRenderer::SetFlipY(bool flip)
{
    SetFlip(m_FlipY, flip);
}

// Takes the field by reference so that both flips share one path. The flips are not among the
// arguments of the mesh job, so no new mesh is requested and only the box is mirrored.
void SpriteRenderer::SetFlip(bool& field, bool flip)
{
    if (flip == field)
        return;
    field = flip;
    m_Record.localBounds = GetSpriteBounds(m_DrawMode);
    SetTransformInfoDirty();
}

void SpriteRenderer::SetDrawMode(int32_t mode)
{
    // Only the three modes draw; anything else draws the sprite itself.
    mode = mode == kSpriteDrawModeSliced || mode == kSpriteDrawModeTiled ? mode : kSpriteDrawModeSimple;
    // Compared after the value was normalised, so an unknown mode given to a simple renderer
    // changes nothing.
    if (mode == m_DrawMode)
        return;
    m_DrawMode = mode;
    // This only warns; the mode is applied all the same. Without a sprite GetShouldSupportTiling
    // is true, so nothing is logged.
    if (mode != kSpriteDrawModeSimple && !GetShouldSupportTiling())
        ORVEX_WARNING("Sprite Tiling might not appear correctly because the Sprite used is not generated with Full "
                      "Rect. To fix this, change the Mesh Type in the Sprite's import setting to Full Rect");
    RefreshSpriteData(true);
}

void SpriteRenderer::SetSize(const Vector2f& size)
{
    m_Size = size;
    RefreshSpriteData(false);
}

void SpriteRenderer::SetSpriteTileMode(int32_t mode)
{
    if (mode == m_SpriteTileMode)
        return;
    m_SpriteTileMode = mode;
    RefreshSpriteData(false);
}

void SpriteRenderer::SetAdaptiveModeThreshold(float threshold)
{
    // For example, going from 0.5 to 0.5000005 is ignored and starts no job.
    if (std::fabs(threshold - m_AdaptiveModeThreshold) <= 1e-6f)
        return;
    m_AdaptiveModeThreshold = threshold;
    RefreshSpriteData(false);
}

AABB SpriteRenderer::GetSpriteBounds(int32_t drawMode) const
{
    const Sprite* sprite = GetCachedSprite();
    if (sprite == nullptr)
        return ZeroBox();
    if (drawMode == kSpriteDrawModeSimple)
        return sprite->GetBounds(Vector2f(0.0f, 0.0f), m_FlipX, m_FlipY);
    const Vector2f pivot = sprite->GetPivot();
    const float w = m_Size.x, h = m_Size.y;
    const float fx = m_FlipX ? -1.0f : 1.0f, fy = m_FlipY ? -1.0f : 1.0f;
    MinMaxAABB box;
    // Two opposite corners relative to the pivot; Encapsulate sorts them, so a flip may swap them.
    // With size (4, 2) and pivot (0.25, 0.5), x runs from -1 to 3 and y from -1 to 1; with the x
    // flip, x runs from -3 to 1.
    box.Encapsulate(Vector3f(fx * w - fx * w * pivot.x, fy * h - fy * h * pivot.y, -0.1f));
    box.Encapsulate(Vector3f(-fx * w * pivot.x, -fy * h * pivot.y, 0.1f));
    return box.ToAABB();
}

bool SpriteRenderer::GetShouldSupportTiling() const
{
    const Sprite* sprite = GetCachedSprite();
    return sprite == nullptr || !sprite->GetRenderData().IsTightMesh();
}

void SpriteRenderer::UpdateMaterialProperties()
{
    static const FastPropertyName mainTex("_MainTex");
    static const FastPropertyName texelSize("_MainTex_TexelSize");
    Sprite* sprite = m_Sprite.Resolve();
    if (sprite == nullptr)
        return;
    ShaderPropertySheet& block = GetPropertyBlockForWrite();
    block.Reserve(2);
    Texture2D* texture = sprite->GetRenderData().texture.Resolve();
    // A sprite without a texture still overwrites both properties, so nothing of the previous
    // texture stays in the block.
    block.SetTextureId(mainTex.index, texture != nullptr ? texture->GetTextureID() : TextureID(), kTexDim2D);
    Vector4f size(0.0f, 0.0f, 0.0f, 0.0f);
    if (texture != nullptr)
    {
        texture->GetTexelSize(size.x, size.y);
        size.z = float(texture->GetDataWidth());
        size.w = float(texture->GetDataHeight());
    }
    block.SetVector(texelSize.index, size);
    // The hash has to follow both writes to cover the new values.
    block.ComputeHash();
}

void SpriteRenderer::UpdateCachedSprite()
{
    Sprite* sprite = m_Sprite.Resolve();
    if (sprite == GetCachedSprite())
        return;
    // The node is taken out of the old sprite's list before it joins the new one. The bounds below
    // read the cache, so they come after the move.
    m_SpriteNode.Unlink();
    if (sprite != nullptr)
        sprite->AddUser(m_SpriteNode);
    m_Record.localBounds = GetSpriteBounds(m_DrawMode);
    SetTransformInfoDirty();
}

void SpriteRenderer::RefreshSpriteData(bool adaptScale)
{
    // The job must not write while the data changes hands.
    SyncFence(m_TilingFence);
    Sprite* sprite = GetCachedSprite();
    if (sprite == nullptr)
    {
        m_SpriteApplied = false;
        const SharedMeshData* mesh = m_GeneratedRenderData.GetMeshData();
        // Replaced only when it holds something, so repeated refreshes without a sprite do not
        // build new empty data each time.
        if (mesh != nullptr && (mesh->m_VertexData.GetVertexCount() != 0 || !mesh->m_IndexBuffer.empty()))
            m_GeneratedRenderData = SpriteRenderData();
        SendTilingPropertyChange();
        return;
    }
    m_SpriteApplied = true;
    // Must run before localBounds is assigned below, because the old box is the size to keep.
    if (adaptScale)
        AdaptTransformScale();
    if (m_DrawMode != kSpriteDrawModeSimple)
    {
        const SpriteRenderData& source = sprite->GetRenderData();
        m_GeneratedRenderData.texture = source.texture;
        m_GeneratedRenderData.alphaTexture = source.alphaTexture;
        // The job is about to write into this mesh, so it must not be one that is still shared.
        SharedMeshData* target = m_GeneratedRenderData.AcquireUniqueMeshData();
        GenerateNineSliceSpriteMesh(m_TilingFence, target, m_Size, m_DrawMode, m_SpriteTileMode == 1,
                                    m_AdaptiveModeThreshold, *sprite);
        // Buffers made from the previous mesh no longer fit; PrepareRenderingData creates them
        // again once the job is done.
        m_GeneratedRenderData.InvalidateGpuBuffers();
    }
    // Computed from m_Size or the sprite, not from the vertices, so there is no need to wait for
    // the job just started.
    m_Record.localBounds = GetSpriteBounds(m_DrawMode);
    SetTransformInfoDirty();
    SendTilingPropertyChange();
}

void SpriteRenderer::AdaptTransformScale()
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
    const Vector3f oldExtent = m_Record.localBounds.m_Extent;
    if (transform == nullptr || GetCachedSprite() == nullptr || !std::isfinite(oldExtent.x) ||
        !std::isfinite(oldExtent.y))
        return;
    const Vector3f newExtent = GetSpriteBounds(m_DrawMode).m_Extent;
    Vector3f scale = transform->GetLocalScale();
    // An axis without extent on either side has no size to keep.
    if (oldExtent.x > 0.0f && newExtent.x > 0.0f)
        scale.x *= oldExtent.x / newExtent.x;
    if (oldExtent.y > 0.0f && newExtent.y > 0.0f)
        scale.y *= oldExtent.y / newExtent.y;
    transform->SetLocalScale(scale);
}

SpriteTilingProperty SpriteRenderer::GetTilingProperty() const
{
    SpriteTilingProperty property;
    property.drawMode = m_DrawMode;
    property.adaptive = m_SpriteTileMode == 1 ? 1 : 0;
    property.adaptiveThreshold = m_AdaptiveModeThreshold;
    if (const Sprite* sprite = GetCachedSprite())
    {
        const Vector4f& border = sprite->GetBorder();
        // The four borders are converted from pixels so that they share the unit of spriteSize and
        // targetSize: 10 pixels at 100 per unit become 0.1.
        property.border = Vector4f(ToUnits(*sprite, border.x), ToUnits(*sprite, border.y), ToUnits(*sprite, border.z),
                                   ToUnits(*sprite, border.w));
        property.pivot = sprite->GetPivot();
        property.spriteSize = WorldSizeOf(*sprite);
        property.targetSize = m_Size;
    }
    return property;
}

void SpriteRenderer::SendTilingPropertyChange()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || (m_DrawMode != kSpriteDrawModeSimple && GetCachedSprite() == nullptr))
        return;
    SpriteTilingProperty property = GetTilingProperty();
    MessageData data;
    data.type = &BuiltinMessageClassTypes::SpriteTiling;
    // The message carries the address of a local, so a receiver has to copy what it wants to keep
    // beyond the call.
    data.data = reinterpret_cast<intptr_t>(&property);
    gameObject->SendMessageAny(kOnSpriteTilingPropertyChange, data);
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
        // Blocks until the mesh is complete. The returned data stays owned by the renderer or by
        // the sprite.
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
