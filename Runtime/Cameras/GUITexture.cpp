/*
 * Builds textured quads in the device's dynamic geometry buffer and draws them with the shared GUI
 * material or one given by the caller. DrawGUITexture serves free callers and DrawElement serves
 * the component, and both follow one order: open a chunk, write vertices and indices, release it,
 * set the main texture, then draw the passes. The shared material carries over the last texture
 * and scale, so each draw sets both again before its passes. The component also caches its texture
 * scale and refreshes it when the texture's size or the mip limit changes.
 */
#include "Runtime/Cameras/GUITexture.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "Runtime/Cameras/Blit.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/SpriteRenderNodes.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/PowerOfTwo.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/Texture.h"

namespace
{
constexpr const char* kGUITextureShader = "Hidden/Internal-GUITexture";
// The usage mode of textures drawn with their own sampling (no padding
// scale).
constexpr int32_t kUsageModeNoScale = 6;

// The material by id: it goes with the objects when the object model stops.
int32_t s_MaterialID = 0;

// Position, 32-bit colour, one texture coordinate set.
struct GUIVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
// The size is also the vertex stride requested from the geometry buffer, and the fields must match
// the position, colour and texture coordinate layout: 12 + 4 + 8 bytes.
static_assert(sizeof(GUIVertex) == 24, "a GUI vertex is 24 bytes");

// Rounds to the nearest whole pixel with halves going up: 2.5 gives 3 and -2.5 gives -2. Equal
// inputs give equal edges, so two rectangles sharing an edge coordinate meet without a gap.
float Snap(float value)
{
    return std::floor(value + 0.5f);
}

// The colour is taken by value, so swapping red and blue leaves the caller's copy unchanged.
uint32_t Packed(ColorRGBA32 color)
{
    if (GetGraphicsCaps().usesSwappedVertexColors)
        std::swap(color.r, color.b);
    return color.GetPacked();
}

// The nine-cell quad: columns x[0..3] with u[0..3], rows y[0..3] with
// v[0..3]; vertex 4 × row + column.
void WriteBorderedQuad(const float x[4], const float u[4], const float y[4], const float v[4], uint32_t color,
                       GUIVertex* vertices, uint16_t* indices)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            vertices[4 * row + column] = {x[column], y[row], 0.0f, color, u[column], v[row]};
    // Nine cells of two triangles each write 54 indices, so the index memory must hold
    // kGUIBorderedIndices entries.
    for (uint16_t row = 0; row < 3; ++row)
        for (uint16_t column = 0; column < 3; ++column)
        {
            // For row 1, column 2 this is vertex 6, and the cell's triangles are 6, 10, 7 and 7,
            // 10, 11.
            const uint16_t i = uint16_t(4 * row + column);
            const uint16_t cell[6] = {
                i, uint16_t(i + 4), uint16_t(i + 1), uint16_t(i + 1), uint16_t(i + 4), uint16_t(i + 5)};
            std::memcpy(indices, cell, sizeof(cell));
            indices += 6;
        }
}

// A chunk of the device's dynamic geometry buffer for one quad.
struct GUIChunk
{
    // Stays null until Open succeeds in getting the device's buffer; the other members that use
    // the chunk rely on a successful Open.
    DynamicGeometryBuffer* buffer = nullptr;
    DynamicGeometryChunk chunk;
    VertexChannelsInfo layout = PositionColorTexCoordLayout();

    // On false there is nothing to write to or draw, and the callers return without releasing the
    // chunk. The counts are upper sizes for the write; the counts actually used are given at
    // release.
    bool Open(uint32_t vertices, uint32_t indices)
    {
        buffer = GetGfxDevice().GetDynamicGeometryBuffer();
        return buffer != nullptr &&
               buffer->GetChunk(sizeof(GUIVertex), vertices, indices, kPrimitiveTriangles, chunk) && chunk.IsValid();
    }
    GUIVertex* Vertices() { return reinterpret_cast<GUIVertex*>(chunk.vertices); }
    // Needs the chunk to be released first. It may run several times on one chunk, once for each
    // pass that was applied.
    void Draw(uint32_t shaderChannels)
    {
        buffer->DrawChunk(chunk, shaderChannels, layout.GetChannelMask(), GetGfxDevice().GetVertexDeclaration(layout),
                          nullptr, 0);
    }
};

