// AudioSource's playback: play, one-shots, stop, pause, positions, the
// scheduled times, the setters that reach the channels, and the per-update
// 3D placement of every channel.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/MovieSoundChannel.h"
#include "Runtime/Audio/NativeEffectHost.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/TimeManager.h"

namespace
{
// Gives FMOD results from playback one fixed file label for their report and hands the result
// back. IsPlaying and GetTime read their results directly instead, because a failure there has its
// own fallback.
FMOD::Result PlaybackCheck(FMOD::Result result, int32_t line, const char* text)
{
    return CheckFMODResult(result, "Runtime/Audio/AudioSource", line, text);
}

const Transform* TransformOfComponent(const Component& component)
{
    const GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<const Transform*>(gameObject->QueryTransform()) : nullptr;
}

float Clamped(float value, float low, float high)
{
    // Written as a negated comparison so that NaN, which fails every ordered comparison, lands on
    // the low bound. Clamped(NaN, 0, 1) gives 0, where std::clamp would let the NaN through to the
    // channels.
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

// Saturating, NaN to 0.
uint32_t ToSamples(double value)
{
    if (!(value > 0.0))
        return 0;
    // The range has to be tested before the cast, since converting a double that does not fit into
    // uint32_t is undefined behaviour in C++. A value of 5e9 therefore becomes 4294967295, and
    // 66150.7 is cut to 66150.
    if (value >= static_cast<double>(std::numeric_limits<uint32_t>::max()))
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value);
}

// Component-wise in double, rounded to float after each operation.
float Sub(float a, float b)
{
    return static_cast<float>(static_cast<double>(a) - b);
}

const char kDisabledText[] = "Can not play a disabled audio source";
} // namespace

AudioSource::~AudioSource()
{
    // Channels still alive no longer report to a source that is gone.
    ForEachChannel([](SoundChannelInstance& channel) { channel.SetOwner(nullptr); });
    ForEachVideoChannel([](SoundChannelInstance& channel) { channel.SetOwner(nullptr); });
    // Tracks the clean-up did not reach stay with the video side.
    while (VideoAudioChannel* record = m_VideoAudioChannels.front())
    {
        // Unlinking is also what moves the loop on: without it front() would return the same
        // record again. The record itself is not freed here, only marked as detached.
        record->node.RemoveFromList();
        record->detached = true;
    }
}

// Visits the one-shots first and the main channel last, skipping handles whose instance is gone.
// It walks a copy of m_OneShots because a channel that ends during apply can report to
// OnChannelFinished, which erases from that vector and would invalidate the iteration. Video
// tracks are not included; ForEachVideoChannel covers those.
template<class Function>
void AudioSource::ForEachChannel(Function apply)
{
    for (const SoundChannel& oneShot : std::vector<SoundChannel>(m_OneShots))
        if (SoundChannelInstance* instance = oneShot.GetInstance())
            apply(*instance);
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        apply(*instance);
}

void AudioSource::RegisterActive()
{
    // Play on awake applies only in play mode. The video tracks are reattached in either case,
    // because they may have been muted by UnregisterActive while the source was out of the
    // manager.
    if (m_PlayOnAwake && IsPlayModeActive())
        Play(0.0);
    ReattachVideoAudioChannels();
}

void AudioSource::UnregisterActive()
{
    ReleaseChannelGroups();
    // The tracks are muted rather than stopped, so they keep running and stay in the list.
    // ReattachVideoAudioChannels later puts them back into the dry group and restores the source's
    // own mute setting.
    MuteVideoAudioChannels();
}

void AudioSource::ReleaseKitObjects()
{
    // Must come first: KeepForRebuild reads the position and start delay from the live channel and
    // the current FMOD system, which are no longer usable once the groups and tracks below have
    // been released.
    m_Rebuild = KeepForRebuild();
    // The tracks stay with the source, without their kit parts.
    m_VideoAudioChannels.ForEach([](VideoAudioChannel& record) { record.Stop(); });
    ReleaseChannelGroups();
    // The pause start was a clock of the system that goes.
    m_PauseStartClock = 0;
}

// Collects what RebuildKitObjects needs to start the sound again. With no live channel, clip,
// manager or FMOD system it returns early with play not set, and the rebuild then restores the
// parameters without starting anything.
AudioSource::RebuildState AudioSource::KeepForRebuild()
{
    RebuildState state;
    SoundChannelInstance* instance = m_Channel.GetInstance();
    AudioManager* manager = GetAudioManagerPtr();
    if (instance == nullptr || m_AudioClip.Resolve() == nullptr || manager == nullptr ||
        manager->GetFMODSystem() == nullptr)
        return state;
    state.play = true;
    state.paused = m_Paused;
    // Not started yet: the manager's next update would have started it.
    if (m_ScheduledNode.IsInList())
    {
        // Nothing has been heard yet, so the position to keep is the requested one and the start
        // value is the one still waiting with the manager. Reading the channel or its delay would
        // add nothing.
        state.position = m_SamplePosition;
        state.startValue = GetScheduledStart();
        return state;
    }
    PlaybackCheck(instance->GetPositionPCM(&state.position), __LINE__, "m_Channel->GetPositionPCM(&position)");
    if (!m_ScheduledStart)
        return state;
    // A start delay on the DSP clock: what is left of it, as a delay from
    // the rebuild (the new system's clock starts again).
    uint32_t high = 0, low = 0;
    PlaybackCheck(instance->getDelay(FMOD::kDelayDSPClockStart, &high, &low), __LINE__,
                  "m_Channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo)");
    // FMOD hands over the 64-bit clock as two 32-bit halves. The widening cast has to come before
    // the shift: high 1 and low 5 give 4294967301.
    const uint64_t start = (static_cast<uint64_t>(high) << 32) | low;
    const uint64_t now = manager->GetDSPClock();
    int32_t rate = 0;
    PlaybackCheck(manager->GetFMODSystem()->getSoftwareFormat(&rate, NULL, NULL, NULL, NULL, NULL), __LINE__,
                  "GetAudioManager().GetFMODSystem()->getSoftwareFormat(&samplerate, NULL, NULL, NULL, NULL, NULL)");
    // The remaining wait is passed on as a negative start value in seconds. With start 96000
    // samples ahead of now at 48000 Hz, startValue becomes -2.0. The test start > now also keeps
    // the unsigned subtraction from wrapping when the start has already passed, and rate > 0
    // guards the division.
    if (start > now && rate > 0)
        state.startValue = -static_cast<double>(start - now) / rate;
    return state;
}

