/*
 * Answers raycasts, shape sweeps, overlaps and single-collider tests against the module's PhysX
 * scene, and switches collisions between two colliders off and on. A scene query checks its
 * arguments, builds a QueryFilter and hands the kit a hit buffer for one blocking hit or a
 * Collector for many touches; kit hits are then converted to engine results. Unusable arguments or
 * a missing scene give an empty answer, not an error. The variants that return a list fill buffers
 * kept in the PhysicsQuery object, so a returned reference shows the new contents after the next
 * query that uses the same buffer.
 */
#include "Runtime/Physics/PhysicsQuery.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/Physics/CharacterController.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsTypes.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"

using namespace orvexpx;

namespace
{
constexpr float kMinDirectionLength = 0.00001f;
// The post filter is what drops hits at distance zero. Rays and the public casts ask for it;
// queries run with kOverlapFlags do not, and an overlap hit has no distance to test.
constexpr PxQueryFlags kRaycastFlags =
    PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER | PxQueryFlag::ePOSTFILTER;
constexpr PxQueryFlags kOverlapFlags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;
// Kit touches come in blocks of this many.
constexpr PxU32 kTouchBlock = 128;

bool IsFiniteVector(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool IsFinitePose(const PxTransform& pose)
{
    return std::isfinite(pose.p.x) && std::isfinite(pose.p.y) && std::isfinite(pose.p.z) && std::isfinite(pose.q.x) &&
           std::isfinite(pose.q.y) && std::isfinite(pose.q.z) && std::isfinite(pose.q.w);
}

// A geometry and pose the kit takes.
bool IsValidPlacement(const PxGeometry& geometry, const PxTransform& pose)
{
    return PxGeometryIsValid(geometry) && IsFinitePose(pose);
}

// The unit direction, or false for a degenerate or non-finite one.
bool UnitDirection(const Vector3f& direction, PxVec3& unit)
{
    if (!IsFiniteVector(direction))
        return false;
    // In double: huge components do not overflow the length.
    const double x = direction.x, y = direction.y, z = direction.z;
    // The largest float squared is about 1.2e77, far beyond float but well inside double. As an
    // example, (3, 0, 4) has length 5 and gives (0.6, 0, 0.8).
    const double length = std::sqrt(x * x + y * y + z * z);
    // Written as a negated comparison so that a NaN length would be refused too.
    if (!(length > kMinDirectionLength))
        return false;
    unit = PxVec3(float(x / length), float(y / length), float(z / length));
    return true;
}

// The scene, the query's unit direction and a distance the kit takes; false
// when the query asks nothing the kit can answer.
bool Prepare(const Vector3f& direction, float& maxDistance, bool isRaycast, PxVec3& unit, PxScene*& scene)
{
    // The scene is written even when the answer is false, but the unit direction may not be, so
    // callers must not read it after a failure.
    scene = GetPhysicsScene();
    if (scene == nullptr || !UnitDirection(direction, unit) || std::isnan(maxDistance) || maxDistance < 0.0f)
        return false;
    // The kit's ray needs a finite length, so infinity becomes the largest float. maxDistance is a
    // reference: the caller's own variable changes and is what it then passes on.
    if (isRaycast && std::isinf(maxDistance))
        maxDistance = std::numeric_limits<float>::max();
    return true;
}

// Read from the manager for each query, so a change of the backface setting applies to the next
// one. Without a manager, mesh backfaces are not asked for.
PxHitFlags LocationFlags()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    PxHitFlags flags = PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE | PxHitFlag::eUV;
    if (manager != nullptr && manager->GetQueriesHitBackfaces())
        flags |= PxHitFlag::eMESH_BOTH_SIDES;
    return flags;
}

RaycastHit ConvertHit(const PxLocationHit& hit)
{
    RaycastHit out;
    out.point = ToVector3(hit.position);
    out.normal = ToVector3(hit.normal);
    out.distance = hit.distance;
    // The shape's user data is read back as a Collider pointer, so a shape in the scene must carry
    // its collider, or null, there.
    out.collider = hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr;
    // The kit reports a triangle mesh's source triangle (its face remap);
    // other shapes have none.
    out.faceIndex = hit.faceIndex == 0xFFFFFFFFu ? -1 : int32_t(hit.faceIndex);
    return out;
}

RaycastHit ConvertRaycastHit(const PxRaycastHit& hit)
{
    RaycastHit out = ConvertHit(hit);
    out.u = hit.u;
    out.v = hit.v;
    return out;
}

RaycastHit ConvertSweepHit(const PxSweepHit& hit)
{
    return ConvertHit(hit);
}

Collider* ConvertOverlapHit(const PxOverlapHit& hit)
{
    return static_cast<Collider*>(hit.shape->userData);
}

// Appends every converted touch to the results, or writes them into a fixed
// array until it is full.
template<class Hit, class Out, Out (*Convert)(const Hit&)>
class Collector : public PxHitCallback<Hit>
{
public:
    // Exactly one destination is in use: with a results array, the output pointer and capacity are
    // ignored. The base only stores the address of m_Block, which is not yet constructed at this
    // point. That address also means a collector must not be copied, or the copy would point at
    // the old block.
    Collector(dynamic_array<Out>* results, Out* out, int32_t capacity)
        : PxHitCallback<Hit>(m_Block, kTouchBlock), m_Results(results), m_Out(out), m_Capacity(capacity)
    {
    }
    // Returning false tells the kit to stop the query; returning true lets it refill the block and
    // go on.
    bool processTouches(const Hit* hits, PxU32 count) override { return Store(hits, count); }
    void finalizeQuery() override { Store(this->touches, this->nbTouches); }
    int32_t Written() const { return m_Written; }

private:
    // Answers whether more hits are wanted. With capacity 3 and a block of 5, three are written
    // and the fourth ends the loop with false. A block that fills the array exactly also answers
    // false, which spares the kit further search. A growing array always answers true.
    bool Store(const Hit* hits, PxU32 count)
    {
        for (PxU32 i = 0; i < count; ++i)
        {
            if (m_Results != nullptr)
                m_Results->push_back(Convert(hits[i]));
            else
            {
                if (m_Written >= m_Capacity)
                    return false;
                m_Out[m_Written] = Convert(hits[i]);
            }
            ++m_Written;
        }
        return m_Results != nullptr || m_Written < m_Capacity;
    }

