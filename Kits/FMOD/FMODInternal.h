#pragma once

// The kit's inner objects behind the calling surface: the system, channel
// groups, channels, sounds, DSP units and connections, and the kit memory.
// Only the kit's own sources include it.
//
// Threading: the graph (units, connections, groups, channels) changes only
// under the system's graph lock, which the mixer holds for a whole block, so
// a unit unlinked under the lock is never inside a mix. Values the caller
// sets while the mixer runs (volumes, mixes, bypass, active, the clock, a
// channel's gains and delays) are relaxed atomics; a channel's 3D gains are
// computed inside System::update and stored the same way. The mixer only
// marks a channel ended; System::update frees its unit and delivers the
// callbacks. A stream's ring is filled under its own lock (the stream
// thread, or the mixer in step and offline modes) and read by the mixer.
// Ownership: the system owns every object it created; releasing one frees
// it, releasing the system frees the rest.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Kits/FMOD/FMODApi.h"
#include "Kits/FMOD/FMODDecode.h"
#include "Kits/FMOD/FMODFile.h"
#include "Kits/FMOD/FMODKitConfig.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"

typedef struct sf_private_tag SNDFILE;

namespace FMOD
{
void* KitAlloc(uint32_t size, uint32_t type);
void KitFree(void* ptr, uint32_t type);
// The kit's objects are allocated through the memory callbacks (type
// kMemoryPersistent).
struct KitObject
{
    static void* operator new(size_t size);
    static void operator delete(void* ptr);
};

// True on a thread that is inside a mix pass (a DSP callback is running).
bool InMixerPass();

// The description of a built-in effect type (null for any other type).
struct DSPDescription;
const DSPDescription* BuiltinEffectDescription(DSPType type);

class SystemImpl;
class GroupImpl;
class UnitImpl;
class SoundImpl;

// Frames of output each channel unit and group head keeps for getWaveData
// and getSpectrum.
constexpr uint32_t kHistoryFrames = 16384;
constexpr int32_t kMaxOutputChannels = 8;

// The last mixed frames of a unit (a ring, oldest at `at`).
struct History
{
    float* samples = nullptr;
    int32_t channels = 0;
    uint32_t at = 0;
};
Result ReadWaveData(SystemImpl* system, const History& history, float* wave, int32_t numValues, int32_t channelOffset);
Result ReadSpectrum(SystemImpl* system, const History& history, float* spectrum, int32_t numValues,
                    int32_t channelOffset, FFTWindow window);

class ConnectionImpl final : public DSPConnection, public KitObject
{
public:
    Result setMix(float volume) override;
    Result getMix(float* volume) override;
    Result getInput(DSP** input) override;
    Result getOutput(DSP** output) override;

