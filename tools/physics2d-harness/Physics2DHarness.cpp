// The 2D components' harness, its modes.
//
// --composite builds the composite-collider fixture scenes through the
// components (game objects, a Rigidbody2D with a CompositeCollider2D, merged
// box and polygon colliders on children) and prints the composite's merged
// paths, one line a path:
//   <scene> path <x0> <y0> <x1> <y1> ...
// composite_outline_check.py compares their area with the union of the same
// inputs computed by shapely.
//
// --pyramid steps a 10-box pyramid on an edge collider with one trigger box
// in its way for 500 fixed steps of 0.02 s, twice from scratch, and prints
// per run the FNV-1a hash of every box's final pose bits followed by the log
// of the 2D messages a native receiver on every box heard, each step's in
// name order ("run <n> hash <hex> messages <count>"); the world is made anew
// between the runs, and the check compares both runs with the committed
// constant.
//
// --fall drops a body from y = 10 (gravity scale 2, linear drag 0.5,
// interpolation on) with a kinematic child 1 to its right and prints, for
// each of 100 fixed steps of 0.02 s followed by an interpolation at half a
// step later, "step <n> <body y> <body vy> <child y> <interpolated y>";
// fall_check.py integrates the same fall in numpy.
//
// --joints steps a hinge chain of five links hanging from the ground at the
// origin (limits -45 to 45 degrees, the third link's joint breakable by
// torque), a body on a slider with translation limits along a slope, and a
// box riding a motor-driven wheel on an edge ground, for 300 fixed steps of
// 0.02 s. Each step prints "step <n>", then one line a body
// ("<name> <x> <y> <angle radians>"), the slider's "translation <value>", and
// a receiver on every jointed body logs "break <n> <name>" for each
// "OnJointBreak2D" it hears; joints_check.py compares the log with the
// committed one and checks the limits from the poses alone.
//
// --effectors steps, for 400 fixed steps of 0.02 s, a ball launched up
// through a one-way platform, a box on a surface effector of speed 2 and
// force scale 1, and a circle of density 1 dropped into a buoyancy effector
// of density 2, printing each step "step <n>" and one line a body
// ("<name> <x> <y> <vx> <vy>"); effectors_check.py compares the log with the
// committed one and checks the three end states from it alone.
//
// --write <file> <class> writes a Physics2DSettings or a Rigidbody2D with a
// few fields set through the tools' serialized-file writer; --rewrite <in>
// <out> loads path id 1 of <in> through the persistent object store and
// writes it again (stored_form_check.py compares the two files byte by byte
// and reads the fields back with serialized_dump.py).
//
// Scenes (body at the origin, unrotated):
//   boxes: unit boxes at (0, 0) and (0.5, 0.5), and a 1 x 0.5 box at (1.5, 0)
//          turned 30 degrees;
//   ring:  a polygon of a 4 x 4 square at (3, 3) around a 2 x 2 hole, and a
//          unit box at (3, 5) over the ring's top edge.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Physics2D/CompositeCollider2D.h"
#include "Runtime/Physics2D/Effectors2D.h"
#include "Runtime/Physics2D/Joints2D.h"
#include "Runtime/Physics2D/PathColliders2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "tools/serialized/SerializedFileWriter.h"

