/*
 * Plays legacy animation clips on a game object's hierarchy. The manager's pass calls
 * UpdateAnimation, which advances the states, starts queued ones and, when something contributes,
 * calls SampleInternal to blend the curves and write the results to Transforms, materials, fields
 * and active flags. Changes to the clip list set bits in m_DirtyMask, and the next sampling
 * rebuilds the tables or the order before it blends. Bound curves, state masks and each state's
 * curve table share one entry numbering, so they are rebuilt together. Changes that may call back
 * into the component wait until the pass has ended.
 */
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationEventDelivery.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/GenericAnimationBindings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <unordered_map>
#include <xxhash.h>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/AnimationBinding.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/Transform/TransformChangeMessages.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"

// Registered with the module's other classes (AnimationModule.cpp).
ORVEX_IMPLEMENT_UNLISTED_CLASS(Animation, 111, .initCallback = AnimationClassInitialize,
                               .cleanupCallback = AnimationClassCleanup)
IMPLEMENT_OBJECT_SERIALIZE(Animation)

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
constexpr uint32_t kBindingHashSeed = 0x8f37154bu;
constexpr float kActiveWeight = 0.0001f;
constexpr int32_t kPhysicsChange = 0x20;
// Just above kActiveWeight, so a state on its last sample still passes TakesPart but hardly
// disturbs others. Alone on a curve it counts in full: its 0.0001001 exceeds the 0.0001 bound in
// ComputeLayerWeights and is scaled up to 1.
constexpr float kFinalSampleWeight = 0.0001001f;

AnimationEventDelivery g_EventDelivery = nullptr;

double CurrentGlobalTime()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

// Higher layer first, then the name byte-wise descending (a name that
// extends another comes first).
bool StateSortsBefore(const AnimationState* a, const AnimationState* b)
{
    // Higher layers must come first because ComputeLayerWeights hands out weight from the front of
    // the list. The name only gives states of one layer a fixed order, for instance "walk" before
    // "idle".
    if (a->layer != b->layer)
        return a->layer > b->layer;
    const CoreString& x = a->name;
    const CoreString& y = b->name;
    const size_t common = std::min(x.size(), y.size());
    const int order = std::memcmp(x.c_str(), y.c_str(), common);
    if (order != 0)
        return order > 0;
    return x.size() > y.size();
}

// Chooses the states of the normal blend. Those of blend mode 1 are left to ApplyAdditiveStates. A
// weight of 0.0001 or less counts as silent, so a state fading in from 0 joins once it has risen
// above that.
bool TakesPart(const AnimationState& state)
{
    return state.clip != nullptr && state.IsEnabled() && state.weight > kActiveWeight && state.blendMode == 0;
}

// Tells whether a play request on the given layer affects this state: with the kPlayStopAll bit
// every state is affected, without it just those of the same layer.
bool InScope(const AnimationState& state, int32_t layer, int32_t playMode)
{
    return (playMode & kPlayStopAll) != 0 || state.layer == layer;
}

// Per-layer weight normalisation of the states contributing to one curve.
void ComputeLayerWeights(AnimationState* const* states, const bool* contributes, int count, float* weights)
{
    // The share that higher layers leave to lower ones. With a state of weight 0.25 on layer 1 and
    // one of weight 1 on layer 0, the first takes 0.25 and leaves 0.75, all of which the second
    // takes. The states of one layer must stand together, since a change of layer closes the
    // group.
    float remaining = 1.0f;
    int i = 0;
    while (i < count)
    {
        if (!contributes[i])
        {
            weights[i++] = 0.0f;
            continue;
        }
        // One group: contributing states of the same layer in a row.
        const int32_t layer = states[i]->layer;
        int end = i;
        float sum = 0.0f;
        for (int j = i; j < count; ++j)
        {
            if (!contributes[j])
                continue;
            if (states[j]->layer != layer)
                break;
            sum += states[j]->weight;
            // The group ends after its last contributing state. Non-contributors behind it are
            // left to the outer loop, which gives them 0.
            end = j + 1;
        }
        // Sums up to 1 are kept as they are and larger ones are scaled down: 0.5 and 1.5 in one
        // layer become 0.25 and 0.75, and the next line then leaves nothing for lower layers.
        const float scale = remaining / std::max(sum, 1.0f);
        for (int j = i; j < end; ++j)
            weights[j] = contributes[j] ? scale * states[j]->weight : 0.0f;
        remaining = std::max(remaining * (1.0f - sum), 0.0f);
        i = end;
    }
    float total = 0.0f;
    for (int j = 0; j < count; ++j)
        total += weights[j];
    // Makes the weights of one curve add up to 1, so a curve driven by a single state of weight
    // 0.25 still gets its full value and is not drawn towards zero. A total of 0.0001 or less
    // yields all zeros, which avoids dividing by almost nothing.
    const float normalise = total > 0.0001f ? 1.0f / total : 0.0f;
    for (int j = 0; j < count; ++j)
        weights[j] *= normalise;
}

Quaternionf EulerDegreesToQuaternion(const Vector3f& degrees)
{
    // The factor turns degrees into radians: 90 becomes about 1.5708.
    return EulerToQuaternion(degrees * 0.017453292f, 4);
}

Quaternionf NormalisedOrIdentity(const Quaternionf& q)
{
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // Written as a negated comparison so that a length that is not a number also ends in the
    // identity; a plain "less than" would let it through to the division.
    if (!(length >= 0.00001f))
        return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    return Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);
}

Quaternionf SampleRotation(int32_t kind, void* curve, float time)
{
    if (kind == kBindLocalEuler)
        return EulerDegreesToQuaternion(static_cast<AnimationCurveVec3*>(curve)->Evaluate(time));
    return static_cast<AnimationCurveQuat*>(curve)->Evaluate(time);
}

// The reference pose that the additive pass subtracts. Key 0 is read without a check, which holds
// because CurveIsUsable keeps empty curves out of the state tables.
Quaternionf FirstKeyRotation(int32_t kind, void* curve)
{
    if (kind == kBindLocalEuler)
        return EulerDegreesToQuaternion(static_cast<AnimationCurveVec3*>(curve)->GetKey(0).value);
    return static_cast<AnimationCurveQuat*>(curve)->GetKey(0).value;
}

bool IsTransformKind(int32_t kind)
{
    return kind >= kBindLocalPosition && kind <= kBindLocalEuler;
}

template<class Curve>
bool CurveIsUsable(const Curve& curve)
{
    // A curve that has no keys, or whose first or last key time is infinite or not a number, gets
    // no place in a state's table, so the state does not contribute to that entry. Keys between
    // the ends are not looked at.
    const int keys = curve.GetKeyCount();
    return keys != 0 && std::isfinite(curve.GetKey(0).time) && std::isfinite(curve.GetKey(keys - 1).time);
}
} // namespace

AnimationEventDelivery SetAnimationEventDelivery(AnimationEventDelivery delivery)
{
    // The former function is returned so that a caller can put it back. With null in place,
    // FireEvent drops its events.
    const AnimationEventDelivery previous = g_EventDelivery;
    g_EventDelivery = delivery;
    return previous;
}

// --- Binding keys ------------------------------------------------------------

uint32_t HashCurveBindingText(const char* text, size_t length)
{
    const uint32_t hash = XXH32(text, length, kBindingHashSeed);
    // Results 0 and 1 are moved to 2, so no text hashes to either of them. Texts may then share
    // the value 2, which does no harm because the key comparison also checks the texts.
    return hash <= 1u ? 2u : hash;
}

bool CurveBindingKey::operator==(const CurveBindingKey& other) const
{
    // The hashes come first because they settle most mismatches without touching the strings.
    // Equal hashes prove nothing, so both texts are compared too, and the script counts by
    // instance ID.
    return pathHash == other.pathHash && attributeHash == other.attributeHash && type == other.type &&
           path == other.path && attribute == other.attribute && script.GetInstanceID() == other.script.GetInstanceID();
}

CurveBindingKey MakeCurveBindingKey(const CoreString& path, const char* attribute, const RuntimeTypeRecord* type,
                                    PPtr<Object> script)
{
    CurveBindingKey key;
    key.path = path;
    key.attribute = attribute;
    key.type = type;
    key.script = script;
    key.pathHash = HashCurveBindingText(key.path.c_str(), key.path.size());
    key.attributeHash = HashCurveBindingText(key.attribute.c_str(), key.attribute.size());
    return key;
}

// Collects the keys of the states' clips (one per distinct key) and binds
// each state's curves to the key's entry.
class AnimationBindingBuilder
{
public:
    explicit AnimationBindingBuilder(std::vector<CurveBindingKey>& keys) : m_Keys(keys) {}

