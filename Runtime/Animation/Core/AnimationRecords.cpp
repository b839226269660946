/*
 * Describes, field by field, how the animation runtime's records are stored: poses, bindings,
 * clips, state machines, skeletons, humans and avatars. Each record has one Transfer template that
 * hands its members to a transfer object under fixed names, and nested records are reached through
 * their own Transfer. Some methods also upgrade older data while reading, either by converting a
 * field in place or by rebuilding members once the fields they depend on are loaded. Two
 * constructors fill index tables with -1, and a third also derives normalised bone masses. The
 * instantiation lists at the end turn the templates into linkable code, so they have to stay below
 * the definitions.
 */
#include "Runtime/Animation/Core/AnimationRecords.h"

#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Core/BlobRecordStreams.h"
#include "Runtime/Animation/Core/HumanTrait.h"
#include "Runtime/Animation/Core/Skeleton.h"
#include "Runtime/ObjectModel/RuntimeTypeTransfer.h"
#include "Runtime/Serialization/SerializedFile/BlobSizer.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

// Here and in the methods below, the quoted names and the order of the calls describe the stored
// form. Renaming a string or moving a line changes the format, not just the code, so a C++ member
// can be renamed freely only while its string stays as it is.
template<class TransferFunction>
void Vector2fRecord::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
}

template<class TransferFunction>
void HumanGoal::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_X, "m_X");
    transfer.Transfer(m_WeightT, "m_WeightT");
    transfer.Transfer(m_WeightR, "m_WeightR");
    transfer.Transfer(m_HintT, "m_HintT");
    transfer.Transfer(m_HintWeightT, "m_HintWeightT");
}

// m_DoFArray is a fixed-size member array and goes through TransferStaticVector, which takes no
// separate count. Arrays whose length varies are a count member plus an OffsetPtr and go through
// TransferOffsetPtrArray instead.
template<class TransferFunction>
void HandPose::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_GrabX, "m_GrabX");
    TransferStaticVector(transfer, m_DoFArray, "m_DoFArray");
    transfer.Transfer(m_Override, "m_Override");
    transfer.Transfer(m_CloseOpen, "m_CloseOpen");
    transfer.Transfer(m_InOut, "m_InOut");
    transfer.Transfer(m_Grab, "m_Grab");
}

// Composite record: the goals and both hands are written by HumanGoal::Transfer and
// HandPose::Transfer, so a change to either of those also changes the stored form of every
// HumanPose.
template<class TransferFunction>
void HumanPose::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_RootX, "m_RootX");
    transfer.Transfer(m_LookAtPosition, "m_LookAtPosition");
    transfer.Transfer(m_LookAtWeight, "m_LookAtWeight");
    TransferStaticVector(transfer, m_GoalArray, "m_GoalArray");
    transfer.Transfer(m_LeftHandPose, "m_LeftHandPose");
    transfer.Transfer(m_RightHandPose, "m_RightHandPose");
    TransferStaticVector(transfer, m_DoFArray, "m_DoFArray");
    TransferStaticVector(transfer, m_TDoFArray, "m_TDoFArray");
}

template<class TransferFunction>
void HumanPoseMask::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(word0, "word0");
    transfer.Transfer(word1, "word1");
    transfer.Transfer(word2, "word2");
}

template<class TransferFunction>
void ValueConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ID, "m_ID");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Index, "m_Index");
}

// The count has no stored name of its own. It is passed together with the pointer under the
// array's name, so the two members have to be kept in step by whatever code fills the record.
template<class TransferFunction>
void ValueArrayConstant::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtrArray(transfer, m_Count, m_ValueArray, "m_ValueArray");
}

// Six independent arrays, one per value kind, each with its own count, so one kind can be empty
// while others are not. The bool array comes last and is followed by Align, which closes the
// record before whatever is stored next.
template<class TransferFunction>
void ValueArray::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtrArray(transfer, m_PositionCount, m_PositionValues, "m_PositionValues");
    TransferOffsetPtrArray(transfer, m_QuaternionCount, m_QuaternionValues, "m_QuaternionValues");
    TransferOffsetPtrArray(transfer, m_ScaleCount, m_ScaleValues, "m_ScaleValues");
    TransferOffsetPtrArray(transfer, m_FloatCount, m_FloatValues, "m_FloatValues");
    TransferOffsetPtrArray(transfer, m_IntCount, m_IntValues, "m_IntValues");
    TransferOffsetPtrArray(transfer, m_BoolCount, m_BoolValues, "m_BoolValues");
    transfer.Align();
}

template<class TransferFunction>
void ValueDelta::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_Stop, "m_Stop");
}

