/*
 * Keeps a font's glyph records and answers lookups, measurements and load-time conversions from
 * them. The records live twice: characterRects holds them in stored or added order, and
 * characterIndex holds copies sorted by key, which the queries search through MakeLookupKey and
 * FindCharacter. Transfer reads the fields and converts older layouts, but the index is usable
 * only after AwakeAfterLoad, which completes grid fonts, rebuilds the index and, for a dynamic
 * font, loads faces and resets the atlas. Lookups never add a missing glyph;
 * CountCharactersFittingWidth therefore calls RequestCharacters before it measures.
 */
#include "Runtime/Text/Font.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/FontEngine.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Text/TextMeshGeneratorCache.h"
#include "Runtime/Text/TextScriptingClasses.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Grid fonts name at most one cell per 16-bit character code.
constexpr int64_t kMaxGridCells = 65536;

// The stored font size is a float held as an integer, truncated toward
// zero; a value that is no int32, or a negative one, reads as 0.
int32_t FontSizeFromStored(float stored)
{
    // The upper bound is 2^31 because INT32_MAX has no exact float form; every value that passes
    // converts without overflow. 13.9 gives 13, while NaN, -1 and 3e9 give 0.
    if (!std::isfinite(stored) || stored >= 2147483648.0f || stored < 0.0f)
        return 0;
    return int32_t(stored);
}

// The order of the character index: index and style unsigned, size signed,
// scale as float.
bool CharacterKeyLess(const CharacterInfo& a, const CharacterInfo& b)
{
    // The unsigned comparison puts negative indices after all the others: -1 compares as
    // 4294967295.
    if (uint32_t(a.index) != uint32_t(b.index))
        return uint32_t(a.index) < uint32_t(b.index);
    if (a.size != b.size)
        return a.size < b.size;
    if (uint32_t(a.style) != uint32_t(b.style))
        return uint32_t(a.style) < uint32_t(b.style);
    return a.scale < b.scale;
}

// Must test the same four fields as CharacterKeyLess. A field added to only one of them would let
// InsertIntoIndex drop distinct records or keep duplicates.
bool SameCharacterKey(const CharacterInfo& a, const CharacterInfo& b)
{
    return a.index == b.index && a.size == b.size && a.style == b.style && a.scale == b.scale;
}

// Inserts a copy unless the key is present (the first record wins).
void InsertIntoIndex(dynamic_array<CharacterInfo>& index, const CharacterInfo& record)
{
    // lower_bound gives the first record not less than the new one, which is both where an equal
    // key would be and where inserting keeps the array sorted. FindCharacter's binary search
    // depends on that order.
    auto at = std::lower_bound(index.begin(), index.end(), record, &CharacterKeyLess);
    if (at != index.end() && SameCharacterKey(*at, record))
        return;
    index.insert(at, record);
}

// Frame 0 before the time manager exists.
int32_t CurrentFrame()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// Looks at the key alone, so two entries for the same pair count as equal whatever their values.
bool KerningLess(const KerningPair& a, const KerningPair& b)
{
    return a.first < b.first;
}

// Ascending by (first, second), one value per pair: the first stored wins,
// as a map keeps the first key it is given.
void OrderKerningPairs(dynamic_array<KerningPair>& pairs)
{
    // The sort has to be stable: equal pairs stay in stored order, so unique, which keeps the
    // first of each run, keeps the first one stored.
    std::stable_sort(pairs.begin(), pairs.end(), &KerningLess);
    auto last = std::unique(pairs.begin(), pairs.end(),
                            [](const KerningPair& a, const KerningPair& b) { return a.first == b.first; });
    // Only ever shrinks the array, so no uninitialized element becomes visible.
    pairs.resize_uninitialized(size_t(last - pairs.begin()));
}
} // namespace

ORVEX_IMPLEMENT_CLASS(Font, 128, .classNamespace = "TextRendering", .initCallback = InitializeFontEngine,
                      .cleanupCallback = ShutdownFontEngine)
IMPLEMENT_OBJECT_SERIALIZE(Font)

