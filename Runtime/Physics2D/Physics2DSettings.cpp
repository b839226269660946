/*
 * Holds the project-wide 2D physics values and pushes them into the running simulation. Values
 * arrive by defaults, by deserialisation or by setters, are clamped into range, and are then
 * copied out: gravity into the world, tunables into the solver's single settings record. Loading
 * only fills fields in Transfer; AwakeAfterLoad is the step that makes them take effect. The layer
 * matrix keeps one 32-bit row per layer, where a set bit means the pair collides. The namespace
 * function at the end changes that matrix and then refilters the fixtures already in the world.
 */
#include "Runtime/Physics2D/Physics2DSettings.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <cmath>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"
#include "Runtime/Physics2D/Solver/World.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"

namespace
{
const Vector2f kDefaultGravity(0.0f, -9.81f);
constexpr float kMinTunable = 0.0001f;
constexpr float kMaxTunable = 1000000.0f;
// One set bit per layer: a row with this value collides with every layer.
constexpr uint32_t kAllLayers = 0xFFFFFFFFu;

// The floor is one iteration and there is no ceiling: -5, 0 and 1 all give 1, while 2 and above
// pass unchanged.
int32_t ClampIterations(int32_t iterations)
{
    return iterations < 2 ? 1 : iterations;
}

// Guards both uses of a layer number, as a row index into the matrix and as a shift count. A
// negative number or one of 32 and above would read outside the matrix and make the shift
// undefined.
bool IsLayer(int32_t layer)
{
    return layer >= 0 && layer < kPhysics2DLayerCount;
}

void InitializePhysics2DSettingsClass()
{
    // The last name in each call is the one Transfer uses, so renaming a field there means
    // changing it here too.
    RegisterSerializedFieldRename("Physics2DSettings", "m_DeleteStopsCallbacks", "m_ChangeStopsCallbacks");
    RegisterSerializedFieldRename("Physics2DSettings", "m_RaycastsHitTriggers", "m_QueriesHitTriggers");
    RegisterSerializedFieldRename("Physics2DSettings", "m_RaycastsStartInColliders", "m_QueriesStartInColliders");
    RegisterSerializedFieldRename("Physics2DSettings", "m_MinPenetrationForPenalty", "m_DefaultContactOffset");
    InitializePhysics2DHooks();
}

void CleanupPhysics2DSettingsClass()
{
    CleanupPhysics2DHooks();
}
} // namespace

ORVEX_IMPLEMENT_CLASS(Physics2DSettings, 19, .initCallback = InitializePhysics2DSettingsClass,
                      .cleanupCallback = CleanupPhysics2DSettingsClass)
IMPLEMENT_OBJECT_SERIALIZE(Physics2DSettings)

Physics2DSettings::Physics2DSettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_LayerCollisionMatrix(kMemPhysics2D)
{
    // Only the fields are set here; the solver still holds its previous tunables until Reset,
    // AwakeAfterLoad or a tunable setter copies them over.
    ResetFields();
}

void Physics2DSettings::ResetFields()
{
    m_Gravity = kDefaultGravity;
    m_DefaultMaterial = PPtr<PhysicsMaterial2D>();
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    m_VelocityThreshold = 1.0f;
    m_MaxLinearCorrection = 0.2f;
    m_MaxAngularCorrection = 8.0f;
    m_MaxTranslationSpeed = 100.0f;
    m_MaxRotationSpeed = 360.0f;
    m_BaumgarteScale = 0.2f;
    m_BaumgarteTimeOfImpactScale = 0.75f;
    // Angles and angular speeds are kept in degrees here and turned to radians only in
    // CopyTunablesToSolver.
    m_TimeToSleep = 0.5f;
    m_LinearSleepTolerance = 0.01f;
    m_AngularSleepTolerance = 2.0f;
    m_DefaultContactOffset = 0.01f;
    m_QueriesHitTriggers = true;
    m_QueriesStartInColliders = true;
    m_ChangeStopsCallbacks = false;
    // Emptied first so that the resize fills all 32 rows; without it, rows already present would
    // keep their old masks.
    m_LayerCollisionMatrix.clear();
    m_LayerCollisionMatrix.resize_with_value(kPhysics2DLayerCount, kAllLayers);

    // These display values are not part of Transfer, so loading leaves them as they are and saving
    // does not store them.
    m_AlwaysShowColliders = false;
    m_ShowColliderSleep = true;
    m_ShowColliderContacts = false;
    m_ShowColliderAABB = false;
    m_ContactArrowScale = 0.2f;
    m_ColliderAwakeColor = ColorRGBAf(0.5686275f, 0.9568627f, 0.5450980f, 0.7529412f);
    m_ColliderAsleepColor = ColorRGBAf(0.5686275f, 0.9568627f, 0.5450980f, 0.3607843f);
    m_ColliderContactColor = ColorRGBAf(1.0f, 0.0f, 1.0f, 0.6862745f);
    m_ColliderAABBColor = ColorRGBAf(1.0f, 1.0f, 0.0f, 0.2509804f);
}

