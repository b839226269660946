#pragma once

// The leaf records of the animation runtime's blobs (clips, controllers,
// avatars, masks, poses) and the least of the records that hold them, each
// with its stored fields in order and one transfer routine for every stream
// kind (instantiated in AnimationRecords.cpp).
//
// Arrays of a record are a count and an OffsetPtr (BlobArray.h), allocated
// from the blob arena the owner hands to the pass; the owner reserves the
// arena with the blob's stored size first. A default-constructed record has
// the defaults a new arena element or a remapping pass starts with.
//
// Records that hold float3, float4 or xform members are 16-byte aligned.
// Fixed-capacity arrays ("staticvector") live inline at their capacity.
//
// Threading: plain data; a blob is read on one thread and then only read.
// Ownership: records and arrays belong to the owner's arena.
//
// Where the pieces live (animation data): these records and their building
// blocks in Runtime/Animation/Core (AnimationMath.h, BlobArray.h); the arena
// in Runtime/Serialization/SerializedFile/BlobAllocator.h; the clip and the
// motion queries in Runtime/Animation/AnimationClip.h; the avatar skeleton
// binding in Runtime/Animation/AvatarBinding.h; the controller accessors in
// Runtime/Animation/RuntimeAnimatorController.h; the float4 Euler conversion
// in Runtime/Core/Math/EulerFloat4.h. Checked from outside by
// tools/animation-blob (blob_dump.py) and
// tests/Runtime/Animation/euler_check.py.

#include <cstdint>

#include "Runtime/Animation/Core/AnimationMath.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/SerializedFile/OffsetPtr.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

#define ORVEX_BLOB_RECORD(NAME)                                                                                        \
    static const char* GetTypeString()                                                                                 \
    {                                                                                                                  \
        return #NAME;                                                                                                  \
    }                                                                                                                  \
    template<class TransferFunction>                                                                                   \
    void Transfer(TransferFunction& transfer);