template<class TransferFunction>
void CharacterInfo::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // The index is stored unsigned and goes through a temporary, so -1 is written as 4294967295
    // and comes back as -1. Size, style, scale and the last used frame are not stored;
    // RebuildCharacterIndex fills in a size of 0 after loading.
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
    : kerningValues(label), characterRects(label), characterIndex(label), fontData(label), fontNames(kMemFont),
      fallbackFonts(label)
{
    faceCache = ORVEX_NEW_ALIGNED(FontFaceCache, kMemFont, 16);
}

// The cache is deleted in the destructor body, before the member destructors release fontData,
// because open faces read those bytes in place.
FontImpl::~FontImpl()
{
    ORVEX_DELETE(faceCache, kMemFont);
    faceCache = nullptr;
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

// The font's own texture wins; the material's _MainTex is used only when that reference resolves
// to nothing. Null when neither gives a texture.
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

// The order matters: a grid font is completed before RebuildCharacterIndex, which copies the
// records, so the index gets the scaled rectangles and advances. A negative pixelScale marks a
// grid font still to be completed; CompleteGridFont replaces it with a positive value, so a second
// awake does not scale again.
void Font::AwakeAfterLoad(int32_t awakeMode)
{
    NamedObject::AwakeAfterLoad(awakeMode);
    // A negative padding would shrink glyph slots below their bitmaps.
    m_Impl->characterPadding = std::max(m_Impl->characterPadding, 0);
    m_Impl->characterSpacing = std::max(m_Impl->characterSpacing, 0);
    if (m_Impl->pixelScale < 0.0f)
        CompleteGridFont();
    if (IsDynamic() && m_Impl->fontNames.empty())
    {
        ORVEX_ERROR("Font does not contain font names!");
        m_Impl->fontNames.push_back(CoreString("Arial", kMemFont));
    }
    RebuildCharacterIndex();
    if (IsDynamic())
    {
        LoadFontFacesFromData(*this);
        ResetAtlasTexture();
        // Mode 0 both raises the rebuilt callback and refreshes the text meshes. With bit 0 set
        // only the callback runs, and for other modes only the refresh below.
        if (awakeMode == 0 || (awakeMode & 1) != 0)
            InvokeTextureRebuilt();
    }
    if ((awakeMode & 1) == 0)
        RefreshAllTextMeshes();
}

// Null when there is no resource manager or when the resource found is not a Font.
Font* GetBuiltinDefaultFont()
{
    BuiltinResourceManager* resources = GetBuiltinResourceManager();
    return resources != nullptr
               ? dynamic_cast<Font*>(resources->GetResource(&Font::GetTypeStatic(), CoreString("Arial.ttf")))
               : nullptr;
}

void RefreshAllTextMeshes()
{
    ClearTextMeshGeneratorCache();
    RefreshAllTextMeshComponents();
}

// Does nothing when the managed method was not found or the font has no live managed object to
// pass to it.
void Font::InvokeTextureRebuilt()
{
    const TextScriptingClasses& classes = GetTextScriptingClasses();
    if (!classes.invokeTextureRebuilt || !GetManagedHandle().HasHandle())
        return;
    MonoObject* wrapper = static_cast<MonoObject*>(GetManagedHandle().Resolve());
    if (wrapper == nullptr)
        return;
    ManagedMethodCall call(classes.invokeTextureRebuilt);
    call.AddObject(wrapper);
    call.Invoke(nullptr);
}

namespace
{
// Returns null if the object cannot be produced; otherwise Reset runs before AwakeAfterLoad, so
// awakening sees the default values.
template<class T>
T* NewResetAndAwoken()
{
    T* object = static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (object != nullptr)
    {
        object->Reset();
        object->AwakeAfterLoad(0);
    }
    return object;
}
} // namespace

Font* Font::CreateDynamicFont(const dynamic_array<CoreString>& names, int32_t size)
{
    Font* font = NewResetAndAwoken<Font>();
    Texture2D* texture = NewResetAndAwoken<Texture2D>();
    Material* material = NewResetAndAwoken<Material>();
    // All three objects are needed for the setup below. If one is missing the font is returned
    // without it, and is null if the font itself could not be made.
    if (font == nullptr || texture == nullptr || material == nullptr)
        return font;
    if (!names.empty())
    {
        font->SetName(names[0].c_str());
        texture->SetName(names[0].c_str());
        material->SetName(names[0].c_str());
    }
    font->m_Texture = PPtr<Texture>(texture);
    font->m_DefaultMaterial = PPtr<Material>(material);
    // The same cap as in MakeLookupKey, so a lookup with size 0 arrives at exactly this size.
    font->m_FontSize = std::min(size, kMaxFontSize);
    // Set before SetFontNames, which rejects the names with an error while IsDynamic() is false.
    font->m_Impl->convertCase = kDynamicFontConvertCase;
    font->SetFontNames(names);
    LoadFontFacesFromData(*font);
    // SetFontNames skips its own reset when the list is unchanged, so the atlas is reset here in
    // any case, after the faces are loaded.
    font->ResetAtlasTexture();
    if (BuiltinResourceManager* resources = GetBuiltinResourceManager())
        material->SetShader(
            dynamic_cast<Shader*>(resources->GetResource(&Shader::GetTypeStatic(), CoreString("Font.shader"))));
    material->SetTexture(GetPropertyNameId("_MainTex"), texture);
    return font;
}

void Font::SetFontNames(const dynamic_array<CoreString>& names)
{
    if (!IsDynamic())
    {
        ORVEX_ERROR("Font.names can only be set for dynamic fonts.");
        return;
    }
    dynamic_array<CoreString>& current = m_Impl->fontNames;
    // An unchanged list keeps the atlas as it is. The test also covers a caller passing the font's
    // own name list, which clear() would otherwise empty before it is copied.
    if (names.size() == current.size() && std::equal(names.begin(), names.end(), current.begin()))
        return;
    current.clear();
    for (const CoreString& name : names)
        current.push_back(CoreString(name, kMemFont));
    ResetAtlasTexture();
}

void Font::RebuildCharacterIndex()
{
    FontImpl& impl = *m_Impl;
    impl.characterIndex.clear();
    for (size_t i = 0; i < impl.characterRects.size(); ++i)
    {
        CharacterInfo& record = impl.characterRects[i];
        // An index of -1 means the record's position is its index: the third record gets 2. The
        // value is written back to characterRects as well as copied into the index.
        if (record.index == -1)
            record.index = int32_t(i);
        if (record.size == 0)
            record.size = m_FontSize;
        InsertIntoIndex(impl.characterIndex, record);
    }
}

// Adds one record to both arrays. If the key is already present, characterRects still grows but
// the index keeps the earlier record, so lookups go on returning that one.
void Font::AddCharacterInfo(const Rectf& uv, const Rectf& vert, float advance, int32_t code, bool flipped, int32_t size,
                            int32_t style, float scale)
{
    CharacterInfo record;
    // The same subtraction as in MakeLookupKey; the two must agree or the record cannot be found.
    record.index = code - m_Impl->asciiStartOffset;
    record.uv = uv;
    record.vert = vert;
    record.advance = advance;
    record.size = size == 0 ? m_FontSize : size;
    record.style = style;
    record.scale = scale;
    record.lastUsedFrame = CurrentFrame();
    record.flipped = flipped;
    dynamic_array<CharacterInfo>& rects = m_Impl->characterRects;
    // Doubles the capacity, with a floor of 1 so that an empty array can grow: 0, 1, 2, 4.
    if (rects.size() == rects.capacity())
        rects.reserve(std::max<size_t>(1, rects.capacity() * 2));
    rects.push_back(record);
    InsertIntoIndex(m_Impl->characterIndex, record);
}

CharacterInfo Font::MakeLookupKey(char16_t code, int32_t size, int32_t style, float scale, uint32_t* warnings) const
{
    int32_t character = code;
    if (m_Impl->convertCase == 1 || m_Impl->convertCase == 2)
    {
        // Case conversion works on the low byte only and on ASCII letters only. With convertCase 1
        // and a start offset of 32, 'a' (97) becomes 'A' (65) and the key's index is 33.
        character = int8_t(uint8_t(code & 0xFF));
        if (m_Impl->convertCase == 1 && character >= 'a' && character <= 'z')
            character -= 32;
        else if (m_Impl->convertCase == 2 && character >= 'A' && character <= 'Z')
            character += 32;
    }
    CharacterInfo key;
    key.index = character - m_Impl->asciiStartOffset;
    // Size 0 stands for the font's own size and is replaced before the comparison below, so asking
    // for the default is not reported as an override as long as that size is within kMaxFontSize.
    if (size == 0)
        size = m_FontSize;
    key.size = std::min(size, kMaxFontSize);
    key.style = style;
    key.scale = scale;
    if (!IsDynamic())
    {
        uint32_t bits = 0;
        if (key.size != m_FontSize)
        {
            key.size = 0;
            bits |= kFontWarningSizeOverride;
        }
        if (key.style != 0)
        {
            key.style = 0;
            bits |= kFontWarningStyleOverride;
        }
        // The bits are added to what is already there, so one variable can collect the warnings of
        // a whole string; the caller has to clear it first.
        if (warnings != nullptr)
            *warnings |= bits;
    }
    return key;
}

// The pointer refers to an element of characterIndex and is valid only until the index is next
// changed or rebuilt.
const CharacterInfo* Font::FindCharacter(const CharacterInfo& key) const
{
    const dynamic_array<CharacterInfo>& index = m_Impl->characterIndex;
    auto at = std::lower_bound(index.begin(), index.end(), key, &CharacterKeyLess);
    return at != index.end() && SameCharacterKey(*at, key) ? &*at : nullptr;
}

void Font::GetCharacterRenderInfo(char16_t code, int32_t size, int32_t style, float scale, Rectf& vert, Rectf& uv,
                                  bool& flipped, uint32_t* warnings) const
{
    if (const CharacterInfo* found = FindCharacter(MakeLookupKey(code, size, style, scale, warnings)))
    {
        vert = found->vert;
        uv = found->uv;
        flipped = found->flipped;
        return;
    }
    // A missing character gives empty rectangles, so callers need no separate check to get a glyph
    // without area.
    vert = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    uv = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    flipped = false;
}

bool Font::HasCharacterInTexture(char16_t code, int32_t size, int32_t style, float scale, uint32_t* warnings)
{
    const CharacterInfo* found = FindCharacter(MakeLookupKey(code, size, style, scale, warnings));
    if (found == nullptr)
        return false;
    // The frame is not part of the key, so changing it in place leaves the index sorted. Only the
    // index's copy is stamped, not the one in characterRects.
    const_cast<CharacterInfo*>(found)->lastUsedFrame = CurrentFrame();
    return true;
}

bool Font::HasCharacter(char16_t code, int32_t size, int32_t style)
{
    // A dynamic font reports every code from 32 up as present without looking at its faces or its
    // atlas; other fonts must have a record at scale 1.
    if (IsDynamic())
        return code >= 32;
    return HasCharacterInTexture(code, size, style, 1.0f);
}

// The stored advance times the tracking, or 0 when there is no record. characterSpacing is not
// added here.
float Font::GetCharacterAdvance(char16_t code, int32_t size, int32_t style, float scale, uint32_t* warnings) const
{
    const CharacterInfo* found = FindCharacter(MakeLookupKey(code, size, style, scale, warnings));
    return found != nullptr ? found->advance * m_Impl->tracking : 0.0f;
}

int32_t Font::CountCharactersFittingWidth(const char16_t* text, uint32_t length, float width, int32_t size,
                                          int32_t style)
{
    // Measured at the size and style asked for, so requested at them too.
    RequestCharacters(text, length, size, 1.0f, style);
    float sum = 0.0f;
    for (uint32_t i = 0; i < length; ++i)
    {
        const float advance = GetCharacterAdvance(text[i], size, style, 1.0f);
        // A missing record and a stored advance of 0 look the same here, and either ends the
        // measurement with -1, unless the width was already exceeded by an earlier character.
        if (advance == 0.0f)
            return -1;
        sum += advance;
        // Text that fills the width exactly still fits. With advances of 10 and a width of 25, the
        // sum reaches 30 at i = 2 and the result is 2.
        if (sum > width)
            return int32_t(i);
    }
    return int32_t(length);
}

// A converted grid font learns its scale from the texture's width.
void Font::CompleteGridFont()
{
    const Texture* texture = GetTexture();
    const int32_t width = texture != nullptr ? texture->GetDataWidth() : 0;
    // A texture without pixels counts as none (no division by zero).
    const double scale = width > 0 ? -double(m_Impl->pixelScale) / double(width) : 1.0;
    // pixelScale arrives as minus the column count, so the scale is columns per texel: 16 columns
    // on a 256-wide texture give 0.0625, and each cell becomes 1 / 0.0625 = 16 units wide.
    // Advances and line spacing, until now in cells, are divided by the same scale.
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
    // The negative sign tells AwakeAfterLoad to call CompleteGridFont; the texture's width is
    // needed for the real scale and is only asked for there.
    m_Impl->pixelScale = -float(countX);
    dynamic_array<std::pair<int32_t, float>> perCharacterKerning(kMemTempAlloc);
    transfer.Transfer(perCharacterKerning, "m_PerCharacterKerning");
    // Multiplied in 64 bits so that large stored counts cannot overflow before they are checked
    // against the limit.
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
        // Row 0 is at the top of the texture, where v is 1. In a 16 x 8 grid, cell 17 is column 1,
        // row 1: its top is 0.875, and its uv starts at (0.0625, 0.75).
        const float top = 1.0f - c * float(row);
        character.uv.x = a * float(column);
        character.uv.y = top - c;
        // Width and height are differences of the rounded edges rather than a and c themselves, so
        // they can differ from those in the last bits.
        character.uv.width = (character.uv.x + a) - character.uv.x;
        character.uv.height = top - character.uv.y;
        character.vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
        character.advance = 1.0f;
        // The list is keyed by character code, the cells by code minus the start offset: with an
        // offset of 32, code 65 sets cell 33. If a code appears twice, the later entry wins.
        for (const auto& [code, advance] : perCharacterKerning)
            if (int64_t(code) - m_Impl->asciiStartOffset == i)
                character.advance = advance;
    }
}