    // The keys by their two hashes; a hash match is confirmed on the texts.
    int Find(const CurveBindingKey& key) const
    {
        const auto [first, last] = m_Index.equal_range(Combined(key));
        for (auto it = first; it != last; ++it)
            if (m_Keys[it->second] == key)
                return it->second;
        return -1;
    }
    void Add(const CoreString& path, const char* attribute, const RuntimeTypeRecord* type,
             PPtr<Object> script = PPtr<Object>())
    {
        CurveBindingKey key = MakeCurveBindingKey(path, attribute, type, script);
        if (Find(key) >= 0)
            return;
        // The index holds positions and not addresses, so it stays valid when the key vector
        // grows. It must be filled before the push, while the size still equals the new key's
        // position.
        m_Index.emplace(Combined(key), int(m_Keys.size()));
        m_Keys.push_back(std::move(key));
    }
    // The Transform curve lists carry no attribute of their own, so the names are fixed here.
    // RebuildBindings uses the same names to choose a binding kind and again to look each curve
    // up; a name changed in one place alone would leave those curves unbound.
    void Collect(AnimationClip& clip)
    {
        const RuntimeTypeRecord* transform = &Transform::GetTypeStatic();
        for (const QuaternionCurve& entry : clip.m_RotationCurves)
            Add(entry.path, "m_LocalRotation", transform);
        for (const Vector3Curve& entry : clip.m_EulerCurves)
            Add(entry.path, "m_LocalEuler", transform);
        for (const Vector3Curve& entry : clip.m_PositionCurves)
            Add(entry.path, "m_LocalPosition", transform);
        for (const Vector3Curve& entry : clip.m_ScaleCurves)
            Add(entry.path, "m_LocalScale", transform);
        for (const FloatCurve& entry : clip.m_FloatCurves)
            Add(entry.path, entry.attribute.c_str(), entry.classID, entry.script);
    }

private:
    // Path hash in the upper 32 bits, attribute hash in the lower. Type and script are left out,
    // so keys that differ only in those share a value, and Find tells them apart by full
    // comparison.
    static uint64_t Combined(const CurveBindingKey& key) { return (uint64_t(key.pathHash) << 32) | key.attributeHash; }
    std::vector<CurveBindingKey>& m_Keys;
    std::unordered_multimap<uint64_t, int> m_Index;
};

// --- Component ---------------------------------------------------------------

Animation::Animation(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

// CleanupBeforeDestroy does the same two steps. Both leave their lists empty, so a second run
// finds nothing to do.
Animation::~Animation()
{
    ClearCullingRenderers();
    DestroyStates();
}

// The renames let data stored under the older field names reach the fields that Transfer asks for,
// so they have to be in place before an Animation is read. The two callbacks connect clip changes
// and event delivery to this component; CleanupClass takes both out again.
void Animation::InitializeClass()
{
    RegisterSerializedFieldRename("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    RegisterSerializedFieldRename("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
    SetClipChangedCallback(AnimationState::OnClipChanged);
    SetAnimationEventDelivery(FireAnimationEvent);
}

void Animation::CleanupClass()
{
    SetClipChangedCallback(nullptr);
    SetAnimationEventDelivery(nullptr);
}

template<class TransferFunction>
void Animation::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Animation, "m_Animation");
    transfer.Transfer(m_Animations, "m_Animations");
    transfer.Transfer(m_WrapMode, "m_WrapMode");
    transfer.Transfer(m_PlayAutomatically, "m_PlayAutomatically");
    transfer.Transfer(m_AnimatePhysics, "m_AnimatePhysics");
    if (transfer.IsOldVersion(2))
    {
        // Version 2 stored a flag in place of the culling type: true becomes type 1, false becomes
        // type 0.
        bool onlyIfVisible = false;
        transfer.Transfer(onlyIfVisible, "m_AnimateOnlyIfVisible");
        m_CullingType = onlyIfVisible ? 1 : 0;
    }
    transfer.Align();
    transfer.Transfer(m_CullingType, "m_CullingType");
    if constexpr (TransferFunction::IsReading())
        CheckConsistency();
}

// Brings stored values into the range the rest of the code expects. Culling types 2 and 3 are
// treated as 1 and anything else unknown as 0, the same mapping as in SetCullingType. An unknown
// wrap mode falls back to the default.
void Animation::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_CullingType == 2 || m_CullingType == 3)
        m_CullingType = 1;
    else if (m_CullingType != 0 && m_CullingType != 1)
        m_CullingType = 0;
    switch (m_WrapMode)
    {
    case kLegacyWrapDefault:
    case kLegacyWrapOnce:
    case kLegacyWrapRepeat:
    case kLegacyWrapPingPong:
    case kLegacyWrapClampForever:
        break;
    default:
        m_WrapMode = kLegacyWrapDefault;
    }
}

void Animation::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Without states there is nothing to cull yet. BuildStates collects the renderers itself when
    // it creates the first states, which PlayDefault below may trigger.
    if (m_CullingType == 1 && !m_States.empty())
        RebuildCullingRenderers();
    const GameObject* gameObject = GetGameObjectPtr();
    if (m_PlayAutomatically && gameObject != nullptr && gameObject->IsActive())
        PlayDefault(kPlayStopAll);
}

void Animation::Deactivate(int32_t deactivationMode)
{
    // The bound curves hold plain pointers into the hierarchy, which may change while the
    // component is inactive. They are dropped here, and the rebind bit makes the next sampling
    // look every target up again.
    Stop();
    m_BoundCurves.clear();
    m_DirtyMask |= kRebind;
    Super::Deactivate(deactivationMode);
}

// m_States owns the states; the queue and m_ActiveStates merely point at them. All are given up
// together, a count of 0 putting the old pointers in m_ActiveStates out of use.
void Animation::DestroyStates()
{
    for (AnimationState* state : m_States)
        delete state;
    m_States.clear();
    m_Queue.clear();
    m_ActiveStateCount = 0;
}

// The renderers' listeners and the manager's list both hold this object's address and have to let
// go before it is freed. The states are deleted before the owned clips because their tables point
// at curves inside those clips.
void Animation::CleanupBeforeDestroy()
{
    ClearCullingRenderers();
    DestroyStates();
    RemoveFromManager();
    for (const PPtr<AnimationClip>& owned : m_OwnedClips)
        if (AnimationClip* clip = owned)
            DestroyAndFreeObject(clip);
    m_OwnedClips.clear();
    Super::CleanupBeforeDestroy();
}

int32_t Animation::StateWrapMode(const AnimationClip& clip) const
{
    // The clip's own wrap mode, unless it leaves it to the component.
    return clip.m_WrapMode != kLegacyWrapDefault ? clip.m_WrapMode : m_WrapMode;
}

AnimationClip* Animation::GetClip() const
{
    return m_Animation;
}

// Passes a legacy clip through and turns others into null with a warning. A null clip comes back
// as null without one, so callers need just a single test.
AnimationClip* Animation::CheckLegacyClip(AnimationClip* clip)
{
    if (clip == nullptr || clip->IsLegacy())
        return clip;
    ORVEX_REPORT(kLogModeWarning, clip->GetInstanceID(),
                 "The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.",
                 clip->GetName(), GetName());
    return nullptr;
}

void Animation::SetAnimatePhysics(bool animatePhysics)
{
    m_AnimatePhysics = animatePhysics;
    // The flag selects the manager list, so a listed component has to change lists at once;
    // otherwise it would go on being updated in the wrong step. An unlisted one picks its list in
    // AddToManager.
    if (IsInManager())
    {
        GetAnimationManager().Remove(*this);
        GetAnimationManager().Append(*this,
                                     m_AnimatePhysics ? AnimationManager::kFixedList : AnimationManager::kFrameList);
    }
}

// Re-evaluates whether the component belongs in the manager at all, so it can be called after any
// change to what it tests. Since it unlinks first, a component that stays listed moves to the end
// of its list. Visibility matters only when the culling type is not 0.
void Animation::AddToManager()
{
    RemoveFromManager();
    const GameObject* gameObject = GetGameObjectPtr();
    if (!GetEnabled() || !(m_Visible || m_CullingType == 0) || gameObject == nullptr || !gameObject->IsActive() ||
        m_States.empty())
        return;
    GetAnimationManager().Append(*this, m_AnimatePhysics ? AnimationManager::kFixedList : AnimationManager::kFrameList);
}

void Animation::RemoveFromManager()
{
    if (IsInManager())
        GetAnimationManager().Remove(*this);
}

void Animation::SetCullingType(int32_t type)
{
    if (type == 2 || type == 3)
        type = 1;
    else if (type != 0 && type != 1)
        type = 0;
    // The listeners must go while the old type is still known. Leaving type 0 also takes the
    // component off the manager's list, and RebuildCullingRenderers puts it back if one of its
    // renderers is visible.
    if (m_CullingType == 1 && type != 1)
        ClearCullingRenderers();
    if (m_CullingType == 0 && type != 0)
        RemoveFromManager();
    // Stored before the calls below, because AddToManager reads it to decide whether visibility
    // matters.
    m_CullingType = type;
    if (type == 0)
        AddToManager();
    else if (!m_States.empty())
        RebuildCullingRenderers();
}

void Animation::SetVisible(bool visible)
{
    // Noted beforehand because AddToManager unlinks and relinks even a component that stays
    // listed. Without it, each visibility event would sample again instead of just the change from
    // unlisted to listed.
    const bool wasInManager = IsInManager();
    m_Visible = visible;
    AddToManager();
    // Becoming visible catches up at once.
    if (visible && !wasInManager && IsInManager())
        UpdateAnimation(CurrentGlobalTime());
}

