#pragma once

// AnimationClip (class 74, a Motion): the asset that holds one animation in
// two forms, the legacy curve sets (rotation, Euler, position, scale, float
// and object-reference curves plus events) that the legacy Animation plays,
// and the muscle clip (a ClipMuscleConstant in the clip's blob arena with
// its generic bindings) that the Animator plays. This file holds the clip's
// members and the operations beside its data: the motion queries, the time
// range with its cache, the frame rate, the renaming of motion curves to
// root curves, the release of the runtime data and the notifications to its
// users and dependents. The stored form (version 6, with compressed
// rotation curves, the muscle clip blob and the read-time conversions of
// older data) is in AnimationClipTransfer.cpp; a muscle clip that fails its
// check after a read is dropped with one error naming the clip and file.
//
// Users: the legacy animation states that play the clip link an
// AnimationClipUserLink into the clip's list; the process-wide
// ClipChangedCallback (installed by the legacy animation module, null when
// it is absent) is called with (clip, users) when the clip's data changes and
// with (null, users) when the clip goes away.
//
// Threading: main thread. Ownership: the clip owns its curves, events, blob
// arena (with the muscle clip) and binding arrays; user links belong to their
// users.
//
// Where the pieces live (animation data): see
// Runtime/Animation/Core/AnimationRecords.h.

#include <cstdint>

#include "Runtime/Animation/AnimationEvent.h"
#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Meshes/CompressedRotationCurve.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/ObjectModel/RuntimeTypeRecord.h"
#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"

class AnimationClip;
class Animator;
struct AnimatorClipEvent;

// The clip's curve records, each with its stored form (type names
// "QuaternionCurve", "Vector3Curve", "FloatCurve", "PPtrCurve",
// "AnimationClipBindingConstant").
#define ORVEX_CLIP_RECORD()                                                                                            \
    static const char* GetTypeString();                                                                                \
    template<class TransferFunction>                                                                                   \
    void Transfer(TransferFunction& transfer);

struct QuaternionCurve
{
    AnimationCurveQuat curve;
    CoreString path;
    ORVEX_CLIP_RECORD()
};

struct Vector3Curve
{
    AnimationCurveVec3 curve;
    CoreString path;
    ORVEX_CLIP_RECORD()
};

struct FloatCurve
{
    AnimationCurve curve;
    CoreString attribute;
    CoreString path;
    const RuntimeTypeRecord* classID = nullptr;
    PPtr<Object> script;
    ORVEX_CLIP_RECORD()
};

struct PPtrCurve
{
    dynamic_array<PPtrKeyframe> curve{kMemAnimation};
    CoreString attribute;
    CoreString path;
    const RuntimeTypeRecord* classID = nullptr;
    PPtr<Object> script;
    ORVEX_CLIP_RECORD()
};

struct ClipBindingConstant
{
    dynamic_array<GenericBinding> genericBindings{kMemAnimation};
    dynamic_array<PPtr<Object>> pptrCurveMapping{kMemAnimation};
    ORVEX_CLIP_RECORD()
};

// One user's link in a clip's list; unlinks itself when destroyed.
class AnimationClipUserLink
{
public:
    AnimationClipUserLink() = default;
    AnimationClipUserLink(const AnimationClipUserLink&) = delete;
    AnimationClipUserLink& operator=(const AnimationClipUserLink&) = delete;
    ~AnimationClipUserLink() { Unlink(); }

    bool IsLinked() const { return m_Clip != nullptr; }
    AnimationClip* GetClip() const { return m_Clip; }
    AnimationClipUserLink* GetNext() const { return m_Next; }
    void Unlink();

private:
    friend class AnimationClip;
    AnimationClip* m_Clip = nullptr;
    AnimationClipUserLink* m_Prev = nullptr;
    AnimationClipUserLink* m_Next = nullptr;
};

typedef void (*ClipChangedCallback)(AnimationClip* clip, AnimationClipUserLink* firstUser);
// Installed by the legacy animation module at its initialisation, cleared
// at its shutdown.
void SetClipChangedCallback(ClipChangedCallback callback);
ClipChangedCallback GetClipChangedCallback();

class AnimationClip : public Motion
{
public:
    AnimationClip(MemoryLabel label, ObjectCreationMode mode);
    ~AnimationClip() override;

    ORVEX_DECLARE_CLASS(AnimationClip, Motion)
    DECLARE_OBJECT_SERIALIZE()
    // The renames of older field names.
    static void InitializeClass();

    // Motion.
    float GetAverageDuration() const override;
    float GetAverageAngularSpeed() const override;
    Vector3f GetAverageSpeed() const override;
    bool IsHumanMotion() const override;
    bool IsLooping() const override;
    bool IsLegacy() const override { return m_Legacy; }
    // One entry: the clip's own instance id.
    virtual dynamic_array<int32_t> GetAnimationClips() const;

    // The events an Animator's step of this clip crossed, handed to the
    // Animator's event delivery in firing order (Animator.h tells the rule).
    void FireAnimationEvents(const AnimatorClipEvent& record, Animator& animator);

