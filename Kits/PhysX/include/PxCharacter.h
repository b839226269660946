#pragma once

// The physics kit's character controllers: a manager per scene makes
// upright capsule controllers that move by collide-and-slide over the
// scene's sweeps, climb steps up to their step offset, treat slopes steeper
// than their slope limit as walls, keep their contact offset from what they
// touch, and report the shapes and controllers they touch.
//
// A move runs, in order: overlap recovery (when the manager has it on:
// the capsule is pushed out of what it starts inside, at most four times,
// along the separating direction); the up pass (the displacement's upward
// part plus the step offset when the move goes sideways); the side pass
// (up to eight sweeps, each hit's normal removed from what remains: a
// walkable surface, a slope within the limit touched no higher than the
// step offset above the capsule's bottom, is slid along in 3D, anything else
// is a wall, slid along horizontally); the down pass (the downward part plus the step offset taken
// back). A step that lands the capsule on something it may not stand on
// (touched above the step offset, steeper than the slope limit) is undone:
// the move runs again without it. A pass shorter than the minimum distance
// is skipped. Sweeps use the
// capsule grown by the contact offset and stop 0.001 before the surface.
// Flags: sides for a side-pass hit on anything not walkable, up for an up
// pass that was stopped before its user part, down for a down-pass hit.
// Each touched shape or controller is reported once per move (a triangle
// mesh's hit with the touched triangle's face normal), before `move`
// returns, on the caller's thread.
//
// The controller's actor is a kinematic dynamic actor with one capsule
// shape (the kit's X-axis capsule turned onto the up direction); its
// `userData` is left null. Moves place the actor at once.
//
// Threading: the scene's thread, outside `simulate` .. `fetchResults`.
// Ownership: the manager owns its controllers (released with it); a
// controller owns its actor.

#include "Kits/PhysX/include/PxQuery.h"

namespace orvexpx
{
class PxController;
class PxControllerManager;

// World positions in double precision.
struct PxExtendedVec3
{
    double x = 0, y = 0, z = 0;
    PxExtendedVec3() = default;
    PxExtendedVec3(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
};

struct PxControllerCollisionFlag
{
    enum Enum : PxU8
    {
        eCOLLISION_SIDES = 1 << 0,
        eCOLLISION_UP = 1 << 1,
        eCOLLISION_DOWN = 1 << 2,
    };
};
using PxControllerCollisionFlags = PxU8;

struct PxControllerShapeType
{
    enum Enum : PxU32
    {
        eBOX = 0,
        eCAPSULE = 1,
    };
};

struct PxCapsuleClimbingMode
{
    enum Enum : PxU32
    {
        eEASY = 0,
        eCONSTRAINED = 1,
    };
};

struct PxControllerHit
{
    PxController* controller = nullptr;
    PxExtendedVec3 worldPos;
    PxVec3 worldNormal;
    PxVec3 dir;
    float length = 0;
};

struct PxControllerShapeHit : PxControllerHit
{
    PxShape* shape = nullptr;
    PxRigidActor* actor = nullptr;
    PxU32 triangleIndex = 0xFFFFFFFFu;
};

struct PxControllersHit : PxControllerHit
{
    PxController* other = nullptr;
};

class PxUserControllerHitReport
{
public:
    virtual ~PxUserControllerHitReport() = default;
    virtual void onShapeHit(const PxControllerShapeHit& hit) = 0;
    virtual void onControllerHit(const PxControllersHit& hit) = 0;
};

// Whether two controllers collide (asked before a controller's shape blocks
// another's move).
class PxControllerFilterCallback
{
public:
    virtual ~PxControllerFilterCallback() = default;
    virtual bool filter(const PxController& a, const PxController& b) = 0;
};

struct PxControllerFilters
{
    const PxFilterData* mFilterData = nullptr;
    PxQueryFilterCallback* mFilterCallback = nullptr;
    PxQueryFlags mFilterFlags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;
    PxControllerFilterCallback* mCCTFilterCallback = nullptr;
};

class PxCapsuleControllerDesc
{
public:
    PxControllerShapeType::Enum getType() const { return PxControllerShapeType::eCAPSULE; }
    // The description's own rules; the radius and height are the manager's.
    bool isValid() const;

    PxExtendedVec3 position;
    PxVec3 upDirection{0, 1, 0};
    // The cosine of the steepest walkable slope.
    float slopeLimit = 0.707f;
    float contactOffset = 0.1f;
    float stepOffset = 0.5f;
    // Stored only (no pushing of bodies).
    float density = 10;
    float scaleCoeff = 0.8f;
    float volumeGrowth = 1.5f;
    PxUserControllerHitReport* reportCallback = nullptr;
    PxMaterial* material = nullptr;
    bool registerDeletionListener = true;
    void* userData = nullptr;
    float radius = 0;
    // The cylinder between the caps.
    float height = 0;
    PxCapsuleClimbingMode::Enum climbingMode = PxCapsuleClimbingMode::eEASY;
};

class PxController
{
public:
    PxControllerCollisionFlags move(const PxVec3& displacement, float minDistance, float elapsedTime,
                                    const PxControllerFilters& filters, const void* obstacles = nullptr);
    bool setPosition(const PxExtendedVec3& position);
    const PxExtendedVec3& getPosition() const;
    PxRigidDynamic* getActor() const;
    void setStepOffset(float offset);
    float getStepOffset() const;
    void setContactOffset(float offset);
    float getContactOffset() const;
    void setSlopeLimit(float cosine);
    float getSlopeLimit() const;
    bool setRadius(float radius);
    float getRadius() const;
    bool setHeight(float height);
    float getHeight() const;
    PxVec3 getUpDirection() const;
    // Forgets what the last move touched.
    void invalidateCache();
    PxControllerManager* getControllerManager() const;
    // Of the last move: the elapsed time it was given and the sweeps it ran.
    float getLastElapsedTime() const;
    PxU32 getLastSweepCount() const;
    void release();

    void* userData = nullptr;

protected:
    PxController() = default;
    ~PxController() = default;
};

class PxControllerManager
{
public:
    // Null (with a report) for an invalid description, a radius or height
    // of 0 or less, or a step offset above 2 radius + height.
    PxController* createController(const PxCapsuleControllerDesc& desc);
    PxU32 getNbControllers() const;
    PxController* getController(PxU32 index) const;
    // On by default; for every controller of the manager.
    void setOverlapRecoveryModule(bool on);
    bool getOverlapRecoveryModule() const;
    PxScene& getScene() const;
    // Ends every controller too.
    void release();

protected:
    PxControllerManager() = default;
    ~PxControllerManager() = default;
};

PxControllerManager* PxCreateControllerManager(PxScene& scene);

} // namespace orvexpx
