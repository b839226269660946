#pragma once

// The sound kit's calling surface: the system, channel groups, DSP units and
// their connections, and the three free entry points. Every member function
// is pure virtual so that a caller's tests can wrap the surface with a
// tracing implementation; the kit's own implementation is created by
// FMODSystemCreate.
//
// Threading: the system and its objects are driven from one thread (the
// caller's main thread). The mixer runs on the kit's mixer thread (real-time
// outputs) or inside System::update (offline outputs); custom DSP read
// callbacks run there. DSP::release, DSP::remove and ChannelGroup::release
// return only after the mixer has left the unit. The system callback runs
// inside System::update.
//
// Ownership: objects are the system's; release frees one. System::release
// frees everything the system still holds.

#include <cstdint>

#include "Kits/FMOD/FMODTypes.h"

namespace FMOD
{
class Sound;
class Channel;
class ChannelGroup;
class DSP;
class DSPConnection;
class Reverb;

class System
{
public:
    virtual Result init(int32_t maxChannels, uint32_t flags, void* extraDriverData) = 0;
    virtual Result close() = 0;
    virtual Result release() = 0;
    virtual Result update() = 0;
    virtual Result getVersion(uint32_t* version) = 0;

    // Before init.
    virtual Result setOutput(OutputType output) = 0;
    virtual Result getOutput(OutputType* output) = 0;
    virtual Result getNumDrivers(int32_t* numDrivers) = 0;
    virtual Result getDriverInfo(int32_t id, char* name, int32_t nameLength, GUID* guid) = 0;
    virtual Result getDriverCaps(int32_t id, uint32_t* caps, int32_t* controlPanelOutputRate,
                                 SpeakerMode* controlPanelSpeakerMode) = 0;
    virtual Result setDriver(int32_t driver) = 0;
    virtual Result getDriver(int32_t* driver) = 0;
    virtual Result setSpeakerMode(SpeakerMode mode) = 0;
    virtual Result getSpeakerMode(SpeakerMode* mode) = 0;
    // Frames per block (16..8192) and number of blocks (2..16).
    virtual Result setDSPBufferSize(uint32_t bufferLength, int32_t numBuffers) = 0;
    virtual Result getDSPBufferSize(uint32_t* bufferLength, int32_t* numBuffers) = 0;
    // Rate 8000..192000; format 1..5; output channels 0 (from the speaker
    // mode) or 1..8 for the raw mode; input channels up to 16.
    virtual Result setSoftwareFormat(int32_t sampleRate, SampleFormat format, int32_t numOutputChannels,
                                     int32_t maxInputChannels, int32_t resampleMethod) = 0;
    virtual Result getSoftwareFormat(int32_t* sampleRate, SampleFormat* format, int32_t* numOutputChannels,
                                     int32_t* maxInputChannels, int32_t* resampleMethod, int32_t* bits) = 0;
    virtual Result setSoftwareChannels(int32_t numSoftwareChannels) = 0;
    virtual Result setStreamBufferSize(uint32_t fileBufferSize, uint32_t sizeType) = 0;

    virtual Result setCallback(SystemCallback callback) = 0;
    virtual Result set3DRolloffCallback(RolloffCallback callback) = 0;
    virtual Result set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale) = 0;
    virtual Result setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read,
                                 FileSeekCallback seek, int32_t blockAlign) = 0;

    virtual Result getMasterChannelGroup(ChannelGroup** group) = 0;
    virtual Result createChannelGroup(const char* name, ChannelGroup** group) = 0;
    virtual Result createDSP(const DSPDescription* description, DSP** dsp) = 0;
    virtual Result createDSPByType(DSPType type, DSP** dsp) = 0;
    // Plays the unit's output as a generator channel in the master group
    // (Channel::setChannelGroup moves it). channelIndex: kChannelFree.
    virtual Result playDSP(int32_t channelIndex, DSP* dsp, bool paused, Channel** channel) = 0;
    // Output frames mixed since init, as two 32-bit halves.
    virtual Result getDSPClock(uint32_t* high, uint32_t* low) = 0;

protected:
    ~System() = default;
};

