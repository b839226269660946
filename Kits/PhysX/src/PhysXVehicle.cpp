// The kit's vehicle library over the scene's raycasts: batch queries,
// vehicles without drive, their suspension raycasts and update, and the
// sprung-mass computation. The model is our own (PxVehicle.h says what it
// computes); the rigid-body library only sees the velocity changes.

#include "Kits/PhysX/include/PxVehicle.h"

#include <cmath>

#include "Kits/PhysX/src/PhysXInternal.h"

namespace orvexpx
{
using namespace detail;

namespace
{
// Read by PxVehicleNoDrive::allocate alone, apart from the query function. Wheel data, batches and
// updates do not consult it, and vehicles allocated earlier keep working after it goes back to
// false.
bool s_VehicleSDK = false;

float Dot(const PxVec3& a, const PxVec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

PxVec3 Cross(const PxVec3& a, const PxVec3& b)
{
    return PxVec3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// A vector shorter than 1e-6 has no usable direction, so the fallback replaces it instead of a
// division by almost zero. The fallback is returned as given, without being normalised.
PxVec3 NormalOr(const PxVec3& v, const PxVec3& fallback)
{
    const float length = std::sqrt(Dot(v, v));
    return length > 1e-6f ? v * (1.0f / length) : fallback;
}

// The rigid state the update changes: velocities of the centre of mass and
// the inverse mass properties, in world space.
struct ChassisState
{
    PxVec3 centre;
    PxQuat rotation;
    // World rotation of the principal inertia axes: the actor's rotation times that of its mass
    // frame. inverseInertia is given along these axes, not along the world's.
    PxQuat principal;
    PxVec3 inverseInertia;
    float inverseMass = 0.0f;
    PxVec3 linear;
    PxVec3 angular;

    // Velocity of a body point: the linear part plus angular velocity crossed with the arm from
    // the centre of mass. Both velocities change with each ApplyImpulse, so the result holds only
    // for the current sub-step.
    PxVec3 PointVelocity(const PxVec3& point) const { return linear + Cross(angular, point - centre); }
    // The inertia is diagonal only in the principal axes, so the vector is turned into them,
    // scaled per axis and turned back to world space.
    PxVec3 InverseInertiaTimes(const PxVec3& v) const
    {
        PxVec3 local = principal.rotateInv(v);
        local = PxVec3(local.x * inverseInertia.x, local.y * inverseInertia.y, local.z * inverseInertia.z);
        return principal.rotate(local);
    }
    // An impulse along a line through the centre changes only the linear velocity; an arm adds
    // spin through the cross product. The point must be in world space, like centre.
    void ApplyImpulse(const PxVec3& impulse, const PxVec3& point)
    {
        linear += impulse * inverseMass;
        angular += InverseInertiaTimes(Cross(point - centre, impulse));
    }
};

// Zero or negative input gives 0, which acts as infinite mass or inertia: impulses then leave that
// quantity unchanged, and nothing divides by zero.
float Inverse(float v)
{
    return v > 0.0f ? 1.0f / v : 0.0f;
}

// The centre's travel s along the line from its start at which the wheel's
// bottom meets the hit plane; false when the line runs along the plane.
bool TravelToPlane(const PxVec3& lineStart, const PxVec3& direction, float radius, const PxVec3& planePoint,
                   const PxVec3& planeNormal, float& travel)
{
    // Negative when the travel direction runs into the face of the plane. The test below also
    // turns away planes whose normal points along the travel, not just those nearly parallel to
    // it.
    const float along = Dot(direction, planeNormal);
    if (along > -1e-4f)
        return false;
    // The centre starts at some height over the plane, loses -along of it per unit of travel and
    // must stop one radius above. Starting 0.9 above flat ground with radius 0.4 and along -1,
    // travel is 0.5; starting at 0.3 it is -0.1, a wheel pushed in past the line's start.
    travel = (Dot(lineStart - planePoint, planeNormal) - radius) / -along;
    return true;
}
} // namespace

bool PxInitVehicleSDK(PxPhysics&, void*)
{
    s_VehicleSDK = true;
    return true;
}

void PxCloseVehicleSDK()
{
    s_VehicleSDK = false;
}

bool PxVehicleSDKIsInitialized()
{
    return s_VehicleSDK;
}

// --- simulation data ------------------------------------------------------------

PxVehicleWheelsSimData* PxVehicleWheelsSimData::allocate(PxU32 nbWheels)
{
    // The count is checked before anything is allocated, so a returned object has at least one
    // wheel. Callers must expect null both for a refused count and for a failed allocation.
    if (nbWheels == 0 || nbWheels > PX_MAX_NB_WHEELS)
    {
        ORVEXPX_REFUSE("PxVehicleWheelsSimData::allocate: %u wheels (1 to %u)", nbWheels, PX_MAX_NB_WHEELS);
        return nullptr;
    }
    PxVehicleWheelsSimData* data = KitNew<PxVehicleWheelsSimData>("PxVehicleWheelsSimData");
    if (data != nullptr)
        data->mNbWheels = nbWheels;
    return data;
}

void PxVehicleWheelsSimData::free()
{
    // The object deletes itself, so the pointer is dead after this call.
    KitDelete(this);
}

// Copies one wheel's whole record; an index out of range on either side leaves the target
// unchanged without a report. The settings shared by all wheels travel through copyVehicleSettings
// instead.
void PxVehicleWheelsSimData::copy(const PxVehicleWheelsSimData& src, PxU32 srcWheel, PxU32 wheel)
{
    if (srcWheel < src.mNbWheels && wheel < mNbWheels)
        mWheels[wheel] = src.mWheels[srcWheel];
}

void PxVehicleWheelsSimData::copyVehicleSettings(const PxVehicleWheelsSimData& src)
{
    mMinLongSlipDenominator = src.mMinLongSlipDenominator;
    mSubStepThreshold = src.mSubStepThreshold;
    mSubStepsBelow = src.mSubStepsBelow;
    mSubStepsAbove = src.mSubStepsAbove;
}

void PxVehicleWheelsSimData::setSubStepCount(float thresholdSpeed, PxU32 below, PxU32 above)
{
    // Bad input is refused as a whole, so the three values change together or not at all. The
    // counts divide the time step in the update, which is why 0 is not accepted.
    if (!IsFinite(thresholdSpeed) || thresholdSpeed <= 0.0f || below == 0 || above == 0)
    {
        ORVEXPX_REFUSE("PxVehicleWheelsSimData::setSubStepCount: a threshold and counts above 0 are needed");
        return;
    }
    mSubStepThreshold = thresholdSpeed;
    mSubStepsBelow = below;
    mSubStepsAbove = above;
}

void PxVehicleWheelsDynData::setToRestState()
{
    // Runs over the full array, not just the wheels in use. The hit point and normal are left
    // alone because they are read only while hit is true.
    for (PxU32 i = 0; i < PX_MAX_NB_WHEELS; ++i)
    {
        Wheel& wheel = mWheels[i];
        wheel.rotationSpeed = 0.0f;
        wheel.rotationAngle = 0.0f;
        wheel.driveTorque = 0.0f;
        wheel.brakeTorque = 0.0f;
        wheel.steerAngle = 0.0f;
        wheel.hit = false;
        wheel.hitActor = nullptr;
        wheel.hitShape = nullptr;
    }
}

// --- vehicles ----------------------------------------------------------------------

PxVehicleNoDrive* PxVehicleNoDrive::allocate(PxU32 nbWheels)
{
    // The library flag is tested before the count, so a call made before PxInitVehicleSDK is
    // reported as such whatever the count is.
    if (!s_VehicleSDK)
    {
        ORVEXPX_INVALID("PxVehicleNoDrive::allocate: the vehicle library is not initialised");
        return nullptr;
    }
    if (nbWheels == 0 || nbWheels > PX_MAX_NB_WHEELS)
    {
        ORVEXPX_REFUSE("PxVehicleNoDrive::allocate: %u wheels (1 to %u)", nbWheels, PX_MAX_NB_WHEELS);
        return nullptr;
    }
    PxVehicleNoDrive* vehicle = KitNew<PxVehicleNoDrive>("PxVehicleNoDrive");
    if (vehicle != nullptr)
    {
        // Both records get the same count. The setters check their index against getNbWheels, and
        // setup accepts only data of this size.
        vehicle->mWheelsSimData.mNbWheels = nbWheels;
        vehicle->mWheelsDynData.mNbWheels = nbWheels;
    }
    return vehicle;
}

void PxVehicleNoDrive::setup(PxPhysics*, PxRigidDynamic* actor, const PxVehicleWheelsSimData& simData)
{
    // Data for another number of wheels would put the static and dynamic records out of step, so
    // it is refused and the vehicle keeps its former data and actor.
    if (simData.getNbWheels() != getNbWheels())
    {
        ORVEXPX_REFUSE("PxVehicleNoDrive::setup: %u wheels of data for %u", simData.getNbWheels(), getNbWheels());
        return;
    }
    mWheelsSimData = simData;
    // Only the pointer is kept, and the raycasts and updates go through it, so the actor must stay
    // alive while the vehicle is used. With a null actor both of them pass the vehicle over.
    mActor = actor;
}

void PxVehicleNoDrive::release()
{
    KitDelete(this);
}

void PxVehicleNoDrive::setToRestState()
{
    mWheelsDynData.setToRestState();
}

void PxVehicleNoDrive::setDriveTorque(PxU32 wheel, float torque)
{
    // The torque stays in force over later updates until it is set again or setToRestState clears
    // it. Either sign is accepted, and a value other than 0 on an enabled wheel wakes a sleeping
    // vehicle in the update.
    if (wheel < getNbWheels() && IsFinite(torque))
        mWheelsDynData.mWheels[wheel].driveTorque = torque;
}

void PxVehicleNoDrive::setBrakeTorque(PxU32 wheel, float torque)
{
    // The update uses the brake as a magnitude set against the spin, so a negative value would
    // speed the wheel up; it is ignored here. Unlike drive torque, a brake does not wake a
    // sleeping actor.
    if (wheel < getNbWheels() && IsFinite(torque) && torque >= 0.0f)
        mWheelsDynData.mWheels[wheel].brakeTorque = torque;
}

void PxVehicleNoDrive::setSteerAngle(PxU32 wheel, float angle)
{
    // The angle is in radians, about the actor's local Y axis. A wheel out of range or a value
    // that is not finite leaves the old angle.
    if (wheel < getNbWheels() && IsFinite(angle))
        mWheelsDynData.mWheels[wheel].steerAngle = angle;
}

PxVehicleDrivableSurfaceToTireFrictionPairs* PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(PxU32 nbTireTypes,
                                                                                                   PxU32 nbSurfaceTypes)
{
    PxVehicleDrivableSurfaceToTireFrictionPairs* pairs =
        KitNew<PxVehicleDrivableSurfaceToTireFrictionPairs>("PxVehicleDrivableSurfaceToTireFrictionPairs");
    if (pairs != nullptr)
    {
        pairs->mNbTireTypes = nbTireTypes;
        pairs->mNbSurfaceTypes = nbSurfaceTypes;
    }
    return pairs;
}

void PxVehicleDrivableSurfaceToTireFrictionPairs::setup(PxU32 nbTireTypes, PxU32 nbSurfaceTypes, const PxMaterial**,
                                                        const PxU32*)
{
    mNbTireTypes = nbTireTypes;
    mNbSurfaceTypes = nbSurfaceTypes;
}

void PxVehicleDrivableSurfaceToTireFrictionPairs::release()
{
    KitDelete(this);
}

// --- batch queries ---------------------------------------------------------------

namespace
{
// Adapts the batch's plain filter function to the callback that the scene query expects. One
// instance is made per ray, since it carries that ray's filter data.
class BatchFilter : public PxQueryFilterCallback
{
public:
    BatchFilter(PxBatchQueryPreFilterShader shader, const PxFilterData& ray) : mShader(shader), mRay(ray) {}
    PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape* shape, const PxRigidActor*,
                                   PxHitFlags& flags) override
    {
        // The ray's own words come from mRay, not from the unnamed first argument, because execute
        // does not put them in the query's filter data. Without a filter function every shape
        // blocks.
        return mShader != nullptr ? mShader(mRay, shape->getQueryFilterData(), nullptr, 0, flags)
                                  : PxQueryHitType::eBLOCK;
    }
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eBLOCK; }

private:
    PxBatchQueryPreFilterShader mShader;
    PxFilterData mRay;
};
} // namespace

PxBatchQuery* PxCreateBatchQuery(PxScene& scene, const PxBatchQueryDesc& desc)
{
    if (desc.raycastResultBuffer == nullptr || desc.maxRaycastsPerExecute == 0)
    {
        ORVEXPX_REFUSE("PxCreateBatchQuery: a result buffer with room for at least one ray is needed");
        return nullptr;
    }
    PxBatchQuery* query = KitNew<PxBatchQuery>("PxBatchQuery");
    if (query == nullptr)
        return nullptr;
    // This is raw storage; raycast writes an element before execute reads it, since both go by
    // mNbQueued.
    query->mRays = static_cast<PxBatchQuery::Ray*>(
        KitAllocate(sizeof(PxBatchQuery::Ray) * desc.maxRaycastsPerExecute, "PxBatchQueryRays"));
    if (query->mRays == nullptr)
    {
        // The half-built query is deleted here, so a failed second allocation does not leak the
        // first.
        KitDelete(query);
        return nullptr;
    }
    // The query keeps the scene's address, and through the description the caller's result buffer.
    // Both must outlive every execute.
    query->mScene = &scene;
    query->mDesc = desc;
    return query;
}

void PxBatchQuery::raycast(const PxVec3& origin, const PxVec3& unitDir, float distance,
                           const PxFilterData& filterData, void* userData)
{
    // A ray beyond the capacity is dropped with a report, and those already queued stay. The
    // capacity is also what sizes the ray storage.
    if (mNbQueued >= mDesc.maxRaycastsPerExecute)
    {
        ORVEXPX_REFUSE("PxBatchQuery::raycast: more than %u rays in one batch", mDesc.maxRaycastsPerExecute);
        return;
    }
    mRays[mNbQueued++] = Ray{origin, unitDir, distance, filterData, userData};
}

// Casts the queued rays in order and writes the result of ray i to slot i. Emptying the queue at
// the end means that the next batch starts at slot 0 again and overwrites these results, so they
// must be read before that.
PxU32 PxBatchQuery::execute()
{
    const PxU32 count = mNbQueued;
    for (PxU32 i = 0; i < count; ++i)
    {
        const Ray& ray = mRays[i];
        PxRaycastQueryResult& result = mDesc.raycastResultBuffer[i];
        // The slot is reset first, so a ray that misses does not keep a hit from an earlier batch.
        // The user data is attached on a miss as well.
        result = PxRaycastQueryResult();
        result.userData = ray.userData;
        BatchFilter filter(mDesc.preFilterShader, ray.filter);
        PxHitBuffer<PxRaycastHit> hits;
        // The prefilter flag is what makes the scene query call BatchFilter::preFilter; without it
        // the batch's filter function would not be consulted.
        const PxQueryFilterData data(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER);
        if (PxSceneQuery::raycast(*mScene, ray.origin, ray.dir, ray.distance, hits, PxHitFlag::eDEFAULT, data,
                                  &filter) &&
            hits.hasBlock)
        {
            result.block = hits.block;
            result.hasBlock = true;
        }
    }
    mNbQueued = 0;
    return count;
}

void PxBatchQuery::release()
{
    // The rays go first, because their pointer lives in the object that the next line deletes.
    KitFree(mRays);
    KitDelete(this);
}

// --- update --------------------------------------------------------------------------

// The update's working, a friend of the vehicle's records.
struct PxVehicleUpdater
{
    // Queues one ray for each enabled wheel. RaycastAll has already checked the actor and the room
    // in the batch, so neither is tested again.
    static void Raycast(PxVehicleNoDrive& vehicle, PxBatchQuery& batch)
    {
        PxRigidDynamic* actor = vehicle.mActor;
        const PxTransform pose = actor->getGlobalPose();
        const PxVec3 centre = pose.transform(actor->getCMassLocalPose().p);
        for (PxU32 i = 0; i < vehicle.getNbWheels(); ++i)
        {
            if (vehicle.mWheelsSimData.getIsWheelDisabled(i))
                continue;
            const PxVehicleWheelsSimData::Wheel& wheel = vehicle.mWheelsSimData.mWheels[i];
            const PxVec3 direction = NormalOr(pose.q.rotate(wheel.travelDirection), PxVec3(0.0f, -1.0f, 0.0f));
            // The ray starts where the wheel centre sits at full compression. FrameOf builds the
            // same line again for the update, so the two formulas must change together.
            const PxVec3 start = centre + pose.q.rotate(wheel.centreOffset) - direction * wheel.suspension.mMaxCompression;
            // Long enough to reach the wheel's bottom at full droop: compression 0.1, droop 0.2
            // and radius 0.4 give a ray of 0.7.
            const float length = wheel.suspension.mMaxCompression + wheel.suspension.mMaxDroop + wheel.wheel.mRadius;
            // The wheel's dynamic record travels as user data, which lets RaycastAll hand a hit
            // back without knowing which vehicle or wheel a slot belongs to.
            batch.raycast(start, direction, length, wheel.queryFilter, &vehicle.mWheelsDynData.mWheels[i]);
        }
    }