void Physics2DSettings::Reset()
{
    GlobalGameManager::Reset();
    ResetFields();
    CopyTunablesToSolver();
}

// The last argument of each call repeats the default from ResetFields, where the setters pass the
// current value instead, so a changed default must be changed in both places. The lower bounds
// keep every tunable above zero: a stored 0 becomes 0.0001. Gravity and the matrix are not handled
// here; Transfer repairs those.
void Physics2DSettings::ClampFields()
{
    m_VelocityIterations = ClampIterations(m_VelocityIterations);
    m_PositionIterations = ClampIterations(m_PositionIterations);
    m_VelocityThreshold = ClampPhysics2DValue(m_VelocityThreshold, kMinTunable, kMaxTunable, 1.0f);
    m_MaxLinearCorrection = ClampPhysics2DValue(m_MaxLinearCorrection, kMinTunable, kMaxTunable, 0.2f);
    m_MaxAngularCorrection = ClampPhysics2DValue(m_MaxAngularCorrection, kMinTunable, kMaxTunable, 8.0f);
    m_MaxTranslationSpeed = ClampPhysics2DValue(m_MaxTranslationSpeed, kMinTunable, kMaxTunable, 100.0f);
    m_MaxRotationSpeed = ClampPhysics2DValue(m_MaxRotationSpeed, kMinTunable, kMaxTunable, 360.0f);
    m_BaumgarteScale = ClampPhysics2DValue(m_BaumgarteScale, kMinTunable, kMaxTunable, 0.2f);
    m_BaumgarteTimeOfImpactScale = ClampPhysics2DValue(m_BaumgarteTimeOfImpactScale, kMinTunable, kMaxTunable, 0.75f);
    m_TimeToSleep = ClampPhysics2DValue(m_TimeToSleep, kMinTunable, kMaxTunable, 0.5f);
    m_LinearSleepTolerance = ClampPhysics2DValue(m_LinearSleepTolerance, kMinTunable, kMaxTunable, 0.01f);
    m_AngularSleepTolerance = ClampPhysics2DValue(m_AngularSleepTolerance, kMinTunable, kMaxTunable, 2.0f);
    m_DefaultContactOffset = ClampPhysics2DValue(m_DefaultContactOffset, kMinTunable, 1.0f, 0.01f);
    m_ContactArrowScale = ClampPhysics2DValue(m_ContactArrowScale, 0.1f, 1.0f, 0.2f);
}

void Physics2DSettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    ClampFields();
}

void Physics2DSettings::AwakeAfterLoad(int32_t awakeMode)
{
    GlobalGameManager::AwakeAfterLoad(awakeMode);
    ApplyGravityToWorld();
    // Needed even when nothing was clamped, because Transfer writes the fields directly and
    // bypasses the setters that would copy them.
    CopyTunablesToSolver();
}

void Physics2DSettings::SetGravity(const Vector2f& gravity)
{
    // Tested before the store, so a refused vector leaves both the field and the world with the
    // previous gravity.
    if (!std::isfinite(gravity.x) || !std::isfinite(gravity.y))
    {
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(), "Physics2D gravity must be finite; (%f, %f) is refused.",
                     gravity.x, gravity.y);
        return;
    }
    m_Gravity = gravity;
    ApplyGravityToWorld();
}

void Physics2DSettings::SetVelocityIterations(int32_t iterations)
{
    // Iteration counts are not among the values CopyTunablesToSolver writes, so no copy follows
    // here.
    m_VelocityIterations = ClampIterations(iterations);
}

void Physics2DSettings::SetPositionIterations(int32_t iterations)
{
    m_PositionIterations = ClampIterations(iterations);
}

// `field` is a reference to the member being set, and its old value is also handed to the clamp as
// the fallback. One changed tunable rewrites the whole solver record, which keeps record and
// fields in step without a separate path per value.
void Physics2DSettings::SetTunable(float& field, float value)
{
    field = ClampPhysics2DValue(value, kMinTunable, kMaxTunable, field);
    CopyTunablesToSolver();
}

