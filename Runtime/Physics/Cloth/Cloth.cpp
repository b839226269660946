/*
 * Simulates the cloth of a skinned mesh with the PhysX cloth solver and turns the result back into
 * vertices for the renderer. Create welds the mesh's vertices into particles, and
 * m_VertexToParticle is the map that the later steps use to go between the two. In a frame,
 * PrepareFrame records the root bone and a fallback input, TakeSkinnedInput may replace that
 * input, UpdateFromSkinnedInput turns it into constraints, WriteBack reads the particles and
 * HandOutputToRenderer passes them on. The setters store their value first and touch the kit cloth
 * only if one exists, so ApplySettings can replay the fields after Create. Code that changes kit
 * objects or arrays the cloth job uses first calls CompleteClothJobsIfRunning.
 */
#include "Runtime/Physics/Cloth/Cloth.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Random.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/Cloth/ClothModule.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/PlayerLoop/VertexWelding.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

ORVEX_IMPLEMENT_CLASS(Cloth, 183)
IMPLEMENT_OBJECT_SERIALIZE(Cloth)

using orvexpx::PxVec3;

namespace
{
PxVec3 ToPx(const Vector3f& v)
{
    return PxVec3(v.x, v.y, v.z);
}

Vector3f FromPx(const PxVec3& v)
{
    return Vector3f(v.x, v.y, v.z);
}

orvexpx::PxQuat ToPx(const Quaternionf& q)
{
    return orvexpx::PxQuat(q.x, q.y, q.z, q.w);
}

// The setter rules: the value kept after its message (no context object).
// NaN is below every minimum.
float AtLeast(float value, float minimum)
{
    // The test is written as a negated >= because a comparison with NaN is false: NaN enters the
    // branch and becomes the minimum, which value < minimum would let through.
    if (!(value >= minimum))
    {
        ORVEX_REPORT(kLogModeError, 0, "value must be greater than or equal to %g", double(minimum));
        return minimum;
    }
    return value;
}

float AtMostOne(float value)
{
    if (value > 1.0f)
    {
        ORVEX_REPORT(kLogModeError, 0, "value must be smaller than or equal to 1");
        return 1.0f;
    }
    return value;
}

// The lower bound runs first, so NaN has already become 0 when AtMostOne sees it; AtMostOne alone
// would pass NaN through. For example -0.5 gives 0 and 1.5 gives 1.
float UnitRange(float value)
{
    return AtMostOne(AtLeast(value, 0.0f));
}

// Replaces the content of out with the range. The range must not lie inside out, because the
// resize comes before the copy.
template<class T>
void CopyInto(dynamic_array<T>& out, const T* begin, const T* end)
{
    out.resize_uninitialized(size_t(end - begin));
    std::copy(begin, end, out.begin());
}

bool IsFiniteCoefficient(const ClothConstrainCoefficients& c)
{
    return std::isfinite(c.maxDistance) && std::isfinite(c.collisionSphereDistance);
}
} // namespace

template<class TransferFunction>
void ClothConstrainCoefficients::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(maxDistance, "maxDistance");
    transfer.Transfer(collisionSphereDistance, "collisionSphereDistance");
}

template<class TransferFunction>
void ClothSphereColliderPair::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(first, "first");
    transfer.Transfer(second, "second");
}

Cloth::Cloth(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Coefficients(kMemDynamicArray), m_CapsuleColliders(kMemDynamicArray),
      m_SphereColliders(kMemDynamicArray), m_VertexToParticle(kMemVertexData), m_Triangles(kMemVertexData),
      m_Positions(kMemVertexData), m_Normals(kMemVertexData), m_SourcePositions(kMemVertexData),
      m_SourceNormals(kMemVertexData), m_SkinnedPositions(kMemVertexData), m_SkinnedNormals(kMemVertexData),
      m_OutputPositions(kMemVertexData), m_OutputNormals(kMemVertexData), m_SphereColliderList(kMemDynamicArray),
      m_Spheres(kMemDynamicArray), m_LateUpdateNode(this)
{
}

// Jobs are completed before the release because they may still work on the kit cloth.
Cloth::~Cloth()
{
    // Without the kit (after the physics module's clean-up) its objects are
    // gone with it.
    if (m_Cloth != nullptr && GetPhysicsSDK() != nullptr)
    {
        CompleteClothJobsIfRunning();
        m_Cloth->release();
        m_Cloth = nullptr;
    }
}

void Cloth::Reset()
{
    Behaviour::Reset();
    m_StretchingStiffness = 1.0f;
    m_BendingStiffness = 0.0f;
    m_UseTethers = true;
    m_UseGravity = true;
    m_Damping = 0.0f;
    m_ExternalAcceleration = m_RandomAcceleration = Vector3f(0.0f, 0.0f, 0.0f);
    m_WorldVelocityScale = 0.5f;
    m_WorldAccelerationScale = 1.0f;
    m_Friction = 0.5f;
    m_CollisionMassScale = 0.0f;
    m_UseContinuousCollision = true;
    m_UseVirtualParticles = true;
    m_SolverFrequency = 120.0f;
    m_SleepThreshold = 0.1f;
}

// The order of the calls is the order of the data, so a field that is moved or inserted changes
// the layout. Align follows the runs of bools and the coefficient array, to bring the next field
// back to its boundary. After reading, the coefficients are checked before anything can hand them
// to the solver.
template<class TransferFunction>
void Cloth::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_StretchingStiffness, "m_StretchingStiffness");
    transfer.Transfer(m_BendingStiffness, "m_BendingStiffness");
    transfer.Transfer(m_UseTethers, "m_UseTethers");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Align();
    transfer.Transfer(m_Damping, "m_Damping");
    transfer.Transfer(m_ExternalAcceleration, "m_ExternalAcceleration");
    transfer.Transfer(m_RandomAcceleration, "m_RandomAcceleration");
    transfer.Transfer(m_WorldVelocityScale, "m_WorldVelocityScale");
    transfer.Transfer(m_WorldAccelerationScale, "m_WorldAccelerationScale");
    transfer.Transfer(m_Friction, "m_Friction");
    transfer.Transfer(m_CollisionMassScale, "m_CollisionMassScale");
    transfer.Transfer(m_UseContinuousCollision, "m_UseContinuousCollision");
    transfer.Transfer(m_UseVirtualParticles, "m_UseVirtualParticles");
    transfer.Align();
    transfer.Transfer(m_SolverFrequency, "m_SolverFrequency", 0x800000);
    transfer.Transfer(m_SleepThreshold, "m_SleepThreshold");
    transfer.Transfer(m_Coefficients, "m_Coefficients");
    transfer.Align();
    transfer.Transfer(m_CapsuleColliders, "m_CapsuleColliders");
    transfer.Transfer(m_SphereColliders, "m_SphereColliders");
    if constexpr (TransferFunction::IsReading())
        ValidateLoadedCoefficients(transfer.GetCachedReader().GetPathName());
}

