/*
 * Draws a screen-space text element and reports the rectangle it covers. RenderGUIElement and
 * GetScreenRect take the same steps: resolve a font and material, get the generator for the
 * current settings, then read its size and offset from TextPlacement and the transform's position
 * and scale from Placement. Both then branch on m_PixelCorrect with matching arithmetic, so a
 * change to one formula has to be made in the other too, or the rectangle drifts from the drawn
 * text.
 */
#include "Runtime/Text/GUIText.h"

#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/DrawUtil.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Utilities/Utf8.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGeneratorCache.h"

namespace
{
constexpr uint32_t kTextChannels =
    (1u << kVertexChannelPosition) | (1u << kVertexChannelColor) | (1u << kVertexChannelTexCoord0);

// The transform's world position and lossy scale (the origin and 1 without
// one).
void Placement(const Component& component, Vector3f& position, Vector3f& scale)
{
    position = Vector3f(0.0f, 0.0f, 0.0f);
    scale = Vector3f(1.0f, 1.0f, 1.0f);
    const GameObject* gameObject = component.GetGameObjectPtr();
    if (const Transform* transform =
            gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr)
    {
        position = transform->GetPosition();
        scale = transform->GetLossyScale();
    }
}
} // namespace

ORVEX_IMPLEMENT_CLASS(GUIText, 132, .classNamespace = "TextRenderingPrivate")
IMPLEMENT_OBJECT_SERIALIZE(GUIText)

GUIText::GUIText(MemoryLabel label, ObjectCreationMode mode) : GUIElement(label, mode), m_Text(kMemString) {}

GUIText::~GUIText() = default;

void GUIText::Reset()
{
    Super::Reset();
    // Text, font, material, font size, style, colour and rich text keep their values; the layout
    // fields below return to the values of their member initialisers.
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_Alignment = 0;
    m_Anchor = 0;
    m_PixelCorrect = true;
    m_PixelOffset = Vector2f(0.0f, 0.0f);
}

template<class TransferFunction>
void GUIText::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The fields are visited in an order of their own, not the declaration order: anchor comes
    // before alignment here and after it in the class.
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_PixelOffset, "m_PixelOffset");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
    transfer.Transfer(m_RichText, "m_RichText");
}

std::pair<Font*, Material*> GUIText::GetFontAndMaterial() const
{
    Font* font = m_Font.Resolve();
    Material* material = m_Material.Resolve();
    // The built-in font is needed when the font is missing, or when neither the element nor its
    // font has a material. Its material is required even if m_Material is set and just the font is
    // missing, so that case also ends in a null pair when the built-in font has none.
    if (font == nullptr || (material == nullptr && font->GetMaterial() == nullptr))
    {
        Font* builtin = GetBuiltinDefaultFont();
        if (builtin == nullptr)
        {
            ORVEX_LOG("Couldn't load default font!");
            return {nullptr, nullptr};
        }
        if (builtin->GetMaterial() == nullptr)
        {
            ORVEX_LOG("Couldn't load default font material!");
            return {nullptr, nullptr};
        }
        // Just the missing half is replaced: a font without a material of its own stays and is
        // paired with the built-in font's material.
        if (font == nullptr)
            font = builtin;
        if (material == nullptr)
            material = builtin->GetMaterial();
    }
    else if (material == nullptr)
        material = font->GetMaterial();
    return {font, material};
}

Font* GUIText::GetFont() const
{
    // Materials are not looked at here, so this can return a font where GetFontAndMaterial gives a
    // null pair.
    if (Font* font = m_Font.Resolve())
        return font;
    return GetBuiltinDefaultFont();
}

void GUIText::SetMaterial(Material* material)
{
    m_Material = PPtr<Material>(material);
}

TextMeshGenerator* GUIText::GetGenerator(Font& font) const
{
    // Drawing and measuring both ask through here, so they use identical settings. Wrap width and
    // pixels per unit are constants; a new field that affects layout has to be copied here to take
    // effect.
    TextMeshSettings s;
    s.font = &font;
    s.anchor = m_Anchor;
    s.alignment = m_Alignment;
    s.wrapWidth = 0.0f;
    s.tabSize = m_TabSize;
    s.lineSpacing = m_LineSpacing;
    s.richText = m_RichText;
    s.pixelCorrect = m_PixelCorrect;
    s.color = m_Color;
    s.pixelsPerUnit = 1.0f;
    s.fontSize = m_FontSize;
    s.fontStyle = m_FontStyle;
    return GetTextMeshGeneratorOfUTF8(m_Text.c_str(), m_Text.size(), s);
}

void GUIText::TextPlacement(const TextMeshGenerator& generator, float& w, float& h, Vector2f& offset) const
{
    w = generator.GetRect().width;
    h = generator.GetRect().height;
    // A text 100 wide and 20 high asks for its offset in the rectangle (0, 0, -100, 40). The
    // negative width and doubled height are part of the placement that both callers build on.
    offset = generator.GetRawTextOffset(Rectf(0.0f, 0.0f, -w, 2.0f * h));
}