// The only record in this source file that changes how a field is typed between versions: version
// 2 stores the class as a plain typeID, version 1 stored a reference to a type under the name
// classID.
template<class TransferFunction>
void GenericBinding::Transfer(TransferFunction& transfer)
{
    // The version is declared before any field, because the IsOldVersion test further down
    // compares the data being read against the version scheme set here.
    transfer.SetVersion(2);
    transfer.Transfer(path, "path");
    transfer.Transfer(attribute, "attribute");
    transfer.Transfer(script, "script");
    if (transfer.IsOldVersion(1))
    {
        // The class was stored as a class reference.
        const RuntimeTypeRecord* type = nullptr;
        // The old reference is read into a local pointer and then reduced to the persistent ID
        // that the current layout keeps, so code using the binding sees typeID whichever version
        // was loaded.
        transfer.Transfer(type, "classID");
        // DidReadLastField refers to the transfer just above, so no other transfer may come
        // between them. If classID was not read, typeID keeps its earlier value; if it was read
        // but resolved to no type, typeID becomes -1.
        if (transfer.DidReadLastField())
            typeID = type != nullptr ? type->persistentTypeID : -1;
    }
    else
    {
        transfer.Transfer(typeID, "typeID");
    }
    transfer.Transfer(customType, "customType");
    transfer.Transfer(isPPtrCurve, "isPPtrCurve");
    transfer.Align();
}

template<class TransferFunction>
void SkeletonMaskElement::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_PathHash, "m_PathHash");
    transfer.Transfer(m_Weight, "m_Weight");
}

template<class TransferFunction>
void SkeletonMask::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtrArray(transfer, m_Count, m_Data, "m_Data");
}

// Used for version 2 states only, where RemapLeafClipIDs turns a position in m_IDArray plus
// m_IndexOffset into a clip index.
template<class TransferFunction>
void LeafInfoConstant::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtrArray(transfer, m_Count, m_IDArray, "m_IDArray");
    transfer.Transfer(m_IndexOffset, "m_IndexOffset");
}

// m_SampleCount travels with m_SampleArray and is not derived here from the frame and curve
// counts. Code that fills or indexes the samples has to keep the three consistent itself.
template<class TransferFunction>
void DenseClip::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_FrameCount, "m_FrameCount");
    transfer.Transfer(m_CurveCount, "m_CurveCount");
    transfer.Transfer(m_SampleRate, "m_SampleRate");
    transfer.Transfer(m_BeginTime, "m_BeginTime");
    TransferOffsetPtrArray(transfer, m_SampleCount, m_SampleArray, "m_SampleArray");
}

template<class TransferFunction>
void StreamedClip::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtrArray(transfer, m_DataCount, data, "data");
    transfer.Transfer(curveCount, "curveCount");
}

template<class TransferFunction>
void ConstantClip::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtrArray(transfer, m_DataCount, data, "data");
}

// Holds the three clip forms side by side and then the binding table. All four are transferred
// unconditionally, so a form that a clip does not use is still present in the data as an empty
// record.
template<class TransferFunction>
void Clip::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_StreamedClip, "m_StreamedClip");
    transfer.Transfer(m_DenseClip, "m_DenseClip");
    transfer.Transfer(m_ConstantClip, "m_ConstantClip");
    transfer.Transfer(m_Binding, "m_Binding");
}

template<class TransferFunction>
void StateKey::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_StateID, "m_StateID");
    transfer.Transfer(m_LayerIndex, "m_LayerIndex");
}

template<class TransferFunction>
void StateRange::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_StartIndex, "m_StartIndex");
    transfer.Transfer(m_Count, "m_Count");
}

template<class TransferFunction>
void ConditionConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ConditionMode, "m_ConditionMode");
    transfer.Transfer(m_EventID, "m_EventID");
    transfer.Transfer(m_EventThreshold, "m_EventThreshold");
    transfer.Transfer(m_ExitTime, "m_ExitTime");
}

// Align appears twice because there are two runs of flags: one ends before m_InterruptionSource
// and the other ends the record. A flag added to either run belongs before that run's Align,
// otherwise the fields after it shift.
template<class TransferFunction>
void TransitionConstant::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtrArray(transfer, m_ConditionConstantCount, m_ConditionConstantArray, "m_ConditionConstantArray");
    transfer.Transfer(m_DestinationState, "m_DestinationState");
    transfer.Transfer(m_FullPathID, "m_FullPathID");
    transfer.Transfer(m_ID, "m_ID");
    transfer.Transfer(m_UserID, "m_UserID");
    transfer.Transfer(m_TransitionDuration, "m_TransitionDuration");
    transfer.Transfer(m_TransitionOffset, "m_TransitionOffset");
    transfer.Transfer(m_ExitTime, "m_ExitTime");
    transfer.Transfer(m_HasExitTime, "m_HasExitTime");
    transfer.Transfer(m_HasFixedDuration, "m_HasFixedDuration");
    transfer.Align();
    transfer.Transfer(m_InterruptionSource, "m_InterruptionSource");
    transfer.Transfer(m_OrderedInterruption, "m_OrderedInterruption");
    transfer.Transfer(m_CanTransitionToSelf, "m_CanTransitionToSelf");
    transfer.Align();
}

template<class TransferFunction>
void SelectorTransitionConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Destination, "m_Destination");
    TransferOffsetPtrArray(transfer, m_ConditionConstantCount, m_ConditionConstantArray, "m_ConditionConstantArray");
}