// Replaces a coefficient as a whole when either of its two numbers is infinite or NaN, and reports
// the count once instead of once per entry. The array keeps its length, so the entries still match
// their particles.
void Cloth::ValidateLoadedCoefficients(const char* path)
{
    size_t replaced = 0;
    for (ClothConstrainCoefficients& c : m_Coefficients)
        if (!IsFiniteCoefficient(c))
        {
            c = ClothConstrainCoefficients();
            ++replaced;
        }
    if (replaced != 0)
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "corrupt cloth '%s' in '%s': %u coefficients are not finite; they are unconstrained", GetName(),
                     path, unsigned(replaced));
}

// --- settings ---------------------------------------------------------------

void Cloth::SetBendingStiffness(float value)
{
    m_BendingStiffness = UnitRange(value);
    if (m_Cloth == nullptr)
        return;
    // The current config is read first so that only the stiffness changes; the phase's other
    // values go back as they were.
    orvexpx::PxClothStretchConfig config = m_Cloth->getStretchConfig(orvexpx::PxClothFabricPhaseType::eBENDING);
    config.stiffness = m_BendingStiffness;
    m_Cloth->setStretchConfig(orvexpx::PxClothFabricPhaseType::eBENDING, config);
}

void Cloth::SetStretchingStiffness(float value)
{
    // A rejected value keeps the stiffest fabric the kit allows below it.
    if (!(value > 0.0f))
    {
        ORVEX_REPORT(kLogModeError, 0, "value must be greater than 0");
        value = 0.0f;
    }
    m_StretchingStiffness = AtMostOne(value);
    if (m_Cloth == nullptr)
        return;
    // Stretching covers two phase types of the fabric, the vertical and the horizontal one. Both
    // get the same stiffness, while bending has its own setter.
    for (auto type : {orvexpx::PxClothFabricPhaseType::eVERTICAL, orvexpx::PxClothFabricPhaseType::eHORIZONTAL})
    {
        orvexpx::PxClothStretchConfig config = m_Cloth->getStretchConfig(type);
        config.stiffness = m_StretchingStiffness;
        m_Cloth->setStretchConfig(type, config);
    }
}

void Cloth::SetUseTethers(bool value)
{
    m_UseTethers = value;
    ApplyTetherConfig();
}

// Tethers hold free particles near fixed ones, so they get stiffness 0 when the cloth has no fixed
// particle, whatever m_UseTethers says. Create has to work out m_HasFixedParticle before this
// runs.
void Cloth::ApplyTetherConfig()
{
    if (m_Cloth == nullptr)
        return;
    orvexpx::PxClothTetherConfig config;
    config.stiffness = m_UseTethers && m_HasFixedParticle ? 1.0f : 0.0f;
    config.stretchLimit = 1.0f;
    m_Cloth->setTetherConfig(config);
}

void Cloth::SetUseGravity(bool value)
{
    m_UseGravity = value;
    if (m_Cloth != nullptr)
        m_Cloth->setGravityDisabled(!value);
}

void Cloth::SetDamping(float value)
{
    m_Damping = UnitRange(value);
    if (m_Cloth != nullptr)
        m_Cloth->setDampingCoefficient(PxVec3(m_Damping));
}

// Only the field and a wake request are set here. LateUpdateHook adds the field to the frame's
// acceleration, and the wake request keeps a sleeping cloth from ignoring the new value.
void Cloth::SetExternalAcceleration(const Vector3f& value)
{
    if (!(value == m_ExternalAcceleration))
        m_WakeRequest = true;
    m_ExternalAcceleration = value;
}

void Cloth::SetRandomAcceleration(const Vector3f& value)
{
    if (!(value == m_RandomAcceleration))
        m_WakeRequest = true;
    m_RandomAcceleration = value;
}

void Cloth::SetWorldVelocityScale(float value)
{
    if (value != m_WorldVelocityScale)
        m_WakeRequest = true;
    m_WorldVelocityScale = value;
}

// Sets how much of the root's linear and angular motion reaches the particles as inertia, with the
// same factor on all three axes. The kit keeps the value, so unlike the velocity scale it is not
// read again in LateUpdateHook.
void Cloth::SetWorldAccelerationScale(float value)
{
    m_WorldAccelerationScale = value;
    if (m_Cloth != nullptr)
    {
        m_Cloth->setLinearInertiaScale(PxVec3(value));
        m_Cloth->setAngularInertiaScale(PxVec3(value));
    }
}

void Cloth::SetFriction(float value)
{
    m_Friction = UnitRange(value);
    if (m_Cloth != nullptr)
        m_Cloth->setFrictionCoefficient(m_Friction);
}

void Cloth::SetCollisionMassScale(float value)
{
    m_CollisionMassScale = AtLeast(value, 0.0f);
    if (m_Cloth != nullptr)
        m_Cloth->setCollisionMassScale(m_CollisionMassScale);
}

void Cloth::SetUseContinuousCollision(bool value)
{
    m_UseContinuousCollision = value;
    if (m_Cloth != nullptr)
        m_Cloth->setClothFlag(orvexpx::PxClothFlag::eSWEPT_CONTACT, value);
}

void Cloth::SetUseVirtualParticles(bool value)
{
    m_UseVirtualParticles = value;
    ApplyVirtualParticles();
}

// Adds one virtual collision particle at the centre of each triangle. An entry is four numbers:
// three particle indices and the row of the weight table, here row 0 with a third for each corner.
// Triangle (5, 6, 7) becomes 5, 6, 7, 0, and two triangles give eight numbers. With the option off
// the count is 0, which removes the ones set before.
void Cloth::ApplyVirtualParticles()
{
    if (m_Cloth == nullptr)
        return;
    const PxVec3 weights[1] = {PxVec3(1.0f / 3.0f)};
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    const size_t triangles = m_UseVirtualParticles ? m_Triangles.size() / 3 : 0;
    indices.resize_uninitialized(triangles * 4);
    for (size_t t = 0; t < triangles; ++t)
    {
        indices[t * 4] = m_Triangles[t * 3];
        indices[t * 4 + 1] = m_Triangles[t * 3 + 1];
        indices[t * 4 + 2] = m_Triangles[t * 3 + 2];
        indices[t * 4 + 3] = 0;
    }
    m_Cloth->setVirtualParticles(uint32_t(triangles), indices.data(), 1, weights);
}