    // The time range (start, stop), cached until the data changes.
    void GetRange(float& start, float& stop);
    float GetLength()
    {
        float start, stop;
        GetRange(start, stop);
        return stop;
    }
    void SetFrameRate(float rate);
    float GetFrameRate() const { return m_SampleRate; }
    void SetLegacy(bool legacy) { m_Legacy = legacy; }
    bool IsEmpty() const;
    bool HasMuscleClip() const { return m_MuscleClip != nullptr && m_MuscleClipSize != 0; }
    const ClipMuscleConstant* GetMuscleClip() const { return HasMuscleClip() ? m_MuscleClip : nullptr; }
    // Makes every rotation curve continuous and tells the users.
    void EnsureQuaternionContinuity();
    // Releases the muscle clip, the arena and the binding arrays.
    void ClearRuntimeData();
    // After the curves changed: the runtime data goes, the dependents and
    // the users hear of it.
    void NotifyClipChanged();

    // Run-time editing of legacy clips (scripts). SetCurve sets one
    // property's curve, or removes it for a null curve; false, with an
    // error and nothing changed, for a clip that is not legacy, a type that
    // is no object or a Transform property that names no component. The
    // script is the behaviour class's script of a script property.
    bool SetCurve(const CoreString& path, const RuntimeTypeRecord* type, const PPtr<Object>& script,
                  const char* property, const AnimationCurve* curve, bool notify = true);
    // Every curve goes; events and settings stay.
    void ClearCurves();
    // Events sorted by time; an added event goes before the events of its
    // time. The muscle clip stays.
    void SetEvents(const AnimationEvent* events, size_t count);
    void AddEvent(const AnimationEvent& event);
    // The curves of `source` between start and end (seconds, swapped when
    // reversed), shifted to begin at start, appended to `destination`; with
    // addLoopFrame each gains its first key again one frame after the end.
    // Object-reference curves and events are not copied.
    static void CopyRange(const AnimationClip& source, AnimationClip& destination, float start, float end,
                          bool addLoopFrame);
    // "MotionT.x" .. "MotionQ.w" of the Animator's float curves become
    // "RootT.x" .. "RootQ.w".
    static void RenameMotionCurvesToRootCurves(dynamic_array<FloatCurve>& curves);

    void SetName(const char* name) override;
    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t awakeMode) override;

    // Users (legacy animation states).
    void AddUser(AnimationClipUserLink& link);
    AnimationClipUserLink* GetFirstUser() const { return m_Users; }

    // The muscle clip in the clip's arena, of `size` stored bytes (tests and
    // the loading code).
    void SetMuscleClip(ClipMuscleConstant* muscleClip, uint32_t size);
    ChainedBlobAllocator& GetBlobAllocator() { return m_ClipAllocator; }
    ClipBindingConstant& GetBindingConstant() { return m_ClipBindingConstant; }

    // The rotation curves in packed form, and back (false when a packed
    // curve is damaged); the transfers use them for compressed clips.
    void CompressRotationCurves(dynamic_array<CompressedAnimationCurve>& compressed) const;
    bool DecompressRotationCurves(const dynamic_array<CompressedAnimationCurve>& compressed);

    // The stored size of a muscle clip reserves at most this much at once.
    static constexpr uint32_t kMaxReserve = 16u * 1024u * 1024u;

    bool m_Legacy = false;
    bool m_Compressed = false;
    bool m_UseHighQualityCurve = true;
    int32_t m_WrapMode = 0;
    AABB m_Bounds{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};
    float m_SampleRate = 60.0f;
    dynamic_array<QuaternionCurve> m_RotationCurves{kMemAnimation};
    dynamic_array<Vector3Curve> m_EulerCurves{kMemAnimation};
    dynamic_array<Vector3Curve> m_PositionCurves{kMemAnimation};
    dynamic_array<Vector3Curve> m_ScaleCurves{kMemAnimation};
    dynamic_array<FloatCurve> m_FloatCurves{kMemAnimation};
    dynamic_array<PPtrCurve> m_PPtrCurves{kMemAnimation};
    dynamic_array<AnimationEvent> m_Events{kMemAnimation};

private:
    friend class AnimationClipUserLink;
    void InvalidateRange();
    // After an event edit: users hear of it when the clip is legacy or its
    // length moved.
    void EventsChanged(float previousStop);
    template<class TransferFunction>
    void TransferRotationCurves(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferMuscleClip(TransferFunction& transfer);
    // After a read: a muscle clip that fails its check is dropped.
    void CheckMuscleClip(const char* path);
    void CallClipChanged(AnimationClip* clip);

    ClipMuscleConstant* m_MuscleClip = nullptr;
    uint32_t m_MuscleClipSize = 0;
    ClipBindingConstant m_ClipBindingConstant;
    ChainedBlobAllocator m_ClipAllocator{kMemAnimation};
    float m_CachedStart;
    float m_CachedStop;
    AnimationClipUserLink* m_Users = nullptr;
};
