/*
 * Describes a font record as plain values whose templated Transfer methods list the fields in
 * stored order. The same Transfer serves two passes: a type tree builder runs it to record the
 * layout, and WriteStoredFont runs it through a binary writer to produce the matching bytes. A
 * caller sets the version and fields first, then writes; the bytes need a reader that uses the
 * tree of that same version. The font's version belongs to each value, while the character version
 * is shared by the whole program.
 */
#pragma once

// The font's stored forms of every version for the tests and the fuzz
// target: version 5's fields, without the descent up to version 4, with the
// grid fields up to version 3, and characters of version 2 or of version 1
// (whose advance was named "width").
//
// Threading: stack values only.

#include <cstdint>
#include <utility>
#include <vector>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture.h"

namespace fontforms
{
// A stored character of any version; version 1 named the advance "width".
// The version is the type's (the tree is built from a fresh element).
struct StoredCharacter
{
    // Nothing here sets this from StoredFont::version, so a font of version 1 still writes
    // characters of version 2 unless the caller changes it. A change lasts for later fonts and
    // trees until it is set back.
    static inline int32_t version = 2;
    uint32_t index = 0;
    Rectf uv;
    Rectf vert;
    float advance = 0.0f;
    bool flipped = false;
    // The tree shows the element under this name instead of the C++ name StoredCharacter.
    static const char* GetTypeString() { return "CharacterInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(index, "index");
        transfer.Transfer(uv, "uv");
        transfer.Transfer(vert, "vert");
        // Both versions put the same float in the same place; only the field name differs, so a
        // reader must match "width" to the advance by its tree.
        transfer.Transfer(advance, version >= 2 ? "advance" : "width");
        transfer.Transfer(flipped, "flipped");
        // Pads after the one-byte bool, so the next array element starts aligned.
        transfer.Align();
    }
};

// A stored font of any version.
struct StoredFont
{
    // Set this before building a tree or writing, since Transfer reads it to choose the fields.
    int32_t version = 5;
    CoreString name{kMemTempAlloc};
    float lineSpacing = 0.0f;
    PPtr<Material> material;
    float fontSize = 0.0f;
    PPtr<Texture> texture;
    int32_t asciiStartOffset = 0;
    float tracking = 1.0f;
    int32_t characterSpacing = 0;
    int32_t characterPadding = 1;
    int32_t convertCase = 0;
    dynamic_array<StoredCharacter> characters{kMemTempAlloc};
    dynamic_array<KerningPair> kerning{kMemTempAlloc};
    float pixelScale = 0.1f;
    dynamic_array<char> fontData{kMemTempAlloc};
    float ascent = 0.0f;
    float descent = 0.0f;
    uint32_t defaultStyle = 0;
    dynamic_array<CoreString> fontNames{kMemTempAlloc};
    dynamic_array<PPtr<Font>> fallbacks{kMemTempAlloc};
    int32_t renderingMode = 0;
    // This and the three grid fields below are written only up to version 3; at 4 or 5 their
    // values are ignored.
    bool gridFont = false;
    int32_t countX = 0;
    int32_t countY = 0;
    dynamic_array<std::pair<int32_t, float>> perCharacterKerning{kMemTempAlloc};

    // The order of calls is the stored format, so moving a field or an Align changes both tree and
    // bytes.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(lineSpacing, "m_LineSpacing");
        transfer.Transfer(material, "m_DefaultMaterial");
        transfer.Transfer(fontSize, "m_FontSize", kMetaHideInEditor);
        transfer.Transfer(texture, "m_Texture", kMetaHideInEditor);
        transfer.Align();
        transfer.Transfer(asciiStartOffset, "m_AsciiStartOffset");
        transfer.Transfer(tracking, "m_Tracking");
        transfer.Transfer(characterSpacing, "m_CharacterSpacing");
        transfer.Transfer(characterPadding, "m_CharacterPadding");
        transfer.Transfer(convertCase, "m_ConvertCase");
        transfer.Transfer(characters, "m_CharacterRects");
        // Announced as a map but held in an array, so pairs go out in the order given, duplicates
        // included.
        transfer.TransferWithTypeString(kerning, "m_KerningValues", "map", kMetaHideInEditor);
        transfer.Transfer(pixelScale, "m_PixelScale", kMetaHideInEditor);
        transfer.Align();
        transfer.Transfer(fontData, "m_FontData", kMetaHideInEditor);
        transfer.Align();
        transfer.Transfer(ascent, "m_Ascent", kMetaHideInEditor);
        // At version 4 this test and the grid test both fail: the default style follows the ascent
        // directly, and the rendering mode comes last.
        if (version >= 5)
            transfer.Transfer(descent, "m_Descent", kMetaHideInEditor);
        transfer.Transfer(defaultStyle, "m_DefaultStyle", kMetaHideInEditor);
        transfer.Transfer(fontNames, "m_FontNames", kMetaHideInEditor);
        transfer.Transfer(fallbacks, "m_FallbackFonts", kMetaHideInEditor);
        transfer.Align();
        transfer.Transfer(renderingMode, "m_FontRenderingMode");
        if (version <= 3)
        {
            transfer.Transfer(gridFont, "m_GridFont");
            transfer.Align();
            transfer.Transfer(countX, "m_FontCountX");
            transfer.Transfer(countY, "m_FontCountY");
            transfer.Transfer(perCharacterKerning, "m_PerCharacterKerning");
        }
    }
};

// The native bytes of a stored font.
inline std::vector<uint8_t> WriteStoredFont(StoredFont& stored)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter backend(bytes);
    BinaryStreamWriter writer;
    writer.Init(0).InitWrite(backend);
    writer.TransferRoot(stored, "Font");
    // The writer works through a cache, so this must come before the bytes are copied out.
    writer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
} // namespace fontforms