    Hit m_Block[kTouchBlock];
    dynamic_array<Out>* m_Results;
    Out* m_Out;
    int32_t m_Capacity;
    int32_t m_Written = 0;
};
using RaycastCollector = Collector<PxRaycastHit, RaycastHit, &ConvertRaycastHit>;
using SweepCollector = Collector<PxSweepHit, RaycastHit, &ConvertSweepHit>;
using ColliderCollector = Collector<PxOverlapHit, Collider*, &ConvertOverlapHit>;

// The pose the collider's shape takes when its game object stands at the
// position and rotation: its centre unrotated and unscaled, a capsule's axis.
PxTransform ShapePoseAt(const Collider& collider, const Vector3f& position, const Quaternionf& rotation)
{
    Vector3f center(0.0f, 0.0f, 0.0f);
    Quaternionf turn = rotation;
    // Only these primitive types and the character controller below have a centre; for any other
    // collider the shape is posed at the given position itself.
    if (collider.GetType()->IsDerivedFrom(BoxCollider::GetTypeStatic()) ||
        collider.GetType()->IsDerivedFrom(SphereCollider::GetTypeStatic()) ||
        collider.GetType()->IsDerivedFrom(CapsuleCollider::GetTypeStatic()))
        center = static_cast<const PrimitiveCollider&>(collider).GetCenter();
    if (collider.GetType()->IsDerivedFrom(CapsuleCollider::GetTypeStatic()))
        turn = rotation * CapsuleAxisRotation(static_cast<const CapsuleCollider&>(collider).GetDirection());
    // A character's capsule stands upright whatever the rotation.
    if (collider.GetType()->IsDerivedFrom(CharacterController::GetTypeStatic()))
    {
        center = static_cast<const CharacterController&>(collider).GetCenter();
        turn = CapsuleAxisRotation(1);
    }
    return PxTransform(ToPxVec3(position + center), ToPxQuat(turn));
}
} // namespace