template<class TransferFunction>
void LayerConstant::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_StateMachineIndex, "m_StateMachineIndex");
    transfer.Transfer(m_StateMachineMotionSetIndex, "m_StateMachineMotionSetIndex");
    transfer.Transfer(m_BodyMask, "m_BodyMask");
    transfer.Transfer(m_SkeletonMask, "m_SkeletonMask");
    transfer.Transfer(m_Binding, "m_Binding");
    // The stored name really contains the cast text. It is the key under which the field is known
    // in the data, so it has to stay exactly like this even though it does not look like a member
    // name.
    transfer.Transfer(m_LayerBlendingMode, "(int&)m_LayerBlendingMode");
    transfer.Transfer(m_DefaultWeight, "m_DefaultWeight");
    transfer.Transfer(m_IKPass, "m_IKPass");
    transfer.Transfer(m_SyncedLayerAffectsTiming, "m_SyncedLayerAffectsTiming");
    transfer.Align();
}

namespace
{
// Version 2 states indexed their leaves' clips through leaf infos: a node's
// clip ID found at position l of a leaf info's IDs becomes l plus that leaf
// info's index offset.
template<class TransferFunction>
void RemapLeafClipIDs(TransferFunction& transfer, StateConstant& state)
{
    // The leaf infos are needed only for the conversion, so they are read into locals and do not
    // become part of the state.
    uint32_t leafInfoCount = 0;
    OffsetPtr<LeafInfoConstant> leafInfos;
    TransferOffsetPtrArray(transfer, leafInfoCount, leafInfos, "m_LeafInfoArray");
    // Blend trees are reached through offset pointers that may be null at three levels: the tree
    // array, a single tree and a tree's node array. Each level is tested before it is followed, so
    // a nonzero count with a null array simply yields no work.
    for (uint32_t t = 0; t < state.m_BlendTreeCount && !state.m_BlendTreeConstantArray.IsNull(); ++t)
    {
        BlendTreeConstant* tree = state.m_BlendTreeConstantArray[t].Get();
        for (uint32_t n = 0; tree != nullptr && n < tree->m_NodeCount && !tree->m_NodeArray.IsNull(); ++n)
        {
            BlendTreeNodeConstant* node = tree->m_NodeArray[n].Get();
            // Once a node has been rewritten, its m_ClipID is an index and no longer an ID. This
            // flag stops the scan of further leaf infos, because the new index could happen to
            // equal an ID in a later one and be converted a second time.
            bool found = false;
            for (uint32_t i = 0; node != nullptr && !found && i < leafInfoCount; ++i)
            {
                const LeafInfoConstant& info = leafInfos[i];
                for (uint32_t l = 0; l < info.m_Count && !info.m_IDArray.IsNull(); ++l)
                {
                    // The first match wins, searching leaf infos in order and IDs from the front,
                    // so a duplicate ID resolves to its earliest position. A node whose ID is in
                    // no leaf info keeps its value unchanged.
                    if (info.m_IDArray[l] == node->m_ClipID)
                    {
                        // For example, with IDs 70, 80, 90 and an index offset of 5, a node
                        // holding clip ID 80 matches at l = 1 and becomes 6.
                        node->m_ClipID = l + info.m_IndexOffset;
                        found = true;
                        break;
                    }
                }
            }
        }
    }
}
} // namespace

// Current version is 3, with two upgrades made while reading: version 2 data has its blend tree
// clip IDs converted, and version 1 data has its cycle offset cleared. Both sit behind if
// constexpr, so transfer types that are not matching readers do not instantiate that code at all.
template<class TransferFunction>
void StateConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    TransferOffsetPtrArray(transfer, m_TransitionCount, m_TransitionConstantArray, "m_TransitionConstantArray");
    TransferOffsetPtrArray(transfer, m_BlendTreeIndexCount, m_BlendTreeConstantIndexArray,
                           "m_BlendTreeConstantIndexArray");
    TransferOffsetPtrArray(transfer, m_BlendTreeCount, m_BlendTreeConstantArray, "m_BlendTreeConstantArray");
    // This has to follow the transfer of m_BlendTreeConstantArray, since the conversion edits the
    // nodes of the trees that were just loaded. Run earlier, it would find no trees and the old
    // IDs would remain.
    if constexpr (TransferFunction::IsMatchingReader())
        if (transfer.IsOldVersion(2))
            RemapLeafClipIDs(transfer, *this);
    transfer.Transfer(m_NameID, "m_NameID");
    transfer.Transfer(m_PathID, "m_PathID");
    transfer.Transfer(m_FullPathID, "m_FullPathID");
    transfer.Transfer(m_TagID, "m_TagID");
    transfer.Transfer(m_SpeedParamID, "m_SpeedParamID");
    transfer.Transfer(m_MirrorParamID, "m_MirrorParamID");
    transfer.Transfer(m_CycleOffsetParamID, "m_CycleOffsetParamID");
    transfer.Transfer(m_Speed, "m_Speed");
    // The field is transferred for every version. For version 1 data the value is replaced after
    // the read, at the end of this method, so the reset must not be moved above this line.
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_IKOnFeet, "m_IKOnFeet");
    transfer.Transfer(m_WriteDefaultValues, "m_WriteDefaultValues");
    transfer.Transfer(m_Loop, "m_Loop");
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Align();
    // Cycle offsets of version 1 data are not used.
    if constexpr (TransferFunction::IsMatchingReader())
        if (transfer.IsOldVersion(1))
            m_CycleOffset = 0.0f;
}

