#pragma once

// Rich-text markup: the tags "b", "i", "color", "size", "material" and the
// self-closing "quad" in UTF-16 texts. A text is parsed into tag records in
// text order; a list that is not well nested (every opening record closed by
// a record of the same flags, innermost first) is dropped as a whole, so the
// markup then shows as plain text. Tag and attribute names compare on the
// low 8 bits of each unit, ASCII letters without case; values may be quoted
// with ' or ". Nothing here logs: malformed markup is ordinary text.
//
// The records are applied to a format stack (ApplyRichTextTag) by whoever
// lays the text out or requests its characters; the stack's first entry is
// the caller's own settings.
//
// Threading: any thread; no shared state.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

enum RichTextFlag : uint32_t
{
    kRichTextBold = 0x1,
    kRichTextItalic = 0x2,
    kRichTextColor = 0x4,
    kRichTextSize = 0x8,
    kRichTextMaterial = 0x10,
    kRichTextQuad = 0x20,
    kRichTextClosing = 0x8000,
};

// Tag and attribute names in the order they are tried.
enum RichTextKind : int32_t
{
    kRichTextKindBold = 0,
    kRichTextKindItalic,
    kRichTextKindColor,
    kRichTextKindSize,
    kRichTextKindMaterial,
    kRichTextKindQuad,
    kRichTextKindX,
    kRichTextKindY,
    kRichTextKindWidth,
    kRichTextKindHeight,
    kRichTextKindCount,
};

struct RichTextTag
{
    // The '<' and the characters up to and including the '>' (0 for a
    // quad's closing record; one past the text when no '>' ends it).
    int32_t start = 0;
    int32_t length = 0;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t size = 0;
    int32_t material = 0;
    // A quad's texture rectangle.
    float x = 0.0f, y = 0.0f, width = 1.0f, height = 1.0f;
    uint32_t flags = 0;
};

struct TextFormat
{
    // kRichTextBold | kRichTextItalic.
    uint32_t style = 0;
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    int32_t size = 0;
    int32_t material = 0;
};

// Clears `tags` and fills it from the text; empty when not well nested.
void ParseRichTextTags(const char16_t* text, int32_t length, dynamic_array<RichTextTag>& tags);
// At a '<': the kind, with `position` just past the name and `closing` set
// for "</"; else -1 with `position` unchanged.
int32_t ParseRichTextTagName(const char16_t* text, int32_t length, int32_t& position, bool& closing);
// The kind whose name stands at `position` directly before '=', with
// `position` moved to the '='; else -1.
int32_t MatchRichTextAttribute(const char16_t* text, int32_t length, int32_t& position);
// After a '=' at `position`: the value up to the '>' (or a space, or the
// end), where `position` ends; quotes around a longer value go. No '='
// gives the empty value.
CoreString ReadRichTextValue(const char16_t* text, int32_t length, int32_t& position, bool stopAtSpace);
// A quad's attributes up to its '>' (or the end), where `position` ends.
void ParseQuadAttributes(const char16_t* text, int32_t length, int32_t& position, RichTextTag& tag);
bool ValidateRichTextNesting(const dynamic_array<RichTextTag>& tags);
// A closing record pops the top (never the first entry); any other pushes a
// copy of the top with the record's style, colour, size or material.
void ApplyRichTextTag(const RichTextTag& tag, dynamic_array<TextFormat>& stack);