void Animation::RebuildCullingRenderers()
{
    ClearCullingRenderers();
    const GameObject* gameObject = GetGameObjectPtr();
    Transform* root = gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
    const RuntimeTypeRecord& rendererType = Renderer::GetTypeStatic();
    // Depth first: a game object's renderers, then each child's subtree.
    std::vector<Transform*> pending;
    if (root != nullptr)
        pending.push_back(root);
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        if (const GameObject* owner = transform->GetGameObjectPtr())
            for (uint32_t i = 0; i < owner->GetComponentCount(); ++i)
            {
                Component* component = owner->GetComponentPtrAtIndex(i);
                if (component == nullptr || !component->IsDerivedFrom(rendererType))
                    continue;
                Renderer* renderer = static_cast<Renderer*>(component);
                renderer->AddEvent(OnRendererVisibilityChanged, this);
                m_CullingRenderers.push_back(renderer);
            }
        // Children are pushed last to first, so the stack yields them in their own order.
        for (uint32_t i = transform->GetChildrenCount(); i-- > 0;)
            pending.push_back(transform->GetChild(i));
    }
    // The events report only later changes, so the present state has to be read once from the
    // renderers just collected.
    RecomputeVisibility();
}

void Animation::ClearCullingRenderers()
{
    for (Renderer* renderer : m_CullingRenderers)
        renderer->RemoveEvent(OnRendererVisibilityChanged, this);
    m_CullingRenderers.clear();
}

// Fills the gap with the last element, which is cheap; the order of the renderers has no meaning.
// An unknown renderer is ignored.
void Animation::RemoveCullingRenderer(Renderer& renderer)
{
    auto found = std::find(m_CullingRenderers.begin(), m_CullingRenderers.end(), &renderer);
    if (found == m_CullingRenderers.end())
        return;
    *found = m_CullingRenderers.back();
    m_CullingRenderers.pop_back();
}

// One visible renderer is enough. An empty list counts as not visible, so a component of culling
// type 1 without renderers below it stays off the manager's list.
void Animation::RecomputeVisibility()
{
    bool visible = false;
    for (const Renderer* renderer : m_CullingRenderers)
        visible = visible || renderer->IsVisibleInScene();
    SetVisible(visible);
}

void Animation::OnRendererVisibilityChanged(void* userData, Object* renderer, int32_t eventKind)
{
    Animation& animation = *static_cast<Animation*>(userData);
    switch (eventKind)
    {
    case 0:
        // One renderer that became visible settles the question without asking the others.
        animation.SetVisible(true);
        break;
    case 1:
        // The others may still be visible, so all of them are asked again.
        animation.RecomputeVisibility();
        break;
    case kObjectEventWillDestroy:
        // The renderer's listener list goes with it.
        animation.RemoveCullingRenderer(*static_cast<Renderer*>(renderer));
        // Runs after the removal, so the renderer being destroyed is no longer asked.
        animation.RecomputeVisibility();
        break;
    default:
        break;
    }
}

bool Animation::IsPlaying() const
{
    for (const AnimationState* state : m_States)
        if (state->IsEnabled())
            return true;
    return false;
}

// A queued clone has a name of its own, so it is matched by the name of the state it was made
// from: asking for "walk" is true while only a clone of "walk" plays.
bool Animation::IsPlaying(const CoreString& name) const
{
    for (const AnimationState* state : m_States)
        if (state->IsEnabled() &&
            (state->name == name || (state->Has(AnimationState::IsClone) && state->parentName == name)))
            return true;
    return false;
}

void Animation::Rewind()
{
    for (AnimationState* state : m_States)
        state->SetTime(0.0f);
}

// Overrides the mode of every existing state, even where the clip names its own. The clip's mode
// still wins for states created later, through StateWrapMode.
void Animation::SetWrapMode(int32_t mode)
{
    m_WrapMode = mode;
    for (AnimationState* state : m_States)
        state->SetWrapMode(mode);
}

void Animation::Stop()
{
    for (AnimationState* state : m_States)
        state->Stop();
    m_Queue.clear();
}

void Animation::StopNamed(const CoreString& name)
{
    for (AnimationState* state : m_States)
    {
        // A clone answers to its source's name here, not to its own.
        const CoreString& match = state->Has(AnimationState::IsClone) ? state->parentName : state->name;
        if (match == name)
            state->Stop();
    }
    std::erase_if(m_Queue, [&](const AnimationQueueEntry& entry) { return entry.state->parentName == name; });
}

void Animation::RemoveClip(AnimationClip& clip)
{
    bool removed = false;
    // Walks backwards so that erasing does not shift the entries still to be visited. A clip
    // listed several times loses all its entries.
    for (size_t i = m_Animations.size(); i-- > 0;)
        if (static_cast<AnimationClip*>(m_Animations[i]) == &clip)
        {
            m_Animations.erase(m_Animations.begin() + i);
            removed = true;
        }
    if (!removed)
        return;
    for (size_t i = m_States.size(); i-- > 0;)
        if (m_States[i]->clip == &clip)
        {
            // The queue entry goes before its state is deleted, or it would point at freed memory.
            // Matching by clip also catches the clones made for queued playback.
            std::erase_if(m_Queue, [&](const AnimationQueueEntry& entry) { return entry.state == m_States[i]; });
            delete m_States[i];
            m_States.erase(m_States.begin() + i);
        }
    // A count of 0 makes UpdateActiveStates refresh its masks at the next sampling. Comparing
    // pointers would not be enough, since a new state may be allocated at a deleted one's address.
    m_ActiveStateCount = 0;
    m_DirtyMask |= kRebind;
}

// Works by name on both lists: clips by the clip's name, states by the state's name. If no clip
// matches, the states are left alone.
void Animation::RemoveClipNamed(const CoreString& name)
{
    bool removed = false;
    for (size_t i = m_Animations.size(); i-- > 0;)
    {
        AnimationClip* clip = m_Animations[i];
        if (clip != nullptr && name == clip->GetName())
        {
            m_Animations.erase(m_Animations.begin() + i);
            removed = true;
        }
    }
    if (!removed)
        return;
    for (size_t i = m_States.size(); i-- > 0;)
        if (m_States[i]->name == name)
        {
            std::erase_if(m_Queue, [&](const AnimationQueueEntry& entry) { return entry.state == m_States[i]; });
            delete m_States[i];
            m_States.erase(m_States.begin() + i);
        }
    m_ActiveStateCount = 0;
    m_DirtyMask |= kRebind;
}

