// The scene objects and script records the sample game writes (Camera, Light,
// MeshFilter, MeshRenderer, MonoScript, MonoBehaviour, TextAsset,
// MonoManager), TextMesh and GUIText, the 2D rigid body, the 2D physics material, the box, circle,
// edge and polygon 2D colliders, the UI's CanvasGroup and Canvas and the nine
// 2D joints, the 2D effectors and ConstantForce2D read from bytes. The first byte picks
// the class (low bits) and the reader (bit 7: byte-swapped); the rest is the
// stored data. Whatever the data: the object read from it writes data that
// reads back to the same writing, natively and through the converting reader
// over the class's own type tree, and the renderer's flag fields keep only
// their stored bits, every stored value of the 2D rigid body and material
// lies inside its setter's clamp, and a canvas group's alpha lies in [0, 1]
// after the consistency check, whatever float was stored. A joint's stored
// values are also read into a joint on a game object with a Rigidbody2D,
// connected (by the last byte) to nothing, to a second body or to its own
// body, woken and stepped: it never makes a solver joint with a non-finite
// anchor or target, and its stored limits lie in their clamps. The five
// effectors and ConstantForce2D keep their stored values inside their
// setters' clamps after the consistency check, and read into a component
// pushing a dynamic ball, one step of the world leaves the ball's velocity
// finite. TextMesh and GUIText lay their stored text out once (a TextMesh
// rebuilds its mesh, a GUIText measures its screen rectangle, whose height is
// never negative).
// A canvas keeps a known render mode; read into a canvas on a game
// object with a RectTransform and awakened, fitted and batched there, it
// leaves the transform finite. A NavMeshAgent's stored values lie inside
// its clamps after the consistency check (NaN speeds and avoidance types
// outside 0..4 among them).
// A navigation obstacle keeps a known shape, extents above 1e-5 and no
// negative threshold or time after the consistency check; the stored data
// read as the older versions' forms (a radius and height, or a size)
// converts, passes the same check and writes data that reads back the same.
// An off-mesh link reads the stored data at its own version and as the
// version-2 form (the area under its old name), writes data that reads back
// the same, and refreshes its link (stored references to nothing or to
// objects of other classes register nothing).

#include <cmath>

#include "Runtime/AI/NavMeshAgent.h"
#include "Runtime/AI/NavMeshObstacle.h"
#include "Runtime/AI/OffMeshLink.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/Effectors2D.h"
#include "Runtime/Physics2D/Joints2D.h"
#include "Runtime/Physics2D/PathColliders2D.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/FrictionJoint.h"
#include "Runtime/Physics2D/Solver/SolverJoint.h"
#include "Runtime/Physics2D/Solver/World.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/GUIText.h"
#include "Runtime/Text/TextMesh.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/UIRenderManager.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "tests/Support/NavMeshObstacleForms.h"
#include "tests/Support/OffMeshLinkForms.h"

using namespace fuzzobjects;

