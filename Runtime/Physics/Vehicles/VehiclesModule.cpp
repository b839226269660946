/*
 * Simulates wheeled vehicles with the PhysX vehicle kit: each update casts the suspension rays,
 * then computes tire forces and moves the bodies from the hits. Vehicles and their wheel results
 * sit in parallel arrays, and a vehicle's index there is also stored in its body and in filter
 * words. Registering or moving an entry marks its index dirty, and the next update rewrites the
 * words before it casts. Raycast buffer, batch query and friction pairs belong to one scene and
 * are replaced when the scene changes.
 */
#include "Runtime/Physics/Vehicles/VehiclesModule.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Physics/Vehicles/WheelCollider.h"

using namespace orvexpx;

namespace
{
VehiclesModule* s_Module = nullptr;

// The vehicle kit handles wheels in blocks of four, so the total for the raycast results is kept a
// multiple of it: 6 becomes 8.
uint32_t RoundUp4(uint32_t n)
{
    return (n + 3u) & ~3u;
}

uint32_t RoundDown4(uint32_t n)
{
    return n & ~3u;
}

// The upper half holds the index plus one, so that 0 there means no vehicle; the lower half is
// kept. Index 2 with 0x0010 gives 0x00030010. The index plus one has to fit in 16 bits.
uint32_t WithVehicleBits(uint32_t word2, int32_t index)
{
    return (uint32_t(index + 1) << 16) | (word2 & 0xFFFFu);
}

Rigidbody* BodyOf(const PxVehicleNoDrive& vehicle)
{
    PxRigidDynamic* actor = vehicle.getRigidDynamicActor();
    return actor != nullptr ? static_cast<Rigidbody*>(actor->userData) : nullptr;
}

float Sign(float v)
{
    return v >= 0.0f ? 1.0f : -1.0f;
}
} // namespace

// --- the tire model ----------------------------------------------------------------

float WheelFrictionCurveValue(const WheelFrictionCurve& curve, float slip)
{
    const float s = std::fabs(slip);
    if (s < curve.extremumSlip)
    {
        const float x = s / curve.extremumSlip;
        // The polynomial reaches 1 with zero slope at x = 1, so the curve joins the next part
        // without a kink. With the extremum at slip 0.4 and value 1, slip 0.2 gives x = 0.5 and
        // 0.625. As s is at least 0, the comparison above admits only a positive extremumSlip, so
        // the division is never by zero.
        return (x + x * x - x * x * x) * curve.extremumValue;
    }
    if (s < curve.asymptoteSlip)
    {
        const float x = (s - curve.extremumSlip) / (curve.asymptoteSlip - curve.extremumSlip);
        // An S-shaped ease, level at both ends. From (0.4, 1) to (0.8, 0.5), slip 0.6 gives x =
        // 0.5 and 0.75. A slip past the asymptote, or one that isn't a number, ends up at
        // asymptoteValue.
        return curve.extremumValue + (curve.asymptoteValue - curve.extremumValue) * (3.0f * x * x - 2.0f * x * x * x);
    }
    return curve.asymptoteValue;
}

WheelTireForce ComputeWheelTireForce(const WheelFrictionCurve* curves, float longSlip, float latSlip, float radius,
                                     float load)
{
    const WheelFrictionCurve& forward = curves[0];
    const WheelFrictionCurve& sideways = curves[1];
    float f = WheelFrictionCurveValue(forward, longSlip) * Sign(longSlip);
    float s = -WheelFrictionCurveValue(sideways, latSlip) * Sign(latSlip);
    // A zero extremum value would divide by zero: that curve then adds
    // nothing to the circle.
    const float r = forward.extremumValue != 0.0f ? f / forward.extremumValue : 0.0f;
    const float u = sideways.extremumValue != 0.0f ? s / sideways.extremumValue : 0.0f;
    const float k = r * r + u * u;
    // Both grips share one friction circle, measured in shares of their extremum values. At full
    // grip both ways k is 2, so each is scaled by about 0.71. Stiffness and load come in
    // afterwards and don't affect this limit.
    if (k > 1.0f && std::isfinite(k))
    {
        const float scale = 1.0f / std::sqrt(k);
        f *= scale;
        s *= scale;
    }
    WheelTireForce out;
    out.longitudinal = forward.stiffness * f * load;
    out.lateral = sideways.stiffness * s * load;
    out.wheelTorque = -out.longitudinal * radius;
    // An infinite or not-a-number part discards the whole result, so it can't spread into the
    // simulation.
    if (!std::isfinite(out.longitudinal) || !std::isfinite(out.lateral) || !std::isfinite(out.wheelTorque))
        out = WheelTireForce();
    return out;
}

