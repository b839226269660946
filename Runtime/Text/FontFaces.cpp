/*
 * Finds a FreeType face for a family, style and character, and renders glyphs from it as 8-bit
 * coverage. A lookup goes from the font's own cache to the caches of its fallback fonts and then
 * to the system font table, which is built on first use by opening the files in the system's font
 * folders. Caches and table are sorted by FontFaceKey and searched by halves, and a cache closes
 * the faces it holds. LoadFontFacesFromData seeds a font's cache from its embedded file and fills
 * in missing metrics. The FreeType library must be running before a face can be opened.
 */
#include "Runtime/Text/FontFaces.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/FileUtilities.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontEngine.h"
#include "Runtime/Text/FontPlatformHooks.h"

namespace
{
const char* const kCanonicalStyleNames[4] = {"Regular", "Bold", "Italic", "Bold Italic"};
// Indexed by the style bits. FindFaceForCharacter strips the same words from a name, so a name
// listed with a suffix can be resolved again.
const char* const kStyleSuffixes[4] = {"", " Bold", " Italic", " Bold Italic"};
const char* const kFallbackNames[10] = {
    "Arial", "Arial Unicode MS", "Helvetica Neue", "Microsoft Sans Serif", "Microsoft YaHei",
    "Gulim", "Malgun Gothic",    "MS Gothic",      "Nirmala UI",           "LastResort"};

FontPlatformHooks s_DefaultHooks = {nullptr, nullptr};
// Never null: SetFontPlatformHooks puts the defaults back when given null, so readers test just
// the single callbacks.
const FontPlatformHooks* s_Hooks = &s_DefaultHooks;

// The face's style: bit 0 bold, bit 1 italic (FreeType's flags swapped).
int32_t FaceStyle(FT_Face face)
{
    return ((face->style_flags & FT_STYLE_FLAG_ITALIC) != 0 ? 2 : 0) +
           ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 1 : 0);
}

struct OSFontRow
{
    FontFaceKey key;
    OSFontEntry entry;
};

// Sorted by key with one row per key. It holds paths and face indices, not open faces, so dropping
// it closes nothing.
dynamic_array<OSFontRow>* s_OSFontTable = nullptr;

void DestroyOSFontTable()
{
    if (s_OSFontTable == nullptr)
        return;
    s_OSFontTable->clear();
    ORVEX_DELETE(s_OSFontTable, kMemFont);
    s_OSFontTable = nullptr;
}

bool RowLess(const OSFontRow& row, const FontFaceKey& key)
{
    return row.key < key;
}

// Keeps one file per (family, style). When two faces share a key, the later one replaces the row
// only if its style name is the canonical one: with key style 1, "Bold" displaces an earlier
// "Semibold", but a later "Semibold" does not displace "Bold". Between two canonical names the
// last one scanned wins, so the order of the files matters.
void AddScalableFace(dynamic_array<OSFontRow>& table, const FontFaceKey& key, const OSFontEntry& entry,
                     const char* styleName)
{
    auto at = std::lower_bound(table.begin(), table.end(), key, &RowLess);
    if (at == table.end() || !(at->key == key))
    {
        table.insert(at, OSFontRow{key, entry});
        return;
    }
    if (at->entry.path == entry.path && at->entry.faceIndex == entry.faceIndex)
        return;
    if (std::strcmp(styleName, kCanonicalStyleNames[key.style & 3]) == 0)
        at->entry = entry;
}

void ScanFontFile(dynamic_array<OSFontRow>& table, const CoreString& path)
{
    FT_Library library = GetFreeTypeLibrary();
    if (library == nullptr)
        return;
    // Starts at 1 because the real count is known only once a face is open; a collection raises it
    // on the first pass. If face 0 cannot be opened, the loop ends there.
    long faceCount = 1;
    for (long index = 0; index < faceCount; ++index)
    {
        FT_Face face = nullptr;
        if (FT_New_Face(library, path.c_str(), index, &face) != 0)
            continue;
        faceCount = face->num_faces;
        const bool scalable = (face->face_flags & FT_FACE_FLAG_SCALABLE) != 0;
        // Bitmap-only faces are left out, and so are faces without a family name, which could not
        // be looked up.
        if (face->family_name != nullptr && scalable)
        {
            FontFaceKey key{CoreString(face->family_name, kMemFont), FaceStyle(face)};
            AddScalableFace(table, key, OSFontEntry{path, int32_t(index)},
                            face->style_name != nullptr ? face->style_name : "");
        }
        FT_Done_Face(face);
    }
}