// Every pass of `material` (or only `pass`) over the released chunk.
void DrawChunkPasses(GUIChunk& quad, Material& material, int32_t pass, ShadingContext& context)
{
    const int32_t passCount = material.GetPassCount();
    for (int32_t i = 0; i < passCount; ++i)
    {
        // A negative pass selects all of them. A pass beyond the count would match nothing and
        // draw nothing.
        if (pass >= 0 && i != pass)
            continue;
        // -1: nothing applied; otherwise the pass's vertex channels.
        const int32_t channels = material.SetPass(i, context, 0, 0);
        if (channels >= 0)
            quad.Draw(uint32_t(channels));
    }
}

// The scale shrinks the 0..1 texture coordinates to the part of the texture that holds the image;
// the offset stays zero because that part starts at the origin.
void SetMainTexture(Material& material, Texture* texture, const Vector2f& scale)
{
    const int32_t mainTex = FastPropertyName("_MainTex").index;
    material.SetTexture(mainTex, texture);
    material.SetTextureOffsetScale(mainTex, scale, Vector2f(0.0f, 0.0f));
}
} // namespace

// --- The shared material --------------------------------------------------------------

Material* GetGUITextureMaterial()
{
    Material* material = GetKeptShaderMaterial(s_MaterialID, kGUITextureShader);
    if (material == nullptr)
        ORVEX_ERROR("Unable to draw GUI textures. Shader %s is not found!", kGUITextureShader);
    return material;
}

// Only the stored id is cleared; this function does not destroy the material itself.
int32_t ResetGUITextureMaterial()
{
    s_MaterialID = 0;
    return 0;
}

// The width and height passed in only decide whether the texture counts as padded; the ratio uses
// the texture's own data and device sizes. A 100 x 60 image in a 128 x 64 device texture without
// mips gives (0.78125, 0.9375).
Vector2f GUITextureScale(const Texture& texture, int32_t width, int32_t height)
{
    const bool padded = texture.GetDimension() == kTexDim2D && (!IsPowerOfTwo(width) || !IsPowerOfTwo(height)) &&
                        !texture.SupportsNPOTSize() && texture.GetLightmapFormat() != kUsageModeNoScale;
    if (!padded)
        return Vector2f(1.0f, 1.0f);
    // With mipmaps, the master limit drops the top levels, so both sizes are shifted to the first
    // level in use. With a limit of 1, the 100 x 60 image above becomes 50 x 30 in 64 x 32.
    const int32_t skip = texture.HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    const int32_t deviceWidth = texture.GetGPUWidth() >> skip;
    const int32_t deviceHeight = texture.GetGPUHeight() >> skip;
    // The shift can bring a small size down to 0, for example 1 >> 1; that axis then uses 1
    // instead of dividing by zero.
    return Vector2f(deviceWidth < 1 ? 1.0f : float(texture.GetDataWidth() >> skip) / float(deviceWidth),
                    deviceHeight < 1 ? 1.0f : float(texture.GetDataHeight() >> skip) / float(deviceHeight));
}

// --- DrawGUITexture ------------------------------------------------------------------