// Adds a clip under a name, replacing a clip and a state that already have it. Returns null for a
// clip that is not legacy or when the copy cannot be created. Otherwise the returned state belongs
// to the component and lives until its clip is removed or replaced or the states are destroyed.
AnimationState* Animation::AddClip(AnimationClip& source, const CoreString& name, int32_t firstFrame,
                                   int32_t lastFrame, bool addLoopFrame)
{
    if (CheckLegacyClip(&source) == nullptr)
        return nullptr;
    // The listed clips need their states first: BuildStates does nothing once one state exists, so
    // with the new state in place the others would not be built.
    BuildStates();
    const bool ranged = firstFrame != kNoFirstFrame || lastFrame != kNoLastFrame;
    AnimationClip* clip = &source;
    // The source is used directly only when nothing about it changes. A new name, a frame range or
    // a loop frame calls for a copy, so the source asset stays untouched.
    if (addLoopFrame || ranged || name != source.GetName())
    {
        clip = static_cast<AnimationClip*>(
            Object::Produce(&AnimationClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        if (clip == nullptr)
            return nullptr;
        CopySerializedData(source, *clip);
        clip->SetName(name.c_str());
        if (addLoopFrame || ranged)
        {
            // Without a range the whole clip is taken.
            float start, stop;
            source.GetRange(start, stop);
            const float rate = source.GetFrameRate();
            if (ranged && rate > 0.0f)
            {
                // Frames become seconds through the clip's rate: frames 15 to 45 at 30 frames per
                // second select 0.5 to 1.5 seconds. With a rate of 0 or less the whole range found
                // above is kept, which avoids the division.
                start = float(firstFrame) / rate;
                stop = float(lastFrame) / rate;
            }
            // The copy brought all the source's curves with it; they are emptied before the
            // selected range is copied in.
            clip->ClearCurves();
            AnimationClip::CopyRange(source, *clip, start, stop, addLoopFrame);
        }
        // Copies made here belong to the component, and CleanupBeforeDestroy destroys them. A
        // source used directly is not listed and survives the component.
        m_OwnedClips.push_back(PPtr<AnimationClip>(clip));
    }
    bool replaced = false;
    // The first clip of that name is replaced in place, so the list keeps its order and does not
    // gain a second entry of the same name.
    for (PPtr<AnimationClip>& entry : m_Animations)
        if (AnimationClip* listed = entry; listed != nullptr && name == listed->GetName())
        {
            entry = PPtr<AnimationClip>(clip);
            replaced = true;
            break;
        }
    if (!replaced)
        m_Animations.push_back(PPtr<AnimationClip>(clip));
    for (size_t i = 0; i < m_States.size(); ++i)
        if (m_States[i]->name == name)
        {
            std::erase_if(m_Queue, [&](const AnimationQueueEntry& entry) { return entry.state == m_States[i]; });
            delete m_States[i];
            m_States.erase(m_States.begin() + i);
            break;
        }
    AnimationState* state = new AnimationState();
    state->Init(name, clip, CurrentGlobalTime(), StateWrapMode(*clip), false);
    m_States.push_back(state);
    m_ActiveStateCount = 0;
    m_DirtyMask |= kRebind | kResort;
    AddToManager();
    return state;
}

// Creates the states on first need, one for each distinct legacy clip listed. Null and non-legacy
// entries are skipped. Once a state exists the call returns at once, so the functions that need
// states can call it freely.
void Animation::BuildStates()
{
    if (!m_States.empty() || m_Animations.empty())
        return;
    m_States.reserve(m_Animations.size());
    for (const PPtr<AnimationClip>& entry : m_Animations)
    {
        AnimationClip* clip = CheckLegacyClip(entry);
        if (clip == nullptr)
            continue;
        // One state per distinct clip.
        bool seen = false;
        for (const AnimationState* state : m_States)
            seen = seen || state->clip == clip;
        if (seen)
            continue;
        AnimationState* state = new AnimationState();
        state->Init(CoreString(clip->GetName()), clip, CurrentGlobalTime(), StateWrapMode(*clip), false);
        m_States.push_back(state);
    }
    // Collects the renderers, and with them the visibility, before AddToManager below decides
    // whether the component is listed.
    if (m_CullingType == 1)
        RebuildCullingRenderers();
    m_DirtyMask |= kRebind | kResort;
    AddToManager();
}

// Returns the first state of that name, creating the states beforehand if there are none. Null
// means that no state has the name.
AnimationState* Animation::GetState(const CoreString& name)
{
    BuildStates();
    for (AnimationState* state : m_States)
        if (state->name == name)
            return state;
    return nullptr;
}

bool Animation::HasState(const AnimationState& state) const
{
    return std::find(m_States.begin(), m_States.end(), &state) != m_States.end();
}

void Animation::ReportStateNotAttached(const AnimationState& state) const
{
    ORVEX_REPORT(kLogModeError, GetInstanceID(),
                 "The animation state %s could not be played because it is not attached to the animation component!\n"
                 "You have to provide an animation state that is attached to the same animation component.",
                 state.name.c_str());
}

void Animation::ReportStateNotFound(const CoreString& name) const
{
    ORVEX_REPORT(kLogModeError, GetInstanceID(),
                 "The animation state %s could not be played because it couldn't be found!\nPlease attach an "
                 "animation clip with the name '%s' or call this function only for existing animations.",
                 name.c_str(), name.c_str());
}

AnimationState* Animation::FindOrReport(const CoreString& name)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
        ReportStateNotFound(name);
    return state;
}

// --- Playback ----------------------------------------------------------------

void Animation::CrossFadeState(AnimationState& played, float fadeLength, int32_t playMode, bool stopQueued)
{
    // Fades or cuts to one state and silences the others in scope. Fades of 0.001 seconds or less
    // count as a cut: the played state gets weight 1 at once and loses its fade flags, the others
    // stop at weight 0. States out of scope keep playing as they were.
    const int32_t layer = played.layer;
    for (AnimationState* state : m_States)
    {
        if (!InScope(*state, layer, playMode))
            continue;
        if (state == &played)
        {
            // Only a state that was not running takes the current time as its last update. One
            // already playing keeps its own, so playing it again does not disturb its advance.
            if (!state->IsEnabled())
                state->lastGlobalTime = CurrentGlobalTime();
            state->Set(AnimationState::Enabled, true);
            if (fadeLength > 0.001f)
                state->SetWeightTarget(1.0f, fadeLength, false);
            else
            {
                state->weight = 1.0f;
                state->flags &=
                    ~uint32_t(AnimationState::Fading | AnimationState::StopWhenFaded | AnimationState::EndFadeStarted);
            }
            state->fadeLength = fadeLength;
        }
        else if (fadeLength > 0.001f)
            state->SetWeightTarget(0.0f, fadeLength, true);
        else
        {
            state->Stop();
            state->weight = 0.0f;
        }
    }
    if (stopQueued)
    {
        // Queued clones in scope are cancelled too. They are just marked here; the next
        // UpdateAnimation deletes them in its walk over the states, so no state disappears from
        // m_States while a caller may still be going through it.
        std::erase_if(m_Queue,
                      [&](const AnimationQueueEntry& entry)
                      {
                          if (!InScope(*entry.state, layer, playMode))
                              return false;
                          entry.state->Stop();
                          entry.state->Set(AnimationState::DestroyWhenStopped | AnimationState::DestroyPending, true);
                          return true;
                      });
    }
    if (!HasState(played))
        ReportStateNotAttached(played);
}

// Changes the weight of one state and leaves the rest, including the queue, alone. Several states
// can so be blended at weights of the caller's choosing, which CrossFadeState would not allow
// within its scope.
void Animation::BlendState(AnimationState& state, float targetWeight, float fadeLength)
{
    if (!HasState(state))
    {
        ReportStateNotAttached(state);
        return;
    }
    if (!state.IsEnabled())
        state.lastGlobalTime = CurrentGlobalTime();
    state.Set(AnimationState::Enabled, true);
    state.SetWeightTarget(targetWeight, fadeLength, false);
    state.fadeLength = fadeLength;
}

void Animation::SyncLayer(int32_t layer)
{
    // The list stays sorted and free of duplicates: lower_bound finds either the layer itself or
    // the place to insert it. UpdateAnimation can so synchronise each layer once per update.
    auto at = std::lower_bound(m_SyncedLayers.begin(), m_SyncedLayers.end(), layer);
    if (at == m_SyncedLayers.end() || *at != layer)
        m_SyncedLayers.insert(at, layer);
}

void Animation::SynchronizeLayer(int32_t layer)
{
    // Brings the enabled states of a layer to one common phase, weighted by their weights. Take
    // two states of weight 0.5 and speed 1, of lengths 1 and 2, both at time 0.5: speedSum is 0.75
    // and timeSum 0.375. The first then gets speed 0.75 and time 0.375, the second speed 1.5 and
    // time 0.75, so both stand at 37.5 percent and reach their ends together.
    float total = 0.0f, speedSum = 0.0f, timeSum = 0.0f;
    for (const AnimationState* state : m_States)
    {
        // A state of no length takes no part (its normalised time has none).
        if (!state->IsEnabled() || state->layer != layer || !(state->rangeStop > 0.0f))
            continue;
        const float w = std::max(state->weight, 0.0f);
        total += w;
        speedSum += w * (state->speed / state->rangeStop);
        timeSum += w * (float(state->time) / state->rangeStop);
    }
    // With hardly any weight there is no meaningful average, so speeds and times stay as they are.
    if (!(total > 0.0001f))
        return;
    for (AnimationState* state : m_States)
    {
        if (!state->IsEnabled() || state->layer != layer || !(state->rangeStop > 0.0f))
            continue;
        state->effectiveSpeed = state->rangeStop * speedSum / total;
        state->time = state->rangeStop * timeSum / total;
        state->wrappedTime = WrapTime(float(state->time), state->rangeStart, state->rangeStop, state->wrapMode);
        // The time may have jumped, so the remembered place among the clip's events no longer fits
        // and has to be searched anew.
        state->SetEventPosition(AnimationState::EventSearchNeeded);
    }
}

// Finds the longest time left among the enabled states, once over all layers and once for the
// given one; queued playback waits for these values. Both start at 0, so a result is not negative
// and an idle component gives 0, which lets a queued state start at once.
void Animation::GetRemainingPlayTime(int32_t layer, float& allStates, float& inLayer) const
{
    allStates = inLayer = 0.0f;
    for (const AnimationState* state : m_States)
    {
        if (!state->IsEnabled())
            continue;
        const bool mine = state->layer == layer;
        // Modes other than default and once have no end of their own, so the wait becomes
        // infinite: a queued state behind a looping one starts only after that one has been
        // stopped.
        if (state->wrapMode != kLegacyWrapDefault && state->wrapMode != kLegacyWrapOnce)
        {
            allStates = kInfinity;
            if (mine)
                inLayer = kInfinity;
            continue;
        }
        const float remaining = state->rangeStop - float(state->time);
        allStates = std::max(allStates, remaining);
        if (mine)
            inLayer = std::max(inLayer, remaining);
    }
}

// Makes a second state for the same clip, so that a state can be queued behind itself. Returns
// null when the source is not attached to this component.
AnimationState* Animation::CloneState(AnimationState& source)
{
    BuildStates();
    if (!HasState(source))
        return nullptr;
    AnimationState* clone = new AnimationState();
    clone->Init(source.name + " - Queued Clone", source.clip, CurrentGlobalTime(), source.wrapMode, true);
    clone->name = source.name + " - Queued Clone";
    clone->parentName = source.name;
    clone->layer = source.layer;
    // The source's table is borrowed, and the OwnsCurves flag is not set here. The rebind
    // requested below gives the clone a table of its own before it is sampled.
    clone->curves = source.curves;
    clone->dirtyMask = 0;
    m_States.push_back(clone);
    m_DirtyMask |= kRebind;
    return clone;
}

AnimationState* Animation::QueuePlay(AnimationState& state, float fadeLength, bool playNow, int32_t playMode)
{
    AnimationState* clone = CloneState(state);
    if (clone == nullptr)
    {
        ReportStateNotAttached(state);
        return nullptr;
    }
    // A clone exists for one playback only, so it is marked to be destroyed when it stops.
    clone->Set(AnimationState::DestroyWhenStopped, true);
    if (playNow)
        CrossFadeState(*clone, fadeLength, playMode, true);
    else
        m_Queue.push_back(AnimationQueueEntry{playMode, fadeLength, clone});
    return clone;
}

bool Animation::PlayDefault(int32_t playMode)
{
    // The default is found by its clip and not by a name. A missing default clip fails silently,
    // while one that has no state is logged.
    AnimationClip* clip = m_Animation;
    if (clip == nullptr)
        return false;
    BuildStates();
    for (AnimationState* state : m_States)
    {
        if (state->clip != clip)
            continue;
        if (playMode == 1)
            QueuePlay(*state, 0.0f, false, kPlayStopSameLayer);
        else
            CrossFadeState(*state, 0.0f, playMode, true);
        return true;
    }
    ORVEX_REPORT(kLogModeLog, GetInstanceID(), "Default clip could not be found in attached animations list.");
    return false;
}

bool Animation::Play(const CoreString& name, int32_t playMode)
{
    AnimationState* state = FindOrReport(name);
    if (state == nullptr)
        return false;
    // Mode 1 cuts nothing off: it queues a clone without a fade, which starts when the state's
    // layer has played out. Other modes replace the playing states at once.
    if (playMode == 1)
        QueuePlay(*state, 0.0f, false, kPlayStopSameLayer);
    else
        CrossFadeState(*state, 0.0f, playMode, true);
    return true;
}

bool Animation::CrossFade(const CoreString& name, float fadeLength, int32_t playMode)
{
    AnimationState* state = FindOrReport(name);
    if (state != nullptr)
        CrossFadeState(*state, fadeLength, playMode, true);
    return state != nullptr;
}

bool Animation::Blend(const CoreString& name, float targetWeight, float fadeLength)
{
    AnimationState* state = FindOrReport(name);
    if (state != nullptr)
        BlendState(*state, targetWeight, fadeLength);
    return state != nullptr;
}

AnimationState* Animation::PlayQueued(const CoreString& name, float fadeLength, int32_t queueMode, int32_t playMode)
{
    AnimationState* state = FindOrReport(name);
    // A queue mode of 0 waits for the playing states to run out; any other value starts the clone
    // immediately.
    return state != nullptr ? QueuePlay(*state, fadeLength, queueMode != 0, playMode) : nullptr;
}

void Animation::FireEvent(const AnimationEvent& event, AnimationState& state)
{
    if (g_EventDelivery != nullptr)
        g_EventDelivery(event, *this, state);
}

// --- Update ------------------------------------------------------------------

void Animation::UpdateAnimation(double time)
{
    // Synchronised first, so that the states advance below from the common phase and with the
    // matched speeds.
    for (int32_t layer : m_SyncedLayers)
        SynchronizeLayer(layer);

    bool sampleNeeded = false;
    std::vector<AnimationState*> finalSamples;
    for (size_t i = 0; i < m_States.size();)
    {
        AnimationState* state = m_States[i];
        // A state whose update returns true is sampled one last time below, so the hierarchy ends
        // in its final pose. One about to be destroyed is left out, because it is deleted a few
        // lines further on.
        if (state->IsEnabled() && state->UpdateAnimation(time, *this) && !state->Has(AnimationState::DestroyPending))
            finalSamples.push_back(state);
        sampleNeeded = sampleNeeded || TakesPart(*state);
        m_DirtyMask |= state->dirtyMask;
        state->dirtyMask = 0;
        if (state->Has(AnimationState::DestroyPending))
        {
            // Queue and final samples hold plain pointers and must forget the state before it is
            // deleted. The index is not advanced afterwards, since the erase moved the next state
            // into its place.
            std::erase_if(m_Queue, [&](const AnimationQueueEntry& entry) { return entry.state == state; });
            std::erase(finalSamples, state);
            delete state;
            m_States.erase(m_States.begin() + i);
            m_DirtyMask |= kRebind;
            m_ActiveStateCount = 0;
            continue;
        }
        ++i;
    }

    // Negative means not computed yet, which works because GetRemainingPlayTime does not return
    // less than 0. The values are kept while consecutive entries share a layer.
    float allTime = -1.0f, layerTime = -1.0f;
    int32_t computedLayer = 0;
    for (size_t i = 0; i < m_Queue.size();)
    {
        // Taken as a copy, because the element is erased before the state is started.
        const AnimationQueueEntry entry = m_Queue[i];
        const int32_t layer = entry.state->layer;
        if (allTime < 0.0f || layerTime < 0.0f || layer != computedLayer)
        {
            GetRemainingPlayTime(layer, allTime, layerTime);
            computedLayer = layer;
        }
        const float reference = (entry.playMode & kPlayStopAll) != 0 ? allTime : layerTime;
        // Starts a state early enough for its fade to end with the playing one: with a fade of 0.3
        // it begins once 0.3 seconds or less remain. A fade of 0 waits for the very end.
        if (entry.fadeLength >= reference)
        {
            m_Queue.erase(m_Queue.begin() + i);
            // The last argument is false so that the entries still waiting stay queued behind this
            // one.
            CrossFadeState(*entry.state, entry.fadeLength, entry.playMode, false);
            // The state just started has changed the remaining times. Computed anew, they make a
            // second entry in the same scope wait for the first instead of starting along with it.
            allTime = layerTime = -1.0f;
            sampleNeeded = true;
            continue;
        }
        ++i;
    }

    if (!finalSamples.empty())
    {
        for (AnimationState* state : finalSamples)
        {
            // Puts the stopping position in place for the sampling and switches the state back on
            // at a tiny weight. The loop after SampleInternal undoes each of these changes, so the
            // state ends up disabled with its former weight and time.
            std::swap(state->wrappedTime, state->stoppedWrappedTime);
            state->savedWeight = state->weight;
            state->weight = kFinalSampleWeight;
            state->Set(AnimationState::Enabled, true);
        }
        // This one sampling also covers the states that are still playing, hence no second one
        // below.
        SampleInternal();
        for (AnimationState* state : finalSamples)
        {
            std::swap(state->wrappedTime, state->stoppedWrappedTime);
            state->weight = state->savedWeight;
            state->Set(AnimationState::Enabled, false);
        }
    }
    else if (sampleNeeded)
        SampleInternal();
}

// Applies the present times and weights without advancing anything, starting queued states or
// firing events. Changes flagged on the states are gathered first, as in UpdateAnimation, so that
// a needed rebind is not missed.
void Animation::Sample()
{
    bool any = false;
    for (AnimationState* state : m_States)
    {
        any = any || TakesPart(*state);
        m_DirtyMask |= state->dirtyMask;
        state->dirtyMask = 0;
    }
    if (any)
        SampleInternal();
}

void Animation::SortStates()
{
    // A stable sort, so states of equal layer and name keep their order.
    std::stable_sort(m_States.begin(), m_States.end(), StateSortsBefore);
}

// --- Binding -----------------------------------------------------------------

int32_t BindMaterialAttribute(const char* attribute, size_t length, BoundCurve& bound)
{
    // Splits a material curve's attribute into material index, property name and component.
    // "[2]._Color.g" gives index 2, property "_Color" and component 1; "_Color.g" means the same
    // on material 0. Text without a dot after the index names a plain float. These defaults are
    // set first, so an attribute that cannot be read leaves defined values behind.
    bound.materialIndex = 0;
    bound.propertyName = -1;
    bound.component = 0;
    const char* end = attribute + length;
    const char* part = attribute;
    int32_t materialIndex = 0;
    if (length > 0 && attribute[0] == '[')
    {
        // The digits after "[" up to the first non-digit, saturating.
        for (const char* c = attribute + 1; c < end && *c >= '0' && *c <= '9'; ++c)
        {
            const int32_t digit = *c - '0';
            // Tested before multiplying, as signed overflow is undefined. An oversized index stays
            // at the largest value, and ApplyMaterialPropertyValue then rejects it as beyond the
            // renderer's materials.
            materialIndex = materialIndex > (std::numeric_limits<int32_t>::max() - digit) / 10
                                ? std::numeric_limits<int32_t>::max()
                                : materialIndex * 10 + digit;
        }
        const char* dot = std::find(attribute, end, '.');
        if (dot == end)
            return kUnbound;
        part = dot + 1;
    }
    const char* dot = std::find(part, end, '.');
    int32_t kind = kUnbound;
    int32_t component = 0;
    const char last = length > 0 ? end[-1] : '\0';
    if (dot == end)
        kind = kBindMaterialFloat;
    else
    {
        // The character after the first dot decides the kind; a trailing dot gives a null
        // character and so no binding.
        const char selector = dot + 1 < end ? dot[1] : '\0';
        switch (selector)
        {
        case 'x':
            kind = kBindMaterialComponent, component = 0;
            break;
        case 'y':
        case 'g':
            kind = kBindMaterialComponent, component = 1;
            break;
        case 'z':
        case 'b':
            kind = kBindMaterialComponent, component = 2;
            break;
        case 'w':
        case 'a':
            kind = kBindMaterialComponent, component = 3;
            break;
        case 'r':
            // Unlike the other letters, "r" is accepted only as the last character, so a longer
            // word that begins with it is not taken for the red component.
            if (dot + 2 == end)
                kind = kBindMaterialComponent, component = 0;
            break;
        case 's':
            // Scale uses components 0 and 1, offset 2 and 3, chosen by the last character:
            // "_MainTex.sx" gives 0 and "_MainTex.oy" gives 3.
            kind = kBindMaterialScaleOffset, component = last == 'x' ? 0 : 1;
            break;
        case 'o':
            kind = kBindMaterialScaleOffset, component = last == 'x' ? 2 : 3;
            break;
        default:
            break;
        }
    }
    if (kind == kUnbound)
        return kUnbound;
    const std::string name(part, dot);
    bound.materialIndex = materialIndex;
    bound.propertyName = GetPropertyNameId(name.c_str());
    bound.component = component;
    return kind;
}

// Returns false when the entry is not a plain material property or cannot be written, and
// BlendStates then turns to the generic setter. Entries with a custom binding take that way even
// if their kind number lies in the material range.
bool ApplyMaterialPropertyValue(const BoundCurve& bound, float value)
{
    if (bound.kind < kBindMaterialFloat || bound.kind > kBindMaterialScaleOffset ||
        bound.property.customBinding != nullptr || bound.property.target == nullptr)
        return false;
    Renderer* renderer = dynamic_cast<Renderer*>(bound.property.target);
    // The number of materials can change after binding, so the index is checked at each write.
    if (renderer == nullptr || bound.materialIndex >= renderer->GetMaterialCount())
        return false;
    // Sampling runs outside play mode too (a clip sampled by script): the
    // renderer's own copy is made without the edit-mode warning.
    Material* material = renderer->InstantiateMaterial(bound.materialIndex, true);
    if (material == nullptr)
        return false;
    if (bound.kind == kBindMaterialFloat)
        material->SetFloat(bound.propertyName, value);
    else if (bound.kind == kBindMaterialScaleOffset)
        material->SetTextureScaleOffsetComponent(bound.propertyName, bound.component, value);
    else
        material->SetColorComponent(bound.propertyName, bound.component, value);
    return true;
}

Transform* Animation::GetRootTransform() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<Transform*>(gameObject->QueryComponentByType(Transform::GetTypeStatic()));
}

