/*
 * Stands between the audio code and the sound kit: a system wrapper and its channel wrappers pass
 * calls on to the kit's objects and share one KitTrace, which holds the text of past calls and the
 * answers a test has queued. playSound plays on the kit's system and hands out a wrapper in place
 * of the kit's channel, so later channel calls arrive here too. On channels a queued answer
 * replaces the result after the kit has acted, while createSound and playSound return it without
 * reaching the kit. The trace and the kit's system must outlive the wrappers.
 */
#pragma once

// A tracing wrapper of the sound kit's calling surface for the sound-layer
// suites: the system forwards every call to the kit's own and wraps the
// channels it plays, whose setters and stops are written into one trace
// ("setMute(1)", "set3DMinMaxDistance(-1,-2)"). A test can make the next
// calls of a name answer chosen results (playSound 10 or 54 without playing,
// createSound 25, setPosition 54).
//
// Threading: main thread. Ownership: the tracer owns its channel wrappers
// (one per kit channel, kept until the tracer goes); the kit's system stays
// the audio manager's.

#include <deque>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Kits/FMOD/FMODApi.h"

namespace soundtest
{
// Shared by the system and its channels, so calls on different channels keep their order in one
// list.
class KitTrace
{
public:
    // Nothing here clears the list; a test that wants only what comes next must empty it first.
    std::vector<std::string> calls;
    // Forced answers by call name, used first to last.
    std::map<std::string, std::deque<FMOD::Result>> forced;

    // Adds to the end of the name's queue: forcing playSound with times = 2 affects the next two
    // calls, and the third is real again. The name must be the exact method name, since it is
    // matched as text.
    void Force(const std::string& name, FMOD::Result result, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            forced[name].push_back(result);
    }
    // Answers false and leaves result untouched when nothing is queued, so callers must test the
    // return value before they use it.
    bool TakeForced(const std::string& name, FMOD::Result& result)
    {
        auto found = forced.find(name);
        // A used-up queue stays in the map as an empty deque, so finding the name is not enough;
        // front() on an empty deque would be undefined.
        if (found == forced.end() || found->second.empty())
            return false;
        result = found->second.front();
        found->second.pop_front();
        return true;
    }
    // The calls whose text starts with `prefix`.
    std::vector<std::string> Matching(const std::string& prefix) const
    {
        // Include the opening bracket to single out one method: the prefix setP matches setPan,
        // setPaused, setPriority and setPosition alike. An empty prefix matches every call.
        std::vector<std::string> out;
        for (const std::string& call : calls)
            if (call.compare(0, prefix.size(), prefix) == 0)
                out.push_back(call);
        return out;
    }
    std::string Joined() const
    {
        // Each call ends in a semicolon, the last one too, as in setMute(1);stop(); so one string
        // comparison checks content, order and count.
        std::string out;
        for (const std::string& call : calls)
            out += call + ";";
        return out;
    }
};

// Without this overload a float would fall to the integer template at the end, and 0.5 would be
// logged as 0. The stream's default format applies: 1.0 gives 1, and one third gives 0.333333.
inline void Write(std::ostringstream& out, float value)
{
    out << value;
}
inline void Write(std::ostringstream& out, bool value)
{
    out << (value ? 1 : 0);
}
inline void Write(std::ostringstream& out, int32_t value)
{
    out << value;
}
// Bit masks such as the channel mode therefore appear in decimal: 0x10 is logged as 16.
inline void Write(std::ostringstream& out, uint32_t value)
{
    out << value;
}
// Spaces part the components, so that commas separate arguments only, as in set3DAttributes((1 0
// 0),null). Being no template, it wins over the pointer template below for const vectors.
inline void Write(std::ostringstream& out, const FMOD::Vector* value)
{
    if (value == nullptr)
        out << "null";
    else
        out << "(" << value->x << " " << value->y << " " << value->z << ")";
}
// Takes the other pointers, function pointers included, and tells only whether they are null;
// addresses can differ from run to run and would spoil exact comparisons.
template<class T>
void Write(std::ostringstream& out, T* value)
{
    out << (value == nullptr ? "null" : "ptr");
}
// Serves the kit's enums, which are logged as their number. It matches an enum exactly, so it is
// chosen even where the enum could convert to int32_t.
template<class T>
void Write(std::ostringstream& out, T value)
{
    out << static_cast<long long>(value);
}

// Each kit method here takes the same three steps: log, call the kit, let Answer choose what the
// caller sees. Logging first means that a call made from inside the kit's own work appears after
// its cause. An override added without these steps could be neither traced nor forced.
class TracingChannel : public FMOD::Channel
{
public:
    TracingChannel(FMOD::Channel* real, KitTrace& trace) : m_Real(real), m_Trace(trace) {}
    virtual ~TracingChannel() {}
    // Gives access to the kit's channel for calls that should stay out of the trace.
    FMOD::Channel* Real() const { return m_Real; }

