// The kit's channels: the calls of System::playSound and System::playDSP
// channels, the generator that plays a sound into the channel's unit
// (resampling, loops, DSP-clock delays), 3D panning and rolloff, the choice
// of real and virtual voices, and the callbacks delivered inside
// System::update.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "Kits/FMOD/FMODInternal.h"

namespace FMOD
{
namespace
{
// Each Channel call checks its input, stores it on the channel and, where sound level or speed
// depends on it, runs UpdateGains, which publishes atomics that Generate loads once per block.
// Generate pulls source frames at the current step and raises ended when the source or an end
// clock runs out. SystemImpl::UpdateChannels later retires such channels, refreshes 3D values and
// voices, and then delivers callbacks with no graph lock held. A slot goes from playing to ended
// to free, and NewChannel reuses free slots. Where both locks are held, the graph lock is taken
// before a stream's ring lock.
constexpr float kPi = 3.14159265358979323846f;

// The shared tail of the getters: a null pointer gives an invalid-parameter result and nothing is
// written.
template<typename T>
Result Out(T* out, T value)
{
    if (out == nullptr)
        return kResultInvalidParam;
    *out = value;
    return kResultOK;
}

bool Finite(float value)
{
    return std::isfinite(value);
}

// Null passes as finite because the attribute setters take null as "leave this one unchanged". A
// caller that needs a vector must test for null itself, as set3DConeOrientation does.
bool FiniteVector(const Vector* v)
{
    return v == nullptr || (Finite(v->x) && Finite(v->y) && Finite(v->z));
}

float Dot(const Vector& a, const Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The operand order sets the sign. Compute3D passes up, then forward: up (0,1,0) and forward
// (0,0,1) give (1,0,0), so positive x lies to the listener's right.
Vector Cross(const Vector& a, const Vector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vector Minus(const Vector& a, const Vector& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
} // namespace

// ---- state

Result ChannelImpl::isPlaying(bool* playing)
{
    if (playing == nullptr)
        return kResultInvalidParam;
    Mutex::AutoLock lock(system->graphLock);
    // The answer also looks at ended, since the generator can finish a sound some time before the
    // next update moves the state off kPlaying. A paused channel still counts as playing.
    if (state == kFree)
        return kResultInvalidHandle;
    *playing = state == kPlaying && unit != nullptr && !ended.load(std::memory_order_relaxed);
    return kResultOK;
}

Result ChannelImpl::stop()
{
    Mutex::AutoLock lock(system->graphLock);
    if (unit == nullptr || state != kPlaying)
        return kResultInvalidHandle;
    // The channel is unhooked at once, but its slot stays in kEnded until the next UpdateChannels
    // has delivered the end callback. A second stop before then finds the state changed and
    // returns an invalid handle.
    system->EndChannel(this);
    return kResultOK;
}

Result ChannelImpl::setPaused(bool value)
{
    if (state == kFree)
        return kResultInvalidHandle;
    // paused is atomic because Generate also writes it, when a pause clock falls due, so this
    // store needs no graph lock.
    paused.store(value, std::memory_order_relaxed);
    return kResultOK;
}

Result ChannelImpl::getPaused(bool* value)
{
    if (state == kFree)
        return kResultInvalidHandle;
    return Out(value, paused.load(std::memory_order_relaxed));
}

Result ChannelImpl::setChannelGroup(ChannelGroup* target)
{
    // Null means the master group, so a channel with a unit stays routed somewhere.
    GroupImpl* to = target != nullptr ? static_cast<GroupImpl*>(target) : system->MasterGroup();
    Mutex::AutoLock lock(system->graphLock);
    if (unit == nullptr || state != kPlaying)
        return kResultInvalidHandle;
    // The loop runs over a copy of the outputs because Disconnect changes the unit's own list.
    // Just the links to the old group's base are cut, which is why group must still name the old
    // group here; other connections of the unit stay.
    for (ConnectionImpl* connection : std::vector<ConnectionImpl*>(unit->outputs))
        if (connection->output == group->base)
            system->Disconnect(connection);
    auto& list = group->channels;
    // The old group's list must drop the channel before group is overwritten, or both groups would
    // list it.
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    group = to;
    to->channels.push_back(this);
    system->Connect(unit, to->base, 1.0f);
    return kResultOK;
}

Result ChannelImpl::getChannelGroup(ChannelGroup** out)
{
    if (out == nullptr)
        return kResultInvalidParam;
    Mutex::AutoLock lock(system->graphLock);
    if (unit == nullptr || state != kPlaying)
        return kResultInvalidHandle;
    *out = group;
    return kResultOK;
}

// ---- plain values (a change recomputes the gains the mixer reads)

#define ORVEX_CHANNEL_LIVE()                                                                                           \
    if (state == kFree)                                                                                                \
    return kResultInvalidHandle

Result ChannelImpl::setVolume(float value)
{
    // The macro returns from the method when the slot is free. An ended channel still passes, so
    // its values can be read and set from inside the end callback, which runs before the slot is
    // freed.
    ORVEX_CHANNEL_LIVE();
    if (!Finite(value))
        return kResultInvalidFloat;
    // Negative volumes become 0, but there is no upper limit: 2.0 doubles the samples.
    volume = std::max(value, 0.0f);
    UpdateGains();
    return kResultOK;
}

Result ChannelImpl::getVolume(float* value)
{
    ORVEX_CHANNEL_LIVE();
    return Out(value, volume);
}

Result ChannelImpl::setFrequency(float value)
{
    ORVEX_CHANNEL_LIVE();
    if (!Finite(value))
        return kResultInvalidFloat;
    // At 0 the step is 0 as well, so the phase stands still and the channel holds its current
    // source frame without reaching the end.
    frequency = std::clamp(value, 0.0f, 1.0e6f);
    UpdateGains();
    return kResultOK;
}

Result ChannelImpl::getFrequency(float* value)
{
    ORVEX_CHANNEL_LIVE();
    return Out(value, frequency);
}

Result ChannelImpl::setPan(float value)
{
    ORVEX_CHANNEL_LIVE();
    if (!Finite(value))
        return kResultInvalidFloat;
    pan = std::clamp(value, -1.0f, 1.0f);
    UpdateGains();
    return kResultOK;
}

Result ChannelImpl::getPan(float* value)
{
    ORVEX_CHANNEL_LIVE();
    return Out(value, pan);
}

Result ChannelImpl::setMute(bool value)
{
    ORVEX_CHANNEL_LIVE();
    // Mute is kept apart from the volume, so clearing it brings the earlier volume back.
    // UpdateGains and AssignVoices both treat a muted channel as level 0.
    mute = value;
    UpdateGains();
    return kResultOK;
}

Result ChannelImpl::getMute(bool* value)
{
    ORVEX_CHANNEL_LIVE();
    return Out(value, mute);
}

Result ChannelImpl::setPriority(int32_t value)
{
    ORVEX_CHANNEL_LIVE();
    // Lower numbers win: AssignVoices sorts them first when two channels are equally audible. The
    // new value counts from the next update.
    if (value < 0 || value > 256)
        return kResultInvalidParam;
    priority = value;
    return kResultOK;
}

Result ChannelImpl::getPriority(int32_t* value)
{
    ORVEX_CHANNEL_LIVE();
    return Out(value, priority);
}

Result ChannelImpl::setMode(uint32_t value)
{
    ORVEX_CHANNEL_LIVE();
    // Loop bits and 2D/3D bits are two separate groups, and a group absent from value keeps its
    // present setting. Passing just kModeLoopNormal on a 3D channel therefore leaves it 3D. If
    // both 2D and 3D are given, 3D wins.
    if (value & (kModeLoopOff | kModeLoopNormal | kModeLoopBidi))
        mode = (mode & ~uint32_t(kModeLoopOff | kModeLoopNormal | kModeLoopBidi)) |
               (value & (kModeLoopOff | kModeLoopNormal | kModeLoopBidi));
    if (value & (kMode2D | kMode3D))
        mode = (mode & ~uint32_t(kMode2D | kMode3D)) | ((value & kMode3D) != 0 ? kMode3D : kMode2D);
    // The generator knows two loop modes, so a bidirectional loop plays as a normal forward one,
    // while getMode still reports the bit that was set.
    loopMode.store(mode & (kModeLoopNormal | kModeLoopBidi) ? kModeLoopNormal : kModeLoopOff,
                   std::memory_order_relaxed);
    if (sound != nullptr && sound->kind == SoundImpl::kStream)
    {
        // A stream loops where it is decoded, not in ReadSource, so the ring holds its own loop
        // flag. It is changed under the ring's lock to stay in step with loopMode.
        Mutex::AutoLock lock(sound->stream->lock);
        sound->stream->loop = loopMode.load(std::memory_order_relaxed) == kModeLoopNormal;
    }
    UpdateGains();
    return kResultOK;
}

Result ChannelImpl::getMode(uint32_t* value)
{
    ORVEX_CHANNEL_LIVE();
    return Out(value, mode);
}

Result ChannelImpl::setPosition(uint32_t value, uint32_t unitType)
{
    ORVEX_CHANNEL_LIVE();
    // A channel with no sound has nothing to seek, and the call succeeds without effect.
    if (sound == nullptr)
        return kResultOK;
    if (!sound->Ready() ||
        (sound->kind == SoundImpl::kStream && sound->stream->starving.load(std::memory_order_relaxed)))
        return kResultNotReady;
    uint64_t frame = sound->ToFrames(value, unitType);
    if (frame == kEndless)
        return kResultInvalidParam;
    // The sound's length is itself out of range: a sound of 1000 frames accepts 0 to 999. A sound
    // of unknown length (kEndless) skips this test and leaves the answer to the decoder's seek.
    if (sound->frames != kEndless && frame >= sound->frames)
        return kResultInvalidParam;
    // Seeking rewrites the phase, cursor and buffer counts that the generator works on, so it
    // needs the graph lock.
    Mutex::AutoLock lock(system->graphLock);
    return SeekSource(frame);
}

Result ChannelImpl::getPosition(uint32_t* value, uint32_t unitType)
{
    ORVEX_CHANNEL_LIVE();
    if (value == nullptr)
        return kResultInvalidParam;
    if (sound == nullptr)
    {
        *value = 0;
        return kResultOK;
    }
    Mutex::AutoLock lock(system->graphLock);
    // SourcePosition counts in source frames and FromFrames turns that into the caller's unit. The
    // result is capped at 0xFFFFFFFF rather than wrapping round to a small position.
    uint64_t frames = sound->FromFrames(SourcePosition(), unitType);
    *value = static_cast<uint32_t>(std::min<uint64_t>(frames, 0xFFFFFFFFu));
    return kResultOK;
}

Result ChannelImpl::setDelay(DelayType type, uint32_t high, uint32_t low)
{
    ORVEX_CHANNEL_LIVE();
    // The two halves form one 64-bit DSP clock: high 1 and low 0 give 4294967296.
    uint64_t clock = (static_cast<uint64_t>(high) << 32) | low;
    switch (type)
    {
    case kDelayDSPClockStart:
        startClock.store(clock, std::memory_order_relaxed);
        return kResultOK;
    case kDelayDSPClockEnd:
        // A clock of 0 cancels the end. It is stored as all ones, which no block reaches, so
        // Generate needs one comparison and no extra flag. The pause clock works the same way; a
        // start clock of 0 simply lies in the past.
        endClock.store(clock == 0 ? ~uint64_t(0) : clock, std::memory_order_relaxed);
        return kResultOK;
    case kDelayDSPClockPause:
        pauseClock.store(clock == 0 ? ~uint64_t(0) : clock, std::memory_order_relaxed);
        return kResultOK;
    default:
        return kResultInvalidParam;
    }
}

Result ChannelImpl::getDelay(DelayType type, uint32_t* high, uint32_t* low)
{
    ORVEX_CHANNEL_LIVE();
    uint64_t clock;
    switch (type)
    {
    case kDelayDSPClockStart:
        clock = startClock.load(std::memory_order_relaxed);
        break;
    case kDelayDSPClockEnd:
        clock = endClock.load(std::memory_order_relaxed);
        break;
    case kDelayDSPClockPause:
        clock = pauseClock.load(std::memory_order_relaxed);
        break;
    default:
        return kResultInvalidParam;
    }
    // The all-ones value for "not set" is turned back into the 0 that setDelay takes, so a value
    // read here can be passed back unchanged.
    if (clock == ~uint64_t(0))
        clock = 0;
    if (high != nullptr)
        *high = static_cast<uint32_t>(clock >> 32);
    if (low != nullptr)
        *low = static_cast<uint32_t>(clock);
    return kResultOK;
}

Result ChannelImpl::setReverbProperties(const ReverbChannelProperties* properties)
{
    ORVEX_CHANNEL_LIVE();
    if (properties == nullptr)
        return kResultInvalidParam;
    reverb = *properties;
    return kResultOK;
}

Result ChannelImpl::getReverbProperties(ReverbChannelProperties* properties)
{
    ORVEX_CHANNEL_LIVE();
    return Out(properties, reverb);
}

Result ChannelImpl::set3DAttributes(const Vector* position, const Vector* velocity)
{
    ORVEX_CHANNEL_LIVE();
    // Both vectors are tested before either is stored, so a bad velocity does not leave a new
    // position behind.
    if (!FiniteVector(position) || !FiniteVector(velocity))
        return kResultInvalidFloat;
    // Storing the position does not change the sound at once. The next UpdateChannels runs
    // Compute3D, which turns it into pan, rolloff and doppler, and UpdateGains then publishes
    // them.
    if (position != nullptr)
        position3D = *position;
    if (velocity != nullptr)
        velocity3D = *velocity;
    return kResultOK;
}

Result ChannelImpl::get3DAttributes(Vector* position, Vector* velocity)
{
    ORVEX_CHANNEL_LIVE();
    if (position != nullptr)
        *position = position3D;
    if (velocity != nullptr)
        *velocity = velocity3D;
    return kResultOK;
}

Result ChannelImpl::set3DMinMaxDistance(float minValue, float maxValue)
{
    ORVEX_CHANNEL_LIVE();
    if (!Finite(minValue) || !Finite(maxValue))
        return kResultInvalidFloat;
    // Equal distances are allowed; Compute3D then clamps every distance to that one value and the
    // built-in rolloff stays at 1.
    if (minValue < 0.0f || maxValue < minValue)
        return kResultInvalidParam;
    minDistance = minValue;
    maxDistance = maxValue;
    return kResultOK;
}

Result ChannelImpl::get3DMinMaxDistance(float* minValue, float* maxValue)
{
    ORVEX_CHANNEL_LIVE();
    if (minValue != nullptr)
        *minValue = minDistance;
    if (maxValue != nullptr)
        *maxValue = maxDistance;
    return kResultOK;
}

Result ChannelImpl::set3DSpread(float angle)
{
    ORVEX_CHANNEL_LIVE();
    if (!Finite(angle))
        return kResultInvalidFloat;
    if (angle < 0.0f || angle > 360.0f)
        return kResultInvalidParam;
    // Unlike the distances, the spread takes effect straight away, applied to the direction found
    // by the last Compute3D.
    spread = angle;
    UpdateGains();
    return kResultOK;
}

Result ChannelImpl::get3DSpread(float* angle)
{
    ORVEX_CHANNEL_LIVE();
    return Out(angle, spread);
}

Result ChannelImpl::set3DPanLevel(float level)
{
    ORVEX_CHANNEL_LIVE();
    if (!Finite(level))
        return kResultInvalidFloat;
    if (level < 0.0f || level > 1.0f)
        return kResultInvalidParam;
    panLevel = level;
    UpdateGains();
    return kResultOK;
}

Result ChannelImpl::get3DPanLevel(float* level)
{
    ORVEX_CHANNEL_LIVE();
    return Out(level, panLevel);
}

Result ChannelImpl::set3DDopplerLevel(float level)
{
    ORVEX_CHANNEL_LIVE();
    if (!Finite(level))
        return kResultInvalidFloat;
    if (level < 0.0f || level > 5.0f)
        return kResultInvalidParam;
    dopplerLevel = level;
    return kResultOK;
}

Result ChannelImpl::get3DDopplerLevel(float* level)
{
    ORVEX_CHANNEL_LIVE();
    return Out(level, dopplerLevel);
}

Result ChannelImpl::set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume)
{
    ORVEX_CHANNEL_LIVE();
    if (!Finite(insideAngle) || !Finite(outsideAngle) || !Finite(outsideVolume))
        return kResultInvalidFloat;
    // Keeping the inside angle at or below the outside one gives Compute3D its three ordered
    // zones: full level, blend, outside volume.
    if (insideAngle < 0.0f || outsideAngle < insideAngle || outsideAngle > 360.0f || outsideVolume < 0.0f ||
        outsideVolume > 1.0f)
        return kResultInvalidParam;
    cone[0] = insideAngle;
    cone[1] = outsideAngle;
    cone[2] = outsideVolume;
    return kResultOK;
}

Result ChannelImpl::get3DConeSettings(float* insideAngle, float* outsideAngle, float* outsideVolume)
{
    ORVEX_CHANNEL_LIVE();
    if (insideAngle != nullptr)
        *insideAngle = cone[0];
    if (outsideAngle != nullptr)
        *outsideAngle = cone[1];
    if (outsideVolume != nullptr)
        *outsideVolume = cone[2];
    return kResultOK;
}

Result ChannelImpl::set3DConeOrientation(const Vector* orientation)
{
    ORVEX_CHANNEL_LIVE();
    if (orientation == nullptr)
        return kResultInvalidParam;
    if (!FiniteVector(orientation))
        return kResultInvalidFloat;
    coneOrientation = *orientation;
    return kResultOK;
}

Result ChannelImpl::get3DConeOrientation(Vector* orientation)
{
    ORVEX_CHANNEL_LIVE();
    return Out(orientation, coneOrientation);
}

Result ChannelImpl::setAudibilityFactor(float factor)
{
    ORVEX_CHANNEL_LIVE();
    if (!Finite(factor))
        return kResultInvalidFloat;
    // The factor changes just the channel's rank in AssignVoices, not its loudness. 0 puts it
    // among the silent channels when voices are handed out.
    audibilityFactor = std::max(factor, 0.0f);
    return kResultOK;
}

Result ChannelImpl::getAudibilityFactor(float* factor)
{
    ORVEX_CHANNEL_LIVE();
    return Out(factor, audibilityFactor);
}

Result ChannelImpl::setCallback(ChannelCallback value)
{
    ORVEX_CHANNEL_LIVE();
    // UpdateChannels copies this pointer when it queues an event, so a callback changed while
    // events are being delivered does not affect those already queued.
    callback = value;
    return kResultOK;
}

Result ChannelImpl::setUserData(void* value)
{
    ORVEX_CHANNEL_LIVE();
    userData = value;
    return kResultOK;
}

Result ChannelImpl::getUserData(void** value)
{
    ORVEX_CHANNEL_LIVE();
    return Out(value, userData);
}

Result ChannelImpl::isVirtual(bool* value)
{
    ORVEX_CHANNEL_LIVE();
    return Out(value, virtualVoice.load(std::memory_order_relaxed));
}

Result ChannelImpl::getCurrentSound(Sound** value)
{
    ORVEX_CHANNEL_LIVE();
    return Out(value, static_cast<Sound*>(sound));
}

Result ChannelImpl::getWaveData(float* wave, int32_t numValues, int32_t channelOffset)
{
    // The history belongs to the unit, and EndChannel can free the unit under this same lock, so
    // the lock is held through the test and the read.
    Mutex::AutoLock lock(system->graphLock);
    if (unit == nullptr || state == kFree)
        return kResultInvalidHandle;
    return ReadWaveData(system, unit->history, wave, numValues, channelOffset);
}

Result ChannelImpl::getSpectrum(float* spectrum, int32_t numValues, int32_t channelOffset, FFTWindow window)
{
    Mutex::AutoLock lock(system->graphLock);
    if (unit == nullptr || state == kFree)
        return kResultInvalidHandle;
    return ReadSpectrum(system, unit->history, spectrum, numValues, channelOffset, window);
}

#undef ORVEX_CHANNEL_LIVE

// ---- gains

// 2D: a stereo balance (the centre plays both sides at full level). 3D: the
// listener-relative direction panned with equal power between the two front
// channels, narrowed by the spread, and blended with the 2D gains by the pan
// level; the rolloff, the cone and the volume scale both.
void ChannelImpl::UpdateGains()
{
    float level = mute ? 0.0f : volume;
    float g[kMaxOutputChannels];
    std::fill(g, g + kMaxOutputChannels, 1.0f);
    // Panning only lowers the far side: pan 0.5 gives 0.5 on the left and 1.0 on the right, and
    // pan 0 leaves both at 1.
    g[0] = pan > 0.0f ? 1.0f - pan : 1.0f;
    g[1] = pan < 0.0f ? 1.0f + pan : 1.0f;
    if (Is3D())
    {
        // The spread pulls the direction towards the centre: a source fully to the right with a
        // spread of 180 gives p = 0.5, and 360 gives 0.
        float p = std::clamp(pan3D * (1.0f - spread / 360.0f), -1.0f, 1.0f);
        // The two gains are the cosine and sine of one angle, so their squares add up to 1. p = -1
        // gives left 1 and right 0; p = 0 gives about 0.707 on each side.
        float left = std::cos((p + 1.0f) * kPi / 4.0f);
        float right = std::sin((p + 1.0f) * kPi / 4.0f);
        g[0] = (1.0f - panLevel) * g[0] + panLevel * left;
        g[1] = (1.0f - panLevel) * g[1] + panLevel * right;
        for (int32_t c = 2; c < kMaxOutputChannels; ++c)
            g[c] *= 1.0f - panLevel;
        level *= rolloff;
    }
    for (int32_t c = 0; c < kMaxOutputChannels; ++c)
        gains[c].store(g[c] * level, std::memory_order_relaxed);
    // dspGain carries the level without any panning: volume or mute, and for 3D the rolloff too.
    dspGain.store(level, std::memory_order_relaxed);
    float rate = static_cast<float>(system->SampleRate());
    // The step is the number of source frames used per output frame: a 24000 Hz channel on a 48000
    // Hz system moves 0.5. Doppler multiplies it, so it shifts pitch and playing speed together.
    step.store(frequency * (Is3D() ? doppler : 1.0f) / rate, std::memory_order_relaxed);
}

// Turns the stored position, velocity and cone into pan3D, rolloff and doppler. It publishes
// nothing itself, so UpdateGains has to run afterwards.
void SystemImpl::Compute3D(ChannelImpl* channel)
{
    const Vector& listener = m_Listener[0];
    // The vector points from the listener to the source, and every sign below rests on that.
    Vector relative = Minus(channel->position3D, listener);
    float distance = std::sqrt(Dot(relative, relative));
    Vector right = Cross(m_Listener[3], m_Listener[2]);
    float rightLength = std::sqrt(Dot(right, right));
    // This is the cosine of the angle between the source and the listener's right: 1 at the right,
    // -1 at the left, 0 straight ahead and also straight behind. A source at the listener's
    // position, or forward and up vectors that are parallel or zero, would divide by zero, so they
    // count as centred.
    channel->pan3D = distance > 0.0f && rightLength > 0.0f ? Dot(relative, right) / (distance * rightLength) : 0.0f;
    if (m_Rolloff != nullptr)
    {
        float answer = m_Rolloff(static_cast<Channel*>(channel), distance);
        // The application's answer is used as it comes, above 1 too, except that negative and
        // non-finite answers become 0 so that no NaN reaches the gains.
        channel->rolloff = Finite(answer) ? std::max(answer, 0.0f) : 0.0f;
    }
    else
    {
        // The tiny floor keeps the division below valid when the minimum distance is 0.
        float minD = std::max(channel->minDistance, 1e-6f);
        float d = std::clamp(distance, minD, std::max(channel->maxDistance, minD));
        // Inverse rolloff: with minimum 1, scale 1 and a source 5 away the result is 1 / (1 + 4) =
        // 0.2. Because d is clamped, the level is 1 inside the minimum and stops falling past the
        // maximum.
        channel->rolloff = minD / (minD + RolloffScale() * (d - minD));
    }
    // The cone: full level inside the inside angle, the outside volume beyond
    // the outside angle, linear between.
    if (channel->cone[0] < 360.0f || channel->cone[1] < 360.0f)
    {
        // A zero orientation has no direction; the angle then stays 0, which counts as inside the
        // cone.
        float length = std::sqrt(Dot(channel->coneOrientation, channel->coneOrientation));
        float angle = 0.0f;
        if (distance > 0.0f && length > 0.0f)
            angle = std::acos(std::clamp(-Dot(relative, channel->coneOrientation) / (distance * length), -1.0f, 1.0f)) *
                    360.0f / kPi;
        float inside = channel->cone[0];
        float outside = channel->cone[1];
        // Cone angles are full widths, so the angle off the axis is doubled before it is compared:
        // a listener 45 degrees off the axis counts as 90. With inside 90, outside 180 and outside
        // volume 0.2, an angle of 135 gives 1 - 0.8 * 0.5 = 0.6. The blend is reached only when
        // the angle lies strictly between the two, so its divisor is not 0.
        float factor = angle <= inside    ? 1.0f
                       : angle >= outside ? channel->cone[2]
                                          : 1.0f + (channel->cone[2] - 1.0f) * (angle - inside) / (outside - inside);
        channel->rolloff *= factor;
    }
    // Doppler: the speed of sound is 340 units per second times the distance
    // factor.
    channel->doppler = 1.0f;
    float scale = DopplerScale() * channel->dopplerLevel;
    if (scale > 0.0f && distance > 0.0f)
    {
        Vector n = {relative.x / distance, relative.y / distance, relative.z / distance};
        float c = 340.0f * DistanceFactor();
        // n points away from the listener, so a positive value here means the source is receding,
        // while a positive toward means the listener is closing in.
        float source = Dot(channel->velocity3D, n) * scale;
        float toward = Dot(m_Listener[1], n) * scale;
        // With a factor of 1, a source receding at 34 gives 340 / 374, about 0.91, and a listener
        // approaching at 34 gives 1.1. The floor on the divisor covers sources at or above the
        // speed of sound, and the clamp holds the pitch change within 0.1 to 10.
        channel->doppler = std::clamp((c + toward) / std::max(c + source, 1e-3f), 0.1f, 10.0f);
    }
}

// The loudest channels (volume x rolloff x group audibility x the
// channel's factor, then the better priority) get the real voices.
void SystemImpl::AssignVoices()
{
    std::vector<std::pair<float, ChannelImpl*>> live;
    for (ChannelImpl* channel : m_Channels)
    {
        // Channels that have finished but wait for the next update must not hold a voice that
        // another could use.
        if (!channel->Live() || channel->unit == nullptr || channel->ended.load(std::memory_order_relaxed))
            continue;
        float audibility = (channel->mute ? 0.0f : channel->volume) * (channel->Is3D() ? channel->rolloff : 1.0f) *
                           channel->audibilityFactor *
                           (channel->group != nullptr ? channel->group->Audibility() : 1.0f);
        live.push_back({audibility, channel});
    }
    // The sort is stable, so channels equal in audibility and priority keep their order in
    // m_Channels and do not swap voices from one update to the next.
    std::stable_sort(live.begin(), live.end(),
                     [](const auto& a, const auto& b)
                     {
                         if (a.first != b.first)
                             return a.first > b.first;
                         return a.second->priority < b.second->priority;
                     });
    for (size_t i = 0; i < live.size(); ++i)
        live[i].second->virtualVoice.store(static_cast<int32_t>(i) >= m_SoftwareChannels, std::memory_order_relaxed);
}

void SystemImpl::UpdateChannels()
{
    // An event is recorded with everything its delivery needs, so the callbacks can run after all
    // channels have been processed.
    struct Call
    {
        ChannelImpl* channel;
        ChannelCallback callback;
        int32_t type;
        void* data;
    };
    std::vector<Call> calls;
    std::vector<ChannelImpl*> channels;
    {
        Mutex::AutoLock lock(graphLock);
        for (ChannelImpl* channel : m_Channels)
            if (channel->state == ChannelImpl::kPlaying && channel->ended.load(std::memory_order_relaxed))
                EndChannel(channel);
        // The later loops use a copy because a rolloff or event callback may call playSound, which
        // can grow m_Channels and invalidate its iterators. The pointers stay good, since
        // NewChannel rebuilds slots in place.
        channels = m_Channels;
    }
    // 3D answers first (the rolloff callback once per 3D channel), then the
    // voices from them.
    for (ChannelImpl* channel : channels)
        if (channel->Live() && channel->unit != nullptr && channel->sound != nullptr && channel->Is3D())
            Compute3D(channel);
    // This runs after Compute3D so that the new rolloff and doppler reach the mixer in the same
    // update.
    for (ChannelImpl* channel : channels)
        if (channel->Live())
            channel->UpdateGains();
    UpdateReverbSends();
    AssignVoices();
    for (ChannelImpl* channel : channels)
    {
        // Every way of ending arrives here: stop, a sound that ran out, and a stream taken over by
        // a new play. All of them leave the slot in kEnded.
        if (channel->state == ChannelImpl::kEnded)
            calls.push_back({channel, channel->callback, kChannelCallbackEnd, nullptr});
        else if (channel->Live())
        {
            bool isVirtual = channel->virtualVoice.load(std::memory_order_relaxed);
            // Only a change is reported. The data pointer is 1 when the channel lost its voice and
            // null when it got one back.
            if (isVirtual != channel->reportedVirtual)
            {
                channel->reportedVirtual = isVirtual;
                calls.push_back({channel, channel->callback, kChannelCallbackVirtualVoice,
                                 isVirtual ? reinterpret_cast<void*>(1) : nullptr});
            }
        }
    }
    // No graph lock is held around the calls, so a callback may use channel and system calls that
    // take it.
    for (const Call& call : calls)
    {
        if (call.callback != nullptr)
            call.callback(call.channel, call.type, call.data, nullptr);
        if (call.type == kChannelCallbackEnd)
        {
            // The slot becomes free only after its callback has returned. Freed earlier, it could
            // be rebuilt by a playSound inside the callback, and the handle would then refer to a
            // different sound.
            Mutex::AutoLock lock(graphLock);
            call.channel->state = ChannelImpl::kFree;
        }
    }
}

Result SystemImpl::set3DListenerAttributes(int32_t listener, const Vector* position, const Vector* velocity,
                                           const Vector* forward, const Vector* up)
{
    // There is one listener, at index 0.
    if (listener != 0)
        return kResultInvalidParam;
    if (!FiniteVector(position) || !FiniteVector(velocity) || !FiniteVector(forward) || !FiniteVector(up))
        return kResultInvalidFloat;
    // The array order fixes the layout of m_Listener: 0 position, 1 velocity, 2 forward, 3 up.
    // Compute3D reads the slots by these numbers. A null argument leaves its slot as it was.
    const Vector* values[] = {position, velocity, forward, up};
    for (int32_t i = 0; i < 4; ++i)
        if (values[i] != nullptr)
            m_Listener[i] = *values[i];
    return kResultOK;
}

Result SystemImpl::get3DListenerAttributes(int32_t listener, Vector* position, Vector* velocity, Vector* forward,
                                           Vector* up)
{
    if (listener != 0)
        return kResultInvalidParam;
    Vector* values[] = {position, velocity, forward, up};
    for (int32_t i = 0; i < 4; ++i)
        if (values[i] != nullptr)
            *values[i] = m_Listener[i];
    return kResultOK;
}

Result SystemImpl::getChannelsPlaying(int32_t* channels)
{
    if (channels == nullptr)
        return kResultInvalidParam;
    Mutex::AutoLock lock(graphLock);
    int32_t count = 0;
    // A channel whose sound has run out is left out even before the update that retires it.
    for (ChannelImpl* channel : m_Channels)
        if (channel->Live() && !channel->ended.load(std::memory_order_relaxed))
            ++count;
    *channels = count;
    return kResultOK;
}

// ---- creation and end

ChannelImpl* SystemImpl::NewChannel(UnitImpl* unit, GroupImpl* target, bool paused)
{
    // Takes the first free slot, or adds one, and wires the unit into the target group. It changes
    // the channel list and the graph, so playSound calls it with the graph lock held.
    ChannelImpl* created = nullptr;
    for (ChannelImpl*& channel : m_Channels)
        if (channel->state == ChannelImpl::kFree)
        {
            // A free channel's memory is reused, so a stale handle never
            // points at freed memory.
            channel->~ChannelImpl();
            // Constructing at the same address resets the fields to their initial values and lets
            // the pointer in m_Channels stand.
            created = ::new (static_cast<void*>(channel)) ChannelImpl();
            break;
        }
    if (created == nullptr)
    {
        created = new ChannelImpl();
        m_Channels.push_back(created);
    }
    created->system = this;
    created->unit = unit;
    created->group = target;
    created->paused.store(paused, std::memory_order_relaxed);
    // The system's own rate is the starting frequency, which makes a step of 1; playSound replaces
    // it with the sound's default.
    created->frequency = static_cast<float>(m_SampleRate);
    unit->channel = created;
    target->channels.push_back(created);
    Connect(unit, target->base, 1.0f);
    return created;
}

void SystemImpl::EndChannel(ChannelImpl* channel)
{
    // The unit is remembered before the channel is detached, as the steps below still need it.
    UnitImpl* played = channel->unit;
    DetachChannel(channel);
    if (played != nullptr)
    {
        // The loop ends because each Disconnect removes the connection from outputs. Links must be
        // gone before the unit is freed, or a group would keep an input that no longer exists.
        while (!played->outputs.empty())
            Disconnect(played->outputs.back());
        // A sound channel's unit is the kit's own; a DSP channel's stays the
        // caller's.
        if (channel->sound != nullptr)
        {
            UnlinkUnit(played);
            FreeUnit(played);
        }
    }
    channel->state = ChannelImpl::kEnded;
    // ended is set here too, so a channel that was stopped looks the same to Generate and the
    // voice count as one that ran out.
    channel->ended.store(true, std::memory_order_relaxed);
}

Result SystemImpl::playSound(int32_t channelIndex, Sound* target, bool paused, Channel** channel)
{
    SoundImpl* sound = static_cast<SoundImpl*>(target);
    // The caller cannot choose a slot: kChannelFree is the one accepted index.
    if (sound == nullptr || channelIndex != kChannelFree)
        return kResultInvalidParam;
    if (!initialized)
        return kResultUninitialized;
    int32_t state = sound->openState.load(std::memory_order_acquire);
    if (state == kOpenStateLoading)
        return kResultNotReady;
    if (state == kOpenStateError)
        return sound->openResult;
    // Each play of a compressed sound opens its own decoder, so one sound can run on several
    // channels at different positions. This happens before the graph lock is taken, so opening
    // does not hold up mixing, and a failure leaves no channel behind.
    std::unique_ptr<Decoder> decoder;
    if (sound->kind == SoundImpl::kCompressed)
    {
        Result result = sound->OpenSourceDecoder(sound->link, &decoder);
        if (result != kResultOK)
            return result;
    }
    Mutex::AutoLock lock(graphLock);
    // Ended channels whose callback is still due count as used, so a burst of short sounds can
    // reach the limit until the next update frees their slots.
    int32_t used = 0;
    for (ChannelImpl* existing : m_Channels)
        if (existing->state != ChannelImpl::kFree)
            ++used;
    // A stream plays on one channel at a time: a new play takes it over.
    if (sound->kind == SoundImpl::kStream)
        for (ChannelImpl* existing : m_Channels)
            if (existing->sound == sound && existing->state == ChannelImpl::kPlaying)
            {
                // Both channels would otherwise read from the same ring and take each other's
                // frames. The old one still gets its end callback at the next update.
                EndChannel(existing);
                --used;
            }
    if (used >= m_MaxChannels)
        return kResultChannelAlloc;
    UnitImpl* unit = NewUnit(kDSPTypeUnknown);
    std::strcpy(unit->description.name, "Sound channel");
    // The channel is in the graph from here on, but the graph lock held since the count keeps the
    // mixer away until the fields below are set.
    ChannelImpl* created = NewChannel(unit, m_Master, paused);
    created->sound = sound;
    created->decoder = std::move(decoder);
    created->mode = sound->mode;
    if ((created->mode & kMode3D) == 0)
        created->mode |= kMode2D;
    created->loopMode.store(sound->mode & (kModeLoopNormal | kModeLoopBidi) ? kModeLoopNormal : kModeLoopOff,
                            std::memory_order_relaxed);
    created->volume = sound->defaultVolume;
    created->pan = sound->defaultPan;
    created->priority = sound->defaultPriority;
    created->frequency = sound->defaultFrequency;
    if (sound->kind == SoundImpl::kStream)
    {
        Mutex::AutoLock streamLock(sound->stream->lock);
        sound->stream->loop = created->loopMode.load(std::memory_order_relaxed) == kModeLoopNormal;
    }
    // Sets the read state to the first frame; for a stream it also fills the ring, so the loop
    // flag had to be stored before this.
    created->SeekSource(0);
    created->UpdateGains();
    // New channels take the voices that are free; the next update ranks
    // them with the others (and reports a channel that started virtual).
    int32_t real = 0;
    for (ChannelImpl* existing : m_Channels)
        if (existing != created && existing->Live() && !existing->virtualVoice.load(std::memory_order_relaxed))
            ++real;
    // With 32 software voices, the channel starts virtual if 32 others are already real, even when
    // it is louder. AssignVoices corrects that at the next update.
    created->virtualVoice.store(real >= m_SoftwareChannels, std::memory_order_relaxed);
    if (channel != nullptr)
        *channel = created;
    return kResultOK;
}

// ---- the generator (mixer thread, under the graph lock)

Result ChannelImpl::SeekSource(uint64_t frame)
{
    // Four values describe the read state: cursor is the source frame at the front of the buffer,
    // phase the offset from it, readAt the next frame to fetch, and sourceFrames the number
    // buffered. They must be reset together, or old frames would play after the seek.
    sourceFrames = 0;
    phase = 0.0;
    cursor = frame;
    readAt = frame;
    sourceEnd = false;
    if (sound == nullptr)
        return kResultOK;
    if (sound->kind == SoundImpl::kCompressed && decoder != nullptr && !decoder->Seek(frame))
        return kResultFileCouldNotSeek;
    if (sound->kind == SoundImpl::kStream)
    {
        StreamRing& ring = *sound->stream;
        Mutex::AutoLock lock(ring.lock);
        // The ring's counters start again at 0 and no longer match frame numbers in the sound;
        // decodeAt holds where decoding goes on.
        ring.written.store(0, std::memory_order_relaxed);
        ring.read.store(0, std::memory_order_relaxed);
        ring.end.store(false, std::memory_order_relaxed);
        ring.decodeAt = frame;
        if (ring.decoder == nullptr || !ring.decoder->Seek(frame))
            return kResultFileCouldNotSeek;
        // Filled at once, so a play or a seek starts without a gap.
        sound->FillStream();
    }
    return kResultOK;
}

uint64_t ChannelImpl::SourcePosition() const
{
    // cursor keeps growing across loop passes, so the sum must be folded back into the loop. With
    // a loop from 100 to 500, a sum of 950 becomes 100 + 850 % 400 = 150.
    uint64_t position = cursor + static_cast<uint64_t>(phase);
    uint64_t start = sound->loopStart;
    uint64_t end = sound->loopEnd;
    if (loopMode.load(std::memory_order_relaxed) == kModeLoopNormal && end > start && position >= end)
        position = start + (position - start) % (end - start);
    return position;
}

// Copies up to the given number of frames to out and returns how many it gave. A short count means
// a starved stream or the end of the source; sourceEnd tells the two apart.
uint32_t ChannelImpl::ReadSource(float* out, uint32_t frames)
{
    const int32_t channels = sound->channels;
    const bool loop = loopMode.load(std::memory_order_relaxed) == kModeLoopNormal;
    const uint64_t loopStart = sound->loopStart;
    // A loop without a usable end runs to the end of the sound.
    const uint64_t loopEnd = sound->loopEnd > loopStart ? sound->loopEnd : sound->frames;
    uint32_t done = 0;
    if (sound->kind == SoundImpl::kStream)
    {
        StreamRing& ring = *sound->stream;
        // written is loaded a second time below, once the end flag has been seen, because the
        // decoder may have added its last frames after this first look.
        uint64_t written = ring.written.load(std::memory_order_acquire);
        uint64_t read = ring.read.load(std::memory_order_relaxed);
        uint32_t take = static_cast<uint32_t>(std::min<uint64_t>(written - read, frames));
        // At most two runs: up to the ring's end, then from its start.
        uint32_t slot = static_cast<uint32_t>(read % ring.capacity);
        // With a capacity of 1000, read at 2900 and 300 frames to take, the slot is 900: 100
        // frames come from the ring's end and 200 from its start.
        uint32_t first = std::min(take, ring.capacity - slot);
        const size_t frameFloats = static_cast<size_t>(channels);
        std::memcpy(out, ring.frames + slot * frameFloats, first * frameFloats * sizeof(float));
        std::memcpy(out + first * frameFloats, ring.frames, (take - first) * frameFloats * sizeof(float));
        // The release store comes after both copies, so the decoding side cannot see these slots
        // as free while they are still being read.
        ring.read.store(read + take, std::memory_order_release);
        // Starvation plays silence; only the decoder's end ends the channel.
        if (take < frames && ring.end.load(std::memory_order_acquire) &&
            ring.written.load(std::memory_order_acquire) == read + take)
            sourceEnd = true;
        return take;
    }
    while (done < frames)
    {
        uint64_t limit = loop ? loopEnd : sound->frames;
        if (readAt >= limit)
        {
            // A position past the loop's end, for example after a seek, also lands here and jumps
            // to the loop's start. The test for a non-empty span keeps an empty loop from spinning
            // forever; such a sound ends.
            if (loop && limit > loopStart)
            {
                readAt = loopStart;
                if (decoder != nullptr)
                    decoder->Seek(loopStart);
                continue;
            }
            sourceEnd = true;
            break;
        }
        // A read stops at the limit, so a loop end inside the block splits it into two reads with
        // a seek between them.
        uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(frames - done, limit - readAt));
        float* to = out + static_cast<size_t>(done) * static_cast<size_t>(channels);
        uint32_t got = decoder->Read(to, want);
        // A decoder that ends early is padded with silence to the sound's
        // length, so a sound plays exactly the frames it reports.
        if (got < want)
        {
            std::fill(to + static_cast<size_t>(got) * static_cast<size_t>(channels),
                      to + static_cast<size_t>(want) * static_cast<size_t>(channels), 0.0f);
            got = want;
        }
        readAt += got;
        done += got;
    }
    return done;
}

// Moves whole frames out of phase into cursor and readAt. The sum of cursor and phase stays the
// same, so the reported position does not jump.
void ChannelImpl::AdvanceSample(uint64_t frames)
{
    const bool loop = loopMode.load(std::memory_order_relaxed) == kModeLoopNormal;
    const uint64_t loopStart = sound->loopStart;
    const uint64_t limit = loop ? (sound->loopEnd > loopStart ? sound->loopEnd : sound->frames) : sound->frames;
    cursor += frames;
    phase -= static_cast<double>(frames);
    while (frames > 0)
    {
        // With a loop from 100 to 500, readAt 490 and 25 frames to go, 10 frames reach 500, readAt
        // returns to 100 and the other 15 end at 115. Without a loop it stops at the limit, where
        // ResampleSample notices the end.
        if (readAt >= limit)
        {
            if (!loop || limit <= loopStart)
                return;
            readAt = loopStart;
        }
        uint64_t run = std::min(frames, limit - readAt);
        readAt += run;
        frames -= run;
    }
}

// The source frames are the sample's from readAt up to the limit (the loop's
// end, or the sound's), then from the loop's start again; the frame after
// the sound's last is that frame itself. Each output frame is the linear
// interpolation of the two source frames around the phase, which moves on
// by the rate; in plain runs the source frame passes unchanged. A frame is
// written as 0 plus the scaled value, as an add into a silent block gives.
template<SampleFormat Format, int32_t Channels>
uint32_t ChannelImpl::ResampleSample(float* out, uint32_t wanted, int32_t outChannels, const float* g, double rate,
                                     bool plain)
{
    // Mono and stereo use the template's fixed count, so the inner loops have a constant length; 0
    // means the count is read from the sound.
    const int32_t channels = Channels > 0 ? Channels : sound->channels;
    const size_t outFloats = static_cast<size_t>(outChannels);
    const size_t sampleBytes = static_cast<size_t>(SampleFormatBytes(Format));
    const size_t frameBytes = static_cast<size_t>(channels) * sampleBytes;
    const bool loop = loopMode.load(std::memory_order_relaxed) == kModeLoopNormal;
    const uint64_t loopStart = sound->loopStart;
    const uint64_t limit = loop ? (sound->loopEnd > loopStart ? sound->loopEnd : sound->frames) : sound->frames;
    const bool wraps = loop && limit > loopStart;
    // Matching layouts and mono overwrite the output. Any other layout adds: with six channels
    // into two, 0, 2 and 4 share the first output. That branch needs a block already cleared,
    // which Generate does for those layouts.
    auto put = [&](float* to, int32_t c, float value)
    {
        if (channels == outChannels)
            to[c] = 0.0f + value * g[c];
        else if (channels == 1)
            for (int32_t o = 0; o < outChannels; ++o)
                to[o] = 0.0f + value * g[o];
        else
            to[c % outChannels] += value * g[c % outChannels];
    };
    auto at = [&](const uint8_t* frame, int32_t c)
    { return SampleToFloat(frame + static_cast<size_t>(c) * sampleBytes, Format); };
    uint32_t made = 0;
    while (made < wanted)
    {
        // The phase may be 1 or more on entry too, since the last call leaves its final advance
        // for this one.
        if (phase >= 1.0)
            AdvanceSample(static_cast<uint64_t>(phase));
        if (readAt >= limit)
        {
            if (!wraps)
            {
                // A short return together with sourceEnd is what makes Generate mark the channel
                // as ended.
                sourceEnd = true;
                break;
            }
            // AdvanceSample can stop exactly on the limit with no frames left to move, so the wrap
            // is made here as well.
            readAt = loopStart;
        }
        const uint8_t* base = sound->data + readAt * frameBytes;
        const uint64_t available = limit - readAt;
        float* to = out + static_cast<size_t>(made) * outFloats;
        if (plain)
        {
            uint32_t run = static_cast<uint32_t>(std::min<uint64_t>(wanted - made, available));
            for (uint32_t f = 0; f < run; ++f, to += outFloats)
                for (int32_t c = 0; c < channels; ++c)
                    put(to, c, at(base + f * frameBytes, c));
            made += run;
            phase += run;
            continue;
        }
        if (available >= 2)
        {
            // Both frames of each interpolation before the limit (the phase
            // stays within a block of frames of readAt: 32 bits hold it).
            const uint64_t last = available - 1;
            for (; made < wanted; ++made, to += outFloats)
            {
                uint32_t index = static_cast<uint32_t>(phase);
                if (index >= last)
                    break;
                double t = phase - static_cast<double>(index);
                const uint8_t* a = base + index * frameBytes;
                for (int32_t c = 0; c < channels; ++c)
                {
                    float from = at(a, c);
                    put(to, c, static_cast<float>(from + (at(a + frameBytes, c) - from) * t));
                }
                phase += rate;
            }
            continue;
        }
        // The last frame before the limit: the next is the loop's start, or
        // the frame itself at the sound's end.
        const uint8_t* next = wraps ? sound->data + loopStart * frameBytes : base;
        // One source frame is left and the phase is below 1, so the phase itself is the blend
        // weight. Blending into the loop's start avoids a step at the seam.
        for (int32_t c = 0; c < channels; ++c)
        {
            float from = at(base, c);
            put(to, c, static_cast<float>(from + (at(next, c) - from) * phase));
        }
        phase += rate;
        ++made;
    }
    return made;
}

uint32_t ChannelImpl::GenerateFromSample(float* out, uint32_t wanted, int32_t outChannels, const float* g,
                                         double rate, bool plain)
{
    // The format travels as a type, so it is a compile-time constant inside ResampleSample and is
    // not switched on for every sample.
    auto run = [&](auto format)
    {
        constexpr SampleFormat kFormat = decltype(format)::value;
        if (sound->channels == 2)
            return ResampleSample<kFormat, 2>(out, wanted, outChannels, g, rate, plain);
        if (sound->channels == 1)
            return ResampleSample<kFormat, 1>(out, wanted, outChannels, g, rate, plain);
        return ResampleSample<kFormat, 0>(out, wanted, outChannels, g, rate, plain);
    };
    switch (sound->format)
    {
    case kSampleFormatPCM8:
        return run(std::integral_constant<SampleFormat, kSampleFormatPCM8>());
    case kSampleFormatPCM16:
        return run(std::integral_constant<SampleFormat, kSampleFormatPCM16>());
    case kSampleFormatPCM24:
        return run(std::integral_constant<SampleFormat, kSampleFormatPCM24>());
    case kSampleFormatPCM32:
        return run(std::integral_constant<SampleFormat, kSampleFormatPCM32>());
    case kSampleFormatFloat:
        return run(std::integral_constant<SampleFormat, kSampleFormatFloat>());
    default:
        return 0;
    }
}

// Fills one block of output starting at the given DSP clock. The start, end and pause clocks
// narrow it to the frames from begin up to end; everything outside that range is silence and uses
// up no source.
void ChannelImpl::Generate(float* out, uint32_t frames, int32_t outChannels, uint64_t clock)
{
    const size_t outFloats = static_cast<size_t>(outChannels);
    uint64_t start = startClock.load(std::memory_order_relaxed);
    if (ended.load(std::memory_order_relaxed) || sound == nullptr || start >= clock + frames)
    {
        std::fill(out, out + static_cast<size_t>(frames) * outFloats, 0.0f);
        return;
    }
    const int32_t channels = sound->channels;
    // A sample's frames are written straight into the block where its
    // channels map one to one or from mono; the block is silent first
    // otherwise, and around what was written.
    const bool inPlace = sound->kind == SoundImpl::kSample;
    const bool writes = inPlace && (channels == outChannels || channels == 1);
    if (!writes)
        std::fill(out, out + static_cast<size_t>(frames) * outFloats, 0.0f);
    uint32_t begin = 0;
    uint32_t end = frames;
    // With the block at clock 1000, 256 frames long, a start at 1100 gives begin 100 and an end at
    // 1200 gives end 200, so 100 frames are made. A clock already past gives an end of 0, and
    // nothing is made.
    if (start > clock)
        begin = static_cast<uint32_t>(start - clock);
    uint64_t stopAt = endClock.load(std::memory_order_relaxed);
    bool stopping = stopAt < clock + frames;
    if (stopping)
        end = stopAt > clock ? static_cast<uint32_t>(stopAt - clock) : 0;
    uint64_t pauseAt = pauseClock.load(std::memory_order_relaxed);
    bool pausing = pauseAt < clock + frames;
    if (pausing)
        end = std::min(end, pauseAt > clock ? static_cast<uint32_t>(pauseAt - clock) : 0u);
    uint32_t made = 0;
    if (begin < end)
    {
        uint32_t wanted = end - begin;
        // The step is read once, so a change of frequency or doppler takes effect at a block
        // boundary.
        const double rate = step.load(std::memory_order_relaxed);
        const size_t frameFloats = static_cast<size_t>(channels);
        // Drops the source frames behind the phase and reads more; false
        // when the source gave none.
        auto refill = [&](uint32_t& index)
        {
            // Despite its name, keep is the number of frames dropped. With index 1023 of 1024,
            // 1023 go and one stays as the left side of the next interpolation. The cursor rises
            // while phase and index fall by the same amount, so all still point to the same source
            // frame.
            uint32_t keep = std::min(index, sourceFrames);
            source.erase(source.begin(), source.begin() + static_cast<ptrdiff_t>(keep * frameFloats));
            sourceFrames -= keep;
            cursor += keep;
            phase -= keep;
            index -= keep;
            const uint32_t chunk = 1024;
            // Room is made for a full chunk, then cut back to what was really read, so the
            // buffer's size always matches sourceFrames.
            source.resize((sourceFrames + chunk) * frameFloats);
            uint32_t got = ReadSource(source.data() + sourceFrames * frameFloats, chunk);
            sourceFrames += got;
            source.resize(sourceFrames * frameFloats);
            return got > 0;
        };
        // Adds n frames of the sound at output frame `at`, times the gains
        // (a virtual voice adds nothing).
        const bool audible = !virtualVoice.load(std::memory_order_relaxed);
        float g[kMaxOutputChannels];
        for (int32_t c = 0; c < outChannels; ++c)
            g[c] = audible ? gains[c].load(std::memory_order_relaxed) : 0.0f;
        auto mix = [&](const float* from, uint32_t at, uint32_t n)
        {
            // A virtual voice still runs all the reading and phase steps around this, so it is at
            // the right place when it gets a real voice again.
            if (!audible)
                return;
            float* to = out + at * outFloats;
            if (channels == outChannels)
                for (uint32_t f = 0; f < n; ++f)
                    for (int32_t c = 0; c < channels; ++c)
                        to[f * outFloats + static_cast<size_t>(c)] +=
                            from[f * frameFloats + static_cast<size_t>(c)] * g[c];
            else if (channels == 1)
                for (uint32_t f = 0; f < n; ++f)
                    for (int32_t c = 0; c < outChannels; ++c)
                        to[f * outFloats + static_cast<size_t>(c)] += from[f] * g[c];
            else
                for (uint32_t f = 0; f < n; ++f)
                    for (int32_t c = 0; c < channels; ++c)
                        to[f * outFloats + static_cast<size_t>(c % outChannels)] +=
                            from[f * frameFloats + static_cast<size_t>(c)] * g[c % outChannels];
        };
        // Both conditions are needed: a fraction left over from an earlier rate would be lost by a
        // straight copy, so such a channel keeps interpolating even at a step of 1.
        const bool plain = rate == 1.0 && phase == std::floor(phase);
        if (inPlace)
        {
            made = GenerateFromSample(out + begin * outFloats, wanted, outChannels, g, rate, plain);
            // A virtual voice moves on in silence, whatever its samples hold.
            if (!audible)
                std::fill(out + begin * outFloats, out + (begin + made) * outFloats, 0.0f);
        }
        else if (plain)
        {
            // At the source's own rate the frames pass unchanged, in runs.
            while (made < wanted)
            {
                uint32_t index = static_cast<uint32_t>(phase);
                // A starved stream leaves the loop here without sourceEnd set: the rest of the
                // block is silent and the channel lives on.
                if (index >= sourceFrames && (sourceEnd || !refill(index)))
                    break;
                uint32_t run = std::min(wanted - made, sourceFrames - index);
                mix(source.data() + index * frameFloats, begin + made, run);
                made += run;
                phase += run;
            }
        }
        else
        {
            // Linear interpolation between source frames; at a whole phase
            // the source frame passes unchanged.
            scratch.resize(static_cast<size_t>(wanted) * frameFloats);
            // At high rates one step can pass the whole buffer, so the refill repeats until the
            // frame and its neighbour are both present or the source gives nothing.
            for (; made < wanted; ++made)
            {
                uint32_t index = static_cast<uint32_t>(phase);
                while (index + 1 >= sourceFrames && !sourceEnd)
                    if (!refill(index))
                        break;
                if (index >= sourceFrames)
                    break;
                double t = phase - index;
                const float* a = source.data() + index * frameFloats;
                // At the very end there is no next frame, and the last one is blended with itself.
                const float* b = index + 1 < sourceFrames ? a + channels : a;
                for (int32_t c = 0; c < channels; ++c)
                    scratch[made * frameFloats + static_cast<size_t>(c)] = static_cast<float>(a[c] + (b[c] - a[c]) * t);
                phase += rate;
            }
            mix(scratch.data(), begin, made);
        }
        // The generator just raises the flag. Unlinking and freeing the unit are left to
        // UpdateChannels, since the graph is in use while it mixes.
        if (made < wanted && sourceEnd)
            ended.store(true, std::memory_order_relaxed);
    }
    if (writes)
    {
        // Nothing cleared the block beforehand in this case, so the frames before begin and after
        // the last one made must be set to silence. If none were made, the two fills cover the
        // whole block.
        std::fill(out, out + begin * outFloats, 0.0f);
        std::fill(out + (begin + made) * outFloats, out + static_cast<size_t>(frames) * outFloats, 0.0f);
    }
    if (stopping)
        ended.store(true, std::memory_order_relaxed);
    if (pausing)
    {
        // The pause lands on the exact frame, and the source stays at the frame after it. The
        // clock is cleared because it now lies in the past and would pause the channel again in
        // the first block after it resumes.
        paused.store(true, std::memory_order_relaxed);
        pauseClock.store(~uint64_t(0), std::memory_order_relaxed);
    }
}
} // namespace FMOD