// Detects targets that were destroyed since binding. The stored address is only compared with what
// the instance ID now resolves to and is not followed, so a stale pointer does no harm. A single
// mismatch drops all bindings and asks for a rebuild.
void Animation::ValidateBoundCurves()
{
    for (const BoundCurve& bound : m_BoundCurves)
    {
        if (bound.kind == kUnbound)
            continue;
        const Object* target = bound.property.target != nullptr ? bound.property.target : bound.target;
        if (FindObjectInInstanceIDMap(bound.targetInstanceID) != target)
        {
            m_BoundCurves.clear();
            m_DirtyMask |= kRebind;
            return;
        }
    }
}

// Rebuilds everything that depends on the entry numbering in three steps: gather the distinct keys
// of all clips, bind each key to a target in the hierarchy, then fill one curve table per state.
// Keys without a target get no entry, so the sampling spends no time on them.
void Animation::RebuildBindings()
{
    m_BindingKeys.clear();
    m_BoundCurves.clear();
    m_AnimatedTransforms.clear();
    m_TransformChangeMask = 0;
    AnimationBindingBuilder builder(m_BindingKeys);
    for (AnimationState* state : m_States)
        if (state->clip != nullptr)
            builder.Collect(*state->clip);

    // Bind each key, then keep only the entries that bound.
    Transform* root = GetRootTransform();
    // Maps a key's position to its entry in m_BoundCurves, or -1 when it did not bind. The two
    // numberings drift apart as soon as one key is skipped.
    std::vector<int32_t> entryOfKey(m_BindingKeys.size(), -1);
    std::vector<Transform*> marked;
    const RuntimeTypeRecord* transformType = &Transform::GetTypeStatic();
    for (size_t i = 0; i < m_BindingKeys.size(); ++i)
    {
        const CurveBindingKey& key = m_BindingKeys[i];
        const bool activeState = key.type == &GameObject::GetTypeStatic() && key.attribute == "m_IsActive";
        if (root == nullptr || key.type == nullptr)
            continue;
        // An empty path means the component's own Transform. A path that leads nowhere is skipped
        // without a message.
        Transform* target = key.path.empty() ? root : root->Find(key.path.c_str(), false);
        if (target == nullptr)
            continue;
        BoundCurve bound;
        bound.target = target;
        bound.targetInstanceID = target->GetInstanceID();
        if (!activeState && key.type != transformType)
        {
            // A property of one of the materials of the game object's
            // renderer, or any other class's property through the generic
            // binding cache; the Transform's own fields go through its
            // setters only, and a game object has no other property.
            GameObject* owner = target->GetGameObjectPtr();
            if (owner == nullptr || key.type == &GameObject::GetTypeStatic())
                continue;
            if (key.type == &Material::GetTypeStatic())
            {
                bound.property.target = owner->QueryComponentByType(Renderer::GetTypeStatic());
                if (bound.property.target == nullptr)
                    continue;
                bound.kind = BindMaterialAttribute(key.attribute.c_str(), key.attribute.size(), bound);
            }
            else
            {
                // Reference fields take object reference curves, which the
                // component does not play: a float curve binds only "float"
                // and "bool" values.
                const GenericBinding binding = CreateGenericBinding(key.path.c_str(), key.type->persistentTypeID,
                                                                    key.script, key.attribute.c_str(), false);
                if (GetGenericBindingCache().Bind(binding, *owner, bound.property) == nullptr ||
                    bound.property.target == nullptr)
                    continue;
                bound.kind = bound.property.bindingKind;
            }
            if (bound.kind == kUnbound)
                continue;
            // ValidateBoundCurves compares the ID with the property's own target where there is
            // one, so the Transform's ID set above has to be replaced.
            bound.targetInstanceID = bound.property.target->GetInstanceID();
            entryOfKey[i] = int32_t(m_BoundCurves.size());
            m_BoundCurves.push_back(bound);
            continue;
        }
        if (activeState)
        {
            // The game object of the Transform the path names.
            bound.kind = kBindGameObjectActive;
            entryOfKey[i] = int32_t(m_BoundCurves.size());
            m_BoundCurves.push_back(bound);
            continue;
        }
        const char* attribute = key.attribute.c_str();
        int32_t change = 0;
        if (key.attribute == "m_LocalPosition")
            bound.kind = kBindLocalPosition, change = kTransformChangedPosition;
        else if (key.attribute == "m_LocalRotation")
            bound.kind = kBindLocalRotation, change = kTransformChangedRotation;
        else if (key.attribute == "m_LocalScale")
            bound.kind = kBindLocalScale, change = kTransformChangedScale;
        else if (key.attribute == "m_LocalEuler")
            bound.kind = kBindLocalEuler, change = kTransformChangedRotation;
        (void)attribute;
        if (bound.kind == kUnbound)
            continue;
        entryOfKey[i] = int32_t(m_BoundCurves.size());
        m_BoundCurves.push_back(bound);
        m_TransformChangeMask |= change;
        // Several channels of one Transform are usual, so each Transform is marked once.
        if (std::find(marked.begin(), marked.end(), target) == marked.end())
            marked.push_back(target);
    }
    // The topmost marked transforms.
    for (Transform* transform : marked)
    {
        bool covered = false;
        for (Transform* other : marked)
            covered = covered || (other != transform && transform->IsChildOf(*other));
        if (!covered)
            m_AnimatedTransforms.push_back(transform);
    }

    // Every state gets a table of its own.
    for (AnimationState* state : m_States)
    {
        // Only a table the state owns is freed. A clone's borrowed one still belongs to its
        // source.
        if (state->Has(AnimationState::OwnsCurves))
            delete[] state->curves;
        // The trailing parentheses set all entries to null, which means that the state has no
        // curve there. The entries point at curves inside the clip and own nothing, so those
        // curves must stay in place until the next rebind.
        state->curves = m_BoundCurves.empty() ? nullptr : new void*[m_BoundCurves.size()]();
        state->Set(AnimationState::OwnsCurves, state->curves != nullptr);
        if (state->clip == nullptr || state->curves == nullptr)
            continue;
        AnimationClip& clip = *state->clip;
        // A curve goes only to a binding of its own value type: a float
        // curve naming a Transform channel binds nothing.
        auto bind = [&](auto& curve, const CoreString& path, const char* attribute, const RuntimeTypeRecord* type,
                        int32_t kind, PPtr<Object> script = PPtr<Object>())
        {
            if (!CurveIsUsable(curve))
                return;
            const int key = builder.Find(MakeCurveBindingKey(path, attribute, type, script));
            if (key < 0 || entryOfKey[key] < 0)
                return;
            const BoundCurve& bound = m_BoundCurves[entryOfKey[key]];
            // Transform curves must match the exact kind. Float curves come with kUnbound and fit
            // any entry except a Transform channel. The blending casts the untyped pointer by the
            // entry's kind, so a mismatch let through here would be read as the wrong curve type.
            if (kind != kUnbound ? bound.kind != kind : IsTransformKind(bound.kind))
                return;
            // A state can be limited to part of the hierarchy. The limit is applied by leaving out
            // its curves, and only for Transform channels.
            if (IsTransformKind(bound.kind) && !state->ShouldMixTransform(*bound.target))
                return;
            state->curves[entryOfKey[key]] = &curve;
        };
        for (QuaternionCurve& entry : clip.m_RotationCurves)
            bind(entry.curve, entry.path, "m_LocalRotation", transformType, kBindLocalRotation);
        for (Vector3Curve& entry : clip.m_EulerCurves)
            bind(entry.curve, entry.path, "m_LocalEuler", transformType, kBindLocalEuler);
        for (Vector3Curve& entry : clip.m_PositionCurves)
            bind(entry.curve, entry.path, "m_LocalPosition", transformType, kBindLocalPosition);
        for (Vector3Curve& entry : clip.m_ScaleCurves)
            bind(entry.curve, entry.path, "m_LocalScale", transformType, kBindLocalScale);
        for (FloatCurve& entry : clip.m_FloatCurves)
            bind(entry.curve, entry.path, entry.attribute.c_str(), entry.classID, kUnbound, entry.script);
    }
    // Old masks refer to the former numbering. SampleInternal also sets the active count to 0
    // after this, so they are computed afresh.
    m_StateMasks.assign(m_BoundCurves.size(), 0u);
}

