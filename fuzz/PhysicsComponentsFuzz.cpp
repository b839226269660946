// The physics classes read from bytes: the physics manager, Rigidbody, the
// box, sphere and capsule colliders and PhysicMaterial. The first byte picks
// the reader (bit 0: the converting reader led by the class's own type tree;
// bit 1: swapped byte order) and the class (bits 4 to 6, modulo the six);
// the rest is the object's data. Whatever the data, every value that reaches
// the kit is within its clamps after the read and the load's consistency
// check, and the object written back reads again to the same writing.

#include <cmath>

#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
constexpr int kPhysicsClassCount = 6;

bool Finite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void CheckManager(PhysicsManager& manager)
{
    FUZZ_CHECK(manager.GetLayerCollisionMatrix().size() >= size_t(kPhysicsLayerCount));
    FUZZ_CHECK(Finite(manager.GetGravity()));
    FUZZ_CHECK(std::isfinite(manager.GetBounceThreshold()));
    FUZZ_CHECK(std::isfinite(manager.GetSleepThreshold()));
    FUZZ_CHECK(manager.GetDefaultContactOffset() > 0.0f && std::isfinite(manager.GetDefaultContactOffset()));
    for (int32_t count : {manager.GetSolverIterationCount(), manager.GetSolverVelocityIterationCount()})
        FUZZ_CHECK(count >= 1 && count <= 255);
}

void CheckRigidbody(Rigidbody& body)
{
    body.CheckConsistency();
    FUZZ_CHECK(body.GetMass() >= kMinRigidbodyMass);
    FUZZ_CHECK(std::isfinite(body.GetDrag()) && body.GetDrag() >= 0.0f);
    FUZZ_CHECK(std::isfinite(body.GetAngularDrag()) && body.GetAngularDrag() >= 0.0f);
    FUZZ_CHECK(body.GetInterpolation() >= 0 && body.GetInterpolation() <= 2);
    FUZZ_CHECK(body.GetCollisionDetectionMode() >= 0 && body.GetCollisionDetectionMode() <= 2);
    FUZZ_CHECK((body.GetConstraints() & ~kFreezeAll) == 0);
}

void CheckBox(BoxCollider& box)
{
    FUZZ_CHECK(Finite(box.GetSize()) && Finite(box.GetCenter()));
}

void CheckSphere(SphereCollider& sphere)
{
    FUZZ_CHECK(std::isfinite(sphere.GetRadius()) && Finite(sphere.GetCenter()));
}

void CheckCapsule(CapsuleCollider& capsule)
{
    FUZZ_CHECK(std::isfinite(capsule.GetRadius()) && std::isfinite(capsule.GetHeight()));
    FUZZ_CHECK(capsule.GetDirection() >= 0 && capsule.GetDirection() <= 2);
    FUZZ_CHECK(Finite(capsule.GetCenter()));
}

void CheckMaterial(PhysicMaterial& material)
{
    FUZZ_CHECK(std::isfinite(material.GetDynamicFriction()) && material.GetDynamicFriction() >= 0.0f);
    FUZZ_CHECK(std::isfinite(material.GetStaticFriction()) && material.GetStaticFriction() >= 0.0f);
    FUZZ_CHECK(material.GetBounciness() >= 0.0f && material.GetBounciness() <= 1.0f);
    FUZZ_CHECK(material.GetKitFrictionCombine() >= 0 && material.GetKitFrictionCombine() <= 3);
    FUZZ_CHECK(material.GetKitBounceCombine() >= 0 && material.GetKitBounceCombine() <= 3);
}

TypeTree* s_Trees[kPhysicsClassCount] = {};
} // namespace

FUZZ_INITIALIZER((fuzzobjects::Initialize(), s_Trees[0] = MakeClassTypeTree<PhysicsManager>(),
                  s_Trees[1] = MakeClassTypeTree<Rigidbody>(), s_Trees[2] = MakeClassTypeTree<BoxCollider>(),
                  s_Trees[3] = MakeClassTypeTree<SphereCollider>(), s_Trees[4] = MakeClassTypeTree<CapsuleCollider>(),
                  s_Trees[5] = MakeClassTypeTree<PhysicMaterial>()))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();
    const int which = ((mode >> 4) & 7) % kPhysicsClassCount;
    const TypeTree& tree = *s_Trees[which];
    switch (which)
    {
    case 0: ReadCheckAndRewrite<PhysicsManager>(tree, stored, mode, CheckManager); break;
    case 1: ReadCheckAndRewrite<Rigidbody>(tree, stored, mode, CheckRigidbody); break;
    case 2: ReadCheckAndRewrite<BoxCollider>(tree, stored, mode, CheckBox); break;
    case 3: ReadCheckAndRewrite<SphereCollider>(tree, stored, mode, CheckSphere); break;
    case 4: ReadCheckAndRewrite<CapsuleCollider>(tree, stored, mode, CheckCapsule); break;
    default: ReadCheckAndRewrite<PhysicMaterial>(tree, stored, mode, CheckMaterial); break;
    }
    return 0;
}

namespace
{
// The seeds of one object for each reader, the class in the mode's high bits.
void SeedClass(const std::filesystem::path& folder, const char* name, int which, Object& object)
{
    const std::vector<uint8_t> native = Write(object);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(object, tree, 0);
    TreeSwapper swapper(native);
    const std::vector<uint8_t> swapped = swapper.Run(tree) ? swapper.Result() : native;
    const char* const suffixes[] = {"-binary", "-converting", "-swapped", "-converting-swapped"};
    for (uint8_t reader = 0; reader < 4; ++reader)
        FuzzSeed(folder, "physics_components", (std::string(name) + suffixes[reader]).c_str(),
                 FuzzWith(uint8_t(reader | (which << 4)), reader >= 2 ? swapped : native));
}
} // namespace

// physics_components: each class with values set away from its defaults,
// for each reader.
void SeedPhysicsComponents(const std::filesystem::path& folder)
{
    TypedObjectHolder<PhysicsManager> manager;
    manager.object->SetGravity(Vector3f(0.0f, -3.0f, 1.0f));
    manager.object->SetSolverIterationCount(12);
    manager.object->IgnoreLayerCollision(3, 5, true);
    SeedClass(folder, "manager", 0, *manager.object);
    TypedObjectHolder<Rigidbody> body;
    body.object->SetMass(4.0f);
    body.object->SetConstraints(kFreezeRotation);
    body.object->SetCollisionDetectionMode(2);
    SeedClass(folder, "rigidbody", 1, *body.object);
    TypedObjectHolder<BoxCollider> box;
    box.object->SetSize(Vector3f(1.0f, 2.0f, 3.0f));
    SeedClass(folder, "box", 2, *box.object);
    TypedObjectHolder<SphereCollider> sphere;
    sphere.object->SetRadius(2.0f);
    SeedClass(folder, "sphere", 3, *sphere.object);
    TypedObjectHolder<CapsuleCollider> capsule;
    capsule.object->SetDirection(2);
    capsule.object->SetHeight(3.0f);
    SeedClass(folder, "capsule", 4, *capsule.object);
    TypedObjectHolder<PhysicMaterial> material;
    material.object->SetBounciness(0.5f);
    material.object->SetFrictionCombine(2);
    SeedClass(folder, "material", 5, *material.object);
}
FUZZ_SEEDS(SeedPhysicsComponents)
