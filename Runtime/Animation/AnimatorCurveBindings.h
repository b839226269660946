#pragma once

// The Animator's curve bindings: the record that ties an animation set's
// bindings (the union of the curves of every clip its playables use) to the
// live objects below the avatar root, and the writers that put evaluated
// values back. Transform curves bind to Transforms (or, for an optimized
// hierarchy, to skeleton nodes and the exposed Transforms); other float
// curves and object-reference curves bind to component properties through
// the generic binding cache (GenericBindingCache.h).
//
// Binding counts each kind on its own: the i-th position binding takes the
// i-th position value, the i-th rotation binding (quaternion and Euler
// curves share one counter) the i-th rotation value, the i-th scale binding
// the i-th scale value; generic bindings take the float values and
// object-reference bindings the integer values, in order.
//
// Constant curves: with the sampling optimisation allowed, the set's constant
// Transform curves (they come after the varying ones) that equal the pose
// within 1e-5 at the end of the list are not bound at all, so they are never
// written.
//
// Every bound object carries a destroy listener: a destroyed target leaves a
// null entry that every writer skips (the bindings are not rebuilt for it).
//
// The Transform writes: the record keeps each bound Transform's node
// (hierarchy and index) in a write list ordered by hierarchy and node, so that
// the write-back reads only the hierarchies' arrays, front to back, and not
// the Transforms. Each write keeps the value slot it was bound with. The
// writer takes the nodes again from the targets when the hierarchy's storage
// count (GetTransformStorageCount: a Transform moved to another block or
// slot, a block freed) differs from the one they were taken at; a target
// that had no node then is written through the Transform. A destroyed
// target's writes leave the list and the others keep their slots (its
// cleared binding entry no longer counts for its kind).
//
// Threading: binding, rebinding and Release run on the main thread. The
// Transform writers run in the Animator's write-back job (one Animator per
// job) through the setters without change notification; the property and
// object writers run on the main thread, because they call into components
// and scripts. The Transform writer retakes the record's write list, so one
// writer a record at a time (structure changes never run meanwhile). Ownership: the record and its arrays come from the allocator
// it was bound with (the Animator's binding allocator); Release frees them
// there and removes the listeners. The animation set and the avatar stay
// the caller's.

#include <cstdint>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Animation/GenericBindingCache.h"

class BlobAllocator;
class Object;
class Transform;
struct AnimationSetBindings;
struct TransformHierarchy;
struct AvatarTransformBinding;
struct ValueArrayMask;

enum AnimatorTransformBindingKind : int32_t
{
    kAnimatorBindNone = 0,
    kAnimatorBindPosition = 1,
    kAnimatorBindRotation = 2,
    kAnimatorBindScale = 3,
    kAnimatorBindEuler = 4,
};

// Bits of the Transform change mask.
enum : uint32_t
{
    kAnimatorChangedPosition = 1,
    kAnimatorChangedRotation = 2,
    kAnimatorChangedScale = 8,
};

// Binding values within this distance of the pose count as equal.
constexpr float kConstantCurveTolerance = 1e-5f;

struct AnimatorTransformBinding
{
    int32_t bindingKind = kAnimatorBindNone;
    Transform* target = nullptr;
};

// One Transform write of the pose: the target's node as last taken (null
// hierarchy when it had none), its value kind (0 position, 1 rotation,
// 2 scale) and slot. The targets themselves are a list of their own beside
// it, read only to take the nodes and for targets without a node.
struct AnimatorTransformWrite
{
    TransformHierarchy* hierarchy = nullptr;
    int32_t node = -1;
    uint32_t slot : 30 = 0;
    uint32_t group : 2 = 0;
};
static_assert(sizeof(AnimatorTransformWrite) == 16, "a write is a node and a slot");

// The storage count of a write list that must be taken again.
constexpr uint64_t kAnimatorTransformWritesStale = ~uint64_t(0);

// How the Animator binds: its stored flags.
struct AnimatorBindingFlags
{
    bool hasTransformHierarchy = true;
    bool allowConstantClipSamplingOptimization = true;
};

struct AnimatorCurveBindings
{
    uint32_t transformBindingCount = 0;
    AnimatorTransformBinding* transformBindings = nullptr;
    uint32_t genericBindingCount = 0;
    GenericBoundCurve* genericBindings = nullptr;
    uint32_t pptrBindingCount = 0;
    GenericBoundCurve* pptrBindings = nullptr;

    // The position (rotation, scale) value of the avatar root's own
    // Transform; -1 when no curve animates it.
    int32_t rootPositionIndex = -1;
    int32_t rootRotationIndex = -1;
    int32_t rootScaleIndex = -1;
    uint32_t transformChangeMask = 0;