// Called by the kit for a tire; shaderData must point to two consecutive curves, forward then
// sideways. Clearing the result first means that null data gives a tire without force. The kit's
// own friction value is among the unnamed, unused parameters.
void WheelTireForceShader(const void* shaderData, float, float longSlip, float latSlip, float, float,
                          float wheelRadius, float, float, float, float tireLoad, float, float,
                          PxVehicleTireForces& forces)
{
    forces = PxVehicleTireForces();
    if (shaderData == nullptr)
        return;
    const WheelTireForce force = ComputeWheelTireForce(static_cast<const WheelFrictionCurve*>(shaderData), longSlip,
                                                       latSlip, wheelRadius, tireLoad);
    forces.longitudinalForce = force.longitudinal;
    forces.lateralForce = force.lateral;
    forces.wheelTorque = force.wheelTorque;
}

PxQueryHitType::Enum SuspensionRaycastPreFilter(PxFilterData query, PxFilterData object, const void*, PxU32,
                                                PxHitFlags&)
{
    // RefreshFilterWords writes the same upper half to a vehicle's shapes and to its wheel
    // queries, so a wheel ray passes through its own car. 0 belongs to no vehicle and must not
    // match.
    const uint32_t ownVehicle = query.word2 >> 16;
    if (ownVehicle != 0 && ownVehicle == (object.word2 >> 16))
        return PxQueryHitType::eNONE;
    if (query.word1 == 0 && query.word3 == 0)
        return PxQueryHitType::eNONE;
    const Collider* other = ColliderFromRegistrySlot(object.word1);
    if (other != nullptr && other->SupportsIsTrigger() && other->GetIsTrigger())
        return PxQueryHitType::eNONE;
    if (const PhysicsManager* manager = GetPhysicsManagerPtr())
    {
        if (manager->GetIgnoreLayerCollision(int32_t(query.word0 & 0xFF), int32_t(object.word0 & 0xFF)))
            return PxQueryHitType::eNONE;
    }
    const Collider* wheel = ColliderFromRegistrySlot(query.word1);
    if (wheel != nullptr && other != nullptr && wheel->IgnoresCollider(*other))
        return PxQueryHitType::eNONE;
    if (((query.word2 | object.word2) & 0x10u) != 0)
        return PxQueryHitType::eNONE;
    // The query words carry no detection bits: a shape with collisions off
    // says so in its simulation words.
    if (other != nullptr && other->GetShape() != nullptr &&
        (other->GetShape()->getSimulationFilterData().word2 & 0x10u) != 0)
        return PxQueryHitType::eNONE;
    return PxQueryHitType::eBLOCK;
}

// --- the module ----------------------------------------------------------------------

VehiclesModule::VehiclesModule()
    : m_Vehicles(kMemPhysics), m_Results(kMemPhysics), m_Dirty(kMemPhysics), m_DirtyBits(kMemPhysics)
{
}

VehiclesModule::~VehiclesModule()
{
    OnPhysicsSceneReleased();
}

bool VehiclesModule::HasVehicles()
{
    return !m_Vehicles.empty() || !m_Dirty.empty();
}

// Wheel results keep raw shape and actor pointers from one update to the next. A wheel standing on
// this collider's shape is set to in air, so no reader follows a pointer to a shape that is going
// away.
void VehiclesModule::ForgetCollider(Object& object)
{
    const Collider& collider = static_cast<const Collider&>(object);
    const PxShape* shape = collider.GetShape();
    if (shape == nullptr)
        return;
    for (const PxVehicleWheelQueryResult& results : m_Results)
    {
        for (PxU32 i = 0; i < results.nbWheelQueryResults; ++i)
        {
            PxWheelQueryResult& result = results.wheelQueryResults[i];
            if (result.tireContactShape == shape)
            {
                result.tireContactShape = nullptr;
                result.tireContactActor = nullptr;
                result.isInAir = true;
            }
        }
    }
}