void Physics2DSettings::SetDefaultContactOffset(float value)
{
    m_DefaultContactOffset = ClampPhysics2DValue(value, kMinTunable, 1.0f, m_DefaultContactOffset);
    CopyTunablesToSolver();
}

void Physics2DSettings::SetContactArrowScale(float value)
{
    m_ContactArrowScale = ClampPhysics2DValue(value, 0.1f, 1.0f, m_ContactArrowScale);
}

void Physics2DSettings::CopyTunablesToSolver() const
{
    orvex::b2SolverSettings& solver = orvex::b2GetSolverSettings();
    solver.polygonRadius = m_DefaultContactOffset;
    solver.velocityThreshold = m_VelocityThreshold;
    solver.maxLinearCorrection = m_MaxLinearCorrection;
    // The solver works in radians: the default of 8 degrees becomes about 0.1396.
    solver.maxAngularCorrection = m_MaxAngularCorrection * kPhysics2DDegreesToRadians;
    orvex::b2SetMaxTranslation(m_MaxTranslationSpeed);
    orvex::b2SetMaxRotation(m_MaxRotationSpeed * kPhysics2DDegreesToRadians);
    solver.baumgarte = m_BaumgarteScale;
    solver.toiBaumgarte = m_BaumgarteTimeOfImpactScale;
    solver.timeToSleep = m_TimeToSleep;
    solver.linearSleepTolerance = m_LinearSleepTolerance;
    solver.angularSleepTolerance = m_AngularSleepTolerance * kPhysics2DDegreesToRadians;
}

void Physics2DSettings::ApplyGravityToWorld() const
{
    orvex::b2World* world = GetPhysics2DWorld();
    // Without a world the gravity simply stays in the field.
    if (world == nullptr)
        return;
    world->gravity = orvex::b2Vec2(m_Gravity.x, m_Gravity.y);
    // Zero gravity is already stored in the world at this point; it gives a resting body no new
    // pull, so sleeping bodies are left asleep.
    if (m_Gravity.x == 0.0f && m_Gravity.y == 0.0f)
        return;
    for (orvex::b2Body* body = world->bodyList; body != nullptr; body = body->next)
    {
        // A sleeping body would not react to the new gravity by itself. Static and kinematic
        // bodies, and those with a gravity scale of 0, are not moved by it and stay as they are.
        if (body->type == orvex::b2_dynamicBody && body->gravityScale != 0.0f)
            body->SetAwake(true);
    }
}

void Physics2DSettings::IgnoreLayerCollision(int32_t layer1, int32_t layer2, bool ignore)
{
    if (!IsLayer(layer1) || !IsLayer(layer2))
    {
        ORVEX_ERROR("Failed IgnoreLayerCollision : layer numbers must be between 0 and %d", kPhysics2DLayerCount - 1);
        return;
    }
    if (ignore)
    {
        // Both rows are written so that the pair reads the same in either order. For layers 3 and
        // 5, row 3 loses bit 5 (0x20) and row 5 loses bit 3 (0x08). With equal layers both lines
        // touch the same bit.
        m_LayerCollisionMatrix[layer1] &= ~(1u << layer2);
        m_LayerCollisionMatrix[layer2] &= ~(1u << layer1);
    }
    else
    {
        m_LayerCollisionMatrix[layer1] |= 1u << layer2;
        m_LayerCollisionMatrix[layer2] |= 1u << layer1;
    }
}

bool Physics2DSettings::GetIgnoreLayerCollision(int32_t layer1, int32_t layer2) const
{
    if (!IsLayer(layer1) || !IsLayer(layer2))
    {
        ORVEX_ERROR("Failed GetIgnoreLayerCollision : layer numbers must be between 0 and %d",
                    kPhysics2DLayerCount - 1);
        return false;
    }
    // The answer is inverted against the matrix: a clear bit means ignored. Only the row of layer1
    // is read.
    return (m_LayerCollisionMatrix[layer1] & (1u << layer2)) == 0;
}

void Physics2DSettings::SetLayerCollisionMask(int32_t layer, uint32_t mask)
{
    if (!IsLayer(layer))
    {
        ORVEX_ERROR("Failed SetLayerCollisionMask : layer numbers must be between 0 and %d", kPhysics2DLayerCount - 1);
        return;
    }
    // Replaces the whole row and touches no other row.
    m_LayerCollisionMatrix[layer] = mask;
}

