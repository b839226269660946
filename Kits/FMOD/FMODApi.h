#pragma once

// The sound kit's calling surface: the system, channel groups, DSP units and
// their connections, sounds and channels, recording, and the three free
// entry points. Every member function is pure virtual so that a caller's
// tests can wrap the surface with a tracing implementation; the kit's own
// implementation is created by FMODSystemCreate.
//
// Threading: the system and its objects are driven from one thread (the
// caller's main thread). The mixer runs on the kit's mixer thread (real-time
// outputs) or inside System::update (offline outputs); custom DSP read
// callbacks run there. Non-blocking opens run on the kit's loader thread and
// streams are refilled on its stream thread (real time) or by the mixer;
// file callbacks and PCM callbacks run on those threads. DSP::release,
// DSP::remove, ChannelGroup::release and Sound::release return only after
// the mixer has left the unit or sound. The system callback, the channel
// callbacks and the 3D rolloff callback run inside System::update.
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
    // A 3D reverb: an "SFX Reverb" unit fed by every channel's reverb send,
    // weighted by where the listener is (full inside the minimum distance,
    // fading to nothing at the maximum), playing into the output unit.
    virtual Result createReverb(Reverb** reverb) = 0;
    // Plays the unit's output as a generator channel in the master group
    // (Channel::setChannelGroup moves it). channelIndex: kChannelFree.
    virtual Result playDSP(int32_t channelIndex, DSP* dsp, bool paused, Channel** channel) = 0;
    // Output frames mixed since init, as two 32-bit halves.
    virtual Result getDSPClock(uint32_t* high, uint32_t* low) = 0;

    // Sounds. name is a file name read through the file callbacks (the
    // description's, else the system's), the bytes themselves with
    // kModeOpenMemory, or ignored with kModeOpenUser. info may be null.
    virtual Result createSound(const char* name, uint32_t mode, CreateSoundInfo* info, Sound** sound) = 0;
    // Starts the sound on a new channel in the master group; more channels
    // than init's count answer kResultChannelAlloc. channelIndex: kChannelFree.
    virtual Result playSound(int32_t channelIndex, Sound* sound, bool paused, Channel** channel) = 0;
    // Listener 0 only; forward and up are unit vectors.
    virtual Result set3DListenerAttributes(int32_t listener, const Vector* position, const Vector* velocity,
                                           const Vector* forward, const Vector* up) = 0;
    virtual Result get3DListenerAttributes(int32_t listener, Vector* position, Vector* velocity, Vector* forward,
                                           Vector* up) = 0;
    // Channels playing now (real and virtual).
    virtual Result getChannelsPlaying(int32_t* channels) = 0;

    // Recording drivers (the configured ones, FMODKitConfig.h).
    virtual Result getRecordNumDrivers(int32_t* numDrivers) = 0;
    virtual Result getRecordDriverInfo(int32_t id, char* name, int32_t nameLength, GUID* guid) = 0;
    virtual Result getRecordDriverCaps(int32_t id, uint32_t* caps, int32_t* minFrequency, int32_t* maxFrequency) = 0;
    // Records into a sample the caller created (open-user, no read
    // callback), from its start; loop wraps to the start at the end.
    virtual Result recordStart(int32_t id, Sound* sound, bool loop) = 0;
    virtual Result recordStop(int32_t id) = 0;
    // Frames written into the record sound (modulo its length).
    virtual Result getRecordPosition(int32_t id, uint32_t* position) = 0;
    virtual Result isRecording(int32_t id, bool* recording) = 0;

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
    // The last numValues mixed samples of the group's output channel
    // channelOffset (oldest first), and their spectrum: numValues (64..8192, a
    // power of two) magnitudes of 0..half the output rate, from 2 x numValues
    // samples under the window; a full-scale sine reads 1 in its bin.
    virtual Result getWaveData(float* waveArray, int32_t numValues, int32_t channelOffset) = 0;
    virtual Result getSpectrum(float* spectrumArray, int32_t numValues, int32_t channelOffset,
                               FFTWindow windowType) = 0;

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

// A sound: decoded PCM (sample), encoded bytes decoded as each channel
// plays (compressed sample), or a file decoded as it plays (stream). Its
// data is read on the caller's thread, the loader thread (non-blocking
// opens), the stream thread (streams) and the mixer.
class Sound
{
public:
    // Waits for the loader thread and for the mixer to leave the sound;
    // channels playing it stop (without end callbacks).
    virtual Result release() = 0;
    virtual Result getSystemObject(System** system) = 0;
    // A sample's bytes (its format): a span over the end wraps into two
    // regions; an offset past the end or a length above the sample's size
    // answers kResultInvalidParam; compressed samples and streams refuse.
    virtual Result lock(uint32_t offset, uint32_t length, void** ptr1, void** ptr2, uint32_t* len1, uint32_t* len2) = 0;
    virtual Result unlock(void* ptr1, void* ptr2, uint32_t len1, uint32_t len2) = 0;
    virtual Result setDefaults(float frequency, float volume, float pan, int32_t priority) = 0;
    virtual Result getDefaults(float* frequency, float* volume, float* pan, int32_t* priority) = 0;
    virtual Result getLength(uint32_t* length, uint32_t lengthType) = 0;
    // A compressed sample reports format kSampleFormatCompressed.
    virtual Result getFormat(SoundType* type, SampleFormat* format, int32_t* channels, int32_t* bits) = 0;
    virtual Result getNumSubSounds(int32_t* numSubSounds) = 0;
    virtual Result getSubSound(int32_t index, Sound** subSound) = 0;
    // The open's state; once it is kOpenStateError the result is the open's
    // failure (kResultFormat for data no decoder knows, kResultFileNotFound,
    // ...), else kResultOK.
    virtual Result getOpenState(OpenState* state, uint32_t* percentBuffered, bool* starving) = 0;
    virtual Result setMode(uint32_t mode) = 0;
    virtual Result getMode(uint32_t* mode) = 0;
    virtual Result setLoopPoints(uint32_t loopStart, uint32_t loopStartType, uint32_t loopEnd,
                                 uint32_t loopEndType) = 0;
    virtual Result getLoopPoints(uint32_t* loopStart, uint32_t loopStartType, uint32_t* loopEnd,
                                 uint32_t loopEndType) = 0;
    virtual Result setUserData(void* userData) = 0;
    virtual Result getUserData(void** userData) = 0;
    virtual Result getName(char* name, int32_t nameLength) = 0;

protected:
    ~Sound() = default;
};

