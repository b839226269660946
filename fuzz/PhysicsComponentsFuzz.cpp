// The physics classes read from bytes: the physics manager, Rigidbody, the
// box, sphere and capsule colliders, PhysicMaterial, the hinge, spring,
// fixed, character and configurable joints, the mesh collider, the
// character controller, Cloth and the wheel collider. The first byte picks
// the reader (bit 0: the converting reader led by the class's own type tree;
// bit 1: swapped byte order) and the class (bits 4 to 7, modulo the
// fifteen);
// the rest is the object's data. Whatever the data, every value that reaches
// the kit is within its clamps after the read and the load's consistency
// check, and the object written back reads again to the same writing.

#include <cmath>

#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Cloth/Cloth.h"
#include "Runtime/Physics/D6Joints.h"
#include "Runtime/Physics/Joints.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace fuzzobjects;

namespace
{
// Sizes the type tree table and is the modulus that picks the class. A new class needs this count
// raised, a tree in the initializer, a case in the switch and a seed call with the same index.
// Four bits of the mode byte carry the index, so sixteen classes is the ceiling.
constexpr int kPhysicsClassCount = 15;

// True only when all three components are finite; one NaN or infinity in any of them makes the
// whole vector fail. Sign and magnitude are not looked at.
bool Finite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void CheckManager(PhysicsManager& manager)
{
    // The matrix needs at least one entry per layer; a longer one passes.
    FUZZ_CHECK(manager.GetLayerCollisionMatrix().size() >= size_t(kPhysicsLayerCount));
    FUZZ_CHECK(Finite(manager.GetGravity()));
    FUZZ_CHECK(std::isfinite(manager.GetBounceThreshold()));
    FUZZ_CHECK(std::isfinite(manager.GetSleepThreshold()));
    // Strictly positive, so zero fails here, unlike the drag checks on the rigidbody, which accept
    // it.
    FUZZ_CHECK(manager.GetDefaultContactOffset() > 0.0f && std::isfinite(manager.GetDefaultContactOffset()));
    for (int32_t count : {manager.GetSolverIterationCount(), manager.GetSolverVelocityIterationCount()})
        FUZZ_CHECK(count >= 1 && count <= 255);
}

void CheckRigidbody(Rigidbody& body)
{
    // Runs before any getter, since the ranges below are promised for the state after the
    // consistency pass and not for the raw values read.
    body.CheckConsistency();
    // A NaN mass fails here without a separate test, because a comparison with NaN is false.
    FUZZ_CHECK(body.GetMass() >= kMinRigidbodyMass);
    FUZZ_CHECK(std::isfinite(body.GetDrag()) && body.GetDrag() >= 0.0f);
    FUZZ_CHECK(std::isfinite(body.GetAngularDrag()) && body.GetAngularDrag() >= 0.0f);
    FUZZ_CHECK(body.GetInterpolation() >= 0 && body.GetInterpolation() <= 2);
    FUZZ_CHECK(body.GetCollisionDetectionMode() >= 0 && body.GetCollisionDetectionMode() <= 2);
    // Masks off the known freeze bits; any bit left over means the read let an unknown constraint
    // flag through.
    FUZZ_CHECK((body.GetConstraints() & ~kFreezeAll) == 0);
}

void CheckBox(BoxCollider& box)
{
    // Only finiteness is asked of the box, so a zero or negative extent in the data passes.
    FUZZ_CHECK(Finite(box.GetSize()) && Finite(box.GetCenter()));
}

void CheckSphere(SphereCollider& sphere)
{
    FUZZ_CHECK(std::isfinite(sphere.GetRadius()) && Finite(sphere.GetCenter()));
}

void CheckCapsule(CapsuleCollider& capsule)
{
    FUZZ_CHECK(std::isfinite(capsule.GetRadius()) && std::isfinite(capsule.GetHeight()));
    // The direction is one of three values, 0 to 2; anything else fails, including a negative
    // number.
    FUZZ_CHECK(capsule.GetDirection() >= 0 && capsule.GetDirection() <= 2);
    FUZZ_CHECK(Finite(capsule.GetCenter()));
}

void CheckMaterial(PhysicMaterial& material)
{
    FUZZ_CHECK(std::isfinite(material.GetDynamicFriction()) && material.GetDynamicFriction() >= 0.0f);
    FUZZ_CHECK(std::isfinite(material.GetStaticFriction()) && material.GetStaticFriction() >= 0.0f);
    // The two comparisons also turn away NaN and both infinities, so no isfinite call is needed,
    // while the friction checks above have no upper bound and need one.
    FUZZ_CHECK(material.GetBounciness() >= 0.0f && material.GetBounciness() <= 1.0f);
    FUZZ_CHECK(material.GetKitFrictionCombine() >= 0 && material.GetKitFrictionCombine() <= 3);
    FUZZ_CHECK(material.GetKitBounceCombine() >= 0 && material.GetKitBounceCombine() <= 3);
}

// Both ends are included. NaN in any argument gives false, and so does a low end above the high
// end; the joint checks rely on both to catch bad numbers and reversed limits in one call.
bool Within(float value, float low, float high)
{
    return value >= low && value <= high;
}

// What every joint reads: finite anchors and axes, no NaN threshold.
void CheckJointBase(Joint& joint)
{
    FUZZ_CHECK(Finite(joint.GetAnchor()) && Finite(joint.GetAxis()) && Finite(joint.GetConnectedAnchor()));
    // Infinity is accepted as a break threshold, so this tests for NaN alone instead of using
    // isfinite.
    FUZZ_CHECK(!std::isnan(joint.GetBreakForce()) && !std::isnan(joint.GetBreakTorque()));
}

void CheckHinge(HingeJoint& hinge)
{
    CheckJointBase(hinge);
    const JointLimits& limits = hinge.GetLimits();
    // Each limit is bounded by the other as well as by the joint maximum, which proves the order
    // too: a minimum of 30 with a maximum of -10 fails, since 30 <= -10 is false. Equal limits
    // pass.
    FUZZ_CHECK(Within(limits.min, -kJointMaxValue, limits.max) && Within(limits.max, limits.min, kJointMaxValue));
    FUZZ_CHECK(Within(limits.bounciness, 0.0f, kJointMaxValue) && Within(limits.contactDistance, 0.0f, kJointMaxValue));
    FUZZ_CHECK(Within(hinge.GetSpring().targetPosition, -180.0f, 180.0f));
    FUZZ_CHECK(Within(hinge.GetMotor().force, 0.0f, kJointMaxValue));
}

void CheckSpring(SpringJoint& spring)
{
    CheckJointBase(spring);
    // The two distances are held to the same range one by one; no order between them is demanded.
    FUZZ_CHECK(Within(spring.GetMinDistance(), 0.0f, kMaxSpringJointDistance));
    FUZZ_CHECK(Within(spring.GetMaxDistance(), 0.0f, kMaxSpringJointDistance));
    // The low end is a tiny positive number instead of zero, so a tolerance of exactly 0 fails.
    FUZZ_CHECK(Within(spring.GetTolerance(), 1e-20f, kJointMaxValue));
    FUZZ_CHECK(Within(spring.GetSpring(), 0.0f, kJointMaxValue) && Within(spring.GetDamper(), 0.0f, kJointMaxValue));
}

void CheckFixed(FixedJoint& joint)
{
    CheckJointBase(joint);
}

// A swing limit is either exactly zero or between 3 and 177. For example 0 and 3 pass, while 2,
// 178 and -5 fail. NaN fails both halves. The character joint and the configurable joint share
// this rule.
bool SwingWithin(const SoftJointLimit& limit)
{
    return limit.limit == 0.0f || Within(limit.limit, 3.0f, 177.0f);
}

void CheckCharacter(CharacterJoint& joint)
{
    CheckJointBase(joint);
    // The low twist is capped by the high twist, and the next check caps the high twist at 177, so
    // together they keep both in -177 to 177 and in order. A low of 20 with a high of 10 fails.
    FUZZ_CHECK(Within(joint.GetLowTwistLimit().limit, -177.0f, joint.GetHighTwistLimit().limit));
    FUZZ_CHECK(Within(joint.GetHighTwistLimit().limit, -177.0f, 177.0f));
    FUZZ_CHECK(SwingWithin(joint.GetSwing1Limit()) && SwingWithin(joint.GetSwing2Limit()));
    FUZZ_CHECK(Within(joint.GetLowTwistLimit().bounciness, 0.0f, 1.0f));
    FUZZ_CHECK(Within(joint.GetProjectionAngle(), 0.0f, 180.0f));
    FUZZ_CHECK(Finite(joint.GetSwingAxis()));
}

void CheckConfigurable(ConfigurableJoint& joint)
{
    CheckJointBase(joint);
    // Walks every motion axis by index. The cast to float lets the range helper serve for the
    // small values 0 to 2, which a float holds exactly.
    for (int axis = 0; axis < ConfigurableJoint::kMotionAxisCount; ++axis)
        FUZZ_CHECK(Within(float(joint.GetMotion(ConfigurableJoint::MotionAxis(axis))), 0.0f, 2.0f));
    FUZZ_CHECK(joint.GetProjectionMode() >= 0 && joint.GetProjectionMode() <= 2);
    // Same shape as the swing rule: zero is allowed, but a nonzero limit must be at least 0.001,
    // so 0.0005 fails.
    FUZZ_CHECK(joint.GetLinearLimit().limit == 0.0f || Within(joint.GetLinearLimit().limit, 0.001f, kJointMaxValue));
    FUZZ_CHECK(SwingWithin(joint.GetAngularYLimit()) && SwingWithin(joint.GetAngularZLimit()));
    FUZZ_CHECK(Within(joint.GetLowAngularXLimit().limit, -177.0f, joint.GetHighAngularXLimit().limit));
    for (int drive = 0; drive < ConfigurableJoint::kDriveCount; ++drive)
        FUZZ_CHECK(Within(joint.GetDrive(ConfigurableJoint::DriveIndex(drive)).maximumForce, 0.0f, kJointMaxValue));
    // Only finiteness is required of the rotation; a quaternion that is zero or not of unit length
    // still passes.
    const Quaternionf& q = joint.GetTargetRotation();
    FUZZ_CHECK(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
    FUZZ_CHECK(Finite(joint.GetTargetPosition()) && Finite(joint.GetSecondaryAxis()));
}

void CheckMeshCollider(MeshCollider& collider)
{
    // The upper bound is the float just below the largest finite one, so both that largest float
    // and infinity fail. The lower bound keeps out zero and negative widths.
    FUZZ_CHECK(collider.GetSkinWidth() >= 1e-20f && collider.GetSkinWidth() <= 3.40282326e38f);
}

// The values reach the kit only through the controller's description, which
// the kit checks; the read and the rewrite are the property here.
void CheckCharacterController(CharacterController&) {}

// The awake step's settings pass clamps what a file stored.
void CheckCloth(Cloth& cloth)
{
    // Has to come before the getters: it brings the stored values into range, and without it the
    // checks below would see whatever the data held.
    cloth.ApplySettings();
    FUZZ_CHECK(Within(cloth.GetStretchingStiffness(), 0.0f, 1.0f) && Within(cloth.GetBendingStiffness(), 0.0f, 1.0f));
    FUZZ_CHECK(Within(cloth.GetDamping(), 0.0f, 1.0f) && Within(cloth.GetFriction(), 0.0f, 1.0f));
    FUZZ_CHECK(cloth.GetCollisionMassScale() >= 0.0f && cloth.GetSleepThreshold() >= 0.0f);
    // Demands at least one, so zero, negative and NaN frequencies all fail.
    FUZZ_CHECK(cloth.GetSolverFrequency() >= 1.0f);
}

// All five numbers of the curve must be finite; their order and sign are left open.
bool FiniteCurve(const WheelFrictionCurve& c)
{
    return std::isfinite(c.extremumSlip) && std::isfinite(c.extremumValue) && std::isfinite(c.asymptoteSlip) &&
           std::isfinite(c.asymptoteValue) && std::isfinite(c.stiffness);
}

void CheckWheel(WheelCollider& wheel)
{
    FUZZ_CHECK(Finite(wheel.GetCenter()));
    FUZZ_CHECK(std::isfinite(wheel.GetRadius()) && wheel.GetRadius() >= 0.0f);
    FUZZ_CHECK(std::isfinite(wheel.GetSuspensionDistance()) && wheel.GetSuspensionDistance() >= 0.0f);
    FUZZ_CHECK(std::isfinite(wheel.GetForceAppPointDistance()));
    FUZZ_CHECK(std::isfinite(wheel.GetMass()) && wheel.GetMass() >= 1e-5f);
    FUZZ_CHECK(std::isfinite(wheel.GetWheelDampingRate()) && wheel.GetWheelDampingRate() >= 0.001f);
    const JointSpring& spring = wheel.GetSuspensionSpring();
    FUZZ_CHECK(std::isfinite(spring.spring) && std::isfinite(spring.damper));
    // The suspension's target lies in 0 to 1, while the hinge's field of the same name runs from
    // -180 to 180.
    FUZZ_CHECK(Within(spring.targetPosition, 0.0f, 1.0f));
    FUZZ_CHECK(FiniteCurve(wheel.GetForwardFriction()) && FiniteCurve(wheel.GetSidewaysFriction()));
}

// One tree for each class, indexed by the class number from the mode byte. The slots start null
// and are filled by the initializer below; the fuzz entry point dereferences its slot without a
// null test, so no index may be left out.
TypeTree* s_Trees[kPhysicsClassCount] = {};
} // namespace

// The comma operator runs these left to right, so Initialize finishes before the first tree is
// made. The inner parentheses keep the whole list a single macro argument; without them the
// preprocessor would split it at the commas. Each index must match the case of the same class in
// the switch.
FUZZ_INITIALIZER((fuzzobjects::Initialize(), s_Trees[0] = MakeClassTypeTree<PhysicsManager>(),
                  s_Trees[1] = MakeClassTypeTree<Rigidbody>(), s_Trees[2] = MakeClassTypeTree<BoxCollider>(),
                  s_Trees[3] = MakeClassTypeTree<SphereCollider>(), s_Trees[4] = MakeClassTypeTree<CapsuleCollider>(),
                  s_Trees[5] = MakeClassTypeTree<PhysicMaterial>(), s_Trees[6] = MakeClassTypeTree<HingeJoint>(),
                  s_Trees[7] = MakeClassTypeTree<SpringJoint>(), s_Trees[8] = MakeClassTypeTree<FixedJoint>(),
                  s_Trees[9] = MakeClassTypeTree<CharacterJoint>(),
                  s_Trees[10] = MakeClassTypeTree<ConfigurableJoint>(), s_Trees[11] = MakeClassTypeTree<MeshCollider>(),
                  s_Trees[12] = MakeClassTypeTree<CharacterController>(), s_Trees[13] = MakeClassTypeTree<Cloth>(),
                  s_Trees[14] = MakeClassTypeTree<WheelCollider>()))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    // The mode byte has to be taken before the rest, or it would end up in the object's data.
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();
    // A mode of 0x61 gives 6, the hinge joint, and 0xF0 gives 15, which wraps to 0, the manager.
    // The result is therefore within the table for any byte.
    const int which = ((mode >> 4) & 15) % kPhysicsClassCount;
    const TypeTree& tree = *s_Trees[which];
    // Each case must name the class whose tree sits at that index and the check written for it; a
    // mismatched tree would describe another class's layout.
    switch (which)
    {
    case 0:
        ReadCheckAndRewrite<PhysicsManager>(tree, stored, mode, CheckManager);
        break;
    case 1:
        ReadCheckAndRewrite<Rigidbody>(tree, stored, mode, CheckRigidbody);
        break;
    case 2:
        ReadCheckAndRewrite<BoxCollider>(tree, stored, mode, CheckBox);
        break;
    case 3:
        ReadCheckAndRewrite<SphereCollider>(tree, stored, mode, CheckSphere);
        break;
    case 4:
        ReadCheckAndRewrite<CapsuleCollider>(tree, stored, mode, CheckCapsule);
        break;
    case 5:
        ReadCheckAndRewrite<PhysicMaterial>(tree, stored, mode, CheckMaterial);
        break;
    case 6:
        ReadCheckAndRewrite<HingeJoint>(tree, stored, mode, CheckHinge);
        break;
    case 7:
        ReadCheckAndRewrite<SpringJoint>(tree, stored, mode, CheckSpring);
        break;
    case 8:
        ReadCheckAndRewrite<FixedJoint>(tree, stored, mode, CheckFixed);
        break;
    case 9:
        ReadCheckAndRewrite<CharacterJoint>(tree, stored, mode, CheckCharacter);
        break;
    case 10:
        ReadCheckAndRewrite<ConfigurableJoint>(tree, stored, mode, CheckConfigurable);
        break;
    case 11:
        ReadCheckAndRewrite<MeshCollider>(tree, stored, mode, CheckMeshCollider);
        break;
    case 12:
        ReadCheckAndRewrite<CharacterController>(tree, stored, mode, CheckCharacterController);
        break;
    case 13:
        ReadCheckAndRewrite<Cloth>(tree, stored, mode, CheckCloth);
        break;
    // Reached only for 14, since the modulo leaves no other value without a case.
    default:
        ReadCheckAndRewrite<WheelCollider>(tree, stored, mode, CheckWheel);
        break;
    }
    // libFuzzer expects 0 from an input that ran normally.
    return 0;
}