uint32_t Physics2DSettings::GetLayerCollisionMask(int32_t layer) const
{
    if (!IsLayer(layer))
    {
        ORVEX_ERROR("Failed GetLayerCollisionMask : layer numbers must be between 0 and %d", kPhysics2DLayerCount - 1);
        // A bad layer answers as if it collided with everything, in line with the false from
        // GetIgnoreLayerCollision.
        return kAllLayers;
    }
    return m_LayerCollisionMatrix[layer];
}

template<class TransferFunction>
void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Gravity, "m_Gravity");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
    transfer.Transfer(m_PositionIterations, "m_PositionIterations");
    transfer.Transfer(m_VelocityThreshold, "m_VelocityThreshold");
    transfer.Transfer(m_MaxLinearCorrection, "m_MaxLinearCorrection");
    transfer.Transfer(m_MaxAngularCorrection, "m_MaxAngularCorrection");
    transfer.Transfer(m_MaxTranslationSpeed, "m_MaxTranslationSpeed");
    transfer.Transfer(m_MaxRotationSpeed, "m_MaxRotationSpeed");
    transfer.Transfer(m_BaumgarteScale, "m_BaumgarteScale");
    transfer.Transfer(m_BaumgarteTimeOfImpactScale, "m_BaumgarteTimeOfImpactScale");
    transfer.Transfer(m_TimeToSleep, "m_TimeToSleep");
    transfer.Transfer(m_LinearSleepTolerance, "m_LinearSleepTolerance");
    transfer.Transfer(m_AngularSleepTolerance, "m_AngularSleepTolerance");
    transfer.Transfer(m_DefaultContactOffset, "m_DefaultContactOffset");
    transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    transfer.Transfer(m_QueriesStartInColliders, "m_QueriesStartInColliders");
    transfer.Transfer(m_ChangeStopsCallbacks, "m_ChangeStopsCallbacks");
    // Pads after the three bools so that the matrix starts aligned; moving a bool or this call
    // changes the stored layout.
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");

    // Repairs run only when reading; writing stores the fields as they stand.
    if constexpr (TransferFunction::IsReading())
    {
        if (!std::isfinite(m_Gravity.x) || !std::isfinite(m_Gravity.y))
        {
            ORVEX_REPORT(kLogModeWarning, GetInstanceID(),
                         "Physics2DSettings '%s' has a non-finite gravity; the default is used.", GetName());
            m_Gravity = kDefaultGravity;
        }
        // Every layer operation reads 32 rows: short matrices collide on the
        // missing rows, extra rows are dropped.
        if (m_LayerCollisionMatrix.size() < size_t(kPhysics2DLayerCount))
            m_LayerCollisionMatrix.resize_with_value(kPhysics2DLayerCount, kAllLayers);
        else if (m_LayerCollisionMatrix.size() > size_t(kPhysics2DLayerCount))
            m_LayerCollisionMatrix.resize_uninitialized(kPhysics2DLayerCount);
        ClampFields();
    }
}

Physics2DSettings* GetPhysics2DSettingsPtr()
{
    return GetManagerOfClass<Physics2DSettings>(kPhysics2DSettingsSlot);
}

void Physics2D::IgnoreLayerCollision(int32_t layer1, int32_t layer2, bool ignore)
{
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    if (settings == nullptr)
        return;
    // The matrix must change before the loop below, since refiltered contacts are judged by it.
    // Bad layers are logged inside this call, so the test that follows returns silently.
    settings->IgnoreLayerCollision(layer1, layer2, ignore);
    orvex::b2World* world = GetPhysics2DWorld();
    if (world == nullptr || !IsLayer(layer1) || !IsLayer(layer2))
        return;
    // Both layers as one mask: 3 and 5 give 0x28, so a body on layer 5 (0x20) matches and one on
    // layer 4 (0x10) does not.
    const uint32_t layers = (1u << layer1) | (1u << layer2);
    for (orvex::b2Body* body = world->bodyList; body != nullptr; body = body->next)
    {
        // The cast relies on each body's user data being either null or its Rigidbody2D.
        Rigidbody2D* owner = static_cast<Rigidbody2D*>(body->userData);
        if (owner == nullptr || owner->GetGameObjectPtr() == nullptr)
            continue;
        // The layer tested is that of the body's own game object and decides for all its fixtures.
        // The mask with 31 keeps the shift count within 0 to 31.
        if ((1u << (owner->GetGameObjectPtr()->GetLayer() & 31)) & layers)
        {
            for (orvex::b2Fixture* fixture = body->fixtureList; fixture != nullptr; fixture = fixture->next)
                fixture->Refilter();
        }
    }
}