    static void RaycastAll(PxBatchQuery& batch, PxU32 nbVehicles, PxVehicleNoDrive** vehicles, PxU32 nbResults,
                           const bool* vehiclesToRaycast)
    {
        PxU32 queued = 0;
        // The smaller of the caller's limit and the batch's capacity counts, since each ray takes
        // one place in the queue and one result.
        const PxU32 room = std::min(nbResults, batch.getDesc().maxRaycastsPerExecute);
        for (PxU32 v = 0; v < nbVehicles; ++v)
        {
            PxVehicleNoDrive* vehicle = vehicles[v];
            if (vehicle == nullptr)
                continue;
            for (PxU32 i = 0; i < vehicle->getNbWheels(); ++i)
            {
                PxVehicleWheelsDynData::Wheel& state = vehicle->mWheelsDynData.mWheels[i];
                // Cleared before the skip below, so a vehicle without an actor, or one left out by
                // vehiclesToRaycast, has its wheels in the air until a later raycast finds ground.
                state.hit = false;
                state.hitActor = nullptr;
                state.hitShape = nullptr;
            }
            if (vehicle->mActor == nullptr || (vehiclesToRaycast != nullptr && !vehiclesToRaycast[v]))
                continue;
            // The vehicle's rays are counted before any is queued, so a vehicle is cast with all
            // its enabled wheels or not at all. On too little room the loop ends, but the rays
            // queued for earlier vehicles are still cast.
            for (PxU32 i = 0; i < vehicle->getNbWheels(); ++i)
                queued += vehicle->mWheelsSimData.getIsWheelDisabled(i) ? 0 : 1;
            if (queued > room)
            {
                ORVEXPX_REFUSE("PxVehicleSuspensionRaycasts: %u results are too few for the wheels", nbResults);
                break;
            }
            Raycast(*vehicle, batch);
        }
        const PxU32 count = batch.execute();
        const PxRaycastQueryResult* written = batch.getDesc().raycastResultBuffer;
        for (PxU32 k = 0; k < count; ++k)
        {
            if (!written[k].hasBlock)
                continue;
            // Every blocking result is taken to carry a wheel record, so the batch must come in
            // empty: a ray queued earlier by the caller with other user data would be misread
            // here.
            auto* state = static_cast<PxVehicleWheelsDynData::Wheel*>(written[k].userData);
            state->hit = true;
            state->hitPoint = written[k].block.position;
            state->hitNormal = written[k].block.normal;
            state->hitActor = written[k].block.actor;
            state->hitShape = written[k].block.shape;
        }
    }