// --- Sampling ----------------------------------------------------------------

void Animation::SampleInternal()
{
    // Comes first because a lost target sets the rebind bit tested next. Sorting must in turn
    // precede the blending, which expects higher layers in front. Sorting after a rebind is
    // harmless, as each state carries its own table with it.
    ValidateBoundCurves();
    if ((m_DirtyMask & kRebind) != 0)
    {
        RebuildBindings();
        m_DirtyMask &= ~kRebind;
        m_ActiveStateCount = 0;
    }
    if ((m_DirtyMask & kResort) != 0)
    {
        SortStates();
        m_DirtyMask &= ~kResort;
        m_ActiveStateCount = 0;
    }
    m_LastBlendPath = 0;
    if (m_BoundCurves.empty())
        return;
    if (UpdateActiveStates())
    {
        // With no state in the normal blend the pass writes nothing, but additive states may still
        // act on the present pose.
        if (m_ActiveStateCount > 0)
            BlendStates(true);
    }
    else
        BlendStates(false);
    // Must follow the blending, because it reads the Transforms' values back and adds to them.
    ApplyAdditiveStates();
    NotifyAnimatedTransforms();
    ApplyDeferredChanges();
}

void Animation::ApplyDeferredChanges()
{
    std::vector<int32_t> notifies;
    // The lists are moved to local ones first: notifying or switching an object off can run code
    // that samples again and adds to the members during these loops.
    notifies.swap(m_PendingNotifies);
    std::vector<std::pair<int32_t, bool>> pending;
    pending.swap(m_PendingActiveStates);
    // Animation changed their properties: each is told once after the pass.
    for (const int32_t instanceID : notifies)
        if (Object* target = FindObjectInInstanceIDMap(instanceID))
            NotifyAnimatedTarget(*target);
    for (const auto& [transformID, active] : pending)
    {
        // Looked up again by ID, as an earlier notification or activation may have destroyed the
        // object.
        Transform* transform = dynamic_cast<Transform*>(FindObjectInInstanceIDMap(transformID));
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        if (gameObject != nullptr && gameObject->IsSelfActive() != active)
            gameObject->SetActive(active);
    }
}