// An explicit ignore or collide wins over the project setting. Any other value falls back to the
// manager, and without a manager triggers are hit.
bool QueryHitsTriggers(int32_t triggerInteraction)
{
    if (triggerInteraction == kQueryTriggerIgnore)
        return false;
    if (triggerInteraction == kQueryTriggerCollide)
        return true;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager == nullptr || manager->GetQueriesHitTriggers();
}

// Decides per shape before the exact test, so a refusal here also saves that work. The tests
// refuse in turn: the excluded actor, unwanted triggers, bodies with collision detection off,
// ignored pairs and finally layers. What passes gets the hit type chosen for the whole query, so
// one filter yields either blocks or touches.
PxQueryHitType::Enum QueryFilter::preFilter(const PxFilterData& filterData, const PxShape* shape,
                                            const PxRigidActor* actor, PxHitFlags&)
{
    if (actor == excludedActor)
        return PxQueryHitType::eNONE;
    if ((shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0 && !m_HitTriggers)
        return PxQueryHitType::eNONE;
    if (actor->getType() == PxActorType::eRIGID_DYNAMIC)
    {
        const Rigidbody* body = static_cast<const Rigidbody*>(actor->userData);
        if (body != nullptr && !body->GetDetectCollisions())
            return PxQueryHitType::eNONE;
    }
    // A nonzero word1 is the registry slot of the collider that asks. The queries in this file
    // pass only flags, which leaves the word at zero and skips this test. A slot that finds no
    // collider does not refuse the shape.
    if (filterData.word1 != 0)
    {
        const Collider* asking = ColliderFromRegistrySlot(filterData.word1);
        const Collider* other = ColliderFromRegistrySlot(shape->getQueryFilterData().word1);
        if (asking != nullptr && other != nullptr && asking->IgnoresCollider(*other))
            return PxQueryHitType::eNONE;
    }
    // The mask with 31 keeps the shift below 32 bits. Layer 8, for instance, tests bit 0x100 of
    // the layer mask.
    const uint32_t layer = shape->getQueryFilterData().word0 & 31u;
    return (m_LayerMask & (1u << layer)) != 0 ? m_HitType : PxQueryHitType::eNONE;
}

PxQueryHitType::Enum QueryFilter::postFilter(const PxFilterData&, const PxQueryHit& hit)
{
    // Distance zero means that the ray or shape already touches at its start, and such a hit is
    // dropped. The cast holds for raycast and sweep hits only, so this filter must not be enabled
    // for overlaps.
    return static_cast<const PxLocationHit&>(hit).distance > 0.0f ? m_HitType : PxQueryHitType::eNONE;
}

float ClampQueryRadius(float radius)
{
    // About 9.2e18. Its square is a quarter of the largest float, so squaring a clamped radius
    // does not overflow.
    const float largest = std::sqrt(std::numeric_limits<float>::max()) * 0.5f;
    return radius > largest ? largest : radius;
}

// A kit capsule lies along its local X axis, so the pose has to turn X towards point1. The
// quaternion is the cross product of X and d, with length plus dot product as w, normalised
// afterwards. From (0, 0, 0) to (0, 2, 0) it starts as (0, 0, 2, 2) and becomes (0, 0, 0.707,
// 0.707), a quarter turn about Z. The half height is 1 and the centre (0, 1, 0).
QueryCapsule MakeQueryCapsule(const Vector3f& point0, const Vector3f& point1, float radius)
{
    const Vector3f d = point1 - point0;
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    QueryCapsule capsule;
    capsule.geometry = PxCapsuleGeometry(ClampQueryRadius(radius), length * 0.5f);
    PxQuat q(0.0f, -d.z, d.y, length + d.x);
    // When d points along negative X, or both points coincide, the sum is near zero and the
    // quaternion above would vanish. A half turn about Z takes its place.
    if (length + d.x < 0.0001f)
        q = PxQuat(0.0f, 0.0f, 1.0f, 0.0f);
    const float norm = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (norm > 0.0f)
        q = PxQuat(q.x / norm, q.y / norm, q.z / norm, q.w / norm);
    capsule.pose = PxTransform(ToPxVec3((point0 + point1) * 0.5f), q);
    return capsule;
}

namespace
{
// One kit raycast through the query filter; false when the arguments end
// the query before the kit.
bool RunRaycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, PxQueryHitType::Enum type,
                PxHitFlags hitFlags, PxQueryFlags queryFlags, PxRaycastCallback& hits, uint32_t layerMask,
                int32_t triggerInteraction)
{
    PxVec3 unit;
    PxScene* scene = nullptr;
    if (!IsFiniteVector(origin) || !Prepare(direction, maxDistance, true, unit, scene))
        return false;
    // The filter can live on the stack because the kit query is synchronous and has finished with
    // it on return.
    QueryFilter filter(type, layerMask, QueryHitsTriggers(triggerInteraction));
    PxSceneQuery::raycast(*scene, ToPxVec3(origin), unit, maxDistance, hits, hitFlags, PxQueryFilterData(queryFlags),
                          &filter);
    return true;
}

// One kit sweep of the geometry through the query filter.
bool RunSweep(const PxGeometry& geometry, const PxTransform& pose, const Vector3f& direction, float maxDistance,
              PxQueryHitType::Enum type, PxSweepCallback& hits, uint32_t layerMask, int32_t triggerInteraction)
{
    PxVec3 unit;
    PxScene* scene = nullptr;
    // Geometry and pose are checked before the kit sees them; a refused query leaves the hit
    // buffer as it was constructed, that is, empty.
    if (!IsValidPlacement(geometry, pose) || !Prepare(direction, maxDistance, false, unit, scene))
        return false;
    QueryFilter filter(type, layerMask, QueryHitsTriggers(triggerInteraction));
    PxSceneQuery::sweep(*scene, geometry, pose, unit, maxDistance, hits, LocationFlags(),
                        PxQueryFilterData(kRaycastFlags), &filter);
    return true;
}

// One kit overlap of the geometry through the query filter.
bool RunOverlap(const PxGeometry& geometry, const PxTransform& pose, PxQueryHitType::Enum type, PxQueryFlags queryFlags,
                PxOverlapCallback& hits, uint32_t layerMask, int32_t triggerInteraction)
{
    PxScene* scene = GetPhysicsScene();
    if (scene == nullptr || !IsValidPlacement(geometry, pose))
        return false;
    QueryFilter filter(type, layerMask, QueryHitsTriggers(triggerInteraction));
    PxSceneQuery::overlap(*scene, geometry, pose, hits, PxQueryFilterData(queryFlags), &filter);
    return true;
}
} // namespace