void Cloth::SetSolverFrequency(float value)
{
    m_SolverFrequency = AtLeast(value, 1.0f);
    if (m_Cloth != nullptr)
        m_Cloth->setSolverFrequency(m_SolverFrequency);
}

void Cloth::SetSleepThreshold(float value)
{
    m_SleepThreshold = AtLeast(value, 0.0f);
    if (m_Cloth != nullptr)
        m_Cloth->setSleepLinearVelocity(m_SleepThreshold);
}

// The count has to equal the stored array's, which Create sizes to the welded particles; that can
// be fewer than the mesh's vertices. On a mismatch nothing is changed. New values reach the solver
// when UpdateFromSkin next builds its constraints.
bool Cloth::SetCoefficients(const ClothConstrainCoefficients* values, size_t count)
{
    if (count != m_Coefficients.size())
    {
        ORVEX_REPORT(kLogModeError, 0, "Number of coefficients must match number of vertices!");
        return false;
    }
    // The cloth job reads them.
    CompleteClothJobsIfRunning();
    for (size_t i = 0; i < count; ++i)
        m_Coefficients[i] = values[i];
    return true;
}

void Cloth::SetCapsuleColliders(const dynamic_array<PPtr<CapsuleCollider>>& colliders)
{
    m_CapsuleColliders = colliders;
    SetupColliders();
}

void Cloth::SetSphereColliders(const dynamic_array<ClothSphereColliderPair>& colliders)
{
    m_SphereColliders = colliders;
    SetupColliders();
}

// Goes through the setters, so fields that came from a file are also brought into range here, even
// while there is no kit cloth. The accelerations and the velocity scale are left out because
// LateUpdateHook reads them from their fields. Virtual particles need m_Triangles, so Create calls
// this after filling it.
void Cloth::ApplySettings()
{
    SetBendingStiffness(m_BendingStiffness);
    SetStretchingStiffness(m_StretchingStiffness);
    ApplyTetherConfig();
    SetUseGravity(m_UseGravity);
    SetDamping(m_Damping);
    SetWorldAccelerationScale(m_WorldAccelerationScale);
    SetFriction(m_Friction);
    SetCollisionMassScale(m_CollisionMassScale);
    SetUseContinuousCollision(m_UseContinuousCollision);
    SetUseVirtualParticles(m_UseVirtualParticles);
    SetSolverFrequency(m_SolverFrequency);
    SetSleepThreshold(m_SleepThreshold);
}

// --- lifecycle ----------------------------------------------------------------

SkinnedMeshRenderer* Cloth::FindRenderer() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<SkinnedMeshRenderer*>(
                                       gameObject->QueryComponentByType(SkinnedMeshRenderer::GetTypeStatic()))
                                 : nullptr;
}

// The renderer's root transform wins; without a renderer or a root it is the transform of the
// cloth's own game object. Null is possible, for example without a game object, and callers such
// as LateUpdateHook handle it.
Transform* Cloth::GetRootBone() const
{
    if (SkinnedMeshRenderer* renderer = FindRenderer())
        if (Transform* root = renderer->GetRootTransform())
            return root;
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
}

// Takes a snapshot of the root so that the steps of one frame work with the same pose and scale,
// even if the Transform changes in between. Without a bone the old values stay but m_HasRootRecord
// turns false, and UpdateFromSkin then does nothing.
void Cloth::TakeRootBoneRecord()
{
    Transform* bone = GetRootBone();
    if (bone == nullptr)
    {
        m_HasRootRecord = false;
        return;
    }
    bone->GetPositionAndRotation(m_RootRecord.position, m_RootRecord.rotation);
    m_RootRecord.lossyScale = bone->GetLossyScale();
    m_RootRecord.worldScale = bone->GetWorldScale();
    m_RootRecord.worldToLocalNoScale = bone->GetWorldToLocalMatrixNoScale();
    m_HasRootRecord = true;
}

// Returns to the state before Create, also when no kit cloth was ever made. m_Mesh,
// m_SourcePositions and m_Coefficients are kept on purpose: Create compares the first two with the
// new mesh to decide whether the coefficients still fit.
void Cloth::Cleanup()
{
    if (m_Cloth != nullptr)
    {
        CompleteClothJobsIfRunning();
        // The kit cloth releases its fabric with it.
        if (GetPhysicsSDK() != nullptr)
            m_Cloth->release();
        m_Cloth = nullptr;
    }
    DetachRenderer();
    m_Positions.clear();
    m_Normals.clear();
    m_VertexToParticle.clear();
    m_Triangles.clear();
    // The write target points into the output arrays, so it is dropped with the cloth; WriteBack
    // returns at once on a null target.
    m_WritePositions = nullptr;
    m_WriteNormals = nullptr;
    m_WriteStride = 0;
    m_WriteCount = 0;
}