    // The kit has already filled playing when a forced answer replaces the result, so an error can
    // come with a real value. The call itself is not traced, because Log drops queries.
    FMOD::Result isPlaying(bool* playing) override
    {
        Log("isPlaying", playing);
        return Answer("isPlaying", m_Real->isPlaying(playing));
    }
    // A forced error does not keep the sound playing: the kit's stop is an argument of Answer and
    // so runs before it.
    FMOD::Result stop() override
    {
        Log("stop");
        return Answer("stop", m_Real->stop());
    }
    FMOD::Result setPaused(bool paused) override
    {
        Log("setPaused", paused);
        return Answer("setPaused", m_Real->setPaused(paused));
    }
    FMOD::Result getPaused(bool* paused) override
    {
        Log("getPaused", paused);
        return Answer("getPaused", m_Real->getPaused(paused));
    }
    // The group is passed on as it is, because TracingSystem does not wrap groups; the kit gets
    // back the object it made.
    FMOD::Result setChannelGroup(FMOD::ChannelGroup* group) override
    {
        Log("setChannelGroup", group);
        return Answer("setChannelGroup", m_Real->setChannelGroup(group));
    }
    FMOD::Result getChannelGroup(FMOD::ChannelGroup** group) override
    {
        Log("getChannelGroup", group);
        return Answer("getChannelGroup", m_Real->getChannelGroup(group));
    }
    FMOD::Result setVolume(float volume) override
    {
        Log("setVolume", volume);
        return Answer("setVolume", m_Real->setVolume(volume));
    }
    FMOD::Result getVolume(float* volume) override
    {
        Log("getVolume", volume);
        return Answer("getVolume", m_Real->getVolume(volume));
    }
    FMOD::Result setFrequency(float frequency) override
    {
        Log("setFrequency", frequency);
        return Answer("setFrequency", m_Real->setFrequency(frequency));
    }
    FMOD::Result getFrequency(float* frequency) override
    {
        Log("getFrequency", frequency);
        return Answer("getFrequency", m_Real->getFrequency(frequency));
    }
    FMOD::Result setPan(float pan) override
    {
        Log("setPan", pan);
        return Answer("setPan", m_Real->setPan(pan));
    }
    FMOD::Result getPan(float* pan) override
    {
        Log("getPan", pan);
        return Answer("getPan", m_Real->getPan(pan));
    }
    FMOD::Result setMute(bool mute) override
    {
        Log("setMute", mute);
        return Answer("setMute", m_Real->setMute(mute));
    }
    FMOD::Result getMute(bool* mute) override
    {
        Log("getMute", mute);
        return Answer("getMute", m_Real->getMute(mute));
    }
    FMOD::Result setPriority(int32_t priority) override
    {
        Log("setPriority", priority);
        return Answer("setPriority", m_Real->setPriority(priority));
    }
    FMOD::Result getPriority(int32_t* priority) override
    {
        Log("getPriority", priority);
        return Answer("getPriority", m_Real->getPriority(priority));
    }
    FMOD::Result setMode(uint32_t mode) override
    {
        Log("setMode", mode);
        return Answer("setMode", m_Real->setMode(mode));
    }
    FMOD::Result getMode(uint32_t* mode) override
    {
        Log("getMode", mode);
        return Answer("getMode", m_Real->getMode(mode));
    }
    // A forced error still leaves the kit's channel moved, as its own setPosition has run by then.
    // The trace shows the position first and its type second.
    FMOD::Result setPosition(uint32_t position, uint32_t positionType) override
    {
        Log("setPosition", position, positionType);
        return Answer("setPosition", m_Real->setPosition(position, positionType));
    }
    FMOD::Result getPosition(uint32_t* position, uint32_t positionType) override
    {
        Log("getPosition", position, positionType);
        return Answer("getPosition", m_Real->getPosition(position, positionType));
    }
    // The type is logged as a number, followed by the two 32-bit words in the order high, low.
    FMOD::Result setDelay(FMOD::DelayType type, uint32_t high, uint32_t low) override
    {
        Log("setDelay", type, high, low);
        return Answer("setDelay", m_Real->setDelay(type, high, low));
    }
    FMOD::Result getDelay(FMOD::DelayType type, uint32_t* high, uint32_t* low) override
    {
        Log("getDelay", type, high, low);
        return Answer("getDelay", m_Real->getDelay(type, high, low));
    }
    // The trace shows only that properties were passed, not what they held; a test that needs the
    // values has to ask for them with getReverbProperties.
    FMOD::Result setReverbProperties(const FMOD::ReverbChannelProperties* properties) override
    {
        Log("setReverbProperties", properties);
        return Answer("setReverbProperties", m_Real->setReverbProperties(properties));
    }
    FMOD::Result getReverbProperties(FMOD::ReverbChannelProperties* properties) override
    {
        Log("getReverbProperties", properties);
        return Answer("getReverbProperties", m_Real->getReverbProperties(properties));
    }
    // The two vectors are logged one by one, so a call that gives only a position shows null in
    // the second place.
    FMOD::Result set3DAttributes(const FMOD::Vector* position, const FMOD::Vector* velocity) override
    {
        Log("set3DAttributes", position, velocity);
        return Answer("set3DAttributes", m_Real->set3DAttributes(position, velocity));
    }
    FMOD::Result get3DAttributes(FMOD::Vector* position, FMOD::Vector* velocity) override
    {
        Log("get3DAttributes", position, velocity);
        return Answer("get3DAttributes", m_Real->get3DAttributes(position, velocity));
    }
    FMOD::Result set3DMinMaxDistance(float minDistance, float maxDistance) override
    {
        Log("set3DMinMaxDistance", minDistance, maxDistance);
        return Answer("set3DMinMaxDistance", m_Real->set3DMinMaxDistance(minDistance, maxDistance));
    }
    FMOD::Result get3DMinMaxDistance(float* minDistance, float* maxDistance) override
    {
        Log("get3DMinMaxDistance", minDistance, maxDistance);
        return Answer("get3DMinMaxDistance", m_Real->get3DMinMaxDistance(minDistance, maxDistance));
    }
    FMOD::Result set3DSpread(float angle) override
    {
        Log("set3DSpread", angle);
        return Answer("set3DSpread", m_Real->set3DSpread(angle));
    }
    FMOD::Result get3DSpread(float* angle) override
    {
        Log("get3DSpread", angle);
        return Answer("get3DSpread", m_Real->get3DSpread(angle));
    }
    FMOD::Result set3DPanLevel(float level) override
    {
        Log("set3DPanLevel", level);
        return Answer("set3DPanLevel", m_Real->set3DPanLevel(level));
    }
    FMOD::Result get3DPanLevel(float* level) override
    {
        Log("get3DPanLevel", level);
        return Answer("get3DPanLevel", m_Real->get3DPanLevel(level));
    }
    FMOD::Result set3DDopplerLevel(float level) override
    {
        Log("set3DDopplerLevel", level);
        return Answer("set3DDopplerLevel", m_Real->set3DDopplerLevel(level));
    }
    FMOD::Result get3DDopplerLevel(float* level) override
    {
        Log("get3DDopplerLevel", level);
        return Answer("get3DDopplerLevel", m_Real->get3DDopplerLevel(level));
    }
    FMOD::Result set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume) override
    {
        Log("set3DConeSettings", insideAngle, outsideAngle, outsideVolume);
        return Answer("set3DConeSettings", m_Real->set3DConeSettings(insideAngle, outsideAngle, outsideVolume));
    }
    FMOD::Result get3DConeSettings(float* insideAngle, float* outsideAngle, float* outsideVolume) override
    {
        Log("get3DConeSettings", insideAngle, outsideAngle, outsideVolume);
        return Answer("get3DConeSettings", m_Real->get3DConeSettings(insideAngle, outsideAngle, outsideVolume));
    }
    FMOD::Result set3DConeOrientation(const FMOD::Vector* orientation) override
    {
        Log("set3DConeOrientation", orientation);
        return Answer("set3DConeOrientation", m_Real->set3DConeOrientation(orientation));
    }
    FMOD::Result get3DConeOrientation(FMOD::Vector* orientation) override
    {
        Log("get3DConeOrientation", orientation);
        return Answer("get3DConeOrientation", m_Real->get3DConeOrientation(orientation));
    }
    FMOD::Result setAudibilityFactor(float factor) override
    {
        Log("setAudibilityFactor", factor);
        return Answer("setAudibilityFactor", m_Real->setAudibilityFactor(factor));
    }
    FMOD::Result getAudibilityFactor(float* factor) override
    {
        Log("getAudibilityFactor", factor);
        return Answer("getAudibilityFactor", m_Real->getAudibilityFactor(factor));
    }
    // Logged as ptr or null: setting a callback and clearing it can be told apart, but not which
    // function was set.
    FMOD::Result setCallback(FMOD::ChannelCallback callback) override
    {
        Log("setCallback", callback);
        return Answer("setCallback", m_Real->setCallback(callback));
    }
    FMOD::Result setUserData(void* userData) override
    {
        Log("setUserData", userData);
        return Answer("setUserData", m_Real->setUserData(userData));
    }
    FMOD::Result getUserData(void** userData) override
    {
        Log("getUserData", userData);
        return Answer("getUserData", m_Real->getUserData(userData));
    }
    FMOD::Result isVirtual(bool* isVirtual) override
    {
        Log("isVirtual", isVirtual);
        return Answer("isVirtual", m_Real->isVirtual(isVirtual));
    }
    FMOD::Result getCurrentSound(FMOD::Sound** sound) override
    {
        Log("getCurrentSound", sound);
        return Answer("getCurrentSound", m_Real->getCurrentSound(sound));
    }
    FMOD::Result getWaveData(float* waveArray, int32_t numValues, int32_t channelOffset) override
    {
        Log("getWaveData", waveArray, numValues, channelOffset);
        return Answer("getWaveData", m_Real->getWaveData(waveArray, numValues, channelOffset));
    }
    // Log writes nothing for a query, yet it is still compiled for these argument types, so the
    // Write templates have to accept float pointers and the window enum.
    FMOD::Result getSpectrum(float* spectrumArray, int32_t numValues, int32_t channelOffset,
                             FMOD::FFTWindow windowType) override
    {
        Log("getSpectrum", spectrumArray, numValues, channelOffset, windowType);
        return Answer("getSpectrum", m_Real->getSpectrum(spectrumArray, numValues, channelOffset, windowType));
    }

private:
    // Builds the text name(arg,arg), with each argument formatted by the Write overload its type
    // selects.
    template<class... Args>
    void Log(const char* name, Args... args)
    {
        const std::string text(name);
        // Queries are recognised by their name's prefix alone and left out, so a trace does not
        // change when code polls a channel more often. A query with another prefix would be logged
        // like a setter.
        if (text.compare(0, 3, "get") == 0 || text.compare(0, 2, "is") == 0)
            return;
        std::ostringstream out;
        out << name << "(";
        // The fold below runs left to right and puts a comma before each argument but the first.
        // With no arguments it writes nothing, which gives stop().
        bool first = true;
        ((out << (first ? "" : ","), Write(out, args), first = false), ...);
        out << ")";
        m_Trace.calls.push_back(out.str());
    }
    // result is the kit's own answer, already final here; a queued answer for the name takes its
    // place and is used up. With nothing queued the caller sees the kit's result.
    FMOD::Result Answer(const char* name, FMOD::Result result)
    {
        // Has no value until TakeForced succeeds; the conditional reads it only in that case.
        FMOD::Result forced;
        return m_Trace.TakeForced(name, forced) ? forced : result;
    }