void VehiclesModule::UpdateVehicles(float deltaTime)
{
    if (!EnsureReady())
        return;
    for (int32_t index : m_Dirty)
    {
        // An index can be listed though its bit is off, or listed twice: UnregisterVehicle clears
        // the bit but leaves the list alone. Testing the bit skips stale entries and refreshes an
        // index once.
        if (size_t(index) < m_DirtyBits.size() && m_DirtyBits[index] != 0)
        {
            m_DirtyBits[index] = 0;
            RefreshFilterWords(index);
        }
    }
    m_Dirty.clear();
    std::fill(m_DirtyBits.begin(), m_DirtyBits.end(), uint8_t(0));

    // Grown before the raycasts, whose results need a slot for each wheel; the headroom saves a
    // new block for the next few vehicles.
    if (m_RaycastCapacity < m_TotalWheels)
        CreateRaycastBlock(m_TotalWheels + kVehicleRaycastHeadroom);
    if (m_Vehicles.empty() || m_BatchQuery == nullptr)
        return;
    PxVehicleSuspensionRaycasts(m_BatchQuery, PxU32(m_Vehicles.size()), m_Vehicles.data(), m_RaycastCapacity,
                                m_RaycastBlock);
    PxVehicleUpdates(deltaTime, m_Scene->getGravity(), *m_FrictionPairs, PxU32(m_Vehicles.size()), m_Vehicles.data(),
                     m_Results.data());
}

void VehiclesModule::UpdateSprungMasses(void* vehiclePointer, float totalMass)
{
    if (vehiclePointer == nullptr)
        return;
    PxVehicleNoDrive& vehicle = *static_cast<PxVehicleNoDrive*>(vehiclePointer);
    PxVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
    PxVec3 positions[PX_MAX_NB_WHEELS];
    PxU32 slots[PX_MAX_NB_WHEELS];
    PxU32 count = 0;
    for (PxU32 i = 0; i < vehicle.getNbWheels(); ++i)
    {
        if (sim.getIsWheelDisabled(i))
            continue;
        if (auto* wheel = static_cast<WheelCollider*>(vehicle.mWheelsDynData.getUserData(i)))
            wheel->UpdateWheelOffsets();
        positions[count] = sim.getWheelCentreOffset(i);
        slots[count++] = i;
    }
    if (count == 0)
        return;
    float masses[PX_MAX_NB_WHEELS];
    // The wheel offsets are relative to the centre of mass, hence the zero vector; the 1 makes y
    // the axis of gravity.
    PxVehicleComputeSprungMasses(count, positions, PxVec3(0.0f, 0.0f, 0.0f), totalMass, 1, masses);
    const bool negative = std::any_of(masses, masses + count, [](float m) { return !(m >= 0.0f); });
    for (PxU32 k = 0; k < count; ++k)
    {
        PxVehicleSuspensionData suspension = sim.getSuspensionData(slots[k]);
        // Wheels all on one side of the centre of mass can give a negative share. Then each gets
        // the same, 1200 over 4 wheels being 300. The lower bound keeps the mass positive, and the
        // test above also treats not-a-number as negative.
        suspension.mSprungMass = std::max(negative ? totalMass / float(count) : masses[k], 1e-5f);
        sim.setSuspensionData(slots[k], suspension);
    }
}

Object* VehiclesModule::GetWheelCollider(void* vehiclePointer, int32_t slot)
{
    const auto* vehicle = static_cast<const PxVehicleNoDrive*>(vehiclePointer);
    if (vehicle == nullptr || slot < 0 || PxU32(slot) >= vehicle->getNbWheels())
        return nullptr;
    return static_cast<WheelCollider*>(vehicle->mWheelsDynData.getUserData(PxU32(slot)));
}

void VehiclesModule::MarkVehicleDirty(int32_t index)
{
    if (index < 0)
        return;
    if (m_DirtyBits.size() <= size_t(index))
        m_DirtyBits.resize_initialized(size_t(index) + 1, uint8_t(0));
    if (m_DirtyBits[index] != 0)
        return;
    m_DirtyBits[index] = 1;
    m_Dirty.push_back(index);
}