// Builds the kit cloth from the renderer's mesh, or puts an existing one back into the scene. The
// steps depend on each other: root record, welding, rest normals, scaling, particles, fabric,
// cloth, then settings. An early return leaves m_Cloth null, a state the other methods accept.
void Cloth::Create()
{
    CompleteClothJobsIfRunning();
    // This is the way back from SetEnabled(false), which takes the actor out of the scene but
    // keeps the kit cloth. It is added only if it is in no scene, so a second call does not add it
    // twice.
    if (m_Cloth != nullptr)
    {
        orvexpx::PxClothScene* scene = GetClothSceneCreating();
        m_Cloth->userData = this;
        if (scene != nullptr && m_Cloth->getScene() == nullptr)
            scene->addActor(*m_Cloth);
        if (m_Cloth->isSleeping())
            m_Cloth->wakeUp();
        return;
    }
    Cleanup();
    SkinnedMeshRenderer* renderer = FindRenderer();
    if (renderer == nullptr)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Cannot initialize Cloth: Missing SkinnedMeshRenderer component");
        return;
    }
    // Comes after Cleanup, which detaches the renderer from this cloth.
    renderer->SetCloth(this);
    Mesh* mesh = renderer->GetMesh();
    if (mesh == nullptr)
        return;
    Transform* bone = GetRootBone();
    const Vector3f lossy = bone->GetLossyScale();
    // The length of the scale vector is tested, so this rejects only a scale whose three axes are
    // all practically 0.
    if (Magnitude(lossy) < 1.1920929e-7f)
    {
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(), "Cannot initialise Cloth: scale is zero!");
        return;
    }
    TakeRootBoneRecord();
    m_PreviousRootPosition = m_RootRecord.position;

    // Coefficients belong to the particles of one mesh. They are dropped when the mesh is another
    // one, or when the same mesh has a different vertex count than last time; otherwise they would
    // land on the wrong particles. With no remembered mesh, as on the first run, loaded
    // coefficients survive.
    Mesh* remembered = m_Mesh;
    if (remembered != nullptr &&
        (remembered != mesh || (m_SourcePositions.size() != 0 && m_SourcePositions.size() != mesh->GetVertexCount())))
        m_Coefficients.clear();
    m_Mesh = mesh;

    // The collision mesh: welded positions, their triangles and the weld's
    // remap. Indices at or above the vertex count never reach the table.
    const uint32_t vertexCount = mesh->GetVertexCount();
    // Stays empty when the vertex count is 0 or above 65535, and the validity test below then
    // fails. The limit makes vertex and particle indices fit into the uint16_t tables.
    dynamic_array<Vector3f> positions(kMemVertexData);
    dynamic_array<int32_t> triangles(kMemTempAlloc);
    if (vertexCount != 0 && vertexCount <= 65535)
    {
        positions.resize_initialized(vertexCount);
        mesh->ReadPositions(positions.data());
        mesh->GetTriangles(triangles);
    }
    dynamic_array<uint16_t> indices(kMemVertexData);
    bool valid = vertexCount != 0 && vertexCount <= 65535 && triangles.size() % 3 == 0;
    // Stops at the first bad index. A negative one is caught before the cast to unsigned, and the
    // narrowing to uint16_t below loses nothing because all indices are below the vertex count.
    for (size_t i = 0; valid && i < triangles.size(); ++i)
        valid = triangles[i] >= 0 && uint32_t(triangles[i]) < vertexCount;
    if (!valid)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Cannot initialize Cloth: Unable to extract collision mesh");
        return;
    }
    for (int32_t index : triangles)
        indices.push_back(uint16_t(index));
    // Copied before welding, which changes positions in place: from here on m_SourcePositions has
    // one entry per mesh vertex and m_Positions one per particle.
    CopyInto(m_SourcePositions, positions.begin(), positions.end());
    m_SourceExtent = Magnitude(mesh->GetBounds().m_Extent);
    WeldVertices(positions, indices, m_VertexToParticle);
    // Degenerate triangles: the last one takes the place, which is looked at
    // again.
    for (size_t t = 0; t + 2 < indices.size() + 0;)
    {
        // Welding can give two corners of a triangle the same particle. With 4,4,7, 1,2,3 the
        // first triangle is degenerate, so 1,2,3 is copied over it and the array shrinks to 3
        // entries. t stays at 0 and the moved triangle is tested in turn. If the degenerate
        // triangle is itself the last, it is copied onto itself and cut off.
        if (indices[t] == indices[t + 1] || indices[t] == indices[t + 2] || indices[t + 1] == indices[t + 2])
        {
            const size_t last = indices.size() - 3;
            indices[t] = indices[last];
            indices[t + 1] = indices[last + 1];
            indices[t + 2] = indices[last + 2];
            indices.resize_uninitialized(last);
            continue;
        }
        t += 3;
    }
    CopyInto(m_Triangles, indices.begin(), indices.end());
    CopyInto(m_Positions, positions.begin(), positions.end());
    // Runs before m_Positions is scaled further down, so the rest normals come from the mesh's own
    // unscaled shape.
    RecalculateNormals();
    // Rest normals per source vertex, for the skinned input.
    m_SourceNormals.resize_uninitialized(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i)
        m_SourceNormals[i] = m_Normals[m_VertexToParticle[i]];

    orvexpx::PxClothScene* scene = GetClothSceneCreating();
    Vector3f gravity(0.0f, -9.81f, 0.0f);
    if (scene != nullptr)
        gravity = FromPx(scene->getGravity());
    // The fabric is built from points in the root's frame, so world gravity is turned into that
    // frame with the inverse rotation. The kit uses the direction to tell vertical from horizontal
    // fibres.
    const Vector3f gravityDirection = RotateVectorByQuat(Conjugate(m_RootRecord.rotation), gravity);

    const size_t particleCount = m_Positions.size();
    // Keeps the coefficients that are there and fills up with defaults, so that there is one per
    // particle from here on.
    m_Coefficients.resize_with_value(particleCount, ClothConstrainCoefficients());
    // A kit pose holds only position and rotation, so the scale is baked into the particle
    // positions. Skinned input and collider spheres are brought into the same scaled frame.
    for (Vector3f& p : m_Positions)
        p = m_RootRecord.worldScale.MultiplyVector3(p);

    dynamic_array<orvexpx::PxClothParticle> particles(kMemTempAlloc);
    particles.resize_uninitialized(particleCount);
    bool anyFree = false;
    m_HasFixedParticle = false;
    for (size_t i = 0; i < particleCount; ++i)
    {
        // A maximum distance of 0 pins the particle to the skin. It gets inverse weight 0, an
        // infinite mass that the solver cannot move; all others get 1.
        const bool free = m_Coefficients[i].maxDistance > 0.0f;
        particles[i].pos = ToPx(m_Positions[i]);
        particles[i].invWeight = free ? 1.0f : 0.0f;
        anyFree |= free;
        m_HasFixedParticle |= !free;
    }
    // With nothing free there is nothing to simulate, so no kit cloth is made.
    if (!anyFree)
    {
        ORVEX_REPORT(kLogModeLog, GetInstanceID(),
                     "All cloth particles are fixed so the Cloth component is not initialized");
        return;
    }
    orvexpx::PxPhysics* physics = GetPhysicsSDK();
    orvexpx::PxClothFabric* fabric = nullptr;
    if (physics != nullptr)
    {
        orvexpx::PxClothMeshDesc desc;
        // A PxClothParticle is 16 bytes: three floats of position, then the inverse weight at byte
        // 12. Points and masses are therefore two views of the same array. A triangle is three
        // 16-bit indices, hence the stride of 6 and the index flag.
        desc.points = {particles.data(), 16, uint32_t(particleCount)};
        desc.invMasses = {reinterpret_cast<const uint8_t*>(particles.data()) + 12, 16, uint32_t(particleCount)};
        desc.triangles = {m_Triangles.data(), 6, uint32_t(m_Triangles.size() / 3)};
        desc.flags = orvexpx::PxClothMeshDesc::e16_BIT_INDICES;
        fabric = orvexpx::PxClothFabricCreate(*physics, desc, ToPx(gravityDirection), true);
    }
    if (fabric == nullptr)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Cannot initialize Cloth: Could not create PhysX PxClothFabric");
        return;
    }
    m_Cloth = orvexpx::PxCreateCloth(*physics, orvexpx::PxTransform(), *fabric, particles.data(), 0);
    // Drops only the reference held here; the cloth keeps its own on the fabric.
    fabric->release();
    if (m_Cloth == nullptr)
        return;
    m_Cloth->setGlobalPose(orvexpx::PxTransform(ToPx(m_RootRecord.position), ToPx(m_RootRecord.rotation)));
    SetupColliders();
    m_Cloth->userData = this;
    if (scene != nullptr)
        scene->addActor(*m_Cloth);
    m_WritePositions = nullptr;
    m_WriteNormals = nullptr;
    m_WriteStride = 0;
    m_WriteCount = 0;
    StoreBounds();
    // Needs the kit cloth, m_Triangles and m_HasFixedParticle, so it comes last.
    ApplySettings();
}

