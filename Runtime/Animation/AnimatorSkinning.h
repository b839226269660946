#pragma once

// Skinning matrices from an Animator's animated pose, for the skinned mesh
// renderers whose bones have no Transforms (an Animator without its
// transform hierarchy): the lookup of the bones' avatar-skeleton nodes by
// their path identifiers, and the job the module's initialisation installs
// into the skinned renderer's hook (SetSkinnedMeshAnimationFunction). The job writes
// one matrix per bone: the bone's pose matrix relative to the root bone (the
// root node's position and rotation taken out), times the bone's bind pose
// when the mesh has them; with the raw flag the pose matrix as it is. An
// Animator with no pose gives identity matrices and logs "no animated pose.
// thread failure." once per job.
//
// Threading: the lookup and the pose capture run on the main thread; the
// job on a worker, reading only the pose copied into its data and writing
// its own output (never the Animator). Ownership: the job frees its data.

#include <cstdint>

class Animator;
class Object;
struct AvatarConstant;
struct SkeletonPose;
struct SkinnedMeshAnimatorJobData;

// Each identifier's node among the avatar skeleton's node identifiers, as a
// 16-bit index: false with a transform hierarchy or no avatar skeleton, and
// at the first identifier not found, which is logged with the avatar's name
// ("NULL" without one); the entries after it are not written.
bool GetSkeletonBoneIndices(const AvatarConstant* avatar, bool hasTransformHierarchy, const char* avatarName,
                            const uint32_t* boneIDs, int32_t count, uint16_t* nodes);
// The same for an Animator's avatar and hierarchy flag.
bool GetAnimatorSkeletonBoneIndices(const Animator& animator, const uint32_t* boneIDs, int32_t count, uint16_t* nodes);
// What the module object answers the skinned meshes for any object: false
// (null) for one that is no Animator.
bool GetAnimatorSkeletonBoneIndices(Object& animator, const uint32_t* boneIDs, int32_t count, uint16_t* nodes);

// Main thread: the Animator's fence completed, then its pose of the record's
// bone nodes (a node outside the pose as identity) and of its root node
// copied into the record's `pose`; false without a pose (the record keeps
// what it had).
bool CaptureAnimatorPose(Animator& animator, SkinnedMeshAnimatorJobData& data);
// The same for any object: false for one that is no Animator.
bool CaptureAnimatorPose(Object& animator, SkinnedMeshAnimatorJobData& data);
// The copy alone, from `pose` (false when the root node is outside it or
// without memory).
bool CopySkinningPose(const SkeletonPose& pose, SkinnedMeshAnimatorJobData& data);
void AnimatorSkinningJob(SkinnedMeshAnimatorJobData* data);
