// The probe of the outside check of terrains on the Vulkan device
// (terrain_pixel_check.py).
//
//   terrain-pixel-probe <image file> <cache folder> <data folder> size=<w>,<h> viewport=<x>,<y>,<w>,<h>
//                       outer=<r>,<g>,<b> camera=<index> [turn=<degrees>]
//     starts the engine on the factory's Vulkan device without a window,
//     pointed at Mesa's software device (VulkanPixelProbe.h), with the
//     built-in resources of <data folder> (a built game's data folder), and
//     loads its first scene ("level0") as the player does (awake and
//     active); shaders asked for by name are the loaded ones of that name. An 8-bit <w> x <h> render texture (not sRGB) is cleared to the
//     outer colour; the scene's camera <index> (in instance id order), its
//     viewport the normalized rectangle given, renders into it once, and the
//     target is read back into <image file> (WriteVulkanProbeImage: rows from
//     the bottom). A tree prototype of a scene's terrain data without a
//     prefab takes the scene's inactive object "Tree Prototype <i>" (the
//     builder cannot point an asset at a scene object). With a turn, the
//     camera renders once, turns by that many degrees about the up axis,
//     the target is cleared again, and the second picture is read.
//
// Output: "image <width> <height>" when the target was read; "terrain
// <patches> <levels>" the patches the scene's terrains drew and how many
// levels they span; "trees <near> <billboards> <leaves> <imposter redraws>"
// of the camera's tree renderers after each render; "log <type> <text>" for every message; "skip <reason>"
// without the Vulkan loader or the software device (exit 77). Exit 0 when the
// image was read, 1 otherwise, 2 for a bad command line.

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/Serialization/Store/StoreHooks.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainQuadTree.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRendering.h"
#include "Runtime/Terrain/TreeDatabase.h"
#include "Runtime/Terrain/Trees/TreeRenderer.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "tests/Support/VulkanPixelProbe.h"
#include "Runtime/Textures/RenderTexture.h"
#include "tests/Support/VulkanPixelProbe.h"

