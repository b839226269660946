// The immediate-mode GUI's built-in resources of the default resource file:
// the default font "Arial.ttf" (a dynamic font over DejaVu Sans, test data
// standing in for the real face, with its material on the built-in
// "Font.shader" and its empty atlas texture) and the game skin "GameSkin/GameSkin.guiskin" (a behaviour of the
// engine's GUISkin script, its background textures beside it). The skin's
// field values need the engine assembly, which loads after the built-in
// objects are made: FillBuiltinSkin lays them over the skin then, and a data
// folder built without scripts carries the skin with no fields.

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Serialization/Json/JSONRead.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/Texture2D.h"
#include "tools/scene-builder/DataFolder.h"
#include "tools/scene-builder/FieldOverlay.h"

namespace
{
const int64_t kFontMaterialID = 10100;
const int64_t kFontID = 10102;
const int64_t kFontTextureID = 10103;
const int64_t kSkinID = 11000;
const int64_t kSkinScriptID = 12001;
const char kFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The skin's background textures: solid colours, so that what a control
// draws is its style's rectangle in the texture's colour.
struct SkinTexture
{
    int64_t pathID;
    const char* name;
    uint8_t rgba[4];
};
const SkinTexture kSkinTextures[] = {
    {11001, "GameSkin/box.png", {64, 64, 64, 255}},
    {11006, "GameSkin/button.png", {200, 120, 40, 255}},
    {11005, "GameSkin/button on.png", {40, 120, 200, 255}},
};
const int32_t kSkinTextureSide = 8;

// The skin's styles in its stored layout: the font, then each control's
// name, backgrounds and offsets (the button grows by its overflow).
const char kSkinFields[] = R"({
  "m_Font": "Arial.ttf",
  "m_box": {"m_Name": "box", "m_Normal": {"m_Background": "GameSkin/box.png",
            "m_TextColor": {"r": 0.8, "g": 0.8, "b": 0.8, "a": 1}},
            "m_Padding": {"m_Left": 4, "m_Right": 4, "m_Top": 4, "m_Bottom": 4}, "m_Alignment": 1},
  "m_button": {"m_Name": "button", "m_Normal": {"m_Background": "GameSkin/button.png",
               "m_TextColor": {"r": 0.9, "g": 0.9, "b": 0.9, "a": 1}},
               "m_OnNormal": {"m_Background": "GameSkin/button on.png"},
               "m_Padding": {"m_Left": 6, "m_Right": 6, "m_Top": 3, "m_Bottom": 3},
               "m_Overflow": {"m_Left": 2, "m_Right": 3, "m_Top": 1, "m_Bottom": 4}, "m_Alignment": 4},
  "m_toggle": {"m_Name": "toggle", "m_Padding": {"m_Left": 15, "m_Right": 0, "m_Top": 3, "m_Bottom": 0}},
  "m_label": {"m_Name": "label", "m_WordWrap": true},
  "m_textField": {"m_Name": "textfield", "m_Padding": {"m_Left": 3, "m_Right": 3, "m_Top": 3, "m_Bottom": 3}},
  "m_textArea": {"m_Name": "textarea", "m_WordWrap": true},
  "m_window": {"m_Name": "window", "m_Padding": {"m_Left": 8, "m_Right": 8, "m_Top": 18, "m_Bottom": 8}}
})";

uint16_t Big16(const std::vector<char>& bytes, size_t at)
{
    return uint16_t((uint8_t(bytes[at]) << 8) | uint8_t(bytes[at + 1]));
}

uint32_t Big32(const std::vector<char>& bytes, size_t at)
{
    return (uint32_t(Big16(bytes, at)) << 16) | Big16(bytes, at + 2);
}

// The offset of the TrueType table, 0 when the file has none.
size_t FindTable(const std::vector<char>& bytes, const char* tag)
{
    if (bytes.size() < 12)
        return 0;
    const uint16_t tables = Big16(bytes, 4);
    for (size_t i = 0; i < tables && 12 + 16 * (i + 1) <= bytes.size(); ++i)
    {
        const size_t record = 12 + 16 * i;
        if (std::string(bytes.data() + record, 4) == tag)
        {
            const size_t offset = Big32(bytes, record + 8);
            return offset + 10 <= bytes.size() ? offset : 0;
        }
    }
    return 0;
}

// The font's metrics at its size from the face's own: ascender, descender
// and line gap of "hhea" in the units per em of "head".
void SetMetrics(Font& font, const std::vector<char>& face)
{
    const size_t head = FindTable(face, "head"), hhea = FindTable(face, "hhea");
    if (head == 0 || hhea == 0 || head + 20 > face.size())
        return;
    const float unitsPerEm = float(Big16(face, head + 18));
    if (unitsPerEm <= 0.0f)
        return;
    const float scale = float(font.GetFontSize()) / unitsPerEm;
    const float ascender = float(int16_t(Big16(face, hhea + 4)));
    const float descender = float(int16_t(Big16(face, hhea + 6)));
    const float lineGap = float(int16_t(Big16(face, hhea + 8)));
    font.GetImpl().ascent = ascender * scale;
    font.GetImpl().descent = descender * scale;
    font.SetLineSpacing((ascender - descender + lineGap) * scale);
}
} // namespace

