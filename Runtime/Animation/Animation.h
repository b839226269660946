#pragma once

// Animation (class 111): the legacy, clip-list driven animation component. A
// Behaviour that owns one AnimationState per legacy clip of m_Animations,
// advances their times every update (once per frame, or once per fixed step
// with m_AnimatePhysics), fires their clips' events, blends their curves by
// layer and weight and writes the result straight into the Transforms below
// its game object. This file holds the component record with its stored
// form, the play, cross-fade, blend and queue operations, the per-component
// update, the curve binding shared by all states (keys hashed from the
// curve's path and attribute, compared by hash first and then by text) and
// the blended sampling.
//
// What binds today: the Transform channels "m_LocalPosition",
// "m_LocalRotation", "m_LocalScale" and "m_LocalEuler" (kinds 1 to 4), a
// game object's "m_IsActive" (kind 7: active when the blended value is
// above 0.001 in size, set after the blend pass), a Material curve, bound on
// the game object's Renderer, whose attribute names a float, a colour or
// vector component, or a texture scale-and-offset component of one of its
// materials ("[n]." before it picks material n, else material 0) and whose
// value goes into the renderer's own copy of that material (kinds 10 to 12),
// and every other class's curve through the generic binding cache
// (GenericBindingCache.h), which the Animator uses too: a generic binding
// made from the curve's texts and script resolves, on the game object the
// path names, to a "float" or "bool" field of the component (kinds 5 and 6)
// or to the class's own binding (its custom type, 20 and up), and the
// blended value is written through the cache's bound-value access. After a
// blend pass wrote fields, each written component is told that animation
// changed its properties. Reference fields take object reference curves,
// which this component does not play: a float curve naming one binds
// nothing. Any other curve binds to nothing and writes nothing.
//
// Events reach the process-wide delivery installed with
// SetAnimationEventDelivery: the script delivery of AnimationEventDelivery.h
// from the class's initialisation on.
//
// Threading: main thread. Ownership: the component owns its states, its
// queue entries, its bound-curve table and the clips it cut (ownedClips);
// the clips of m_Animations and the culling renderers are references (a
// renderer's destruction event drops it from the list).

#include <cstdint>
#include <limits>
#include <vector>

#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/GenericBindingCache.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class Animation;
class AnimationBinding;
class Renderer;
class Transform;

// Delivers one event of a state's clip; false when the component's game
// object is not active (the firing still counts as done).
typedef bool (*AnimationEventDelivery)(const AnimationEvent& event, Animation& sender, AnimationState& state);
// Returns the previous delivery.
AnimationEventDelivery SetAnimationEventDelivery(AnimationEventDelivery delivery);

// Binding kinds of a bound curve.
enum BoundCurveKind : int32_t
{
    kUnbound = 0,
    kBindLocalPosition = 1,
    kBindLocalRotation = 2,
    kBindLocalScale = 3,
    kBindLocalEuler = 4,
    kBindFloatField = 5,
    kBindBoolField = 6,
    kBindGameObjectActive = 7,
    kBindMaterialReference = 8,
    kBindSpriteReference = 9,
    kBindMaterialFloat = 10,
    kBindMaterialComponent = 11,
    kBindMaterialScaleOffset = 12,
};

// A binding key: the curve's path and attribute (hashed with XXH32, a hash
// of 0 or 1 taken as 2), the animated class and, for a script field, the
// script. Keys compare their hashes first, then the texts and the script.
struct CurveBindingKey
{
    uint32_t pathHash = 0;
    uint32_t attributeHash = 0;
    const RuntimeTypeRecord* type = nullptr;
    CoreString path;
    CoreString attribute;
    PPtr<Object> script;

    bool operator==(const CurveBindingKey& other) const;
};
CurveBindingKey MakeCurveBindingKey(const CoreString& path, const char* attribute, const RuntimeTypeRecord* type,
                                    PPtr<Object> script = PPtr<Object>());
uint32_t HashCurveBindingText(const char* text, size_t length);

struct BoundCurve
{
    int32_t kind = kUnbound;
    // The Transform the path names.
    Transform* target = nullptr;
    // Kinds 5 and up: the object written, in `property.target` (the
    // component; for kinds 10 to 12 the Renderer). Kinds 5, 6 and the
    // classes' own bindings (20 and up) are the generic binding cache's
    // bound curve, written through its bound-value access.
    GenericBoundCurve property;
    // Kinds 10 to 12: the material's slot, the property's name identifier
    // and the component written (0 to 3; for kind 12 scale x, scale y,
    // offset x, offset y).
    int32_t materialIndex = 0;
    int32_t propertyName = -1;
    int32_t component = 0;
    // Of the written object, else of the target.
    int32_t targetInstanceID = 0;
};
// Reads a Material curve's attribute: an optional "[" digits ... "." prefix
// (the material index, saturating at INT_MAX), then the property name up to
// its first "." and a selector after it: none for a float (kind 10); "x",
// "y"/"g", "z"/"b", "w"/"a", or a final "r", for a colour or vector
// component (kind 11); "s..." or "o..." for the scale or offset component
// that the attribute's last character picks, x when it is "x", else y (kind
// 12). Fills the bound curve's material fields; kUnbound (and the fields
// zeroed) for any other text.
int32_t BindMaterialAttribute(const char* attribute, size_t length, BoundCurve& bound);
// Writes a kind 10 to 12 binding into the renderer's own copy of the bound
// material; false (nothing written) for any other kind, a slot at or past
// the renderer's material count, or no material to copy.
bool ApplyMaterialPropertyValue(const BoundCurve& bound, float value);