// A component that logs the 2D messages its game object hears.
class MessageReceiver2D : public Component
{
public:
    MessageReceiver2D(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    ORVEX_DECLARE_CLASS(MessageReceiver2D, Component)
};
ORVEX_IMPLEMENT_UNLISTED_CLASS(MessageReceiver2D, 96301)

namespace
{
std::vector<std::string> s_Log;

template<const ScriptMessageId& Message>
void Heard(Object* receiver, int32_t, MessageData&)
{
    s_Log.push_back(std::string(static_cast<Component*>(receiver)->GetGameObjectPtr()->GetName()) + " " +
                    Message.GetName());
}

void RegisterReceiver(TypeRegistry& registry, void*)
{
    MessageReceiver2D::RegisterClass(registry);
}

void RegisterReceiverMessages(MessageHandler& handler, void*)
{
    const RuntimeTypeRecord& receiver = MessageReceiver2D::GetTypeStatic();
    handler.RegisterMessageCallback(receiver, kOnCollisionEnter2D, &Heard<kOnCollisionEnter2D>,
                                    &MessageParameterTypes::Collision2D);
    handler.RegisterMessageCallback(receiver, kOnCollisionExit2D, &Heard<kOnCollisionExit2D>,
                                    &MessageParameterTypes::Collision2D);
    handler.RegisterMessageCallback(receiver, kOnCollisionStay2D, &Heard<kOnCollisionStay2D>,
                                    &MessageParameterTypes::Collision2D);
    handler.RegisterMessageCallback(receiver, kOnTriggerEnter2D, &Heard<kOnTriggerEnter2D>,
                                    &BuiltinMessageClassTypes::Collider2D);
    handler.RegisterMessageCallback(receiver, kOnTriggerExit2D, &Heard<kOnTriggerExit2D>,
                                    &BuiltinMessageClassTypes::Collider2D);
    handler.RegisterMessageCallback(receiver, kOnTriggerStay2D, &Heard<kOnTriggerStay2D>,
                                    &BuiltinMessageClassTypes::Collider2D);
    handler.RegisterMessageCallback(receiver, kOnJointBreak2D, &Heard<kOnJointBreak2D>,
                                    &BuiltinMessageClassTypes::Joint2D);
}

Transform& TransformOf(GameObject& gameObject);
template<class T>
T& Get(GameObject& gameObject)
{
    return *static_cast<T*>(gameObject.QueryComponentByType(T::GetTypeStatic()));
}

uint64_t Fnv(uint64_t hash, const void* data, size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// One run of the pyramid scene: its hash and message count.
void RunPyramid(int run)
{
    s_Log.clear();
    std::vector<GameObject*> made;
    const char* groundNames[] = {"Transform", "EdgeCollider2D", nullptr};
    GameObject* ground = CreateGameObject(CoreString("Ground"), groundNames);
    made.push_back(ground);
    const Vector2f line[] = {{-10, 0}, {10, 0}};
    Get<EdgeCollider2D>(*ground).SetPoints(line, 2);
    const char* triggerNames[] = {"Transform", "BoxCollider2D", "MessageReceiver2D", nullptr};
    GameObject* trigger = CreateGameObject(CoreString("Trigger"), triggerNames);
    made.push_back(trigger);
    TransformOf(*trigger).SetPosition(Vector3f(0, 1.5f, 0));
    Get<BoxCollider2D>(*trigger).SetIsTrigger(true);
    std::vector<GameObject*> boxes;
    const char* boxNames[] = {"Transform", "Rigidbody2D", "BoxCollider2D", "MessageReceiver2D", nullptr};
    int index = 0;
    for (int row = 0; row < 4; ++row)
    {
        for (int column = 0; column < 4 - row; ++column)
        {
            char name[16];
            std::snprintf(name, sizeof(name), "Box%d", index++);
            GameObject* box = CreateGameObject(CoreString(name), boxNames);
            TransformOf(*box).SetPosition(
                Vector3f(float(column) * 1.05f - float(3 - row) * 0.525f, 0.5f + float(row) * 1.0f, 0));
            boxes.push_back(box);
            made.push_back(box);
        }
    }
    // The messages of one step go in name order: the pair records are kept
    // by instance identifier, which differs from run to run.
    std::vector<std::string> ordered;
    for (int step = 0; step < 500; ++step)
    {
        s_Log.clear();
        GetPhysics2DManagerPtr()->FixedUpdate();
        std::sort(s_Log.begin(), s_Log.end());
        ordered.insert(ordered.end(), s_Log.begin(), s_Log.end());
    }
    s_Log.swap(ordered);
    uint64_t hash = 1469598103934665603ull;
    for (GameObject* box : boxes)
    {
        Vector3f position;
        Quaternionf rotation;
        TransformOf(*box).GetPositionAndRotation(position, rotation);
        hash = Fnv(hash, &position, sizeof(position));
        hash = Fnv(hash, &rotation, sizeof(rotation));
    }
    for (const std::string& entry : s_Log)
        hash = Fnv(hash, entry.data(), entry.size() + 1);
    std::printf("run %d hash %016llx messages %zu\n", run, static_cast<unsigned long long>(hash), s_Log.size());
    for (GameObject* gameObject : made)
        DestroyObjectHighLevel(gameObject, true);
    // The emptied world is made anew, as after a scene unload.
    ResetEmptyWorldAfterSceneUnload(0);
}

void RunFall()
{
    const char* bodyNames[] = {"Transform", "Rigidbody2D", nullptr};
    GameObject* body = CreateGameObject(CoreString("Body"), bodyNames);
    TransformOf(*body).SetPosition(Vector3f(0, 10, 0));
    Rigidbody2D& rigidbody = Get<Rigidbody2D>(*body);
    rigidbody.SetGravityScale(2.0f);
    rigidbody.SetDrag(0.5f);
    rigidbody.SetInterpolation(kInterpolate);
    GameObject* child = CreateGameObject(CoreString("Child"), bodyNames);
    TransformOf(*child).SetParent(&TransformOf(*body));
    TransformOf(*child).SetPosition(Vector3f(1, 10, 0));
    Get<Rigidbody2D>(*child).SetBodyType(RigidbodyType2D::Kinematic);
    TimeManager* time = GetTimeManagerPtr();
    for (int step = 1; step <= 100; ++step)
    {
        time->SetFixedTime(double(step) * 0.02);
        GetPhysics2DManagerPtr()->FixedUpdate();
        const float y = TransformOf(*body).GetPosition().y;
        const float vy = rigidbody.GetVelocity().y;
        const float childY = TransformOf(*child).GetPosition().y;
        time->SetCurTime(double(step) * 0.02 + 0.01);
        GetPhysics2DManagerPtr()->Interpolate();
        std::printf("step %d %.9g %.9g %.9g %.9g\n", step, y, vy, childY, TransformOf(*body).GetPosition().y);
    }
}

void PrintPose(GameObject& gameObject)
{
    const Rigidbody2D& body = Get<Rigidbody2D>(gameObject);
    const Vector2f position = body.GetPosition();
    std::printf("%s %.9g %.9g %.9g\n", gameObject.GetName(), position.x, position.y,
                double(body.GetRotation()) * 0.017453292519943295);
}

void RunJoints()
{
    std::vector<GameObject*> bodies;
    const char* linkNames[] = {"Transform",    "Rigidbody2D",       "BoxCollider2D",
                               "HingeJoint2D", "MessageReceiver2D", nullptr};
    for (int i = 0; i < 5; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof(name), "Link%d", i);
        GameObject* link = CreateGameObject(CoreString(name), linkNames);
        TransformOf(*link).SetPosition(Vector3f(-float(i) - 0.5f, 0, 0));
        Get<BoxCollider2D>(*link).SetSize(Vector2f(0.9f, 0.2f));
        HingeJoint2D& hinge = Get<HingeJoint2D>(*link);
        hinge.SetAnchor(Vector2f(0.5f, 0));
        if (i > 0)
            hinge.SetConnectedBody(Get<Rigidbody2D>(*bodies.back()).GetInstanceID());
        JointAngleLimits2D limits;
        limits.m_LowerAngle = -45;
        limits.m_UpperAngle = 45;
        hinge.SetLimits(limits);
        if (i == 2)
            hinge.SetBreakTorque(10.0f);
        bodies.push_back(link);
    }
    const char* sliderNames[] = {"Transform",     "Rigidbody2D",       "BoxCollider2D",
                                 "SliderJoint2D", "MessageReceiver2D", nullptr};
    GameObject* sled = CreateGameObject(CoreString("Sled"), sliderNames);
    TransformOf(*sled).SetPosition(Vector3f(4, 0, 0));
    SliderJoint2D& slider = Get<SliderJoint2D>(*sled);
    slider.SetAutoConfigureAngle(false);
    slider.SetAngle(-30.0f);
    slider.SetConnectedAnchor(Vector2f(4, 0));
    JointTranslationLimits2D travel;
    travel.m_LowerTranslation = -1.5f;
    travel.m_UpperTranslation = 0.5f;
    slider.SetLimits(travel);
    bodies.push_back(sled);

    const char* groundNames[] = {"Transform", "EdgeCollider2D", nullptr};
    GameObject* ground = CreateGameObject(CoreString("Ground"), groundNames);
    const Vector2f line[] = {{-20, -10}, {40, -10}};
    Get<EdgeCollider2D>(*ground).SetPoints(line, 2);
    const char* wheelNames[] = {"Transform", "Rigidbody2D", "CircleCollider2D", nullptr};
    GameObject* wheel = CreateGameObject(CoreString("Wheel"), wheelNames);
    TransformOf(*wheel).SetPosition(Vector3f(8, -9.5f, 0));
    const char* carNames[] = {"Transform",    "Rigidbody2D",       "BoxCollider2D",
                              "WheelJoint2D", "MessageReceiver2D", nullptr};
    GameObject* car = CreateGameObject(CoreString("Car"), carNames);
    TransformOf(*car).SetPosition(Vector3f(8, -8.5f, 0));
    Get<BoxCollider2D>(*car).SetSize(Vector2f(2, 0.5f));
    // One wheel under the middle: the car is kept level.
    Get<Rigidbody2D>(*car).SetConstraints(kFreezeRotation2D);
    WheelJoint2D& axle = Get<WheelJoint2D>(*car);
    axle.SetAnchor(Vector2f(0, -1));
    axle.SetConnectedBody(Get<Rigidbody2D>(*wheel).GetInstanceID());
    JointMotor2D motor;
    motor.m_MotorSpeed = -180;
    motor.m_MaximumMotorForce = 30;
    axle.SetMotor(motor);
    bodies.push_back(car);
    bodies.push_back(wheel);

    TimeManager* time = GetTimeManagerPtr();
    for (int step = 1; step <= 300; ++step)
    {
        s_Log.clear();
        time->SetFixedTime(double(step) * 0.02);
        GetPhysics2DManagerPtr()->FixedUpdate();
        std::printf("step %d\n", step);
        for (const std::string& entry : s_Log)
        {
            const size_t at = entry.rfind(" OnJointBreak2D");
            if (at != std::string::npos && at + 15 == entry.size())
                std::printf("break %d %s\n", step, entry.substr(0, at).c_str());
        }
        for (GameObject* body : bodies)
            PrintPose(*body);
        std::printf("translation %.9g\n", double(slider.GetJointTranslation()));
    }
}

// A field of the effector class `effector` on a box collider of `size` at
// `position`, used by the effector.
GameObject& EffectorField(const char* name, const char* effector, const Vector3f& position, const Vector2f& size,
                          bool trigger)
{
    const char* names[] = {"Transform", "BoxCollider2D", effector, nullptr};
    GameObject* field = CreateGameObject(CoreString(name), names);
    TransformOf(*field).SetPosition(position);
    BoxCollider2D& box = Get<BoxCollider2D>(*field);
    box.SetSize(size);
    box.SetIsTrigger(trigger);
    box.SetUsedByEffector(true);
    return *field;
}

void RunEffectors()
{
    // A ball launched up through a one-way platform from below.
    EffectorField("Platform", "PlatformEffector2D", Vector3f(0, 0, 0), Vector2f(4, 0.5f), false);
    const char* ballNames[] = {"Transform", "Rigidbody2D", "CircleCollider2D", nullptr};
    GameObject* jumper = CreateGameObject(CoreString("Jumper"), ballNames);
    TransformOf(*jumper).SetPosition(Vector3f(0, -2, 0));
    Get<CircleCollider2D>(*jumper).SetRadius(0.25f);
    Get<Rigidbody2D>(*jumper).SetVelocity(Vector2f(0, 9));
    // A box on a conveyor at speed 2 with the full force scale.
    GameObject& belt = EffectorField("Belt", "SurfaceEffector2D", Vector3f(200, -30.5f, 0), Vector2f(400, 1), false);
    SurfaceEffector2D& surface = Get<SurfaceEffector2D>(belt);
    surface.SetSpeed(2);
    surface.SetForceScale(1);
    const char* boxNames[] = {"Transform", "Rigidbody2D", "BoxCollider2D", nullptr};
    GameObject* crate = CreateGameObject(CoreString("Crate"), boxNames);
    TransformOf(*crate).SetPosition(Vector3f(10, -29.5f, 0));
    Get<Rigidbody2D>(*crate).SetFreezeRotation(true);
    // A circle of density 1 dropped into water of density 2.
    GameObject& pool = EffectorField("Pool", "BuoyancyEffector2D", Vector3f(-20, -5, 0), Vector2f(10, 10), true);
    Get<BuoyancyEffector2D>(pool).SetSurfaceLevel(5);
    GameObject* buoy = CreateGameObject(CoreString("Buoy"), ballNames);
    TransformOf(*buoy).SetPosition(Vector3f(-20, 1, 0));
    Get<Rigidbody2D>(*buoy).SetUseAutoMass(true);

    TimeManager* time = GetTimeManagerPtr();
    for (int step = 1; step <= 400; ++step)
    {
        time->SetFixedTime(double(step) * 0.02);
        GetPhysics2DManagerPtr()->FixedUpdate();
        std::printf("step %d\n", step);
        for (GameObject* body : {jumper, crate, buoy})
        {
            const Vector3f p = TransformOf(*body).GetPosition();
            const Vector2f v = Get<Rigidbody2D>(*body).GetVelocity();
            std::printf("%s %.9g %.9g %.9g %.9g\n", body->GetName(), double(p.x), double(p.y), double(v.x),
                        double(v.y));
        }
    }
}

int WriteStored(const char* output, const char* className)
{
    Object* object = nullptr;
    if (std::strcmp(className, "Physics2DSettings") == 0)
    {
        Physics2DSettings* settings = static_cast<Physics2DSettings*>(
            Object::Produce(&Physics2DSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        settings->Reset();
        settings->SetGravity(Vector2f(0.5f, -20.0f));
        settings->SetVelocityIterations(6);
        settings->SetDefaultContactOffset(0.02f);
        settings->SetQueriesHitTriggers(false);
        settings->IgnoreLayerCollision(3, 5, true);
        object = settings;
    }
    else if (std::strcmp(className, "Rigidbody2D") == 0)
    {
        Rigidbody2D* body = static_cast<Rigidbody2D*>(
            Object::Produce(&Rigidbody2D::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        body->Reset();
        body->SetBodyType(RigidbodyType2D::Kinematic);
        body->SetMass(2.5f);
        body->SetGravityScale(-3.0f);
        body->SetInterpolation(kInterpolate);
        body->SetConstraints(kFreezePositionX2D | kFreezeRotation2D);
        object = body;
    }
    if (object == nullptr)
        return 2;
    SerializedFileWriter writer;
    writer.AddObject(*object, 1);
    const bool written = writer.WriteToFile(output);
    DestroyAndFreeObject(object);
    return written ? 0 : 1;
}

int RewriteStored(const char* input, const char* output)
{
    PlayerPersistentObjectStore* store = CreatePlayerPersistentObjectStore();
    Object* object = store->LoadObjectByInstanceID(store->GetInstanceIDFromPathAndPathID(input, 1));
    int result = 1;
    if (object != nullptr)
    {
        SerializedFileWriter writer;
        writer.AddObject(*object, 1);
        result = writer.WriteToFile(output) ? 0 : 1;
        DestroyAndFreeObject(object);
    }
    else
        std::fprintf(stderr, "no object at path id 1 of %s\n", input);
    DestroyPlayerPersistentObjectStore();
    return result;
}

Transform& TransformOf(GameObject& gameObject)
{
    return *static_cast<Transform*>(gameObject.QueryTransform());
}

GameObject& Make(const char* name, const char* component, Transform* parent, const Vector3f& position)
{
    const char* names[] = {"Transform", component, nullptr};
    GameObject* gameObject = CreateGameObject(CoreString(name), names);
    if (parent != nullptr)
        TransformOf(*gameObject).SetParent(parent);
    TransformOf(*gameObject).SetPosition(position);
    return *gameObject;
}

GameObject& MakeBody()
{
    const char* names[] = {"Transform", "Rigidbody2D", "CompositeCollider2D", nullptr};
    GameObject* body = CreateGameObject(CoreString("Body"), names);
    Get<Rigidbody2D>(*body).SetBodyType(RigidbodyType2D::Static);
    return *body;
}

void MergedBox(GameObject& body, const Vector3f& position, const Vector2f& size, float degrees)
{
    GameObject& box = Make("Box", "BoxCollider2D", &TransformOf(body), position);
    const float half = degrees * 0.017453292f * 0.5f;
    TransformOf(box).SetRotation(Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half)));
    Get<BoxCollider2D>(box).SetSize(size);
    Get<BoxCollider2D>(box).SetUsedByComposite(true);
}

void Print(const char* scene, GameObject& body)
{
    for (const Polygon2D::TPath& path : Get<CompositeCollider2D>(body).GetCompositePaths().GetPaths())
    {
        std::printf("%s path", scene);
        for (const Vector2f& p : path)
            std::printf(" %.9g %.9g", p.x, p.y);
        std::printf("\n");
    }
}
} // namespace

int main(int argc, char** argv)
{
    const bool composite = argc == 2 && std::strcmp(argv[1], "--composite") == 0;
    const bool pyramid = argc == 2 && std::strcmp(argv[1], "--pyramid") == 0;
    const bool fall = argc == 2 && std::strcmp(argv[1], "--fall") == 0;
    const bool joints = argc == 2 && std::strcmp(argv[1], "--joints") == 0;
    const bool effectors = argc == 2 && std::strcmp(argv[1], "--effectors") == 0;
    const bool write = argc == 4 && std::strcmp(argv[1], "--write") == 0;
    const bool rewrite = argc == 4 && std::strcmp(argv[1], "--rewrite") == 0;
    if (!composite && !pyramid && !fall && !joints && !effectors && !write && !rewrite)
    {
        std::fprintf(stderr, "usage: physics2d-harness --composite | --pyramid | --fall | --joints | --effectors | "
                             "--write <file> <class> | --rewrite <in> <out>\n");
        return 2;
    }
    InitializeCore();
    if (write || rewrite)
    {
        CreateFileSystem();
        InitializeAsyncReadManager();
        if (!InitializeObjectModel())
            return 1;
        const int result = write ? WriteStored(argv[2], argv[3]) : RewriteStored(argv[2], argv[3]);
        CleanupObjectModel();
        CleanupAsyncReadManager();
        DestroyFileSystem();
        return result;
    }
    ObjectModelStartupOptions options;
    options.registerClasses = &RegisterReceiver;
    options.registerMessageCallbacks = &RegisterReceiverMessages;
    InitializeObjectModel(options);
    CreatePhysics2DManager();
    Object* time = Object::Produce(&TimeManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
    SetManagerInContext(kTimeManagerSlot, time);
    Physics2DSettings* settings = static_cast<Physics2DSettings*>(
        Object::Produce(&Physics2DSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    SetManagerInContext(kPhysics2DSettingsSlot, settings);
    settings->Reset();
    settings->AwakeAfterLoad(0);
    static_cast<TimeManager*>(time)->SetFixedDeltaTime(0.02f);

    if (fall)
    {
        RunFall();
        return 0;
    }
    if (joints)
    {
        RunJoints();
        return 0;
    }
    if (effectors)
    {
        RunEffectors();
        return 0;
    }
    if (pyramid)
    {
        RunPyramid(1);
        RunPyramid(2);
        return 0;
    }

    GameObject& boxes = MakeBody();
    MergedBox(boxes, Vector3f(0, 0, 0), Vector2f(1, 1), 0.0f);
    MergedBox(boxes, Vector3f(0.5f, 0.5f, 0), Vector2f(1, 1), 0.0f);
    MergedBox(boxes, Vector3f(1.5f, 0, 0), Vector2f(1, 0.5f), 30.0f);
    Print("boxes", boxes);

    GameObject& ring = MakeBody();
    GameObject& polygon = Make("Ring", "PolygonCollider2D", &TransformOf(ring), Vector3f(3, 3, 0));
    const Vector2f outer[] = {{-2, -2}, {2, -2}, {2, 2}, {-2, 2}};
    const Vector2f hole[] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    PolygonCollider2D& collider = Get<PolygonCollider2D>(polygon);
    collider.SetPathCount(2);
    collider.SetPath(0, outer, 4);
    collider.SetPath(1, hole, 4);
    collider.SetUsedByComposite(true);
    MergedBox(ring, Vector3f(3, 5, 0), Vector2f(1, 1), 0.0f);
    Print("ring", ring);
    return 0;
}