template<class TransferFunction>
void Blend1dDataConstant::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtrArray(transfer, m_ChildThresholdCount, m_ChildThresholdArray, "m_ChildThresholdArray");
}

// Children are held as indices in m_ChildIndices, while the thresholds of one-dimensional blending
// live in a separate Blend1dDataConstant. Version 1 had them inline, and the reader moves them
// into that separate record so later code needs to know only one layout.
template<class TransferFunction>
void BlendTreeNodeConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_BlendType, "m_BlendType");
    transfer.Transfer(m_BlendEventID, "m_BlendEventID");
    transfer.Transfer(m_BlendEventYID, "m_BlendEventYID");
    TransferOffsetPtrArray(transfer, m_ChildCount, m_ChildIndices, "m_ChildIndices");
    if constexpr (TransferFunction::IsMatchingReader())
    {
        // Version 1 kept the thresholds in the node itself.
        if (transfer.IsOldVersion(1))
        {
            // An existing threshold record is reused; otherwise one is allocated from the reader's
            // blob allocator and attached to m_Blend1dData. Allocating again over an existing
            // record would detach the one already there.
            Blend1dDataConstant* data = m_Blend1dData.IsNull()
                                            ? BlobArray::AllocateRecord(GetBlobAllocator(transfer), m_Blend1dData)
                                            : m_Blend1dData.Get();
            // When no record could be obtained, the old thresholds are skipped and the rest of the
            // node is still read.
            if (data != nullptr)
                TransferOffsetPtrArray(transfer, data->m_ChildThresholdCount, data->m_ChildThresholdArray,
                                       "m_ChildThresholdArray");
        }
    }
    transfer.Transfer(m_Blend1dData, "m_Blend1dData");
    transfer.Transfer(m_Blend2dData, "m_Blend2dData");
    transfer.Transfer(m_BlendDirectData, "m_BlendDirectData");
    transfer.Transfer(m_ClipID, "m_ClipID");
    transfer.Transfer(m_Duration, "m_Duration");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_Mirror, "m_Mirror");
    transfer.Align();
}

template<class TransferFunction>
void BlendTreeConstant::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtrArray(transfer, m_NodeCount, m_NodeArray, "m_NodeArray");
}

// Selector states carry their own transition type, SelectorTransitionConstant, which stores just a
// destination and conditions, without the duration, offset and exit time of a TransitionConstant.
template<class TransferFunction>
void SelectorStateConstant::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtrArray(transfer, m_TransitionCount, m_TransitionConstantArray, "m_TransitionConstantArray");
    transfer.Transfer(m_FullPathID, "m_FullPathID");
    transfer.Transfer(m_IsEntry, "m_IsEntry");
    transfer.Align();
}

// Three separate arrays hold the states, the any-state transitions and the selector states.
// m_DefaultState is stored as a plain number and is not checked here against m_StateConstantCount.
template<class TransferFunction>
void StateMachineConstant::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtrArray(transfer, m_StateConstantCount, m_StateConstantArray, "m_StateConstantArray");
    TransferOffsetPtrArray(transfer, m_AnyStateTransitionConstantCount, m_AnyStateTransitionConstantArray,
                           "m_AnyStateTransitionConstantArray");
    TransferOffsetPtrArray(transfer, m_SelectorStateConstantCount, m_SelectorStateConstantArray,
                           "m_SelectorStateConstantArray");
    transfer.Transfer(m_DefaultState, "m_DefaultState");
    transfer.Transfer(m_MotionSetCount, "m_MotionSetCount");
}

// The root of the controller data: layers and state machines are parallel arrays with separate
// counts, and each layer names its machine by m_StateMachineIndex. Several layers can therefore
// refer to one machine without it being stored twice.
template<class TransferFunction>
void ControllerConstant::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtrArray(transfer, m_LayerCount, m_LayerArray, "m_LayerArray");
    TransferOffsetPtrArray(transfer, m_StateMachineCount, m_StateMachineArray, "m_StateMachineArray");
    transfer.Transfer(m_Values, "m_Values");
    transfer.Transfer(m_DefaultValues, "m_DefaultValues");
}

template<class TransferFunction>
void BlendDirectDataConstant::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtrArray(transfer, m_ChildCount, m_ChildBlendEventIDArray, "m_ChildBlendEventIDArray");
    transfer.Transfer(m_NormalizedBlendValues, "m_NormalizedBlendValues");
    transfer.Align();
}

template<class TransferFunction>
void MotionNeighborList::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtrArray(transfer, m_NeighborCount, m_NeighborArray, "m_NeighborArray");
}