struct Vector2fRecord
{
    float x = 0.0f, y = 0.0f;
    static const char* GetTypeString() { return "Vector2f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct alignas(16) HumanGoal
{
    math::xform m_X;
    float m_WeightT = 0.0f;
    float m_WeightR = 0.0f;
    math::float3 m_HintT;
    float m_HintWeightT = 0.0f;
    ORVEX_BLOB_RECORD(HumanGoal)
};

struct alignas(16) HandPose
{
    static constexpr uint32_t kDoFCount = 20;
    math::xform m_GrabX;
    float m_DoFArray[kDoFCount] = {};
    float m_Override = 0.0f;
    float m_CloseOpen = 0.0f;
    float m_InOut = 0.0f;
    float m_Grab = 0.0f;
    ORVEX_BLOB_RECORD(HandPose)
};

// The default human pose: identity transforms, every weight and degree of
// freedom 0.
struct alignas(16) HumanPose
{
    static constexpr uint32_t kGoalCount = 4;
    static constexpr uint32_t kDoFCount = 55;
    static constexpr uint32_t kTDoFCount = 8;
    math::xform m_RootX;
    math::float3 m_LookAtPosition;
    math::float4 m_LookAtWeight;
    HumanGoal m_GoalArray[kGoalCount];
    HandPose m_LeftHandPose;
    HandPose m_RightHandPose;
    float m_DoFArray[kDoFCount] = {};
    math::float3 m_TDoFArray[kTDoFCount];
    ORVEX_BLOB_RECORD(HumanPose)
};

struct HumanPoseMask
{
    uint32_t word0 = 0, word1 = 0, word2 = 0;
    ORVEX_BLOB_RECORD(HumanPoseMask)
};

struct ValueConstant
{
    uint32_t m_ID = 0;
    uint32_t m_Type = 10;
    uint32_t m_Index = 0;
    ORVEX_BLOB_RECORD(ValueConstant)
};

struct ValueArrayConstant
{
    uint32_t m_Count = 0;
    OffsetPtr<ValueConstant> m_ValueArray;
    ORVEX_BLOB_RECORD(ValueArrayConstant)
};

struct ValueArray
{
    uint32_t m_PositionCount = 0;
    OffsetPtr<math::float3> m_PositionValues;
    uint32_t m_QuaternionCount = 0;
    OffsetPtr<math::float4> m_QuaternionValues;
    uint32_t m_ScaleCount = 0;
    OffsetPtr<math::float3> m_ScaleValues;
    uint32_t m_FloatCount = 0;
    OffsetPtr<float> m_FloatValues;
    uint32_t m_IntCount = 0;
    OffsetPtr<int32_t> m_IntValues;
    uint32_t m_BoolCount = 0;
    OffsetPtr<bool> m_BoolValues;
    ORVEX_BLOB_RECORD(ValueArray)
};

struct ValueDelta
{
    float m_Start = 0.0f;
    float m_Stop = 0.0f;
    ORVEX_BLOB_RECORD(ValueDelta)
};

// The current version is 2; version 1 stored the class as "classID".
struct GenericBinding
{
    uint32_t path = 0;
    uint32_t attribute = 0;
    PPtr<Object> script;
    int32_t typeID = -1;
    uint8_t customType = 0;
    uint8_t isPPtrCurve = 0;
    ORVEX_BLOB_RECORD(GenericBinding)
};

struct SkeletonMaskElement
{
    uint32_t m_PathHash = 0;
    float m_Weight = 0.0f;
    ORVEX_BLOB_RECORD(SkeletonMaskElement)
};

struct SkeletonMask
{
    uint32_t m_Count = 0;
    OffsetPtr<SkeletonMaskElement> m_Data;
    ORVEX_BLOB_RECORD(SkeletonMask)
};

struct LeafInfoConstant
{
    uint32_t m_Count = 0;
    OffsetPtr<uint32_t> m_IDArray;
    uint32_t m_IndexOffset = 0;
    ORVEX_BLOB_RECORD(LeafInfoConstant)
};

struct DenseClip
{
    int32_t m_FrameCount = 0;
    uint32_t m_CurveCount = 0;
    float m_SampleRate = 0.0f;
    float m_BeginTime = 0.0f;
    uint32_t m_SampleCount = 0;
    OffsetPtr<float> m_SampleArray;
    ORVEX_BLOB_RECORD(DenseClip)
};

struct StreamedClip
{
    uint32_t m_DataCount = 0;
    OffsetPtr<uint32_t> data;
    uint32_t curveCount = 0;
    ORVEX_BLOB_RECORD(StreamedClip)
};

struct ConstantClip
{
    uint32_t m_DataCount = 0;
    OffsetPtr<float> data;
    ORVEX_BLOB_RECORD(ConstantClip)
};

struct Clip
{
    StreamedClip m_StreamedClip;
    DenseClip m_DenseClip;
    ConstantClip m_ConstantClip;
    OffsetPtr<ValueArrayConstant> m_Binding;
    ORVEX_BLOB_RECORD(Clip)
};

// StateKey and StateRange are stored together as the entries of a map
// ("pair" of "first" and "second"), kept in the stored order.
struct StateKey
{
    uint32_t m_StateID = 0;
    int32_t m_LayerIndex = -1;
    ORVEX_BLOB_RECORD(StateKey)
};

struct StateRange
{
    uint32_t m_StartIndex = 0;
    uint32_t m_Count = 0;
    ORVEX_BLOB_RECORD(StateRange)
};

struct ConditionConstant
{
    uint32_t m_ConditionMode = 1;
    uint32_t m_EventID = 0;
    float m_EventThreshold = 0.0f;
    float m_ExitTime = 0.0f;
    ORVEX_BLOB_RECORD(ConditionConstant)
};

struct TransitionConstant
{
    uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    uint32_t m_DestinationState = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_ID = 0;
    uint32_t m_UserID = 0;
    float m_TransitionDuration = 0.0f;
    float m_TransitionOffset = 0.0f;
    float m_ExitTime = 0.9f;
    bool m_HasExitTime = false;
    bool m_HasFixedDuration = false;
    int32_t m_InterruptionSource = 0;
    bool m_OrderedInterruption = true;
    bool m_CanTransitionToSelf = false;
    ORVEX_BLOB_RECORD(TransitionConstant)
};

struct SelectorTransitionConstant
{
    uint32_t m_Destination = 0;
    uint32_t m_ConditionConstantCount = 0;
    OffsetPtr<OffsetPtr<ConditionConstant>> m_ConditionConstantArray;
    ORVEX_BLOB_RECORD(SelectorTransitionConstant)
};

// The record's fields without a default (state machine index, motion set
// index, binding, default weight) start at 0 here.
struct LayerConstant
{
    uint32_t m_StateMachineIndex = 0;
    uint32_t m_StateMachineMotionSetIndex = 0;
    HumanPoseMask m_BodyMask;
    OffsetPtr<SkeletonMask> m_SkeletonMask;
    uint32_t m_Binding = 0;
    int32_t m_LayerBlendingMode = 0;
    float m_DefaultWeight = 0.0f;
    bool m_IKPass = true;
    bool m_SyncedLayerAffectsTiming = false;
    ORVEX_BLOB_RECORD(LayerConstant)
};

// One threshold per child of a one-dimensional blend node.
struct Blend1dDataConstant
{
    uint32_t m_ChildThresholdCount = 0;
    OffsetPtr<float> m_ChildThresholdArray;
    ORVEX_BLOB_RECORD(Blend1dDataConstant)
};

struct BlendDirectDataConstant;
struct Blend2dDataConstant;

// A node of a blend tree (serialization version 2): its blend kind (0 1D,
// 1 2D simple directional, 2 2D freeform directional, 3 2D freeform
// cartesian, 4 direct) over the parameters it names (0xFFFFFFFF none), its
// children, the data of its kind, and for a leaf its clip (an index into
// the controller's clip list, 0xFFFFFFFF for none) with the clip's duration
// factor, cycle offset and mirror.
struct BlendTreeNodeConstant
{
    uint32_t m_BlendType = 0;
    uint32_t m_BlendEventID = 0xFFFFFFFFu;
    uint32_t m_BlendEventYID = 0xFFFFFFFFu;
    uint32_t m_ChildCount = 0;
    OffsetPtr<uint32_t> m_ChildIndices;
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
    uint32_t m_ClipID = 0xFFFFFFFFu;
    float m_Duration = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;
    ORVEX_BLOB_RECORD(BlendTreeNodeConstant)
};

// Node 0 is the root.
struct BlendTreeConstant
{
    uint32_t m_NodeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;
    ORVEX_BLOB_RECORD(BlendTreeConstant)
};

// A state (serialization version 3): its transitions in priority order, per
// motion set the index of its tree (-1 for no motion), its trees, its name
// hashes, the parameters of its speed, mirror and cycle offset, and flags.
struct StateConstant
{
    uint32_t m_TransitionCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_TransitionConstantArray;
    uint32_t m_BlendTreeIndexCount = 0;
    OffsetPtr<int32_t> m_BlendTreeConstantIndexArray;
    uint32_t m_BlendTreeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeConstant>> m_BlendTreeConstantArray;
    uint32_t m_NameID = 0;
    uint32_t m_PathID = 0;
    uint32_t m_FullPathID = 0;
    uint32_t m_TagID = 0;
    uint32_t m_SpeedParamID = 0;
    uint32_t m_MirrorParamID = 0;
    uint32_t m_CycleOffsetParamID = 0;
    float m_Speed = 1.0f;
    float m_CycleOffset = 0.0f;
    bool m_IKOnFeet = true;
    bool m_WriteDefaultValues = true;
    bool m_Loop = false;
    bool m_Mirror = false;
    ORVEX_BLOB_RECORD(StateConstant)
};

// An entry or exit node of a sub-state machine (m_IsEntry false: exit).
struct SelectorStateConstant
{
    uint32_t m_TransitionCount = 0;
    OffsetPtr<OffsetPtr<SelectorTransitionConstant>> m_TransitionConstantArray;
    uint32_t m_FullPathID = 0;
    bool m_IsEntry = true;
    ORVEX_BLOB_RECORD(SelectorStateConstant)
};

// One layer's state machine: its states (the index in the array is the
// state index), the any-state transitions and the selector nodes, whose
// destinations are 30000 plus their index.
struct StateMachineConstant
{
    uint32_t m_StateConstantCount = 0;
    OffsetPtr<OffsetPtr<StateConstant>> m_StateConstantArray;
    uint32_t m_AnyStateTransitionConstantCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_AnyStateTransitionConstantArray;
    uint32_t m_SelectorStateConstantCount = 0;
    OffsetPtr<OffsetPtr<SelectorStateConstant>> m_SelectorStateConstantArray;
    uint32_t m_DefaultState = 0;
    uint32_t m_MotionSetCount = 0;
    ORVEX_BLOB_RECORD(StateMachineConstant)
};

// The root of a controller's blob: its layers, the state machines they
// play, the parameters and their default values.
struct ControllerConstant
{
    uint32_t m_LayerCount = 0;
    OffsetPtr<OffsetPtr<LayerConstant>> m_LayerArray;
    uint32_t m_StateMachineCount = 0;
    OffsetPtr<OffsetPtr<StateMachineConstant>> m_StateMachineArray;
    OffsetPtr<ValueArrayConstant> m_Values;
    OffsetPtr<ValueArray> m_DefaultValues;
    ORVEX_BLOB_RECORD(ControllerConstant)
};

struct BlendDirectDataConstant
{
    uint32_t m_ChildCount = 0;
    OffsetPtr<uint32_t> m_ChildBlendEventIDArray;
    bool m_NormalizedBlendValues = false;
    ORVEX_BLOB_RECORD(BlendDirectDataConstant)
};

struct MotionNeighborList
{
    uint32_t m_NeighborCount = 0;
    OffsetPtr<uint32_t> m_NeighborArray;
    ORVEX_BLOB_RECORD(MotionNeighborList)
};

struct Blend2dDataConstant
{
    uint32_t m_ChildPositionCount = 0;
    OffsetPtr<Vector2fRecord> m_ChildPositionArray;
    uint32_t m_ChildMagnitudeCount = 0;
    OffsetPtr<float> m_ChildMagnitudeArray;
    uint32_t m_ChildPairVectorCount = 0;
    OffsetPtr<Vector2fRecord> m_ChildPairVectorArray;
    uint32_t m_ChildPairAvgMagInvCount = 0;
    OffsetPtr<float> m_ChildPairAvgMagInvArray;
    uint32_t m_ChildNeighborListCount = 0;
    OffsetPtr<MotionNeighborList> m_ChildNeighborListArray;
    ORVEX_BLOB_RECORD(Blend2dDataConstant)
};

struct PPtrKeyframe
{
    float time = 0.0f;
    PPtr<Object> value;
    ORVEX_BLOB_RECORD(PPtrKeyframe)
};

// Serialization version 2.
struct alignas(16) ClipMuscleConstant
{
    static constexpr uint32_t kIndexCount = 161;
    HumanPose m_DeltaPose;
    math::xform m_StartX;
    math::xform m_StopX;
    math::xform m_LeftFootStartX;
    math::xform m_RightFootStartX;
    math::float3 m_AverageSpeed;
    OffsetPtr<Clip> m_Clip;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    float m_AverageAngularSpeed = 0.0f;
    int32_t m_IndexArray[kIndexCount];
    uint32_t m_ValueArrayDeltaCount = 0;
    OffsetPtr<ValueDelta> m_ValueArrayDelta;
    uint32_t m_ValueArrayReferencePoseCount = 0;
    OffsetPtr<float> m_ValueArrayReferencePose;
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_StartAtOrigin = true;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;

    ClipMuscleConstant();
    ORVEX_BLOB_RECORD(ClipMuscleConstant)
};

// A joint's muscle limits in radians, per axis.
struct alignas(16) Limit
{
    math::float3 m_Min{1.0f, 1.0f, 1.0f};
    math::float3 m_Max{-1.0f, -1.0f, -1.0f};
    ORVEX_BLOB_RECORD(Limit)
};

// A joint's muscle frame and limits (Runtime/Animation/Core/MuscleSpace.h
// gives their meaning); the default leaves angles unscaled.
struct alignas(16) Axes
{
    math::float4 m_PreQ{0.0f, 0.0f, 0.0f, 1.0f};
    math::float4 m_PostQ{0.0f, 0.0f, 0.0f, 1.0f};
    math::float3 m_Sgn{1.0f, 1.0f, 1.0f};
    Limit m_Limit;
    float m_Length = 1.0f;
    uint32_t m_Type = 3;
    ORVEX_BLOB_RECORD(Axes)
};

// A skeleton node: its parent (-1 for the root) and its axes (-1 for none).
// Stored as "Node".
struct SkeletonNode
{
    int32_t m_ParentId = -1;
    int32_t m_AxesId = -1;
    ORVEX_BLOB_RECORD(Node)
};

// Nodes ordered so that a parent precedes its children (node 0 the root),
// one ID per node (the avatar's path hashes) and the joint axes the nodes
// name. The operations on it are in Runtime/Animation/Core/Skeleton.h.
struct Skeleton
{
    uint32_t m_NodeCount = 0;
    OffsetPtr<SkeletonNode> m_Node;
    uint32_t m_IDCount = 0;
    OffsetPtr<uint32_t> m_ID;
    uint32_t m_AxesCount = 0;
    OffsetPtr<Axes> m_AxesArray;
    ORVEX_BLOB_RECORD(Skeleton)
};

// One transform per node of a skeleton.
struct SkeletonPose
{
    uint32_t m_Count = 0;
    OffsetPtr<math::xform> m_X;
    ORVEX_BLOB_RECORD(SkeletonPose)
};

// A hand's finger bones: entry 3 * finger + phalanx holds the bone's node in
// the human skeleton, -1 when absent.
struct Hand
{
    static constexpr uint32_t kBoneCount = 15;
    int32_t m_HandBoneIndex[kBoneCount];
    Hand();
    ORVEX_BLOB_RECORD(Hand)
};

struct alignas(16) Handle
{
    math::xform m_X;
    uint32_t m_ParentHumanIndex = 0xFFFFFFFFu;
    uint32_t m_ID = 0xFFFFFFFFu;
    ORVEX_BLOB_RECORD(Handle)
};

// A collision shape of the human description (stored as "Collider"; named
// apart from the physics component).
struct alignas(16) HumanCollider
{
    math::xform m_X;
    uint32_t m_Type = 1;
    uint32_t m_XMotionType = 0;
    uint32_t m_YMotionType = 0;
    uint32_t m_ZMotionType = 0;
    float m_MinLimitX = 0.0f;
    float m_MaxLimitX = 0.0f;
    float m_MaxLimitY = 0.0f;
    float m_MaxLimitZ = 0.0f;
    static const char* GetTypeString() { return "Collider"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The humanoid description of an avatar: its human skeleton and pose, hands,
// handles, colliders and, per body bone (the human trait's order), the node
// in the human skeleton, the share of the body mass and the collider (-1
// absent). The default masses are the trait's divided by their sum.
struct alignas(16) Human
{
    static constexpr uint32_t kBoneCount = 25;
    math::xform m_RootX;
    OffsetPtr<Skeleton> m_Skeleton;
    OffsetPtr<SkeletonPose> m_SkeletonPose;
    OffsetPtr<Hand> m_LeftHand;
    OffsetPtr<Hand> m_RightHand;
    uint32_t m_HandlesCount = 0;
    OffsetPtr<Handle> m_Handles;
    uint32_t m_ColliderCount = 0;
    OffsetPtr<HumanCollider> m_ColliderArray;
    int32_t m_HumanBoneIndex[kBoneCount];
    float m_HumanBoneMass[kBoneCount];
    int32_t m_ColliderIndex[kBoneCount];
    float m_Scale = 1.0f;
    float m_ArmTwist = 0.5f;
    float m_ForeArmTwist = 0.5f;
    float m_UpperLegTwist = 0.5f;
    float m_LegTwist = 0.5f;
    float m_ArmStretch = 0.05f;
    float m_LegStretch = 0.05f;
    float m_FeetSpacing = 0.0f;
    bool m_HasLeftHand = false;
    bool m_HasRightHand = false;
    bool m_HasTDoF = false;
    Human();
    ORVEX_BLOB_RECORD(Human)
};

// An avatar: its skeleton with the bind and default poses and one name
// identifier per node, the optional human description with the avatar node
// of each human skeleton node (and back, -1 for none), and the root-motion
// bone with its sub-skeleton. Serialization version 3: older data gets the
// root-motion skeleton (version 1) and the reverse index array (version 2)
// built on the converting read.
struct alignas(16) AvatarConstant
{
    OffsetPtr<Skeleton> m_AvatarSkeleton;
    OffsetPtr<SkeletonPose> m_AvatarSkeletonPose;
    OffsetPtr<SkeletonPose> m_DefaultPose;
    uint32_t m_SkeletonNameIDCount = 0;
    OffsetPtr<uint32_t> m_SkeletonNameIDArray;
    OffsetPtr<Human> m_Human;
    uint32_t m_HumanSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonIndexArray;
    uint32_t m_HumanSkeletonReverseIndexCount = 0;
    OffsetPtr<int32_t> m_HumanSkeletonReverseIndexArray;
    int32_t m_RootMotionBoneIndex = -1;
    math::xform m_RootMotionBoneX;
    OffsetPtr<Skeleton> m_RootMotionSkeleton;
    OffsetPtr<SkeletonPose> m_RootMotionSkeletonPose;
    uint32_t m_RootMotionSkeletonIndexCount = 0;
    OffsetPtr<int32_t> m_RootMotionSkeletonIndexArray;
    ORVEX_BLOB_RECORD(AvatarConstant)
};

#undef ORVEX_BLOB_RECORD