struct AnimationQueueEntry
{
    int32_t playMode = 0;
    float fadeLength = 0.0f;
    AnimationState* state = nullptr;
};

class Animation : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()

    Animation(MemoryLabel label, ObjectCreationMode mode);
    ~Animation() override;

    ORVEX_DECLARE_CLASS(Animation, Behaviour)
    // The field renames of older data and the clip-change hook.
    static void InitializeClass();
    static void CleanupClass();

    enum DirtyBits : int32_t
    {
        kRebind = 1,
        kResort = 2,
    };
    static constexpr int kMaxActiveStates = 32;

    void AwakeAfterLoad(int32_t awakeMode) override;
    void CheckConsistency() override;
    void Deactivate(int32_t deactivationMode) override;
    void CleanupBeforeDestroy() override;
    void RegisterActive() override { AddToManager(); }
    void UnregisterActive() override { RemoveFromManager(); }

    // --- Component-level operations ---
    void SetClip(AnimationClip* clip) { m_Animation = clip; }
    AnimationClip* GetClip() const;
    bool GetPlayAutomatically() const { return m_PlayAutomatically; }
    void SetPlayAutomatically(bool play) { m_PlayAutomatically = play; }
    void SetAnimatePhysics(bool animatePhysics);
    bool GetAnimatePhysics() const { return m_AnimatePhysics; }
    // Culling type 1 follows the visibility of every Renderer on the game
    // object and below it (depth first) through their event listeners; 0
    // animates regardless. Other values are clamped (2 and 3 to 1).
    void SetCullingType(int32_t type);
    int32_t GetCullingType() const { return m_CullingType; }
    void SetVisible(bool visible);
    bool IsVisible() const { return m_Visible; }
    const std::vector<Renderer*>& GetCullingRenderers() const { return m_CullingRenderers; }
    // Drops the first occurrence (the last entry takes its place).
    void RemoveCullingRenderer(Renderer& renderer);
    int GetClipCount() const { return int(m_Animations.size()); }
    bool IsPlaying() const;
    bool IsPlaying(const CoreString& name) const;
    void Rewind();
    void SetWrapMode(int32_t mode);
    int32_t GetWrapMode() const { return m_WrapMode; }
    void Stop();
    void StopNamed(const CoreString& name);
    void RemoveClip(AnimationClip& clip);
    void RemoveClipNamed(const CoreString& name);
    AnimationClip* CheckLegacyClip(AnimationClip* clip);
    void AddToManager();
    void RemoveFromManager();
    bool IsInManager() const { return m_ManagerList >= 0; }

    // Adds a clip to m_Animations (in place of the entry whose clip has
    // that name) and a state named `name` for it (a state of that name is
    // replaced); null for a clip that is not legacy. With a frame range, a
    // loop frame or a name other than the clip's, the state plays a copy
    // the component makes and destroys with itself: the clip's frames
    // firstFrame .. lastFrame (at its sample rate) or all of it, with its
    // first keys repeated one frame after the end when asked.
    static constexpr int32_t kNoFirstFrame = std::numeric_limits<int32_t>::min();
    static constexpr int32_t kNoLastFrame = std::numeric_limits<int32_t>::max();
    AnimationState* AddClip(AnimationClip& clip, const CoreString& name, int32_t firstFrame = kNoFirstFrame,
                            int32_t lastFrame = kNoLastFrame, bool addLoopFrame = false);
    void SetClips(const dynamic_array<PPtr<AnimationClip>>& clips) { m_Animations = clips; }
    void BuildStates();
    AnimationState* GetState(const CoreString& name);
    const std::vector<AnimationState*>& GetStates() const { return m_States; }
    const std::vector<AnimationQueueEntry>& GetQueue() const { return m_Queue; }

    // --- Playback over the states ---
    void CrossFadeState(AnimationState& state, float fadeLength, int32_t playMode, bool stopQueued);
    void BlendState(AnimationState& state, float targetWeight, float fadeLength);
    void SynchronizeLayer(int32_t layer);
    void SyncLayer(int32_t layer);
    // Remaining play time of all states and of one layer.
    void GetRemainingPlayTime(int32_t layer, float& allStates, float& inLayer) const;
    AnimationState* CloneState(AnimationState& state);
    AnimationState* QueuePlay(AnimationState& state, float fadeLength, bool playNow, int32_t playMode);
    bool PlayDefault(int32_t playMode);
    // By name: false (and the error) when no state has the name.
    bool Play(const CoreString& name, int32_t playMode);
    bool CrossFade(const CoreString& name, float fadeLength, int32_t playMode);
    bool Blend(const CoreString& name, float targetWeight, float fadeLength);
    AnimationState* PlayQueued(const CoreString& name, float fadeLength, int32_t queueMode, int32_t playMode);

    // --- Update and sampling ---
    void UpdateAnimation(double time);
    void SampleInternal();
    void Sample();
    // Collects the keys of all states' clips, binds them below the game
    // object and gives every state its curve table.
    void RebuildBindings();
    // Hands one event to the delivery (the states call it while firing).
    void FireEvent(const AnimationEvent& event, AnimationState& state);

    // Binding output (tests and tools read it).
    const std::vector<BoundCurve>& GetBoundCurves() const { return m_BoundCurves; }
    const std::vector<Transform*>& GetAnimatedTransforms() const { return m_AnimatedTransforms; }
    int32_t GetTransformChangeMask() const { return m_TransformChangeMask; }
    // The change flags the last sampling queued on its transforms.
    int32_t GetQueuedChangeMask() const { return m_QueuedChangeMask; }
    int32_t GetActiveStateCount() const { return m_ActiveStateCount; }
    // Which blend the last sampling used: 1 masked, 2 general, 0 none.
    int32_t GetLastBlendPath() const { return m_LastBlendPath; }

    // The manager's intrusive list position (the manager keeps it).
    int32_t m_ManagerList = -1;
    Animation* m_ManagerPrev = nullptr;
    Animation* m_ManagerNext = nullptr;

