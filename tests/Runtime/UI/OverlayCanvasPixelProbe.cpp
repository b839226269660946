// The probe of the outside check of an overlay canvas's pixels on the
// Vulkan device (overlay_canvas_pixel_check.py).
//
//   overlay-canvas-pixel-probe <image file> <cache folder> <data folder> size=<w>,<h> scale=<s> mode=<m>
//                              display=<d> fov=<f> plane=<d> overlay=<x>,<y>,<w>,<h>,<r>,<g>,<b> ui=<u>
//                              rect=<x>,<y>,<w>,<h>,<r>,<g>,<b> [rect=...]...
//     starts the engine on the factory's Vulkan device without a window,
//     pointed at Mesa's software device (VulkanPixelProbe.h), with a screen
//     of <w> x <h> pixels. A root overlay canvas of scale factor <s> is fitted
//     to that screen by the frame's order-26 hook; under it, one element per
//     rect (in that order, so later ones draw over earlier ones): a
//     CanvasRenderer drawing a white unit quad with the rect's colour (bytes
//     sent as byte / 255), its transform placed at pixel (<x>, <y>) and
//     scaled to <w> x <h> pixels, all with one vertex-colour material (no
//     culling, depth not tested). The frame's order-78 hook rebuilds the
//     batches; an 8-bit <w> x <h> render texture (not sRGB) is made active
//     and cleared to black, the overlay hook of display 0 draws the canvas,
//     and the texture is read back into <image file>
//     (WriteVulkanProbeImage: rows from the bottom).
//     The canvas targets display <d> (only display 0's pass is drawn).
//     With mode 2 the canvas is a world canvas at the origin instead (not
//     fitted; the rects in world units), seen by an orthographic camera of
//     half-height <h>/2 at (<w>/2, <h>/2, -10) looking along +z into the
//     texture (cleared to black): the order-93 hooks hand the canvas to the
//     render manager's cameras and the camera renders once as an off-screen
//     camera.
//     With mode 1 the canvas is a camera-plane canvas of a perspective camera
//     at the origin looking along +z (field of view fov=<f>, plane distance
//     plane=<d>) that renders into the texture: the frame's order-77 and
//     order-78 hooks fit and place it, the rects are in the canvas's units
//     from its lower left corner, and an overlay rect of a width above 0
//     adds an overlay canvas of that rect (in pixels) drawn after the
//     camera.
//     With ui=1 the materials are the canvases' default material (the
//     data's "UI/Default") in place of the probe's own vertex-colour
//     program.
//
// Output: "image <width> <height>" when the target was read; "drawcalls <n>"
// of the canvas's batch; "renderers <n>" handed to the camera (modes 1 and
// 2); "shader <name>" of the material drawn with; "log <type> <text>" for
// every message; "skip <reason>" without the Vulkan loader or the software
// device (exit 77).
// Exit 0 when the image was read, 1 otherwise, 2 for a bad command line.

#include <cstdio>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Renderers/IntermediateRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIRenderManager.h"
#include "tests/Support/VulkanPixelProbe.h"
#include "tests/Support/VulkanTestShader.h"