    UnitImpl* input = nullptr;
    UnitImpl* output = nullptr;
    std::atomic<float> mix{1.0f};
};

// A stream's decoded frames between its decoder and the channel playing it.
struct StreamRing
{
    ~StreamRing() { KitFree(frames, kMemoryStreamDecode); }
    Mutex lock;
    std::unique_ptr<Decoder> decoder;
    // capacity frames, from the memory callbacks (type kMemoryStreamDecode).
    float* frames = nullptr;
    uint32_t capacity = 0;
    // Frames written and read since the last reset (the writer under the
    // lock, the reader in the mixer).
    std::atomic<uint64_t> written{0};
    std::atomic<uint64_t> read{0};
    std::atomic<bool> end{false};
    // The decoder's data is not there yet (a PCM callback answered
    // kResultNotReady): seeks answer kResultNotReady meanwhile.
    std::atomic<bool> starving{false};
    // The decoder's next frame and the loop of the channel reading.
    uint64_t decodeAt = 0;
    bool loop = false;
    uint64_t loopStart = 0;
    uint64_t loopEnd = 0;
};

class ChannelImpl final : public Channel, public KitObject
{
public:
    Result isPlaying(bool* playing) override;
    Result stop() override;
    Result setPaused(bool value) override;
    Result getPaused(bool* value) override;
    Result setChannelGroup(ChannelGroup* group) override;
    Result getChannelGroup(ChannelGroup** group) override;
    Result setVolume(float volume) override;
    Result getVolume(float* volume) override;
    Result setFrequency(float frequency) override;
    Result getFrequency(float* frequency) override;
    Result setPan(float pan) override;
    Result getPan(float* pan) override;
    Result setMute(bool mute) override;
    Result getMute(bool* mute) override;
    Result setPriority(int32_t priority) override;
    Result getPriority(int32_t* priority) override;
    Result setMode(uint32_t mode) override;
    Result getMode(uint32_t* mode) override;
    Result setPosition(uint32_t position, uint32_t positionType) override;
    Result getPosition(uint32_t* position, uint32_t positionType) override;
    Result setDelay(DelayType type, uint32_t high, uint32_t low) override;
    Result getDelay(DelayType type, uint32_t* high, uint32_t* low) override;
    Result setReverbProperties(const ReverbChannelProperties* properties) override;
    Result getReverbProperties(ReverbChannelProperties* properties) override;
    Result set3DAttributes(const Vector* position, const Vector* velocity) override;
    Result get3DAttributes(Vector* position, Vector* velocity) override;
    Result set3DMinMaxDistance(float minDistance, float maxDistance) override;
    Result get3DMinMaxDistance(float* minDistance, float* maxDistance) override;
    Result set3DSpread(float angle) override;
    Result get3DSpread(float* angle) override;
    Result set3DPanLevel(float level) override;
    Result get3DPanLevel(float* level) override;
    Result set3DDopplerLevel(float level) override;
    Result get3DDopplerLevel(float* level) override;
    Result set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume) override;
    Result get3DConeSettings(float* insideAngle, float* outsideAngle, float* outsideVolume) override;
    Result set3DConeOrientation(const Vector* orientation) override;
    Result get3DConeOrientation(Vector* orientation) override;
    Result setAudibilityFactor(float factor) override;
    Result getAudibilityFactor(float* factor) override;
    Result setCallback(ChannelCallback callback) override;
    Result setUserData(void* userData) override;
    Result getUserData(void** userData) override;
    Result isVirtual(bool* isVirtual) override;
    Result getCurrentSound(Sound** sound) override;
    Result getWaveData(float* waveArray, int32_t numValues, int32_t channelOffset) override;
    Result getSpectrum(float* spectrumArray, int32_t numValues, int32_t channelOffset, FFTWindow windowType) override;

    enum State
    {
        kFree,
        kPlaying,
        // Stopped or run out; System::update frees the unit and calls back.
        kEnded,
    };

    bool Live() const { return state == kPlaying; }
    bool Is3D() const { return (mode & kMode3D) != 0 && (mode & kMode2D) == 0; }
    // The gains of the output channels from volume, pan, mute, the 3D
    // answer and the voice state (main thread).
    void UpdateGains();
    // Mixer: the channel's output for frames from DSP clock `clock`.
    void Generate(float* out, uint32_t frames, int32_t outChannels, uint64_t clock);
    // Mixer: one source frame run of up to frames frames (0 at the end) of
    // a compressed sample or a stream.
    uint32_t ReadSource(float* out, uint32_t frames);
    // Mixer: `wanted` frames of a sample read in place at `rate` (plain:
    // the rate is 1 and the phase whole, so frames pass unchanged), times
    // the gains, into `out` (written where the sound's channels map one to
    // one or from mono, added to otherwise). Answers the frames made.
    uint32_t GenerateFromSample(float* out, uint32_t wanted, int32_t outChannels, const float* gains, double rate,
                                bool plain);
    template<SampleFormat Format, int32_t Channels>
    uint32_t ResampleSample(float* out, uint32_t wanted, int32_t outChannels, const float* gains, double rate,
                            bool plain);
    // Moves a sample's read position `frames` frames on (wrapping at the
    // loop's end, stopping at the sound's).
    void AdvanceSample(uint64_t frames);
    // Under the graph lock: moves the read cursor (source frames).
    Result SeekSource(uint64_t frame);
    uint64_t SourcePosition() const;