dynamic_array<OSFontRow>& GetOSFontTable()
{
    if (s_OSFontTable == nullptr)
    {
        s_OSFontTable = ORVEX_NEW_ALIGNED(dynamic_array<OSFontRow>, kMemFont, 16, kMemFont);
        // Registered with the engine so that the table is freed at shutdown; the next lookup after
        // a restart scans the files again.
        SetOSFontTableDestroyer(&DestroyOSFontTable);
        dynamic_array<CoreString> files(kMemTempAlloc);
        GetOSFontFiles(files);
        for (const CoreString& path : files)
            ScanFontFile(*s_OSFontTable, path);
    }
    return *s_OSFontTable;
}

bool IsFontExtension(const CoreString& path)
{
    const CoreString extension = ToLower(GetPathExtension(GetLastPathComponent(path)));
    return extension == "ttf" || extension == "ttc" || extension == "otf" || extension == "dfont";
}

// -1 before the first mode-3 lookup, else whether the system smooths.
int32_t s_Smoothing = -1;

bool SystemSmoothsFonts()
{
    if (s_Smoothing < 0)
    {
        // Without a platform callback the answer is "2", which counts as smoothing. The result is
        // kept until ResetFontSmoothingAnswer, so changing the hooks alone does not change it.
        const CoreString value = s_Hooks->getFontSmoothing != nullptr ? s_Hooks->getFontSmoothing() : CoreString("2");
        s_Smoothing = value == "2" ? 1 : 0;
    }
    return s_Smoothing == 1;
}

// Removes the first occurrence of `part`; false when absent.
bool RemoveFirst(CoreString& name, const char* part)
{
    const char* found = std::strstr(name.c_str(), part);
    if (found == nullptr)
        return false;
    const size_t at = size_t(found - name.c_str()), count = std::strlen(part);
    CoreString result(name.c_str(), at, kMemFont);
    result += (name.c_str() + at + count);
    name = result;
    return true;
}

FontFace FindFaceOfFont(Font& font, int32_t style, uint32_t character)
{
    FontImpl& impl = font.GetImpl();
    return FindFaceForCharacter(*impl.faceCache, impl.fontNames, impl.fallbackFonts, style, character);
}
} // namespace

void SetFontPlatformHooks(const FontPlatformHooks* hooks)
{
    // The pointer is kept, not the contents, so the hooks object must stay alive while it is set.
    s_Hooks = hooks != nullptr ? hooks : &s_DefaultHooks;
}

const FontPlatformHooks& GetFontPlatformHooks()
{
    return *s_Hooks;
}

// Orders by family bytes, then length, then style, so "Arial" sorts before "Arial Black", and the
// styles of one family are adjacent. The comparison is case-sensitive. The caches and the system
// table are both built and searched with this order, so a change here must keep agreeing with
// operator==.
bool operator<(const FontFaceKey& a, const FontFaceKey& b)
{
    const size_t common = std::min(a.family.size(), b.family.size());
    const int order = std::memcmp(a.family.c_str(), b.family.c_str(), common);
    if (order != 0)
        return order < 0;
    if (a.family.size() != b.family.size())
        return a.family.size() < b.family.size();
    return a.style < b.style;
}

bool operator==(const FontFaceKey& a, const FontFaceKey& b)
{
    return a.style == b.style && a.family.size() == b.family.size() &&
           std::memcmp(a.family.c_str(), b.family.c_str(), a.family.size()) == 0;
}

FontFaceCache::FontFaceCache() : m_Entries(kMemFont) {}

FontFaceCache::~FontFaceCache()
{
    Clear();
}

FontFace* FontFaceCache::Find(const FontFaceKey& key)
{
    auto at = std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
                               [](const Entry& entry, const FontFaceKey& k) { return entry.key < k; });
    // A non-null result can point to a null face: that is a remembered failure to open, not a
    // missing entry.
    return at != m_Entries.end() && at->key == key ? &at->face : nullptr;
}