// Five arrays, each with its own count. Nothing here forces those counts to agree, so code that
// walks two of them together has to rely on how the record was built.
template<class TransferFunction>
void Blend2dDataConstant::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtrArray(transfer, m_ChildPositionCount, m_ChildPositionArray, "m_ChildPositionArray");
    TransferOffsetPtrArray(transfer, m_ChildMagnitudeCount, m_ChildMagnitudeArray, "m_ChildMagnitudeArray");
    TransferOffsetPtrArray(transfer, m_ChildPairVectorCount, m_ChildPairVectorArray, "m_ChildPairVectorArray");
    TransferOffsetPtrArray(transfer, m_ChildPairAvgMagInvCount, m_ChildPairAvgMagInvArray, "m_ChildPairAvgMagInvArray");
    TransferOffsetPtrArray(transfer, m_ChildNeighborListCount, m_ChildNeighborListArray, "m_ChildNeighborListArray");
}

template<class TransferFunction>
void PPtrKeyframe::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(time, "time");
    transfer.Transfer(value, "value");
}

// Zero is a valid index, so a zeroed table could not be told apart from one that points at the
// first entry. Filling with -1 keeps unset entries distinct until Transfer or other code assigns
// them.
ClipMuscleConstant::ClipMuscleConstant()
{
    for (int32_t& index : m_IndexArray)
        index = -1;
}

// Stores the clip together with its start and stop poses, timing and loop settings. Version 2
// separates looping in time from loop blending, which version 1 did not.
template<class TransferFunction>
void ClipMuscleConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    transfer.Transfer(m_DeltaPose, "m_DeltaPose");
    transfer.Transfer(m_StartX, "m_StartX");
    transfer.Transfer(m_StopX, "m_StopX");
    transfer.Transfer(m_LeftFootStartX, "m_LeftFootStartX");
    transfer.Transfer(m_RightFootStartX, "m_RightFootStartX");
    transfer.Transfer(m_AverageSpeed, "m_AverageSpeed");
    transfer.Transfer(m_Clip, "m_Clip");
    transfer.Transfer(m_StartTime, "m_StartTime");
    transfer.Transfer(m_StopTime, "m_StopTime");
    transfer.Transfer(m_OrientationOffsetY, "m_OrientationOffsetY");
    transfer.Transfer(m_Level, "m_Level");
    transfer.Transfer(m_CycleOffset, "m_CycleOffset");
    transfer.Transfer(m_AverageAngularSpeed, "m_AverageAngularSpeed");
    TransferStaticVector(transfer, m_IndexArray, "m_IndexArray");
    TransferOffsetPtrArray(transfer, m_ValueArrayDeltaCount, m_ValueArrayDelta, "m_ValueArrayDelta");
    TransferOffsetPtrArray(transfer, m_ValueArrayReferencePoseCount, m_ValueArrayReferencePose,
                           "m_ValueArrayReferencePose");
    transfer.Transfer(m_Mirror, "m_Mirror");
    // For version 1 data whatever this leaves in m_LoopTime is overwritten at the end of the
    // method. That copy needs m_LoopBlend, which is transferred on the next line, so it cannot be
    // done here.
    transfer.Transfer(m_LoopTime, "m_LoopTime");
    transfer.Transfer(m_LoopBlend, "m_LoopBlend");
    transfer.Transfer(m_LoopBlendOrientation, "m_LoopBlendOrientation");
    transfer.Transfer(m_LoopBlendPositionY, "m_LoopBlendPositionY");
    transfer.Transfer(m_LoopBlendPositionXZ, "m_LoopBlendPositionXZ");
    transfer.Transfer(m_StartAtOrigin, "m_StartAtOrigin");
    transfer.Transfer(m_KeepOriginalOrientation, "m_KeepOriginalOrientation");
    transfer.Transfer(m_KeepOriginalPositionY, "m_KeepOriginalPositionY");
    transfer.Transfer(m_KeepOriginalPositionXZ, "m_KeepOriginalPositionXZ");
    transfer.Transfer(m_HeightFromFeet, "m_HeightFromFeet");
    transfer.Align();
    // Data of version 1 kept the loop flag in the loop blend.
    if (transfer.IsOldVersion(1))
        m_LoopTime = m_LoopBlend;
}

template<class TransferFunction>
void Limit::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Min, "m_Min");
    transfer.Transfer(m_Max, "m_Max");
}

template<class TransferFunction>
void Axes::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_PreQ, "m_PreQ");
    transfer.Transfer(m_PostQ, "m_PostQ");
    transfer.Transfer(m_Sgn, "m_Sgn");
    transfer.Transfer(m_Limit, "m_Limit");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_Type, "m_Type");
}

template<class TransferFunction>
void SkeletonNode::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ParentId, "m_ParentId");
    transfer.Transfer(m_AxesId, "m_AxesId");
}

// Three arrays with separate counts. Nodes refer to others by number, through m_ParentId and
// m_AxesId, rather than by pointer, which is why the arrays can be copied to another skeleton
// without adjusting the links.
template<class TransferFunction>
void Skeleton::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtrArray(transfer, m_NodeCount, m_Node, "m_Node");
    TransferOffsetPtrArray(transfer, m_IDCount, m_ID, "m_ID");
    TransferOffsetPtrArray(transfer, m_AxesCount, m_AxesArray, "m_AxesArray");
}

template<class TransferFunction>
void SkeletonPose::Transfer(TransferFunction& transfer)
{
    TransferOffsetPtrArray(transfer, m_Count, m_X, "m_X");
}