    SystemImpl* system = nullptr;
    UnitImpl* unit = nullptr;
    GroupImpl* group = nullptr;
    std::atomic<bool> paused{false};
    State state = kPlaying;
    std::atomic<bool> ended{false};

    // Sound playback (null for the channels of System::playDSP). A sample
    // is read in place: phase counts from its frame readAt. A compressed
    // sample or a stream is decoded into `source`, whose first frame is
    // phase 0. cursor is the source frame at phase 0, not wrapped at loops.
    SoundImpl* sound = nullptr;
    std::unique_ptr<Decoder> decoder;
    std::vector<float> source;
    uint32_t sourceFrames = 0;
    double phase = 0.0;
    uint64_t cursor = 0;
    bool sourceEnd = false;

    // Values the mixer reads.
    std::atomic<float> gains[kMaxOutputChannels] = {};
    std::atomic<float> dspGain{1.0f};
    std::atomic<float> step{1.0f};
    std::atomic<bool> virtualVoice{false};
    std::atomic<uint64_t> startClock{0};
    std::atomic<uint64_t> endClock{~uint64_t(0)};
    std::atomic<uint64_t> pauseClock{~uint64_t(0)};
    std::atomic<uint32_t> loopMode{kModeLoopOff};

    // Caller-side values.
    float volume = 1.0f;
    float frequency = 48000.0f;
    float pan = 0.0f;
    bool mute = false;
    int32_t priority = 128;
    uint32_t mode = kMode2D | kModeLoopOff;
    ReverbChannelProperties reverb = {};
    Vector position3D = {};
    Vector velocity3D = {};
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    float spread = 0.0f;
    float panLevel = 1.0f;
    float dopplerLevel = 1.0f;
    float cone[3] = {360.0f, 360.0f, 1.0f};
    Vector coneOrientation = {0.0f, 0.0f, 1.0f};
    float audibilityFactor = 1.0f;
    // 3D answers of the last update.
    float rolloff = 1.0f;
    float pan3D = 0.0f;
    float doppler = 1.0f;
    ChannelCallback callback = nullptr;
    void* userData = nullptr;
    bool reportedVirtual = false;
    // The compressed sample's next source frame to decode; a sample's frame
    // at phase 0.
    uint64_t readAt = 0;
    std::vector<float> scratch;
};

class SoundImpl final : public Sound, public KitObject
{
public:
    Result release() override;
    Result getSystemObject(System** system) override;
    Result lock(uint32_t offset, uint32_t length, void** ptr1, void** ptr2, uint32_t* len1, uint32_t* len2) override;
    Result unlock(void* ptr1, void* ptr2, uint32_t len1, uint32_t len2) override;
    Result setDefaults(float frequency, float volume, float pan, int32_t priority) override;
    Result getDefaults(float* frequency, float* volume, float* pan, int32_t* priority) override;
    Result getLength(uint32_t* length, uint32_t lengthType) override;
    Result getFormat(SoundType* type, SampleFormat* format, int32_t* channels, int32_t* bits) override;
    Result getNumSubSounds(int32_t* numSubSounds) override;
    Result getSubSound(int32_t index, Sound** subSound) override;
    Result getOpenState(OpenState* state, uint32_t* percentBuffered, bool* starving) override;
    Result setMode(uint32_t mode) override;
    Result getMode(uint32_t* mode) override;
    Result setLoopPoints(uint32_t loopStart, uint32_t loopStartType, uint32_t loopEnd, uint32_t loopEndType) override;
    Result getLoopPoints(uint32_t* loopStart, uint32_t loopStartType, uint32_t* loopEnd, uint32_t loopEndType) override;
    Result setUserData(void* userData) override;
    Result getUserData(void** userData) override;
    Result getName(char* name, int32_t nameLength) override;

    enum Kind
    {
        kSample,
        kCompressed,
        kStream,
    };

