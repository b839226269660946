#pragma once

// The physics kit's vehicle library: vehicles without drive whose wheels
// (up to 20) each carry a suspension, a wheel and a tire record, are moved by
// per-wheel drive and brake torques and steer angles, and push a dynamic
// actor through suspension and tire forces. One suspension ray per enabled
// wheel goes through a batch query over the scene's raycasts (with its
// pre-filter shader); the update then computes, for each vehicle in
// sub-steps chosen by its speed, the suspension jounce against the hit
// plane, the spring and damper force (the sprung mass's weight at rest plus
// spring times jounce plus damper times jounce speed), the tire slips, the
// tire forces from the vehicle's tire-force shader, the wheels' spin, and
// changes the actor's velocities by the impulses at the application points.
// The actor's pose is the scene's to integrate.
//
// Conventions: the suspension travels along its direction in the actor's
// frame; the wheel centre offset is the centre at rest, relative to the
// centre of mass; the suspension line starts at the centre at maximum
// compression and is max compression + max droop + radius long. Forward is
// the actor's +z turned by the steer angle about +y, lateral its +x.
// Longitudinal slip = (wheel speed - forward speed) / max(|forward speed|,
// minimum longitudinal slip denominator); lateral slip = atan2(lateral
// speed, max(|forward speed|, 1)).
//
// Threading: main thread, outside the scene's step.
// Ownership: the caller allocates and releases vehicles, batch queries,
// simulation data and friction tables; a vehicle points at its actor and at
// the tire-force data the caller gives it, and owns neither.

#include "Kits/PhysX/include/PxQuery.h"

namespace orvexpx
{
constexpr PxU32 PX_MAX_NB_WHEELS = 20;

// The vehicle library lives between these two calls; vehicles are made
// only while it does. The registry is accepted and unused.
bool PxInitVehicleSDK(PxPhysics& physics, void* serializationRegistry = nullptr);
void PxCloseVehicleSDK();
bool PxVehicleSDKIsInitialized();

struct PxVehicleSuspensionData
{
    float mSpringStrength = 35000.0f;
    float mSpringDamperRate = 4500.0f;
    float mMaxCompression = 0.3f;
    float mMaxDroop = 0.1f;
    float mSprungMass = 0.0f;
    float mCamberAtRest = 0.0f;
    float mCamberAtMaxCompression = 0.0f;
    float mCamberAtMaxDroop = 0.0f;
};

struct PxVehicleWheelData
{
    float mRadius = 0.0f;
    float mWidth = 0.0f;
    float mMass = 20.0f;
    float mMOI = 0.0f;
    float mDampingRate = 0.25f;
    float mMaxBrakeTorque = 1500.0f;
    float mMaxHandBrakeTorque = 0.0f;
    float mMaxSteer = 0.0f;
    float mToeAngle = 0.0f;
};

// Stored only: the tire forces come from the vehicle's tire-force shader.
struct PxVehicleTireData
{
    float mLatStiffX = 2.0f;
    float mLatStiffY = 17.90493f;
    float mLongitudinalStiffnessPerUnitGravity = 1000.0f;
    float mCamberStiffnessPerUnitGravity = 5.729578f;
    float mFrictionVsSlipGraph[3][2] = {{0.0f, 1.0f}, {0.1f, 1.0f}, {1.0f, 1.0f}};
    PxU32 mType = 0;
};

// What a wheel's tire produces from its slips; the shader gets the wheel's
// tire-force data pointer.
struct PxVehicleTireForces
{
    float wheelTorque = 0.0f;
    float longitudinalForce = 0.0f;
    float lateralForce = 0.0f;
    float alignMoment = 0.0f;
};
using PxVehicleComputeTireForce = void (*)(const void* shaderData, float tireFriction, float longSlip,
                                           float latSlip, float camber, float wheelOmega, float wheelRadius,
                                           float recipWheelRadius, float restTireLoad, float normalisedTireLoad,
                                           float tireLoad, float gravity, float recipGravity,
                                           PxVehicleTireForces& forces);

// The per-wheel set-up of a vehicle, copied into the vehicle by `setup` and
// changed there in place afterwards.
class PxVehicleWheelsSimData
{
public:
    // Null past PX_MAX_NB_WHEELS; every wheel starts enabled.
    static PxVehicleWheelsSimData* allocate(PxU32 nbWheels);
    void free();
    PxU32 getNbWheels() const { return mNbWheels; }
    // Wheel `srcWheel` of `src` into wheel `wheel` of this.
    void copy(const PxVehicleWheelsSimData& src, PxU32 srcWheel, PxU32 wheel);
    // The vehicle-wide values (sub-steps, slip denominator) of `src`.
    void copyVehicleSettings(const PxVehicleWheelsSimData& src);

