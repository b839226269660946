/*
 * Turns markup in a UTF-16 text into tag records and applies such records to a stack of formats.
 * ParseRichTextTags walks the text, and at each recognised tag a shared cursor, `position`, passes
 * from the name matcher to the value or attribute reader, each leaving it where the next one
 * starts. The finished list is checked for nesting and kept or dropped whole. ApplyRichTextTag
 * relies on that check, since it pops without comparing what it closes.
 */
#include "Runtime/Text/RichText.h"

#include <cstdio>

#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Utilities/StringUtilities.h"

namespace
{
// Indexed by RichTextKind, as is kKindFlags, so the enum and both tables have to change together.
// The names must be lower case, because just the text side is lowered when comparing.
const char* const kNames[kRichTextKindCount] = {"b",    "i", "color", "size",  "material",
                                                "quad", "x", "y",     "width", "height"};
// The kind bit of each name; the quad's attribute names have none.
const uint32_t kKindFlags[kRichTextKindCount] = {
    kRichTextBold, kRichTextItalic, kRichTextColor, kRichTextSize, kRichTextMaterial, kRichTextQuad, 0, 0, 0, 0};

char Narrow(char16_t unit)
{
    // The high byte is dropped, so U+0162 compares as 0x62, the letter 'b'.
    return char(uint8_t(unit & 0xFF));
}

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + 32) : c;
}

// Whether `name` stands at `position` with a character after it.
bool NameAt(const char16_t* text, int32_t length, int32_t position, const char* name, int32_t& end)
{
    int32_t at = position;
    for (const char* c = name; *c != '\0'; ++c, ++at)
        if (at >= length || Lower(Narrow(text[at])) != *c)
            return false;
    // Callers read text[end] without a bounds check of their own, so a name that ends the text
    // counts as no match.
    if (at >= length)
        return false;
    end = at;
    return true;
}

ColorRGBA32 ColorValue(const CoreString& value)
{
    ColorRGBA32 color;
    // A value that does not parse gives white, and the tag still counts as a colour tag, so it
    // replaces the surrounding colour.
    if (!ParseHtmlColor(value.c_str(), color))
        color = ColorRGBA32(255, 255, 255, 255);
    return color;
}

void ReadFloat(const CoreString& value, float& out)
{
    float parsed = 0.0f;
    // On failure `out` keeps what it held, so a quad with an unreadable width stays at its default
    // of 1.
    if (std::sscanf(value.c_str(), "%f", &parsed) == 1)
        out = parsed;
}
} // namespace

int32_t ParseRichTextTagName(const char16_t* text, int32_t length, int32_t& position, bool& closing)
{
    closing = false;
    if (position < 0 || position >= length - 1 || text[position] != u'<')
        return -1;
    int32_t start = position + 1;
    if (text[start] == u'/')
    {
        closing = true;
        ++start;
    }
    for (int32_t kind = 0; kind < kRichTextKindCount; ++kind)
    {
        int32_t end = 0;
        if (!NameAt(text, length, start, kNames[kind], end))
            continue;
        const char16_t next = text[end];
        // A name counts as a tag when one of these follows it. "<b>" and "<size=" pass, "</size="
        // does not, and a space is accepted just after "quad". This also rejects longer words:
        // "<bold>" matches "b" but is followed by 'o'.
        const bool accepted = (next == u'=' && !closing) || (next == u' ' && kind == kRichTextKindQuad) || next == u'>';
        if (accepted)
        {
            position = end;
            return kind;
        }
    }
    closing = false;
    return -1;
}

int32_t MatchRichTextAttribute(const char16_t* text, int32_t length, int32_t& position)
{
    for (int32_t kind = 0; kind < kRichTextKindCount; ++kind)
    {
        int32_t end = 0;
        // The '=' must follow directly, so "size =3" is not an attribute.
        if (NameAt(text, length, position, kNames[kind], end) && text[end] == u'=')
        {
            position = end;
            return kind;
        }
    }
    return -1;
}

CoreString ReadRichTextValue(const char16_t* text, int32_t length, int32_t& position, bool stopAtSpace)
{
    CoreString value(kMemTempAlloc);
    if (position >= length || text[position] != u'=')
        return value;
    ++position;
    // Quotes do not protect their content: a '>' inside them ends the value, and so does a space
    // when stopAtSpace is set.
    while (position < length && text[position] != u'>' && !(stopAtSpace && text[position] == u' '))
        value.push_back(Narrow(text[position++]));
    const size_t size = value.size();
    // The same quote must stand at both ends around at least one character. "'red'" becomes "red",
    // while a bare pair of quotes stays as two characters.
    if (size > 2 && value[0] == value[size - 1] && (value[0] == '\'' || value[0] == '"'))
        value = CoreString(value.c_str() + 1, size - 2, kMemTempAlloc);
    return value;
}