    // The open itself (the caller's thread or the loader thread).
    Result Open();
    // Opens a decoder over the sound's bytes (its file span, or the
    // compressed sample's memory) for the given link.
    Result OpenSourceDecoder(int32_t link, std::unique_ptr<Decoder>* decoder, bool exactLength = true);
    Result OpenSpan(std::unique_ptr<ByteSource>* source);
    uint64_t FrameBytes() const;
    // Fills the stream ring (stream refill, under the ring's lock).
    void FillStream();
    uint64_t Frames() const { return frames; }
    bool Ready() const { return openState.load(std::memory_order_acquire) == kOpenStateReady; }
    // Frames in `unit` (ms, PCM, PCM bytes).
    uint64_t ToFrames(uint32_t value, uint32_t unit) const;
    uint64_t FromFrames(uint64_t value, uint32_t unit) const;

    SystemImpl* system = nullptr;
    SoundImpl* parent = nullptr;
    std::string name;
    uint32_t mode = 0;
    Kind kind = kSample;
    CreateSoundInfo info = {};
    FileCallbacks files;
    const uint8_t* memory = nullptr;
    int32_t link = 0;
    SoundType type = kSoundTypeUnknown;
    SampleFormat format = kSampleFormatFloat;
    int32_t channels = 0;
    int32_t bits = 32;
    uint64_t frames = 0;
    // Sample data (kSample, in `format`) or the encoded bytes (kCompressed).
    uint8_t* data = nullptr;
    uint64_t dataBytes = 0;
    std::unique_ptr<StreamRing> stream;
    std::vector<SoundImpl*> subSounds;
    std::atomic<int32_t> openState{kOpenStateLoading};
    Result openResult = kResultOK;
    float defaultFrequency = 44100.0f;
    float defaultVolume = 1.0f;
    float defaultPan = 0.0f;
    int32_t defaultPriority = 128;
    uint64_t loopStart = 0;
    uint64_t loopEnd = 0;
    void* userData = nullptr;
    // Set while a recording writes into the sample.
    bool recording = false;
};

class UnitImpl final : public DSP, public KitObject
{
public:
    Result release() override;
    Result getSystemObject(System** system) override;
    Result addInput(DSP* target, DSPConnection** connection) override;
    Result getInput(int32_t index, DSP** input, DSPConnection** connection) override;
    Result getOutput(int32_t index, DSP** output, DSPConnection** connection) override;
    Result getNumInputs(int32_t* numInputs) override;
    Result getNumOutputs(int32_t* numOutputs) override;
    Result disconnectAll(bool inputs, bool outputs) override;
    Result remove() override;
    Result setBypass(bool bypass) override;
    Result getBypass(bool* bypass) override;
    Result setActive(bool active) override;
    Result getActive(bool* active) override;
    Result setParameter(int32_t index, float value) override;
    Result getParameter(int32_t index, float* value, char* valueText, int32_t valueTextLength) override;
    Result getNumParameters(int32_t* numParameters) override;
    Result getInfo(char* name, uint32_t* version, int32_t* channels, int32_t* configWidth,
                   int32_t* configHeight) override;
    Result getType(DSPType* type) override;
    Result setUserData(void* userData) override;
    Result getUserData(void** userData) override;

    SystemImpl* system = nullptr;
    DSPType type = kDSPTypeMixer;
    DSPDescription description = {};
    DSPState state = {};
    void* userData = nullptr;
    std::vector<ConnectionImpl*> inputs;
    std::vector<ConnectionImpl*> outputs;
    std::vector<float> parameters;
    std::atomic<bool> bypass{false};
    std::atomic<bool> active{true};
    // Group whose chain this unit tops (its output carries the group's
    // volume and mute), and the group whose mixing point it is.
    GroupImpl* headOf = nullptr;
    GroupImpl* baseOf = nullptr;
    ChannelImpl* channel = nullptr;
    // Mixer-side state (under the graph lock).
    uint64_t pass = 0;
    float* inBuffer = nullptr;
    float* outBuffer = nullptr;
    // The buffer this pass's output is in (outBuffer, or inBuffer for a
    // unit that passes its input on), and how much of inBuffer is known zero.
    const float* result = nullptr;
    size_t silentSamples = 0;
    uint32_t bufferFrames = 0;
    int32_t bufferChannels = 0;
    // A group head's last mixed frames (a channel's are the channel's).
    History history;
};