void AudioSource::RebuildKitObjects()
{
    const RebuildState state = m_Rebuild;
    // Cleared before anything is started, so a later rebuild without a fresh KeepForRebuild does
    // not play the same sound again. This happens even when the source is not in the manager and
    // returns just below.
    m_Rebuild = RebuildState();
    if (!IsAddedToManager())
        return;
    ApplyParameters();
    if (!state.play)
        return;
    // PlayAt is used instead of Play because the kept position is where the sound had got to,
    // while Play would begin at m_SamplePosition.
    PlayAt(state.startValue, state.position);
    if (state.paused)
    {
        // The pause has to follow PlayAt, which clears m_Paused when it sets up a new channel.
        m_Paused = true;
        UpdatePauseState();
    }
}

template<class Function>
void AudioSource::ForEachVideoChannel(Function apply)
{
    m_VideoAudioChannels.ForEach(
        [&apply](VideoAudioChannel& record)
        {
            if (SoundChannelInstance* instance = record.channel.GetInstance())
                apply(*instance);
        });
}

size_t AudioSource::GetVideoAudioChannelCount() const
{
    size_t count = 0;
    for (const ListNode<VideoAudioChannel>* node = m_VideoAudioChannels.begin(); node != m_VideoAudioChannels.end();
         node = node->GetNext())
        ++count;
    return count;
}

VideoAudioChannel* AudioSource::CreateVideoAudioChannel(int32_t channels, int32_t sampleRate)
{
    SetupChannelGroups();
    VideoAudioChannel* record = NewVideoAudioChannel();
    if (record == nullptr)
        return nullptr;
    // On failure the record is not yet linked into the source's list, so freeing it is enough. The
    // caller gets null and owns nothing.
    if (!record->Init(channels, sampleRate) || !record->Start(this))
    {
        VideoAudioChannel::Free(record, kMemVideo);
        return nullptr;
    }
    // Linked before the parameters are applied, because volume, mute, priority, doppler and
    // distances reach video tracks by walking this list. A track added later would miss them until
    // the next setter call.
    m_VideoAudioChannels.push_back(record->node);
    if (m_DryGroup != nullptr)
        if (SoundChannelInstance* instance = record->channel.GetInstance())
            PlaybackCheck(instance->setChannelGroup(m_DryGroup), __LINE__, "channel->setChannelGroup(m_dryGroup)");
    ApplyFilters();
    ApplyParameters();
    Update3DChannel(record->channel);
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddPlayingSource(*this);
    return record;
}

// Stops, unlinks and frees the record, so the caller's pointer is invalid afterwards.
// DetachVideoAudioChannels differs in that it leaves the memory to the video side. Null is
// accepted and does nothing.
void AudioSource::DestroyVideoAudioChannel(VideoAudioChannel* record)
{
    if (record == nullptr)
        return;
    record->Stop();
    // Unlinking comes before the free, which would otherwise leave a dangling node in the list,
    // and before DetachFiltersIfIdle, which checks whether the list is empty.
    record->node.RemoveFromList();
    VideoAudioChannel::Free(record, kMemVideo);
    DetachFiltersIfIdle(false);
}

void AudioSource::MuteVideoAudioChannels()
{
    if (m_VideoAudioChannels.empty())
        return;
    ForEachVideoChannel([](SoundChannelInstance& channel)
                        { PlaybackCheck(channel.setMute(true), __LINE__, "channel->setMute(true)"); });
    // The muted tracks are still in the list and would count as activity. Passing true ignores
    // them, so the filters come off when neither the main channel nor a one-shot remains.
    DetachFiltersIfIdle(true);
}

void AudioSource::ReattachVideoAudioChannels()
{
    if (m_VideoAudioChannels.empty())
        return;
    // The groups may have been released by UnregisterActive, so they are set up again before the
    // tracks are moved into m_DryGroup.
    SetupChannelGroups();
    m_VideoAudioChannels.ForEach(
        [this](VideoAudioChannel& record)
        {
            SoundChannelInstance* instance = record.channel.GetInstance();
            if (instance == nullptr)
                return;
            if (m_DryGroup != nullptr)
                PlaybackCheck(instance->setChannelGroup(m_DryGroup), __LINE__, "channel->setChannelGroup(m_dryGroup)");
            Update3DChannel(record.channel);
            // Undoes the forced mute from MuteVideoAudioChannels by writing the source's own
            // setting, so a source that was muted by its user stays muted.
            PlaybackCheck(instance->setMute(m_Mute), __LINE__, "channel->setMute(mute)");
        });
    ApplyFilters();
    ApplyParameters();
}

void AudioSource::DetachVideoAudioChannels()
{
    if (m_VideoAudioChannels.empty())
        return;
    while (VideoAudioChannel* record = m_VideoAudioChannels.front())
    {
        record->Stop();
        record->node.RemoveFromList();
        // The video side still holds it and frees it.
        record->detached = true;
    }
    DetachFiltersIfIdle(false);
}

// More than a query: each failed check also logs a warning. Both PlayAt and PlayOneShot test
// IsAudioDisabled first, so disabled audio returns without this message.
bool AudioSource::IsActiveForPlay()
{
    if (IsAddedToManager())
        return true;
    ORVEX_REPORT_TEXT(kLogModeWarning, GetInstanceID(), kDisabledText);
    return false;
}

Vector3f AudioSource::GetPosition() const
{
    const Transform* transform = TransformOfComponent(*this);
    return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
}

void AudioSource::Play(double startValue)
{
    // m_SamplePosition is the start position last set through SetTime or SetTimeSamples, not the
    // running position of an earlier playback.
    PlayAt(startValue, m_SamplePosition);
}