    void setSuspensionData(PxU32 wheel, const PxVehicleSuspensionData& data) { mWheels[wheel].suspension = data; }
    const PxVehicleSuspensionData& getSuspensionData(PxU32 wheel) const { return mWheels[wheel].suspension; }
    void setWheelData(PxU32 wheel, const PxVehicleWheelData& data) { mWheels[wheel].wheel = data; }
    const PxVehicleWheelData& getWheelData(PxU32 wheel) const { return mWheels[wheel].wheel; }
    void setTireData(PxU32 wheel, const PxVehicleTireData& data) { mWheels[wheel].tire = data; }
    const PxVehicleTireData& getTireData(PxU32 wheel) const { return mWheels[wheel].tire; }
    void setSuspTravelDirection(PxU32 wheel, const PxVec3& dir) { mWheels[wheel].travelDirection = dir; }
    const PxVec3& getSuspTravelDirection(PxU32 wheel) const { return mWheels[wheel].travelDirection; }
    void setWheelCentreOffset(PxU32 wheel, const PxVec3& offset) { mWheels[wheel].centreOffset = offset; }
    const PxVec3& getWheelCentreOffset(PxU32 wheel) const { return mWheels[wheel].centreOffset; }
    void setSuspForceAppPointOffset(PxU32 wheel, const PxVec3& offset) { mWheels[wheel].suspForcePoint = offset; }
    const PxVec3& getSuspForceAppPointOffset(PxU32 wheel) const { return mWheels[wheel].suspForcePoint; }
    void setTireForceAppPointOffset(PxU32 wheel, const PxVec3& offset) { mWheels[wheel].tireForcePoint = offset; }
    const PxVec3& getTireForceAppPointOffset(PxU32 wheel) const { return mWheels[wheel].tireForcePoint; }
    void setWheelShapeMapping(PxU32 wheel, PxI32 shape) { mWheels[wheel].shapeMapping = shape; }
    PxI32 getWheelShapeMapping(PxU32 wheel) const { return mWheels[wheel].shapeMapping; }
    void setSceneQueryFilterData(PxU32 wheel, const PxFilterData& data) { mWheels[wheel].queryFilter = data; }
    const PxFilterData& getSceneQueryFilterData(PxU32 wheel) const { return mWheels[wheel].queryFilter; }
    void enableWheel(PxU32 wheel) { mWheels[wheel].disabled = false; }
    void disableWheel(PxU32 wheel) { mWheels[wheel].disabled = true; }
    bool getIsWheelDisabled(PxU32 wheel) const { return mWheels[wheel].disabled; }
    void setMinLongSlipDenominator(float value) { mMinLongSlipDenominator = value; }
    float getMinLongSlipDenominator() const { return mMinLongSlipDenominator; }
    // Below `thresholdSpeed` (m/s of the actor) the update runs `below`
    // sub-steps, else `above`.
    void setSubStepCount(float thresholdSpeed, PxU32 below, PxU32 above);
    float getSubStepThresholdSpeed() const { return mSubStepThreshold; }
    PxU32 getSubStepsBelowThreshold() const { return mSubStepsBelow; }
    PxU32 getSubStepsAboveThreshold() const { return mSubStepsAbove; }