// Returns the existing slot or a new one holding null, for the caller to fill. Assigning over a
// slot that already holds a face would lose that face without closing it. The reference is good
// until the next insertion, which may move the entries.
FontFace& FontFaceCache::Insert(const FontFaceKey& key)
{
    auto at = std::lower_bound(m_Entries.begin(), m_Entries.end(), key,
                               [](const Entry& entry, const FontFaceKey& k) { return entry.key < k; });
    if (at != m_Entries.end() && at->key == key)
        return at->face;
    // The position is taken before the insertion because growing the array invalidates the
    // iterator.
    const size_t position = size_t(at - m_Entries.begin());
    m_Entries.insert(at, Entry{key, nullptr});
    return m_Entries[position].face;
}

// Closes the faces, so it must run while the FreeType library is alive and, for faces over
// embedded data, before those bytes are freed. Pointers handed out by the lookups are dead
// afterwards.
void FontFaceCache::Clear()
{
    for (Entry& entry : m_Entries)
        if (entry.face != nullptr)
            FT_Done_Face(entry.face);
    m_Entries.clear();
}

void GetOSFontFiles(dynamic_array<CoreString>& paths)
{
    paths.clear();
    dynamic_array<CoreString>* folders = GetFontFolderList();
    if (folders == nullptr)
        return;
    // The shared list is refilled at each call, so folders added to it by other means do not last.
    folders->clear();
    if (s_Hooks->getSystemFontFolders != nullptr)
        s_Hooks->getSystemFontFolders(*folders);
    for (const CoreString& folder : *folders)
    {
        // The set gives each folder's files in sorted order, which makes the choice between faces
        // with the same key in AddScalableFace repeatable.
        std::set<PathString> entries;
        if (!GetFolderContents(folder, entries, 2, PathString()))
            continue;
        for (const PathString& path : entries)
            if (IsFontExtension(path))
                paths.push_back(path);
    }
}

OSFontEntry FindOSFont(const FontFaceKey& key)
{
    dynamic_array<OSFontRow>& table = GetOSFontTable();
    auto at = std::lower_bound(table.begin(), table.end(), key, &RowLess);
    if (at != table.end() && at->key == key)
        return at->entry;
    // An empty path means that the system has no such font.
    return OSFontEntry{};
}

FontFace LoadOSFontFace(FontFaceCache& cache, const FontFaceKey& key)
{
    const OSFontEntry entry = FindOSFont(key);
    if (entry.path.empty())
        return nullptr;
    // The slot is made before the face is opened, so a file that fails to open leaves a null entry
    // and is not tried again. A key that is absent from the system table returned earlier and
    // leaves no entry.
    FontFace& face = cache.Insert(key);
    FT_Library library = GetFreeTypeLibrary();
    if (library == nullptr || FT_New_Face(library, entry.path.c_str(), entry.faceIndex, &face) != 0)
        face = nullptr;
    return face;
}

// Joins family and style into one name per row: ("Arial", 3) becomes "Arial Bold Italic".
dynamic_array<CoreString> GetOSInstalledFontNames()
{
    dynamic_array<CoreString> names(kMemFont);
    for (const OSFontRow& row : GetOSFontTable())
    {
        CoreString name(row.key.family, kMemFont);
        name += kStyleSuffixes[row.key.style & 3];
        names.push_back(name);
    }
    return names;
}

// Fills the engine's list on first use, and gives an empty list when the engine is not running.
// Shutdown deletes the engine's list, so the reference must not be kept beyond it.
const dynamic_array<CoreString>& GetFallbackFontNames()
{
    static dynamic_array<CoreString> none(kMemFont);
    dynamic_array<CoreString>* names = GetFallbackFamilyNames();
    if (names == nullptr)
        return none;
    if (names->empty())
        for (const char* name : kFallbackNames)
            names->push_back(CoreString(name, kMemFont));
    return *names;
}