void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder,
                    int32_t rightBorder, int32_t topBorder, int32_t bottomBorder, float borderScale, ColorRGBA32 color,
                    Material* material, int32_t pass)
{
    if (texture == nullptr)
    {
        ORVEX_ERROR("DrawGUITexture: texture is null");
        return;
    }
    ShadingContext* context = ShadingContext::GetGlobal();
    // Without a device or a global shading context the draw is dropped silently, unlike the null
    // texture above, which is reported.
    if (GetGfxDevicePointer() == nullptr || context == nullptr)
        return;
    const uint32_t packed = Packed(color);

    // When the texel size is the reciprocal of the data size, both factors are 1 and the source
    // rectangle is used as given.
    float tx = 0.0f, ty = 0.0f;
    texture->GetTexelSize(tx, ty);
    const float uScale = float(texture->GetDataWidth()) * tx;
    const float vScale = float(texture->GetDataHeight()) * ty;
    // Both edges are snapped, not the width. With x 10.4 and width 20.3 the edges become 10 and
    // 31, so the drawn width is 21.
    const float xMin = Snap(screenRect.x), xMax = Snap(screenRect.x + screenRect.width);
    const float yMin = Snap(screenRect.y), yMax = Snap(screenRect.y + screenRect.height);
    const float uMin = sourceRect.x * uScale, uMax = (sourceRect.x + sourceRect.width) * uScale;
    const float vMin = sourceRect.y * vScale, vMax = (sourceRect.y + sourceRect.height) * vScale;

    // A single non-zero border is enough to choose the nine-cell grid; the chunk size, the
    // vertices written and the release counts must all follow this one choice.
    const bool bordered = leftBorder != 0 || rightBorder != 0 || topBorder != 0 || bottomBorder != 0;
    GUIChunk quad;
    if (!quad.Open(bordered ? kGUIBorderedVertices : kGUIQuadVertices,
                   bordered ? kGUIBorderedIndices : kGUIQuadIndices))
        return;
    if (bordered)
    {
        const float b = borderScale;
        // Borders move the inner columns by whole screen pixels, while borderScale affects only
        // the texture coordinates. With a left border of 8, tx 1/64 and a scale of 2, x moves by 8
        // pixels and u by 0.25.
        const float x[4] = {xMin, xMin + float(leftBorder), xMax - float(rightBorder), xMax};
        const float u[4] = {uMin, uMin + float(leftBorder) * tx * b, uMax - float(rightBorder) * tx * b, uMax};
        // Screen y grows downwards, so row 0 is the bottom edge at yMax and pairs with vMin. The
        // bottom border is therefore subtracted from yMax and the top border added to yMin.
        const float y[4] = {yMax, yMax - float(bottomBorder), yMin + float(topBorder), yMin};
        const float v[4] = {vMin, vMin + float(bottomBorder) * ty * b, vMax - float(topBorder) * ty * b, vMax};
        WriteBorderedQuad(x, u, y, v, packed, quad.Vertices(), quad.chunk.indices);
        quad.buffer->ReleaseChunk(quad.chunk, kGUIBorderedVertices, kGUIBorderedIndices);
    }
    else
    {
        GUIVertex* out = quad.Vertices();
        // Vertices 0 and 1 are the bottom edge, 2 and 3 the top edge. The indices 0, 2, 1 and 1,
        // 2, 3 follow the same corner order as a cell of the bordered quad, so both shapes have
        // the same winding.
        out[0] = {xMin, yMax, 0.0f, packed, uMin, vMin};
        out[1] = {xMax, yMax, 0.0f, packed, uMax, vMin};
        out[2] = {xMin, yMin, 0.0f, packed, uMin, vMax};
        out[3] = {xMax, yMin, 0.0f, packed, uMax, vMax};
        const uint16_t indices[kGUIQuadIndices] = {0, 2, 1, 1, 2, 3};
        std::memcpy(quad.chunk.indices, indices, sizeof(indices));
        quad.buffer->ReleaseChunk(quad.chunk, kGUIQuadVertices, kGUIQuadIndices);
    }

    // The chunk has already been released here, so the returns below for a missing material or a
    // bad pass do not leave it open.
    Material* drawWith = material != nullptr ? material : GetGUITextureMaterial();
    if (drawWith == nullptr)
        return;
    SetMainTexture(*drawWith, texture, GUITextureScale(*texture, texture->GetDataWidth(), texture->GetDataHeight()));
    const int32_t passCount = drawWith->GetPassCount();
    // With two passes, 0 and 1 are accepted, 2 is refused, and a negative value goes through to
    // mean every pass. The report carries the material's instance id.
    if (pass >= passCount)
    {
        ORVEX_REPORT(kLogModeError, drawWith->GetInstanceID(),
                     "Invalid pass number (%d) for Graphics.DrawTexture. Material=%s, npasses=%d", pass,
                     drawWith->GetName(), passCount);
        return;
    }
    DrawChunkPasses(quad, *drawWith, pass, *context);
}