class GroupImpl final : public ChannelGroup, public KitObject
{
public:
    Result release() override;
    Result addGroup(ChannelGroup* group) override;
    Result addDSP(DSP* dsp, DSPConnection** connection) override;
    Result getDSPHead(DSP** dsp) override;
    Result getParentGroup(ChannelGroup** group) override;
    Result getNumGroups(int32_t* numGroups) override;
    Result getGroup(int32_t index, ChannelGroup** group) override;
    Result getNumChannels(int32_t* numChannels) override;
    Result getChannel(int32_t index, Channel** channel) override;
    Result getName(char* name, int32_t nameLength) override;
    Result setVolume(float volume) override;
    Result getVolume(float* volume) override;
    Result setPitch(float pitch) override;
    Result getPitch(float* pitch) override;
    Result setMute(bool mute) override;
    Result getMute(bool* mute) override;
    Result setAudibilityFactor(float factor) override;
    Result getAudibilityFactor(float* factor) override;
    Result getWaveData(float* waveArray, int32_t numValues, int32_t channelOffset) override;
    Result getSpectrum(float* spectrumArray, int32_t numValues, int32_t channelOffset, FFTWindow windowType) override;
    // The product of the audibility factors up to the master group.
    float Audibility() const;

    SystemImpl* system = nullptr;
    std::string name;
    UnitImpl* base = nullptr;
    UnitImpl* head = nullptr;
    GroupImpl* parent = nullptr;
    std::vector<GroupImpl*> children;
    std::vector<ChannelImpl*> channels;
    std::atomic<float> volume{1.0f};
    std::atomic<float> pitch{1.0f};
    std::atomic<float> audibility{1.0f};
    std::atomic<bool> mute{false};
};

// A 3D reverb: its send (a mixing point every live channel feeds through a
// connection whose mix the update sets from the channel's send level and
// the listener's place in the zone) and its "SFX Reverb" unit playing into
// the output unit.
class ReverbImpl final : public Reverb, public KitObject
{
public:
    Result release() override;
    Result set3DAttributes(const Vector* position, float minDistance, float maxDistance) override;
    Result get3DAttributes(Vector* position, float* minDistance, float* maxDistance) override;
    Result setProperties(const ReverbProperties* properties) override;
    Result getProperties(ReverbProperties* properties) override;
    Result setActive(bool active) override;
    Result getActive(bool* active) override;
    // The weight of the zone at the listener's position: 1 inside the
    // minimum distance, falling linearly to 0 at the maximum.
    float Weight(const Vector& listener) const;

    SystemImpl* system = nullptr;
    UnitImpl* send = nullptr;
    UnitImpl* unit = nullptr;
    Vector position = {0, 0, 0};
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    ReverbProperties properties = {};
    bool active = true;
};

class SystemImpl final : public System, public KitObject
{
public:
    explicit SystemImpl(const FMODKitConfig& config);
    ~SystemImpl();

