#include "Runtime/Text/Font.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Grid fonts name at most one cell per 16-bit character code.
constexpr int64_t kMaxGridCells = 65536;

void InitializeFontClass()
{
    // The advance of a character was stored as "width" before.
    RegisterSerializedFieldRename("CharacterInfo", "width", "advance");
}

// The stored font size is a float held as an integer, truncated toward
// zero; a value that is no int32 reads as 0.
int32_t FontSizeFromStored(float stored)
{
    if (!std::isfinite(stored) || stored >= 2147483648.0f || stored < -2147483648.0f)
        return 0;
    return int32_t(stored);
}

bool KerningLess(const KerningPair& a, const KerningPair& b)
{
    return a.first < b.first;
}

// Ascending by (first, second), one value per pair: the first stored wins,
// as a map keeps the first key it is given.
void OrderKerningPairs(dynamic_array<KerningPair>& pairs)
{
    std::stable_sort(pairs.begin(), pairs.end(), &KerningLess);
    auto last = std::unique(pairs.begin(), pairs.end(),
                            [](const KerningPair& a, const KerningPair& b) { return a.first == b.first; });
    pairs.resize_uninitialized(size_t(last - pairs.begin()));
}
} // namespace

ORVEX_IMPLEMENT_CLASS(Font, 128, .classNamespace = "TextRendering", .initCallback = InitializeFontClass)
IMPLEMENT_OBJECT_SERIALIZE(Font)

template<class TransferFunction>
void CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    uint32_t storedIndex = uint32_t(index);
    transfer.Transfer(storedIndex, "index");
    index = int32_t(storedIndex);
    transfer.Transfer(uv, "uv");
    transfer.Transfer(vert, "vert");
    transfer.Transfer(advance, "advance");
    transfer.Transfer(flipped, "flipped");
    transfer.Align();
    // Elements of another version carried the placement width as advance.
    if constexpr (TransferFunction::IsReading())
        if (!transfer.IsCurrentVersion())
            advance = vert.width;
}
INSTANTIATE_TEMPLATE_TRANSFER(CharacterInfo)

FontImpl::FontImpl(MemoryLabel label)
    : kerningValues(label), characterRects(label), fontData(label), fontNames(kMemFont), fallbackFonts(label)
{
}

Font::Font(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    m_Impl = ORVEX_NEW_ALIGNED(FontImpl, label, 16, label);
}

Font::~Font()
{
    ORVEX_DELETE(m_Impl, GetMemoryLabel());
    m_Impl = nullptr;
}

void Font::Reset()
{
    NamedObject::Reset();
    m_Impl->tracking = 1.0f;
    m_Impl->asciiStartOffset = 0;
    m_Impl->convertCase = 0;
    m_LineSpacing = 0.1f;
}

Texture* Font::GetTexture() const
{
    if (Texture* texture = m_Texture.Resolve())
        return texture;
    if (Material* material = m_DefaultMaterial.Resolve())
        return material->GetTexture(GetPropertyNameId("_MainTex"));
    return nullptr;
}

Material* Font::GetMaterial() const
{
    return m_DefaultMaterial.Resolve();
}

void Font::AwakeAfterLoad(int32_t awakeMode)
{
    NamedObject::AwakeAfterLoad(awakeMode);
    if (m_Impl->pixelScale < 0.0f)
        CompleteGridFont();
    if (IsDynamic() && m_Impl->fontNames.empty())
    {
        ORVEX_ERROR("Font does not contain font names!");
        m_Impl->fontNames.push_back(CoreString("Arial", kMemFont));
    }
}

// A converted grid font learns its scale from the texture's width.
void Font::CompleteGridFont()
{
    const Texture* texture = GetTexture();
    const int32_t width = texture != nullptr ? texture->GetDataWidth() : 0;
    // A texture without pixels counts as none (no division by zero).
    const double scale = width > 0 ? -double(m_Impl->pixelScale) / double(width) : 1.0;
    m_Impl->pixelScale = float(scale);
    for (CharacterInfo& character : m_Impl->characterRects)
    {
        character.vert = Rectf(0.0f, 0.0f, float(1.0 / scale), float(-1.0 / scale));
        character.advance = float(double(character.advance) / scale);
    }
    m_LineSpacing = float(double(m_LineSpacing) / scale);
}