// The order of the calls is the stored layout. The start offset and the line spacing are read
// before the conversions at the end, which use them.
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
    // Stored under the type name "map" but held as an array, so nothing in the container orders or
    // deduplicates what is read; OrderKerningPairs does that right after.
    transfer.TransferWithTypeString(impl.kerningValues, "m_KerningValues", "map", kMetaHideInEditor);
    if constexpr (TransferFunction::IsReading())
        OrderKerningPairs(impl.kerningValues);
    transfer.Transfer(impl.pixelScale, "m_PixelScale", kMetaHideInEditor);
    transfer.Align();
    // Faces read the bytes in place: a read that replaces them closes the
    // faces first.
    if constexpr (TransferFunction::IsReading())
    {
        impl.faceCache->Clear();
        impl.atlas.ResetPacking();
    }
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
        // Comes before the descent is derived, so that a layout needing both steps uses the raised
        // spacing: a stored 0.2 becomes 1.2, and with an ascent of 1 the descent is -0.2.
        if (transfer.IsVersion(1))
            m_LineSpacing += 1.0f;
        if (transfer.IsOldVersion(4))
            impl.descent = impl.ascent - m_LineSpacing;
    }
    if constexpr (TransferFunction::IsReading())
        if (IsDynamic())
            impl.characterRects.clear();
    // The readers refuse a count whose elements cannot fit in the bytes left
    // (the container stays empty and the rest reads as zeros); the font says
    // once which font and file that was.
    if constexpr (requires { transfer.GetCachedReader().HasFailed(); })
        if (transfer.GetCachedReader().HasFailed())
            ORVEX_REPORT(kLogModeWarning, GetInstanceID(),
                         "Font '%s' in '%s' is damaged: a stored count is larger than its data; what follows it "
                         "reads as empty",
                         GetName(), transfer.GetCachedReader().GetPathName());
}