namespace
{
constexpr uint32_t kClearColor = 1;

// The player finds shaders by name through the global managers' script
// mapper, which the probe does not load: the loaded shaders by their names.
Shader* FindLoadedShader(const char* name)
{
    std::vector<Object*> shaders;
    Object::FindObjectsOfType(Shader::GetTypeStatic(), shaders);
    for (Object* shader : shaders)
        if (std::strcmp(static_cast<Shader*>(shader)->GetName(), name) == 0)
            return static_cast<Shader*>(shader);
    return nullptr;
}

// "terrain <patches> <levels>" of what the camera's renderer sets drew.
void PrintDrawnPatches(Camera& camera)
{
    std::vector<Object*> terrains;
    Object::FindObjectsOfType(Terrain::GetTypeStatic(), terrains);
    int32_t patches = 0;
    std::set<int32_t> levels;
    for (Object* object : terrains)
    {
        TerrainRendererSet* set = GetRendererSet(*static_cast<Terrain*>(object), camera, false);
        if (set == nullptr || set->quadTree == nullptr)
            continue;
        for (const QuadTreeNode& node : set->quadTree->GetNodes())
            if (node.state == kNodeDrawn)
            {
                ++patches;
                levels.insert(node.level);
            }
    }
    std::printf("terrain %d %zu\n", patches, levels.size());
    for (Object* object : terrains)
    {
        TerrainRendererSet* set = GetRendererSet(*static_cast<Terrain*>(object), camera, false);
        if (set == nullptr || set->treeRenderer == nullptr)
            continue;
        TreeRenderer& trees = *set->treeRenderer;
        std::printf("trees %zu %zu %zu %d\n", trees.GetNearTrees().size(), trees.GetBillboardList().size(),
                    trees.GetVisibleLeaves().size(), trees.GetImposter().GetRedrawCount());
    }
}

// Prototypes without a prefab take the inactive scene object named for them.
void BindTreePrototypes()
{
    std::vector<Object*> objects;
    Object::FindObjectsOfType(GameObject::GetTypeStatic(), objects);
    std::vector<Object*> datas;
    Object::FindObjectsOfType(TerrainData::GetTypeStatic(), datas);
    for (Object* object : datas)
    {
        TreeDatabase& trees = static_cast<TerrainData*>(object)->GetTreeDatabase();
        dynamic_array<TreePrototype> prototypes = trees.GetPrototypes();
        bool bound = false;
        for (size_t i = 0; i < prototypes.size(); ++i)
        {
            if (prototypes[i].prefab.Resolve() != nullptr)
                continue;
            const std::string name = "Tree Prototype " + std::to_string(i);
            for (Object* candidate : objects)
                if (name == static_cast<GameObject*>(candidate)->GetName())
                {
                    prototypes[i].prefab = PPtr<GameObject>(static_cast<GameObject*>(candidate));
                    bound = true;
                }
        }
        if (bound)
            trees.SetTreePrototypes(prototypes.data(), int32_t(prototypes.size()));
    }
}

bool DrawScene(VulkanProbeValues& values, const char* imageFile)
{
    // The player's scene load: the objects come up as a scene's, awake and
    // active.
    InstallSceneLoading();
    SetShaderLookupByName(&FindLoadedShader);
    const uint8_t identifier[16] = {};
    if (GetSceneManager().LoadSceneSync("Main", "level0", "sharedassets0.assets", identifier, 0,
                                        kSceneLoadFirstScene) == nullptr)
    {
        std::fprintf(stderr, "error: the data folder's first scene could not be loaded\n");
        return false;
    }
    std::vector<Object*> cameras;
    Object::FindObjectsOfType(Camera::GetTypeStatic(), cameras);
    std::sort(cameras.begin(), cameras.end(),
              [](Object* a, Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    const size_t index = size_t(values["camera"][0]);
    if (index >= cameras.size())
    {
        std::fprintf(stderr, "error: the scene has %zu cameras\n", cameras.size());
        return false;
    }
    Camera& camera = *static_cast<Camera*>(cameras[index]);
    BindTreePrototypes();
    if (RenderSettings* settings = GetRenderSettings())
        settings->SetSkyboxMaterial(nullptr);

    const int32_t width = int32_t(values["size"][0]), height = int32_t(values["size"][1]);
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

    const std::vector<float>& viewport = values["viewport"];
    CameraSettings& settings = camera.GetSettings();
    settings.hdr = false;
    settings.allowMSAA = false;
    settings.occlusionCulling = false;
    camera.SetNormalizedViewportRect(Rectf(viewport[0], viewport[1], viewport[2], viewport[3]));
    camera.SetTargetTexture(target);
    GetRenderManager().ApplyPendingCameraChanges();
    PrepareRendererSceneForRender();
    RenderCameraOnce(camera);
    PrintDrawnPatches(camera);
    if (values.count("turn") != 0 && values["turn"].size() == 1)
    {
        auto* transform = static_cast<Transform*>(camera.GetGameObjectPtr()->QueryTransform());
        transform->SetRotation(transform->GetRotation() * VulkanProbeEulerDegrees(0.0f, values["turn"][0], 0.0f));
        RenderTexture::SetActive(target);
        GetGfxDevice().Clear(kClearColor, outerColor, 1.0f, 0);
        RenderTexture::SetActive(nullptr);
        camera.GetIntermediateRenderers().ClearFrom(0);
        RenderCameraOnce(camera);
        PrintDrawnPatches(camera);
    }
    const bool read = WriteVulkanProbeImage(*target, imageFile);
    camera.SetTargetTexture(nullptr);
    DestroyAndFreeObject(target);
    return read;
}
} // namespace

int main(int argc, char** argv)
{
    return RunVulkanProbe(argc, argv, "terrain-pixel-probe",
                          {{"size", 2}, {"viewport", 4}, {"outer", 3}, {"camera", 1}},
                          [](VulkanProbeValues& values, const char* imageFile) { return DrawScene(values, imageFile); });
}