// Marks every finger bone as unassigned with -1, since 0 would name a real node.
Hand::Hand()
{
    for (int32_t& bone : m_HandBoneIndex)
        bone = -1;
}

template<class TransferFunction>
void Hand::Transfer(TransferFunction& transfer)
{
    TransferStaticVector(transfer, m_HandBoneIndex, "m_HandBoneIndex");
}

template<class TransferFunction>
void Handle::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_X, "m_X");
    transfer.Transfer(m_ParentHumanIndex, "m_ParentHumanIndex");
    transfer.Transfer(m_ID, "m_ID");
}

template<class TransferFunction>
void HumanCollider::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_X, "m_X");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_XMotionType, "m_XMotionType");
    transfer.Transfer(m_YMotionType, "m_YMotionType");
    transfer.Transfer(m_ZMotionType, "m_ZMotionType");
    transfer.Transfer(m_MinLimitX, "m_MinLimitX");
    transfer.Transfer(m_MaxLimitX, "m_MaxLimitX");
    transfer.Transfer(m_MaxLimitY, "m_MaxLimitY");
    transfer.Transfer(m_MaxLimitZ, "m_MaxLimitZ");
}

// A new human has no bones or colliders assigned, but its mass table is already usable: each bone
// gets its share of the total default mass, so the shares add up to 1 apart from float rounding.
Human::Human()
{
    // The total has to be complete before the first division, hence two passes over the same
    // bones. The trait table must give a total other than zero.
    float total = 0.0f;
    for (int32_t bone = 0; bone < int32_t(kBoneCount); ++bone)
        total += HumanTrait::GetBoneDefaultMass(bone);
    for (int32_t bone = 0; bone < int32_t(kBoneCount); ++bone)
    {
        m_HumanBoneIndex[bone] = -1;
        m_ColliderIndex[bone] = -1;
        // With only three bones of mass 2, 3 and 5, for example, the total is 10 and the stored
        // shares are 0.2, 0.3 and 0.5.
        m_HumanBoneMass[bone] = HumanTrait::GetBoneDefaultMass(bone) / total;
    }
}

// Bone index, bone mass and collider index are fixed-size tables indexed by the same bone number,
// as the constructor fills them. Handles and colliders vary in number and so carry counts.
template<class TransferFunction>
void Human::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_RootX, "m_RootX");
    transfer.Transfer(m_Skeleton, "m_Skeleton");
    transfer.Transfer(m_SkeletonPose, "m_SkeletonPose");
    transfer.Transfer(m_LeftHand, "m_LeftHand");
    transfer.Transfer(m_RightHand, "m_RightHand");
    TransferOffsetPtrArray(transfer, m_HandlesCount, m_Handles, "m_Handles");
    TransferOffsetPtrArray(transfer, m_ColliderCount, m_ColliderArray, "m_ColliderArray");
    TransferStaticVector(transfer, m_HumanBoneIndex, "m_HumanBoneIndex");
    TransferStaticVector(transfer, m_HumanBoneMass, "m_HumanBoneMass");
    TransferStaticVector(transfer, m_ColliderIndex, "m_ColliderIndex");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_ArmTwist, "m_ArmTwist");
    transfer.Transfer(m_ForeArmTwist, "m_ForeArmTwist");
    transfer.Transfer(m_UpperLegTwist, "m_UpperLegTwist");
    transfer.Transfer(m_LegTwist, "m_LegTwist");
    transfer.Transfer(m_ArmStretch, "m_ArmStretch");
    transfer.Transfer(m_LegStretch, "m_LegStretch");
    transfer.Transfer(m_FeetSpacing, "m_FeetSpacing");
    transfer.Transfer(m_HasLeftHand, "m_HasLeftHand");
    transfer.Transfer(m_HasRightHand, "m_HasRightHand");
    transfer.Transfer(m_HasTDoF, "m_HasTDoF");
    transfer.Align();
}

