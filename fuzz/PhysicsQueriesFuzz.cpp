// The scene queries with arguments as scripts may give them: a small fixed
// scene (boxes, a sphere on a body, a capsule trigger) and a run of query
// calls decoded from the input, every float taken as raw bits (NaN,
// infinities, huge and tiny values). Each call is one byte (the query, and
// the trigger interaction in its high bits) and then its floats. Whatever
// they are, no call crashes, every hit distance is finite, above 0 and
// within the asked distance, and every collider answered is one of the
// scene's.

#include <algorithm>
#include <cmath>
#include <vector>

#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PhysicsTypes.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "fuzz/ObjectFuzzSupport.h"

using namespace orvexpx;

namespace
{
// Kinds run from 0 to 10, and the switch in RunQuery takes 10 in its default branch. The head byte
// gives four bits for the kind, so up to 16 kinds fit before the mask in LLVMFuzzerTestOneInput
// has to widen.
constexpr int kQueryKinds = 11;
// Filled once by MakeScene in the order of its parts table and not changed afterwards. It is both
// the set of valid answers for IsLive and the table from which the penetration and closest-point
// queries pick their colliders.
std::vector<Collider*> s_Colliders;

void MakeScene()
{
    PhysicsManager* manager = static_cast<PhysicsManager*>(
        Object::Produce(&PhysicsManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    SetManagerInContext(kPhysicsManagerSlot, manager);
    manager->AwakeAfterLoad(0);
    struct Part
    {
        const char* collider;
        bool body;
        Vector3f at;
    };
    // The order matters: the capsule has to stay at index 3, because the trigger line below casts
    // s_Colliders[3] to CapsuleCollider without a check.
    const Part parts[] = {{"BoxCollider", false, {0, 0, 3}},
                          {"BoxCollider", false, {2, 0, 6}},
                          {"SphereCollider", true, {0, 2, 4}},
                          {"CapsuleCollider", false, {-2, 0, 5}}};
    for (const Part& part : parts)
    {
        // A null ends the list, so a part without a body stops after its collider and the last
        // null closes the list that has a Rigidbody.
        const char* components[] = {part.collider, part.body ? "Rigidbody" : nullptr, nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Part"), components);
        static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(part.at);
        Collider* collider = static_cast<Collider*>(gameObject->QueryComponentByType(Collider::GetTypeStatic()));
        s_Colliders.push_back(collider);
    }
    static_cast<CapsuleCollider*>(s_Colliders[3])->SetIsTrigger(true);
}

bool IsLive(const Collider* collider)
{
    // Compares pointers only and never reads through the one given, so even a stale pointer from a
    // query can be tested here.
    return std::find(s_Colliders.begin(), s_Colliders.end(), collider) != s_Colliders.end();
}

Vector3f TakeVector(FuzzInput& input)
{
    // Separate declarators are evaluated left to right, which fixes the byte order as x, y, z.
    // Taking the floats directly as constructor arguments in parentheses would leave that order
    // open.
    const float x = input.Take<float>(), y = input.Take<float>(), z = input.Take<float>();
    return Vector3f(x, y, z);
}

Quaternionf TakeRotation(FuzzInput& input)
{
    const float x = input.Take<float>(), y = input.Take<float>(), z = input.Take<float>(), w = input.Take<float>();
    return Quaternionf(x, y, z, w);
}

void CheckHit(const RaycastHit& hit, float asked)
{
    FUZZ_CHECK(std::isfinite(hit.distance) && hit.distance > 0.0f);
    // Written as a negation so that a NaN distance passes, since comparing with NaN is false. With
    // an asked distance of -1, by contrast, a reported hit fails, because its own distance must be
    // above 0.
    FUZZ_CHECK(!(hit.distance > asked));
    FUZZ_CHECK(IsLive(hit.collider));
}

void CheckHits(const RaycastHit* hits, int32_t count, float asked)
{
    for (int32_t i = 0; i < count; ++i)
        CheckHit(hits[i], asked);
}

void CheckColliders(Collider* const* colliders, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        FUZZ_CHECK(IsLive(colliders[i]));
}

// One query of the kind, its arguments off the input.
void RunQuery(FuzzInput& input, int kind, int32_t interaction)
{
    PhysicsQuery& query = GetPhysicsQuery();
    // This 37-byte prefix (mask, two vectors, distance, radius, capacity) is read for every kind,
    // used or not, so all calls share one layout and Call can build any of them. Kinds that need
    // more read it afterwards.
    const uint32_t layers = input.Take<uint32_t>();
    const Vector3f origin = TakeVector(input);
    const Vector3f direction = TakeVector(input);
    const float distance = input.Take<float>();
    const float radius = input.Take<float>();
    RaycastHit hits[4];
    Collider* colliders[4] = {};
    // Gives 0 to 4: zero is included to try an empty buffer, and 4 is the size of both arrays
    // above, so the three have to change together.
    const int32_t capacity = int32_t(input.Take<uint8_t>() % 5);
    switch (kind)
    {
    case 0:
        if (query.Raycast(origin, direction, distance, &hits[0], layers, interaction))
            CheckHit(hits[0], distance);
        break;
    case 1:
    {
        const dynamic_array<RaycastHit>& all = query.RaycastAll(origin, direction, distance, layers, interaction);
        CheckHits(all.data(), int32_t(all.size()), distance);
        break;
    }
    case 2:
    {
        const int32_t count = query.RaycastNonAlloc(origin, direction, distance, hits, capacity, layers, interaction);
        FUZZ_CHECK(count >= 0 && count <= capacity);
        CheckHits(hits, count, distance);
        break;
    }
    case 3:
    case 4:
    {
        // The capsule's first point is origin; the second is three more floats taken after the
        // shared prefix.
        const QueryCapsule capsule = MakeQueryCapsule(origin, TakeVector(input), radius);
        if (kind == 3 && query.Cast(capsule.geometry, capsule.pose, direction, distance, &hits[0], layers, interaction))
            CheckHit(hits[0], distance);
        if (kind == 4)
        {
            const dynamic_array<RaycastHit>& all =
                query.CastAll(capsule.geometry, capsule.pose, direction, distance, layers, interaction);
            CheckHits(all.data(), int32_t(all.size()), distance);
        }
        break;
    }
    case 5:
    {
        // The rotation is taken in its own statement, so its four floats come before the three box
        // extents, as the box-cast seed lays them out.
        const PxTransform pose(ToPxVec3(origin), ToPxQuat(TakeRotation(input)));
        const int32_t count = query.CastNonAlloc(PxBoxGeometry(ToPxVec3(TakeVector(input))), pose, direction, distance,
                                                 hits, capacity, layers, interaction);
        FUZZ_CHECK(count >= 0 && count <= capacity);
        CheckHits(hits, count, distance);
        break;
    }
    case 6:
        // The answer is dropped: for this kind the only demand is that the call returns.
        query.Check(PxSphereGeometry(ClampQueryRadius(radius)), PxTransform(ToPxVec3(origin)), layers, interaction);
        break;
    case 7:
    {
        const dynamic_array<Collider*>& all = query.Overlap(PxSphereGeometry(ClampQueryRadius(radius)),
                                                            PxTransform(ToPxVec3(origin)), layers, interaction);
        CheckColliders(all.data(), all.size());
        break;
    }
    case 8:
    {
        // There is no extra vector here: direction serves as the box extents, and only the
        // rotation follows the prefix.
        const PxTransform pose(ToPxVec3(origin), ToPxQuat(TakeRotation(input)));
        const int32_t count =
            query.OverlapNonAlloc(PxBoxGeometry(ToPxVec3(direction)), pose, colliders, capacity, layers, interaction);
        FUZZ_CHECK(count >= 0 && count <= capacity);
        CheckColliders(colliders, size_t(count));
        break;
    }
    case 9:
    {
        Vector3f separation;
        float depth = 0.0f;
        // The layer mask doubles as the collider choice. With four colliders, bits 0-1 pick the
        // first and bits 8-9 the second, and both may be the same: 0xFFFFFFFF gives index 3 twice.
        const Collider& a = *s_Colliders[layers % s_Colliders.size()];
        const Collider& b = *s_Colliders[(layers >> 8) % s_Colliders.size()];
        ComputeColliderPenetration(a, origin, TakeRotation(input), b, direction, TakeRotation(input), separation,
                                   depth);
        break;
    }
    default:
        ClosestPointOfColliderShape(*s_Colliders[layers % s_Colliders.size()], direction, TakeRotation(input), origin);
        break;
    }
}
} // namespace

// The extra parentheses make the two calls one macro argument. The scene is built once and shared
// by all inputs, so a query that altered it would make results depend on earlier inputs.
FUZZ_INITIALIZER((fuzzobjects::Initialize(), MakeScene()))

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    // Emptiness is tested only between calls, so the last call may run out of bytes midway and
    // still be carried out.
    for (int calls = 0; calls < 16 && !input.Empty(); ++calls)
    {
        const uint8_t head = input.Take<uint8_t>();
        // Low four bits are the kind, the top two the interaction, and bits 4-5 are ignored. 0x81
        // is kind 1 with interaction 2; low bits 11 to 15 wrap to kinds 0 to 4.
        RunQuery(input, (head & 15) % kQueryKinds, int32_t(head >> 6));
    }
    return 0;
}

namespace
{
template<class T>
void Put(std::vector<uint8_t>& bytes, T value)
{
    // Copies the value's bytes as they lie in memory, so a NaN keeps its bits. T has to be
    // trivially copyable.
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

// One call: the head, the layer mask, origin, direction, distance, radius,
// capacity, then the floats the kind reads after those.
std::vector<uint8_t> Call(uint8_t head, const Vector3f& origin, const Vector3f& direction, float distance, float radius,
                          std::initializer_list<float> extra = {})
{
    std::vector<uint8_t> bytes;
    Put(bytes, head);
    Put(bytes, 0xFFFFFFFFu);
    for (float v : {origin.x, origin.y, origin.z, direction.x, direction.y, direction.z, distance, radius})
        Put(bytes, v);
    // The cast matters: a plain 3 would be put as a four-byte int and shift every float after it.
    Put(bytes, uint8_t(3));
    for (float v : extra)
        Put(bytes, v);
    return bytes;
}
} // namespace

// physics_queries: a ray into the first box, all hits along z, a capsule
// cast, a box cast, overlaps, penetration and closest point; and the same
// ray with an infinite distance and a NaN direction.
void SeedPhysicsQueries(const std::filesystem::path& folder)
{
    const float inf = INFINITY;
    FuzzSeed(folder, "physics_queries", "raycast", Call(0, {0, 0, 0}, {0, 0, 1}, 100, 0));
    FuzzSeed(folder, "physics_queries", "raycast-all-triggers", Call(1 | (2 << 6), {0, 0, 0}, {0, 0, 1}, inf, 0));
    FuzzSeed(folder, "physics_queries", "raycast-nonalloc", Call(2, {0, 0, -10}, {0, 0, 1}, 50, 0));
    FuzzSeed(folder, "physics_queries", "capsule-cast", Call(3, {0, 0, 0}, {0, 0, 1}, inf, 0.25f, {0, 1, 0}));
    FuzzSeed(folder, "physics_queries", "box-cast",
             Call(5, {0, 0, 0}, {0, 0, 1}, 20, 0, {0, 0, 0, 1, 0.5f, 0.5f, 0.5f}));
    // The sphere of radius 4 around (0, 0, 3) contains the centres of all four parts; the
    // farthest, the box at (2, 0, 6), is about 3.6 away.
    FuzzSeed(folder, "physics_queries", "overlap", Call(7, {0, 0, 3}, {0, 0, 0}, 0, 4));
    // The eight extra floats are two identity rotations, one for each collider.
    FuzzSeed(folder, "physics_queries", "penetration",
             Call(9, {0, 0, 0.5f}, {0, 0, 0}, 0, 0, {0, 0, 0, 1, 0, 0, 0, 1}));
    FuzzSeed(folder, "physics_queries", "closest", Call(10, {0, 5, 3}, {0, 0, 3}, 0, 0, {0, 0, 0, 1}));
    FuzzSeed(folder, "physics_queries", "nan-direction", Call(0, {0, 0, 0}, {NAN, 0, 1}, inf, 0));
}
FUZZ_SEEDS(SeedPhysicsQueries)