// Gathers the contributing states and works out, for each entry, which of them have a curve there.
// Returns false when more than kMaxActiveStates take part, and the caller then blends without
// masks. The masks have 32 bits, so that limit cannot exceed 32.
bool Animation::UpdateActiveStates()
{
    int count = 0;
    bool changed = false;
    size_t i = 0;
    for (; i < m_States.size() && count < kMaxActiveStates; ++i)
    {
        AnimationState* state = m_States[i];
        if (!TakesPart(*state))
            continue;
        changed = changed || m_ActiveStates[count] != state;
        m_ActiveStates[count++] = state;
    }
    for (; i < m_States.size(); ++i)
        if (TakesPart(*m_States[i]))
            return false;
    // Masks depend on which states are active and not on their weights, so they are kept from one
    // sampling to the next while the set stays the same.
    if (changed || count != m_ActiveStateCount)
    {
        m_ActiveStateCount = count;
        for (size_t entry = 0; entry < m_BoundCurves.size(); ++entry)
        {
            uint32_t mask = 0;
            // Bit s stands for m_ActiveStates[s]. With curves in states 0 and 2 the mask is 5.
            for (int s = 0; s < count; ++s)
                if (m_ActiveStates[s]->curves != nullptr && m_ActiveStates[s]->curves[entry] != nullptr)
                    mask |= 1u << s;
            m_StateMasks[entry] = mask;
        }
    }
    return true;
}

void Animation::BlendStates(bool masked)
{
    // Works entry by entry: find the contributing states, turn their weights into shares, then
    // write the weighted sum. The masked way uses the prepared bits and the short active list, the
    // other tests every state for every entry.
    m_LastBlendPath = masked ? 1 : 2;
    AnimationState* const* states = masked ? m_ActiveStates : m_States.data();
    const int count = masked ? m_ActiveStateCount : int(m_States.size());
    // Bytes are used because std::vector<bool> packs its bits and cannot hand out the bool array
    // that ComputeLayerWeights takes.
    std::vector<uint8_t> contributesStore(count);
    std::vector<float> weights(count);
    bool* contributes = reinterpret_cast<bool*>(contributesStore.data());
    uint32_t previousMask = 0;
    bool weightsValid = false;
    for (size_t entry = 0; entry < m_BoundCurves.size(); ++entry)
    {
        const BoundCurve& bound = m_BoundCurves[entry];
        if (bound.kind == kUnbound)
            continue;
        bool any = false;
        if (masked)
        {
            const uint32_t mask = m_StateMasks[entry];
            if (mask == 0)
                continue;
            // Neighbouring entries often come from the same states. Equal masks give equal shares,
            // since no weight changes during the pass, so the shares are computed again only when
            // the mask differs.
            if (!weightsValid || mask != previousMask)
            {
                for (int s = 0; s < count; ++s)
                    contributes[s] = (mask & (1u << s)) != 0;
                ComputeLayerWeights(states, contributes, count, weights.data());
                previousMask = mask;
                weightsValid = true;
            }
            any = true;
        }
        else
        {
            for (int s = 0; s < count; ++s)
                contributes[s] =
                    TakesPart(*states[s]) && states[s]->curves != nullptr && states[s]->curves[entry] != nullptr;
            ComputeLayerWeights(states, contributes, count, weights.data());
            for (int s = 0; s < count; ++s)
                any = any || (contributes[s] && weights[s] > kActiveWeight);
        }
        if (!any)
            continue;
        if (bound.kind == kBindLocalPosition || bound.kind == kBindLocalScale)
        {
            Vector3f sum(0.0f, 0.0f, 0.0f);
            for (int s = 0; s < count; ++s)
                if (contributes[s])
                    sum +=
                        static_cast<AnimationCurveVec3*>(states[s]->curves[entry])->Evaluate(states[s]->wrappedTime) *
                        weights[s];
            if (bound.kind == kBindLocalPosition)
                bound.target->SetLocalPositionWithoutNotification(sum);
            else
                bound.target->SetLocalScaleWithoutNotification(sum);
        }
        else if (bound.kind == kBindGameObjectActive || bound.kind == kBindFloatField || bound.kind == kBindBoolField ||
                 bound.kind >= kBindMaterialFloat)
        {
            // Booleans are blended as numbers too. The active flag counts as on when the sum is
            // farther than 0.001 from zero.
            float sum = 0.0f;
            for (int s = 0; s < count; ++s)
                if (contributes[s])
                    sum += static_cast<AnimationCurve*>(states[s]->curves[entry])->Evaluate(states[s]->wrappedTime) *
                           weights[s];
            // The active state is set after the pass: a game object
            // switched off may stop this very component.
            if (bound.kind == kBindGameObjectActive)
                m_PendingActiveStates.push_back({bound.target->GetInstanceID(), std::fabs(sum) > 0.001f});
            else if (!ApplyMaterialPropertyValue(bound, sum))
            {
                SetBoundCurveFloatValue(bound.property, sum);
                // Fields are told of the change after the pass, once for each
                // run of entries writing the same component.
                if ((bound.kind == kBindFloatField || bound.kind == kBindBoolField) &&
                    (m_PendingNotifies.empty() || m_PendingNotifies.back() != bound.targetInstanceID))
                    m_PendingNotifies.push_back(bound.targetInstanceID);
            }
        }
        else
        {
            Quaternionf sum(0.0f, 0.0f, 0.0f, 0.0f);
            for (int s = 0; s < count; ++s)
            {
                if (!contributes[s])
                    continue;
                const Quaternionf q = SampleRotation(bound.kind, states[s]->curves[entry], states[s]->wrappedTime);
                // A quaternion and its negative describe the same rotation, so each is added with
                // the sign that points along the sum so far. Without this, (0,0,0,1) and
                // (0,0,0,-1) at weight 0.5 would cancel to zero; with it they add up to (0,0,0,1).
                // The first meets an empty sum and keeps its sign.
                const float sign = Dot(sum, q) >= 0.0f ? weights[s] : -weights[s];
                sum = Quaternionf(sum.x + sign * q.x, sum.y + sign * q.y, sum.z + sign * q.z, sum.w + sign * q.w);
            }
            bound.target->SetLocalRotationWithoutNotification(NormalisedOrIdentity(sum));
        }
    }
}