// Sums the face normals at each particle and then normalizes. The cross product is not normalized
// first, so larger faces count more: a right triangle with legs 1 and 2 adds a vector of length 2,
// one with legs 1 and 1 a vector of length 1. Sums no longer than 1e-5, as for a particle without
// triangles, become the zero vector instead of being divided by almost 0.
void Cloth::RecalculateNormals()
{
    m_Normals.resize_initialized(m_Positions.size());
    for (Vector3f& n : m_Normals)
        n = Vector3f(0.0f, 0.0f, 0.0f);
    const size_t count = m_Positions.size();
    for (size_t t = 0; t + 2 < m_Triangles.size(); t += 3)
    {
        const uint16_t a = m_Triangles[t], b = m_Triangles[t + 1], c = m_Triangles[t + 2];
        if (a >= count || b >= count || c >= count)
            continue;
        const Vector3f face = Cross(m_Positions[b] - m_Positions[a], m_Positions[c] - m_Positions[a]);
        m_Normals[a] += face;
        m_Normals[b] += face;
        m_Normals[c] += face;
    }
    for (Vector3f& n : m_Normals)
    {
        const float length = Magnitude(n);
        n = length > 1e-5f ? n / length : Vector3f(0.0f, 0.0f, 0.0f);
    }
}

// Compares instance ids, with 0 standing for no mesh, and then the vertex count, which catches a
// mesh that was refilled under the same id. True means that a rebuild was tried, not that a kit
// cloth came out of it.
bool Cloth::RecreateIfMeshChanged()
{
    SkinnedMeshRenderer* renderer = FindRenderer();
    Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    if (m_Mesh.GetInstanceID() == (mesh != nullptr ? mesh->GetInstanceID() : 0) &&
        (mesh == nullptr || mesh->GetVertexCount() == m_SourcePositions.size()))
        return false;
    // Create only re-adds an existing kit cloth: a new mesh needs a new one.
    Cleanup();
    Create();
    return true;
}

// Moves the cloth with its root without the jump counting as motion. Setting the global pose
// instead of a target pose gives no inertia, and updating m_PreviousRootPosition keeps
// LateUpdateHook from seeing a huge velocity in the next frame.
void Cloth::ClearTransformMotion()
{
    Transform* bone = GetRootBone();
    if (bone == nullptr)
        return;
    Vector3f position;
    Quaternionf rotation;
    bone->GetPositionAndRotation(position, rotation);
    if (m_Cloth != nullptr)
    {
        CompleteClothJobsIfRunning();
        m_Cloth->setGlobalPose(orvexpx::PxTransform(ToPx(position), ToPx(rotation)));
    }
    m_PreviousRootPosition = position;
}

// Fading out only sets the target; the component stays enabled until AdvanceFade finds the weight
// at 0 and disables it. When fading in, SetEnabled writes its own fade time, so the caller's time
// has to be stored after it.
void Cloth::SetEnabledFading(bool enabled, float interpolationTime)
{
    if (enabled)
    {
        if (!GetEnabled())
            SetEnabled(true);
        m_FadeTarget = 1.0f;
    }
    else
        m_FadeTarget = 0.0f;
    m_FadeTime = interpolationTime;
}

// ApplySettings runs first so that Create already works with values in range. An existing kit
// cloth is kept and only asked to wake. The disable count is set outright, not stepped, so
// repeated loads do not add up.
void Cloth::AwakeAfterLoad(int32_t awakeMode)
{
    Behaviour::AwakeAfterLoad(awakeMode);
    ApplySettings();
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive() || !GetEnabled())
        Cleanup();
    else if (m_Cloth != nullptr)
        m_WakeRequest = true;
    else
        Create();
    m_DisableCount = GetEnabled() ? 0 : 1;
    ApplyDisableCount();
}

// The renderer is cleared only if it still points to this cloth, so another cloth's link is left
// alone.
void Cloth::DetachRenderer()
{
    SkinnedMeshRenderer* renderer = FindRenderer();
    if (renderer != nullptr && renderer->GetCloth() == this)
        renderer->SetCloth(nullptr);
}

void Cloth::PrepareForGameObjectDestruction()
{
    CompleteClothJobsIfRunning();
    DetachRenderer();
    Behaviour::PrepareForGameObjectDestruction();
}

void Cloth::CleanupBeforeDestroy()
{
    CompleteClothJobsIfRunning();
    DetachRenderer();
    Behaviour::CleanupBeforeDestroy();
}

void Cloth::SetEnabled(bool enabled)
{
    if (enabled == GetEnabled())
        return;
    Behaviour::SetEnabled(enabled);
    m_DisableCount += enabled ? -1 : 1;
    if (enabled)
    {
        m_FadeWeight = 0.0f;
        m_FadeTarget = 1.0f;
        m_FadeTime = 0.1f;
        m_Teleport = true;
        Create();
    }
    else if (m_Cloth != nullptr && m_Cloth->getScene() != nullptr)
    {
        CompleteClothJobsIfRunning();
        m_Cloth->getScene()->removeActor(*m_Cloth);
    }
    ApplyDisableCount();
}

void Cloth::ApplyDisableCount()
{
    if (m_Cloth == nullptr)
        return;
    if (m_DisableCount != 0 && !m_Cloth->isSleeping())
    {
        m_Cloth->putToSleep();
        // Marks the sleep as caused by disabling; while the mark is set, LateUpdateHook does not
        // act on wake requests.
        m_SleptByDisable = true;
    }
    else if (m_SleptByDisable)
    {
        m_SleptByDisable = false;
        if (m_Cloth->getScene() != nullptr)
            m_Cloth->wakeUp();
    }
}