    PxVehicleWheelsSimData() = default;

private:
    friend class PxVehicleNoDrive;
    friend struct PxVehicleUpdater;
    struct Wheel
    {
        PxVehicleSuspensionData suspension;
        PxVehicleWheelData wheel;
        PxVehicleTireData tire;
        PxVec3 travelDirection{0.0f, -1.0f, 0.0f};
        PxVec3 centreOffset;
        PxVec3 suspForcePoint;
        PxVec3 tireForcePoint;
        PxFilterData queryFilter;
        PxI32 shapeMapping = -1;
        bool disabled = false;
    };
    Wheel mWheels[PX_MAX_NB_WHEELS];
    PxU32 mNbWheels = 0;
    float mMinLongSlipDenominator = 4.0f;
    float mSubStepThreshold = 5.0f;
    PxU32 mSubStepsBelow = 3;
    PxU32 mSubStepsAbove = 1;
};

// The per-wheel state that changes as the vehicle drives.
class PxVehicleWheelsDynData
{
public:
    void setToRestState();
    void setWheelRotationSpeed(PxU32 wheel, float speed) { mWheels[wheel].rotationSpeed = speed; }
    float getWheelRotationSpeed(PxU32 wheel) const { return mWheels[wheel].rotationSpeed; }
    void setWheelRotationAngle(PxU32 wheel, float angle) { mWheels[wheel].rotationAngle = angle; }
    float getWheelRotationAngle(PxU32 wheel) const { return mWheels[wheel].rotationAngle; }
    void setUserData(PxU32 wheel, void* data) { mWheels[wheel].userData = data; }
    void* getUserData(PxU32 wheel) const { return mWheels[wheel].userData; }
    void setTireForceShaderData(PxU32 wheel, const void* data) { mWheels[wheel].tireShaderData = data; }
    const void* getTireForceShaderData(PxU32 wheel) const { return mWheels[wheel].tireShaderData; }
    void setTireForceShaderFunction(PxVehicleComputeTireForce shader) { mTireShader = shader; }
    PxVehicleComputeTireForce getTireForceShaderFunction() const { return mTireShader; }
    PxU32 getNbWheels() const { return mNbWheels; }

private:
    friend class PxVehicleNoDrive;
    friend struct PxVehicleUpdater;
    struct Wheel
    {
        float rotationSpeed = 0.0f;
        float rotationAngle = 0.0f;
        void* userData = nullptr;
        const void* tireShaderData = nullptr;
        float driveTorque = 0.0f;
        float brakeTorque = 0.0f;
        float steerAngle = 0.0f;
        // The last suspension ray's nearest hit (world space).
        bool hit = false;
        PxVec3 hitPoint;
        PxVec3 hitNormal;
        PxRigidActor* hitActor = nullptr;
        PxShape* hitShape = nullptr;
    };
    Wheel mWheels[PX_MAX_NB_WHEELS];
    PxU32 mNbWheels = 0;
    PxVehicleComputeTireForce mTireShader = nullptr;
};

// One wheel's results of the last update.
struct PxWheelQueryResult
{
    PxVec3 suspLineStart;
    PxVec3 suspLineDir;
    float suspLineLength = 0.0f;
    bool isInAir = true;
    PxRigidActor* tireContactActor = nullptr;
    PxShape* tireContactShape = nullptr;
    const PxMaterial* tireSurfaceMaterial = nullptr;
    PxU32 tireSurfaceType = 0;
    PxVec3 tireContactPoint;
    PxVec3 tireContactNormal;
    float tireFriction = 0.0f;
    float suspJounce = 0.0f;
    float suspSpringForce = 0.0f;
    PxVec3 tireLongitudinalDir;
    PxVec3 tireLateralDir;
    float longitudinalSlip = 0.0f;
    float lateralSlip = 0.0f;
    float steerAngle = 0.0f;
    PxTransform localPose;
};

struct PxVehicleWheelQueryResult
{
    PxWheelQueryResult* wheelQueryResults = nullptr;
    PxU32 nbWheelQueryResults = 0;
};

// A vehicle without drive: each wheel's drive torque, brake torque and
// steer angle are set directly.
class PxVehicleNoDrive
{
public:
    // Null past PX_MAX_NB_WHEELS or without the vehicle library.
    static PxVehicleNoDrive* allocate(PxU32 nbWheels);
    PxVehicleNoDrive() = default;
    // Copies `simData` (same wheel count) and binds the actor; the physics
    // object is accepted for the kit's form.
    void setup(PxPhysics* physics, PxRigidDynamic* actor, const PxVehicleWheelsSimData& simData);
    void release();
    void setToRestState();
    PxU32 getNbWheels() const { return mWheelsSimData.getNbWheels(); }
    PxRigidDynamic* getRigidDynamicActor() const { return mActor; }

    void setDriveTorque(PxU32 wheel, float torque);
    float getDriveTorque(PxU32 wheel) const { return mWheelsDynData.mWheels[wheel].driveTorque; }
    void setBrakeTorque(PxU32 wheel, float torque);
    float getBrakeTorque(PxU32 wheel) const { return mWheelsDynData.mWheels[wheel].brakeTorque; }
    // Radians about the actor's +y.
    void setSteerAngle(PxU32 wheel, float angle);
    float getSteerAngle(PxU32 wheel) const { return mWheelsDynData.mWheels[wheel].steerAngle; }

    PxVehicleWheelsSimData mWheelsSimData;
    PxVehicleWheelsDynData mWheelsDynData;

private:
    friend struct PxVehicleUpdater;
    PxRigidDynamic* mActor = nullptr;
};

// The friction of tire types on surface types; stored only (the tire-force
// shader decides the forces).
class PxVehicleDrivableSurfaceToTireFrictionPairs
{
public:
    static PxVehicleDrivableSurfaceToTireFrictionPairs* allocate(PxU32 nbTireTypes, PxU32 nbSurfaceTypes);
    void setup(PxU32 nbTireTypes, PxU32 nbSurfaceTypes, const PxMaterial** surfaceMaterials,
               const PxU32* surfaceTypes);
    void release();
    PxU32 getNbTireTypes() const { return mNbTireTypes; }
    PxU32 getNbSurfaceTypes() const { return mNbSurfaceTypes; }

