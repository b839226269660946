// The probe of the outside check of a skinned strip deformed from an
// Animator's pose on the Vulkan device (animator_strip_pixel_check.py).
//
//   animator-strip-pixel-probe <image file> <cache folder> <data folder> <fixture file>
//                              <width> <height> <x> <y> <size> <r> <g> <b>
//     as skinned-strip-pixel-probe (SkinnedStripPixelProbe.cpp), but the
//     strip's renderer has no bone Transforms: its game object "Strip" has an
//     Animator over the fixture's two bones named "Bone0" and "Bone0/Bone1"
//     (the mesh's bone names, Bone0 its root bone), with the generic avatar
//     built from them and its transform hierarchy then optimised away
//     (AnimatorUtility). Its controller
//     plays one clip moving Bone1 from its fixture place to that place plus
//     (0, <rise>, 0) over one second; the fixture file's line "clip <rise>
//     <time>" gives both, and the Animator is updated once by <time> before
//     the camera renders, so the renderer is skinned from the Animator's
//     evaluated pose.
//
// Output as skinned-strip-pixel-probe's, with "error" lines for a scene that
// could not be made.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorUtility.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Shaders/Material.h"
#include "SkinnedStripFixture.h"
#include "SolidProbeScene.h"
#include "tests/Runtime/Animation/AnimatorSceneSupport.h"

namespace
{
uint32_t Hash(const char* name)
{
    return ComputeCRC32(name, std::strlen(name));
}

// The fixture file's "clip <rise> <time>" line.
bool ReadClipLine(const char* path, float& rise, float& time)
{
    FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return false;
    char line[512];
    bool found = false;
    while (!found && std::fgets(line, sizeof(line), file) != nullptr)
        found = std::sscanf(line, "clip %f %f", &rise, &time) == 2;
    std::fclose(file);
    return found;
}

template<class T>
T* Produce()
{
    return static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
}

// The controller's records, kept until the engine has stopped.
struct ControllerRecords
{
    std::deque<smtest::MachineBuilder> machines;
    ChainedBlobAllocator arena;
};

// The Animator, its avatar and its controller over the strip's bones; false
// (told on stderr) when any of them could not be made.
bool Animate(GameObject& strip, const skinnedstrip::Fixture& fixture, float rise, float time,
             ControllerRecords& records)
{
    Transform& root = *GetTransformFromObject(strip);
    const char* names[2] = {"Bone0", "Bone1"};
    Transform* bones[2] = {};
    const char* boneClasses[] = {"Transform", nullptr};
    for (int b = 0; b < 2; ++b)
    {
        const skinnedstrip::Bone& bone = fixture.bones[size_t(b)];
        bones[b] = GetTransformFromObject(*CreateGameObject(CoreString(names[b]), boneClasses));
        bones[b]->SetParent(b == 0 ? &root : bones[0], 0);
        bones[b]->SetLocalPosition(Vector3f(bone.x, bone.y, bone.z));
        bones[b]->SetLocalRotation(EulerToQuaternion(Vector3f(0.0f, 0.0f, bone.degrees * float(M_PI) / 180.0f)));
    }
    Avatar* avatar = Produce<Avatar>();
    CoreString error;
    if (!AvatarBuilder::BuildAvatar(error, *avatar, strip, HumanDescription(), AvatarBuilder::kGeneric, false))
    {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return false;
    }
    Animator& animator = *static_cast<Animator*>(strip.QueryComponentByType(Animator::GetTypeStatic()));
    animator.SetAvatar(avatar);

    const skinnedstrip::Bone& moved = fixture.bones[1];
    const float samples[] = {moved.x, moved.y, moved.z, moved.x, moved.y + rise, moved.z};
    AnimationClip* clip = Produce<AnimationClip>();
    animatortest::SetTwoKeyClip(*clip, samples, 3);
    GenericBinding binding;
    binding.path = Hash("Bone0/Bone1");
    binding.attribute = 1;
    binding.typeID = 4;
    clip->GetBindingConstant().genericBindings.push_back(binding);
    AnimatorController* controller = Produce<AnimatorController>();
    animatortest::SetOneStateController(*controller, clip, records.machines, records.arena);
    animator.SetRuntimeAnimatorController(controller);
    // The bones' Transforms go: the Animator binds to its skeleton.
    AnimatorUtility::OptimizeTransformHierarchy(strip, dynamic_array<CoreString>(kMemTempAlloc));
    animator.Rebind(false);
    if (animator.GetHasTransformHierarchy() || !animator.IsInitialized() || !animator.HasBindings())
    {
        std::fprintf(stderr, "error: the Animator did not bind\n");
        return false;
    }
    animator.Update(time);
    if (animator.GetSkeletonPose() == nullptr)
    {
        std::fprintf(stderr, "error: the Animator has no pose after its update\n");
        return false;
    }
    return true;
}

// The strip and the camera; the camera, or null (told on stderr).
Camera* MakeScene(const char* fixturePath, const solidprobe::View& view, Shader& shader, ControllerRecords& records)
{
    skinnedstrip::Fixture fixture;
    float rise = 0.0f, time = 0.0f;
    if (!skinnedstrip::ReadFixture(fixturePath, fixture) || fixture.bones.size() != 2 ||
        !ReadClipLine(fixturePath, rise, time))
    {
        std::fprintf(stderr, "error: cannot read the fixture '%s'\n", fixturePath);
        return nullptr;
    }
    RenderSettings* settings = GetRenderSettings();
    if (settings == nullptr)
        return nullptr;
    settings->SetSkyboxMaterial(nullptr);

    Mesh* mesh = skinnedstrip::MakeMesh(fixture);
    const char* classes[] = {"Transform", "Animator", "SkinnedMeshRenderer", nullptr};
    GameObject* strip = CreateGameObject(CoreString("Strip"), classes);
    Material* material = Material::CreateMaterial(&shader, 0);
    if (mesh == nullptr || strip == nullptr || material == nullptr || !Animate(*strip, fixture, rise, time, records))
    {
        std::fprintf(stderr, "error: the scene's objects could not be made\n");
        return nullptr;
    }
    const uint32_t hashes[2] = {Hash("Bone0"), Hash("Bone0/Bone1")};
    mesh->SetBoneNameHashes(hashes, 2);
    mesh->SetRootBoneNameHash(Hash("Bone0"));
    SkinnedMeshRenderer& renderer =
        *static_cast<SkinnedMeshRenderer*>(strip->QueryComponentByType(SkinnedMeshRenderer::GetTypeStatic()));
    renderer.SetSharedMesh(mesh);
    renderer.SetQuality(2);
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(0, material);
    // Culling reads these bounds; the skinned strip lies well inside.
    renderer.SetLocalBounds(AABB(Vector3f(0.75f, 0.5f, 0.0f), Vector3f(2.0f, 2.5f, 0.5f)));

    return solidprobe::MakeViewCamera(view);
}
} // namespace

int main(int argc, char** argv)
{
    ControllerRecords records;
    return solidprobe::RunSolidProbe(argc, argv, 1,
                                     "usage: animator-strip-pixel-probe <image file> <cache folder> <data folder> "
                                     "<fixture file> <width> <height> <x> <y> <size> <r> <g> <b>",
                                     [&](const solidprobe::View& view, Shader& shader)
                                     {
                                         // The animation module puts the skinning job in the
                                         // skinned meshes' hook (twice changes nothing).
                                         AnimationModuleInitialize();
                                         return MakeScene(argv[4], view, shader, records);
                                     });
}