private:
    friend class AnimationBindingBuilder;
    void DestroyStates();
    void SortStates();
    void ValidateBoundCurves();
    bool UpdateActiveStates();
    void BlendStates(bool masked);
    void ApplyAdditiveStates();
    void NotifyAnimatedTransforms();
    // Tells the components whose fields the blend pass wrote, then sets the
    // game objects' active states; both from copies of the pending lists, so
    // a script that destroys this component on either leaves nothing to read.
    void ApplyDeferredChanges();
    Transform* GetRootTransform() const;
    void ReportStateNotAttached(const AnimationState& state) const;
    void ReportStateNotFound(const CoreString& name) const;
    AnimationState* FindOrReport(const CoreString& name);
    bool HasState(const AnimationState& state) const;
    int32_t StateWrapMode(const AnimationClip& clip) const;
    // Follows the renderers of the hierarchy anew and recomputes visibility.
    void RebuildCullingRenderers();
    void ClearCullingRenderers();
    // Visible when any followed renderer was visible in the last culling.
    void RecomputeVisibility();
    static void OnRendererVisibilityChanged(void* userData, Object* renderer, int32_t eventKind);

    PPtr<AnimationClip> m_Animation;
    dynamic_array<PPtr<AnimationClip>> m_Animations{kMemAnimation};
    int32_t m_WrapMode = 0;
    bool m_PlayAutomatically = true;
    bool m_AnimatePhysics = false;
    int32_t m_CullingType = 0;

    std::vector<AnimationState*> m_States;
    std::vector<AnimationQueueEntry> m_Queue;
    std::vector<int32_t> m_SyncedLayers;
    std::vector<CurveBindingKey> m_BindingKeys;
    std::vector<BoundCurve> m_BoundCurves;
    std::vector<Transform*> m_AnimatedTransforms;
    AnimationState* m_ActiveStates[kMaxActiveStates] = {};
    std::vector<uint32_t> m_StateMasks;
    // The clips AddClip made, by instance id.
    std::vector<PPtr<AnimationClip>> m_OwnedClips;
    // Each carries this component's visibility listener.
    std::vector<Renderer*> m_CullingRenderers;
    // Transform instance id and active state of the game objects to set.
    std::vector<std::pair<int32_t, bool>> m_PendingActiveStates;
    // Instance ids of the components whose fields the blend pass wrote, one
    // per run of entries with the same component.
    std::vector<int32_t> m_PendingNotifies;
    int32_t m_ActiveStateCount = 0;
    int32_t m_TransformChangeMask = 0;
    int32_t m_QueuedChangeMask = 0;
    int32_t m_DirtyMask = 0;
    int32_t m_LastBlendPath = 0;
    bool m_Visible = false;
};

// The module-wide lists of playing components: the per-frame list and the
// fixed-step list. Registration appends; a component removed during a pass
// is not visited in it; one added during a pass waits for the next.
class AnimationManager
{
public:
    enum List
    {
        kFrameList = 0,
        kFixedList = 1,
    };
    void Append(Animation& animation, int list);
    void Remove(Animation& animation);
    // Every component of the list, in order, at `time`.
    void UpdateList(int list, double time);
    // The fixed-step list inside a fixed step, else the per-frame list, at
    // the time manager's current time.
    void Update();
    int Count(int list) const;

private:
    struct Ring
    {
        Animation* first = nullptr;
        Animation* last = nullptr;
    };
    void Link(Ring& ring, Animation& animation, int list);
    void Unlink(Ring& ring, Animation& animation);
    Ring m_Lists[2];
    // The components of the pass still to visit.
    Ring m_Pending;
};

AnimationManager& GetAnimationManager();
// Hook of player-loop slots 43 and 64.
void LegacyAnimationUpdateHook();
