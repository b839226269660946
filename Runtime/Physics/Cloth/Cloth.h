#pragma once

// The cloth component (class id 183, a behaviour): the mesh of the
// SkinnedMeshRenderer on its game object becomes a kit cloth in the cloth
// scene (ClothModule.h). Particles are the mesh's welded vertices in cloth
// space (mesh positions times the root bone's world scale matrix; the kit
// cloth's pose is the bone's world position and rotation). A particle whose
// coefficient maxDistance is 0 is fixed to its skinned place; the others
// move within their coefficients. The cloth collides only with the sphere
// and capsule colliders listed on it.
//
// Serialized after the Behaviour fields: the settings below, then
// "m_Coefficients", "m_CapsuleColliders", "m_SphereColliders". Settings
// read from a file are checked and clamped when the component awakes, with
// the setters' messages.
//
// The skinned input: each frame's preparation (main thread) records the
// root bone's pose and scale and takes the mesh's rest positions and normals
// into cloth space; then the renderer skins its mesh by the bones into cloth
// space and hands the result over (TakeSkinnedInput), so fixed particles
// follow the bones. The cloth job turns them into the
// motion and separation constraints, steps the scene and writes the
// simulated positions back into the component's output arrays; after the
// job the renderer takes them as the vertices it draws and the cloth's box
// as its bounds.
//
// Threading: main thread, except UpdateFromSkin and WriteBack, which run in
// the cloth job between the begin and end hooks while the main thread leaves
// the cloth alone.
// Ownership: the component owns its kit cloth (and through it the fabric)
// and every array.

#include <cstdint>

#include "Kits/PhysX/include/PxCloth.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/BehaviourListManager.h"
#include "Runtime/ObjectModel/PPtr.h"

class CapsuleCollider;
class Mesh;
class SkinnedMeshRenderer;
class SphereCollider;
class Transform;

constexpr float kClothUnconstrained = 3.4028235e38f;