void GUIText::RenderGUIElement(const Rectf& cameraRect, ShadingContext& context)
{
    // Tested before the font is resolved, so an empty text does not log about a missing font.
    if (m_Text.empty())
        return;
    const auto [font, material] = GetFontAndMaterial();
    if (font == nullptr || material == nullptr)
        return;
    TextMeshGenerator* generator = GetGenerator(*font);
    Mesh* mesh = generator != nullptr ? generator->GetMesh() : nullptr;
    if (mesh == nullptr || mesh->GetVertexCount() == 0)
        return;
    GfxDevice& device = GetGfxDevice();
    // Opened before the first matrix change and kept until the method ends, so it spans the
    // projection, view and world changes and the draws.
    GfxDeviceMatricesScope matrices(device);
    float w = 0.0f, h = 0.0f;
    Vector2f offset;
    TextPlacement(*generator, w, h, offset);
    // Centred text moves by half its width, right-aligned by all of it, other values by nothing.
    // With pixel correction the half is rounded to a whole pixel: a width of 101 gives floor(51.0)
    // = 51, not 50.5.
    if (m_Alignment == 1)
        offset.x += m_PixelCorrect ? std::floor(w * 0.5f + 0.5f) : w * 0.5f;
    else if (m_Alignment == 2)
        offset.x += w;
    Vector3f p, s;
    Placement(*this, p, s);
    Matrix4x4f world;
    if (!m_PixelCorrect)
    {
        Matrix4x4f projection;
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(Matrix4x4f());
        // The scale k * s maps text pixels to fractions of the screen; y is negated because the
        // mesh runs the other way. With pixelScale 1, scale 1, position (0.5, 0.5) and offset (2,
        // 4), sx is 0.05, sy is -0.05 and the translation is (0.6, 0.7). m_PixelOffset plays no
        // part in this branch.
        const float k = font->GetImpl().pixelScale * 0.05f;
        const float sx = k * s.x, sy = -k * s.y;
        Matrix4x4f translation, scale;
        translation.SetTranslate(Vector3f(p.x + sx * offset.x, p.y - sy * offset.y, 0.0f));
        scale.SetScale(Vector3f(sx, sy, 1.0f));
        MultiplyMatrices4x4(&translation, &scale, &world);
    }
    else
    {
        LoadPixelMatrix(Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height), device, true);
        // Adding 0.5 before the floor rounds to the nearest pixel: 800 wide at position 0.5 with
        // offset 10.3 gives floor(410.8) = 410. The transform's scale is not used in this branch.
        const float px = std::floor(cameraRect.width * p.x + m_PixelOffset.x + 0.5f);
        const float py = std::floor(cameraRect.height * p.y + m_PixelOffset.y + 0.5f);
        Matrix4x4f translation, flip, shift, partial;
        translation.SetTranslate(Vector3f(px, py, 0.0f));
        flip.SetScale(Vector3f(1.0f, -1.0f, 1.0f));
        shift.SetTranslate(Vector3f(offset.x, -offset.y, 0.0f));
        // Multiplied as translation * flip * shift, a vertex (x, y) lands at (px + offset.x + x,
        // py + offset.y - y). The shift negates offset.y because the flip turns it back; swapping
        // the two would move the text the wrong way vertically.
        MultiplyMatrices4x4(&translation, &flip, &partial);
        MultiplyMatrices4x4(&partial, &shift, &world);
    }
    device.SetWorldMatrix(world);
    for (int32_t pass = 0; pass < material->GetPassCount(); ++pass)
    {
        material->SetPass(pass, context, 0, 0);
        DrawUtil::DrawMeshWholeMesh(kTextChannels, *mesh);
    }
}

Rectf GUIText::GetScreenRect(const Rectf&)
{
    if (m_Text.empty())
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    // The font is null exactly when the material is, so testing it alone covers both.
    Font* font = GetFontAndMaterial().first;
    if (font == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    TextMeshGenerator* generator = GetGenerator(*font);
    if (generator == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    float w = 0.0f, h = 0.0f;
    Vector2f offset;
    TextPlacement(*generator, w, h, offset);
    int32_t screenWidth = 0, screenHeight = 0;
    GetShellScreenSize(screenWidth, screenHeight);
    Vector3f p, s;
    Placement(*this, p, s);
    Rectf rect;
    if (!m_PixelCorrect)
    {
        const float k = font->GetImpl().pixelScale * 0.05f;
        // Same factors as in the draw, then multiplied by the screen size to turn fractions into
        // pixels. A positive y scale makes sy, and with it the height, negative.
        const float sx = k * s.x, sy = -k * s.y;
        rect = Rectf((sx * offset.x + p.x) * float(screenWidth), (p.y - offset.y * sy) * float(screenHeight),
                     sx * w * float(screenWidth), sy * h * float(screenHeight));
    }
    else
    {
        const float px = std::floor(float(screenWidth) * p.x + m_PixelOffset.x + 0.5f);
        const float py = std::floor(float(screenHeight) * p.y + m_PixelOffset.y + 0.5f);
        rect = Rectf(offset.x + px, py + offset.y, w, -h);
    }
    // Callers get a non-negative height: y 300 with height -20 becomes y 280 with height 20. The
    // height is negated first because the next step subtracts the positive value.
    if (rect.height < 0.0f)
    {
        rect.height = -rect.height;
        rect.y -= rect.height;
    }
    return rect;
}