// Finds the nearest hit, since blocking hits shorten the ray as the kit goes. On a miss only the
// collider of the result is cleared; its other fields keep their old values, so callers must test
// the return value or the collider. A null result pointer is allowed.
bool PhysicsQuery::Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, RaycastHit* hit,
                           uint32_t layerMask, int32_t triggerInteraction)
{
    if (hit != nullptr)
        hit->collider = nullptr;
    PxHitBuffer<PxRaycastHit> hits;
    if (!RunRaycast(origin, direction, maxDistance, PxQueryHitType::eBLOCK, LocationFlags(), kRaycastFlags, hits,
                    layerMask, triggerInteraction) ||
        !hits.hasBlock)
        return false;
    if (hit != nullptr)
        *hit = ConvertRaycastHit(hits.block);
    return true;
}

bool PhysicsQuery::RaycastTest(const Vector3f& origin, const Vector3f& direction, float maxDistance, uint32_t layerMask,
                               int32_t triggerInteraction)
{
    // Any hit will do, so the kit may stop at the first one it finds, which need not be the
    // nearest. No hit details are requested.
    PxHitBuffer<PxRaycastHit> hits;
    return RunRaycast(origin, direction, maxDistance, PxQueryHitType::eBLOCK, 0, kRaycastFlags | PxQueryFlag::eANY_HIT,
                      hits, layerMask, triggerInteraction) &&
           hits.hasBlock;
}