// Either resumes a paused main channel or replaces it with a new one from the clip, then leaves
// the actual start to the manager. startValue is passed through to ScheduleSource unchanged;
// KeepForRebuild relies on a negative value meaning a delay in seconds. One-shots are not
// disturbed.
void AudioSource::PlayAt(double startValue, uint32_t position)
{
    if (IsAudioDisabled() || !IsActiveForPlay())
        return;
    SetupChannelGroups();
    // A mixer the source plays into wakes, with the mixers it feeds.
    if (AudioMixerGroup* group = m_OutputAudioMixerGroup.Resolve())
        if (AudioMixer* mixer = group->GetAudioMixer())
            mixer->ResumeProcessing();
    AudioClip* clip = m_AudioClip;
    if (clip != nullptr && !clip->GetLoadState())
        clip->LoadAudioData();
    if (m_Channel.IsValid())
    {
        PlaybackCheck(m_Channel->setChannelGroup(m_DryGroup), __LINE__, "m_Channel->setChannelGroup(m_dryGroup)");
        // A channel that exists but is paused is kept, so the position argument is ignored here as
        // well. If the listener pause is what holds it, UpdatePauseState keeps it paused even
        // though m_Paused is cleared.
        if (m_Channel->GetPaused())
        {
            // Resumes where it was; the start value does not apply.
            ApplyParameters();
            m_Paused = false;
            UpdatePauseState();
            return;
        }
        // False spares the one-shots: restarting the main sound cuts only its previous channel.
        // Stop also takes a pending start off the manager's schedule, so the old start cannot fire
        // for the new channel.
        Stop(false);
    }
    if (clip != nullptr)
    {
        m_Channel = clip->CreateChannel(true, 0);
        // The owner link is how the end of the channel finds its way back to OnChannelFinished and
        // how RolloffCallback finds the source to ask for attenuation.
        if (m_Channel.IsValid())
            m_Channel->SetOwner(this);
    }
    else
    {
        dynamic_array<FMOD::DSP*> dsps(kMemTempAlloc);
        if (!GetFilterDSPs(dsps, true))
        {
            const GameObject* gameObject = GetGameObjectPtr();
            ORVEX_WARNING("Only custom filters can be played. Please add a custom filter or an audioclip to the "
                          "audiosource (%s).",
                          gameObject != nullptr ? gameObject->GetName() : "");
        }
    }
    if (!m_Channel.IsValid())
        return;
    PlaybackCheck(m_Channel->setChannelGroup(m_DryGroup), __LINE__, "m_Channel->setChannelGroup(m_dryGroup)");
    ApplyFilters();
    ApplyParameters();
    m_Paused = false;
    // The position is set before the source is scheduled, so the sound begins there instead of
    // jumping after its start.
    PlaybackCheck(m_Channel->SetPositionPCM(position), __LINE__, "m_Channel->SetPositionPCM(m_samplePosition)");
    // A legacy movie's clip: its playback follows this channel (and gives it
    // the movie's loop flag).
    if (clip != nullptr)
        AttachMovieSoundChannel(*clip, m_Channel);
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->ScheduleSource(*this, startValue);
}

void AudioSource::StartScheduled(uint64_t startClock, bool delayed)
{
    if (delayed && m_Channel.IsValid())
    {
        // Marks that the channel carries a start time on the DSP clock. UpdatePauseState needs
        // this to move the time after a listener pause, and KeepForRebuild needs it to save the
        // remaining delay.
        m_ScheduledStart = true;
        PlaybackCheck(m_Channel->setDelay(FMOD::kDelayDSPClockStart, static_cast<uint32_t>(startClock >> 32),
                                          static_cast<uint32_t>(startClock)),
                      __LINE__, "m_Channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, hi, lo)");
    }
    // Runs for undelayed starts too, so the channels have their current position, pan and volume
    // before they are heard.
    Update3DAllChannels();
}

// Plays the clip on a channel of its own, so several can overlap with each other and with the main
// channel. It is never scheduled through ScheduleSource, and its entry leaves m_OneShots through
// OnChannelFinished or Stop(true).
void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    if (IsAudioDisabled() || !IsActiveForPlay())
        return;
    SetupChannelGroups();
    if (!clip.GetLoadState())
        clip.LoadAudioData();
    SoundChannel channel = clip.CreateChannel(true, 0);
    if (!channel.IsValid())
        return;
    channel->SetFlags(channel->GetFlags() | kSoundChannelOneShot);
    // The scale is stored on the channel itself because SetVolume later sends the same source
    // volume to the main channel and the one-shots alike.
    channel->SetOneShotVolume(volumeScale);
    PlaybackCheck(channel->SetLoop(false), __LINE__, "channel->SetLoop(false)");
    channel->SetOwner(this);
    ApplyFilters();
    if (m_DryGroup != nullptr)
        PlaybackCheck(channel->setChannelGroup(m_DryGroup), __LINE__, "channel->setChannelGroup(m_dryGroup)");
    const Vector3f position = GetPosition();
    const FMOD::Vector kitPosition{position.x, position.y, position.z};
    // Only the position is given at this point; the null leaves the velocity alone.
    // Update3DChannel below fills in both.
    PlaybackCheck(channel->set3DAttributes(&kitPosition, nullptr), __LINE__, "channel->set3DAttributes(&pos, 0)");
    // The channel has to be in m_OneShots before ApplyParameters, since the setters find one-shots
    // only through that vector.
    m_OneShots.push_back(channel);
    ApplyParameters();
    Update3DChannel(channel);
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddPlayingSource(*this);
    // The pause flag is shared by the whole source. Playing a one-shot therefore also resumes a
    // main channel held by Pause(), unless the listener pause still applies.
    m_Paused = false;
    UpdatePauseState();
}

// Ends the main channel and, if asked, the one-shots; video tracks go on. Stopping also forgets
// the scheduled times, so they cannot be shifted onto a later channel by UpdatePauseState.
void AudioSource::Stop(bool stopOneShots)
{
    m_ScheduledStart = m_ScheduledEnd = false;
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
    {
        // Forgotten first: the stop's report has nothing left to tell.
        instance->SetOwner(nullptr);
        instance->Stop();
    }
    m_Channel.Detach();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->UnscheduleSource(*this);
    if (stopOneShots)
    {
        std::vector<SoundChannel> oneShots;
        // Swapped into a local vector so that m_OneShots is already empty while the channels are
        // being stopped. Nothing can erase from the vector under the loop, and DetachFiltersIfIdle
        // then sees no one-shots left.
        oneShots.swap(m_OneShots);
        for (SoundChannel& oneShot : oneShots)
            if (SoundChannelInstance* instance = oneShot.GetInstance())
            {
                instance->SetOwner(nullptr);
                instance->Stop();
            }
    }
    DetachFiltersIfIdle();
}

// Called with the link of a channel that ended by itself; Stop clears the owner first, so its
// channels do not arrive here. The link tells the main channel, whose scheduled state is cleared
// with it, from a one-shot, which is only dropped from the list.
void AudioSource::OnChannelFinished(SoundLink* link)
{
    if (link == m_Channel.GetLink())
    {
        m_Channel.Release();
        m_ScheduledStart = m_ScheduledEnd = false;
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->UnscheduleSource(*this);
    }
    else
        m_OneShots.erase(std::remove_if(m_OneShots.begin(), m_OneShots.end(),
                                        [link](const SoundChannel& oneShot) { return oneShot.GetLink() == link; }),
                         m_OneShots.end());
}

void AudioSource::DetachFiltersIfIdle(bool ignoreVideoAudioChannels)
{
    // The filters are shared by everything the source plays, so they may be taken out only when
    // the last user is gone. Removing them earlier would silence the effects on sounds still
    // running.
    if (m_Channel.IsValid() || !m_OneShots.empty() || (!ignoreVideoAudioChannels && !m_VideoAudioChannels.empty()))
        return;
    dynamic_array<FMOD::DSP*> dsps(kMemTempAlloc);
    GetFilterDSPs(dsps, false);
    for (FMOD::DSP* dsp : dsps)
        PlaybackCheck(dsp->remove(), __LINE__, "dsp->remove ()");
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveSource(*this);
}

