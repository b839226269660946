#pragma once

// Font faces: FreeType faces of a dynamic font, opened from its own bytes,
// found in its fallback fonts' caches or opened from the system fonts (a
// table of family and style to file, built by one scan of the platform's font
// folders, FontPlatformHooks.h), each font keeping the faces it uses in its
// face cache. On top: the face that draws a character (the font's names,
// then ten fallback family names), the rendering of one glyph into 8-bit
// coverage (bold and italic synthesised by a widening and a slant when the
// face lacks them), a font's metrics when its data carries none, and the
// installed font names. Names only key the tables: no name ever becomes a
// path.
//
// Styles: bit 0 bold, bit 1 italic. Keys order by the name's unsigned bytes
// (a prefix first), then by style.
//
// Threading: main thread only; the system table, the fallback names, the
// conversion bitmap and the smoothing answer are unguarded process state.
// Glyph rows returned by RenderGlyph stay valid until the next glyph.

#include <cstdint>

#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/PPtr.h"

struct FT_FaceRec_;
typedef FT_FaceRec_* FontFace;
class Font;
struct FontImpl;

struct FontFaceKey
{
    CoreString family;
    int32_t style = 0;
};
bool operator<(const FontFaceKey& a, const FontFaceKey& b);
bool operator==(const FontFaceKey& a, const FontFaceKey& b);

// Key -> face, ordered; an entry may hold no face (a system font that
// failed to open, not tried again). Destroying it closes every face.
class FontFaceCache
{
public:
    FontFaceCache();
    ~FontFaceCache();
    FontFaceCache(const FontFaceCache&) = delete;
    FontFaceCache& operator=(const FontFaceCache&) = delete;

    // Null when absent; else the entry's face slot.
    FontFace* Find(const FontFaceKey& key);
    // Inserts (or finds) the entry of the key.
    FontFace& Insert(const FontFaceKey& key);
    bool IsEmpty() const { return m_Entries.empty(); }
    size_t GetCount() const { return m_Entries.size(); }
    // Closes every face, in key order.
    void Clear();

private:
    struct Entry
    {
        FontFaceKey key;
        FontFace face;
    };
    dynamic_array<Entry> m_Entries;
};

struct OSFontEntry
{
    CoreString path;
    int32_t faceIndex = 0;
};

// The font files of the platform folders (extensions ttf, ttc, otf, dfont,
// any case), in byte order within each folder.
void GetOSFontFiles(dynamic_array<CoreString>& paths);
// The system entry of the exact key (empty path when none); builds the table
// on first use.
OSFontEntry FindOSFont(const FontFaceKey& key);
FontFace LoadOSFontFace(FontFaceCache& cache, const FontFaceKey& key);
// Family names with their style suffixes, in table order.
dynamic_array<CoreString> GetOSInstalledFontNames();
const dynamic_array<CoreString>& GetFallbackFontNames();

FontFace FindFontFace(FontFaceCache& cache, const FontFaceKey& key, const dynamic_array<PPtr<Font>>& fallbacks);
FontFace FindFontFaceForCharacter(FontFaceCache& cache, const FontFaceKey& key,
                                  const dynamic_array<PPtr<Font>>& fallbacks, uint32_t character);
FontFace FindFaceForCharacter(FontFaceCache& cache, const dynamic_array<CoreString>& names,
                              const dynamic_array<PPtr<Font>>& fallbacks, int32_t style, uint32_t character);

// The glyph of a RenderGlyph call.
struct RenderedGlyph
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    // (left, top, width, -height) at the pen, in text pixels.
    Rectf vert;
    float advance = 0.0f;
};
// The coverage rows (|pitch| bytes apart, the first the top row) or null
// when nothing is drawn (a blank glyph still gives its advance).
const uint8_t* RenderGlyph(Font& font, uint32_t character, int32_t size, float scale, int32_t style,
                           RenderedGlyph& glyph);
int32_t GetGlyphLoadFlags(int32_t size, int32_t renderingMode);
bool ComputeFontMetrics(FontFaceCache& cache, const dynamic_array<CoreString>& names, int32_t fontSize,
                        const dynamic_array<PPtr<Font>>& fallbacks, float& ascent, float& lineSpacing);
// Opens the faces of the font's bytes (once) and fills missing metrics.
void LoadFontFacesFromData(Font& font);
bool DynamicFontHasCharacter(uint32_t character);
// Forgets the cached smoothing answer (tests).
void ResetFontSmoothingAnswer();