namespace
{
// The seeds of one object for each reader, the class in the mode's high bits.
void SeedClass(const std::filesystem::path& folder, const char* name, int which, Object& object)
{
    // The object is written once, and all four seeds come from these bytes, either as they are or
    // swapped.
    const std::vector<uint8_t> native = Write(object);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(object, tree, 0);
    TreeSwapper swapper(native);
    // The swapper needs the tree to tell where each field starts and how wide it is. If the walk
    // fails, the native bytes stand in, so the swapped seeds are still produced.
    const std::vector<uint8_t> swapped = swapper.Run(tree) ? swapper.Result() : native;
    // The position is the reader's bit pattern: bit 0 for converting, bit 1 for swapped.
    // Reordering these would give seeds names that disagree with their mode.
    const char* const suffixes[] = {"-binary", "-converting", "-swapped", "-converting-swapped"};
    // Readers 2 and 3 have bit 1 set and get the swapped bytes. The mode is built the way the
    // entry point splits it: reader 3 of class 13 gives 3 | 208 = 211, or 0xD3, and the largest,
    // 227, still fits a byte.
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
    // The number passed here and in each later call must be the class's index in the switch, or
    // the seed would be read as a different class. The name starts the seed's name and should
    // differ between classes.
    SeedClass(folder, "manager", 0, *manager.object);
    TypedObjectHolder<Rigidbody> body;
    body.object->SetMass(4.0f);
    body.object->SetConstraints(kFreezeRotation);
    // The highest mode the rigidbody check accepts.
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
    TypedObjectHolder<HingeJoint> hinge;
    hinge.object->SetLimits(JointLimits{-30.0f, 60.0f, 0.1f, 0.5f, 2.0f});
    hinge.object->SetUseLimits(true);
    hinge.object->SetMotor(JointMotor{90.0f, 10.0f, 1});
    SeedClass(folder, "hinge", 6, *hinge.object);
    TypedObjectHolder<SpringJoint> spring;
    spring.object->SetMaxDistance(2.0f);
    spring.object->SetSpring(50.0f);
    SeedClass(folder, "spring", 7, *spring.object);
    TypedObjectHolder<FixedJoint> fixedJoint;
    fixedJoint.object->SetBreakForce(5.0f);
    SeedClass(folder, "fixed", 8, *fixedJoint.object);
    TypedObjectHolder<CharacterJoint> character;
    character.object->SetSwing1Limit(SoftJointLimit{30.0f, 0.2f, 0.0f});
    character.object->SetProjectionAngle(90.0f);
    SeedClass(folder, "character", 9, *character.object);
    TypedObjectHolder<ConfigurableJoint> configurable;
    configurable.object->SetMotion(ConfigurableJoint::kX, kJointMotionLimited);
    configurable.object->SetLinearLimit(SoftJointLimit{0.5f, 0.0f, 0.1f});
    configurable.object->SetDrive(ConfigurableJoint::kSlerpDrive, JointDrive{10.0f, 1.0f, 100.0f});
    configurable.object->SetSwapBodies(true);
    SeedClass(folder, "configurable", 10, *configurable.object);
    TypedObjectHolder<MeshCollider> meshCollider;
    meshCollider.object->SetConvex(true);
    meshCollider.object->SetInflateMesh(true);
    meshCollider.object->SetSkinWidth(0.05f);
    SeedClass(folder, "mesh-collider", 11, *meshCollider.object);
    TypedObjectHolder<CharacterController> controller;
    controller.object->SetHeight(1.8f);
    controller.object->SetStepOffset(0.4f);
    controller.object->SetSlopeLimit(60.0f);
    controller.object->SetCenter(Vector3f(0.0f, 0.9f, 0.0f));
    SeedClass(folder, "character-controller", 12, *controller.object);
    TypedObjectHolder<Cloth> cloth;
    cloth.object->SetBendingStiffness(0.5f);
    cloth.object->SetSolverFrequency(60.0f);
    cloth.object->SetExternalAcceleration(Vector3f(1.0f, 0.0f, 0.0f));
    dynamic_array<PPtr<CapsuleCollider>> capsules(kMemTempAlloc);
    // The references are built from bare ids and have no tie to the capsule and sphere objects
    // above. They give the arrays an element each, so the seeds hold array data and not just empty
    // lists.
    capsules.push_back(PPtr<CapsuleCollider>::FromInstanceID(12));
    cloth.object->SetCapsuleColliders(capsules);
    dynamic_array<ClothSphereColliderPair> pairs(kMemTempAlloc);
    pairs.push_back({PPtr<SphereCollider>::FromInstanceID(14), PPtr<SphereCollider>::FromInstanceID(16)});
    cloth.object->SetSphereColliders(pairs);
    SeedClass(folder, "cloth", 13, *cloth.object);
    TypedObjectHolder<WheelCollider> wheel;
    wheel.object->SetRadius(0.35f);
    wheel.object->SetSuspensionSpring(JointSpring{20000.0f, 2000.0f, 0.25f});
    // Starts from the default curve so the other fields keep their default values and only the
    // stiffness differs.
    WheelFrictionCurve grip = DefaultSidewaysFriction();
    grip.stiffness = 2.0f;
    wheel.object->SetSidewaysFriction(grip);
    // Index 14 lands in the switch's default branch, with mode bytes 224 to 227 for the four
    // readers.
    SeedClass(folder, "wheel", 14, *wheel.object);
}
FUZZ_SEEDS(SeedPhysicsComponents)