// Searches the font's cache, then the fallback fonts, then the system. Fallback fonts are asked
// just for what their caches already hold: nothing is loaded for them and their own fallbacks are
// not followed, so fonts that name each other cannot recurse. A face found there is returned
// without being cached here, so it keeps one owner that closes it.
FontFace FindFontFace(FontFaceCache& cache, const FontFaceKey& key, const dynamic_array<PPtr<Font>>& fallbacks)
{
    if (FontFace* cached = cache.Find(key))
        return *cached;
    for (const PPtr<Font>& reference : fallbacks)
    {
        if (reference.IsNull())
            continue;
        Font* fallback = reference.Resolve();
        // Comparing caches skips a font that lists itself as a fallback; its cache was already
        // searched.
        if (fallback == nullptr || fallback->GetImpl().faceCache == &cache)
            continue;
        if (FontFace* found = fallback->GetImpl().faceCache->Find(key))
            return *found;
    }
    return LoadOSFontFace(cache, key);
}

FontFace FindFontFaceForCharacter(FontFaceCache& cache, const FontFaceKey& key,
                                  const dynamic_array<PPtr<Font>>& fallbacks, uint32_t character)
{
    FontFace face = FindFontFace(cache, key, fallbacks);
    // Glyph index 0 is FreeType's "missing glyph", so a face without the character counts as no
    // match.
    if (face != nullptr && FT_Get_Char_Index(face, character) != 0)
        return face;
    // The regular face of the family is preferred to another family in the right style;
    // RenderGlyph then imitates the bold or italic that the face lacks.
    if (key.style != 0)
    {
        face = FindFontFace(cache, FontFaceKey{key.family, 0}, fallbacks);
        if (face != nullptr && FT_Get_Char_Index(face, character) != 0)
            return face;
    }
    return nullptr;
}

// Tries the font's names in order, each completely before the next, and then the built-in family
// list. The name is first taken literally, since a family may really contain " Bold"; then the
// style words are moved into the style bits, so "Arial Bold" with style 2 is looked up as family
// "Arial" with style 3.
FontFace FindFaceForCharacter(FontFaceCache& cache, const dynamic_array<CoreString>& names,
                              const dynamic_array<PPtr<Font>>& fallbacks, int32_t style, uint32_t character)
{
    for (const CoreString& name : names)
    {
        if (FontFace face = FindFontFaceForCharacter(cache, FontFaceKey{name, style}, fallbacks, character))
            return face;
        FontFaceKey derived{name, style};
        if (RemoveFirst(derived.family, " Bold"))
            derived.style |= 1;
        if (RemoveFirst(derived.family, " Italic"))
            derived.style |= 2;
        if (FontFace face = FindFontFaceForCharacter(cache, derived, fallbacks, character))
            return face;
    }
    for (const CoreString& name : GetFallbackFontNames())
        if (FontFace face = FindFontFaceForCharacter(cache, FontFaceKey{name, style}, fallbacks, character))
            return face;
    return nullptr;
}

// Turns the font's rendering mode into FreeType load flags. RenderGlyph also reads the render mode
// from bits 16 to 19 of the result, so the flags decide both hinting and whether the output is
// smooth or one bit per pixel.
int32_t GetGlyphLoadFlags(int32_t, int32_t renderingMode)
{
    switch (renderingMode)
    {
    case 0:
        return FT_LOAD_NO_HINTING;
    case 1:
        return FT_LOAD_DEFAULT;
    case 2:
        return FT_LOAD_TARGET_MONO;
    case 3:
        return SystemSmoothsFonts() ? FT_LOAD_DEFAULT : FT_LOAD_TARGET_MONO;
    default:
        ORVEX_ERROR("Unknown font rendering mode.");
        return FT_LOAD_NO_HINTING;
    }
}

void ResetFontSmoothingAnswer()
{
    s_Smoothing = -1;
}