void AudioSource::Pause()
{
    m_Paused = true;
    UpdatePauseState();
}

void AudioSource::UnPause()
{
    m_Paused = false;
    UpdatePauseState();
}

// Combines two reasons to pause, the source's own flag and the listener's pause, and applies the
// result to the main channel and the one-shots. m_PauseStartClock records the listener pause only,
// with 0 meaning that none is running, so Pause() alone does not move scheduled times.
void AudioSource::UpdatePauseState()
{
    AudioManager* manager = GetAudioManagerPtr();
    const bool byListener = manager != nullptr && manager->IsPausedForSource(m_IgnoreListenerPause);
    const bool paused = m_Paused || byListener;
    if (byListener)
    {
        // Kept from the first call only. This method can run repeatedly during one listener pause,
        // and a later clock would make the measured pause too short.
        if (m_PauseStartClock == 0)
            m_PauseStartClock = manager->GetDSPClock();
    }
    else
    {
        // The DSP clock runs on during the pause, so scheduled times are pushed back by its
        // length. Paused at 100000 and resumed at 148000, an end at 200000 moves to 248000. This
        // is done before the channels are unpaused below, so they do not resume with outdated
        // times.
        if (m_PauseStartClock != 0 && (m_ScheduledStart || m_ScheduledEnd) && manager != nullptr)
            ShiftScheduledTimes(manager->GetDSPClock() - m_PauseStartClock);
        m_PauseStartClock = 0;
    }
    ForEachChannel([paused](SoundChannelInstance& channel) { channel.SetPaused(paused); });
}

void AudioSource::ShiftScheduledTimes(uint64_t delta)
{
    if (!m_Channel.IsValid())
        return;
    for (const auto& [flag, type] : {std::pair<bool, FMOD::DelayType>{m_ScheduledStart, FMOD::kDelayDSPClockStart},
                                     {m_ScheduledEnd, FMOD::kDelayDSPClockEnd}})
    {
        if (!flag)
            continue;
        uint32_t high = 0, low = 0;
        PlaybackCheck(m_Channel->getDelay(type, &high, &low), __LINE__, "m_Channel->getDelay(type, &hi, &lo)");
        // Adding on the joined 64-bit value carries from the low half into the high one. With high
        // 0, low 4294967295 and delta 1, the result is high 1, low 0.
        const uint64_t clock = ((static_cast<uint64_t>(high) << 32) | low) + delta;
        PlaybackCheck(m_Channel->setDelay(type, static_cast<uint32_t>(clock >> 32), static_cast<uint32_t>(clock)),
                      __LINE__, "m_Channel->setDelay(type, hi, lo)");
    }
}

// Sets a start or end on the DSP clock of the existing main channel. Without a channel the call
// has no effect and nothing is remembered for a later one, so it must follow Play.
void AudioSource::SetScheduledTime(FMOD::DelayType type, double seconds)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!m_Channel.IsValid() || manager == nullptr || manager->GetFMODSystem() == nullptr)
        return;
    (type == FMOD::kDelayDSPClockStart ? m_ScheduledStart : m_ScheduledEnd) = true;
    int32_t rate = 0;
    PlaybackCheck(manager->GetFMODSystem()->getSoftwareFormat(&rate, NULL, NULL, NULL, NULL, NULL), __LINE__,
                  "GetAudioManager().GetFMODSystem()->getSoftwareFormat(&samplerate, NULL, NULL, NULL, NULL, NULL)");
    const double samples = static_cast<double>(rate) * seconds;
    // With 48000 Hz and 2.5 seconds, samples is 120000; a total paused clock of 24000 makes it
    // 144000. NaN and negative times fail the first test and count as 0. The upper limit lies just
    // under 2^64, about 1.845e19, beyond which the cast would be undefined.
    const uint64_t clock =
        (samples > 0.0 && samples < 1.8e19 ? static_cast<uint64_t>(samples) : 0) + manager->GetTotalPausedDSPClock();
    PlaybackCheck(m_Channel->setDelay(type, static_cast<uint32_t>(clock >> 32), static_cast<uint32_t>(clock)), __LINE__,
                  "m_Channel->setDelay(type, hi, lo)");
}

void AudioSource::SetScheduledStartTime(double seconds)
{
    SetScheduledTime(FMOD::kDelayDSPClockStart, seconds);
}

void AudioSource::SetScheduledEndTime(double seconds)
{
    SetScheduledTime(FMOD::kDelayDSPClockEnd, seconds);
}

bool AudioSource::IsPlaying()
{
    // A start still waiting with the manager counts as playing, so a caller that checks right
    // after Play gets true although the channel has not begun.
    if (m_ScheduledNode.IsInList() && !m_Paused)
        return true;
    if (!m_OneShots.empty() && !m_Paused)
        return true;
    SoundChannelInstance* instance = m_Channel.GetInstance();
    if (instance == nullptr)
        return false;
    bool playing = false;
    if (instance->isPlaying(&playing) != FMOD::kResultOK)
        return !instance->IsStopped();
    return playing && !instance->GetPaused();
}

// True only if the main channel and all one-shots are virtual, and also when there are none. A
// failed query leaves isVirtual false, which counts as audible. UpdateDSPActiveState relies on
// this and so turns effects off for an idle source when effects are virtualized.
bool AudioSource::IsVirtual()
{
    bool allVirtual = true;
    ForEachChannel(
        [&allVirtual](SoundChannelInstance& channel)
        {
            bool isVirtual = false;
            channel.isVirtual(&isVirtual);
            allVirtual = allVirtual && isVirtual;
        });
    return allVirtual;
}

float AudioSource::GetTime()
{
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
    {
        uint32_t milliseconds = 0;
        // A live channel answers in whole milliseconds, so 1234 becomes 1.234 seconds.
        // GetTimeSamples is the finer reading.
        return instance->GetPositionMS(&milliseconds) == FMOD::kResultOK ? milliseconds * 0.001f : 0.0f;
    }
    const AudioClip* clip = m_AudioClip;
    const int32_t frequency = clip != nullptr ? clip->GetFrequency() : 0;
    // Without a channel the stored start position is converted: 22050 samples at 44100 Hz give
    // 0.5. A missing clip or zero frequency yields 0 instead of a division by zero.
    return frequency > 0 ? static_cast<float>(static_cast<double>(m_SamplePosition) / frequency) : 0.0f;
}