const dynamic_array<RaycastHit>& PhysicsQuery::RaycastAll(const Vector3f& origin, const Vector3f& direction,
                                                          float maxDistance, uint32_t layerMask,
                                                          int32_t triggerInteraction)
{
    // Cleared before the query, so refused arguments give an empty list and not the previous
    // answer. Hits are kept in the order the kit delivers them; nothing sorts them by distance.
    // CastAll and SweepRigidbodyAll overwrite the same buffer.
    m_Results.clear();
    RaycastCollector hits(&m_Results, nullptr, 0);
    RunRaycast(origin, direction, maxDistance, PxQueryHitType::eTOUCH, LocationFlags(), kRaycastFlags, hits, layerMask,
               triggerInteraction);
    return m_Results;
}

int32_t PhysicsQuery::RaycastNonAlloc(const Vector3f& origin, const Vector3f& direction, float maxDistance,
                                      RaycastHit* out, int32_t capacity, uint32_t layerMask, int32_t triggerInteraction)
{
    // Nothing could be stored, so the kit is not asked. With a full array the query stops early,
    // and the hits written are then the first ones delivered, not the nearest.
    if (capacity <= 0)
        return 0;
    RaycastCollector hits(nullptr, out, capacity);
    RunRaycast(origin, direction, maxDistance, PxQueryHitType::eTOUCH, LocationFlags(), kRaycastFlags, hits, layerMask,
               triggerInteraction);
    return hits.Written();
}

// The sweep counterpart of Raycast, with the same treatment of the result on a miss. Shapes
// already touching the geometry at its start are left out by the post filter.
bool PhysicsQuery::Cast(const PxGeometry& geometry, const PxTransform& pose, const Vector3f& direction,
                        float maxDistance, RaycastHit* hit, uint32_t layerMask, int32_t triggerInteraction)
{
    if (hit != nullptr)
        hit->collider = nullptr;
    PxHitBuffer<PxSweepHit> hits;
    if (!RunSweep(geometry, pose, direction, maxDistance, PxQueryHitType::eBLOCK, hits, layerMask,
                  triggerInteraction) ||
        !hits.hasBlock)
        return false;
    if (hit != nullptr)
        *hit = ConvertSweepHit(hits.block);
    return true;
}

const dynamic_array<RaycastHit>& PhysicsQuery::CastAll(const PxGeometry& geometry, const PxTransform& pose,
                                                       const Vector3f& direction, float maxDistance, uint32_t layerMask,
                                                       int32_t triggerInteraction)
{
    m_Results.clear();
    SweepCollector hits(&m_Results, nullptr, 0);
    RunSweep(geometry, pose, direction, maxDistance, PxQueryHitType::eTOUCH, hits, layerMask, triggerInteraction);
    return m_Results;
}

int32_t PhysicsQuery::CastNonAlloc(const PxGeometry& geometry, const PxTransform& pose, const Vector3f& direction,
                                   float maxDistance, RaycastHit* out, int32_t capacity, uint32_t layerMask,
                                   int32_t triggerInteraction)
{
    if (capacity <= 0)
        return 0;
    SweepCollector hits(nullptr, out, capacity);
    RunSweep(geometry, pose, direction, maxDistance, PxQueryHitType::eTOUCH, hits, layerMask, triggerInteraction);
    return hits.Written();
}

