/*
 * Feeds the kit's listener 0 with the transform's position, velocity and axes, and chains the
 * filter units of its game object into the manager's effects group. The manager calls both update
 * hooks, and the velocity mode, decided at the first of them, picks the one that does the work.
 * Velocity is the movement since m_LastPosition, so RegisterActive sets that position before its
 * first update. ApplyFilters can run again over units already chained, because it takes each one
 * out before adding it.
 */
#include "Runtime/Audio/AudioListener.h"

#include <algorithm>

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/TimeManager.h"

ORVEX_IMPLEMENT_CLASS(AudioListener, 81, .postInitCallback = AudioListener::PostInitializeClass)
IMPLEMENT_OBJECT_SERIALIZE(AudioListener)

namespace
{
constexpr float kDirectionEpsilon = 0.00001f;

// A transform scaled to zero gives a length of 0, and multiplying by 1 / 0 would put NaN into the
// kit's axes. Lengths up to the epsilon count as zero too.
Vector3f NormalizedOrZero(const Vector3f& direction)
{
    const float length = Magnitude(direction);
    return length > kDirectionEpsilon ? direction * (1.0f / length) : Vector3f(0, 0, 0);
}

FMOD::Vector KitVector(const Vector3f& v)
{
    return FMOD::Vector{v.x, v.y, v.z};
}

// Runs for a component of any type; ApplyFilters sorts out which of them have a unit.
void HandleDidAddComponent(Object* receiver, int32_t, MessageData&)
{
    static_cast<AudioListener*>(receiver)->ApplyFilters();
}

const Transform* TransformOf(const Component& component)
{
    const GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<const Transform*>(gameObject->QueryTransform()) : nullptr;
}
} // namespace

void AudioListener::PostInitializeClass()
{
    if (kOnDidAddComponent.GetMessageIndex() >= 0)
        GetMessageHandler().RegisterMessageCallback(AudioListener::GetTypeStatic(), kOnDidAddComponent,
                                                    HandleDidAddComponent, kOnDidAddComponent.GetParameterType());
}

AudioListener::~AudioListener()
{
    // Covers a listener destroyed while still linked, so the manager's list keeps no node of a
    // dead object.
    m_Node.RemoveFromList();
}

template<class TransferFunction>
void AudioListener::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

void AudioListener::RegisterActive()
{
    // Without this the first velocity would be the jump from the origin, or from where the
    // listener stood when it was last disabled.
    if (const Transform* transform = TransformOf(*this))
        m_LastPosition = transform->GetPosition();
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    // The list appends, and GetCurrentListener takes its last member, so this call makes this
    // listener the current one.
    manager->AddListener(*this);
    ApplyFilters();
    Update3DAttributes();
}

void AudioListener::UnregisterActive()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveListener(*this);
    else
        m_Node.RemoveFromList();
}

// The answer is kept, so a physics body added later goes unnoticed until SetVelocityUpdateMode(0)
// asks for a new decision. Without a manager the mode is 2, every frame.
void AudioListener::DecideVelocityUpdateMode()
{
    if (m_VelocityUpdateMode != 0)
        return;
    AudioManager* manager = GetAudioManagerPtr();
    m_VelocityUpdateMode = manager != nullptr ? manager->GetVelocityUpdateMode(GetGameObjectPtr()) : 2;
}

void AudioListener::UpdateHook()
{
    DecideVelocityUpdateMode();
    if (m_VelocityUpdateMode == 2)
        Update3DAttributes();
}

void AudioListener::FixedUpdateHook()
{
    DecideVelocityUpdateMode();
    // A physics body moves in fixed steps. Measured per frame, its velocity would be zero in some
    // frames and too large in others.
    if (m_VelocityUpdateMode == 1)
        Update3DAttributes();
}

void AudioListener::Update3DAttributes()
{
    const Transform* transform = TransformOf(*this);
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    m_WorldToLocal = transform->GetWorldToLocalMatrix();
    const TimeManager* time = GetTimeManagerPtr();
    // A move of 0.5 units in a step of 1/50 second gives 0.5 x 50 = 25 units per second. Without a
    // time manager the factor 1 leaves the plain movement.
    m_Velocity = (position - m_LastPosition) * (time != nullptr ? time->GetInvDeltaTime() : 1.0f);
    // With the transform's scale, so a transform scaled to zero hears no
    // direction.
    const Vector3f forward = NormalizedOrZero(transform->TransformVector(Vector3f(0, 0, 1)));
    const Vector3f up = NormalizedOrZero(transform->TransformVector(Vector3f(0, 1, 0)));
    AudioManager* manager = GetAudioManagerPtr();
    if (manager != nullptr && manager->GetFMODSystem() != nullptr)
    {
        const FMOD::Vector kitPosition = KitVector(position), kitVelocity = KitVector(m_Velocity),
                           kitForward = KitVector(forward), kitUp = KitVector(up);
        ORVEX_FMOD_CHECK(
            manager->GetFMODSystem()->set3DListenerAttributes(0, &kitPosition, &kitVelocity, &kitForward, &kitUp));
    }
    // Stored even when no kit system runs, so the next velocity covers one step and not the whole
    // silent stretch.
    m_LastPosition = position;
    // The listener's own low-pass filter hears at distance 0.
    GameObject* gameObject = GetGameObjectPtr();
    AudioLowPassFilter* lowPass =
        gameObject != nullptr
            ? static_cast<AudioLowPassFilter*>(gameObject->QueryComponentByType(AudioLowPassFilter::GetTypeStatic()))
            : nullptr;
    // Written at each update, because the filter's own Update pushes the resonance and leaves the
    // cutoff out.
    if (lowPass != nullptr)
        lowPass->SetCutoffParameter(lowPass->GetCutoffFrequency());
}

void AudioListener::ApplyFilters()
{
    GameObject* gameObject = GetGameObjectPtr();
    AudioManager* manager = GetAudioManagerPtr();
    // Without the group there is nothing to chain into. ReloadAfterDeviceChange calls this again
    // once the groups are rebuilt.
    if (gameObject == nullptr || manager == nullptr || manager->GetChannelGroup_FX_IgnoreVolume() == nullptr)
        return;
    for (uint32_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(i);
        FMOD::DSP* dsp = component != nullptr ? GetComponentFilterDSP(*component, true) : nullptr;
        if (dsp == nullptr)
            continue;
        // A script filter stays with the source that already uses it.
        if (AudioCustomFilter* filter = GetCustomFilterOfDSP(dsp))
        {
            if (filter->GetSourceUser() != nullptr)
                continue;
            filter->SetListenerUser(this);
        }
        // Taking the unit out first keeps repeated calls from chaining it twice. Since the units
        // are added again in component order, a new component also lands in its proper place.
        CheckFMODResult(dsp->remove(), "Runtime/Audio/AudioListener", __LINE__, "dsp->remove()");
        CheckFMODResult(manager->GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, nullptr), "Runtime/Audio/AudioListener",
                        __LINE__, "GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0)");
    }
}

void AudioListener::ReleaseFilterDSPs()
{
    // The leading :: picks the free function; without it the name would find this member, which
    // takes no argument.
    if (GameObject* gameObject = GetGameObjectPtr())
        ::ReleaseFilterDSPs(*gameObject);
}