void AudioSource::SetTime(float seconds)
{
    const AudioClip* clip = m_AudioClip;
    if (clip == nullptr)
    {
        m_SamplePosition = 0;
        return;
    }
    // 1.5 seconds at 44100 Hz give 66150 samples. Negative and NaN times become 0 through
    // ToSamples, and very large ones saturate.
    const uint32_t samples = ToSamples(static_cast<double>(seconds) * clip->GetFrequency());
    if (m_Channel.IsValid())
        PlaybackCheck(m_Channel->SetPositionPCM(samples), __LINE__, "m_Channel->SetPositionPCM(samples)");
    m_SamplePosition = samples;
}

uint32_t AudioSource::GetTimeSamples()
{
    uint32_t position = m_SamplePosition;
    if (m_Channel.IsValid())
    {
        // Reset before the query, so a failed read returns 0 and not the stored start position,
        // which has nothing to do with where the channel is.
        position = 0;
        PlaybackCheck(m_Channel->GetPositionPCM(&position), __LINE__, "m_Channel->GetPositionPCM(&position)");
    }
    return position;
}

void AudioSource::SetTimeSamples(uint32_t samples)
{
    if (m_Channel.IsValid())
        PlaybackCheck(m_Channel->SetPositionPCM(samples), __LINE__, "m_Channel->SetPositionPCM(samples)");
    // Stored even when a channel took the new position, so the next Play starts there too.
    m_SamplePosition = samples;
}

void AudioSource::SetAudioClip(AudioClip* clip)
{
    const int32_t id = clip != nullptr ? clip->GetInstanceID() : 0;
    // Assigning the same clip again must not interrupt it, hence the early return before
    // Stop(true). A different clip, or null, ends the main channel and the one-shots.
    if (id == m_AudioClip.GetInstanceID())
        return;
    Stop(true);
    m_AudioClip = clip;
}

// ---- setters ----------------------------------------------------------------------------

void AudioSource::SetVolume(float volume)
{
    m_Volume = Clamped(volume, 0.0f, 1.0f);
    // A spatializer attenuates: after the filters through its input's mix
    // (and the group's audibility), before them through the channels.
    float audibility = 1.0f, channelVolume = m_Volume;
    if (m_SpatializerData != nullptr && m_SpatializerDSP != nullptr)
    {
        // Blends from no attenuation to full attenuation by the spatial blend. With an attenuation
        // of 0.25 and a blend of 0.5 this is (0.25 - 1) * 0.5 + 1 = 0.625; a blend of 0 gives 1,
        // leaving a 2D sound at its volume.
        const float attenuation =
            static_cast<float>((static_cast<double>(GetAttenuation()) - 1.0) * m_SpatializerData->spatialBlend + 1.0);
        if (m_SpatializePostEffects && !m_BypassEffects)
        {
            SetSpatializerMix(attenuation);
            // Here the attenuation is applied at the spatializer's input, so the channel volume no
            // longer shows it. The group is told through its audibility factor instead.
            audibility = attenuation;
        }
        else
        {
            // Puts the input mix back to 1, as a value left from the other mode would attenuate
            // the sound a second time. The channel carries it here: volume 0.8 and attenuation
            // 0.625 give 0.5.
            SetSpatializerMix(1.0f);
            channelVolume = m_Volume * attenuation;
        }
    }
    if (m_DryGroup != nullptr)
        PlaybackCheck(m_DryGroup->setAudibilityFactor(audibility), __LINE__,
                      "m_dryGroup->setAudibilityFactor (audibilityFactor)");
    const auto apply = [channelVolume](SoundChannelInstance& channel) { channel.SetVolume(channelVolume); };
    ForEachChannel(apply);
    ForEachVideoChannel(apply);
}

void AudioSource::SetSpatializerMix(float gain)
{
    if (m_SpatializerDSP == nullptr)
        return;
    FMOD::DSPConnection* connection = nullptr;
    PlaybackCheck(m_SpatializerDSP->getInput(0, nullptr, &connection), __LINE__,
                  "m_SpatializerDSP->getInput (0, NULL, &dspCon)");
    // Stays null when the spatializer has no input connected, in which case there is nothing to
    // set the gain on.
    if (connection != nullptr)
        PlaybackCheck(connection->setMix(gain), __LINE__, "dspCon->setMix (gain)");
}

void AudioSource::SetPitch(float pitch)
{
    if (std::isinf(pitch))
    {
        ORVEX_REPORT_TEXT(kLogModeWarning, GetInstanceID(),
                          "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!");
        return;
    }
    if (std::isnan(pitch))
    {
        ORVEX_REPORT_TEXT(kLogModeWarning, GetInstanceID(),
                          "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!");
        return;
    }
    if (const AudioClip* clip = m_AudioClip)
    {
        // A negative pitch is turned down only if both fields are non-zero. As the warning says,
        // either an uncompressed format or decompression at load time is enough to play backwards.
        // The previous pitch stays in force.
        if (pitch < 0.0f && clip->m_CompressionFormat != 0 && clip->m_LoadType != 0)
        {
            ORVEX_REPORT_TEXT(kLogModeWarning, GetInstanceID(),
                              "Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is "
                              "only supported for AudioClips which are stored in an uncompressed format or will be "
                              "decompressed at load time.");
            return;
        }
        // Asked only of a legacy clip, which answers without a message.
        if (clip->IsLegacy() && clip->GetMoviePlayback() != nullptr)
            pitch = Clamped(pitch, 0.0f, 3.0f);
    }
    m_Pitch = pitch;
    // Unlike volume and mute, pitch is not passed to the video tracks.
    ForEachChannel([pitch](SoundChannelInstance& channel) { channel.SetPitch(pitch); });
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    // A one-shot never loops.
    for (const SoundChannel& oneShot : m_OneShots)
        if (SoundChannelInstance* instance = oneShot.GetInstance())
            PlaybackCheck(instance->SetLoop(false), __LINE__, "(*it)->channel->SetLoop(false)");
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        PlaybackCheck(instance->SetLoop(loop), __LINE__, "m_Channel->SetLoop(loop)");
}

void AudioSource::SetMute(bool mute)
{
    m_Mute = mute;
    const auto apply = [mute](SoundChannelInstance& channel)
    { PlaybackCheck(channel.setMute(mute), __LINE__, "channel->setMute(mute)"); };
    ForEachChannel(apply);
    ForEachVideoChannel(apply);
}

void AudioSource::SetPriority(int32_t priority)
{
    // In FMOD 0 is the most important priority and 256 the least, so clamping keeps the value
    // within the range the channel accepts.
    m_Priority = std::clamp(priority, 0, 256);
    const int32_t value = m_Priority;
    const auto apply = [value](SoundChannelInstance& channel)
    { PlaybackCheck(channel.setPriority(value), __LINE__, "channel->setPriority(priority)"); };
    ForEachChannel(apply);
    ForEachVideoChannel(apply);
}