bool PhysicsQuery::Check(const PxGeometry& geometry, const PxTransform& pose, uint32_t layerMask,
                         int32_t triggerInteraction)
{
    PxHitBuffer<PxOverlapHit> hits;
    // With eNO_BLOCK the kit treats the blocks the filter returns as touches, and with eANY_HIT it
    // ends at the first. hasAnyHits covers both kinds, whereas hasBlock alone would depend on
    // where the kit puts the hit.
    return RunOverlap(geometry, pose, PxQueryHitType::eBLOCK,
                      kOverlapFlags | PxQueryFlag::eANY_HIT | PxQueryFlag::eNO_BLOCK, hits, layerMask,
                      triggerInteraction) &&
           hits.hasAnyHits();
}

const dynamic_array<Collider*>& PhysicsQuery::Overlap(const PxGeometry& geometry, const PxTransform& pose,
                                                      uint32_t layerMask, int32_t triggerInteraction)
{
    // A buffer apart from the raycast and sweep results, so an overlap does not disturb a hit list
    // still being read.
    m_Colliders.clear();
    ColliderCollector hits(&m_Colliders, nullptr, 0);
    RunOverlap(geometry, pose, PxQueryHitType::eTOUCH, kOverlapFlags, hits, layerMask, triggerInteraction);
    return m_Colliders;
}

int32_t PhysicsQuery::OverlapNonAlloc(const PxGeometry& geometry, const PxTransform& pose, Collider** out,
                                      int32_t capacity, uint32_t layerMask, int32_t triggerInteraction)
{
    if (capacity <= 0)
        return 0;
    ColliderCollector hits(nullptr, out, capacity);
    RunOverlap(geometry, pose, PxQueryHitType::eTOUCH, kOverlapFlags, hits, layerMask, triggerInteraction);
    return hits.Written();
}

namespace
{
uint32_t BodyLayerMask(const Rigidbody& body)
{
    const GameObject* gameObject = body.GetGameObjectPtr();
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0;
    // Without a usable layer or manager, everything is hit except layer 2: the mask is 0xFFFFFFFB.
    if (layer > 31 || manager == nullptr)
        return ~(1u << 2);
    return manager->GetLayerCollisionMask(int32_t(layer));
}

// Sweeps each shape of the body (its own actor excluded) into `hits`, or
// keeps the nearest block in `nearest`.
void SweepBodyShapes(const Rigidbody& body, const Vector3f& direction, float maxDistance, int32_t triggerInteraction,
                     RaycastHit* nearest, bool* found, dynamic_array<RaycastHit>* hits)
{
    // The output arguments select the mode. With `hits` set every touch is appended, and the other
    // two may be null; without it, `nearest` and `found` must both be valid and `found` must start
    // as false. A body without an actor, or an unusable direction or distance, leaves the outputs
    // unchanged.
    PxRigidDynamic* actor = body.GetActor();
    PxScene* scene = GetPhysicsScene();
    PxVec3 unit;
    if (actor == nullptr || scene == nullptr || !UnitDirection(direction, unit) || std::isnan(maxDistance) ||
        maxDistance < 0.0f)
        return;
    if (std::isinf(maxDistance))
        maxDistance = std::numeric_limits<float>::max();
    QueryFilter filter(hits != nullptr ? PxQueryHitType::eTOUCH : PxQueryHitType::eBLOCK, BodyLayerMask(body),
                       QueryHitsTriggers(triggerInteraction));
    // Without this the body's shapes would hit each other, or themselves, at the start of the
    // sweep.
    filter.excludedActor = actor;
    PxShape* shapes[16];
    const PxU32 count = actor->getNbShapes();
    // Shapes are fetched in pages to keep the buffer on the stack. A body with 20 shapes takes two
    // rounds, 16 from index 0 and 4 from index 16.
    for (PxU32 start = 0; start < count; start += 16)
    {
        const PxU32 got = actor->getShapes(shapes, 16, start);
        for (PxU32 i = 0; i < got; ++i)
        {
            const PxGeometry& geometry = PxShapeGeometry(*shapes[i]);
            const PxTransform pose = PxShapeGlobalPose(*shapes[i]);
            if (hits != nullptr)
            {
                // A new collector per shape, all appending to the same array: a collider met by
                // two shapes of the body is listed twice. The flags hold no post filter, so
                // touches at distance zero are reported here.
                SweepCollector collector(hits, nullptr, 0);
                PxSceneQuery::sweep(*scene, geometry, pose, unit, maxDistance, collector, LocationFlags(),
                                    PxQueryFilterData(kOverlapFlags), &filter);
                continue;
            }
            PxHitBuffer<PxSweepHit> block;
            PxSceneQuery::sweep(*scene, geometry, pose, unit, maxDistance, block, LocationFlags(),
                                PxQueryFilterData(kOverlapFlags), &filter);
            // `found` is tested first because the distance in `nearest` means nothing before the
            // first hit. For distances 4, 2.5 and 2.5 the second shape's hit is kept, as an equal
            // one does not replace it.
            if (block.hasBlock && (!*found || block.block.distance < nearest->distance))
            {
                *nearest = ConvertSweepHit(block.block);
                *found = true;
            }
        }
    }
}
} // namespace

