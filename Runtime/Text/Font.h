#pragma once

// The text library (orvex_text, Runtime/Text): fonts and text, over the
// object model, textures, shaders, the device layer, the player loop and the
// scripting runtime. It holds the font asset below, the font engine
// (FontEngine.h), font faces (FontFaces.h), the glyph atlas
// (DynamicFontAtlas.h), rich-text markup (RichText.h), the layout engine
// (TextLayout.h), the text generator (TextGenerator.h), the text mesh
// generators (TextMeshGeneratorCache.h), the components TextMesh.h and
// GUIText.h, and the text module's interface and wiring
// (TextRenderingModule.h, TextWiring.h). Its older
// stored forms for tests and fuzzing are fuzz/FontStoredForms.h.
//
// The font asset (class 128, namespace TextRendering): a static font with a
// baked character table and kerning pairs over an ordinary texture, or a
// dynamic font (m_ConvertCase -2) with the bytes of a font file and the
// family names it stands for. This is the least form of the class: its data,
// its stored form (version 5, with the conversions of older layouts: the
// version-1 line spacing, the descent of versions up to 4, the grid fonts of
// versions up to 3 and the CharacterInfo elements of version 1, whose
// "width" reads as the advance), the awake step's grid completion and
// default name, the texture lookup and the sorted character index with its
// lookups. A dynamic font renders the glyphs a text asks for through its
// faces (FontFaces.h) into its atlas texture (DynamicFontAtlas.h), and its
// character table is run-time state, rebuilt at every atlas reset.
//
// Stored values are used as the file gives them, except where a value would
// break a reader: the font size, stored as a float, reads as 0 when it is not
// a finite number in the non-negative int32 range, the padding and spacing
// are clamped to at least 0 on awake, and the kerning pairs are put in
// ascending order of (first, second) with one value per pair (the first
// stored), since lookups search them by halves.
//
// Threading: created, awoken and read on the main thread; the transfer
// routines also run on the loading thread before the awake step.
// Ownership: the font owns its FontImpl (made by the constructor under the
// font's own memory label, freed by the destructor before the base part);
// the material, the texture and the fallback fonts are separate objects
// held by reference.

#include <cstdint>
#include <utility>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"
#include "Runtime/Text/DynamicFontAtlas.h"
#include "Runtime/Text/RichText.h"

class Font;
class FontFaceCache;
class Material;
class Texture;

// One character of a font's table.
struct CharacterInfo
{
    // The table index (character code minus the font's start offset); -1
    // when not assigned.
    int32_t index = -1;
    // The glyph's rectangle in the texture (normalised) and its placement
    // relative to the pen.
    Rectf uv;
    Rectf vert;
    float advance = 0.0f;
    // Not stored: the size, style and scale the glyph was rendered at, and
    // the last frame it was used in.
    int32_t size = 0;
    int32_t style = 0;
    float scale = 1.0f;
    int32_t lastUsedFrame = 0;
    // Stored rotated in the texture.
    bool flipped = false;