void VehiclesModule::InitializeVehicles()
{
    if (PxPhysics* physics = GetPhysicsSDK())
        PxInitVehicleSDK(*physics, nullptr);
}

void VehiclesModule::OnPhysicsSceneCreated()
{
    PxScene* scene = GetPhysicsScene();
    if (scene == nullptr || scene == m_Scene)
        return;
    if (m_Scene != nullptr)
        OnPhysicsSceneReleased();
    m_Scene = scene;
    m_Vehicles.reserve(256);
    m_Results.reserve(256);
    m_DirtyBits.reserve(256);
    m_TotalWheels = 0;
    CreateRaycastBlock(kVehicleRaycastStartCapacity);
    // One tire type on one surface will do, because the tire shader takes its grip from the
    // wheel's curves.
    m_FrictionPairs = PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(1, 1);
    if (m_FrictionPairs != nullptr)
    {
        const PxMaterial* none = nullptr;
        const PxU32 surfaceType = 0;
        m_FrictionPairs->setup(1, 1, &none, &surfaceType);
    }
}

void VehiclesModule::OnPhysicsSceneReleased()
{
    ReleaseRaycastBlock();
    if (m_FrictionPairs != nullptr)
        m_FrictionPairs->release();
    m_FrictionPairs = nullptr;
    for (PxVehicleNoDrive* vehicle : m_Vehicles)
    {
        if (Rigidbody* body = BodyOf(*vehicle))
        {
            // The results belong to the body's vehicle and go with it.
            ORVEX_FREE(kMemPhysics, body->GetWheelQueryResults());
            body->SetVehicle(nullptr, nullptr);
            body->SetVehicleIndex(-1);
        }
        // The actor's user data stays: it is the body, which still owns the
        // actor and whose colliders tell a body's actor by it.
        vehicle->release();
    }
    m_Vehicles.clear();
    m_Results.clear();
    m_Dirty.clear();
    m_DirtyBits.clear();
    m_TotalWheels = 0;
    m_Scene = nullptr;
}

void VehiclesModule::ShutdownVehicles()
{
    m_Vehicles.clear_dealloc();
    m_Results.clear_dealloc();
    m_Dirty.clear_dealloc();
    m_DirtyBits.clear_dealloc();
    PxCloseVehicleSDK();
}

bool VehiclesModule::EnsureReady()
{
    if (!PxVehicleSDKIsInitialized())
        InitializeVehicles();
    PxScene* scene = GetPhysicsScene();
    if (scene != m_Scene && scene != nullptr)
    {
        // Buffers made for a scene that went away without telling us hold
        // nothing of the new one; the vehicles of the old one are gone.
        if (m_Scene != nullptr)
            OnPhysicsSceneReleased();
        OnPhysicsSceneCreated();
    }
    return m_Scene != nullptr && PxVehicleSDKIsInitialized() && m_FrictionPairs != nullptr;
}

// The returned index is the vehicle's place in the arrays and may change when another one is
// removed. results is kept as a pointer, so it has to outlive the registration. At the limit
// nothing is added and -1 is returned.
int32_t VehiclesModule::RegisterVehicle(PxVehicleNoDrive& vehicle, PxWheelQueryResult* results)
{
    if (m_Vehicles.size() >= size_t(kMaxRegisteredVehicles))
    {
        ORVEX_ERROR("Could not register the vehicle: at most %d vehicles can exist at once", kMaxRegisteredVehicles);
        return -1;
    }
    const PxU32 wheels = vehicle.getNbWheels();
    m_TotalWheels = RoundUp4(m_TotalWheels + wheels);
    const int32_t index = int32_t(m_Vehicles.size());
    m_Vehicles.push_back(&vehicle);
    PxVehicleWheelQueryResult entry;
    entry.wheelQueryResults = results;
    entry.nbWheelQueryResults = wheels;
    m_Results.push_back(entry);
    MarkVehicleDirty(index);
    return index;
}