bool PhysicsQuery::SweepRigidbody(const Rigidbody& body, const Vector3f& direction, float maxDistance,
                                  int32_t triggerInteraction, RaycastHit* hit)
{
    RaycastHit nearest;
    bool found = false;
    SweepBodyShapes(body, direction, maxDistance, triggerInteraction, &nearest, &found, nullptr);
    // Unlike Raycast and Cast, a miss resets the whole result to its default.
    if (hit != nullptr)
        *hit = found ? nearest : RaycastHit();
    return found;
}

const dynamic_array<RaycastHit>& PhysicsQuery::SweepRigidbodyAll(const Rigidbody& body, const Vector3f& direction,
                                                                 float maxDistance, int32_t triggerInteraction)
{
    m_Results.clear();
    SweepBodyShapes(body, direction, maxDistance, triggerInteraction, nullptr, nullptr, &m_Results);
    return m_Results;
}

// Callers share one object, and with it the result buffers: a list from one caller's query is
// overwritten by the next caller's. Copy the results before running code that may query again.
PhysicsQuery& GetPhysicsQuery()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        return manager->GetQuery();
    // Without a manager (a kit scene alone): one object whose buffers start
    // empty for every caller.
    static PhysicsQuery* s_Spare = nullptr;
    if (s_Spare == nullptr)
        s_Spare = ORVEX_NEW(PhysicsQuery, kMemPhysics);
    return *s_Spare;
}

// Tests the two shapes at the given poses, not where their actors stand, and needs no scene. When
// they overlap, moving the first collider by direction times distance separates them. A collider
// without a shape gives false with both outputs zero.
bool ComputeColliderPenetration(const Collider& a, const Vector3f& positionA, const Quaternionf& rotationA,
                                const Collider& b, const Vector3f& positionB, const Quaternionf& rotationB,
                                Vector3f& direction, float& distance)
{
    direction = Vector3f(0.0f, 0.0f, 0.0f);
    distance = 0.0f;
    if (a.GetShape() == nullptr || b.GetShape() == nullptr)
        return false;
    PxVec3 separation;
    const bool overlapping = PxGeometryQuery::computePenetration(
        separation, distance, PxShapeGeometry(*a.GetShape()), ShapePoseAt(a, positionA, rotationA),
        PxShapeGeometry(*b.GetShape()), ShapePoseAt(b, positionB, rotationB));
    direction = ToVector3(separation);
    return overlapping;
}