// Returns the top row of the glyph's coverage, or null. A null result with `glyph` filled in means
// a character without pixels, such as a space, whose advance still counts; the earlier failures
// leave `glyph` in its default state. The pixels belong to the face's glyph slot or to the shared
// conversion bitmap, so they must be copied before another glyph is rendered.
const uint8_t* RenderGlyph(Font& font, uint32_t character, int32_t size, float scale, int32_t style,
                           RenderedGlyph& glyph)
{
    glyph = RenderedGlyph();
    if (size == 0)
        size = font.GetFontSize();
    FontFace face = FindFaceOfFont(font, style, character);
    if (face == nullptr)
    {
        // The built-in font is the last resort, and is skipped when it is the font that has just
        // failed.
        Font* builtin = GetBuiltinDefaultFont();
        if (builtin == nullptr || builtin == &font)
            return nullptr;
        face = FindFaceOfFont(*builtin, style, character);
        if (face == nullptr)
            return nullptr;
    }
    FT_Matrix matrix;
    // The matrix is in 16.16 fixed point: 0x14000 widens by 1.25 to imitate bold, and 0x4000
    // slants by 0.25 to imitate italic. Each is used only when the style is requested and the face
    // does not have it already.
    matrix.xx = (style & 1) != 0 && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0 ? 0x14000 : 0x10000;
    matrix.xy = (style & 2) != 0 && (face->style_flags & FT_STYLE_FLAG_ITALIC) == 0 ? 0x4000 : 0;
    matrix.yx = 0;
    matrix.yy = 0x10000;
    // Set for every glyph, even when it is the identity, because the face is shared and keeps the
    // transform of the previous request.
    FT_Set_Transform(face, &matrix, nullptr);
    // FreeType takes the height in 1/64 points, and at 72 dpi a point is a pixel: size 16 at scale
    // 1.5 gives 1536, or 24 pixels.
    const int32_t height = TruncateToInt(float(size) * scale * 64.0f);
    if (FT_Set_Char_Size(face, 0, height, 72, 72) != 0)
        return nullptr;
    const FT_UInt index = FT_Get_Char_Index(face, character);
    if (index == 0)
        return nullptr;
    const int32_t flags = GetGlyphLoadFlags(size, font.GetImpl().fontRenderingMode);
    if (FT_Load_Glyph(face, index, flags) != 0)
        return nullptr;
    FT_GlyphSlot slot = face->glyph;
    // Bits 16 to 19 of the load flags hold the render mode: FT_LOAD_TARGET_MONO yields the mono
    // mode and the other flags used here yield the normal one.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_Render_Mode((flags >> 16) & 15)) != 0)
        return nullptr;
    FT_Bitmap* bitmap = &slot->bitmap;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        FT_Bitmap* converted = GetGlyphConversionBitmap();
        // Expands other pixel formats to one byte per pixel, with rows padded to 4 bytes: a glyph
        // 5 pixels wide gets a pitch of 8. Readers must therefore step by pitch, not by width.
        if (FT_Bitmap_Convert(GetFreeTypeLibrary(), bitmap, converted, 4) != 0)
            return nullptr;
        // Converted bytes are grey levels, not coverage. A mono glyph has 2 levels, 0 and 1, which
        // are stretched to 0 and 255.
        if (converted->num_grays != 256)
        {
            // One grey level or none is read as plain coverage.
            const double step = converted->num_grays > 1 ? 1.0 / double(converted->num_grays - 1) : 1.0;
            const int32_t pitch = std::abs(converted->pitch);
            for (uint32_t row = 0; row < converted->rows; ++row)
            {
                uint8_t* bytes = converted->buffer + size_t(row) * size_t(pitch);
                for (uint32_t x = 0; x < converted->width; ++x)
                    bytes[x] = uint8_t(std::min(255.0, double(bytes[x]) * step * 255.0));
            }
        }
        bitmap = converted;
    }
    // Divides the scale out again, so placement and advance are in units of the unscaled size
    // while width, height and pitch stay in rendered pixels.
    const float s = 1.0f / scale;
    glyph.width = int32_t(bitmap->width);
    glyph.height = int32_t(bitmap->rows);
    glyph.pitch = std::abs(bitmap->pitch);
    // The rectangle starts at the top edge and has a negative height, as y points up: at scale 2,
    // a top of 20 and 24 rows give y 10 and height -12.
    glyph.vert = Rectf(float(slot->bitmap_left) * s, float(slot->bitmap_top) * s, float(glyph.width) * s,
                       -float(glyph.height) * s);
    // The advance is in 1/64 pixels and is rounded to a whole unit after unscaling: 1100 at scale
    // 2 is 8.59 and becomes 9.
    glyph.advance = std::floor(float(slot->metrics.horiAdvance) / 64.0f * s + 0.5f);
    if (glyph.width == 0 || glyph.height == 0)
        return nullptr;
    // A negative pitch stores the bottom row first.
    if (bitmap->pitch < 0)
        return bitmap->buffer + size_t(glyph.height - 1) * size_t(glyph.pitch);
    return bitmap->buffer;
}