    Result init(int32_t maxChannels, uint32_t flags, void* extraDriverData) override;
    Result close() override;
    Result release() override;
    Result update() override;
    Result getVersion(uint32_t* version) override;
    Result setOutput(OutputType output) override;
    Result getOutput(OutputType* output) override;
    Result getNumDrivers(int32_t* numDrivers) override;
    Result getDriverInfo(int32_t id, char* name, int32_t nameLength, GUID* guid) override;
    Result getDriverCaps(int32_t id, uint32_t* caps, int32_t* controlPanelOutputRate,
                         SpeakerMode* controlPanelSpeakerMode) override;
    Result setDriver(int32_t driver) override;
    Result getDriver(int32_t* driver) override;
    Result setSpeakerMode(SpeakerMode mode) override;
    Result getSpeakerMode(SpeakerMode* mode) override;
    Result setDSPBufferSize(uint32_t bufferLength, int32_t numBuffers) override;
    Result getDSPBufferSize(uint32_t* bufferLength, int32_t* numBuffers) override;
    Result setSoftwareFormat(int32_t sampleRate, SampleFormat format, int32_t numOutputChannels,
                             int32_t maxInputChannels, int32_t resampleMethod) override;
    Result getSoftwareFormat(int32_t* sampleRate, SampleFormat* format, int32_t* numOutputChannels,
                             int32_t* maxInputChannels, int32_t* resampleMethod, int32_t* bits) override;
    Result setSoftwareChannels(int32_t numSoftwareChannels) override;
    Result setStreamBufferSize(uint32_t fileBufferSize, uint32_t sizeType) override;
    Result setCallback(SystemCallback callback) override;
    Result set3DRolloffCallback(RolloffCallback callback) override;
    Result set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale) override;
    Result setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read, FileSeekCallback seek,
                         int32_t blockAlign) override;
    Result getMasterChannelGroup(ChannelGroup** group) override;
    Result createChannelGroup(const char* name, ChannelGroup** group) override;
    Result createDSP(const DSPDescription* description, DSP** dsp) override;
    Result createDSPByType(DSPType type, DSP** dsp) override;
    Result createReverb(Reverb** reverb) override;
    Result playDSP(int32_t channelIndex, DSP* dsp, bool paused, Channel** channel) override;
    Result getDSPClock(uint32_t* high, uint32_t* low) override;
    Result createSound(const char* name, uint32_t mode, CreateSoundInfo* info, Sound** sound) override;
    Result playSound(int32_t channelIndex, Sound* sound, bool paused, Channel** channel) override;
    Result set3DListenerAttributes(int32_t listener, const Vector* position, const Vector* velocity,
                                   const Vector* forward, const Vector* up) override;
    Result get3DListenerAttributes(int32_t listener, Vector* position, Vector* velocity, Vector* forward,
                                   Vector* up) override;
    Result getChannelsPlaying(int32_t* channels) override;
    Result getRecordNumDrivers(int32_t* numDrivers) override;
    Result getRecordDriverInfo(int32_t id, char* name, int32_t nameLength, GUID* guid) override;
    Result getRecordDriverCaps(int32_t id, uint32_t* caps, int32_t* minFrequency, int32_t* maxFrequency) override;
    Result recordStart(int32_t id, Sound* sound, bool loop) override;
    Result recordStop(int32_t id) override;
    Result getRecordPosition(int32_t id, uint32_t* position) override;
    Result isRecording(int32_t id, bool* recording) override;

    // Sounds and channels (FMODSound.cpp, FMODChannel.cpp).
    ChannelImpl* NewChannel(UnitImpl* unit, GroupImpl* target, bool paused);
    // Under the graph lock: unlinks an ended sound channel's unit.
    void EndChannel(ChannelImpl* channel);
    void ReleaseSound(SoundImpl* sound);
    void QueueOpen(SoundImpl* sound);
    void FillStreams();
    void UpdateChannels();
    void RecordBlock(uint32_t frames);
    void CloseRecordings();
    int32_t SampleRate() const { return m_SampleRate; }
    float DopplerScale() const { return m_3DSettings[0]; }
    float DistanceFactor() const { return m_3DSettings[1]; }
    float RolloffScale() const { return m_3DSettings[2]; }
    uint32_t StreamBufferSize() const { return m_StreamBufferSize.load(std::memory_order_relaxed); }
    bool StepMixing() const { return m_Config.mixMode != kFMODMixRealTime; }
    const std::vector<ChannelImpl*>& Channels() const { return m_Channels; }

    // Under the graph lock.
    ConnectionImpl* Connect(UnitImpl* input, UnitImpl* output, float mix);
    void Disconnect(ConnectionImpl* connection);
    void UnlinkUnit(UnitImpl* unit);
    void FreeUnit(UnitImpl* unit);
    void DetachChannel(ChannelImpl* channel);
    void DropGroup(GroupImpl* group);
    UnitImpl* NewUnit(DSPType type);
    Result MixFrames(uint32_t frames);
    void SetDrivers(const std::vector<FMODDriverConfig>& drivers);
    std::string OutputPath() const { return m_OutputPath; }
    GroupImpl* MasterGroup() const { return m_Master; }
    // The reverbs' sends from every live channel (update, main thread).
    void UpdateReverbSends();
    void DropReverb(ReverbImpl* reverb);

    Mutex graphLock;
    FileCallbacks fileCallbacks;
    int32_t outputChannels = 2;
    bool initialized = false;
    Mutex soundLock;
    std::vector<SoundImpl*> sounds;