// The wrappers differ only in the arguments they fix; checks and error reports all happen in
// DrawGUITexture.
void DrawGUITextureUnitScale(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder,
                             int32_t rightBorder, int32_t topBorder, int32_t bottomBorder, ColorRGBA32 color,
                             Material* material, int32_t pass)
{
    DrawGUITexture(screenRect, texture, sourceRect, leftBorder, rightBorder, topBorder, bottomBorder, 1.0f, color,
                   material, pass);
}

void DrawGUITextureFullUV(const Rectf& screenRect, Texture* texture, int32_t leftBorder, int32_t rightBorder,
                          int32_t topBorder, int32_t bottomBorder, ColorRGBA32 color, Material* material, int32_t pass)
{
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), leftBorder, rightBorder, topBorder, bottomBorder,
                   1.0f, color, material, pass);
}

void DrawGUITextureDefaultUV(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material,
                             int32_t pass)
{
    DrawGUITexture(screenRect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, 1.0f, color, material, pass);
}

// --- GUITexture -----------------------------------------------------------------------

ORVEX_IMPLEMENT_CLASS(GUITexture, 131, .cleanupCallback = GUITexture::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(GUITexture)

template<class TransferFunction>
void GUITexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Texture, "m_Texture");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_PixelInset, "m_PixelInset");
    transfer.Transfer(m_LeftBorder, "m_LeftBorder");
    transfer.Transfer(m_RightBorder, "m_RightBorder");
    transfer.Transfer(m_TopBorder, "m_TopBorder");
    transfer.Transfer(m_BottomBorder, "m_BottomBorder");
}

void GUITexture::CleanupClass()
{
    ResetGUITextureMaterial();
}

// The texture reference and the cached size values are left as they are; the other serialized
// fields of this class return to their initial values.
void GUITexture::Reset()
{
    Super::Reset();
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
    m_PixelInset = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

// The cached sizes and scale are not serialized, so they are computed again from the loaded
// texture reference.
void GUITexture::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    UpdateCachedTextureSize();
}

Texture* GUITexture::GetTexture() const
{
    return m_Texture.Resolve();
}

// Setting null leaves the old cached values in place, because the update returns early without a
// texture.
void GUITexture::SetTexture(Texture* texture)
{
    m_Texture = texture;
    UpdateCachedTextureSize();
}

void GUITexture::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
}

void GUITexture::GetBorders(int32_t out[4]) const
{
    out[0] = m_LeftBorder;
    out[1] = m_RightBorder;
    out[2] = m_TopBorder;
    out[3] = m_BottomBorder;
}

void GUITexture::SetBorders(const int32_t borders[4])
{
    m_LeftBorder = borders[0];
    m_RightBorder = borders[1];
    m_TopBorder = borders[2];
    m_BottomBorder = borders[3];
}

void GUITexture::UpdateCachedTextureSize()
{
    const Texture* texture = m_Texture.Resolve();
    // Keeping stale values does no harm to drawing: rendering also stops at a null texture, and a
    // later texture with other sizes triggers a new update.
    if (texture == nullptr)
        return;
    m_CachedWidth = texture->GetDataWidth();
    m_CachedHeight = texture->GetDataHeight();
    m_CachedMipSkip = texture->HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    m_TextureScale = GUITextureScale(*texture, m_CachedWidth, m_CachedHeight);
}

// The transform's position is the rectangle's centre. With an 800 x 600 camera, position (0.5,
// 0.5), scale 0 and inset (-32, -16, 64, 32), x runs from 368 to 432 and y from 284 to 316, so the
// result is (368, 284, 64, 32). The camera rectangle's own x and y are not added, so the result is
// relative to the viewport corner.
Rectf GUITexture::GetScreenRect(const Rectf& cameraRect)
{
    // These values stand in when there is no transform: a rectangle as large as the viewport,
    // centred on its corner.
    Vector3f position(0.0f, 0.0f, 0.0f), scale(1.0f, 1.0f, 1.0f);
    const GameObject* gameObject = GetGameObjectPtr();
    if (const Transform* transform =
            gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr)
    {
        position = transform->GetPosition();
        scale = transform->GetLossyScale();
    }
    const Rectf& inset = m_PixelInset;
    const float x = (position.x - scale.x * 0.5f) * cameraRect.width + inset.x;
    // The right edge adds both the inset's x and its width, so changing x moves the rectangle and
    // changing width only grows it.
    const float right = (position.x + scale.x * 0.5f) * cameraRect.width + (inset.width + inset.x);
    const float y = (position.y - scale.y * 0.5f) * cameraRect.height + inset.y;
    const float top = (position.y + scale.y * 0.5f) * cameraRect.height + (inset.height + inset.y);
    return Rectf(x, y, right - x, top - y);
}