void AudioSource::SetDopplerLevel(float level)
{
    m_DopplerLevel = Clamped(level, 0.0f, 5.0f);
    const float value = m_DopplerLevel;
    const auto apply = [value](SoundChannelInstance& channel)
    { PlaybackCheck(channel.set3DDopplerLevel(value), __LINE__, "channel->set3DDopplerLevel(level)"); };
    ForEachChannel(apply);
    ForEachVideoChannel(apply);
}

void AudioSource::SetMinDistance(float distance)
{
    m_MinDistance = distance >= 0.0f ? distance : 0.0f;
    // The maximum depends on the minimum, and SetMaxDistance sends both to the channels. With a
    // maximum of 5, setting the minimum to 10 raises the maximum to 10 and stores it, so lowering
    // the minimum again does not bring 5 back.
    SetMaxDistance(m_MaxDistance);
}

void AudioSource::SetMaxDistance(float distance)
{
    // Written so that NaN falls to the minimum as well, which keeps the rule that the maximum is
    // never below the minimum.
    m_MaxDistance = distance >= m_MinDistance ? distance : m_MinDistance;
    const float low = m_MinDistance, high = m_MaxDistance;
    const auto apply = [low, high](SoundChannelInstance& channel)
    { PlaybackCheck(channel.set3DMinMaxDistance(low, high), __LINE__, "channel->set3DMinMaxDistance"); };
    ForEachChannel(apply);
    ForEachVideoChannel(apply);
}

void AudioSource::SetStereoPan(float pan)
{
    m_Pan2D = Clamped(pan, -1.0f, 1.0f);
    // The pan is not written to the channels directly because Update3DChannel decides where it
    // goes: to the channel, or to the spatializer's data block with the channel pan held at 0.
    Update3DAllChannels();
}

void AudioSource::SetSpatialBlend(float blend)
{
    // The blend is a curve over distance, so a single value replaces any custom curve with a
    // constant. The channels pick it up at their next Update3DChannel; the reverb mix and spread
    // below work the same way.
    SetSingleKeyCurve(m_PanLevelCustomCurve, Clamped(blend, 0.0f, 1.0f));
}

void AudioSource::SetReverbZoneMix(float mix)
{
    SetSingleKeyCurve(m_ReverbZoneMixCustomCurve, Clamped(mix, 0.0f, 1.1f));
}

void AudioSource::SetSpread(float degrees)
{
    // The curve holds spread as a fraction of a full turn, so 90 degrees is stored as 0.25.
    // Update3DChannel multiplies by 360 again.
    SetSingleKeyCurve(m_SpreadCustomCurve, Clamped(degrees, 0.0f, 360.0f) / 360.0f);
}

void AudioSource::SetSpatialize(bool spatialize)
{
    const bool changed = spatialize != m_Spatialize;
    m_Spatialize = spatialize;
    // Compares the wish with what exists, not with the old flag, so a call with an unchanged value
    // still sets up or drops a spatializer that does not match it.
    const bool setUp = m_Spatialize != (m_SpatializerDSP != nullptr);
    if (setUp)
        SetupChannelGroups();
    if (setUp || changed)
        ReapplyConeOrientation();
}

void AudioSource::SetSpatializePostEffects(bool postEffects)
{
    const bool changed = postEffects != m_SpatializePostEffects;
    m_SpatializePostEffects = postEffects;
    // Whether the spatializer sits before or after the filters depends on this flag, so the chain
    // has to be applied again.
    if (m_SpatializerDSP != nullptr)
        ApplyFilters();
    if (m_SpatializerDSP != nullptr || changed)
        ReapplyConeOrientation();
}

void AudioSource::SetBypassEffects(bool bypass)
{
    m_BypassEffects = bypass;
    ApplyOutputRouting();
}

void AudioSource::SetBypassListenerEffects(bool bypass)
{
    m_BypassListenerEffects = bypass;
    ApplyOutputRouting();
}

void AudioSource::SetBypassReverbZones(bool bypass)
{
    m_BypassReverbZones = bypass;
    ApplyOutputRouting();
}

void AudioSource::SetIgnoreListenerVolume(bool ignore)
{
    if (ignore == m_IgnoreListenerVolume)
        return;
    m_IgnoreListenerVolume = ignore;
    ApplyOutputRouting();
}

void AudioSource::SetIgnoreListenerPause(bool ignore)
{
    if (ignore == m_IgnoreListenerPause)
        return;
    m_IgnoreListenerPause = ignore;
    // Asks the manager again with the new flag, so a source freezes or resumes at once during a
    // listener pause. On resuming, its scheduled times are shifted as well.
    UpdatePauseState();
}

void AudioSource::SetOutputAudioMixerGroup(AudioMixerGroup* group)
{
    if ((group != nullptr ? group->GetInstanceID() : 0) == m_OutputAudioMixerGroup.GetInstanceID())
        return;
    m_OutputAudioMixerGroup = group;
    ApplyOutputRouting();
}

bool AudioSource::SetSpatializerFloat(int32_t index, float value)
{
    return m_SpatializerDSP != nullptr && m_SpatializerDSP->setParameter(index, value) == FMOD::kResultOK;
}

bool AudioSource::GetSpatializerFloat(int32_t index, float* value)
{
    // When there is no spatializer, getParameter is not called and the caller's value is left
    // untouched, so the return value has to be checked.
    return m_SpatializerDSP != nullptr && m_SpatializerDSP->getParameter(index, value, nullptr, 0) == FMOD::kResultOK;
}

void AudioSource::ReapplyConeOrientation()
{
    const auto reapply = [](SoundChannelInstance& channel, const char* readText, const char* writeText)
    {
        FMOD::Vector orientation{};
        CheckFMODResult(channel.get3DConeOrientation(&orientation), "Runtime/Audio/AudioSource.Callbacks", __LINE__,
                        readText);
        CheckFMODResult(channel.set3DConeOrientation(&orientation), "Runtime/Audio/AudioSource.Callbacks", __LINE__,
                        writeText);
    };
    for (const SoundChannel& oneShot : std::vector<SoundChannel>(m_OneShots))
        if (SoundChannelInstance* instance = oneShot.GetInstance())
            reapply(*instance, "(*it)->channel->get3DConeOrientation (&vec)",
                    "(*it)->channel->set3DConeOrientation (&vec)");
    if (SoundChannelInstance* instance = m_Channel.GetInstance())
        reapply(*instance, "m_Channel->get3DConeOrientation (&vec)", "m_Channel->set3DConeOrientation (&vec)");
}