private:
    struct Recording
    {
        SoundImpl* sound = nullptr;
        bool loop = false;
        uint64_t position = 0;
        double carry = 0.0;
        SNDFILE* file = nullptr;
        int32_t fileChannels = 1;
    };
    static void* LoaderThreadEntry(void* self);
    static void* StreamThreadEntry(void* self);
    void StartKitThreads();
    void StopKitThreads();
    void Compute3D(ChannelImpl* channel);
    void AssignVoices();

    const float* Pull(UnitImpl* unit, uint32_t frames);
    void RecordHistory(UnitImpl* unit, const float* data, uint32_t frames);
    // The unit's history ring at its channel count (false when out of memory).
    bool EnsureHistory(UnitImpl* unit);
    // Where a unit's next `frames` frames go in its history ring (null when
    // they do not fit before its end), and the history's step past `data`,
    // this pass's output: in place when it is that run, copied otherwise.
    float* HistoryRun(UnitImpl* unit, uint32_t frames);
    void KeepHistory(UnitImpl* unit, const float* data, uint32_t frames);
    int32_t UnitChannels(const UnitImpl* unit) const;
    void EnsureBuffers(UnitImpl* unit, uint32_t frames);
    Result OpenOutput();
    void CloseOutput();
    static void* MixerThreadEntry(void* self);

    FMODKitConfig m_Config;
    Mutex m_DriverLock;
    std::vector<FMODDriverConfig> m_Drivers;
    std::atomic<bool> m_DriversChanged{false};
    int32_t m_Driver = 0;
    OutputType m_Output = kOutputAutodetect;
    OutputType m_ActiveOutput = kOutputNoSound;
    SpeakerMode m_SpeakerMode = kSpeakerModeStereo;
    int32_t m_SampleRate = 48000;
    SampleFormat m_Format = kSampleFormatPCM16;
    int32_t m_RawChannels = 2;
    int32_t m_MaxInputChannels = 6;
    int32_t m_ResampleMethod = 1;
    uint32_t m_BufferLength = 1024;
    int32_t m_NumBuffers = 4;
    int32_t m_SoftwareChannels = 32;
    // Read by the loader thread as it makes a stream's ring.
    std::atomic<uint32_t> m_StreamBufferSize{16384};
    SystemCallback m_Callback = nullptr;
    RolloffCallback m_Rolloff = nullptr;
    float m_3DSettings[3] = {1.0f, 1.0f, 1.0f};
    std::atomic<uint64_t> m_Clock{0};
    uint64_t m_Pass = 0;
    UnitImpl* m_Output0 = nullptr;
    GroupImpl* m_Master = nullptr;
    std::vector<GroupImpl*> m_Groups;
    std::vector<UnitImpl*> m_Units;
    std::vector<ChannelImpl*> m_Channels;
    SNDFILE* m_Wav = nullptr;
    std::string m_OutputPath;
    Thread m_MixerThread;
    bool m_ThreadRunning = false;
    int32_t m_MaxChannels = 0;
    uint64_t m_BlockClock = 0;
    Vector m_Listener[4] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    std::vector<ReverbImpl*> m_Reverbs;
    // Non-blocking opens wait here for the loader thread.
    Mutex m_LoaderLock;
    std::vector<SoundImpl*> m_LoaderQueue;
    Semaphore m_LoaderWake;
    Thread m_LoaderThread;
    Thread m_StreamThread;
    bool m_KitThreads = false;
    std::vector<Recording> m_Recordings;
};
} // namespace FMOD