void ParseQuadAttributes(const char16_t* text, int32_t length, int32_t& position, RichTextTag& tag)
{
    while (position < length && text[position] != u'>')
    {
        const int32_t kind = MatchRichTextAttribute(text, length, position);
        if (kind < 0)
        {
            // Unknown text is skipped one character at a time and matching restarts at each, so
            // "foox=1" sets x. Every pass moves the cursor forward, which guarantees the loop
            // ends.
            ++position;
            continue;
        }
        const CoreString value = ReadRichTextValue(text, length, position, true);
        // Colour, size and material also set their flag, which is what makes ApplyRichTextTag copy
        // them into the format. The rectangle values have no flag and stay in the record. A
        // repeated attribute overwrites the earlier value if it can be read.
        switch (kind)
        {
        case kRichTextKindColor:
            tag.color = ColorValue(value);
            tag.flags |= kRichTextColor;
            break;
        case kRichTextKindSize:
            tag.size = StringToInt(value.c_str());
            tag.flags |= kRichTextSize;
            break;
        case kRichTextKindMaterial:
            tag.material = StringToInt(value.c_str());
            tag.flags |= kRichTextMaterial;
            break;
        case kRichTextKindX:
            ReadFloat(value, tag.x);
            break;
        case kRichTextKindY:
            ReadFloat(value, tag.y);
            break;
        case kRichTextKindWidth:
            ReadFloat(value, tag.width);
            break;
        case kRichTextKindHeight:
            ReadFloat(value, tag.height);
            break;
        default:
            break; // "b", "i" and "quad" mean nothing here.
        }
    }
}

bool ValidateRichTextNesting(const dynamic_array<RichTextTag>& tags)
{
    dynamic_array<uint32_t> open(kMemTempAlloc);
    for (const RichTextTag& tag : tags)
    {
        if ((tag.flags & kRichTextClosing) == 0)
        {
            open.push_back(tag.flags);
            continue;
        }
        // The flags must equal those of the innermost open record once the closing bit is masked
        // off. For "<b><i></b></i>" the first closing record carries 0x1 while the top is 0x2, so
        // the list is rejected.
        if (open.empty() || open.back() != (tag.flags & ~uint32_t(kRichTextClosing)))
            return false;
        open.pop_back();
    }
    return open.empty();
}

void ParseRichTextTags(const char16_t* text, int32_t length, dynamic_array<RichTextTag>& tags)
{
    tags.clear();
    for (int32_t p = 0; p < length; ++p)
    {
        int32_t position = p;
        bool closing = false;
        const int32_t kind = ParseRichTextTagName(text, length, position, closing);
        if (kind < 0)
            continue;
        RichTextTag tag;
        tag.start = p;
        tag.flags = kKindFlags[kind];
        // The names "x", "y", "width" and "height" have no kind bit. Used as tags they become
        // closing records that no opening record can match, so a stray "<x>" makes the nesting
        // check drop all the markup.
        if (closing || kKindFlags[kind] == 0)
            tag.flags |= kRichTextClosing;
        if (!closing)
        {
            switch (kind)
            {
            case kRichTextKindColor:
                tag.color = ColorValue(ReadRichTextValue(text, length, position, false));
                break;
            case kRichTextKindSize:
                tag.size = StringToInt(ReadRichTextValue(text, length, position, false).c_str());
                break;
            case kRichTextKindMaterial:
                tag.material = StringToInt(ReadRichTextValue(text, length, position, false).c_str());
                break;
            case kRichTextKindQuad:
                ParseQuadAttributes(text, length, position, tag);
                break;
            default:
                break;
            }
        }
        // Counts both ends: in "<color=red>" at 0 the cursor stops on the '>' at 10, giving 11.
        tag.length = position - p + 1;
        tags.push_back(tag);
        // A quad has no closing tag in the text, so its closing record is made here. Copying the
        // tag keeps the attribute flags: a quad with a size opens as 0x28 and closes as 0x8028,
        // which the nesting check pairs up.
        if (kind == kRichTextKindQuad && !closing)
        {
            RichTextTag end = tag;
            end.length = 0;
            end.flags |= kRichTextClosing;
            tags.push_back(end);
        }
        // The loop's increment then steps past the character the cursor stopped on.
        p = position;
    }
    if (!ValidateRichTextNesting(tags))
        tags.clear();
}

void ApplyRichTextTag(const RichTextTag& tag, dynamic_array<TextFormat>& stack)
{
    if ((tag.flags & kRichTextClosing) != 0)
    {
        if (stack.size() > 1)
            stack.pop_back();
        return;
    }
    // Starting from a copy of the top makes nested tags add up: italic inside bold gives style
    // 0x3, and closing the italic uncovers 0x1 again. An empty stack starts from the default
    // format.
    TextFormat format = stack.empty() ? TextFormat() : stack.back();
    if ((tag.flags & kRichTextBold) != 0)
        format.style |= kRichTextBold;
    if ((tag.flags & kRichTextItalic) != 0)
        format.style |= kRichTextItalic;
    if ((tag.flags & kRichTextColor) != 0)
        format.color = tag.color;
    if ((tag.flags & kRichTextSize) != 0)
        format.size = tag.size;
    if ((tag.flags & kRichTextMaterial) != 0)
        format.material = tag.material;
    // Pushed for a quad as well, even one without attributes, so that its closing record has an
    // entry to pop.
    stack.push_back(format);
}
