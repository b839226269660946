// The probe of the outside check of screen texts and text meshes on the
// Vulkan device (text_pixel_check.py).
//
//   text-pixel-probe <image file> <cache folder> <data folder> size=<w>,<h> viewport=<x>,<y>,<w>,<h>
//                    outer=<r>,<g>,<b> clear=<r>,<g>,<b> camera=<x>,<y>,<unit>
//                    [guitext:<text>=<x>,<y>,<anchor>,<alignment>,<size>,<dx>,<dy>,<r>,<g>,<b>]...
//                    [textmesh:<text>=<x>,<y>,<anchor>,<alignment>,<size>,<character size>,<r>,<g>,<b>]...
//     starts the engine on the factory's Vulkan device without a window,
//     pointed at Mesa's software device (VulkanPixelProbe.h), with the
//     built-in resources of <data folder> (its default font, drawn with its
//     own material). An 8-bit <w> x <h> render texture (not sRGB) is cleared
//     to the outer colour; an orthographic camera with a GUI layer at
//     (<x>, <y>, -10) looking along +z, its viewport the normalized rectangle
//     given, <unit> world units a pixel, cleared to the clear colour, renders
//     into it once. Each guitext is a GUIText of the built-in font at
//     transform position (<x>, <y>) (fractions of the camera's rectangle),
//     pixel correct, with the anchor, alignment, font size, pixel offset
//     (<dx>, <dy>) and colour (bytes) given; each textmesh a TextMesh (with
//     its MeshRenderer) at world (<x>, <y>, 0) with the anchor, alignment,
//     font size, character size and colour given. The target is read back
//     into <image file> (WriteVulkanProbeImage: rows from the bottom).
//
// Output: "image <width> <height>" when the target was read; "shader
// <name>" of the material each text draws with; "log <type> <text>" for
// every message; "skip <reason>" without the Vulkan loader or the software
// device (exit 77). Exit 0 when the image was read, 1 otherwise, 2 for a bad
// command line.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/Textures/RenderTexture.h"
#include "tests/Support/VulkanPixelProbe.h"