// The teleport keeps the distance the root covered while the cloth was inactive from being
// simulated as one violent pull.
void Cloth::RegisterActive()
{
    GetLateBehaviourManager().AddBehaviour(m_LateUpdateNode, -1);
    m_Teleport = true;
}

void Cloth::UnregisterActive()
{
    BehaviourListManager::RemoveBehaviour(m_LateUpdateNode);
}

void Cloth::LateUpdateHook()
{
    // Without a time manager the frame has no length.
    TimeManager* time = GetTimeManagerPtr();
    const float deltaTime = time != nullptr ? time->GetDeltaTime() : 0.0f;
    const float invDeltaTime = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
    if (m_Cloth != nullptr)
    {
        Vector3f acceleration = m_ExternalAcceleration + RandomVector3InRange(GetClothRandom(), m_RandomAcceleration);
        Transform* bone = GetRootBone();
        const Vector3f current = bone != nullptr ? bone->GetPosition() : m_PreviousRootPosition;
        if (m_HasFixedParticle)
        {
            // Gives a drag against the root's motion that grows with the square of the speed. If
            // the root moves 0.1 along x at 60 frames a second, v is (-6, 0, 0); times its length
            // 6 and a scale of 0.5 this adds (-18, 0, 0). Without a time manager the inverse time
            // is 0 and so is the drag.
            const Vector3f v = (m_PreviousRootPosition - current) * invDeltaTime;
            acceleration += v * Magnitude(v) * m_WorldVelocityScale;
        }
        // Stored even when no particle is fixed and the drag was skipped, so that the next
        // difference spans one frame only.
        m_PreviousRootPosition = current;
        m_Cloth->setExternalAcceleration(ToPx(acceleration));
    }
    // Runs before the wake test because it can disable the cloth and put it to sleep, and
    // m_SleptByDisable must be up to date there.
    AdvanceFade(deltaTime);
    if (m_Cloth != nullptr && m_WakeRequest && !m_SleptByDisable)
        m_Cloth->wakeUp();
    // Cleared whether or not it was served: a request made while the cloth sleeps through
    // disabling is not kept for later.
    m_WakeRequest = false;
}

// Moves the weight to its target in steps of deltaTime / m_FadeTime and stops there exactly, so
// the equality tests work. A time of 0.1 and a frame of 0.02 give steps of 0.2, about five frames.
// A fade time of 0 jumps straight to the target and avoids the division. Disabling waits for the
// call after the weight reached 0.
void Cloth::AdvanceFade(float deltaTime)
{
    if (m_FadeWeight == m_FadeTarget && m_FadeTarget == 0.0f)
        SetEnabled(false);
    else if (m_FadeWeight != m_FadeTarget)
    {
        if (m_FadeTime == 0.0f)
            m_FadeWeight = m_FadeTarget;
        else
        {
            const float step = deltaTime / m_FadeTime;
            m_FadeWeight = m_FadeWeight < m_FadeTarget ? std::min(m_FadeWeight + step, m_FadeTarget)
                                                       : std::max(m_FadeWeight - step, m_FadeTarget);
        }
    }
}

// --- colliders ----------------------------------------------------------------

void Cloth::SetupColliders()
{
    if (m_Cloth == nullptr)
        return;
    CompleteClothJobsIfRunning();
    m_SphereColliderList.clear();
    dynamic_array<std::pair<uint32_t, uint32_t>> capsules(kMemTempAlloc);
    // Returns the sphere's index in the list and adds it on first sight, so pairs that share a
    // sphere share the entry. For an empty or dead reference exists is false, and the caller then
    // does not use the index.
    auto place = [&](const PPtr<SphereCollider>& reference, bool& exists) -> uint32_t {
        const int32_t id = reference.GetInstanceID();
        exists = id != 0 && static_cast<SphereCollider*>(reference) != nullptr;
        for (size_t i = 0; i < m_SphereColliderList.size(); ++i)
            if (m_SphereColliderList[i] == id)
                return uint32_t(i);
        if (exists)
            m_SphereColliderList.push_back(id);
        return exists ? uint32_t(m_SphereColliderList.size() - 1) : uint32_t(m_SphereColliderList.size());
    };
    for (const ClothSphereColliderPair& pair : m_SphereColliders)
    {
        bool firstExists = false, secondExists = false;
        const uint32_t i1 = place(pair.first, firstExists);
        const uint32_t i2 = place(pair.second, secondExists);
        // A capsule needs two different live spheres. If only one is there, or both are the same,
        // the sphere still collides, just without a connection.
        if (firstExists && secondExists && pair.first.GetInstanceID() != pair.second.GetInstanceID())
            capsules.push_back({i1, i2});
    }
    // Capsule ends are numbered after the listed spheres: with 3 spheres, the first capsule
    // connects 3 and 4, the second 5 and 6. UpdateColliderSpheres appends in the same order,
    // listed spheres first and then two per capsule, and the two loops must stay in step.
    uint32_t n = uint32_t(m_SphereColliderList.size());
    for (const PPtr<CapsuleCollider>& capsule : m_CapsuleColliders)
        if (capsule.GetInstanceID() != 0 && static_cast<CapsuleCollider*>(capsule) != nullptr)
        {
            capsules.push_back({n, n + 1});
            n += 2;
        }
    // The spheres have to be in the kit before the capsules below refer to them by index.
    UpdateColliderSpheres();
    // Removes from the end, so the indices of the remaining capsules do not shift.
    while (m_Cloth->getNbCollisionCapsules() != 0)
        m_Cloth->removeCollisionCapsule(m_Cloth->getNbCollisionCapsules() - 1);
    for (const auto& c : capsules)
        m_Cloth->addCollisionCapsule(c.first, c.second);
}