namespace
{
// Data of version 1: the root-motion skeleton is the avatar skeleton, its
// nodes mapped one to one.
void BuildVersionOneRootMotion(AvatarConstant& avatar, BlobAllocator& arena)
{
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    // With no root motion bone, or no skeleton to copy, the root motion members stay as they were
    // read.
    if (avatar.m_RootMotionBoneIndex == -1 || skeleton == nullptr)
        return;
    // A separate skeleton is made in the arena instead of pointing at the avatar's own. It is
    // sized from the source's node and axes counts so that the copy below fits.
    Skeleton* copy = CreateSkeleton(skeleton->m_NodeCount, skeleton->m_AxesCount, arena);
    if (copy == nullptr)
        return;
    SkeletonCopy(*skeleton, *copy);
    avatar.m_RootMotionSkeleton.Set(copy);
    // The skeleton is already attached at this point, so a failed pose allocation leaves a root
    // motion skeleton with a null pose, and the index table is still built. If the avatar has no
    // pose, the new one is attached without being filled from it.
    SkeletonPose* pose = CreateSkeletonPose(*copy, arena);
    if (pose != nullptr && avatar.m_AvatarSkeletonPose.Get() != nullptr)
        SkeletonPoseCopy(*avatar.m_AvatarSkeletonPose, *pose);
    avatar.m_RootMotionSkeletonPose.Set(pose);
    // The table is filled only when its allocation succeeds. Because the two skeletons have
    // identical nodes, entry i is i: three nodes give 0, 1, 2.
    if (BlobArray::Allocate(&arena, avatar.m_RootMotionSkeletonIndexCount, avatar.m_RootMotionSkeletonIndexArray,
                            skeleton->m_NodeCount))
        for (uint32_t i = 0; i < skeleton->m_NodeCount; ++i)
            avatar.m_RootMotionSkeletonIndexArray[i] = int32_t(i);
}

// Data of version 2 and older: the avatar node -> human node map from its
// inverse.
void BuildVersionTwoReverseIndex(AvatarConstant& avatar, BlobAllocator& arena)
{
    const Human* human = avatar.m_Human.Get();
    const Skeleton* avatarSkeleton = avatar.m_AvatarSkeleton.Get();
    // The reverse map makes sense only for an avatar that has a human skeleton with at least one
    // node. In any other case the member is left as it was read.
    if (human == nullptr || human->m_Skeleton.IsNull() || human->m_Skeleton->m_NodeCount == 0 ||
        avatarSkeleton == nullptr)
        return;
    const uint32_t count = avatarSkeleton->m_NodeCount;
    // Sized by avatar nodes, not human nodes, because it is indexed by avatar node. Avatar nodes
    // that no human node uses keep the -1 written here.
    if (!BlobArray::AllocateFilled(&arena, avatar.m_HumanSkeletonReverseIndexCount,
                                   avatar.m_HumanSkeletonReverseIndexArray, count, int32_t(-1)))
        return;
    // Inverts the forward table. With five avatar nodes and forward entries 0, 2, 3, the result is
    // 0, -1, 1, 2, -1. If two human nodes name the same avatar node, the later one wins.
    for (uint32_t i = 0; i < avatar.m_HumanSkeletonIndexCount; ++i)
    {
        const int32_t node = avatar.m_HumanSkeletonIndexArray[i];
        // Forward entries may be -1 or otherwise outside the skeleton. The sign is tested before
        // the cast, since a negative value would become a large unsigned number, and such entries
        // are skipped instead of being written out of bounds.
        if (node >= 0 && uint32_t(node) < count)
            avatar.m_HumanSkeletonReverseIndexArray[node] = int32_t(i);
    }
}
} // namespace

// Reads all stored members first and only then rebuilds what older versions lacked, because the
// two builders take the skeleton, pose, human and forward index table as input.
template<class TransferFunction>
void AvatarConstant::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_AvatarSkeleton, "m_AvatarSkeleton");
    transfer.Transfer(m_AvatarSkeletonPose, "m_AvatarSkeletonPose");
    transfer.Transfer(m_DefaultPose, "m_DefaultPose");
    TransferOffsetPtrArray(transfer, m_SkeletonNameIDCount, m_SkeletonNameIDArray, "m_SkeletonNameIDArray");
    transfer.Transfer(m_Human, "m_Human");
    TransferOffsetPtrArray(transfer, m_HumanSkeletonIndexCount, m_HumanSkeletonIndexArray, "m_HumanSkeletonIndexArray");
    TransferOffsetPtrArray(transfer, m_HumanSkeletonReverseIndexCount, m_HumanSkeletonReverseIndexArray,
                           "m_HumanSkeletonReverseIndexArray");
    transfer.Transfer(m_RootMotionBoneIndex, "m_RootMotionBoneIndex");
    transfer.Transfer(m_RootMotionBoneX, "m_RootMotionBoneX");
    transfer.Transfer(m_RootMotionSkeleton, "m_RootMotionSkeleton");
    transfer.Transfer(m_RootMotionSkeletonPose, "m_RootMotionSkeletonPose");
    TransferOffsetPtrArray(transfer, m_RootMotionSkeletonIndexCount, m_RootMotionSkeletonIndexArray,
                           "m_RootMotionSkeletonIndexArray");
    transfer.Align();
    if constexpr (TransferFunction::IsMatchingReader())
    {
        // The rebuilt members need memory from the reader's blob allocator. Without one the
        // upgrade is skipped and the members keep what the read left in them.
        BlobAllocator* arena = GetBlobAllocator(transfer);
        if (arena != nullptr && transfer.IsOldVersion(1))
            BuildVersionOneRootMotion(*this, *arena);
        if (arena != nullptr && transfer.IsOldVersion(2))
            BuildVersionTwoReverseIndex(*this, *arena);
    }
}