template<class TransferFunction>
void Font::TransferGridFont(TransferFunction& transfer)
{
    bool gridFont = false;
    transfer.Transfer(gridFont, "m_GridFont");
    if (!gridFont)
        return;
    int32_t countX = 0, countY = 0;
    transfer.Transfer(countX, "m_FontCountX");
    transfer.Transfer(countY, "m_FontCountY");
    m_Impl->pixelScale = -float(countX);
    dynamic_array<std::pair<int32_t, float>> perCharacterKerning(kMemTempAlloc);
    transfer.Transfer(perCharacterKerning, "m_PerCharacterKerning");
    const int64_t cells = int64_t(countX) * int64_t(countY);
    if (countX <= 0 || countY <= 0)
        return;
    if (cells > kMaxGridCells)
    {
        ORVEX_ERROR("Font grid of %d x %d cells is too large", countX, countY);
        return;
    }
    const float a = 1.0f / float(countX), c = 1.0f / float(countY);
    for (int32_t i = 0; i < int32_t(cells); ++i)
    {
        CharacterInfo& character = m_Impl->characterRects.emplace_back();
        character.index = i;
        const int16_t column = int16_t(i % countX), row = int16_t(i / countX);
        const float top = 1.0f - c * float(row);
        character.uv.x = a * float(column);
        character.uv.y = top - c;
        character.uv.width = (character.uv.x + a) - character.uv.x;
        character.uv.height = top - character.uv.y;
        character.vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
        character.advance = 1.0f;
        for (const auto& [code, advance] : perCharacterKerning)
            if (int64_t(code) - m_Impl->asciiStartOffset == i)
                character.advance = advance;
    }
}

template<class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    FontImpl& impl = *m_Impl;
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    float fontSize = float(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize", kMetaHideInEditor);
    if constexpr (TransferFunction::IsReading())
        m_FontSize = FontSizeFromStored(fontSize);
    transfer.Transfer(m_Texture, "m_Texture", kMetaHideInEditor);
    transfer.Align();
    transfer.Transfer(impl.asciiStartOffset, "m_AsciiStartOffset");
    transfer.Transfer(impl.tracking, "m_Tracking");
    transfer.Transfer(impl.characterSpacing, "m_CharacterSpacing");
    transfer.Transfer(impl.characterPadding, "m_CharacterPadding");
    transfer.Transfer(impl.convertCase, "m_ConvertCase");
    // A dynamic font's table is run-time state: written empty, read and
    // dropped (at the end of the read, after an older layout's grid cells).
    if (IsDynamic() && !TransferFunction::IsReading())
    {
        dynamic_array<CharacterInfo> none(kMemTempAlloc);
        transfer.Transfer(none, "m_CharacterRects");
    }
    else
        transfer.Transfer(impl.characterRects, "m_CharacterRects");
    transfer.TransferWithTypeString(impl.kerningValues, "m_KerningValues", "map", kMetaHideInEditor);
    if constexpr (TransferFunction::IsReading())
        OrderKerningPairs(impl.kerningValues);
    transfer.Transfer(impl.pixelScale, "m_PixelScale", kMetaHideInEditor);
    transfer.Align();
    transfer.Transfer(impl.fontData, "m_FontData", kMetaHideInEditor);
    transfer.Align();
    transfer.Transfer(impl.ascent, "m_Ascent", kMetaHideInEditor);
    transfer.Transfer(impl.descent, "m_Descent", kMetaHideInEditor);
    transfer.Transfer(impl.defaultStyle, "m_DefaultStyle", kMetaHideInEditor);
    transfer.Transfer(impl.fontNames, "m_FontNames", kMetaHideInEditor);
    transfer.Transfer(impl.fallbackFonts, "m_FallbackFonts", kMetaHideInEditor);
    transfer.Align();
    transfer.Transfer(impl.fontRenderingMode, "m_FontRenderingMode");
    // Older layouts, in the converting read only.
    if constexpr (TransferFunction::IsMatchingReader())
    {
        if (transfer.IsOldVersion(3))
            TransferGridFont(transfer);
        if (transfer.IsVersion(1))
            m_LineSpacing += 1.0f;
        if (transfer.IsOldVersion(4))
            impl.descent = impl.ascent - m_LineSpacing;
    }
    if constexpr (TransferFunction::IsReading())
        if (IsDynamic())
            impl.characterRects.clear();
}