void GUITexture::RenderGUIElement(const Rectf& cameraRect, ShadingContext& context)
{
    Texture* texture = m_Texture.Resolve();
    if (texture == nullptr)
        return;
    // The master limit is global and the texture's size can change after it was assigned, so the
    // cached values are compared at each draw and the scale is computed again only on a
    // difference.
    const int32_t mipSkip = texture->HasMipMap() ? Texture::GetMasterTextureLimit() : 0;
    if (texture->GetDataWidth() != m_CachedWidth || texture->GetDataHeight() != m_CachedHeight ||
        mipSkip != m_CachedMipSkip)
        UpdateCachedTextureSize();
    GfxDevice& device = GetGfxDevice();
    GfxDeviceMatricesScope matrices(device);
    // The origin is (0, 0), not the camera rectangle's corner, to match the coordinates
    // GetScreenRect returns.
    LoadPixelMatrix(Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height), device, true);
    DrawElement(GetScreenRect(cameraRect), context);
}

// The nine-cell grid is used even without borders. The outer columns and rows then have zero size
// and only the centre cell covers pixels.
void GUITexture::DrawElement(const Rectf& rect, ShadingContext& context)
{
    Texture* texture = m_Texture.Resolve();
    Material* material = GetGUITextureMaterial();
    if (texture == nullptr || material == nullptr)
        return;
    const uint32_t color = SpriteNodeColor32(m_Color, false, GetGraphicsCaps().usesSwappedVertexColors);
    GUIChunk quad;
    if (!quad.Open(kGUIBorderedVertices, kGUIBorderedIndices))
        return;
    const Rectf source(0.0f, 0.0f, 1.0f, 1.0f);
    // Texels per border pixel (none for a texture without data).
    const float du = texture->GetDataWidth() > 0 ? 1.0f / float(texture->GetDataWidth()) : 0.0f;
    // A step of 0 makes the inner texture coordinates fall on the outer ones, which avoids a
    // division by zero.
    const float dv = texture->GetDataHeight() > 0 ? 1.0f / float(texture->GetDataHeight()) : 0.0f;
    const float xMin = Snap(rect.x), xMax = Snap(rect.x + rect.width);
    const float yMin = Snap(rect.y), yMax = Snap(rect.y + rect.height);
    // With edges 100 and 300, left and right borders of 8 and a texture 64 wide, x is 100, 108,
    // 292, 300 and u is 0, 0.125, 0.875, 1. The border columns keep their size while the middle
    // one stretches.
    const float x[4] = {xMin, xMin + float(m_LeftBorder), xMax - float(m_RightBorder), xMax};
    const float u[4] = {source.x, source.x + float(m_LeftBorder) * du,
                        source.x + source.width - float(m_RightBorder) * du, source.x + source.width};
    // Here y grows upwards, so row 0 is yMin with the bottom border added, the reverse of
    // DrawGUITexture.
    const float y[4] = {yMin, yMin + float(m_BottomBorder), yMax - float(m_TopBorder), yMax};
    const float v[4] = {source.y, source.y + float(m_BottomBorder) * dv,
                        source.y + source.height - float(m_TopBorder) * dv, source.y + source.height};
    WriteBorderedQuad(x, u, y, v, color, quad.Vertices(), quad.chunk.indices);
    quad.buffer->ReleaseChunk(quad.chunk, kGUIBorderedVertices, kGUIBorderedIndices);
    // Uses the cached scale, which RenderGUIElement has brought up to date before calling.
    SetMainTexture(*material, texture, m_TextureScale);
    DrawChunkPasses(quad, *material, -1, context);
}