// Fills the gap with the last entry to keep the arrays dense: with five vehicles, removing 1 moves
// 4 to 1. The moved one's body and filter words still carry 4, so the body is told at once and the
// words are marked dirty. Vehicle and results are not released here.
void VehiclesModule::UnregisterVehicle(int32_t index)
{
    if (index < 0 || size_t(index) >= m_Vehicles.size())
        return;
    const uint32_t wheels = m_Vehicles[index]->getNbWheels();
    // Undoes the rounding of RegisterVehicle exactly, as the total is a multiple of 4: 6 wheels
    // take it from 8 to 16, and 16 - 6 = 10 goes back down to 8.
    m_TotalWheels = RoundDown4(m_TotalWheels >= wheels ? m_TotalWheels - wheels : 0);
    const size_t last = m_Vehicles.size() - 1;
    if (size_t(index) != last)
    {
        m_Vehicles[index] = m_Vehicles[last];
        m_Results[index] = m_Results[last];
        MarkVehicleDirty(index);
        if (Rigidbody* body = BodyOf(*m_Vehicles[index]))
            body->SetVehicleIndex(index);
    }
    // The last index no longer exists, so its pending refresh is called off.
    if (last < m_DirtyBits.size())
        m_DirtyBits[last] = 0;
    m_Vehicles.pop_back();
    m_Results.pop_back();
}

void VehiclesModule::CreateRaycastBlock(uint32_t capacity)
{
    ReleaseRaycastBlock();
    if (m_Scene == nullptr)
        return;
    m_RaycastBlock = static_cast<PxRaycastQueryResult*>(
        ORVEX_MALLOC(kMemPhysics, sizeof(PxRaycastQueryResult) * capacity));
    for (uint32_t i = 0; i < capacity; ++i)
        new (&m_RaycastBlock[i]) PxRaycastQueryResult();
    m_RaycastCapacity = capacity;
    PxBatchQueryDesc desc;
    desc.maxRaycastsPerExecute = capacity;
    desc.raycastResultBuffer = m_RaycastBlock;
    desc.preFilterShader = &SuspensionRaycastPreFilter;
    m_BatchQuery = PxCreateBatchQuery(*m_Scene, desc);
}

void VehiclesModule::ReleaseRaycastBlock()
{
    // The query holds a pointer to the block as its result buffer, so it is released first.
    if (m_BatchQuery != nullptr)
        m_BatchQuery->release();
    m_BatchQuery = nullptr;
    if (m_RaycastBlock != nullptr)
        ORVEX_FREE(kMemPhysics, m_RaycastBlock);
    m_RaycastBlock = nullptr;
    m_RaycastCapacity = 0;
}

void VehiclesModule::RefreshFilterWords(int32_t index)
{
    if (size_t(index) >= m_Vehicles.size())
        return;
    PxVehicleNoDrive& vehicle = *m_Vehicles[index];
    if (PxRigidDynamic* actor = vehicle.getRigidDynamicActor())
    {
        PxShape* shapes[8];
        const PxU32 count = actor->getNbShapes();
        for (PxU32 start = 0; start < count; start += 8)
        {
            const PxU32 got = actor->getShapes(shapes, 8, start);
            for (PxU32 k = 0; k < got; ++k)
            {
                PxFilterData data = shapes[k]->getQueryFilterData();
                data.word2 = WithVehicleBits(data.word2, index);
                shapes[k]->setQueryFilterData(data);
            }
        }
    }
    for (PxU32 i = 0; i < vehicle.getNbWheels(); ++i)
    {
        PxFilterData data = vehicle.mWheelsSimData.getSceneQueryFilterData(i);
        data.word2 = WithVehicleBits(data.word2, index);
        vehicle.mWheelsSimData.setSceneQueryFilterData(i, data);
    }
}

VehiclesModule& GetVehiclesModule()
{
    if (s_Module == nullptr)
        s_Module = ORVEX_NEW(VehiclesModule, kMemPhysics);
    return *s_Module;
}

void DestroyVehiclesModule()
{
    if (s_Module == nullptr)
        return;
    // Taken out of the interface slot first, so that no caller reaches a deleted module through
    // it.
    UninstallVehiclesModule();
    ORVEX_DELETE(s_Module, kMemPhysics);
    s_Module = nullptr;
}

void InstallVehiclesModule()
{
    SetVehiclesModuleInterface(&GetVehiclesModule());
}

void UninstallVehiclesModule()
{
    // The slot may hold another module by now; only our own is removed.
    if (s_Module != nullptr && GetVehiclesModuleInterface() == s_Module)
        SetVehiclesModuleInterface(nullptr);
}