    PxVehicleDrivableSurfaceToTireFrictionPairs() = default;

private:
    PxU32 mNbTireTypes = 0;
    PxU32 mNbSurfaceTypes = 0;
};

// --- batch queries ------------------------------------------------------------

// The pre-filter of a batch: the ray's filter words (the wheel's) and the
// candidate shape's query filter words.
using PxBatchQueryPreFilterShader = PxQueryHitType::Enum (*)(PxFilterData queryFilterData,
                                                             PxFilterData objectFilterData,
                                                             const void* constantBlock, PxU32 constantBlockSize,
                                                             PxHitFlags& hitFlags);

// One ray's outcome: its nearest blocking hit.
struct PxRaycastQueryResult
{
    PxRaycastHit block;
    bool hasBlock = false;
    void* userData = nullptr;
};

struct PxBatchQueryDesc
{
    PxU32 maxRaycastsPerExecute = 0;
    PxRaycastQueryResult* raycastResultBuffer = nullptr;
    PxBatchQueryPreFilterShader preFilterShader = nullptr;
};

// Rays queued by `raycast` and cast together by `execute` into the
// result buffer (one result per queued ray, in order; rays past the
// buffer's capacity are refused).
class PxBatchQuery
{
public:
    void raycast(const PxVec3& origin, const PxVec3& unitDir, float distance, const PxFilterData& filterData,
                 void* userData = nullptr);
    // Casts the queued rays; answers how many results were written.
    PxU32 execute();
    void release();
    const PxBatchQueryDesc& getDesc() const { return mDesc; }
    PxU32 getNbQueued() const { return mNbQueued; }
    PxBatchQuery() = default;

private:
    friend PxBatchQuery* PxCreateBatchQuery(PxScene& scene, const PxBatchQueryDesc& desc);
    struct Ray
    {
        PxVec3 origin, dir;
        float distance;
        PxFilterData filter;
        void* userData;
    };
    PxScene* mScene = nullptr;
    PxBatchQueryDesc mDesc;
    Ray* mRays = nullptr;
    PxU32 mNbQueued = 0;
};

// Null (with a report) without a result buffer or capacity.
PxBatchQuery* PxCreateBatchQuery(PxScene& scene, const PxBatchQueryDesc& desc);

// --- the vehicle update ---------------------------------------------------------

// One suspension ray per enabled wheel of each vehicle (`vehiclesToRaycast`
// null: all), cast through the batch with the wheels' filter words into
// `results` (at most `nbResults`); each wheel keeps its nearest hit.
void PxVehicleSuspensionRaycasts(PxBatchQuery* batchQuery, PxU32 nbVehicles, PxVehicleNoDrive** vehicles,
                                 PxU32 nbResults, PxRaycastQueryResult* results,
                                 const bool* vehiclesToRaycast = nullptr);

// One update of `dt` for each vehicle from its last raycasts; the results
// (when given) are filled per wheel. The wheels' impulses change the actor's
// velocities without waking it, so a vehicle at rest falls asleep by the
// scene's sleep rule; the vehicle of a sleeping actor is left as it is
// (results included) unless a wheel has a drive torque, which wakes it. The concurrent data are accepted for
// the kit's form and must be null.
void PxVehicleUpdates(float dt, const PxVec3& gravity,
                      const PxVehicleDrivableSurfaceToTireFrictionPairs& frictionPairs, PxU32 nbVehicles,
                      PxVehicleNoDrive** vehicles, PxVehicleWheelQueryResult* vehicleWheelQueryResults,
                      void* concurrentUpdates = nullptr);

// Sprung masses for wheels at `positions` (relative to any frame) holding a
// body of `totalMass` whose centre of mass is `centreOfMass`, gravity along
// axis `gravityDirection` (0 x, 1 y, 2 z): the smallest masses (sum of
// squares) whose sum is the total and whose moment about the centre of
// mass is zero. They may come out negative (the caller decides).
void PxVehicleComputeSprungMasses(PxU32 nbSprungMasses, const PxVec3* positions, const PxVec3& centreOfMass,
                                  float totalMass, PxU32 gravityDirection, float* sprungMasses);
} // namespace orvexpx
