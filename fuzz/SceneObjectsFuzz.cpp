// The scene objects and script records the sample game writes (Camera,
// Light, MeshFilter, MeshRenderer, MonoScript, MonoBehaviour, TextAsset,
// MonoManager), the 2D rigid body, the 2D physics material, the box,
// circle, edge and polygon 2D colliders and the UI's CanvasGroup read from
// bytes. The first byte picks the class (low bits) and the reader (bit 7:
// byte-swapped); the rest is the stored data. Whatever the data: the object
// read from it writes data that reads back to the same writing, natively and
// through the converting reader over the class's own type tree, and the
// renderer's flag fields keep only their stored bits, every stored value of
// the 2D rigid body and material lies inside its setter's clamp, and a canvas
// group's alpha lies in [0, 1] after the consistency check, whatever float
// was stored.

#include <cmath>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Physics2D/PathColliders2D.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/CanvasGroup.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
const RuntimeTypeRecord* SceneClass(int which)
{
    const RuntimeTypeRecord* const classes[] = {&Camera::GetTypeStatic(),         &Light::GetTypeStatic(),
                                                &MeshFilter::GetTypeStatic(),     &MeshRenderer::GetTypeStatic(),
                                                &MonoScript::GetTypeStatic(),     &MonoBehaviour::GetTypeStatic(),
                                                &TextAsset::GetTypeStatic(),      &MonoManager::GetTypeStatic(),
                                                &Rigidbody2D::GetTypeStatic(),    &PhysicsMaterial2D::GetTypeStatic(),
                                                &BoxCollider2D::GetTypeStatic(),  &CircleCollider2D::GetTypeStatic(),
                                                &EdgeCollider2D::GetTypeStatic(), &PolygonCollider2D::GetTypeStatic(),
                                                &CanvasGroup::GetTypeStatic()};
    return classes[which];
}
constexpr int kSceneClassCount = 15;

struct SceneHolder
{
    explicit SceneHolder(int which)
        : object(Object::Produce(SceneClass(which), 0, kMemBaseObject, kObjectCreateRegisterLocked))
    {
    }
    ~SceneHolder() { DestroyAndFreeObject(object); }
    SceneHolder(const SceneHolder&) = delete;
    SceneHolder& operator=(const SceneHolder&) = delete;
    Object* object;
};
} // namespace

FUZZ_INITIALIZER(Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t head = input.Take<uint8_t>();
    const int which = (head & 0x7F) % kSceneClassCount;
    const bool swapped = (head & 0x80) != 0;
    const std::vector<uint8_t> stored = input.TakeRest();

    std::vector<uint8_t> native;
    {
        SceneHolder first(which);
        Read(*first.object, stored, swapped);
        if (const MeshRenderer* renderer = dynamic_cast<MeshRenderer*>(first.object))
        {
            // The stored flag bytes land in the scene record's bit fields.
            const RendererSceneRecord& r = renderer->GetRecord();
            FUZZ_CHECK(r.GetShadowCastingMode() <= 3 && r.GetMotionVectorMode() <= 3 && r.GetLightProbeUsage() <= 3 &&
                       r.GetReflectionProbeUsage() <= 3 && r.GetRendererType() == kRendererTypeMesh);
        }
        if (const Rigidbody2D* body = dynamic_cast<Rigidbody2D*>(first.object))
        {
            FUZZ_CHECK(int32_t(body->GetBodyType()) >= 0 && int32_t(body->GetBodyType()) <= 2);
            FUZZ_CHECK(body->GetMass() >= 0.0001f && body->GetMass() <= 1000000.0f);
            FUZZ_CHECK(body->GetDrag() >= 0.0f && body->GetDrag() <= 1000000.0f);
            FUZZ_CHECK(body->GetAngularDrag() >= 0.0f && body->GetAngularDrag() <= 1000000.0f);
            FUZZ_CHECK(body->GetGravityScale() >= -1000000.0f && body->GetGravityScale() <= 1000000.0f);
            FUZZ_CHECK(body->GetInterpolation() >= 0 && body->GetInterpolation() <= 2);
            FUZZ_CHECK(body->GetSleepMode() >= 0 && body->GetSleepMode() <= 2);
            FUZZ_CHECK(body->GetCollisionDetectionMode() == 0 || body->GetCollisionDetectionMode() == 1);
            FUZZ_CHECK((body->GetConstraints() & ~7) == 0);
        }
        if (const Collider2D* collider = dynamic_cast<Collider2D*>(first.object))
        {
            FUZZ_CHECK(collider->GetDensity() >= 0.0f && collider->GetDensity() <= 1000000.0f);
            FUZZ_CHECK(std::isfinite(collider->GetOffset().x) && std::isfinite(collider->GetOffset().y));
        }
        if (const PhysicsMaterial2D* material = dynamic_cast<PhysicsMaterial2D*>(first.object))
        {
            FUZZ_CHECK(material->GetFriction() >= 0.0f && material->GetFriction() <= 100000.0f);
            FUZZ_CHECK(material->GetBounciness() >= 0.0f && material->GetBounciness() <= 100000.0f);
        }
        if (CanvasGroup* group = dynamic_cast<CanvasGroup*>(first.object))
        {
            group->CheckConsistency();
            FUZZ_CHECK(group->GetAlpha() >= 0.0f && group->GetAlpha() <= 1.0f);
        }
        native = Write(*first.object);
    }
    {
        SceneHolder again(which);
        FUZZ_CHECK(Read(*again.object, native, false));
        FUZZ_CHECK(Write(*again.object) == native);
    }
    {
        SceneHolder converted(which);
        TypeTree tree(kMemTypeTree);
        GenerateTypeTreeForObject(*converted.object, tree, 0);
        FUZZ_CHECK(ReadMatching(*converted.object, tree, native));
        FUZZ_CHECK(Write(*converted.object) == native);
    }
    return 0;
}