// Uses the regular face of the first name that has one. False leaves `ascent` and `lineSpacing` as
// they were, so a caller can try another list with the same variables.
bool ComputeFontMetrics(FontFaceCache& cache, const dynamic_array<CoreString>& names, int32_t fontSize,
                        const dynamic_array<PPtr<Font>>& fallbacks, float& ascent, float& lineSpacing)
{
    for (const CoreString& name : names)
    {
        FontFace face = FindFontFace(cache, FontFaceKey{name, 0}, fallbacks);
        if (face == nullptr)
            continue;
        // A negative size is raised to 0 first, since the unsigned conversion would make it huge.
        // The height of 0 tells FreeType to use the width for both.
        FT_Set_Pixel_Sizes(face, FT_UInt(std::max(fontSize, 0)), 0);
        const double y = face->size != nullptr ? double(face->size->metrics.y_ppem) : 0.0;
        const double units = face->units_per_EM != 0 ? double(face->units_per_EM) : 1.0;
        // Scales font units to pixels: at 20 pixels per em, an ascender of 1900 in an em of 2000
        // gives 19.
        ascent = float(y * double(face->ascender) / units);
        lineSpacing = float(y * double(face->height) / units);
        return true;
    }
    return false;
}

void LoadFontFacesFromData(Font& font)
{
    FontImpl& impl = font.GetImpl();
    FT_Library library = GetFreeTypeLibrary();
    // The empty-cache test keeps a repeated call from opening the data again over faces that are
    // already held.
    if (!impl.fontData.empty() && impl.faceCache->IsEmpty())
    {
        const FT_Byte* data = reinterpret_cast<const FT_Byte*>(impl.fontData.data());
        const FT_Long size = FT_Long(impl.fontData.size());
        FT_Face face = nullptr;
        if (library == nullptr || FT_New_Memory_Face(library, data, size, 0, &face) != 0)
            ORVEX_REPORT(kLogModeError, font.GetInstanceID(), "Failed to load font from memory");
        else
        {
            const CoreString family(face->family_name != nullptr ? face->family_name : "Unreadeable font name.",
                                    kMemFont);
            // The embedded family goes first, so it is found before the other names; the
            // comparison avoids adding it twice.
            if (impl.fontNames.empty() || !(impl.fontNames[0] == family))
                impl.fontNames.insert(impl.fontNames.begin(), family);
            const int32_t style = FaceStyle(face);
            impl.faceCache->Insert(FontFaceKey{family, style}) = face;
            FT_Face regular = nullptr;
            // A font file that is bold or italic is also entered as the family's regular face,
            // because metrics and the style fallback ask for style 0 and would otherwise go past
            // the embedded data. It is opened a second time so that each cache entry has its own
            // face to close.
            if (style != 0 && FT_New_Memory_Face(library, data, size, 0, &regular) == 0)
                impl.faceCache->Insert(FontFaceKey{family, 0}) = regular;
        }
    }
    // An ascent of 0 means not yet known; any other value, such as a stored one, is kept along
    // with the line spacing. The sources are tried in turn: the font's names, the fallback
    // families, then the built-in font's finished values.
    if (impl.ascent == 0.0f)
    {
        float ascent = 0.0f, lineSpacing = font.GetLineSpacing();
        if (ComputeFontMetrics(*impl.faceCache, impl.fontNames, font.GetFontSize(), impl.fallbackFonts, ascent,
                               lineSpacing) ||
            ComputeFontMetrics(*impl.faceCache, GetFallbackFontNames(), font.GetFontSize(), impl.fallbackFonts, ascent,
                               lineSpacing))
        {
            impl.ascent = ascent;
            font.SetLineSpacing(lineSpacing);
        }
        else if (Font* builtin = GetBuiltinDefaultFont(); builtin != nullptr && builtin != &font)
        {
            impl.ascent = builtin->GetAscent();
            font.SetLineSpacing(builtin->GetLineSpacing());
        }
    }
}

// Answers from the code alone, without looking at a face: space (32) and above count as present,
// while tab (9) and line feed (10) do not.
bool DynamicFontHasCharacter(uint32_t character)
{
    return character >= 32;
}