// The Transfer bodies are visible in this source file alone, so other source files can link
// against them only through instantiations made here. A new record needs an entry, placed after
// its definition.
INSTANTIATE_TEMPLATE_TRANSFER(Vector2fRecord)
INSTANTIATE_TEMPLATE_TRANSFER(HumanGoal)
INSTANTIATE_TEMPLATE_TRANSFER(HandPose)
INSTANTIATE_TEMPLATE_TRANSFER(HumanPose)
INSTANTIATE_TEMPLATE_TRANSFER(HumanPoseMask)
INSTANTIATE_TEMPLATE_TRANSFER(ValueConstant)
INSTANTIATE_TEMPLATE_TRANSFER(ValueArrayConstant)
INSTANTIATE_TEMPLATE_TRANSFER(ValueArray)
INSTANTIATE_TEMPLATE_TRANSFER(ValueDelta)
INSTANTIATE_TEMPLATE_TRANSFER(GenericBinding)
INSTANTIATE_TEMPLATE_TRANSFER(SkeletonMaskElement)
INSTANTIATE_TEMPLATE_TRANSFER(SkeletonMask)
INSTANTIATE_TEMPLATE_TRANSFER(LeafInfoConstant)
INSTANTIATE_TEMPLATE_TRANSFER(DenseClip)
INSTANTIATE_TEMPLATE_TRANSFER(StreamedClip)
INSTANTIATE_TEMPLATE_TRANSFER(ConstantClip)
INSTANTIATE_TEMPLATE_TRANSFER(Clip)
INSTANTIATE_TEMPLATE_TRANSFER(StateKey)
INSTANTIATE_TEMPLATE_TRANSFER(StateRange)
INSTANTIATE_TEMPLATE_TRANSFER(ConditionConstant)
INSTANTIATE_TEMPLATE_TRANSFER(TransitionConstant)
INSTANTIATE_TEMPLATE_TRANSFER(SelectorTransitionConstant)
INSTANTIATE_TEMPLATE_TRANSFER(LayerConstant)
INSTANTIATE_TEMPLATE_TRANSFER(StateConstant)
INSTANTIATE_TEMPLATE_TRANSFER(Blend1dDataConstant)
INSTANTIATE_TEMPLATE_TRANSFER(BlendTreeNodeConstant)
INSTANTIATE_TEMPLATE_TRANSFER(BlendTreeConstant)
INSTANTIATE_TEMPLATE_TRANSFER(SelectorStateConstant)
INSTANTIATE_TEMPLATE_TRANSFER(StateMachineConstant)
INSTANTIATE_TEMPLATE_TRANSFER(ControllerConstant)
INSTANTIATE_TEMPLATE_TRANSFER(BlendDirectDataConstant)
INSTANTIATE_TEMPLATE_TRANSFER(MotionNeighborList)
INSTANTIATE_TEMPLATE_TRANSFER(Blend2dDataConstant)
INSTANTIATE_TEMPLATE_TRANSFER(PPtrKeyframe)
INSTANTIATE_TEMPLATE_TRANSFER(ClipMuscleConstant)
INSTANTIATE_TEMPLATE_TRANSFER(Limit)
INSTANTIATE_TEMPLATE_TRANSFER(Axes)
INSTANTIATE_TEMPLATE_TRANSFER(SkeletonNode)
INSTANTIATE_TEMPLATE_TRANSFER(Skeleton)
INSTANTIATE_TEMPLATE_TRANSFER(SkeletonPose)
INSTANTIATE_TEMPLATE_TRANSFER(Hand)
INSTANTIATE_TEMPLATE_TRANSFER(Handle)
INSTANTIATE_TEMPLATE_TRANSFER(HumanCollider)
INSTANTIATE_TEMPLATE_TRANSFER(Human)
INSTANTIATE_TEMPLATE_TRANSFER(AvatarConstant)

void ReportDamagedBlobRecord(const char* record, const char* owner, const char* path)
{
    // Owner and path may be null and are replaced before formatting, as a null pointer is not
    // valid for a string placeholder. The record name has no such replacement and must be given.
    ORVEX_ERROR("The '%s' record of '%s' in '%s' is damaged and was not read", record, owner != nullptr ? owner : "",
                path != nullptr ? path : "");
}

// Second set of instantiations, for the blob layout transfers. It repeats the list above except
// for GenericBinding, which has no entry here, so a new record that is to be laid out in a blob
// has to be added to both lists.
INSTANTIATE_BLOB_LAYOUT_TRANSFER(Vector2fRecord)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(HumanGoal)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(HandPose)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(HumanPose)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(HumanPoseMask)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(ValueConstant)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(ValueArrayConstant)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(ValueArray)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(ValueDelta)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(SkeletonMaskElement)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(SkeletonMask)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(LeafInfoConstant)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(DenseClip)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(StreamedClip)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(ConstantClip)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(Clip)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(StateKey)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(StateRange)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(ConditionConstant)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(TransitionConstant)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(SelectorTransitionConstant)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(LayerConstant)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(StateConstant)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(Blend1dDataConstant)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(BlendTreeNodeConstant)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(BlendTreeConstant)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(SelectorStateConstant)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(StateMachineConstant)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(ControllerConstant)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(BlendDirectDataConstant)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(MotionNeighborList)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(Blend2dDataConstant)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(PPtrKeyframe)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(ClipMuscleConstant)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(Limit)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(Axes)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(SkeletonNode)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(Skeleton)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(SkeletonPose)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(Hand)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(Handle)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(HumanCollider)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(Human)
INSTANTIATE_BLOB_LAYOUT_TRANSFER(AvatarConstant)