// A channel of System::playSound or System::playDSP. After its end (the
// end callback), a channel answers kResultInvalidHandle; the kit may reuse
// it for a later play.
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

    virtual Result setVolume(float volume) = 0;
    virtual Result getVolume(float* volume) = 0;
    // Playback rate in Hz (the sound's default frequency plays at its pitch).
    virtual Result setFrequency(float frequency) = 0;
    virtual Result getFrequency(float* frequency) = 0;
    // -1 left .. 1 right (equal-power).
    virtual Result setPan(float pan) = 0;
    virtual Result getPan(float* pan) = 0;
    virtual Result setMute(bool mute) = 0;
    virtual Result getMute(bool* mute) = 0;
    // 0 most important .. 256 least.
    virtual Result setPriority(int32_t priority) = 0;
    virtual Result getPriority(int32_t* priority) = 0;
    // Loop bits (kModeLoopOff, kModeLoopNormal) and kMode2D / kMode3D.
    virtual Result setMode(uint32_t mode) = 0;
    virtual Result getMode(uint32_t* mode) = 0;
    // A stream that is not ready answers kResultNotReady.
    virtual Result setPosition(uint32_t position, uint32_t positionType) = 0;
    virtual Result getPosition(uint32_t* position, uint32_t positionType) = 0;
    // DSP-clock frames (System::getDSPClock) at which the channel starts,
    // ends or pauses, sample-exactly.
    virtual Result setDelay(DelayType type, uint32_t high, uint32_t low) = 0;
    virtual Result getDelay(DelayType type, uint32_t* high, uint32_t* low) = 0;
    virtual Result setReverbProperties(const ReverbChannelProperties* properties) = 0;
    virtual Result getReverbProperties(ReverbChannelProperties* properties) = 0;
    virtual Result set3DAttributes(const Vector* position, const Vector* velocity) = 0;
    virtual Result get3DAttributes(Vector* position, Vector* velocity) = 0;
    virtual Result set3DMinMaxDistance(float minDistance, float maxDistance) = 0;
    virtual Result get3DMinMaxDistance(float* minDistance, float* maxDistance) = 0;
    // Degrees (0..360) the channels of a multi-channel sound spread over.
    virtual Result set3DSpread(float angle) = 0;
    virtual Result get3DSpread(float* angle) = 0;
    // 0: 2D panning .. 1: full 3D panning.
    virtual Result set3DPanLevel(float level) = 0;
    virtual Result get3DPanLevel(float* level) = 0;
    virtual Result set3DDopplerLevel(float level) = 0;
    virtual Result get3DDopplerLevel(float* level) = 0;
    virtual Result set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume) = 0;
    virtual Result get3DConeSettings(float* insideAngle, float* outsideAngle, float* outsideVolume) = 0;
    virtual Result set3DConeOrientation(const Vector* orientation) = 0;
    virtual Result get3DConeOrientation(Vector* orientation) = 0;
    // Scales the channel's audibility for the choice of real voices.
    virtual Result setAudibilityFactor(float factor) = 0;
    virtual Result getAudibilityFactor(float* factor) = 0;
    // Delivered inside System::update (ChannelCallbackType).
    virtual Result setCallback(ChannelCallback callback) = 0;
    virtual Result setUserData(void* userData) = 0;
    virtual Result getUserData(void** userData) = 0;
    // Virtual: beyond the real voices, advancing silently.
    virtual Result isVirtual(bool* isVirtual) = 0;
    virtual Result getCurrentSound(Sound** sound) = 0;
    // As ChannelGroup::getWaveData and getSpectrum, of this channel's output.
    virtual Result getWaveData(float* waveArray, int32_t numValues, int32_t channelOffset) = 0;
    virtual Result getSpectrum(float* spectrumArray, int32_t numValues, int32_t channelOffset,
                               FFTWindow windowType) = 0;

protected:
    ~Channel() = default;
};

class Reverb
{
public:
    virtual Result release() = 0;
    virtual Result set3DAttributes(const Vector* position, float minDistance, float maxDistance) = 0;
    virtual Result get3DAttributes(Vector* position, float* minDistance, float* maxDistance) = 0;
    virtual Result setProperties(const ReverbProperties* properties) = 0;
    virtual Result getProperties(ReverbProperties* properties) = 0;
    virtual Result setActive(bool active) = 0;
    virtual Result getActive(bool* active) = 0;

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