// Tests one shape directly, with neither the scene's other shapes nor a QueryFilter involved, so
// layers and trigger settings play no part. Prepare still demands an existing scene, and the shape
// must be attached to an actor. `hit` is written only on success.
bool RaycastCollider(const Collider& collider, const Vector3f& origin, const Vector3f& direction, float maxDistance,
                     RaycastHit& hit)
{
    const PxShape* shape = collider.GetShape();
    PxScene* scene = nullptr;
    PxVec3 unit;
    if (shape == nullptr || shape->getActor() == nullptr || !IsFiniteVector(origin) ||
        !Prepare(direction, maxDistance, true, unit, scene))
        return false;
    const PxTransform pose = shape->getActor()->getGlobalPose() * shape->getLocalPose();
    // Past the shape's far side nothing more is hit: the kit's ray test
    // takes no unbounded length.
    const PxBounds3 bounds = shape->getWorldBounds(1.0f);
    // The distance to the centre of the bounds plus their half diagonal reaches past every point
    // of the shape, and 1 is added as margin. From 10 units away, a unit cube gives 10 + 0.87 + 1,
    // about 11.87.
    const float reach = (ToPxVec3(origin) - bounds.getCenter()).magnitude() + bounds.getExtents().magnitude() + 1.0f;
    maxDistance = std::min(maxDistance, reach);
    PxRaycastHit kitHit;
    if (PxGeometryQuery::raycast(ToPxVec3(origin), unit, PxShapeGeometry(*shape), pose, maxDistance, LocationFlags(), 1,
                                 &kitHit) == 0 ||
        !(kitHit.distance > 0.0f))
        return false;
    // A geometry query knows no shape and leaves this field unset, but ConvertHit finds the
    // collider through it. The cast removes const only to fit the field; the conversion just reads
    // the user data.
    kitHit.shape = const_cast<PxShape*>(shape);
    hit = ConvertRaycastHit(kitHit);
    return true;
}

Vector3f ClosestPointOfColliderShape(const Collider& collider, const Vector3f& position, const Quaternionf& rotation,
                                     const Vector3f& point)
{
    // The kit's point distance does not handle triangle meshes, so a non-convex mesh gets a
    // warning and the point comes back unchanged. A collider without a shape or a non-finite point
    // also returns the input, but silently.
    if (collider.IsDerivedFrom(MeshCollider::GetTypeStatic()) &&
        !static_cast<const MeshCollider&>(collider).GetConvex())
    {
        ORVEX_REPORT(kLogModeWarning, collider.GetInstanceID(), "%s",
                     "Physics.ClosestPoint can only be used with a BoxCollider, SphereCollider, CapsuleCollider and a "
                     "convex MeshCollider.");
        return point;
    }
    if (collider.GetShape() == nullptr || !IsFiniteVector(point))
        return point;
    PxVec3 closest;
    PxGeometryQuery::pointDistance(ToPxVec3(point), PxShapeGeometry(*collider.GetShape()),
                                   ShapePoseAt(collider, position, rotation), &closest);
    return ToVector3(closest);
}

// The relation is stored on both colliders, so asking the first is enough as long as both lists
// change together, as they do here. A collider paired with itself, or a state already set, changes
// nothing and costs no new filtering.
void IgnoreCollision(Collider& first, Collider& second, bool ignore)
{
    if (&first == &second || first.IgnoresCollider(second) == ignore)
        return;
    for (Collider* collider : {&first, &second})
    {
        Collider& other = collider == &first ? second : first;
        if (ignore)
            collider->AddIgnoredCollider(other);
        else
            collider->RemoveIgnoredCollider(other);
        // The data is written back unchanged on purpose: setting it makes the kit filter the
        // shape's pairs again, so that pairs already in contact follow the new rule.
        if (PxShape* shape = collider->GetShape())
            shape->setSimulationFilterData(shape->getSimulationFilterData());
    }
}