// Sends the stored settings through the public setters, so their clamping and checks apply to
// stored values too. A pitch that SetPitch turns down is therefore not sent. PlayAt, PlayOneShot
// and the rebuild call this because a new channel knows none of these settings.
void AudioSource::ApplyParameters()
{
    ApplyOutputRouting();
    SetDopplerLevel(m_DopplerLevel);
    SetPitch(m_Pitch);
    SetPriority(m_Priority);
    SetMinDistance(m_MinDistance);
    SetMaxDistance(m_MaxDistance);
    m_Pan2D = Clamped(m_Pan2D, -1.0f, 1.0f);
    Update3DAllChannels();
    // Follows the 3D update because the attenuation uses the spatial blend that Update3DChannel
    // has just written to the spatializer's data block.
    SetVolume(m_Volume);
    SetLoop(m_Loop);
    SetMute(m_Mute);
    if (m_Spatialize != (m_SpatializerDSP != nullptr))
    {
        SetupChannelGroups();
        ReapplyConeOrientation();
    }
}

// ---- 3D ---------------------------------------------------------------------------------

void AudioSource::UpdateInMode(int32_t mode)
{
    // Mode 0 means undecided. The first update asks the manager and keeps the answer, with 2 as
    // the fallback. FixedUpdate passes 1 and Update passes 2, so a source is placed from one of
    // the two loops and not from both.
    if (m_VelocityUpdateMode == 0)
    {
        AudioManager* manager = GetAudioManagerPtr();
        m_VelocityUpdateMode = manager != nullptr ? manager->GetVelocityUpdateMode(GetGameObjectPtr()) : 2;
    }
    if (IsAddedToManager() && m_VelocityUpdateMode == mode)
        Update3DAllChannels();
}

void AudioSource::Update()
{
    UpdateInMode(2);
}

void AudioSource::FixedUpdate()
{
    UpdateInMode(1);
}

void AudioSource::Update3DAllChannels()
{
    for (const SoundChannel& oneShot : std::vector<SoundChannel>(m_OneShots))
        if (oneShot.IsValid())
            Update3DChannel(oneShot);
    if (m_Channel.IsValid())
        Update3DChannel(m_Channel);
    m_VideoAudioChannels.ForEach(
        [this](VideoAudioChannel& record)
        {
            if (record.channel.IsValid())
                Update3DChannel(record.channel);
        });
}

namespace
{
// The current listener's position and velocity; false without one.
bool ListenerState(Vector3f& position, Vector3f& velocity)
{
    AudioManager* manager = GetAudioManagerPtr();
    AudioListenerMember* member = manager != nullptr ? manager->GetCurrentListener() : nullptr;
    // The output arguments are left as they were in this case, so callers set them to zero
    // beforehand.
    if (member == nullptr)
        return false;
    const AudioListener* listener = static_cast<const AudioListener*>(member);
    const Transform* transform = TransformOfComponent(*listener);
    position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    velocity = listener->GetVelocity();
    return true;
}

float Distance(const Vector3f& a, const Vector3f& b)
{
    // Squares are summed in double: a difference of 1e20 squares to 1e40, which overflows a float
    // but not a double. A difference of (3, 4, 0) gives 5.
    const double dx = Sub(a.x, b.x), dy = Sub(a.y, b.y), dz = Sub(a.z, b.z);
    return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}
} // namespace

// Places one channel: position and velocity, pan, spread, reverb send, doppler and finally volume,
// most of them from curves read at the distance to the listener. It also refreshes the low-pass
// cutoff and the spatializer's data, which belong to the whole source.
void AudioSource::Update3DChannel(SoundChannel channel)
{
    SoundChannelInstance* instance = channel.GetInstance();
    if (instance == nullptr)
        return;
    bool playing = false;
    // Only a dead handle ends the update. A channel that is not playing yet is still placed, so it
    // starts with correct values.
    if (instance->isPlaying(&playing) == FMOD::kResultInvalidHandle)
        return;
    const Vector3f position = GetPosition();
    const TimeManager* time = GetTimeManagerPtr();
    const float inverseDelta = time != nullptr ? time->GetInvDeltaTime() : 1.0f;
    // Movement since the last stored position times the inverse frame time: 0.5 units at 50 steps
    // per second give 25 units per second. Without a time manager the factor is 1.
    const Vector3f velocity(static_cast<float>(static_cast<double>(Sub(position.x, m_LastPosition.x)) * inverseDelta),
                            static_cast<float>(static_cast<double>(Sub(position.y, m_LastPosition.y)) * inverseDelta),
                            static_cast<float>(static_cast<double>(Sub(position.z, m_LastPosition.z)) * inverseDelta));
    const FMOD::Vector kitPosition{position.x, position.y, position.z}, kitVelocity{velocity.x, velocity.y, velocity.z};
    PlaybackCheck(instance->set3DAttributes(&kitPosition, &kitVelocity), __LINE__,
                  "channel->set3DAttributes(&pos, &vel)");
    Vector3f listenerPosition(0, 0, 0), listenerVelocity(0, 0, 0);
    const bool hasListener = ListenerState(listenerPosition, listenerVelocity);
    // With no listener the distance is 0, so the curves are read at their start.
    const float distance = hasListener ? Distance(position, listenerPosition) : 0.0f;

    ApplyLowPassCurve(distance);

    // Spatial blend, spread and pan; a spatializer pans by itself from its
    // data block.
    const float blend = Clamped(EvaluateCurve(m_PanLevelCustomCurve, distance), 0.0f, 1.0f);
    const float spread = Clamped(EvaluateCurve(m_SpreadCustomCurve, distance), 0.0f, 1.0f);
    const float pan = Clamped(m_Pan2D, -1.0f, 1.0f);
    if (m_SpatializerDSP != nullptr)
    {
        // A pan level of 0 makes FMOD treat the channel as 2D. Otherwise its own panning would be
        // added to that of the spatializer.
        PlaybackCheck(instance->set3DPanLevel(0.0f), __LINE__, "channel->set3DPanLevel(0.0f)");
        PlaybackCheck(instance->set3DSpread(spread * 360.0f), __LINE__, "channel->set3DSpread(spread * 360.0f)");
        PlaybackCheck(instance->setPan(0.0f), __LINE__, "channel->setPan(0.0f)");
    }
    else
    {
        PlaybackCheck(instance->set3DPanLevel(blend), __LINE__, "channel->set3DPanLevel(spatialBlendLevel)");
        PlaybackCheck(instance->set3DSpread(spread * 360.0f), __LINE__, "channel->set3DSpread(spread * 360.0f)");
        PlaybackCheck(instance->setPan(pan), __LINE__, "channel->setPan(stereoPan)");
    }
    if (m_SpatializerData != nullptr)
    {
        m_SpatializerData->spatialBlend = blend;
        m_SpatializerData->spread = spread * 360.0f;
        m_SpatializerData->stereoPan = pan;
    }

    // The reverb send (none through a spatializer).
    FMOD::ReverbChannelProperties properties = {};
    // Read first, so that only the room level changes and the other reverb properties are written
    // back as they were.
    PlaybackCheck(instance->getReverbProperties(&properties), __LINE__, "channel->getReverbProperties (&props)");
    // -10000 is in hundredths of a decibel, meaning -100 dB, the bottom of FMOD's range.
    properties.room = m_SpatializerData != nullptr ? -10000 : GetReverbSendLevel(distance);
    PlaybackCheck(instance->setReverbProperties(&properties), __LINE__, "channel->setReverbProperties(&props)");

    instance->SetDopplerPitch(
        CalculateDopplerPitch(distance, position, velocity, hasListener, listenerPosition, listenerVelocity));
    UpdateSpatializerData();
    m_LastPosition = position;
    // Comes after the data block is written because SetVolume reads spatialBlend from it. This
    // call is also how a spatialized source follows its distance, since RolloffCallback gives 1
    // for it.
    SetVolume(m_Volume);
}