    // Not owned; the kit's channel must be alive whenever a method is called through this wrapper.
    FMOD::Channel* m_Real;
    KitTrace& m_Trace;
};

// Only createSound and playSound are traced and can be forced. The other kit calls go straight to
// the kit's system, so queued answers do not change their results.
class TracingSystem : public FMOD::System
{
public:
    TracingSystem(FMOD::System* real, KitTrace& trace) : m_Real(real), m_Trace(trace) {}
    virtual ~TracingSystem() {}

    FMOD::Result createSound(const char* name, uint32_t mode, FMOD::CreateSoundInfo* info, FMOD::Sound** sound) override
    {
        // Only the suggested sound type is logged, as a number, or -1 when no info is given; the
        // name and mode are left out.
        std::ostringstream out;
        out << "createSound(" << (info != nullptr ? static_cast<int>(info->suggestedSoundType) : -1) << ")";
        m_Trace.calls.push_back(out.str());
        // The attempt is already in the trace, so a forced failure is counted like a real call. On
        // this path sound is not written, and the caller must not read it.
        FMOD::Result forced;
        if (m_Trace.TakeForced("createSound", forced))
            return forced;
        return m_Real->createSound(name, mode, info, sound);
    }
    FMOD::Result playSound(int32_t channelIndex, FMOD::Sound* sound, bool paused, FMOD::Channel** channel) override
    {
        // The one argument shown is the paused flag: playSound(1) is a start in the paused state.
        m_Trace.calls.push_back(std::string("playSound(") + (paused ? "1" : "0") + ")");
        // Checked before the kit is called, so a forced answer starts no sound, makes no wrapper
        // and leaves channel as the caller had it.
        FMOD::Result forced;
        if (m_Trace.TakeForced("playSound", forced))
            return forced;
        // Receives the kit's channel so that only its wrapper reaches the caller. It stays null
        // when the kit gives none, and the caller then gets null as well.
        FMOD::Channel* real = nullptr;
        const FMOD::Result result = m_Real->playSound(channelIndex, sound, paused, &real);
        *channel = real != nullptr ? Wrap(real) : nullptr;
        return result;
    }
    // The wrapper of a kit channel (made once).
    TracingChannel* Wrap(FMOD::Channel* real)
    {
        // The lookup adds an empty entry for a channel seen for the first time, and the reference
        // lets the next lines fill it in place. When the kit uses the same channel object again,
        // the caller gets the same wrapper, so comparing channel pointers works as it does without
        // the tracer.
        std::unique_ptr<TracingChannel>& wrapper = m_Channels[real];
        if (!wrapper)
            wrapper = std::make_unique<TracingChannel>(real, m_Trace);
        return wrapper.get();
    }