class ChannelGroup
{
public:
    virtual Result release() = 0;
    virtual Result addGroup(ChannelGroup* group) = 0;
    virtual Result addDSP(DSP* dsp, DSPConnection** connection) = 0;
    virtual Result getDSPHead(DSP** dsp) = 0;
    virtual Result getParentGroup(ChannelGroup** group) = 0;
    virtual Result getNumGroups(int32_t* numGroups) = 0;
    virtual Result getGroup(int32_t index, ChannelGroup** group) = 0;
    virtual Result getNumChannels(int32_t* numChannels) = 0;
    virtual Result getChannel(int32_t index, Channel** channel) = 0;
    virtual Result getName(char* name, int32_t nameLength) = 0;
    virtual Result setVolume(float volume) = 0;
    virtual Result getVolume(float* volume) = 0;
    virtual Result setPitch(float pitch) = 0;
    virtual Result getPitch(float* pitch) = 0;
    virtual Result setMute(bool mute) = 0;
    virtual Result getMute(bool* mute) = 0;
    virtual Result setAudibilityFactor(float factor) = 0;
    virtual Result getAudibilityFactor(float* factor) = 0;

protected:
    ~ChannelGroup() = default;
};

class DSP
{
public:
    virtual Result release() = 0;
    virtual Result getSystemObject(System** system) = 0;
    virtual Result addInput(DSP* target, DSPConnection** connection) = 0;
    virtual Result getInput(int32_t index, DSP** input, DSPConnection** connection) = 0;
    virtual Result getOutput(int32_t index, DSP** output, DSPConnection** connection) = 0;
    virtual Result getNumInputs(int32_t* numInputs) = 0;
    virtual Result getNumOutputs(int32_t* numOutputs) = 0;
    virtual Result disconnectAll(bool inputs, bool outputs) = 0;
    // Takes the unit out and links its inputs to its outputs.
    virtual Result remove() = 0;
    virtual Result setBypass(bool bypass) = 0;
    virtual Result getBypass(bool* bypass) = 0;
    virtual Result setActive(bool active) = 0;
    virtual Result getActive(bool* active) = 0;
    virtual Result setParameter(int32_t index, float value) = 0;
    virtual Result getParameter(int32_t index, float* value, char* valueText, int32_t valueTextLength) = 0;
    virtual Result getNumParameters(int32_t* numParameters) = 0;
    virtual Result getInfo(char* name, uint32_t* version, int32_t* channels, int32_t* configWidth,
                           int32_t* configHeight) = 0;
    virtual Result getType(DSPType* type) = 0;
    virtual Result setUserData(void* userData) = 0;
    virtual Result getUserData(void** userData) = 0;

protected:
    ~DSP() = default;
};

class DSPConnection
{
public:
    virtual Result setMix(float volume) = 0;
    virtual Result getMix(float* volume) = 0;
    virtual Result getInput(DSP** input) = 0;
    virtual Result getOutput(DSP** output) = 0;

protected:
    ~DSPConnection() = default;
};

// Declared here; the calls of sounds and reverbs (and the rest of the
// channel's) come with the kit's sound layer.
class Sound
{
protected:
    ~Sound() = default;
};

class Channel
{
public:
    virtual Result isPlaying(bool* playing) = 0;
    virtual Result stop() = 0;
    // A paused channel's unit is not read (it stands still).
    virtual Result setPaused(bool paused) = 0;
    virtual Result getPaused(bool* paused) = 0;
    // Moves the channel's output to the group's mixing point.
    virtual Result setChannelGroup(ChannelGroup* group) = 0;
    virtual Result getChannelGroup(ChannelGroup** group) = 0;

protected:
    ~Channel() = default;
};

class Reverb
{
protected:
    ~Reverb() = default;
};

} // namespace FMOD

// The kit's version (System::getVersion).
constexpr uint32_t kFMODKitVersion = 0x00010000;

// Creates a system (uninitialised). Reads the test configuration
// (FMODKitConfig.h) or, without one, ORVEX_AUDIO_OUTPUT.
FMOD::Result FMODSystemCreate(FMOD::System** system);
// Installs the memory callbacks for the types of typeMask (null callbacks put
// the kit's own allocator back). The pool is not supported: a non-null pool
// answers kResultUnsupported.
FMOD::Result FMODMemoryInitialize(void* pool, int32_t poolLength, FMOD::MemoryAllocCallback alloc,
                                  FMOD::MemoryReallocCallback realloc, FMOD::MemoryFreeCallback free,
                                  uint32_t typeMask);
FMOD::Result FMODDebugGetLevel(uint32_t* level);
FMOD::Result FMODDebugSetLevel(uint32_t level);