    // The writes of the bound Transforms in storage order (room for one per
    // Transform binding), as taken at storage count `transformWritesTakenAt`;
    // the writer retakes them (see the top of this file).
    AnimatorTransformWrite* transformWrites = nullptr;
    Transform** transformWriteTargets = nullptr;
    mutable uint32_t transformWriteCount = 0;
    mutable uint64_t transformWritesTakenAt = kAnimatorTransformWritesStale;

    // The values read from the bound objects at binding time (one per bound
    // curve of each kind) and their mask.
    ValueArray* defaultValues = nullptr;
    ValueArrayMask* defaultMask = nullptr;
    // Per avatar skeleton node: its position, rotation and scale value (-1
    // for none).
    uint32_t skeletonNodeCount = 0;
    int32_t* nodePositionIndex = nullptr;
    int32_t* nodeRotationIndex = nullptr;
    int32_t* nodeScaleIndex = nullptr;
    // Optimized hierarchy: per exposed Transform, whether its scale is
    // animated.
    uint32_t exposedCount = 0;
    uint8_t* exposedScaleFlags = nullptr;
    // The human avatar's bone Transforms that Transform curves named (the
    // human pose drives them; they get no Transform binding).
    uint32_t humanBoneTransformCount = 0;
    Transform** humanBoneTransforms = nullptr;
    // Every constant curve of the set equals the pose.
    bool allConstantCurvesDefault = false;
    bool hasTransformHierarchy = true;

    // The record the Animator keeps for `set` (what its BindCurves makes):
    // BindCurvesWithHierarchy or BindCurvesOptimized by the flags. Null only
    // without memory. `skeleton` is the Animator's avatar binding (the
    // exposed Transforms without hierarchy); it may be null.
    static AnimatorCurveBindings* BindCurves(const AnimationSetBindings& set, Transform& avatarRoot,
                                             const AvatarConstant* avatar, const AvatarTransformBinding* skeleton,
                                             const AnimatorBindingFlags& flags, BlobAllocator& allocator);
    static AnimatorCurveBindings* BindCurvesWithHierarchy(const AnimationSetBindings& set, Transform& avatarRoot,
                                                          const AvatarConstant* avatar, bool allowConstantOptimization,
                                                          BlobAllocator& allocator);
    static AnimatorCurveBindings* BindCurvesOptimized(const AnimationSetBindings& set, Transform& avatarRoot,
                                                      const AvatarConstant* avatar,
                                                      const AvatarTransformBinding* skeleton,
                                                      bool allowConstantOptimization, BlobAllocator& allocator);

    // Whether the evaluation must produce root motion values: root motion
    // applied, a human avatar or one with a root-motion bone, or a set that
    // animates the root.
    bool NeedsRootMotionValues(bool applyRootMotion, const AvatarConstant* avatar,
                               const AnimationSetBindings& set) const;

    // Removes the listeners, frees the values, the arrays and the record
    // (null is accepted).
    static void Release(AnimatorCurveBindings* bindings, BlobAllocator& allocator);
    void RemoveListeners();
    // The listener: on the destroy event, every entry whose target is
    // `object` is cleared.
    static void OnTargetDestroyed(void* bindings, Object* object, int32_t eventKind);
};

// --- Writers ---

// Each Transform binding with a target other than `own`: position, rotation
// (quaternion) and scale from the next value of its kind, without
// notification, in storage order (the write list, retaken first when
// stale).
void WriteTransformBindings(const AnimatorCurveBindings& bindings, const ValueArray& values, const Transform* own);
// The Transforms' current local values into the next value of each
// binding's kind (bindings without target keep theirs).
void ReadTransformDefaults(const AnimatorCurveBindings& bindings, ValueArray& values);
// The avatar root's own Transform: position and rotation unless root motion
// was applied, scale always; then one change notification (with the physics
// flag when asked).
void WriteRootTransform(const AnimatorCurveBindings& bindings, const ValueArray& values, Transform& root,
                        bool rootMotionApplied, bool physics);
// Optimized hierarchy: each exposed Transform takes its node's global pose
// in the space of the skeleton root (scale only when animated).
void WriteExposedTransforms(const AvatarConstant& avatar, const AnimatorCurveBindings& bindings,
                            const math::xform* globalPose, const AvatarTransformBinding& skeleton);
// The float values through the generic bindings; each target whose values
// changed is told once per run of consecutive entries.
void ApplyGenericBindings(const AnimatorCurveBindings& bindings, const ValueArray& values);
// The integer values (instance ids) through the object-reference bindings,
// targets told the same way.
void ApplyObjectBindings(const AnimatorCurveBindings& bindings, const ValueArray& values);
// Rebinding and avatar changes: the current values to the generic and
// object bindings, a human avatar's default pose to its skeleton Transforms
// (root included), and the default values into every Transform binding (the
// Animator's own Transform included).
void WriteDefaultPose(const AnimatorCurveBindings* bindings, const AvatarTransformBinding* skeleton,
                      const AvatarConstant* avatar, const ValueArray& values);