namespace
{
constexpr uint32_t kClearColor = 1;
constexpr uint32_t kCameraClearSolidColor = 2;
constexpr size_t kGUITextValues = 10;
constexpr size_t kTextMeshValues = 9;

// One text of the command line: its kind, its text and its values.
struct TextObject
{
    bool mesh = false;
    std::string text;
    std::vector<float> values;
};

ColorRGBA32 ByteColor(const std::vector<float>& values, size_t first)
{
    return ColorRGBA32(uint8_t(values[first]), uint8_t(values[first + 1]), uint8_t(values[first + 2]), 255);
}

const char* ShaderName(Material* material)
{
    return material != nullptr && material->GetShader() != nullptr ? material->GetShader()->GetName() : "none";
}

GameObject* AddGUIText(const TextObject& object)
{
    const char* classes[] = {"Transform", nullptr};
    GameObject* gameObject = CreateGameObject(CoreString("Screen Text"), classes);
    GUIText* text =
        static_cast<GUIText*>(AddComponentByType(*gameObject, GUIText::GetTypeStatic(), nullptr, nullptr));
    if (text == nullptr)
        return gameObject;
    const std::vector<float>& v = object.values;
    static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(Vector3f(v[0], v[1], 0.0f));
    text->SetText(CoreString(object.text.c_str()));
    text->SetAnchor(int32_t(v[2]));
    text->SetAlignment(int32_t(v[3]));
    text->SetFontSize(int32_t(v[4]));
    text->SetPixelOffset(Vector2f(v[5], v[6]));
    text->SetColor(ByteColor(v, 7));
    std::printf("shader %s\n", ShaderName(text->GetMaterial()));
    return gameObject;
}

GameObject* AddTextMesh(const TextObject& object)
{
    const char* classes[] = {"Transform", "MeshRenderer", nullptr};
    GameObject* gameObject = CreateGameObject(CoreString("Text Mesh"), classes);
    const std::vector<float>& v = object.values;
    static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(Vector3f(v[0], v[1], 0.0f));
    TextMesh* text =
        static_cast<TextMesh*>(AddComponentByType(*gameObject, TextMesh::GetTypeStatic(), nullptr, nullptr));
    if (text == nullptr)
        return gameObject;
    text->SetText(CoreString(object.text.c_str()));
    text->SetAnchor(int32_t(v[2]));
    text->SetAlignment(int32_t(v[3]));
    text->SetFontSize(int32_t(v[4]));
    text->SetCharacterSize(v[5]);
    text->SetColor(ByteColor(v, 6));
    const MeshRenderer* renderer = VulkanProbeComponentOf<MeshRenderer>(*gameObject);
    Material* material = nullptr;
    if (renderer != nullptr && renderer->GetMaterialCount() > 0)
        material = dynamic_cast<Material*>(renderer->GetMaterial(0).Resolve());
    std::printf("shader %s\n", ShaderName(material));
    return gameObject;
}

bool DrawTexts(VulkanProbeValues& values, const std::vector<TextObject>& objects, const char* imageFile)
{
    const int32_t width = int32_t(values["size"][0]), height = int32_t(values["size"][1]);
    // The default font and its material, as the player's start names them.
    InitializeBuiltinResources();
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetSkyboxMaterial(nullptr);
    RenderTexture* target = static_cast<RenderTexture*>(
        Object::Produce(&RenderTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    target->SetWidth(width);
    target->SetHeight(height);
    target->SetSRGBReadWrite(false);
    if (!target->Create())
    {
        std::fprintf(stderr, "error: the target could not be made\n");
        DestroyAndFreeObject(target);
        return false;
    }
    const std::vector<float>& outer = values["outer"];
    const float outerColor[4] = {outer[0] / 255.0f, outer[1] / 255.0f, outer[2] / 255.0f, 1.0f};
    RenderTexture::SetActive(target);
    GetGfxDevice().Clear(kClearColor, outerColor, 1.0f, 0);
    RenderTexture::SetActive(nullptr);

    const char* cameraClasses[] = {"Transform", "Camera", "GUILayer", nullptr};
    GameObject* cameraObject = CreateGameObject(CoreString("Camera"), cameraClasses);
    const std::vector<float>& place = values["camera"];
    const std::vector<float>& viewport = values["viewport"];
    Camera* camera =
        SetupVulkanProbeCamera(*cameraObject, {place[0], place[1], -10.0f, 0, 0, 0, 60.0f, 0.3f, 20.0f},
                               kVulkanProbeCameraForward);
    bool read = false;
    std::vector<GameObject*> made;
    if (camera != nullptr)
    {
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(place[2] * float(height) * viewport[3] * 0.5f);
        camera->SetNormalizedViewportRect(Rectf(viewport[0], viewport[1], viewport[2], viewport[3]));
        const std::vector<float>& clear = values["clear"];
        camera->GetSettings().clearFlags = kCameraClearSolidColor;
        camera->GetSettings().backGroundColor =
            ColorRGBAf(clear[0] / 255.0f, clear[1] / 255.0f, clear[2] / 255.0f, 1.0f);
        camera->SetTargetTexture(target);
        GetRenderManager().ApplyPendingCameraChanges();
        for (const TextObject& object : objects)
            made.push_back(object.mesh ? AddTextMesh(object) : AddGUIText(object));
        PrepareRendererSceneForRender();
        RenderCameraOnce(*camera);
        read = WriteVulkanProbeImage(*target, imageFile);
    }
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        DestroyObjectHighLevel(*it, true);
    DestroyObjectHighLevel(cameraObject, true);
    DestroyAndFreeObject(target);
    return read;
}

// "guitext:<text>=<values>" or "textmesh:<text>=<values>"; false for
// another argument, and `bad` set when it is one of those with wrong values.
bool ParseTextObject(const char* argument, TextObject& object, bool& bad)
{
    const std::string text = argument;
    const size_t colon = text.find(':'), equals = text.find('=', colon == std::string::npos ? 0 : colon);
    if (colon == std::string::npos || equals == std::string::npos)
        return false;
    const std::string kind = text.substr(0, colon);
    if (kind != "guitext" && kind != "textmesh")
        return false;
    object.mesh = kind == "textmesh";
    object.text = text.substr(colon + 1, equals - colon - 1);
    std::string named = kind + text.substr(equals);
    char* arguments[] = {named.data()};
    VulkanProbeValues parsed;
    bad = !ParseVulkanProbeValues(1, arguments, {{kind.c_str(), object.mesh ? kTextMeshValues : kGUITextValues}},
                                  parsed);
    if (!bad)
        object.values = parsed[kind];
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<TextObject> objects;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i)
    {
        TextObject object;
        bool bad = false;
        if (i < 4 || !ParseTextObject(argv[i], object, bad))
        {
            rest.push_back(argv[i]);
            continue;
        }
        if (bad)
            return 2;
        objects.push_back(object);
    }
    return RunVulkanProbe(int(rest.size()), rest.data(), "text-pixel-probe",
                          {{"size", 2}, {"viewport", 4}, {"outer", 3}, {"clear", 3}, {"camera", 3}},
                          [&](VulkanProbeValues& values, const char* imageFile)
                          { return DrawTexts(values, objects, imageFile); });
}