// Sends the colliders' current places, in the cloth's frame, to the kit. PrepareFrame calls it so
// that moving colliders are followed; the capsule connections are indices and need no update.
void Cloth::UpdateColliderSpheres()
{
    if (m_Cloth == nullptr)
        return;
    m_Spheres.clear();
    // The matrix without scale fits the particles, whose positions already contain the scale. The
    // sphere and capsule radii are world sizes for the same reason.
    Matrix4x4f toCloth;
    if (m_HasRootRecord)
        toCloth = m_RootRecord.worldToLocalNoScale;
    else if (Transform* bone = GetRootBone())
        toCloth = bone->GetWorldToLocalMatrixNoScale();
    for (int32_t id : m_SphereColliderList)
    {
        SphereCollider* sphere = static_cast<SphereCollider*>(PPtr<SphereCollider>::FromInstanceID(id));
        if (sphere == nullptr || sphere->GetGameObjectPtr() == nullptr)
            continue;
        Transform* transform = static_cast<Transform*>(sphere->GetGameObjectPtr()->QueryTransform());
        const Vector3f centre = toCloth.MultiplyPoint3(transform->TransformPoint(sphere->GetCenter()));
        m_Spheres.push_back({ToPx(centre), SphereWorldRadius(sphere->GetRadius(), transform->GetLossyScale())});
    }
    for (const PPtr<CapsuleCollider>& reference : m_CapsuleColliders)
    {
        CapsuleCollider* capsule = reference;
        if (capsule == nullptr || capsule->GetGameObjectPtr() == nullptr)
            continue;
        Transform* transform = static_cast<Transform*>(capsule->GetGameObjectPtr()->QueryTransform());
        const orvexpx::PxCapsuleGeometry geometry = CapsuleGeometry(
            capsule->GetRadius(), capsule->GetHeight(), capsule->GetDirection(), transform->GetLossyScale());
        Matrix4x4f pose = toCloth;
        pose *= capsule->GetGlobalPoseMatrix();
        // Kit capsules lie along their local x axis, and halfHeight is the distance from the
        // middle to the centre of an end cap. With 0.5 the two spheres sit at x = 0.5 and x = -0.5
        // of the collider's pose.
        const float h = geometry.halfHeight;
        m_Spheres.push_back({ToPx(pose.MultiplyPoint3(Vector3f(h, 0.0f, 0.0f))), geometry.radius});
        m_Spheres.push_back({ToPx(pose.MultiplyPoint3(Vector3f(-h, 0.0f, 0.0f))), geometry.radius});
    }
    m_Cloth->setCollisionSpheres(m_Spheres.data(), uint32_t(m_Spheres.size()));
}

// --- the frame ----------------------------------------------------------------

namespace
{
// Entry i of an array whose entries lie `stride` bytes apart.
Vector3f StridedAt(const Vector3f* base, size_t i, size_t stride)
{
    return *reinterpret_cast<const Vector3f*>(reinterpret_cast<const uint8_t*>(base) + i * stride);
}
} // namespace

// Starts the frame: first the mesh check, because a rebuild changes the counts used below, then
// the root record, which the scaling and the colliders need. The arrays get their size here,
// before UpdateFromSkinnedInput takes pointers into them.
void Cloth::PrepareFrame()
{
    RecreateIfMeshChanged();
    TakeRootBoneRecord();
    const size_t count = m_SourcePositions.size();
    m_SkinnedPositions.resize_uninitialized(count);
    m_SkinnedNormals.resize_uninitialized(count);
    m_OutputPositions.resize_uninitialized(count);
    m_OutputNormals.resize_uninitialized(count);
    // Keeps HandOutputToRenderer from passing on the last frame's vertices if WriteBack does not
    // get through this time.
    m_WrittenBack = false;
    for (size_t i = 0; i < count; ++i)
    {
        // The unskinned rest shape, scaled, serves as input if TakeSkinnedInput brings nothing
        // better.
        m_SkinnedPositions[i] = m_RootRecord.worldScale.MultiplyVector3(m_SourcePositions[i]);
        m_SkinnedNormals[i] = i < m_SourceNormals.size() ? m_SourceNormals[i] : Vector3f(0.0f, 0.0f, 0.0f);
    }
    UpdateColliderSpheres();
}

// Replaces the rest shape by the skinned vertices. If there are no positions or the mesh's vertex
// count no longer matches, the input of PrepareFrame stays, and nothing is read past the end.
// Normals may be missing; then the rest normals remain.
void Cloth::TakeSkinnedInput(const Vector3f* positions, const Vector3f* normals, size_t stride)
{
    SkinnedMeshRenderer* renderer = FindRenderer();
    Mesh* mesh = renderer != nullptr ? renderer->GetMesh() : nullptr;
    const size_t count = m_SkinnedPositions.size();
    if (positions == nullptr || mesh == nullptr || mesh->GetVertexCount() != count)
        return;
    auto at = [stride](const Vector3f* base, size_t i) { return StridedAt(base, i, stride); };
    for (size_t i = 0; i < count; ++i)
    {
        m_SkinnedPositions[i] = at(positions, i);
        if (normals != nullptr)
            m_SkinnedNormals[i] = at(normals, i);
    }
}

void Cloth::UpdateFromSkinnedInput()
{
    UpdateFromSkin(m_SkinnedPositions.data(), m_SkinnedNormals.data(), sizeof(Vector3f));
    m_WritePositions = m_OutputPositions.data();
    m_WriteNormals = m_OutputNormals.data();
    m_WriteCount = m_OutputPositions.size();
}