namespace
{
// The compiler's modules (glslangValidator --vn) of vulkan/overlay.*.
#include "overlay.frag.h"
#include "overlay.vert.h"

constexpr float kCullOff = 0.0f;
constexpr float kZTestAlways = 8.0f;
constexpr uint32_t kClearColor = 1;
constexpr uint32_t kCameraClearSolidColor = 2;

int32_t s_ScreenWidth = 0;
int32_t s_ScreenHeight = 0;

int ActiveColorSpace()
{
    return kGammaColorSpace;
}

void ScreenSize(int32_t& width, int32_t& height)
{
    width = s_ScreenWidth;
    height = s_ScreenHeight;
}

Shader* InstallOverlayShader()
{
    VulkanTestProgram program = MakeVulkanTestProgram(
        VulkanTestModuleOf(kOverlayVertexModule), VulkanTestModuleOf(kOverlayFragmentModule),
        {{kVertexChannelPosition, kVulkanTestInputLocation0}, {kVertexChannelColor, kVulkanTestInputLocation0 + 1}});
    SerializedShader form;
    form.m_Name = "Test/Overlay Vertex Colour";
    SerializedPass& pass = AddVulkanTestPass(form, "OVERLAY", nullptr, kCullOff, kZTestAlways, false);
    AddVulkanTestSubPrograms(pass, program);
    return InstallVulkanTestShader(form, program);
}

// A white unit quad (0..1 in x and y) with vertex colours.
Mesh* MakeUnitQuad()
{
    Mesh* mesh =
        static_cast<Mesh*>(Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    const Vector3f positions[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const ColorRGBA32 white[] = {
        {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}, {255, 255, 255, 255}};
    const int32_t indices[] = {0, 1, 2, 0, 2, 3};
    mesh->SetVertices(positions, 4);
    mesh->SetColors32(white, 4);
    mesh->SetIndicesForSubMesh(indices, 6, -1, kPrimitiveTriangles, true);
    return mesh;
}

GameObject* MakeRectObject(const char* name, const char* secondClass)
{
    const char* classes[] = {"RectTransform", secondClass, nullptr};
    return CreateGameObject(CoreString(name), classes);
}

RenderTexture* MakeTarget(int32_t width, int32_t height)
{
    RenderTexture* target = static_cast<RenderTexture*>(
        Object::Produce(&RenderTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    target->SetWidth(width);
    target->SetHeight(height);
    target->SetSRGBReadWrite(false);
    if (target->Create())
        return target;
    std::fprintf(stderr, "error: the target could not be made\n");
    DestroyAndFreeObject(target);
    return nullptr;
}

// The overlay pass of display 0 into `target`, as a display's frame ends.
bool DrawOverlay(RenderTexture& target)
{
    RenderTexture::SetActive(&target);
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    GetGfxDevice().Clear(kClearColor, black, 1.0f, 0);
    GetPlayerLoopHookTable().renderOverlaysHook(0);
    RenderTexture::SetActive(nullptr);
    return true;
}

// The camera of modes 1 and 2, rendering into `target`: orthographic
// showing world (0..w, 0..h) for a world canvas, perspective at the origin
// looking along +z for a camera-plane canvas.
Camera* MakeCamera(RenderTexture& target, int32_t mode, float fieldOfView, GameObject*& cameraObject)
{
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetSkyboxMaterial(nullptr);
    const char* cameraClasses[] = {"Transform", "Camera", nullptr};
    cameraObject = CreateGameObject(CoreString("Camera"), cameraClasses);
    const float w = float(s_ScreenWidth), h = float(s_ScreenHeight);
    const std::vector<float> place = mode == 2 ? std::vector<float>{w * 0.5f, h * 0.5f, -10.0f, 0, 0, 0, 60.0f, 0.3f, 20.0f}
                                               : std::vector<float>{0, 0, 0, 0, 0, 0, fieldOfView, 0.3f, 1000.0f};
    Camera* camera = SetupVulkanProbeCamera(*cameraObject, place, kVulkanProbeCameraForward);
    if (camera == nullptr)
        return nullptr;
    if (mode == 2)
    {
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(h * 0.5f);
    }
    camera->GetSettings().clearFlags = kCameraClearSolidColor;
    camera->GetSettings().backGroundColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    camera->SetTargetTexture(&target);
    GetRenderManager().ApplyPendingCameraChanges();
    return camera;
}

// The canvases handed by the order-93 hooks to the render manager's
// cameras, the camera rendered once; then, with `overlay`, display 0's
// overlay pass into the same texture.
bool DrawThroughCamera(RenderTexture& target, Camera& camera, bool overlay)
{
    GetPlayerLoopHookTable().prepareOffscreenCamerasHook();
    GetPlayerLoopHookTable().prepareOnscreenCamerasHook();
    std::printf("renderers %zu\n", camera.GetIntermediateRenderers().GetCount());
    PrepareRendererSceneForRender();
    RenderCameraOnce(camera);
    camera.ClearIntermediateRenderers(0);
    if (overlay)
    {
        RenderTexture::SetActive(&target);
        GetPlayerLoopHookTable().renderOverlaysHook(0);
        RenderTexture::SetActive(nullptr);
    }
    return true;
}

// One element under `canvas`: the unit quad placed at (x, y) and scaled to
// (w, h), in world units (`local` false) or the canvas's units from its
// lower left corner.
GameObject* AddElement(Canvas& canvas, const std::vector<float>& rect, float scale, bool local, Mesh* quad,
                       Material* material)
{
    GameObject* element = MakeRectObject("Element", "CanvasRenderer");
    Transform& transform = *static_cast<Transform*>(element->QueryTransform());
    transform.SetParent(canvas.GetTransform(), local ? kTransformKeepLocalPose : kTransformKeepWorldPose);
    if (local)
    {
        const Vector2f size = static_cast<RectTransform*>(canvas.GetTransform())->GetSizeDelta();
        transform.SetLocalPosition(Vector3f(rect[0] - size.x * 0.5f, rect[1] - size.y * 0.5f, 0.0f));
    }
    else
        transform.SetPosition(Vector3f(rect[0], rect[1], 0.0f));
    transform.SetLocalScale(Vector3f(rect[2] / scale, rect[3] / scale, 1.0f));
    CanvasRenderer& renderer = *VulkanProbeComponentOf<CanvasRenderer>(*element);
    renderer.UpdateCanvas();
    renderer.SetMesh(quad);
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(material, 0);
    renderer.SetColor(ColorRGBAf(rect[4] / 255.0f, rect[5] / 255.0f, rect[6] / 255.0f, 1.0f));
    return element;
}

bool DrawCanvas(VulkanProbeValues& values, const std::vector<std::vector<float>>& rects, const char* imageFile)
{
    s_ScreenWidth = int32_t(values["size"][0]);
    s_ScreenHeight = int32_t(values["size"][1]);
    const int32_t mode = int32_t(values["mode"][0]);
    const bool ui = values["ui"][0] == 1.0f;
    // An overlay rect of width 0 is none.
    const bool overlay = values["overlay"][2] > 0.0f;
    const ShellScreenHooks saved = GetShellScreenHooks();
    ShellScreenHooks screen = saved;
    screen.getScreenSize = &ScreenSize;
    screen.getDisplaySize = nullptr;
    SetShellScreenHooks(screen);
    InitializeUIRenderManager();
    Material* own = nullptr;
    if (!ui)
    {
        Shader* shader = InstallOverlayShader();
        if (shader == nullptr)
            return false;
        own = Material::CreateMaterial(shader, 0);
    }
    Material* material = ui ? Canvas::GetDefaultCanvasMaterial() : own;
    if (material == nullptr)
        return false;
    std::printf("shader %s\n", material->GetShader() != nullptr ? material->GetShader()->GetName() : "none");
    Mesh* quad = MakeUnitQuad();
    RenderTexture* target = MakeTarget(s_ScreenWidth, s_ScreenHeight);
    GameObject* cameraObject = nullptr;
    Camera* camera = target != nullptr && mode != 0
                         ? MakeCamera(*target, mode, values["fov"][0], cameraObject)
                         : nullptr;

    std::vector<GameObject*> objects;
    bool read = false;
    if (target != nullptr && (mode == 0 || camera != nullptr))
    {
        objects.push_back(MakeRectObject("Canvas", "Canvas"));
        Canvas& canvas = *VulkanProbeComponentOf<Canvas>(*objects.back());
        canvas.SetRenderMode(mode);
        canvas.SetTargetDisplay(int32_t(values["display"][0]));
        canvas.SetScaleFactor(values["scale"][0]);
        if (mode == 1)
        {
            canvas.SetPlaneDistance(values["plane"][0]);
            canvas.SetCamera(camera->GetInstanceID());
        }
        GetPlayerLoopHookTable()[PlayerLoopSlot::CanvasUpdateEarly]();
        GetPlayerLoopHookTable().updateCameraCanvasesHook();

        const float scale = mode == 0 ? canvas.GetScaleFactor() : 1.0f;
        for (const std::vector<float>& rect : rects)
            objects.push_back(AddElement(canvas, rect, scale, mode == 1, quad, material));
        if (overlay)
        {
            objects.push_back(MakeRectObject("Overlay", "Canvas"));
            Canvas& over = *VulkanProbeComponentOf<Canvas>(*objects.back());
            over.SetRenderMode(0);
            objects.push_back(AddElement(over, values["overlay"], 1.0f, false, quad, material));
        }
        GetPlayerLoopHookTable().willRenderCanvasesHook();
        WaitForCanvasRebuild(canvas.batchData);
        std::printf("drawcalls %d\n", canvas.batchData.drawCallCount);
        if (mode == 0 ? DrawOverlay(*target) : DrawThroughCamera(*target, *camera, overlay))
            read = WriteVulkanProbeImage(*target, imageFile);
    }
    // Elements first, then their canvases.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        DestroyObjectHighLevel(*it, true);
    if (cameraObject != nullptr)
        DestroyObjectHighLevel(cameraObject, true);
    if (target != nullptr)
        DestroyAndFreeObject(target);
    DestroyAndFreeObject(quad);
    DestroyAndFreeObject(own);
    SetShellScreenHooks(saved);
    return read;
}
} // namespace

int main(int argc, char** argv)
{
    // Each rect=... argument is one element; the rest are named values.
    std::vector<std::vector<float>> rects;
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i)
    {
        if (i < 4 || std::string(argv[i]).rfind("rect=", 0) != 0)
        {
            rest.push_back(argv[i]);
            continue;
        }
        char* arguments[] = {argv[i]};
        VulkanProbeValues rect;
        if (!ParseVulkanProbeValues(1, arguments, {{"rect", 7}}, rect))
            return 2;
        rects.push_back(rect["rect"]);
    }
    SetActiveColorSpaceProvider(&ActiveColorSpace);
    const int result = RunVulkanProbe(int(rest.size()), rest.data(), "overlay-canvas-pixel-probe",
                                      {{"size", 2}, {"scale", 1}, {"mode", 1}, {"display", 1}, {"fov", 1}, {"plane", 1},
                                       {"overlay", 7}, {"ui", 1}},
                                      [&](VulkanProbeValues& values, const char* imageFile)
                                      { return DrawCanvas(values, rects, imageFile); });
    SetActiveColorSpaceProvider(nullptr);
    return result;
}