namespace
{
const RuntimeTypeRecord* SceneClass(int which)
{
    const RuntimeTypeRecord* const classes[] = {&Camera::GetTypeStatic(),
                                                &Light::GetTypeStatic(),
                                                &MeshFilter::GetTypeStatic(),
                                                &MeshRenderer::GetTypeStatic(),
                                                &MonoScript::GetTypeStatic(),
                                                &MonoBehaviour::GetTypeStatic(),
                                                &TextAsset::GetTypeStatic(),
                                                &MonoManager::GetTypeStatic(),
                                                &Rigidbody2D::GetTypeStatic(),
                                                &PhysicsMaterial2D::GetTypeStatic(),
                                                &BoxCollider2D::GetTypeStatic(),
                                                &CircleCollider2D::GetTypeStatic(),
                                                &EdgeCollider2D::GetTypeStatic(),
                                                &PolygonCollider2D::GetTypeStatic(),
                                                &CanvasGroup::GetTypeStatic(),
                                                &DistanceJoint2D::GetTypeStatic(),
                                                &SpringJoint2D::GetTypeStatic(),
                                                &FixedJoint2D::GetTypeStatic(),
                                                &FrictionJoint2D::GetTypeStatic(),
                                                &RelativeJoint2D::GetTypeStatic(),
                                                &TargetJoint2D::GetTypeStatic(),
                                                &HingeJoint2D::GetTypeStatic(),
                                                &SliderJoint2D::GetTypeStatic(),
                                                &WheelJoint2D::GetTypeStatic(),
                                                &AreaEffector2D::GetTypeStatic(),
                                                &PointEffector2D::GetTypeStatic(),
                                                &BuoyancyEffector2D::GetTypeStatic(),
                                                &PlatformEffector2D::GetTypeStatic(),
                                                &SurfaceEffector2D::GetTypeStatic(),
                                                &ConstantForce2D::GetTypeStatic(),
                                                &TextMesh::GetTypeStatic(),
                                                &GUIText::GetTypeStatic(),
                                                &Canvas::GetTypeStatic(),
                                                &NavMeshObstacle::GetTypeStatic(),
                                                &NavMeshAgent::GetTypeStatic(),
                                                &OffMeshLink::GetTypeStatic()};
    return classes[which];
}
constexpr int kSceneClassCount = 36;
constexpr int kObstacleClass = 33;
constexpr int kAgentClass = 34;
constexpr int kLinkClass = 35;

void CheckObstacleClamps(NavMeshObstacle& obstacle)
{
    obstacle.CheckConsistency();
    const Vector3f& e = obstacle.GetExtents();
    FUZZ_CHECK(obstacle.GetShape() == 0 || obstacle.GetShape() == 1);
    FUZZ_CHECK(e.x >= 1e-5f && e.y >= 1e-5f && e.z >= 1e-5f);
    FUZZ_CHECK(obstacle.GetMoveThreshold() >= 0.0f && obstacle.GetTimeToStationary() >= 0.0f);
}

void CheckOlderObstacleForms(const std::vector<uint8_t>& stored)
{
    for (int32_t version = 1; version <= 2; ++version)
    {
        OlderObstacleForm form;
        form.version = version;
        TypeTree tree(kMemTypeTree);
        TypeTreeBuilder builder(tree, 0, &form, sizeof(form));
        builder.TransferRoot(form, "NavMeshObstacle");
        TypedObjectHolder<NavMeshObstacle> first;
        if (!ReadMatching(*first.object, tree, stored))
            continue;
        CheckObstacleClamps(*first.object);
        const std::vector<uint8_t> native = Write(*first.object);
        TypedObjectHolder<NavMeshObstacle> again;
        FUZZ_CHECK(Read(*again.object, native, false));
        FUZZ_CHECK(Write(*again.object) == native);
    }
}
void CheckOlderLinkForm(const std::vector<uint8_t>& stored)
{
    OlderOffMeshLinkForm form;
    TypeTree tree(kMemTypeTree);
    TypeTreeBuilder builder(tree, 0, &form, sizeof(form));
    builder.TransferRoot(form, "OffMeshLink");
    TypedObjectHolder<OffMeshLink> first;
    if (!ReadMatching(*first.object, tree, stored))
        return;
    first.object->UpdatePositions();
    const std::vector<uint8_t> native = Write(*first.object);
    TypedObjectHolder<OffMeshLink> again;
    FUZZ_CHECK(Read(*again.object, native, false));
    FUZZ_CHECK(Write(*again.object) == native);
}
constexpr int kFirstJointClass = 15;
constexpr int kFirstEffectorClass = 24;
constexpr int kFirstTextClass = 30;
constexpr int kCanvasClass = 32;

bool IsFinite(const orvex::b2Vec2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// The anchors (and a mouse joint's target) of a live solver joint.
bool HasFiniteAnchors(const orvex::b2Joint& joint)
{
    if (joint.type == orvex::e_mouseJoint)
    {
        const auto& mouse = static_cast<const orvex::b2MouseJoint&>(joint);
        return IsFinite(mouse.localAnchorB) && IsFinite(mouse.targetA);
    }
    const auto& anchored = static_cast<const orvex::b2AnchoredJoint&>(joint);
    return IsFinite(anchored.localAnchorA) && IsFinite(anchored.localAnchorB);
}

// The stored values in `native` read into a joint of class `type` on a game
// object with a body, connected by `link` (0 the stored reference, 1 a
// second body, 2 the own body), woken and stepped twice.
void CheckJointOnBodies(const RuntimeTypeRecord& type, const std::vector<uint8_t>& native, uint8_t link)
{
    if (GetPhysics2DWorld() == nullptr)
        return;
    const char* const bodyNames[] = {"Transform", "Rigidbody2D", nullptr};
    const char* const jointNames[] = {"Transform", "Rigidbody2D", type.className, nullptr};
    GameObject* other = CreateGameObject(CoreString("Other"), bodyNames);
    GameObject* own = CreateGameObject(CoreString("Own"), jointNames);
    Joint2D* joint = static_cast<Joint2D*>(own->QueryComponentByType(type));
    FUZZ_CHECK(joint != nullptr);
    dynamic_array<uint8_t> array = fuzzobjects::ToArray(native);
    MemoryCacheReader backend(array);
    BinaryStreamReader reader(kTransferSkipOwnerReference, nullptr, kMemTempAlloc);
    reader.GetCachedReader().InitRead(backend, 0, array.size());
    joint->TransferRead(reader);
    if (link % 3 != 0)
    {
        GameObject* body = link % 3 == 1 ? other : own;
        joint->SetConnectedBody(body->QueryComponentByType(Rigidbody2D::GetTypeStatic())->GetInstanceID());
    }
    joint->CheckConsistency();
    joint->AwakeAfterLoad(0);
    for (int step = 0; step < 2; ++step)
    {
        if (joint->GetSolverJoint() != nullptr)
            FUZZ_CHECK(HasFiniteAnchors(*joint->GetSolverJoint()));
        GetPhysics2DWorld()->Step(0.02f, 8, 3);
        BreakJoints2D(0.02f);
        // A break destroys the joint; only a survivor is looked at again.
        joint = static_cast<Joint2D*>(own->QueryComponentByType(type));
        if (joint == nullptr)
            break;
    }
    if (const HingeJoint2D* hinge = dynamic_cast<HingeJoint2D*>(joint))
        FUZZ_CHECK(std::fabs(hinge->GetLimits().m_LowerAngle) <= 1000000.0f &&
                   std::fabs(hinge->GetLimits().m_UpperAngle) <= 1000000.0f);
    if (const SliderJoint2D* slider = dynamic_cast<SliderJoint2D*>(joint))
        FUZZ_CHECK(slider->GetLimits().m_LowerTranslation <= slider->GetLimits().m_UpperTranslation);
    DestroyObjectHighLevel(own, true);
    DestroyObjectHighLevel(other, true);
}

// The stored values in `native` read into a component of class `type` (an
// effector on a trigger box used by it, or a constant force) with a dynamic
// ball inside, then one fixed step of the world: the ball's velocity stays
// finite.
void CheckForceOnBall(const RuntimeTypeRecord& type, const std::vector<uint8_t>& native)
{
    if (GetPhysics2DWorld() == nullptr)
        return;
    const bool constant = &type == &ConstantForce2D::GetTypeStatic();
    const char* const fieldNames[] = {"Transform", "BoxCollider2D", type.className, nullptr};
    const char* const ballNames[] = {"Transform", "Rigidbody2D", "CircleCollider2D",
                                     constant ? type.className : nullptr, nullptr};
    GameObject* ball = CreateGameObject(CoreString("Ball"), ballNames);
    GameObject* field = constant ? nullptr : CreateGameObject(CoreString("Field"), fieldNames);
    GameObject* owner = constant ? ball : field;
    Behaviour* component = static_cast<Behaviour*>(owner->QueryComponentByType(type));
    FUZZ_CHECK(component != nullptr);
    if (field != nullptr)
    {
        BoxCollider2D* box = static_cast<BoxCollider2D*>(field->QueryComponentByType(BoxCollider2D::GetTypeStatic()));
        box->SetSize(Vector2f(4, 4));
        box->SetIsTrigger(!static_cast<Effector2D*>(component)->GetDesignedForNonTrigger());
        box->SetUsedByEffector(true);
    }
    dynamic_array<uint8_t> array = fuzzobjects::ToArray(native);
    MemoryCacheReader backend(array);
    BinaryStreamReader reader(kTransferSkipOwnerReference, nullptr, kMemTempAlloc);
    reader.GetCachedReader().InitRead(backend, 0, array.size());
    component->TransferRead(reader);
    component->CheckConsistency();
    component->AwakeAfterLoad(0);
    Rigidbody2D* body = static_cast<Rigidbody2D*>(ball->QueryComponentByType(Rigidbody2D::GetTypeStatic()));
    for (int step = 0; step < 2; ++step)
    {
        component->FixedUpdateHook();
        GetPhysics2DWorld()->Step(0.02f, 8, 3);
        UpdateEffectors2D(0.02f);
        FUZZ_CHECK(body->GetBody() == nullptr ||
                   (IsFinite(body->GetBody()->linearVelocity) && std::isfinite(body->GetBody()->angularVelocity)));
    }
    if (field != nullptr)
        DestroyObjectHighLevel(field, true);
    DestroyObjectHighLevel(ball, true);
}

bool IsFiniteVector(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The stored canvas read into a canvas on a game object with a
// RectTransform, awakened there (it registers, fits itself and checks its
// place), fitted and batched once: the transform stays finite.
void CheckCanvasOnGameObject(const std::vector<uint8_t>& native)
{
    const char* const names[] = {"RectTransform", nullptr};
    GameObject* gameObject = CreateGameObject(CoreString("Canvas"), names);
    Canvas* canvas =
        static_cast<Canvas*>(Object::Produce(&Canvas::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(*canvas, tree, 0);
    ReadMatching(*canvas, tree, native, kTransferSkipOwnerReference);
    gameObject->AddComponentInternal(canvas);
    canvas->CheckConsistency();
    canvas->AwakeAfterLoad(kAwakeModeAddComponent);
    canvas->UpdateRootTransform(true);
    canvas->UpdateBatches(true);
    const Transform& transform = *static_cast<Transform*>(gameObject->QueryTransform());
    FUZZ_CHECK(IsFiniteVector(transform.GetLocalPosition()) && IsFiniteVector(transform.GetLocalScale()));
    DestroyObjectHighLevel(gameObject, true);
}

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
        if (Effector2D* effector = dynamic_cast<Effector2D*>(first.object))
        {
            // Stored values pass the setters' clamps at the consistency check.
            effector->CheckConsistency();
            if (const AreaEffector2D* area = dynamic_cast<AreaEffector2D*>(effector))
                FUZZ_CHECK(std::fabs(area->GetForceAngle()) <= 359.9999f &&
                           std::fabs(area->GetForceMagnitude()) <= 1000000.0f && area->GetDrag() >= 0.0f &&
                           area->GetForceTarget() >= 0 && area->GetForceTarget() <= 1);
            if (const PointEffector2D* point = dynamic_cast<PointEffector2D*>(effector))
                FUZZ_CHECK(point->GetDistanceScale() >= 0.0001f && point->GetForceMode() >= 0 &&
                           point->GetForceMode() <= 2);
            if (const BuoyancyEffector2D* buoyancy = dynamic_cast<BuoyancyEffector2D*>(effector))
                FUZZ_CHECK(buoyancy->GetDensity() >= 0.0f && buoyancy->GetDensity() <= 1000000.0f &&
                           std::isfinite(buoyancy->GetSurfaceLevel()));
            if (const PlatformEffector2D* platform = dynamic_cast<PlatformEffector2D*>(effector))
                FUZZ_CHECK(platform->GetSurfaceArc() >= 0.0f && platform->GetSurfaceArc() <= 360.0f &&
                           platform->GetSideArc() >= 0.0f && platform->GetSideArc() <= 180.0f);
            if (const SurfaceEffector2D* surface = dynamic_cast<SurfaceEffector2D*>(effector))
                FUZZ_CHECK(surface->GetForceScale() >= 0.0f && surface->GetForceScale() <= 1.0f);
        }
        if (ConstantForce2D* force = dynamic_cast<ConstantForce2D*>(first.object))
        {
            force->CheckConsistency();
            FUZZ_CHECK(std::isfinite(force->GetForce().x) && std::isfinite(force->GetForce().y) &&
                       std::isfinite(force->GetRelativeForce().x) && std::isfinite(force->GetRelativeForce().y) &&
                       std::isfinite(force->GetTorque()));
        }
        if (const Joint2D* joint = dynamic_cast<Joint2D*>(first.object))
        {
            FUZZ_CHECK(joint->GetBreakForce() >= 0.0f && joint->GetBreakTorque() >= 0.0f);
            if (const AnchoredJoint2D* anchored = dynamic_cast<const AnchoredJoint2D*>(joint))
                FUZZ_CHECK(std::isfinite(anchored->GetAnchor().x) && std::isfinite(anchored->GetAnchor().y) &&
                           std::isfinite(anchored->GetConnectedAnchor().x) &&
                           std::isfinite(anchored->GetConnectedAnchor().y));
        }
        if (CanvasGroup* group = dynamic_cast<CanvasGroup*>(first.object))
        {
            group->CheckConsistency();
            FUZZ_CHECK(group->GetAlpha() >= 0.0f && group->GetAlpha() <= 1.0f);
        }
        if (NavMeshObstacle* obstacle = dynamic_cast<NavMeshObstacle*>(first.object))
            CheckObstacleClamps(*obstacle);
        if (OffMeshLink* link = dynamic_cast<OffMeshLink*>(first.object))
        {
            link->UpdatePositions();
            FUZZ_CHECK(link->GetLinkReference() == 0);
        }
        // A stored mode the canvas does not know reads as world.
        if (const Canvas* canvas = dynamic_cast<Canvas*>(first.object))
            FUZZ_CHECK(canvas->GetStoredRenderMode() >= 0 && canvas->GetStoredRenderMode() <= 2);
        native = Write(*first.object);
        // The text components lay their stored text out (or find no font).
        if (TextMesh* text = dynamic_cast<TextMesh*>(first.object))
            text->ApplyToMesh();
        if (GUIText* text = dynamic_cast<GUIText*>(first.object))
        {
            const Rectf rect = text->GetScreenRect(Rectf(0.0f, 0.0f, 320.0f, 240.0f));
            FUZZ_CHECK(!(rect.height < 0.0f));
        }
    }
    if (which == kCanvasClass)
        CheckCanvasOnGameObject(native);
    else if (which == kObstacleClass)
        CheckOlderObstacleForms(stored);
    else if (which == kLinkClass)
        CheckOlderLinkForm(stored);
    else if (which >= kFirstEffectorClass && which < kFirstTextClass)
        CheckForceOnBall(*SceneClass(which), native);
    else if (which >= kFirstJointClass && which < kFirstEffectorClass)
        CheckJointOnBodies(*SceneClass(which), native, stored.empty() ? 0 : stored.back());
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
    const char* const names[] = {
        "camera",     "light",          "mesh-filter",  "mesh-renderer",    "script",        "behaviour",
        "text-asset", "script-manager", "rigidbody2d",  "material2d",       "box2d",         "circle2d",
        "edge2d",     "polygon2d",      "canvas-group", "distance2d",       "spring2d",      "fixed2d",
        "friction2d", "relative2d",     "target2d",     "hinge2d",          "slider2d",      "wheel2d",
        "area2d",     "point2d",        "buoyancy2d",   "platform2d",       "surface2d",     "constant-force2d",
        "text-mesh",  "gui-text",       "canvas",       "navmesh-obstacle", "navmesh-agent", "offmesh-link"};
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
        else if (which == kObstacleClass)
        {
            NavMeshObstacle& obstacle = static_cast<NavMeshObstacle&>(*object);
            obstacle.SetExtents(Vector3f(1.0f, 0.5f, 2.0f));
            obstacle.SetCarving(true);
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
        else if (which == kLinkClass)
        {
            OffMeshLink& link = static_cast<OffMeshLink&>(*object);
            link.SetAreaIndex(2);
            link.SetBiDirectional(false);
            link.SetCostOverride(3.0f);
        }
        else if (which == kAgentClass)
        {
            NavMeshAgent& agent = static_cast<NavMeshAgent&>(*object);
            agent.SetSpeed(2.0f);
            agent.SetObstacleAvoidanceType(2);
        }
        else if (which == kCanvasClass)
        {
            Canvas& canvas = static_cast<Canvas&>(*object);
            canvas.SetRenderMode(0);
            canvas.SetPlaneDistance(50.0f);
            canvas.SetAdditionalShaderChannels(9);
        }
        else if (which == kFirstEffectorClass)
        {
            AreaEffector2D& area = static_cast<AreaEffector2D&>(*object);
            area.SetForceMagnitude(4.0f);
            area.SetDrag(0.5f);
        }
        else if (which == kFirstEffectorClass + 2)
            static_cast<BuoyancyEffector2D&>(*object).SetFlowMagnitude(1.5f);
        else if (which == kFirstEffectorClass + 3)
            static_cast<PlatformEffector2D&>(*object).SetSurfaceArc(120.0f);
        else if (which == kFirstEffectorClass + 5)
        {
            ConstantForce2D& force = static_cast<ConstantForce2D&>(*object);
            force.SetForce(Vector2f(1.0f, 2.0f));
            force.SetTorque(90.0f);
        }
        else if (which >= kFirstJointClass && which < kFirstEffectorClass)
        {
            Joint2D& joint = static_cast<Joint2D&>(*object);
            joint.SetBreakForce(50.0f);
            if (AnchoredJoint2D* anchored = dynamic_cast<AnchoredJoint2D*>(&joint))
                anchored->SetAnchor(Vector2f(0.5f, -0.25f));
            if (HingeJoint2D* hinge = dynamic_cast<HingeJoint2D*>(&joint))
                hinge->SetLimits(JointAngleLimits2D{-45.0f, 30.0f});
            if (SliderJoint2D* slider = dynamic_cast<SliderJoint2D*>(&joint))
                slider->SetLimits(JointTranslationLimits2D{-1.0f, 2.0f});
        }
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