void DataFolderContents::MakeDefaultFont(DataFile& builtin, Shader* shader)
{
    Material* material = static_cast<Material*>(Make("Material", builtin, kFontMaterialID, "asset class"));
    Texture2D* atlas = static_cast<Texture2D*>(Make("Texture2D", builtin, kFontTextureID, "asset class"));
    Font* font = static_cast<Font*>(Make("Font", builtin, kFontID, "asset class"));
    if (material == nullptr || atlas == nullptr || font == nullptr)
        return;
    material->SetName("Arial.ttf");
    atlas->SetName("Arial.ttf");
    // The glyph atlas starts empty (transparent); the text module fills it.
    if (atlas->InitTexture(256, 256, kTexFormatAlpha8, 0, 1, 1))
        std::fill(atlas->GetTextureData()->data.begin(), atlas->GetTextureData()->data.end(), uint8_t(0));
    // Drawn with the fonts' shader, so that text meshes and screen texts
    // drawing with the font's material show on a device.
    material->SetShader(shader);
    // Stored among the saved properties: a material without a runtime
    // shader keeps only those.
    material->GetSavedProperties().m_TexEnvs[GetPropertyNameId("_MainTex")].texture = PPtr<Texture>(atlas);
    font->SetName("Arial");
    font->SetFontSize(16);
    font->SetMaterial(PPtr<Material>(material));
    font->SetTexture(PPtr<Texture>(atlas));
    FontImpl& impl = font->GetImpl();
    impl.convertCase = kDynamicFontConvertCase;
    impl.fontNames.push_back(CoreString("Arial"));
    std::ifstream in(kFontFile, std::ios::binary);
    const std::vector<char> face((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (face.empty())
    {
        std::fprintf(stderr, "data folder: %s is missing (fonts-dejavu-core): the default font has no face\n",
                     kFontFile);
        return;
    }
    impl.fontData.resize_uninitialized(face.size());
    std::copy(face.begin(), face.end(), impl.fontData.begin());
    SetMetrics(*font, face);
}

void DataFolderContents::MakeBuiltinSkin(DataFile& builtin)
{
    for (const SkinTexture& entry : kSkinTextures)
    {
        Texture2D* texture = static_cast<Texture2D*>(Make("Texture2D", builtin, entry.pathID, "asset class"));
        if (texture == nullptr || !texture->InitTexture(kSkinTextureSide, kSkinTextureSide, kTexFormatRGBA32, 0, 1, 1))
            continue;
        texture->SetName(entry.name);
        uint8_t* cursor = texture->GetTextureData()->data.data();
        for (int32_t i = 0; i < kSkinTextureSide * kSkinTextureSide; ++i, cursor += 4)
            std::copy(entry.rgba, entry.rgba + 4, cursor);
    }
    MonoScript* script = static_cast<MonoScript*>(Make("MonoScript", builtin, kSkinScriptID, "asset class"));
    MonoBehaviour* skin = static_cast<MonoBehaviour*>(Make("MonoBehaviour", builtin, kSkinID, "asset class"));
    if (script == nullptr || skin == nullptr)
        return;
    script->SetName("GUISkin");
    script->SetScriptNames("GUISkin", "OrvexEngine", kEngineAssembly);
    skin->SetName("GameSkin");
    m_Skin = skin;
    m_SkinScript = script;
}

bool DataFolderContents::FillBuiltinSkin()
{
    if (m_Skin == nullptr || !IsScriptingRunning())
        return true;
    if (MonoManager* scripts = GetMonoManagerPtr())
        scripts->AddScript(*m_SkinScript);
    m_SkinScript->Rebuild();
    if (m_SkinScript->GetClass() == nullptr)
    {
        std::fprintf(stderr, "data folder: the engine assembly has no class OrvexEngine.GUISkin\n");
        return false;
    }
    m_Skin->SetScript(m_SkinScript);
    if (Scripting::ScriptingWrapperFor(m_Skin) == nullptr)
    {
        std::fprintf(stderr, "data folder: the built-in skin has no script instance\n");
        return false;
    }
    JSONRead document(kSkinFields, kNoTransferInstructionFlags);
    FieldValues values;
    values.fields = &document.GetRoot();
    values.path = "GameSkin";
    // The skin names the built-in font and textures by their resource names.
    const ReferenceResolver resolve =
        [this](const std::string& name, const std::string&, int32_t& id, std::string& problem)
    {
        int64_t pathID = name == "Arial.ttf" ? kFontID : 0;
        for (const SkinTexture& entry : kSkinTextures)
            if (name == entry.name)
                pathID = entry.pathID;
        if (DataFile* builtin = FindFile(kDefaultResourcesFile))
            for (const PlacedObject& placed : builtin->objects)
                if (pathID != 0 && placed.pathID == pathID)
                {
                    id = placed.object->GetInstanceID();
                    return true;
                }
        problem = "no built-in resource \"" + name + "\"";
        return false;
    };
    DescriptionError error;
    if (!ApplyFieldValues(*m_Skin, values, resolve, error))
    {
        std::fprintf(stderr, "data folder: the built-in skin's %s: %s\n", error.path.c_str(), error.message.c_str());
        return false;
    }
    return true;
}