    // One wheel's suspension line, jounce against its hit plane and tire
    // directions at the actor's pose.
    struct WheelFrame
    {
        bool grounded = false;
        float jounce = 0.0f;
        PxVec3 direction, start, normal, longitudinal, lateral, suspPoint, tirePoint;
    };

    // Turns the stored hit plane and the current pose into what the sub-steps need. It reads the
    // state but changes nothing, and it works for a wheel in the air too.
    static WheelFrame FrameOf(const PxVehicleWheelsSimData::Wheel& wheel, const PxVehicleWheelsDynData::Wheel& state,
                              const PxTransform& pose, const PxVec3& centre)
    {
        const PxVehicleSuspensionData& susp = wheel.suspension;
        WheelFrame frame;
        frame.direction = NormalOr(pose.q.rotate(wheel.travelDirection), PxVec3(0.0f, -1.0f, 0.0f));
        frame.start = centre + pose.q.rotate(wheel.centreOffset) - frame.direction * susp.mMaxCompression;
        float travel = 0.0f;
        frame.grounded = state.hit && TravelToPlane(frame.start, frame.direction, wheel.wheel.mRadius, state.hitPoint,
                                                    state.hitNormal, travel);
        // Jounce is 0 at the design position, positive when compressed and negative in droop. With
        // compression 0.1 and droop 0.2, a travel of 0.04 gives 0.06 and a travel of 0.25 gives
        // -0.15.
        frame.jounce = frame.grounded ? susp.mMaxCompression - travel : -susp.mMaxDroop;
        // The plane dates from the last raycast and the actor may have moved since. A wheel that
        // would have to hang below full droop to touch it counts as in the air.
        if (frame.grounded && frame.jounce < -susp.mMaxDroop)
        {
            frame.grounded = false;
            frame.jounce = -susp.mMaxDroop;
        }
        // Past the stop the jounce is held at full compression, which bounds the spring's share of
        // the force: with a limit of 0.1, a travel of -0.05 gives 0.1 and not 0.15.
        frame.jounce = std::min(frame.jounce, susp.mMaxCompression);
        const float cs = std::cos(state.steerAngle), sn = std::sin(state.steerAngle);
        // At zero steer, forward is the actor's local +Z and side is +X. A quarter turn makes
        // forward +X and side -Z.
        const PxVec3 forwardWorld = pose.q.rotate(PxVec3(sn, 0.0f, cs));
        const PxVec3 sideWorld = pose.q.rotate(PxVec3(cs, 0.0f, -sn));
        // In the air the reversed travel direction stands in for the ground normal, so the tire
        // directions in the results stay defined.
        frame.normal = frame.grounded ? state.hitNormal : -frame.direction;
        // Takes the part along the normal out of the forward direction, so the tire pushes along
        // the surface on a slope. If forward points straight along the normal, nothing is left and
        // the unprojected direction is used.
        frame.longitudinal =
            NormalOr(forwardWorld - frame.normal * Dot(forwardWorld, frame.normal), forwardWorld);
        frame.lateral = NormalOr(Cross(frame.normal, frame.longitudinal), sideWorld);
        frame.suspPoint = centre + pose.q.rotate(wheel.suspForcePoint);
        frame.tirePoint = centre + pose.q.rotate(wheel.tireForcePoint);
        return frame;
    }