// The scene-objects target's seeds: each class in its reset state and with a
// few fields set, native (class byte) and byte-swapped (bit 7) where the
// class's tree leads the swap.
void SeedSceneObjects(const std::filesystem::path& folder)
{
    const char* const names[] = {"camera",    "light",      "mesh-filter",    "mesh-renderer", "script",
                                 "behaviour", "text-asset", "script-manager", "rigidbody2d",   "material2d",
                                 "box2d",     "circle2d",   "edge2d",         "polygon2d",     "canvas-group"};
    for (uint8_t which = 0; which < kSceneClassCount; ++which)
    {
        Object* object = Object::Produce(SceneClass(which), 0, kMemBaseObject, kObjectCreateRegisterLocked);
        object->Reset();
        if (which == 3)
            static_cast<MeshRenderer&>(*object).GetSettings().materials.push_back(PPtr<Material>::FromInstanceID(0));
        else if (which == 4)
            static_cast<MonoScript&>(*object).SetScriptNames("Spinner", "Sample", "Assembly-CSharp.dll");
        else if (which == 5)
            static_cast<MonoBehaviour&>(*object).SetScriptName("spin");
        else if (which == 6)
            static_cast<TextAsset&>(*object).SetScriptText(CoreString("line one\nline two"), true);
        else if (which == 8)
        {
            Rigidbody2D& body = static_cast<Rigidbody2D&>(*object);
            body.SetBodyType(RigidbodyType2D::Kinematic);
            body.SetMass(2.5f);
            body.SetInterpolation(kInterpolate);
            body.SetConstraints(kFreezePositionX2D | kFreezeRotation2D);
        }
        else if (which == 9)
            static_cast<PhysicsMaterial2D&>(*object).SetFriction(0.8f);
        else if (which == 12)
        {
            const Vector2f points[] = {{0, 0}, {1, 0}, {2, 1}};
            static_cast<EdgeCollider2D&>(*object).SetPoints(points, 3);
        }
        else if (which == 13)
        {
            const Vector2f points[] = {{0, 0}, {1, 0}, {1, 1}};
            static_cast<PolygonCollider2D&>(*object).SetPoints(points, 3);
        }
        else if (which == 7)
        {
            dynamic_array<CoreString> names;
            names.push_back(CoreString("OrvexEngine.dll"));
            names.push_back(CoreString());
            names.push_back(CoreString("Assembly-CSharp.dll"));
            static_cast<MonoManager&>(*object).SetAssemblyNames(names);
        }
        else if (which == 14)
            static_cast<CanvasGroup&>(*object).SetAlpha(0.5f);
        const std::vector<uint8_t> native = fuzzobjects::Write(*object);
        FuzzSeed(folder, "scene_objects", names[which], FuzzWith(which, native));
        TypeTree tree(kMemTypeTree);
        GenerateTypeTreeForObject(*object, tree, 0);
        fuzzobjects::TreeSwapper swapper(native);
        if (swapper.Run(tree))
            FuzzSeed(folder, "scene_objects", (std::string(names[which]) + "-big").c_str(),
                     FuzzWith(uint8_t(which | 0x80), swapper.Result()));
        DestroyAndFreeObject(object);
    }
}
FUZZ_SEEDS(SeedSceneObjects)
