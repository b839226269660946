// Rich-text markup parsed from fuzzed UTF-16 texts (the bytes taken two at a
// time), then requested with its tags on a dynamic font over the recording
// device. Whatever the text: the tag list is empty or well nested, every tag
// starts inside the text and ends at most one past it, and every upload and
// glyph slot lies inside the font's texture.

#include <string>
#include <vector>

#include "Runtime/Text/Font.h"
#include "Runtime/Text/RichText.h"
#include "fuzz/FontAtlasFuzzSupport.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
Font* s_Font = nullptr;

void InitializeRichTextTarget()
{
    fuzzobjects::Initialize();
    fuzzfonts::InstallDevice();
    s_Font = fuzzfonts::MakeDejaVuFont();
}
} // namespace

FUZZ_INITIALIZER(InitializeRichTextTarget())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // At most 2000 units, so one request stays small.
    std::u16string text;
    for (size_t i = 0; i + 1 < size && text.size() < 2000; i += 2)
        text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
    dynamic_array<RichTextTag> tags(kMemTempAlloc);
    ParseRichTextTags(text.data(), int32_t(text.size()), tags);
    FUZZ_CHECK(tags.empty() || ValidateRichTextNesting(tags));
    for (const RichTextTag& tag : tags)
    {
        FUZZ_CHECK(tag.start >= 0 && size_t(tag.start) < text.size());
        FUZZ_CHECK(tag.length >= 0 && size_t(tag.start) + size_t(tag.length) <= text.size() + 1);
    }
    fuzzfonts::RequestOn(*s_Font, text.data(), uint32_t(text.size()), 0, &tags);
    return 0;
}

namespace
{
std::vector<uint8_t> Units(const std::u16string& text)
{
    std::vector<uint8_t> bytes;
    for (char16_t unit : text)
    {
        bytes.push_back(uint8_t(unit & 0xFF));
        bytes.push_back(uint8_t(unit >> 8));
    }
    return bytes;
}
} // namespace

// rich_text: plain text, every tag kind, quads with attributes, quoted
// colours, bad nesting and an unended value.
void SeedRichText(const std::filesystem::path& folder)
{
    const struct
    {
        const char* name;
        const char16_t* text;
    } seeds[] = {
        {"plain", u"Hello, world"},
        {"tags", u"<b>bold</b> <i>it</i> <color=#ff8000ff>c</color> <size=40>big</size> <material=2>m</material>"},
        {"quad", u"a<quad material=1 size=20 x=0.5 y=0 width=2 height=1>b"},
        {"quoted", u"<color='#10203040'>q</color><COLOR=\"RED\">r</COLOR>"},
        {"crossed", u"<b><i>x</b></i>"},
        {"unended", u"<size=30"},
        {"attributes", u"<x=1><width=2></quad>"},
    };
    for (const auto& seed : seeds)
        FuzzSeed(folder, "rich_text", seed.name, Units(seed.text));
}
FUZZ_SEEDS(SeedRichText)