    // Disabled wheels are skipped, so a torque left on one does not keep waking a parked vehicle.
    static bool HasDriveTorque(const PxVehicleNoDrive& vehicle)
    {
        for (PxU32 i = 0; i < vehicle.getNbWheels(); ++i)
        {
            if (!vehicle.mWheelsSimData.mWheels[i].disabled && vehicle.mWheelsDynData.mWheels[i].driveTorque != 0.0f)
                return true;
        }
        return false;
    }

    // Works on a local copy of the chassis velocities and writes them to the actor once, at the
    // end. The wheels' spin and angle are updated in place, and the results, where given, describe
    // the last sub-step.
    static void Update(PxVehicleNoDrive& vehicle, float dt, const PxVec3& gravity, PxVehicleWheelQueryResult* results)
    {
        PxRigidDynamic* actor = vehicle.mActor;
        PxWheelQueryResult* out = results != nullptr ? results->wheelQueryResults : nullptr;
        const PxU32 outCount = results != nullptr ? results->nbWheelQueryResults : 0;
        const PxVehicleWheelsSimData& sim = vehicle.mWheelsSimData;
        PxVehicleWheelsDynData& dyn = vehicle.mWheelsDynData;

        const PxTransform pose = actor->getGlobalPose();
        const PxTransform mass = actor->getCMassLocalPose();
        ChassisState chassis;
        chassis.centre = pose.transform(mass.p);
        chassis.rotation = pose.q;
        chassis.principal = pose.q * mass.q;
        const PxVec3 inertia = actor->getMassSpaceInertiaTensor();
        chassis.inverseInertia = PxVec3(Inverse(inertia.x), Inverse(inertia.y), Inverse(inertia.z));
        chassis.inverseMass = Inverse(actor->getMass());
        chassis.linear = actor->getLinearVelocity();
        chassis.angular = actor->getAngularVelocity();
        // A kinematic actor, or one outside a scene, still gets its wheels spun and its results
        // filled, but its velocities are not touched.
        const bool dynamic = (actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) == 0 &&
                             actor->getScene() != nullptr;
        if (dynamic && actor->isSleeping())
        {
            // A parked vehicle sleeps with its actor: its wheels keep their
            // last results until a drive torque (or anything that wakes the
            // actor) sets it going again.
            if (!HasDriveTorque(vehicle))
                return;
            actor->wakeUp();
        }
        const bool gravityOn = (actor->getActorFlags() & PxActorFlag::eDISABLE_GRAVITY) == 0;
        // Only the strength of gravity enters the suspension; the spring pushes along the wheel's
        // own line, whatever way gravity points.
        const float g = std::sqrt(Dot(gravity, gravity));

        const float speed = std::sqrt(Dot(chassis.linear, chassis.linear));
        // The speed is judged once, before the first sub-step. With a threshold of 5, 3 steps
        // below and 1 above, a speed of 4 splits a dt of 0.03 into three steps of 0.01. The lower
        // bound of 1 keeps the division defined.
        const PxU32 steps =
            std::max<PxU32>(1, speed < sim.mSubStepThreshold ? sim.mSubStepsBelow : sim.mSubStepsAbove);
        const float h = dt / float(steps);
        bool pushed = false;

        // The pose stays through the sub-steps (the scene moves the actor):
        // each wheel's line, jounce and directions are worked out once.
        WheelFrame frames[PX_MAX_NB_WHEELS];
        for (PxU32 i = 0; i < vehicle.getNbWheels(); ++i)
        {
            if (!sim.mWheels[i].disabled)
                frames[i] = FrameOf(sim.mWheels[i], dyn.mWheels[i], pose, chassis.centre);
        }

        for (PxU32 step = 0; step < steps; ++step)
        {
            const bool last = step + 1 == steps;
            PxVec3 impulse[PX_MAX_NB_WHEELS];
            PxVec3 point[PX_MAX_NB_WHEELS];
            PxU32 impulses = 0;
            for (PxU32 i = 0; i < vehicle.getNbWheels(); ++i)
            {
                const PxVehicleWheelsSimData::Wheel& wheel = sim.mWheels[i];
                PxVehicleWheelsDynData::Wheel& state = dyn.mWheels[i];
                PxWheelQueryResult* result = out != nullptr && i < outCount ? &out[i] : nullptr;
                if (wheel.disabled)
                {
                    if (result != nullptr && last)
                        *result = PxWheelQueryResult();
                    continue;
                }
                const PxVehicleSuspensionData& susp = wheel.suspension;
                const float radius = wheel.wheel.mRadius;
                const WheelFrame& frame = frames[i];
                const bool grounded = frame.grounded;
                const float jounce = frame.jounce;
                const PxVec3& direction = frame.direction;
                const PxVec3& start = frame.start;
                const PxVec3& normal = frame.normal;
                const PxVec3& longitudinal = frame.longitudinal;
                const PxVec3& lateral = frame.lateral;

                float springForce = 0.0f, longSlip = 0.0f, latSlip = 0.0f;
                PxVehicleTireForces forces;
                if (grounded)
                {
                    const PxVec3& suspPoint = frame.suspPoint;
                    // Positive while the body moves down onto the wheel, so the damper adds force
                    // in compression and takes it away in rebound. The ground's own motion does
                    // not enter.
                    const float jounceSpeed = Dot(chassis.PointVelocity(suspPoint), direction);
                    // The static load is carried at jounce 0. A sprung mass of 400, gravity 10,
                    // strength 40000 and jounce 0.05 at rest give 4000 + 2000 = 6000.
                    springForce = susp.mSprungMass * g + susp.mSpringStrength * jounce +
                                  susp.mSpringDamperRate * jounceSpeed;
                    // A wheel can push the body up but not hold it down, so a strong rebound or
                    // deep droop ends at zero force.
                    springForce = std::max(springForce, 0.0f);
                    impulse[impulses] = direction * (-springForce * h);
                    point[impulses++] = suspPoint;

                    const PxVec3& tirePoint = frame.tirePoint;
                    const PxVec3 contactVelocity = chassis.PointVelocity(tirePoint);
                    const float longSpeed = Dot(contactVelocity, longitudinal);
                    const float latSpeed = Dot(contactVelocity, lateral);
                    const float wheelSpeed = state.rotationSpeed * radius;
                    // Positive when the wheel turns faster than the ground passes: spin 30 with
                    // radius 0.4 is 12, which against a ground speed of 10 gives 0.2. The minimum
                    // denominator keeps the ratio finite near standstill.
                    longSlip = (wheelSpeed - longSpeed) / std::max(std::fabs(longSpeed), sim.mMinLongSlipDenominator);
                    // The slip angle in radians. Taking the forward speed as at least 1 keeps
                    // small sideways drift at standstill from reading as a large angle.
                    latSlip = std::atan2(latSpeed, std::max(std::fabs(longSpeed), 1.0f));
                    if (dyn.mTireShader != nullptr && springForce > 0.0f)
                    {
                        const float recipRadius = Inverse(radius);
                        // The floor keeps the normalised load finite when the sprung mass or
                        // gravity is 0. A force of 6000 over a rest load of 4000 is passed as 1.5.
                        const float restLoad = std::max(susp.mSprungMass * g, 1e-5f);
                        dyn.mTireShader(state.tireShaderData, 1.0f, longSlip, latSlip, 0.0f, state.rotationSpeed,
                                        radius, recipRadius, restLoad, springForce / restLoad, springForce, g,
                                        Inverse(g), forces);
                        // One bad number discards all three outputs, so it reaches neither the
                        // chassis nor the wheel's spin.
                        if (!IsFinite(forces.longitudinalForce) || !IsFinite(forces.lateralForce) ||
                            !IsFinite(forces.wheelTorque))
                            forces = PxVehicleTireForces();
                    }
                    impulse[impulses] = (longitudinal * forces.longitudinalForce + lateral * forces.lateralForce) * h;
                    point[impulses++] = tirePoint;
                }

                // The wheel's spin: drive, tire and damping torques, then the
                // brake, which stops the wheel but never turns it back.
                const float inverseMoment = Inverse(wheel.wheel.mMOI);
                float omega = state.rotationSpeed;
                // With drive torque 100, moment 2 and a step of 0.01, a resting wheel without tire
                // force gains 0.5 radians per second. A moment of 0 gives an inverse of 0, and the
                // spin then stays as it is.
                omega += (state.driveTorque + forces.wheelTorque - wheel.wheel.mDampingRate * omega) * h * inverseMoment;
                const float brake = state.brakeTorque * h * inverseMoment;
                // With brake torque 200, moment 2 and a step of 0.01 the brake can remove 1: a
                // spin of 0.6 becomes 0, 5 becomes 4 and -5 becomes -4.
                omega = std::fabs(omega) <= brake ? 0.0f : omega - std::copysign(brake, omega);
                state.rotationSpeed = IsFinite(omega) ? omega : 0.0f;
                // Wrapped after 64 full turns to keep precision in a float that would otherwise
                // grow without end. The remainder keeps its sign, so a wheel rolling backwards has
                // a negative angle.
                state.rotationAngle = std::fmod(state.rotationAngle + state.rotationSpeed * h, 6.2831853f * 64.0f);

                if (result != nullptr && last)
                {
                    result->suspLineStart = start;
                    result->suspLineDir = direction;
                    result->suspLineLength = susp.mMaxCompression + susp.mMaxDroop + radius;
                    result->isInAir = !grounded;
                    result->tireContactActor = grounded ? state.hitActor : nullptr;
                    result->tireContactShape = grounded ? state.hitShape : nullptr;
                    result->tireSurfaceMaterial = nullptr;
                    result->tireSurfaceType = 0;
                    // The wheel centre now, measured from the line's start at full compression:
                    // with compression 0.1 and jounce 0.06 it lies 0.04 along. The contact point
                    // reported next is one radius further along this line, which on a slope
                    // differs from the ray's hit point.
                    const PxVec3 centreNow = start + direction * (susp.mMaxCompression - jounce);
                    result->tireContactPoint = grounded ? centreNow + direction * radius : PxVec3();
                    result->tireContactNormal = grounded ? normal : PxVec3();
                    result->tireFriction = grounded ? 1.0f : 0.0f;
                    result->suspJounce = jounce;
                    result->suspSpringForce = springForce;
                    result->tireLongitudinalDir = longitudinal;
                    result->tireLateralDir = lateral;
                    result->longitudinalSlip = longSlip;
                    result->lateralSlip = latSlip;
                    result->steerAngle = state.steerAngle;
                    // In the actor's frame: the wheel offset counts from the centre of mass, hence
                    // mass.p, and compression moves the wheel against its travel. The rotation
                    // holds the steer angle only; the spin is not in it.
                    result->localPose = PxTransform(mass.p + wheel.centreOffset - wheel.travelDirection * jounce,
                                                    PxQuat(0.0f, std::sin(state.steerAngle * 0.5f), 0.0f,
                                                           std::cos(state.steerAngle * 0.5f)));
                }
            }
            if (!dynamic)
                continue;
            // Applied after the wheel loop, so every wheel of a sub-step sees the same chassis
            // velocities and the order of the wheels does not favour one.
            for (PxU32 k = 0; k < impulses; ++k)
                chassis.ApplyImpulse(impulse[k], point[k]);
            pushed = pushed || impulses > 0;
            // The sub-steps see gravity; the scene adds it again in its step.
            if (gravityOn)
                chassis.linear += gravity * h;
        }
        // With no wheel on the ground the actor's velocities are left alone, and the gravity added
        // to the local copy is simply dropped with it.
        if (!dynamic || !pushed)
            return;
        // Takes back what the sub-steps added, since their lengths sum to dt. Left in, gravity
        // would count twice once the scene steps.
        if (gravityOn)
            chassis.linear -= gravity * dt;
        // If any component is not finite the actor keeps its former velocities.
        if (IsFinite(chassis.linear.x) && IsFinite(chassis.linear.y) && IsFinite(chassis.linear.z) &&
            IsFinite(chassis.angular.x) && IsFinite(chassis.angular.y) && IsFinite(chassis.angular.z))
        {
            // Without waking: the actor is awake here, and the scene's
            // sleep rule judges the velocities the wheels leave it, so a
            // vehicle at rest counts down to sleep like any body.
            actor->setLinearVelocity(chassis.linear, false);
            actor->setAngularVelocity(chassis.angular, false);
        }
    }
};

void PxVehicleSuspensionRaycasts(PxBatchQuery* batchQuery, PxU32 nbVehicles, PxVehicleNoDrive** vehicles,
                                 PxU32 nbResults, PxRaycastQueryResult*, const bool* vehiclesToRaycast)
{
    // Hits go to the batch's own result buffer and on to the wheel records, which PxVehicleUpdates
    // reads, so this belongs before the update in each frame.
    if (batchQuery != nullptr && vehicles != nullptr)
        PxVehicleUpdater::RaycastAll(*batchQuery, nbVehicles, vehicles, nbResults, vehiclesToRaycast);
}

void PxVehicleUpdates(float dt, const PxVec3& gravity, const PxVehicleDrivableSurfaceToTireFrictionPairs&,
                      PxU32 nbVehicles, PxVehicleNoDrive** vehicles, PxVehicleWheelQueryResult* results, void*)
{
    if (!IsFinite(dt) || dt <= 0.0f || vehicles == nullptr)
        return;
    for (PxU32 v = 0; v < nbVehicles; ++v)
    {
        // Results are matched by the vehicle's index, so a null vehicle or one without an actor
        // still takes up a slot, which is left as it was.
        if (vehicles[v] != nullptr && vehicles[v]->getRigidDynamicActor() != nullptr)
            PxVehicleUpdater::Update(*vehicles[v], dt, gravity, results != nullptr ? &results[v] : nullptr);
    }
}

// --- sprung masses ----------------------------------------------------------------

void PxVehicleComputeSprungMasses(PxU32 count, const PxVec3* positions, const PxVec3& centreOfMass, float totalMass,
                                  PxU32 gravityDirection, float* sprungMasses)
{
    if (count == 0)
        return;
    // Picks the two axes across gravity: direction 0 gives 1 and 2, direction 1 gives 0 and 2,
    // direction 2 gives 0 and 1.
    const int a = gravityDirection == 0 ? 1 : 0;
    const int b = gravityDirection == 2 ? 1 : 2;
    // Rows of the constraints: sum m = M, sum m u = 0, sum m w = 0 with
    // (u, w) the offsets in the plane across gravity. The least-squares
    // masses are A^T (A A^T)^-1 (M, 0, 0).
    double su = 0, sw = 0, suu = 0, sww = 0, suw = 0;
    for (PxU32 i = 0; i < count; ++i)
    {
        const double u = double(positions[i][a]) - centreOfMass[a];
        const double w = double(positions[i][b]) - centreOfMass[b];
        su += u;
        sw += w;
        suu += u * u;
        sww += w * w;
        suw += u * w;
    }
    const double n = count;
    const double m[3][3] = {{n, su, sw}, {su, suu, suw}, {sw, suw, sww}};
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    // The determinant grows with the fourth power of the wheel spacing, so the test for wheels in
    // one line scales with the squared spread, with a floor for tiny layouts.
    const double scale = std::max(1.0, suu + sww);
    double l0 = 0, l1 = 0, l2 = 0;
    if (count >= 3 && std::fabs(det) > 1e-9 * scale * scale * n)
    {
        // First column of the inverse times M.
        l0 = totalMass * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
        l1 = -totalMass * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) / det;
        l2 = totalMass * (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
        for (PxU32 i = 0; i < count; ++i)
        {
            const double u = double(positions[i][a]) - centreOfMass[a];
            const double w = double(positions[i][b]) - centreOfMass[b];
            // In that example the wheels at w = 1 carry 480 each and those at -2 carry 240, which
            // sums to 1440 and balances about the centre. A centre of mass outside the wheels'
            // outline makes at least one mass negative.
            sprungMasses[i] = float(l0 + l1 * u + l2 * w);
        }
        return;
    }
    // The wheels lie on one line: the lever rule along it.
    const bool alongU = suu >= sww;
    const double s = alongU ? su : sw, ss = alongU ? suu : sww;
    const double det2 = n * ss - s * s;
    for (PxU32 i = 0; i < count; ++i)
    {
        const double t = alongU ? double(positions[i][a]) - centreOfMass[a] : double(positions[i][b]) - centreOfMass[b];
        // Two wheels at 1 and -2 with a mass of 900 give det2 = 9 and masses of 600 and 300. A
        // single wheel, or wheels at the same place along the axis, make det2 vanish, and the mass
        // is shared equally.
        sprungMasses[i] = std::fabs(det2) > 1e-9 * std::max(1.0, ss) * n ? float(totalMass * (ss - s * t) / det2)
                                                                          : float(totalMass / n);
    }
}
} // namespace orvexpx
