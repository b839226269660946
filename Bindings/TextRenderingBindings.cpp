// The text rendering module's registration (kModuleTextRendering): its
// internal calls (the name table and the parallel function table below,
// walked by RegisterTextRenderingBindings: GUIText 24, TextMesh 24, Font 16,
// TextGenerator 14), its initialise entry (the module interface,
// InitializeTextRenderingModule) and its clean-up entry
// (CleanupTextRenderingModule). The Font, TextMesh and GUIText classes
// register through their own declarations.
//
// Calls on a wrapper without its native object raise NullReferenceException
// (without a message; "GetRef" for a TextGenerator without its record), at
// the point the object is first needed. Strings go between UTF-16 and UTF-8;
// colours from scripts are clamped and rounded to bytes, to scripts each
// byte / 255. Records are copied as they are: the managed layouts are checked
// against the native ones when the text class cache fills. Main thread.

#include <cstddef>
#include <cstring>

#include "Bindings/BindingHelpers.h"
#include "Bindings/ManagedValueLists.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/Utf8.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/TextGenerator.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Runtime/Text/TextScriptingClasses.h"

namespace
{
using Bindings::GetOwnedRef;
using Bindings::GetRef;
using Bindings::ReadStruct;
using Bindings::WriteStruct;

// The managed CharacterInfo (52 bytes): the native record's fields up to the
// style, then the flipped byte.
struct ManagedCharacterInfo
{
    int32_t index;
    Rectf uv;
    Rectf vert;
    float advance;
    int32_t size;
    int32_t style;
    uint8_t flipped;
    uint8_t padding[3];
};
static_assert(sizeof(ManagedCharacterInfo) == 52, "the managed CharacterInfo is 52 bytes");
static_assert(offsetof(ManagedCharacterInfo, uv) == offsetof(CharacterInfo, uv) &&
                  offsetof(ManagedCharacterInfo, vert) == offsetof(CharacterInfo, vert) &&
                  offsetof(ManagedCharacterInfo, advance) == offsetof(CharacterInfo, advance) &&
                  offsetof(ManagedCharacterInfo, size) == offsetof(CharacterInfo, size) &&
                  offsetof(ManagedCharacterInfo, style) == offsetof(CharacterInfo, style),
              "the managed CharacterInfo shares the native record's first fields");

template<class T>
T* OptionalObject(MonoObject* wrapper)
{
    return dynamic_cast<T*>(static_cast<Object*>(Bindings::GetNativePointer(wrapper)));
}

ColorRGBA32 ToBytes(const ColorRGBAf& c)
{
    return ColorRGBA32(NormalizedFloatToByte(c.r), NormalizedFloatToByte(c.g), NormalizedFloatToByte(c.b),
                       NormalizedFloatToByte(c.a));
}

ColorRGBAf ToFloats(ColorRGBA32 c)
{
    return ColorRGBAf(float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f, float(c.a) / 255.0f);
}

// --- GUIText ---

MonoString* GUIText_get_text(MonoObject* self)
{
    const GUIText* text = GetRef<GUIText>(self);
    return text != nullptr ? Bindings::NewString(text->GetText()) : nullptr;
}

void GUIText_set_text(MonoObject* self, MonoString* value)
{
    Bindings::StringArgument argument(value);
    if (GUIText* text = GetRef<GUIText>(self))
        text->SetText(argument.Get());
}

// The text's material, else the built-in font's, as the text's own copy.
MonoObject* GUIText_get_material(MonoObject* self)
{
    GUIText* text = GetRef<GUIText>(self);
    if (text == nullptr)
        return nullptr;
    Material* material = text->GetMaterial();
    if (material == nullptr)
        if (Font* builtin = GetBuiltinDefaultFont())
            material = builtin->GetMaterial();
    Material* own = Material::GetInstantiatedMaterial(material, text, false);
    if (own != material)
        text->SetMaterial(own);
    return Scripting::ScriptingWrapperFor(own);
}

void GUIText_set_material(MonoObject* self, MonoObject* material)
{
    if (GUIText* text = GetRef<GUIText>(self))
        text->SetMaterial(OptionalObject<Material>(material));
}

void GUIText_Internal_GetPixelOffset(MonoObject* self, Vector2f* out)
{
    if (const GUIText* text = GetRef<GUIText>(self))
        WriteStruct(text->GetPixelOffset(), out);
}

void GUIText_INTERNAL_CALL_Internal_SetPixelOffset(MonoObject* self, const Vector2f* value)
{
    if (GUIText* text = GetRef<GUIText>(self))
        text->SetPixelOffset(ReadStruct(value));
}

MonoObject* GUIText_get_font(MonoObject* self)
{
    const GUIText* text = GetRef<GUIText>(self);
    return text != nullptr ? Scripting::ScriptingWrapperFor(text->GetFont()) : nullptr;
}

void GUIText_set_font(MonoObject* self, MonoObject* font)
{
    if (GUIText* text = GetRef<GUIText>(self))
        text->SetFont(PPtr<Font>(OptionalObject<Font>(font)));
}

#define TEXT_ACCESSORS(Class, name, Type, Getter, Setter)                                                              \
    Type Class##_get_##name(MonoObject* self)                                                                          \
    {                                                                                                                  \
        const Class* target = GetRef<Class>(self);                                                                     \
        return target != nullptr ? Type(target->Getter()) : Type();                                                    \
    }                                                                                                                  \
    void Class##_set_##name(MonoObject* self, Type value)                                                              \
    {                                                                                                                  \
        if (Class* target = GetRef<Class>(self))                                                                       \
            target->Setter(value);                                                                                     \
    }

TEXT_ACCESSORS(GUIText, alignment, int32_t, GetAlignment, SetAlignment)
TEXT_ACCESSORS(GUIText, anchor, int32_t, GetAnchor, SetAnchor)
TEXT_ACCESSORS(GUIText, lineSpacing, float, GetLineSpacing, SetLineSpacing)
TEXT_ACCESSORS(GUIText, tabSize, float, GetTabSize, SetTabSize)
TEXT_ACCESSORS(GUIText, fontSize, int32_t, GetFontSize, SetFontSize)
TEXT_ACCESSORS(GUIText, fontStyle, int32_t, GetFontStyle, SetFontStyle)
TEXT_ACCESSORS(GUIText, richText, bool, GetRichText, SetRichText)

void GUIText_INTERNAL_get_color(MonoObject* self, ColorRGBAf* out)
{
    if (const GUIText* text = GetRef<GUIText>(self))
        WriteStruct(ToFloats(text->GetColor()), out);
}

void GUIText_INTERNAL_set_color(MonoObject* self, const ColorRGBAf* value)
{
    if (GUIText* text = GetRef<GUIText>(self))
        text->SetColor(ToBytes(ReadStruct(value)));
}

// --- TextMesh ---

MonoString* TextMesh_get_text(MonoObject* self)
{
    const TextMesh* mesh = GetRef<TextMesh>(self);
    return mesh != nullptr ? Bindings::NewString(mesh->GetText()) : nullptr;
}

void TextMesh_set_text(MonoObject* self, MonoString* value)
{
    Bindings::StringArgument argument(value);
    if (TextMesh* mesh = GetRef<TextMesh>(self))
        mesh->SetText(argument.Get());
}

MonoObject* TextMesh_get_font(MonoObject* self)
{
    const TextMesh* mesh = GetRef<TextMesh>(self);
    return mesh != nullptr ? Scripting::ScriptingWrapperFor(mesh->GetFont()) : nullptr;
}

void TextMesh_set_font(MonoObject* self, MonoObject* font)
{
    if (TextMesh* mesh = GetRef<TextMesh>(self))
        mesh->SetFont(PPtr<Font>(OptionalObject<Font>(font)));
}

TEXT_ACCESSORS(TextMesh, fontSize, int32_t, GetFontSize, SetFontSize)
TEXT_ACCESSORS(TextMesh, fontStyle, int32_t, GetFontStyle, SetFontStyle)
TEXT_ACCESSORS(TextMesh, offsetZ, float, GetOffsetZ, SetOffsetZ)
TEXT_ACCESSORS(TextMesh, alignment, int32_t, GetAlignment, SetAlignment)
TEXT_ACCESSORS(TextMesh, anchor, int32_t, GetAnchor, SetAnchor)
TEXT_ACCESSORS(TextMesh, characterSize, float, GetCharacterSize, SetCharacterSize)
TEXT_ACCESSORS(TextMesh, lineSpacing, float, GetLineSpacing, SetLineSpacing)
TEXT_ACCESSORS(TextMesh, tabSize, float, GetTabSize, SetTabSize)
TEXT_ACCESSORS(TextMesh, richText, bool, GetRichText, SetRichText)
#undef TEXT_ACCESSORS

void TextMesh_INTERNAL_get_color(MonoObject* self, ColorRGBAf* out)
{
    if (const TextMesh* mesh = GetRef<TextMesh>(self))
        WriteStruct(ToFloats(mesh->GetColor()), out);
}

void TextMesh_INTERNAL_set_color(MonoObject* self, const ColorRGBAf* value)
{
    if (TextMesh* mesh = GetRef<TextMesh>(self))
        mesh->SetColor(ToBytes(ReadStruct(value)));
}

// --- Font ---

void Font_Internal_CreateFont(MonoObject* self, MonoString* name)
{
    Bindings::StringArgument argument(name);
    Font* font =
        static_cast<Font*>(Object::Produce(&Font::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (font == nullptr)
        return;
    font->Reset();
    font->ResetFromContext();
    font->AwakeAfterLoad(0);
    font->SetName(argument.c_str());
    Scripting::ConnectScriptingWrapperToObject(self, font);
}

void Font_Internal_CreateDynamicFont(MonoObject* self, MonoArray* names, int32_t size)
{
    dynamic_array<CoreString> list(kMemTempAlloc);
    Bindings::ScriptingStringArrayToVector(names, list);
    if (Font* font = Font::CreateDynamicFont(list, size))
        Scripting::ConnectScriptingWrapperToObject(self, font);
}

MonoArray* Font_GetOSInstalledFontNames()
{
    return Bindings::NewStringArray(GetOSInstalledFontNames());
}

MonoObject* Font_get_material(MonoObject* self)
{
    const Font* font = GetRef<Font>(self);
    return font != nullptr ? Scripting::ScriptingWrapperFor(font->GetMaterial()) : nullptr;
}

void Font_set_material(MonoObject* self, MonoObject* material)
{
    if (Font* font = GetRef<Font>(self))
        font->SetMaterial(PPtr<Material>(OptionalObject<Material>(material)));
}

bool Font_HasCharacter(MonoObject* self, uint16_t c)
{
    Font* font = GetRef<Font>(self);
    return font != nullptr && font->HasCharacter(char16_t(c), 0, 0);
}

MonoArray* Font_get_fontNames(MonoObject* self)
{
    const Font* font = GetRef<Font>(self);
    return font != nullptr ? Bindings::NewStringArray(font->GetImpl().fontNames) : nullptr;
}

void Font_set_fontNames(MonoObject* self, MonoArray* names)
{
    dynamic_array<CoreString> list(kMemTempAlloc);
    Bindings::ScriptingStringArrayToVector(names, list);
    if (Font* font = GetRef<Font>(self))
        font->SetFontNames(list);
}

MonoArray* Font_get_characterInfo(MonoObject* self)
{
    const Font* font = GetRef<Font>(self);
    if (font == nullptr)
        return nullptr;
    const dynamic_array<CharacterInfo>& records = font->GetImpl().characterRects;
    dynamic_array<ManagedCharacterInfo> managed(kMemTempAlloc);
    managed.resize_uninitialized(records.size());
    for (size_t i = 0; i < records.size(); ++i)
    {
        ManagedCharacterInfo& m = managed[i];
        std::memset(&m, 0, sizeof(m));
        m.index = records[i].index;
        m.uv = records[i].uv;
        m.vert = records[i].vert;
        m.advance = records[i].advance;
        m.size = records[i].size;
        m.style = records[i].style;
        m.flipped = records[i].flipped ? 1 : 0;
    }
    return Bindings::NewValueArray(GetTextScriptingClasses().characterInfo, managed.data(), managed.size());
}

void Font_set_characterInfo(MonoObject* self, MonoArray* infos)
{
    Font* font = GetRef<Font>(self);
    if (font == nullptr)
        return;
    dynamic_array<ManagedCharacterInfo> managed(kMemTempAlloc);
    if (infos != nullptr)
        Bindings::CopyArrayArgument(infos, managed);
    dynamic_array<CharacterInfo>& records = font->GetImpl().characterRects;
    records.clear();
    for (const ManagedCharacterInfo& m : managed)
    {
        CharacterInfo& record = records.emplace_back();
        record.index = m.index;
        record.uv = m.uv;
        record.vert = m.vert;
        record.advance = m.advance;
        record.size = m.size;
        record.style = m.style;
        record.scale = 1.0f;
        record.lastUsedFrame = 0;
        record.flipped = m.flipped != 0;
    }
    font->RebuildCharacterIndex();
}

void Font_RequestCharactersInTexture(MonoObject* self, MonoString* characters, int32_t size, int32_t style)
{
    Bindings::StringArgument argument(characters);
    Font* font = GetRef<Font>(self);
    if (font == nullptr)
        return;
    dynamic_array<UTF16> text(kMemUTF16String);
    UTF8ToUTF16String(argument.c_str(), uint32_t(argument.Get().size()), text);
    font->RequestCharacters(reinterpret_cast<const char16_t*>(text.data()), uint32_t(text.size()), size, 1.0f, style);
}

bool Font_GetCharacterInfo(MonoObject* self, uint16_t c, ManagedCharacterInfo* info, int32_t size, int32_t style)
{
    Font* font = GetRef<Font>(self);
    if (font == nullptr || info == nullptr)
        return false;
    const char16_t code = char16_t(c);
    if (!font->HasCharacterInTexture(code, size, style, 1.0f))
        return false;
    ManagedCharacterInfo result;
    std::memset(&result, 0, sizeof(result));
    result.index = int32_t(c);
    result.size = size;
    result.style = style;
    bool flipped = false;
    font->GetCharacterRenderInfo(code, size, style, 1.0f, result.vert, result.uv, flipped);
    result.flipped = flipped ? 1 : 0;
    result.advance = font->GetCharacterAdvance(code, size, style, 1.0f);
    WriteStruct(result, info);
    return true;
}

bool Font_get_dynamic(MonoObject* self)
{
    const Font* font = GetRef<Font>(self);
    return font != nullptr && font->IsDynamic();
}

int32_t Font_get_ascent(MonoObject* self)
{
    const Font* font = GetRef<Font>(self);
    return font != nullptr ? TruncateToInt(font->GetAscent()) : 0;
}

int32_t Font_get_lineHeight(MonoObject* self)
{
    const Font* font = GetRef<Font>(self);
    return font != nullptr ? TruncateToInt(font->GetLineSpacing()) : 0;
}

int32_t Font_get_fontSize(MonoObject* self)
{
    const Font* font = GetRef<Font>(self);
    return font != nullptr ? font->GetFontSize() : 0;
}

// --- TextGenerator ---

void TextGenerator_Init(MonoObject* self)
{
    if (self != nullptr)
        Scripting::SetCachedNativePointer(self, ORVEX_NEW(TextGenerator, kMemDynamicArray));
}

void TextGenerator_Dispose_cpp(MonoObject* self)
{
    if (self == nullptr)
        return;
    TextGenerator* generator = static_cast<TextGenerator*>(Scripting::GetCachedNativePointer(self));
    if (generator == nullptr)
        return;
    Scripting::SetCachedNativePointer(self, nullptr);
    ORVEX_DELETE(generator, kMemDynamicArray);
}

bool TextGenerator_INTERNAL_CALL_Populate_Internal_cpp(MonoObject* self, MonoString* text, MonoObject* font,
                                                       const ColorRGBAf* color, int32_t fontSize, float scaleFactor,
                                                       float lineSpacing, int32_t style, bool richText, bool bestFit,
                                                       int32_t minSize, int32_t maxSize, int32_t verticalOverflow,
                                                       int32_t horizontalOverflow, bool unbounded, int32_t anchor,
                                                       const Vector2f* extents, const Vector2f* pivot,
                                                       bool keepOutOfBounds, bool alignByGeometry, int32_t* error)
{
    Bindings::StringArgument argument(text);
    Font* native = GetRef<Font>(font);
    if (native == nullptr)
        return false;
    TextGenerator* generator = GetOwnedRef<TextGenerator>(self);
    if (generator == nullptr)
        return false;
    uint32_t errors = 0;
    PopulateSettings s;
    s.text = argument.Get();
    s.font = native;
    s.color = color != nullptr ? ToBytes(ReadStruct(color)) : ColorRGBA32(255, 255, 255, 255);
    s.fontSize = fontSize;
    s.scaleFactor = scaleFactor;
    s.lineSpacing = lineSpacing;
    s.fontStyle = style;
    s.richText = richText;
    s.resizeTextForBestFit = bestFit;
    s.resizeTextMinSize = minSize;
    s.resizeTextMaxSize = maxSize;
    s.verticalOverflow = verticalOverflow;
    s.horizontalOverflow = horizontalOverflow;
    s.generateOutOfBounds = unbounded;
    s.anchor = anchor;
    s.extents = extents != nullptr ? ReadStruct(extents) : Vector2f(0.0f, 0.0f);
    s.pivot = pivot != nullptr ? ReadStruct(pivot) : Vector2f(0.0f, 0.0f);
    s.colorSwap = false;
    s.keepOutOfBounds = keepOutOfBounds;
    s.alignByGeometry = alignByGeometry;
    s.errors = &errors;
    generator->Populate(s);
    if (error != nullptr)
        *error = int32_t(errors);
    return generator->populated;
}

void TextGenerator_INTERNAL_get_rectExtents(MonoObject* self, Rectf* out)
{
    if (const TextGenerator* generator = GetOwnedRef<TextGenerator>(self))
        WriteStruct(Rectf(0.0f, 0.0f, generator->rectExtents.x, generator->rectExtents.y), out);
}

int32_t TextGenerator_get_vertexCount(MonoObject* self)
{
    const TextGenerator* generator = GetOwnedRef<TextGenerator>(self);
    return generator != nullptr && generator->populated ? generator->vertexCount : 0;
}

int32_t TextGenerator_get_characterCount(MonoObject* self)
{
    const TextGenerator* generator = GetOwnedRef<TextGenerator>(self);
    return generator != nullptr && generator->populated ? int32_t(generator->characters.size()) : 0;
}

int32_t TextGenerator_get_lineCount(MonoObject* self)
{
    const TextGenerator* generator = GetOwnedRef<TextGenerator>(self);
    return generator != nullptr && generator->populated ? int32_t(generator->lines.size()) : 0;
}

int32_t TextGenerator_get_fontSizeUsedForBestFit(MonoObject* self)
{
    const TextGenerator* generator = GetOwnedRef<TextGenerator>(self);
    return generator != nullptr ? generator->fontSizeUsedForBestFit : 0;
}

// A list is filled with whatever the arrays hold, populated or not.
template<class T>
void FillList(MonoObject* self, MonoObject* list, const dynamic_array<T> TextGenerator::*member)
{
    if (list == nullptr)
    {
        Scripting::RaiseArgumentException("The results list cannot be null");
        return;
    }
    const TextGenerator* generator = GetOwnedRef<TextGenerator>(self);
    if (generator == nullptr)
        return;
    const dynamic_array<T>& values = generator->*member;
    Bindings::FillValueList(list, values.data(), uint32_t(values.size()), uint32_t(sizeof(T)));
}

void TextGenerator_GetVerticesInternal(MonoObject* self, MonoObject* list)
{
    FillList(self, list, &TextGenerator::vertices);
}

void TextGenerator_GetCharactersInternal(MonoObject* self, MonoObject* list)
{
    FillList(self, list, &TextGenerator::characters);
}

void TextGenerator_GetLinesInternal(MonoObject* self, MonoObject* list)
{
    FillList(self, list, &TextGenerator::lines);
}

template<class T>
MonoArray* NewArrayOf(MonoObject* self, const dynamic_array<T> TextGenerator::*member, MonoClass* klass)
{
    const TextGenerator* generator = GetOwnedRef<TextGenerator>(self);
    if (generator == nullptr)
        return nullptr;
    const dynamic_array<T>& values = generator->*member;
    return Bindings::NewValueArray(klass, values.data(), generator->populated ? values.size() : 0);
}

MonoArray* TextGenerator_GetVerticesArray(MonoObject* self)
{
    return NewArrayOf(self, &TextGenerator::vertices, GetTextScriptingClasses().uiVertex);
}

MonoArray* TextGenerator_GetCharactersArray(MonoObject* self)
{
    return NewArrayOf(self, &TextGenerator::characters, GetTextScriptingClasses().uiCharInfo);
}

MonoArray* TextGenerator_GetLinesArray(MonoObject* self)
{
    return NewArrayOf(self, &TextGenerator::lines, GetTextScriptingClasses().uiLineInfo);
}

// The records copied raw must have their managed layouts; a drifted one is
// named in an error when the engine assembly loads.
void CheckTextRecordLayouts()
{
    const Bindings::ManagedLayout layouts[] = {
        {"CharacterInfo", int32_t(sizeof(ManagedCharacterInfo))},
        {"UIVertex", int32_t(sizeof(UIVertex))},
        {"UICharInfo", int32_t(sizeof(UICharInfo))},
        {"UILineInfo", int32_t(sizeof(UILineInfo))},
    };
    Bindings::CheckManagedLayouts("OrvexEngine", layouts, sizeof(layouts) / sizeof(layouts[0]));
}

void NoTextLayoutCache() {}

// Null-terminated; kTextRenderingFunctions[i] serves kTextRenderingNames[i].
const char* const kTextRenderingNames[] = {
    "OrvexEngine.GUIText::get_text",
    "OrvexEngine.GUIText::set_text",
    "OrvexEngine.GUIText::get_material",
    "OrvexEngine.GUIText::set_material",
    "OrvexEngine.GUIText::Internal_GetPixelOffset",
    "OrvexEngine.GUIText::INTERNAL_CALL_Internal_SetPixelOffset",
    "OrvexEngine.GUIText::get_font",
    "OrvexEngine.GUIText::set_font",
    "OrvexEngine.GUIText::get_alignment",
    "OrvexEngine.GUIText::set_alignment",
    "OrvexEngine.GUIText::get_anchor",
    "OrvexEngine.GUIText::set_anchor",
    "OrvexEngine.GUIText::get_lineSpacing",
    "OrvexEngine.GUIText::set_lineSpacing",
    "OrvexEngine.GUIText::get_tabSize",
    "OrvexEngine.GUIText::set_tabSize",
    "OrvexEngine.GUIText::get_fontSize",
    "OrvexEngine.GUIText::set_fontSize",
    "OrvexEngine.GUIText::get_fontStyle",
    "OrvexEngine.GUIText::set_fontStyle",
    "OrvexEngine.GUIText::get_richText",
    "OrvexEngine.GUIText::set_richText",
    "OrvexEngine.GUIText::INTERNAL_get_color",
    "OrvexEngine.GUIText::INTERNAL_set_color",
    "OrvexEngine.TextMesh::get_text",
    "OrvexEngine.TextMesh::set_text",
    "OrvexEngine.TextMesh::get_font",
    "OrvexEngine.TextMesh::set_font",
    "OrvexEngine.TextMesh::get_fontSize",
    "OrvexEngine.TextMesh::set_fontSize",
    "OrvexEngine.TextMesh::get_fontStyle",
    "OrvexEngine.TextMesh::set_fontStyle",
    "OrvexEngine.TextMesh::get_offsetZ",
    "OrvexEngine.TextMesh::set_offsetZ",
    "OrvexEngine.TextMesh::get_alignment",
    "OrvexEngine.TextMesh::set_alignment",
    "OrvexEngine.TextMesh::get_anchor",
    "OrvexEngine.TextMesh::set_anchor",
    "OrvexEngine.TextMesh::get_characterSize",
    "OrvexEngine.TextMesh::set_characterSize",
    "OrvexEngine.TextMesh::get_lineSpacing",
    "OrvexEngine.TextMesh::set_lineSpacing",
    "OrvexEngine.TextMesh::get_tabSize",
    "OrvexEngine.TextMesh::set_tabSize",
    "OrvexEngine.TextMesh::get_richText",
    "OrvexEngine.TextMesh::set_richText",
    "OrvexEngine.TextMesh::INTERNAL_get_color",
    "OrvexEngine.TextMesh::INTERNAL_set_color",
    "OrvexEngine.Font::Internal_CreateFont",
    "OrvexEngine.Font::Internal_CreateDynamicFont",
    "OrvexEngine.Font::GetOSInstalledFontNames",
    "OrvexEngine.Font::get_material",
    "OrvexEngine.Font::set_material",
    "OrvexEngine.Font::HasCharacter",
    "OrvexEngine.Font::get_fontNames",
    "OrvexEngine.Font::set_fontNames",
    "OrvexEngine.Font::get_characterInfo",
    "OrvexEngine.Font::set_characterInfo",
    "OrvexEngine.Font::RequestCharactersInTexture",
    "OrvexEngine.Font::GetCharacterInfo",
    "OrvexEngine.Font::get_dynamic",
    "OrvexEngine.Font::get_ascent",
    "OrvexEngine.Font::get_lineHeight",
    "OrvexEngine.Font::get_fontSize",
    "OrvexEngine.TextGenerator::Init",
    "OrvexEngine.TextGenerator::Dispose_cpp",
    "OrvexEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp",
    "OrvexEngine.TextGenerator::INTERNAL_get_rectExtents",
    "OrvexEngine.TextGenerator::get_vertexCount",
    "OrvexEngine.TextGenerator::get_characterCount",
    "OrvexEngine.TextGenerator::get_lineCount",
    "OrvexEngine.TextGenerator::get_fontSizeUsedForBestFit",
    "OrvexEngine.TextGenerator::GetVerticesInternal",
    "OrvexEngine.TextGenerator::GetCharactersInternal",
    "OrvexEngine.TextGenerator::GetLinesInternal",
    "OrvexEngine.TextGenerator::GetVerticesArray",
    "OrvexEngine.TextGenerator::GetCharactersArray",
    "OrvexEngine.TextGenerator::GetLinesArray",
    nullptr,
};
const void* const kTextRenderingFunctions[] = {
    reinterpret_cast<const void*>(&GUIText_get_text),
    reinterpret_cast<const void*>(&GUIText_set_text),
    reinterpret_cast<const void*>(&GUIText_get_material),
    reinterpret_cast<const void*>(&GUIText_set_material),
    reinterpret_cast<const void*>(&GUIText_Internal_GetPixelOffset),
    reinterpret_cast<const void*>(&GUIText_INTERNAL_CALL_Internal_SetPixelOffset),
    reinterpret_cast<const void*>(&GUIText_get_font),
    reinterpret_cast<const void*>(&GUIText_set_font),
    reinterpret_cast<const void*>(&GUIText_get_alignment),
    reinterpret_cast<const void*>(&GUIText_set_alignment),
    reinterpret_cast<const void*>(&GUIText_get_anchor),
    reinterpret_cast<const void*>(&GUIText_set_anchor),
    reinterpret_cast<const void*>(&GUIText_get_lineSpacing),
    reinterpret_cast<const void*>(&GUIText_set_lineSpacing),
    reinterpret_cast<const void*>(&GUIText_get_tabSize),
    reinterpret_cast<const void*>(&GUIText_set_tabSize),
    reinterpret_cast<const void*>(&GUIText_get_fontSize),
    reinterpret_cast<const void*>(&GUIText_set_fontSize),
    reinterpret_cast<const void*>(&GUIText_get_fontStyle),
    reinterpret_cast<const void*>(&GUIText_set_fontStyle),
    reinterpret_cast<const void*>(&GUIText_get_richText),
    reinterpret_cast<const void*>(&GUIText_set_richText),
    reinterpret_cast<const void*>(&GUIText_INTERNAL_get_color),
    reinterpret_cast<const void*>(&GUIText_INTERNAL_set_color),
    reinterpret_cast<const void*>(&TextMesh_get_text),
    reinterpret_cast<const void*>(&TextMesh_set_text),
    reinterpret_cast<const void*>(&TextMesh_get_font),
    reinterpret_cast<const void*>(&TextMesh_set_font),
    reinterpret_cast<const void*>(&TextMesh_get_fontSize),
    reinterpret_cast<const void*>(&TextMesh_set_fontSize),
    reinterpret_cast<const void*>(&TextMesh_get_fontStyle),
    reinterpret_cast<const void*>(&TextMesh_set_fontStyle),
    reinterpret_cast<const void*>(&TextMesh_get_offsetZ),
    reinterpret_cast<const void*>(&TextMesh_set_offsetZ),
    reinterpret_cast<const void*>(&TextMesh_get_alignment),
    reinterpret_cast<const void*>(&TextMesh_set_alignment),
    reinterpret_cast<const void*>(&TextMesh_get_anchor),
    reinterpret_cast<const void*>(&TextMesh_set_anchor),
    reinterpret_cast<const void*>(&TextMesh_get_characterSize),
    reinterpret_cast<const void*>(&TextMesh_set_characterSize),
    reinterpret_cast<const void*>(&TextMesh_get_lineSpacing),
    reinterpret_cast<const void*>(&TextMesh_set_lineSpacing),
    reinterpret_cast<const void*>(&TextMesh_get_tabSize),
    reinterpret_cast<const void*>(&TextMesh_set_tabSize),
    reinterpret_cast<const void*>(&TextMesh_get_richText),
    reinterpret_cast<const void*>(&TextMesh_set_richText),
    reinterpret_cast<const void*>(&TextMesh_INTERNAL_get_color),
    reinterpret_cast<const void*>(&TextMesh_INTERNAL_set_color),
    reinterpret_cast<const void*>(&Font_Internal_CreateFont),
    reinterpret_cast<const void*>(&Font_Internal_CreateDynamicFont),
    reinterpret_cast<const void*>(&Font_GetOSInstalledFontNames),
    reinterpret_cast<const void*>(&Font_get_material),
    reinterpret_cast<const void*>(&Font_set_material),
    reinterpret_cast<const void*>(&Font_HasCharacter),
    reinterpret_cast<const void*>(&Font_get_fontNames),
    reinterpret_cast<const void*>(&Font_set_fontNames),
    reinterpret_cast<const void*>(&Font_get_characterInfo),
    reinterpret_cast<const void*>(&Font_set_characterInfo),
    reinterpret_cast<const void*>(&Font_RequestCharactersInTexture),
    reinterpret_cast<const void*>(&Font_GetCharacterInfo),
    reinterpret_cast<const void*>(&Font_get_dynamic),
    reinterpret_cast<const void*>(&Font_get_ascent),
    reinterpret_cast<const void*>(&Font_get_lineHeight),
    reinterpret_cast<const void*>(&Font_get_fontSize),
    reinterpret_cast<const void*>(&TextGenerator_Init),
    reinterpret_cast<const void*>(&TextGenerator_Dispose_cpp),
    reinterpret_cast<const void*>(&TextGenerator_INTERNAL_CALL_Populate_Internal_cpp),
    reinterpret_cast<const void*>(&TextGenerator_INTERNAL_get_rectExtents),
    reinterpret_cast<const void*>(&TextGenerator_get_vertexCount),
    reinterpret_cast<const void*>(&TextGenerator_get_characterCount),
    reinterpret_cast<const void*>(&TextGenerator_get_lineCount),
    reinterpret_cast<const void*>(&TextGenerator_get_fontSizeUsedForBestFit),
    reinterpret_cast<const void*>(&TextGenerator_GetVerticesInternal),
    reinterpret_cast<const void*>(&TextGenerator_GetCharactersInternal),
    reinterpret_cast<const void*>(&TextGenerator_GetLinesInternal),
    reinterpret_cast<const void*>(&TextGenerator_GetVerticesArray),
    reinterpret_cast<const void*>(&TextGenerator_GetCharactersArray),
    reinterpret_cast<const void*>(&TextGenerator_GetLinesArray),
    nullptr,
};
static_assert(sizeof(kTextRenderingNames) / sizeof(kTextRenderingNames[0]) ==
                  sizeof(kTextRenderingFunctions) / sizeof(kTextRenderingFunctions[0]),
              "every internal call name has its function");
static_assert(sizeof(kTextRenderingNames) / sizeof(kTextRenderingNames[0]) == 78 + 1, "the text module's 78 calls");

void RegisterTextRenderingBindings()
{
    for (size_t i = 0; kTextRenderingNames[i] != nullptr; ++i)
        Scripting::RegisterInternalCall(kTextRenderingNames[i], kTextRenderingFunctions[i]);
    Scripting::RegisterClassCache(&CheckTextRecordLayouts, &NoTextLayoutCache);
}

ModuleEntryPoints TextRenderingEntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterTextRenderingBindings;
    entries.initialize = &InitializeTextRenderingModule;
    entries.cleanup = &CleanupTextRenderingModule;
    return entries;
}

const ModuleRegistration s_TextRenderingModule(kModuleTextRendering, TextRenderingEntryPoints());
} // namespace