    FMOD::Result init(int32_t maxChannels, uint32_t flags, void* extraDriverData) override
    {
        return m_Real->init(maxChannels, flags, extraDriverData);
    }
    FMOD::Result close() override { return m_Real->close(); }
    // The wrappers stay in m_Channels after this call, but they must not be used once the kit's
    // channels are gone.
    FMOD::Result release() override { return m_Real->release(); }
    FMOD::Result update() override { return m_Real->update(); }
    FMOD::Result getVersion(uint32_t* version) override { return m_Real->getVersion(version); }
    FMOD::Result setOutput(FMOD::OutputType output) override { return m_Real->setOutput(output); }
    FMOD::Result getOutput(FMOD::OutputType* output) override { return m_Real->getOutput(output); }
    FMOD::Result getNumDrivers(int32_t* numDrivers) override { return m_Real->getNumDrivers(numDrivers); }
    FMOD::Result getDriverInfo(int32_t id, char* name, int32_t nameLength, FMOD::GUID* guid) override
    {
        return m_Real->getDriverInfo(id, name, nameLength, guid);
    }
    FMOD::Result getDriverCaps(int32_t id, uint32_t* caps, int32_t* controlPanelOutputRate,
                               FMOD::SpeakerMode* controlPanelSpeakerMode) override
    {
        return m_Real->getDriverCaps(id, caps, controlPanelOutputRate, controlPanelSpeakerMode);
    }
    FMOD::Result setDriver(int32_t driver) override { return m_Real->setDriver(driver); }
    FMOD::Result getDriver(int32_t* driver) override { return m_Real->getDriver(driver); }
    FMOD::Result setSpeakerMode(FMOD::SpeakerMode mode) override { return m_Real->setSpeakerMode(mode); }
    FMOD::Result getSpeakerMode(FMOD::SpeakerMode* mode) override { return m_Real->getSpeakerMode(mode); }
    FMOD::Result setDSPBufferSize(uint32_t bufferLength, int32_t numBuffers) override
    {
        return m_Real->setDSPBufferSize(bufferLength, numBuffers);
    }
    FMOD::Result getDSPBufferSize(uint32_t* bufferLength, int32_t* numBuffers) override
    {
        return m_Real->getDSPBufferSize(bufferLength, numBuffers);
    }
    FMOD::Result setSoftwareFormat(int32_t sampleRate, FMOD::SampleFormat format, int32_t numOutputChannels,
                                   int32_t maxInputChannels, int32_t resampleMethod) override
    {
        return m_Real->setSoftwareFormat(sampleRate, format, numOutputChannels, maxInputChannels, resampleMethod);
    }
    FMOD::Result getSoftwareFormat(int32_t* sampleRate, FMOD::SampleFormat* format, int32_t* numOutputChannels,
                                   int32_t* maxInputChannels, int32_t* resampleMethod, int32_t* bits) override
    {
        return m_Real->getSoftwareFormat(sampleRate, format, numOutputChannels, maxInputChannels, resampleMethod, bits);
    }
    FMOD::Result setSoftwareChannels(int32_t numSoftwareChannels) override
    {
        return m_Real->setSoftwareChannels(numSoftwareChannels);
    }
    FMOD::Result setStreamBufferSize(uint32_t fileBufferSize, uint32_t sizeType) override
    {
        return m_Real->setStreamBufferSize(fileBufferSize, sizeType);
    }
    // This is the system's callback. Unlike the channel method of the same name, it is neither
    // logged nor open to a forced answer.
    FMOD::Result setCallback(FMOD::SystemCallback callback) override { return m_Real->setCallback(callback); }
    FMOD::Result set3DRolloffCallback(FMOD::RolloffCallback callback) override
    {
        return m_Real->set3DRolloffCallback(callback);
    }
    FMOD::Result set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale) override
    {
        return m_Real->set3DSettings(dopplerScale, distanceFactor, rolloffScale);
    }
    FMOD::Result setFileSystem(FMOD::FileOpenCallback open, FMOD::FileCloseCallback close, FMOD::FileReadCallback read,
                               FMOD::FileSeekCallback seek, int32_t blockAlign) override
    {
        return m_Real->setFileSystem(open, close, read, seek, blockAlign);
    }
    FMOD::Result getMasterChannelGroup(FMOD::ChannelGroup** group) override { return m_Real->getMasterChannelGroup(group); }
    // Hands out the kit's own group, which the channel wrapper can later pass back without
    // unwrapping.
    FMOD::Result createChannelGroup(const char* name, FMOD::ChannelGroup** group) override
    {
        return m_Real->createChannelGroup(name, group);
    }
    FMOD::Result createDSP(const FMOD::DSPDescription* description, FMOD::DSP** dsp) override
    {
        return m_Real->createDSP(description, dsp);
    }
    FMOD::Result createDSPByType(FMOD::DSPType type, FMOD::DSP** dsp) override { return m_Real->createDSPByType(type, dsp); }
    FMOD::Result createReverb(FMOD::Reverb** reverb) override { return m_Real->createReverb(reverb); }
    // Hands out the kit's own channel without a wrapper, so later calls on it do not reach the
    // trace.
    FMOD::Result playDSP(int32_t channelIndex, FMOD::DSP* dsp, bool paused, FMOD::Channel** channel) override
    {
        return m_Real->playDSP(channelIndex, dsp, paused, channel);
    }
    FMOD::Result getDSPClock(uint32_t* high, uint32_t* low) override { return m_Real->getDSPClock(high, low); }
    FMOD::Result set3DListenerAttributes(int32_t listener, const FMOD::Vector* position, const FMOD::Vector* velocity,
                                         const FMOD::Vector* forward, const FMOD::Vector* up) override
    {
        return m_Real->set3DListenerAttributes(listener, position, velocity, forward, up);
    }
    FMOD::Result get3DListenerAttributes(int32_t listener, FMOD::Vector* position, FMOD::Vector* velocity, FMOD::Vector* forward,
                                         FMOD::Vector* up) override
    {
        return m_Real->get3DListenerAttributes(listener, position, velocity, forward, up);
    }
    FMOD::Result getChannelsPlaying(int32_t* channels) override { return m_Real->getChannelsPlaying(channels); }
    FMOD::Result getRecordNumDrivers(int32_t* numDrivers) override { return m_Real->getRecordNumDrivers(numDrivers); }
    FMOD::Result getRecordDriverInfo(int32_t id, char* name, int32_t nameLength, FMOD::GUID* guid) override
    {
        return m_Real->getRecordDriverInfo(id, name, nameLength, guid);
    }
    FMOD::Result getRecordDriverCaps(int32_t id, uint32_t* caps, int32_t* minFrequency, int32_t* maxFrequency) override
    {
        return m_Real->getRecordDriverCaps(id, caps, minFrequency, maxFrequency);
    }
    // The sound is the kit's own object, since createSound does not wrap it, and can go back to
    // the kit as it is.
    FMOD::Result recordStart(int32_t id, FMOD::Sound* sound, bool loop) override
    {
        return m_Real->recordStart(id, sound, loop);
    }
    FMOD::Result recordStop(int32_t id) override { return m_Real->recordStop(id); }
    FMOD::Result getRecordPosition(int32_t id, uint32_t* position) override
    {
        return m_Real->getRecordPosition(id, position);
    }
    FMOD::Result isRecording(int32_t id, bool* recording) override { return m_Real->isRecording(id, recording); }

private:
    // Not owned: destroying the tracer neither closes nor releases the kit's system.
    FMOD::System* m_Real;
    KitTrace& m_Trace;
    // Keyed by the kit's pointer. Entries are not removed while the tracer lives, so a wrapper
    // held after its sound has ended is still a live object.
    std::map<FMOD::Channel*, std::unique_ptr<TracingChannel>> m_Channels;
};
} // namespace soundtest
