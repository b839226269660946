#pragma once

// The kit's inner objects behind the calling surface: the system, channel
// groups, channels, DSP units and connections, and the kit memory. Only the
// kit's own sources include it.
//
// Threading: the graph (units, connections, groups, channels) changes only
// under the system's graph lock, which the mixer holds for a whole block, so
// a unit unlinked under the lock is never inside a mix. Values the caller
// sets while the mixer runs (volumes, mixes, bypass, active, the clock) are
// relaxed atomics. Ownership: the system owns every object it created;
// releasing one frees it, releasing the system frees the rest.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Kits/FMOD/FMODApi.h"
#include "Kits/FMOD/FMODFile.h"
#include "Kits/FMOD/FMODKitConfig.h"
#include "Runtime/Core/Threads/Mutex.h"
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

class SystemImpl;
class GroupImpl;
class UnitImpl;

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

class ChannelImpl final : public Channel, public KitObject
{
public:
    Result isPlaying(bool* playing) override;
    Result stop() override;
    Result setPaused(bool value) override;
    Result getPaused(bool* value) override;
    Result setChannelGroup(ChannelGroup* group) override;
    Result getChannelGroup(ChannelGroup** group) override;

    SystemImpl* system = nullptr;
    UnitImpl* unit = nullptr;
    GroupImpl* group = nullptr;
    std::atomic<bool> paused{false};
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
    Result playDSP(int32_t channelIndex, DSP* dsp, bool paused, Channel** channel) override;
    Result getDSPClock(uint32_t* high, uint32_t* low) override;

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

    Mutex graphLock;
    FileCallbacks fileCallbacks;
    int32_t outputChannels = 2;
    bool initialized = false;

private:
    const float* Pull(UnitImpl* unit, uint32_t frames);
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
    uint32_t m_StreamBufferSize = 16384;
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
};
} // namespace FMOD