// Gives the solver its goal for the frame: the root's target pose, a sphere per particle that it
// may not leave and one that it may not enter. Where several vertices share a particle, the last
// one written counts.
void Cloth::UpdateFromSkin(const Vector3f* positions, const Vector3f* normals, size_t stride)
{
    if (m_Cloth == nullptr || positions == nullptr || !m_HasRootRecord)
        return;
    const size_t vertexCount = m_VertexToParticle.size();
    const size_t particleCount = m_Cloth->getNbParticles();
    auto at = [stride](const Vector3f* base, size_t i) { return StridedAt(base, i, stride); };
    const orvexpx::PxTransform pose(ToPx(m_RootRecord.position), ToPx(m_RootRecord.rotation));
    // A target pose, unlike a global pose, is reached over the simulation step, so the root's
    // motion acts on the particles as inertia.
    m_Cloth->setTargetPose(pose);
    // Outside play mode this runs on every update, so the cloth simply follows the skin there.
    if (m_Teleport || !IsPlayModeActive())
    {
        m_Teleport = false;
        orvexpx::PxClothParticleData* data = m_Cloth->lockParticleData();
        if (data != nullptr)
        {
            // Works on a copy so that the inverse weights stay as they are and only positions
            // change, and so that the lock is given back before the particles are set.
            dynamic_array<orvexpx::PxClothParticle> copy(kMemTempAlloc);
            CopyInto(copy, static_cast<const orvexpx::PxClothParticle*>(data->particles), data->particles + particleCount);
            for (size_t i = 0; i < vertexCount; ++i)
                if (m_VertexToParticle[i] < particleCount)
                    copy[m_VertexToParticle[i]].pos = ToPx(at(positions, i));
            data->unlock();
            // The same array is given as current and previous particles. The solver derives
            // velocity from their difference, so the cloth starts at rest.
            m_Cloth->setParticles(copy.data(), copy.data());
            m_Cloth->setGlobalPose(pose);
            m_Cloth->clearInterpolation();
        }
    }
    const Vector3f& s = m_RootRecord.lossyScale;
    // The distances in the coefficients are unscaled, while a constraint sphere has a single
    // radius, so the mean of the three axes is used. A scale of (1, 2, 3) gives 2 and turns a
    // distance of 0.1 into 0.2.
    const float meanScale = (s.x + s.y + s.z) / 3.0f;
    dynamic_array<orvexpx::PxClothParticleMotionConstraint> motion(kMemTempAlloc);
    motion.resize_initialized(particleCount);
    bool constrained = false;
    for (size_t i = 0; i < vertexCount; ++i)
    {
        const uint16_t p = m_VertexToParticle[i];
        if (p >= particleCount || p >= m_Coefficients.size())
            continue;
        float radius = m_Coefficients[p].maxDistance;
        // A radius at or above the limit means no constraint and is passed on unscaled. One
        // limited particle is enough to send the whole array.
        if (radius < kClothUnconstrained)
        {
            radius *= meanScale;
            constrained = true;
        }
        motion[p] = {ToPx(at(positions, i)), radius};
    }
    // During a fade the constraints are sent even if none of them limits anything, because
    // WriteBack takes the skin positions for its blend from their centres.
    if (constrained || m_FadeWeight != 1.0f)
        m_Cloth->setMotionConstraints(motion.data());
    else if (m_Cloth->getNbMotionConstraints() != 0)
        m_Cloth->setMotionConstraints(nullptr);

    bool separated = false;
    dynamic_array<orvexpx::PxClothParticleSeparationConstraint> separation(kMemTempAlloc);
    if (normals != nullptr)
    {
        separation.resize_initialized(particleCount);
        for (size_t i = 0; i < vertexCount; ++i)
        {
            const uint16_t p = m_VertexToParticle[i];
            if (p >= particleCount || p >= m_Coefficients.size())
                continue;
            // The backstop is a sphere behind the skin. Its radius is twice the maximum distance
            // but at most the mesh's half diagonal, so an unlimited distance does not give a giant
            // sphere.
            float r = std::min(2.0f * m_Coefficients[p].maxDistance, m_SourceExtent);
            // Distance from the skin to the sphere's centre. With a maximum distance of 0.1, a
            // sphere distance of 0.05, a large mesh and scale 1, r is 0.2 and u is 0.25, so the
            // nearest point of the sphere lies 0.05 behind the skin.
            const float u = m_Coefficients[p].collisionSphereDistance + r;
            if (u < kClothUnconstrained)
            {
                r *= meanScale;
                separated = true;
            }
            separation[p] = {ToPx(at(positions, i) - at(normals, i) * u), r};
        }
    }
    if (separated)
        m_Cloth->setSeparationConstraints(separation.data());
    else if (m_Cloth->getNbSeparationConstraints() != 0)
        m_Cloth->setSeparationConstraints(nullptr);
}

// Reads the simulated particles, blends them with the skin while a fade runs, and spreads them
// over the vertices that were welded into them. Without a write target, a kit cloth or the enabled
// state it leaves the output alone.
void Cloth::WriteBack()
{
    if (m_WritePositions == nullptr || m_Cloth == nullptr || !GetEnabled())
        return;
    orvexpx::PxClothParticleData* data = m_Cloth->lockParticleData();
    if (data == nullptr)
        return;
    const size_t particleCount = m_Cloth->getNbParticles();
    // The target is never written past the vertices it holds.
    const size_t vertexCount = std::min(size_t(m_VertexToParticle.size()), m_WriteCount);
    dynamic_array<orvexpx::PxClothParticleMotionConstraint> motion(kMemTempAlloc);
    const float w = m_FadeWeight;
    // The blend is skipped unless the kit holds one motion constraint per particle, since their
    // centres are the skin positions and the buffer is sized by particles.
    const bool blend = w != 1.0f && m_Cloth->getNbMotionConstraints() == particleCount;
    if (blend)
    {
        motion.resize_uninitialized(particleCount);
        m_Cloth->getMotionConstraints(motion.data());
    }
    m_Positions.resize_uninitialized(particleCount);
    for (size_t p = 0; p < particleCount; ++p)
    {
        PxVec3 x = data->particles[p].pos;
        // Weight 1 is pure simulation, 0 pure skin. With a weight of 0.25, a simulated x of 4 and
        // a skin x of 8, the result is 0.25 * 4 + 0.75 * 8 = 7.
        if (blend)
            x = x * w + motion[p].pos * (1.0f - w);
        m_Positions[p] = FromPx(x);
    }
    for (size_t i = 0; i < vertexCount; ++i)
        if (m_VertexToParticle[i] < particleCount)
            m_WritePositions[i] = m_Positions[m_VertexToParticle[i]];
    if (m_WriteNormals != nullptr)
    {
        // Uses the m_Positions just written, so the normals fit the blended shape and not the raw
        // simulation.
        RecalculateNormals();
        for (size_t i = 0; i < vertexCount; ++i)
            if (m_VertexToParticle[i] < particleCount)
                m_WriteNormals[i] = m_Normals[m_VertexToParticle[i]];
    }
    data->unlock();
    StoreBounds();
    // Counts as written only if the target was the component's own output array and the loop
    // covered its whole length; otherwise HandOutputToRenderer would pass on unset vertices.
    m_WrittenBack = m_WritePositions == m_OutputPositions.data() && vertexCount == m_OutputPositions.size();
}

// Returns false when there is no finished output or when the renderer has since been given another
// cloth or none. Otherwise the result is the renderer's own answer.
bool Cloth::HandOutputToRenderer()
{
    if (!m_WrittenBack)
        return false;
    SkinnedMeshRenderer* renderer = FindRenderer();
    if (renderer == nullptr || renderer->GetCloth() != this)
        return false;
    return renderer->SetClothOutput(m_OutputPositions.data(),
                                    m_WriteNormals != nullptr ? m_OutputNormals.data() : nullptr,
                                    m_OutputPositions.size(), AABB(m_BoundsCenter, m_BoundsExtent));
}

// Needs a kit cloth, which both callers have checked. The factor 1 asks for the box without
// enlargement.
void Cloth::StoreBounds()
{
    const orvexpx::PxBounds3 box = m_Cloth->getWorldBounds(1.0f);
    m_BoundsCenter = FromPx(box.getCenter());
    m_BoundsExtent = FromPx(box.getExtents());
}