void AudioSource::ApplyLowPassCurve(float distance)
{
    GameObject* gameObject = GetGameObjectPtr();
    AudioLowPassFilter* filter =
        gameObject != nullptr
            ? static_cast<AudioLowPassFilter*>(gameObject->QueryComponentByType(AudioLowPassFilter::GetTypeStatic()))
            : nullptr;
    if (filter == nullptr || filter->GetDSPIfAny() == nullptr)
        return;
    const float level = Clamped(EvaluateCurve(filter->GetCustomCutoffCurveForEvaluation(), distance), 0.0f, 1.0f);
    // Maps the curve's 0 to 1 onto 10 to 22000 Hz in a straight line; a level of 0.5 gives 11005
    // Hz.
    filter->SetCutoffParameter(10.0f + 21990.0f * level);
}

// Switches effects off while the source is virtual, provided the manager virtualizes effects. With
// that option off, an unforced call does nothing, and a forced one turns the effects back on,
// which undoes an earlier switch-off.
void AudioSource::UpdateDSPActiveState(bool force)
{
    const AudioManager* manager = GetAudioManagerPtr();
    const bool virtualize = manager != nullptr && manager->m_VirtualizeEffects;
    if (!force && !virtualize)
        return;
    const bool active = virtualize ? !IsVirtual() : true;
    if (m_SpatializerDSP != nullptr)
        PlaybackCheck(m_SpatializerDSP->setActive(active), __LINE__, "m_SpatializerDSP->setActive (active)");
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return;
    for (uint32_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(i);
        if (component == nullptr || !component->IsDerivedFrom(AudioFilter::GetTypeStatic()))
            continue;
        // Bypassing effects holds the filters inactive even on an audible source. The spatializer
        // above is not affected by the bypass.
        if (FMOD::DSP* dsp = static_cast<AudioFilter*>(component)->GetDSP())
            PlaybackCheck(dsp->setActive(active && !m_BypassEffects), __LINE__,
                          "dsp->setActive(active && !m_BypassEffects)");
    }
}

// Gives the spatializer the source's local-to-world matrix and the listener's world-to-local
// matrix. Both are copied into the data block, so the effect does not hold pointers into the
// transforms.
void AudioSource::UpdateSpatializerData()
{
    if (m_SpatializerDSP == nullptr || m_SpatializerData == nullptr)
        return;
    const Transform* transform = TransformOfComponent(*this);
    const Matrix4x4f source = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f();
    std::memcpy(m_SpatializerData->sourceMatrix, source.m_Data, sizeof(m_SpatializerData->sourceMatrix));
    AudioManager* manager = GetAudioManagerPtr();
    AudioListenerMember* listener = manager != nullptr ? manager->GetCurrentListener() : nullptr;
    const Matrix4x4f& matrix =
        listener != nullptr ? static_cast<const AudioListener*>(listener)->GetCachedWorldToLocal() : source;
    std::memcpy(m_SpatializerData->listenerMatrix, matrix.m_Data, sizeof(m_SpatializerData->listenerMatrix));
}

// Gets the gain from the source's rolloff at the listener's distance, then lets the spatializer
// replace it. SetVolume uses the result for spatialized sources and RolloffCallback for the
// others.
float AudioSource::GetAttenuation()
{
    Vector3f listenerPosition(0, 0, 0), listenerVelocity(0, 0, 0);
    const float distance =
        ListenerState(listenerPosition, listenerVelocity) ? Distance(GetPosition(), listenerPosition) : 0.0f;
    const float gain = CalculateRolloff(distance);
    // A spatializer may attenuate by its own rule.
    if (m_SpatializerDSP == nullptr || m_SpatializerData == nullptr ||
        m_SpatializerData->distanceAttenuation == nullptr)
        return gain;
    // The effect's state is kept as the DSP's user data and is a required argument of the
    // plug-in's callback. If it cannot be had, the plain rolloff stands.
    void* state = nullptr;
    if (m_SpatializerDSP->getUserData(&state) != FMOD::kResultOK || state == nullptr)
        return gain;
    // Starts as the rolloff gain, so a callback that succeeds without writing a value changes
    // nothing. A non-zero return discards whatever it wrote.
    float attenuation = gain;
    return m_SpatializerData->distanceAttenuation(static_cast<NativeEffectState*>(state), distance, gain,
                                                  &attenuation) == 0
               ? attenuation
               : gain;
}

// FMOD's rolloff hook: finds the source through the channel's user data and its owner. The
// distance passed in is ignored, as GetAttenuation measures its own. A result of 1 means no
// attenuation and covers channels whose owner was cleared by Stop or the destructor, and
// spatialized sources, whose attenuation SetVolume already applies.
float AudioSource::RolloffCallback(void* kitChannel, float)
{
    FMOD::Channel* channel = static_cast<FMOD::Channel*>(kitChannel);
    void* userData = nullptr;
    if (channel == nullptr || channel->getUserData(&userData) != FMOD::kResultOK)
        return 1.0f;
    const SoundChannelInstance* instance = SoundUserDataGeneric::OwnerOf<SoundChannelInstance>(userData);
    AudioSource* source = instance != nullptr ? dynamic_cast<AudioSource*>(instance->GetOwner()) : nullptr;
    // A spatialized source is attenuated by its plug-in, not by the kit.
    return source != nullptr && source->m_SpatializerDSP == nullptr ? source->GetAttenuation() : 1.0f;
}