    static const char* GetTypeString() { return "CharacterInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Extra advance between two characters: ((first, second), value).
typedef std::pair<std::pair<uint16_t, uint16_t>, float> KerningPair;

// The font's data beyond its four first fields.
struct FontImpl
{
    dynamic_array<KerningPair> kerningValues;
    float tracking = 1.0f;
    int32_t characterSpacing = 0;
    int32_t characterPadding = 1;
    int32_t asciiStartOffset = 0;
    // 0 none, 1 upper case, 2 lower case, -2 dynamic.
    int32_t convertCase = 0;
    float pixelScale = 0.1f;
    dynamic_array<CharacterInfo> characterRects;
    // Copies of the records, sorted by (index, size, style, scale), one per
    // key; lookups read and stamp these.
    dynamic_array<CharacterInfo> characterIndex;
    dynamic_array<char> fontData;
    dynamic_array<CoreString> fontNames;
    dynamic_array<PPtr<Font>> fallbackFonts;
    uint32_t defaultStyle = 0;
    float ascent = 0.0f;
    float descent = 0.0f;
    int32_t fontRenderingMode = 0;
    // The faces this font uses (label "Font"); faces opened from fontData
    // read those bytes in place, so the cache goes first.
    FontFaceCache* faceCache = nullptr;
    DynamicFontAtlas atlas;

    explicit FontImpl(MemoryLabel label);
    ~FontImpl();
    FontImpl(const FontImpl&) = delete;
    FontImpl& operator=(const FontImpl&) = delete;
};

inline constexpr int32_t kDynamicFontConvertCase = -2;

// Regenerates what holds font texture coordinates after an atlas rebuild:
// the text mesh generator cache is emptied and every TextMesh rebuilt.
void RefreshAllTextMeshes();
// The built-in font resource "Arial.ttf" (looked up at each call: a kept
// pointer would outlive a reload of the built-in resources); null without it.
Font* GetBuiltinDefaultFont();
// Sizes are capped here wherever they are scaled or looked up.
inline constexpr int32_t kMaxFontSize = 500;

// Warning bits of static-font lookups.
enum FontLookupWarning : uint32_t
{
    kFontWarningSizeOverride = 1,
    kFontWarningStyleOverride = 2,
};

class Font : public NamedObject
{
public:
    DECLARE_OBJECT_SERIALIZE()

    Font(MemoryLabel label, ObjectCreationMode mode);
    ~Font() override;
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    ORVEX_DECLARE_CLASS(Font, NamedObject)

    void Reset() override;
    // The grid-font completion (a negative pixel scale) and, for a dynamic
    // font without names, "Font does not contain font names!" and the name
    // "Arial".
    void AwakeAfterLoad(int32_t awakeMode) override;

    bool IsDynamic() const { return m_Impl->convertCase == kDynamicFontConvertCase; }
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing) { m_LineSpacing = spacing; }
    int32_t GetFontSize() const { return m_FontSize; }
    void SetFontSize(int32_t size) { m_FontSize = size; }
    float GetAscent() const { return m_Impl->ascent; }
    // The texture when it is live; else the material's "_MainTex"; else null.
    Texture* GetTexture() const;
    Material* GetMaterial() const;
    PPtr<Material> GetMaterialReference() const { return m_DefaultMaterial; }
    PPtr<Texture> GetTextureReference() const { return m_Texture; }
    void SetMaterial(PPtr<Material> material) { m_DefaultMaterial = material; }
    void SetTexture(PPtr<Texture> texture) { m_Texture = texture; }

    // The character index: rebuilt from the table on awake, extended by
    // the atlas. Codes are UTF-16 units; size 0 is the font's own size.
    void RebuildCharacterIndex();
    void AddCharacterInfo(const Rectf& uv, const Rectf& vert, float advance, int32_t code, bool flipped, int32_t size,
                          int32_t style, float scale);
    void GetCharacterRenderInfo(char16_t code, int32_t size, int32_t style, float scale, Rectf& vert, Rectf& uv,
                                bool& flipped, uint32_t* warnings = nullptr) const;
    bool HasCharacterInTexture(char16_t code, int32_t size, int32_t style, float scale, uint32_t* warnings = nullptr);
    bool HasCharacter(char16_t code, int32_t size, int32_t style);
    float GetCharacterAdvance(char16_t code, int32_t size, int32_t style, float scale,
                              uint32_t* warnings = nullptr) const;
    // Characters from the first whose advances fit `width` at the size and
    // style (requested at that size and style first); -1 when one has none.
    int32_t CountCharactersFittingWidth(const char16_t* text, uint32_t length, float width, int32_t size,
                                        int32_t style);
    // Makes sure the characters are in the texture at the size, style and
    // scale (changed by the rich-text tags, when given); a static font has
    // what it has. A full atlas is rebuilt (grown when the estimate says so)
    // and the holders of texture coordinates are told. False when they do
    // not all fit.
    bool RequestCharacters(const char16_t* text, uint32_t length, int32_t size, float scale, int32_t style,
                           const dynamic_array<RichTextTag>* tags = nullptr);
    // Renders one glyph into the current cell (or a later one); false when
    // no cell has room.
    bool RenderGlyphIntoAtlas(char16_t code, int32_t size, float scale, int32_t style);
    // Empties the atlas (the texture keeps its size); false when the size
    // is beyond the device's limit or there is no Texture2D.
    bool ResetAtlasTexture();
    void GrowAtlasTexture(int32_t largestGlyph);
    // Tells the script side the atlas was rebuilt (when the font has a
    // managed wrapper).
    void InvokeTextureRebuilt();

    // A dynamic font's names; the same names again change nothing, others
    // reset the atlas. On a static font: "Font.names can only be set for
    // dynamic fonts." and nothing changes.
    void SetFontNames(const dynamic_array<CoreString>& names);
    // A new dynamic font over the system faces of `names` at `size` (at most
    // 500) with its own texture and material (shader "Font.shader"), all
    // named after the first name.
    static Font* CreateDynamicFont(const dynamic_array<CoreString>& names, int32_t size);

    FontImpl& GetImpl() { return *m_Impl; }
    const FontImpl& GetImpl() const { return *m_Impl; }

private:
    template<class TransferFunction>
    void TransferGridFont(TransferFunction& transfer);
    void CompleteGridFont();
    // The lookup key of a request, or false when none can match.
    CharacterInfo MakeLookupKey(char16_t code, int32_t size, int32_t style, float scale, uint32_t* warnings) const;
    const CharacterInfo* FindCharacter(const CharacterInfo& key) const;

    float m_LineSpacing = 0.1f;
    int32_t m_FontSize = 0;
    PPtr<Material> m_DefaultMaterial;
    PPtr<Texture> m_Texture;
    FontImpl* m_Impl = nullptr;
};