// Adds the movement of additive states on top of the pose just blended. Each contributes the
// difference between its curve now and its first key, times its weight limited to 0 to 1. Only
// Transform channels take part, and the weights are not normalised among the states.
void Animation::ApplyAdditiveStates()
{
    std::vector<AnimationState*> additive;
    for (AnimationState* state : m_States)
        if (state->blendMode == 1 && state->clip != nullptr && state->IsEnabled() && state->weight > kActiveWeight)
            additive.push_back(state);
    if (additive.empty())
        return;
    for (size_t entry = 0; entry < m_BoundCurves.size(); ++entry)
    {
        const BoundCurve& bound = m_BoundCurves[entry];
        if (!IsTransformKind(bound.kind))
            continue;
        Transform& target = *bound.target;
        bool any = false;
        if (bound.kind == kBindLocalPosition || bound.kind == kBindLocalScale)
        {
            Vector3f value = bound.kind == kBindLocalPosition ? target.GetLocalPosition() : target.GetLocalScale();
            for (AnimationState* state : additive)
            {
                AnimationCurveVec3* curve =
                    state->curves != nullptr ? static_cast<AnimationCurveVec3*>(state->curves[entry]) : nullptr;
                if (curve == nullptr)
                    continue;
                const float w = std::clamp(state->weight, 0.0f, 1.0f);
                // With a first key of 2, a present value of 5 and a weight of 0.5, this adds 1.5.
                // Scale is treated likewise, added and not multiplied.
                value += (curve->Evaluate(state->wrappedTime) - curve->GetKey(0).value) * w;
                any = true;
            }
            if (any && bound.kind == kBindLocalPosition)
                target.SetLocalPositionWithoutNotification(value);
            else if (any)
                target.SetLocalScaleWithoutNotification(value);
            continue;
        }
        Quaternionf value = target.GetLocalRotation();
        for (AnimationState* state : additive)
        {
            void* curve = state->curves != nullptr ? state->curves[entry] : nullptr;
            if (curve == nullptr)
                continue;
            const float w = std::clamp(state->weight, 0.0f, 1.0f);
            Quaternionf d =
                Conjugate(FirstKeyRotation(bound.kind, curve)) * SampleRotation(bound.kind, curve, state->wrappedTime);
            // Picks the sign that gives the shorter way round. Scaling towards the identity would
            // otherwise turn through the long arc.
            if (d.w < 0.0f)
                d = Quaternionf(-d.x, -d.y, -d.z, -d.w);
            // Moves from the identity towards the difference by the weight: 0 gives no rotation, 1
            // the full one. A half turn about z, (0,0,1,0), at weight 0.5 becomes (0,0,0.5,0.5),
            // which normalised is a quarter turn.
            const Quaternionf scaled =
                NormalisedOrIdentity(Quaternionf(w * d.x, w * d.y, w * d.z, 1.0f + (d.w - 1.0f) * w));
            value = value * scaled;
            any = true;
        }
        if (any)
            target.SetLocalRotationWithoutNotification(NormalisedOrIdentity(value));
    }
}

void Animation::NotifyAnimatedTransforms()
{
    // The change flags of the sampling, with the physics bit when the
    // component animates physics; the transforms' change queue takes the
    // whole hierarchy.
    m_QueuedChangeMask = m_TransformChangeMask | (m_AnimatePhysics ? kPhysicsChange : 0);
    // The setters used while sampling send no notification, so this is where the hierarchy learns
    // of the new pose, once per topmost Transform and not once per curve.
    for (Transform* transform : m_AnimatedTransforms)
        transform->QueueChanges();
}

// --- Manager -----------------------------------------------------------------

AnimationManager& GetAnimationManager()
{
    static AnimationManager manager;
    return manager;
}

void AnimationManager::Link(Ring& ring, Animation& animation, int list)
{
    // Expects an animation that is in no list, since its links are overwritten without a look at
    // the old ones. New members go to the end.
    animation.m_ManagerList = list;
    animation.m_ManagerPrev = ring.last;
    animation.m_ManagerNext = nullptr;
    if (ring.last != nullptr)
        ring.last->m_ManagerNext = &animation;
    else
        ring.first = &animation;
    ring.last = &animation;
}

void AnimationManager::Unlink(Ring& ring, Animation& animation)
{
    // A missing neighbour means that the animation stands at that end of the ring, so the ring's
    // own pointer moves instead. The ring must be the one that holds the animation, or the wrong
    // ends would change.
    if (animation.m_ManagerPrev != nullptr)
        animation.m_ManagerPrev->m_ManagerNext = animation.m_ManagerNext;
    else
        ring.first = animation.m_ManagerNext;
    if (animation.m_ManagerNext != nullptr)
        animation.m_ManagerNext->m_ManagerPrev = animation.m_ManagerPrev;
    else
        ring.last = animation.m_ManagerPrev;
    animation.m_ManagerPrev = animation.m_ManagerNext = nullptr;
    animation.m_ManagerList = -1;
}

void AnimationManager::Append(Animation& animation, int list)
{
    // The links are stored in the component itself, so it can be in one list at a time and has to
    // leave the old one first.
    if (animation.m_ManagerList >= 0)
        Remove(animation);
    Link(m_Lists[list], animation, list);
}

void AnimationManager::Remove(Animation& animation)
{
    // Pending components (list numbers + 2) sit in the pass's own list.
    if (animation.m_ManagerList >= 2)
        Unlink(m_Pending, animation);
    else if (animation.m_ManagerList >= 0)
        Unlink(m_Lists[animation.m_ManagerList], animation);
}

void AnimationManager::UpdateList(int list, double time)
{
    // The pass walks a list of its own: a component that leaves meanwhile is
    // unlinked from it and never visited.
    Ring& ring = m_Lists[list];
    m_Pending = ring;
    ring = Ring();
    // Numbers raised by 2 tell Remove that these components now hang in m_Pending. Both lists
    // share that ring, so one pass must end before another begins.
    for (Animation* node = m_Pending.first; node != nullptr; node = node->m_ManagerNext)
        node->m_ManagerList = list + 2;
    while (m_Pending.first != nullptr)
    {
        Animation& animation = *m_Pending.first;
        // Returned to its list before the update runs, so a component that disables or moves
        // itself there is unlinked in the ordinary way. The loop takes the first pending one
        // afresh each time and keeps no pointer across the call. Components appended meanwhile go
        // to the list and not to the pending ring, and so wait for the next pass.
        Unlink(m_Pending, animation);
        Link(ring, animation, list);
        animation.UpdateAnimation(time);
    }
}

void AnimationManager::Update()
{
    const TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return;
    // One call serves one list: components that animate physics during fixed steps, the others
    // during frames.
    UpdateList(time->IsInFixedStep() ? kFixedList : kFrameList, time->GetCurTime());
}

int AnimationManager::Count(int list) const
{
    int count = 0;
    // Only the list itself is walked; during a pass, components still waiting in m_Pending are not
    // counted.
    for (const Animation* node = m_Lists[list].first; node != nullptr; node = node->m_ManagerNext)
        ++count;
    return count;
}

void LegacyAnimationUpdateHook()
{
    // Outside play mode the manager's lists are not advanced; a direct call of Sample still works
    // there.
    if (IsPlayModeActiveThisFrame())
        GetAnimationManager().Update();
}