struct ClothConstrainCoefficients
{
    float maxDistance = kClothUnconstrained;
    float collisionSphereDistance = kClothUnconstrained;
    static const char* GetTypeString() { return "ClothConstrainCoefficients"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ClothSphereColliderPair
{
    PPtr<SphereCollider> first;
    PPtr<SphereCollider> second;
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The root bone as the frame's preparation saw it.
struct ClothRootBoneRecord
{
    Matrix4x4f worldToLocalNoScale;
    Matrix3x3f worldScale;
    Quaternionf rotation;
    Vector3f lossyScale;
    Vector3f position;
};

class Cloth : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()

    Cloth(MemoryLabel label, ObjectCreationMode mode);
    ~Cloth() override;

    ORVEX_DECLARE_CLASS(Cloth, Behaviour)

    void Reset() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;
    // Just before the component is destroyed: the renderer lets it go.
    void PrepareForGameObjectDestruction() override;
    void SetEnabled(bool enabled) override;
    void LateUpdateHook() override;
    void RegisterActive() override;
    void UnregisterActive() override;

    // --- settings (see the setter rules in Cloth.cpp) ---
    float GetStretchingStiffness() const { return m_StretchingStiffness; }
    void SetStretchingStiffness(float value);
    float GetBendingStiffness() const { return m_BendingStiffness; }
    void SetBendingStiffness(float value);
    bool GetUseTethers() const { return m_UseTethers; }
    void SetUseTethers(bool value);
    bool GetUseGravity() const { return m_UseGravity; }
    void SetUseGravity(bool value);
    float GetDamping() const { return m_Damping; }
    void SetDamping(float value);
    const Vector3f& GetExternalAcceleration() const { return m_ExternalAcceleration; }
    void SetExternalAcceleration(const Vector3f& value);
    const Vector3f& GetRandomAcceleration() const { return m_RandomAcceleration; }
    void SetRandomAcceleration(const Vector3f& value);
    float GetWorldVelocityScale() const { return m_WorldVelocityScale; }
    void SetWorldVelocityScale(float value);
    float GetWorldAccelerationScale() const { return m_WorldAccelerationScale; }
    void SetWorldAccelerationScale(float value);
    float GetFriction() const { return m_Friction; }
    void SetFriction(float value);
    float GetCollisionMassScale() const { return m_CollisionMassScale; }
    void SetCollisionMassScale(float value);
    bool GetUseContinuousCollision() const { return m_UseContinuousCollision; }
    void SetUseContinuousCollision(bool value);
    bool GetUseVirtualParticles() const { return m_UseVirtualParticles; }
    void SetUseVirtualParticles(bool value);
    float GetSolverFrequency() const { return m_SolverFrequency; }
    void SetSolverFrequency(float value);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    void SetSleepThreshold(float value);

    const dynamic_array<ClothConstrainCoefficients>& GetCoefficients() const { return m_Coefficients; }
    // False (changing nothing) when the length differs from the list's.
    bool SetCoefficients(const ClothConstrainCoefficients* values, size_t count);
    const dynamic_array<PPtr<CapsuleCollider>>& GetCapsuleColliders() const { return m_CapsuleColliders; }
    void SetCapsuleColliders(const dynamic_array<PPtr<CapsuleCollider>>& colliders);
    const dynamic_array<ClothSphereColliderPair>& GetSphereColliders() const { return m_SphereColliders; }
    void SetSphereColliders(const dynamic_array<ClothSphereColliderPair>& colliders);

    // --- lifecycle ---
    void Create();
    void Cleanup();
    void ApplySettings();
    void SetupColliders();
    void UpdateColliderSpheres();
    void RecalculateNormals();
    bool RecreateIfMeshChanged();
    void ClearTransformMotion();
    void SetEnabledFading(bool enabled, float interpolationTime);
    // One frame of the fade: the weight moves towards the target by
    // deltaTime / fade time (at once with a time of 0); a fade that ended
    // at 0 disables the component.
    void AdvanceFade(float deltaTime);

    // --- the frame (ClothModule.cpp) ---
    // Main thread, order 75: rebuild on a mesh change, the root-bone record,
    // the skinned input, the collider spheres.
    void PrepareFrame();
    // Main thread, order 75, after PrepareFrame: the renderer's skinned
    // vertices (cloth space, `stride` bytes apart, one per mesh vertex;
    // normals may be null, keeping the rest ones) replace the rest input.
    // Ignored when the renderer's mesh has another vertex count than the
    // cloth was built from.
    void TakeSkinnedInput(const Vector3f* positions, const Vector3f* normals, size_t stride);
    // Cloth job: constraints from the frame's skinned input.
    void UpdateFromSkinnedInput();
    void UpdateFromSkin(const Vector3f* positions, const Vector3f* normals, size_t stride);
    void WriteBack();
    // Main thread, order 94: the positions and normals written back since
    // the last preparation, with the cloth's world box, go to the renderer
    // that draws them; false when nothing was written back this frame.
    bool HandOutputToRenderer();

    // --- state for scripts and tests ---
    orvexpx::PxCloth* GetKitCloth() const { return m_Cloth; }
    const dynamic_array<Vector3f>& GetParticlePositions() const { return m_Positions; }
    const dynamic_array<Vector3f>& GetParticleNormals() const { return m_Normals; }
    const dynamic_array<uint16_t>& GetVertexToParticle() const { return m_VertexToParticle; }
    const dynamic_array<uint16_t>& GetParticleTriangles() const { return m_Triangles; }
    // The write-back target: one position per mesh vertex.
    const dynamic_array<Vector3f>& GetOutputPositions() const { return m_OutputPositions; }
    const dynamic_array<int32_t>& GetSphereColliderList() const { return m_SphereColliderList; }
    const dynamic_array<orvexpx::PxClothCollisionSphere>& GetCollisionSpheres() const { return m_Spheres; }
    // World centre and half-size of the kit cloth's bounds at the last build
    // or write-back.
    const Vector3f& GetBoundsCenter() const { return m_BoundsCenter; }
    const Vector3f& GetBoundsExtent() const { return m_BoundsExtent; }
    float GetFadeWeight() const { return m_FadeWeight; }
    bool HasFixedParticle() const { return m_HasFixedParticle; }
    int32_t GetDisableCount() const { return m_DisableCount; }

private:
    SkinnedMeshRenderer* FindRenderer() const;
    // Non-finite coefficients read from `path` become unconstrained, with
    // one error naming the cloth and the file.
    void ValidateLoadedCoefficients(const char* path);
    // The renderer stops carrying this cloth.
    void DetachRenderer();
    Transform* GetRootBone() const;
    void ApplyTetherConfig();
    void ApplyVirtualParticles();
    void ApplyDisableCount();
    void StoreBounds();
    void TakeRootBoneRecord();

    float m_StretchingStiffness = 1.0f;
    float m_BendingStiffness = 0.0f;
    bool m_UseTethers = true;
    bool m_UseGravity = true;
    float m_Damping = 0.0f;
    Vector3f m_ExternalAcceleration{0.0f, 0.0f, 0.0f};
    Vector3f m_RandomAcceleration{0.0f, 0.0f, 0.0f};
    float m_WorldVelocityScale = 0.5f;
    float m_WorldAccelerationScale = 1.0f;
    float m_Friction = 0.5f;
    float m_CollisionMassScale = 0.0f;
    bool m_UseContinuousCollision = true;
    bool m_UseVirtualParticles = true;
    float m_SolverFrequency = 120.0f;
    float m_SleepThreshold = 0.1f;
    dynamic_array<ClothConstrainCoefficients> m_Coefficients;
    dynamic_array<PPtr<CapsuleCollider>> m_CapsuleColliders;
    dynamic_array<ClothSphereColliderPair> m_SphereColliders;

    orvexpx::PxCloth* m_Cloth = nullptr;
    PPtr<Mesh> m_Mesh;
    dynamic_array<uint16_t> m_VertexToParticle;
    dynamic_array<uint16_t> m_Triangles;
    dynamic_array<Vector3f> m_Positions;
    dynamic_array<Vector3f> m_Normals;
    // Mesh space: the rest positions and normals of the source vertices.
    dynamic_array<Vector3f> m_SourcePositions;
    dynamic_array<Vector3f> m_SourceNormals;
    float m_SourceExtent = 0.0f;
    // Cloth space, one per source vertex: the frame's skinned input and the
    // write-back target.
    dynamic_array<Vector3f> m_SkinnedPositions;
    dynamic_array<Vector3f> m_SkinnedNormals;
    dynamic_array<Vector3f> m_OutputPositions;
    dynamic_array<Vector3f> m_OutputNormals;
    Vector3f* m_WritePositions = nullptr;
    Vector3f* m_WriteNormals = nullptr;
    size_t m_WriteStride = 0;
    size_t m_WriteCount = 0;
    Vector3f m_BoundsCenter{0.0f, 0.0f, 0.0f};
    Vector3f m_BoundsExtent{0.0f, 0.0f, 0.0f};
    float m_FadeWeight = 0.0f;
    float m_FadeTarget = 1.0f;
    float m_FadeTime = 0.1f;
    int32_t m_DisableCount = 0;
    bool m_SleptByDisable = false;
    bool m_WakeRequest = false;
    bool m_Teleport = true;
    bool m_HasFixedParticle = false;
    bool m_HasRootRecord = false;
    // The output arrays hold this frame's write-back.
    bool m_WrittenBack = false;
    ClothRootBoneRecord m_RootRecord;
    Vector3f m_PreviousRootPosition{0.0f, 0.0f, 0.0f};
    dynamic_array<int32_t> m_SphereColliderList;
    dynamic_array<orvexpx::PxClothCollisionSphere> m_Spheres;
    BehaviourListNode m_LateUpdateNode;
};
