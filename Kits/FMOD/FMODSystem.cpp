// The kit's system: configuration, outputs (no sound, WAV file), the mixer
// (real-time thread, offline blocks inside update, or steps), the DSP network
// and the channel groups.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sndfile.h>

#include "Kits/FMOD/FMODInternal.h"
#include "Runtime/Core/Threads/PlatformThread.h"

namespace FMOD
{
namespace
{
// Runs a sound system whose mix is pulled, block by block, through a graph of connected units
// ending at m_Output0. The setters store a configuration that init turns into an output choice,
// helper threads and, in real-time mode, a mixer thread; in offline mode update mixes the blocks
// itself. Both routes go through MixFrames, which holds graphLock while Pull walks from the output
// back to the channels, then writes the block to the WAV file if one is open and advances the DSP
// clock. Code that changes units, connections or groups takes the same lock, so the graph stays
// fixed during a block. close stops the threads before closing the output, and the destructor
// frees what callers left behind.
thread_local bool t_InMix = false;

// Output files already written by a system of this process, with the number
// of systems that wrote beside each.
Mutex& OutputNamesLock()
{
    // A function-local static is built on first use, so the lock exists even for a system created
    // during static initialisation.
    static Mutex lock;
    return lock;
}
std::map<std::string, int>& OutputNames()
{
    static std::map<std::string, int> names;
    return names;
}

// Counts uses per requested path and puts the count before the extension. Three systems given
// "out/mix.wav" write "out/mix.wav", "out/mix-1.wav" and "out/mix-2.wav". The count does not go
// down when a file is closed, so closing and initialising again also yields a new name.
std::string NumberedPath(const std::string& path)
{
    Mutex::AutoLock lock(OutputNamesLock());
    int n = OutputNames()[path]++;
    if (n == 0)
        return path;
    size_t slash = path.find_last_of('/');
    // A dot counts as an extension only after the last slash: the second use of "take.1/mix"
    // becomes "take.1/mix-1", not "take-1.1/mix".
    size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return path + "-" + std::to_string(n);
    return path.substr(0, dot) + "-" + std::to_string(n) + path.substr(dot);
}

int SndFileSubtype(SampleFormat format)
{
    switch (format)
    {
    case kSampleFormatPCM8:
        // Eight-bit samples in WAV files are unsigned, hence the U8 subtype.
        return SF_FORMAT_PCM_U8;
    case kSampleFormatPCM24:
        return SF_FORMAT_PCM_24;
    case kSampleFormatPCM32:
        return SF_FORMAT_PCM_32;
    case kSampleFormatFloat:
        return SF_FORMAT_FLOAT;
    default:
        return SF_FORMAT_PCM_16;
    }
}

// The mix loops; the buffers never overlap (restrict lets the compiler
// vectorise without run-time overlap checks).
void ScaleInto(float* __restrict to, const float* __restrict from, float gain, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        to[i] = from[i] * gain;
}

void AddScaled(float* __restrict to, const float* __restrict from, float gain, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        to[i] += from[i] * gain;
}

// Shared body of the one-value getters: a null destination is refused and nothing is written.
template<typename T>
Result Answer(T* out, T value)
{
    if (out == nullptr)
        return kResultInvalidParam;
    *out = value;
    return kResultOK;
}

// A setting that applies before init only, within [low, high].
template<typename T>
Result SetBeforeInit(bool initialized, T& field, T value, T low, T high)
{
    // The init check comes first, so a running system answers kResultInitialized even for a value
    // that is out of range.
    if (initialized)
        return kResultInitialized;
    if (value < low || value > high)
        return kResultInvalidParam;
    field = value;
    return kResultOK;
}

// Truncates to fit and always terminates what it writes. With length 8, "No sound" is stored as
// "No soun" plus the zero byte. A null buffer or a length below 1 leaves the caller's memory
// untouched.
void CopyName(char* out, int32_t length, const std::string& name)
{
    if (out == nullptr || length <= 0)
        return;
    size_t n = std::min(static_cast<size_t>(length - 1), name.size());
    std::memcpy(out, name.data(), n);
    out[n] = 0;
}
} // namespace

// Builds the smallest graph that can play: the master group's unit feeding m_Output0. No lock is
// taken because no other thread can hold the system yet.
SystemImpl::SystemImpl(const FMODKitConfig& config) : m_Config(config), m_Drivers(config.drivers)
{
    m_Output0 = NewUnit(kDSPTypeMixer);
    m_Master = new GroupImpl();
    m_Master->system = this;
    m_Master->name = "FMOD master group";
    m_Master->base = NewUnit(kDSPTypeMixer);
    m_Master->head = m_Master->base;
    m_Master->base->baseOf = m_Master;
    // Pull applies a group's volume and mute where it reads the unit marked headOf, so this mark
    // makes the master volume act on the whole mix.
    m_Master->base->headOf = m_Master;
    Connect(m_Master->base, m_Output0, 1.0f);
    m_Groups.push_back(m_Master);
    m_MixerThread.SetName("FMODMixer");
}

// The order matters: close stops the mixer first, and units go before groups and channels because
// UnlinkUnit still follows a unit's channel and that channel's group.
SystemImpl::~SystemImpl()
{
    close();
    for (SoundImpl* sound : std::vector<SoundImpl*>(sounds))
        ReleaseSound(sound);
    // Units the caller never released go with the system, their effect
    // state with them (the mixer is stopped: nothing reaches them).
    for (UnitImpl* unit : std::vector<UnitImpl*>(m_Units))
    {
        UnlinkUnit(unit);
        if (unit->description.release != nullptr)
            unit->description.release(&unit->state);
        FreeUnit(unit);
    }
    // Groups are deleted directly; DropGroup would erase from the vector being walked.
    for (GroupImpl* group : m_Groups)
        delete group;
    for (ChannelImpl* channel : m_Channels)
        delete channel;
    // Reverbs the caller never released (their units went above).
    for (ReverbImpl* reverb : m_Reverbs)
        delete reverb;
}

// The system owns each unit through m_Units until FreeUnit. Outside the constructor, callers hold
// graphLock, since the list is shared.
UnitImpl* SystemImpl::NewUnit(DSPType type)
{
    UnitImpl* unit = new UnitImpl();
    unit->system = this;
    unit->type = type;
    // Lets a DSP callback, which receives only the state, find the unit it runs for.
    unit->state.instance = unit;
    m_Units.push_back(unit);
    return unit;
}

// Records the edge in both units: Pull walks the inputs list, while the outputs list tells playDSP
// and UnlinkUnit who reads a unit. Neither duplicates nor cycles are checked here, so that is up
// to the caller.
ConnectionImpl* SystemImpl::Connect(UnitImpl* input, UnitImpl* output, float mix)
{
    ConnectionImpl* connection = new ConnectionImpl();
    connection->input = input;
    connection->output = output;
    connection->mix.store(mix, std::memory_order_relaxed);
    output->inputs.push_back(connection);
    input->outputs.push_back(connection);
    return connection;
}

// Removes the edge from both ends before deleting it; a pointer left in either list would dangle.
// The units themselves stay alive.
void SystemImpl::Disconnect(ConnectionImpl* connection)
{
    auto drop = [connection](std::vector<ConnectionImpl*>& list)
    { list.erase(std::remove(list.begin(), list.end(), connection), list.end()); };
    drop(connection->input->outputs);
    drop(connection->output->inputs);
    delete connection;
}

// Cuts the links between a channel, its group and its unit in both directions without deleting any
// of them. A channel that is already detached passes through unchanged.
void SystemImpl::DetachChannel(ChannelImpl* channel)
{
    if (channel->group != nullptr)
    {
        auto& list = channel->group->channels;
        list.erase(std::remove(list.begin(), list.end(), channel), list.end());
    }
    if (channel->unit != nullptr)
        channel->unit->channel = nullptr;
    channel->group = nullptr;
    channel->unit = nullptr;
}

// Only takes the group out of the list and deletes it. Its units, children and channels are not
// touched, so they have to be dealt with separately.
void SystemImpl::DropGroup(GroupImpl* group)
{
    m_Groups.erase(std::remove(m_Groups.begin(), m_Groups.end(), group), m_Groups.end());
    delete group;
}

void SystemImpl::UnlinkUnit(UnitImpl* unit)
{
    // Each Disconnect removes the connection from this very list, so taking the last one
    // repeatedly ends with an empty list and needs no iterator.
    while (!unit->inputs.empty())
        Disconnect(unit->inputs.back());
    while (!unit->outputs.empty())
        Disconnect(unit->outputs.back());
    if (unit->channel != nullptr)
        DetachChannel(unit->channel);
}

// Frees the memory but not the links: a unit that has connections or a channel goes through
// UnlinkUnit first, or its neighbours would keep pointers to it. The DSP release callback is not
// called here either.
void SystemImpl::FreeUnit(UnitImpl* unit)
{
    m_Units.erase(std::remove(m_Units.begin(), m_Units.end(), unit), m_Units.end());
    KitFree(unit->inBuffer, kMemoryDSPBuffer);
    KitFree(unit->outBuffer, kMemoryDSPBuffer);
    KitFree(unit->history.samples, kMemoryDSPBuffer);
    delete unit;
}

// Chooses the real output, opens it, then starts the threads. A maxChannels of 0 is accepted, but
// playDSP then refuses every channel while the system runs. After close the system can be
// initialised again, with the clock back at 0.
Result SystemImpl::init(int32_t maxChannels, uint32_t, void*)
{
    if (initialized)
        return kResultInitialized;
    if (maxChannels < 0 || maxChannels > 4095)
        return kResultInvalidParam;
    m_ActiveOutput = kOutputNoSound;
    if (m_Output == kOutputNoSound && m_Config.noSoundInitResult != kResultOK)
        return m_Config.noSoundInitResult;
    if (m_Output != kOutputNoSound)
    {
        Mutex::AutoLock lock(m_DriverLock);
        if (!m_Drivers.empty())
        {
            // m_Driver is a valid index here because SetDrivers resets it to 0 when a new list is
            // too short for it.
            const FMODDriverConfig& driver = m_Drivers[static_cast<size_t>(m_Driver)];
            if (driver.initResult != kResultOK)
                return driver.initResult;
            // A driver that starts still needs a configured file name to produce anything; without
            // one the mix is computed and discarded.
            m_ActiveOutput = m_Config.outputFile.empty() ? kOutputNoSound : kOutputWavWriter;
        }
        else if (m_Output == kOutputWavWriter)
            m_ActiveOutput = m_Config.outputFile.empty() ? kOutputNoSound : kOutputWavWriter;
    }
    // Settled before OpenOutput, which writes this count into the WAV header.
    outputChannels = m_SpeakerMode == kSpeakerModeRaw ? m_RawChannels : SpeakerModeChannels(m_SpeakerMode);
    Result result = OpenOutput();
    if (result != kResultOK)
        return result;
    m_Clock.store(0, std::memory_order_relaxed);
    m_MaxChannels = maxChannels;
    // Set before the mixer thread starts, because MixFrames refuses to mix while it is false.
    initialized = true;
    StartKitThreads();
    if (m_Config.mixMode == kFMODMixRealTime)
    {
        m_ThreadRunning = m_MixerThread.Run(&SystemImpl::MixerThreadEntry, this);
        if (!m_ThreadRunning)
        {
            // Undoes the steps above, so a failed start leaves the system uninitialised with no
            // file open and init can be tried again.
            StopKitThreads();
            initialized = false;
            CloseOutput();
            return kResultOutputInit;
        }
    }
    return kResultOK;
}

Result SystemImpl::OpenOutput()
{
    if (m_ActiveOutput != kOutputWavWriter)
        return kResultOK;
    m_OutputPath = NumberedPath(m_Config.outputFile);
    SF_INFO info = {};
    info.samplerate = m_SampleRate;
    info.channels = outputChannels;
    info.format = SF_FORMAT_WAV | SndFileSubtype(m_Format);
    m_Wav = sf_open(m_OutputPath.c_str(), SFM_WRITE, &info);
    if (m_Wav == nullptr)
        return kResultOutputInit;
    // Summed channels can exceed the range -1 to 1. With clipping on, integer formats saturate at
    // full scale instead of wrapping round to the opposite sign.
    sf_command(m_Wav, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return kResultOK;
}

void SystemImpl::CloseOutput()
{
    if (m_Wav != nullptr)
        sf_close(m_Wav);
    // Cleared so that MixFrames stops writing and a second CloseOutput does nothing.
    m_Wav = nullptr;
}

void* SystemImpl::MixerThreadEntry(void* self)
{
    SystemImpl* system = static_cast<SystemImpl*>(self);
    // Paced by the clock: block n may start once n blocks of time have passed.
    auto start = std::chrono::steady_clock::now();
    uint64_t blocks = 0;
    while (!system->m_MixerThread.IsQuitSignaled())
    {
        // The due time is derived from the block count rather than added up, so rounding errors do
        // not accumulate. With 1024-frame blocks at 48000 Hz, block 3 is due 3072 / 48000 = 0.064
        // s after the start. A thread that has fallen behind finds the due time already past and
        // mixes without sleeping until it catches up.
        double due = static_cast<double>(blocks) * system->m_BufferLength / system->m_SampleRate;
        double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (now < due)
        {
            // The 5 ms ceiling also bounds how long a sleeping thread takes to look at the quit
            // signal again.
            ThreadSleep(std::clamp(due - now, 0.001, 0.005)); // whole milliseconds: no spinning
            continue;
        }
        system->MixFrames(system->m_BufferLength);
        ++blocks;
    }
    return nullptr;
}

// Stops playback but keeps sounds, units, groups and channels. Calling it on a system that is not
// initialised succeeds and does nothing.
Result SystemImpl::close()
{
    if (!initialized)
        return kResultOK;
    // The threads are stopped before graphLock is taken, so a mixer in the middle of a block can
    // still get the lock and finish it.
    if (m_ThreadRunning)
        m_MixerThread.Stop();
    m_ThreadRunning = false;
    StopKitThreads();
    Mutex::AutoLock lock(graphLock);
    initialized = false;
    CloseRecordings();
    CloseOutput();
    return kResultOK;
}

// Deletes the object, so every pointer to the system is dead once this returns kResultOK.
Result SystemImpl::release()
{
    // A DSP callback runs inside MixFrames, which is still using this system and holds its lock,
    // so deletion from there is refused.
    if (t_InMix)
        return kResultUnsupported;
    delete this;
    return kResultOK;
}

Result SystemImpl::update()
{
    if (!initialized)
        return kResultUninitialized;
    // The flag is cleared before the callback runs, so a change made during the callback is
    // reported by the next update. With no callback installed the change is consumed silently.
    if (m_DriversChanged.exchange(false) && m_Callback != nullptr)
        m_Callback(this, kSystemCallbackDeviceListChanged, nullptr, nullptr);
    // Offline time moves with the number of updates, not with the clock on the wall: 4 blocks of
    // 1024 frames advance the DSP clock by 4096 per call.
    if (m_Config.mixMode == kFMODMixOffline)
        for (int32_t i = 0; i < m_Config.offlineBlocks; ++i)
            MixFrames(m_BufferLength);
    UpdateChannels();
    return kResultOK;
}

Result SystemImpl::getVersion(uint32_t* version)
{
    return Answer(version, kFMODKitVersion);
}

Result SystemImpl::setOutput(OutputType output)
{
    return SetBeforeInit(initialized, m_Output, output, kOutputAutodetect, kOutputWavWriter);
}

Result SystemImpl::getOutput(OutputType* output)
{
    // Before init this is the requested type, afterwards the one init settled on. Autodetect, for
    // example, can turn into no sound.
    return Answer(output, initialized ? m_ActiveOutput : m_Output);
}

Result SystemImpl::getNumDrivers(int32_t* numDrivers)
{
    if (numDrivers == nullptr)
        return kResultInvalidParam;
    Mutex::AutoLock lock(m_DriverLock);
    *numDrivers = m_Output == kOutputNoSound ? 0 : static_cast<int32_t>(m_Drivers.size());
    return kResultOK;
}

Result SystemImpl::getDriverInfo(int32_t id, char* name, int32_t nameLength, GUID* guid)
{
    Mutex::AutoLock lock(m_DriverLock);
    if (id < 0 || id >= static_cast<int32_t>(m_Drivers.size()))
        return kResultInvalidParam;
    const FMODDriverConfig& driver = m_Drivers[static_cast<size_t>(id)];
    CopyName(name, nameLength, driver.name);
    if (guid != nullptr)
        *guid = driver.guid;
    return kResultOK;
}

Result SystemImpl::getDriverCaps(int32_t id, uint32_t* caps, int32_t* controlPanelOutputRate,
                                 SpeakerMode* controlPanelSpeakerMode)
{
    // Held to the end because the driver reference may point into m_Drivers, which SetDrivers can
    // replace.
    Mutex::AutoLock lock(m_DriverLock);
    // Without drivers (or on the no-sound output) driver 0 is the null sink:
    // it takes every speaker mode, so a requested mode is never lowered.
    static const FMODDriverConfig kNullSink = {"No sound", {}, kSpeakerMode7Point1, 48000, kResultOK};
    bool nullSink = id == 0 && (m_Drivers.empty() || m_Output == kOutputNoSound);
    if (!nullSink && (id < 0 || id >= static_cast<int32_t>(m_Drivers.size())))
        return kResultInvalidParam;
    const FMODDriverConfig& driver = nullSink ? kNullSink : m_Drivers[static_cast<size_t>(id)];
    if (caps != nullptr)
        *caps = kCapsNone;
    if (controlPanelOutputRate != nullptr)
        *controlPanelOutputRate = driver.rate;
    if (controlPanelSpeakerMode != nullptr)
        *controlPanelSpeakerMode = driver.speakerMode;
    return kResultOK;
}

Result SystemImpl::setDriver(int32_t driver)
{
    Mutex::AutoLock lock(m_DriverLock);
    // With an empty list only driver 0 is accepted, matching the null sink that getDriverCaps
    // describes.
    if (driver < 0 || (driver >= static_cast<int32_t>(m_Drivers.size()) && !(driver == 0 && m_Drivers.empty())))
        return kResultInvalidParam;
    // A running system moves to the driver only when that driver starts.
    if (initialized && !m_Drivers.empty() && m_Drivers[static_cast<size_t>(driver)].initResult != kResultOK)
        return kResultOutputInit;
    m_Driver = driver;
    return kResultOK;
}

Result SystemImpl::getDriver(int32_t* driver)
{
    return Answer(driver, m_Driver);
}

Result SystemImpl::setSpeakerMode(SpeakerMode mode)
{
    // Tested before the init check, so the refused mode answers kResultUnsupported even on a
    // running system.
    if (mode == m_Config.refusedSpeakerMode)
        return kResultUnsupported;
    return SetBeforeInit(initialized, m_SpeakerMode, mode, kSpeakerModeRaw, kSpeakerModeMatrixStereo);
}

Result SystemImpl::getSpeakerMode(SpeakerMode* mode)
{
    return Answer(mode, m_SpeakerMode);
}

// The length is in frames and sets the largest block MixFrames pulls at once: 1024 frames at 48000
// Hz last about 21 ms.
Result SystemImpl::setDSPBufferSize(uint32_t bufferLength, int32_t numBuffers)
{
    if (initialized)
        return kResultInitialized;
    if (bufferLength < 16 || bufferLength > 8192 || numBuffers < 2 || numBuffers > 16)
        return kResultInvalidParam;
    m_BufferLength = bufferLength;
    m_NumBuffers = numBuffers;
    return kResultOK;
}

Result SystemImpl::getDSPBufferSize(uint32_t* bufferLength, int32_t* numBuffers)
{
    if (bufferLength != nullptr)
        *bufferLength = m_BufferLength;
    if (numBuffers != nullptr)
        *numBuffers = m_NumBuffers;
    return kResultOK;
}

Result SystemImpl::setSoftwareFormat(int32_t sampleRate, SampleFormat format, int32_t numOutputChannels,
                                     int32_t maxInputChannels, int32_t resampleMethod)
{
    if (initialized)
        return kResultInitialized;
    if (sampleRate < 8000 || sampleRate > 192000 || format < kSampleFormatPCM8 || format > kSampleFormatFloat ||
        numOutputChannels < 0 || numOutputChannels > 8 || maxInputChannels < 0 || maxInputChannels > 16 ||
        resampleMethod < 0 || resampleMethod > 4)
        return kResultInvalidParam;
    m_SampleRate = sampleRate;
    m_Format = format;
    // Zero leaves the stored count as it is. The count takes effect only in raw speaker mode; the
    // other modes bring their own.
    if (numOutputChannels > 0)
        m_RawChannels = numOutputChannels;
    m_MaxInputChannels = maxInputChannels;
    m_ResampleMethod = resampleMethod;
    return kResultOK;
}

Result SystemImpl::getSoftwareFormat(int32_t* sampleRate, SampleFormat* format, int32_t* numOutputChannels,
                                     int32_t* maxInputChannels, int32_t* resampleMethod, int32_t* bits)
{
    // Indexed by the SampleFormat value: PCM24 is 3 and gives 24, float is 5 and gives 32. The
    // table ends at 5, so the range check in setSoftwareFormat has to keep out
    // kSampleFormatCompressed (7).
    static const int32_t kBits[] = {0, 8, 16, 24, 32, 32};
    if (sampleRate != nullptr)
        *sampleRate = m_SampleRate;
    if (format != nullptr)
        *format = m_Format;
    if (numOutputChannels != nullptr)
        *numOutputChannels = m_SpeakerMode == kSpeakerModeRaw ? m_RawChannels : SpeakerModeChannels(m_SpeakerMode);
    if (maxInputChannels != nullptr)
        *maxInputChannels = m_MaxInputChannels;
    if (resampleMethod != nullptr)
        *resampleMethod = m_ResampleMethod;
    if (bits != nullptr)
        *bits = kBits[m_Format];
    return kResultOK;
}

Result SystemImpl::setSoftwareChannels(int32_t numSoftwareChannels)
{
    return SetBeforeInit(initialized, m_SoftwareChannels, numSoftwareChannels, 0, 4095);
}

Result SystemImpl::setStreamBufferSize(uint32_t fileBufferSize, uint32_t)
{
    if (fileBufferSize == 0)
        return kResultInvalidParam;
    // There is no init check: the size may change while the system runs, hence the atomic store.
    m_StreamBufferSize.store(fileBufferSize, std::memory_order_relaxed);
    return kResultOK;
}

Result SystemImpl::setCallback(SystemCallback callback)
{
    m_Callback = callback;
    return kResultOK;
}

Result SystemImpl::set3DRolloffCallback(RolloffCallback callback)
{
    m_Rolloff = callback;
    return kResultOK;
}

Result SystemImpl::set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
    // Checked before the ranges because every ordered comparison with NaN is false, so a NaN would
    // slip through the tests below.
    if (!std::isfinite(dopplerScale) || !std::isfinite(distanceFactor) || !std::isfinite(rolloffScale))
        return kResultInvalidFloat;
    if (dopplerScale < 0.0f || distanceFactor <= 0.0f || rolloffScale < 0.0f)
        return kResultInvalidParam;
    m_3DSettings[0] = dopplerScale;
    m_3DSettings[1] = distanceFactor;
    m_3DSettings[2] = rolloffScale;
    return kResultOK;
}

Result SystemImpl::setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read,
                                 FileSeekCallback seek, int32_t)
{
    // All four or none: a partial set would send some bytes past them.
    bool all = open != nullptr && close != nullptr && read != nullptr && seek != nullptr;
    bool none = open == nullptr && close == nullptr && read == nullptr && seek == nullptr;
    if (!all && !none)
        return kResultInvalidParam;
    fileCallbacks.open = open;
    fileCallbacks.close = close;
    fileCallbacks.read = read;
    fileCallbacks.seek = seek;
    return kResultOK;
}

Result SystemImpl::getMasterChannelGroup(ChannelGroup** group)
{
    return Answer(group, static_cast<ChannelGroup*>(m_Master));
}

Result SystemImpl::createChannelGroup(const char* name, ChannelGroup** group)
{
    if (group == nullptr)
        return kResultInvalidParam;
    Mutex::AutoLock lock(graphLock);
    GroupImpl* created = new GroupImpl();
    created->system = this;
    created->name = name != nullptr ? name : "";
    created->base = NewUnit(kDSPTypeMixer);
    // The base is where children and channels feed in, the head is what the parent reads. In a new
    // group one unit plays both parts.
    created->base->baseOf = created;
    created->base->headOf = created;
    created->head = created->base;
    // A new group plays into the master group until addGroup moves it.
    created->parent = m_Master;
    m_Master->children.push_back(created);
    Connect(created->head, m_Master->base, 1.0f);
    m_Groups.push_back(created);
    *group = created;
    return kResultOK;
}

// Copies the description into a new, unconnected unit that belongs to the system. On failure *dsp
// is left unwritten.
Result SystemImpl::createDSP(const DSPDescription* description, DSP** dsp)
{
    if (description == nullptr || dsp == nullptr || description->channels < 0 || description->channels > 16 ||
        description->numParameters < 0 || (description->numParameters > 0 && description->paramDesc == nullptr))
        return kResultInvalidParam;
    UnitImpl* unit;
    {
        // The lock covers only the list change. The create callback below runs without it, so it
        // may call system functions that take graphLock themselves.
        Mutex::AutoLock lock(graphLock);
        unit = NewUnit(kDSPTypeUnknown);
    }
    unit->description = *description;
    unit->description.name[sizeof(unit->description.name) - 1] = 0;
    unit->userData = description->userData;
    // Filled before the create callback runs, so that callback already finds the defaults in
    // place.
    for (int32_t i = 0; i < description->numParameters; ++i)
        unit->parameters.push_back(description->paramDesc[i].defaultValue);
    if (description->create != nullptr)
    {
        Result result = description->create(&unit->state);
        if (result != kResultOK)
        {
            Mutex::AutoLock lock(graphLock);
            // The unit has no connections yet, so it can be freed without unlinking. The release
            // callback is not called for a unit whose create failed.
            FreeUnit(unit);
            return result;
        }
    }
    *dsp = unit;
    return kResultOK;
}

Result SystemImpl::createDSPByType(DSPType type, DSP** dsp)
{
    if (dsp == nullptr)
        return kResultInvalidParam;
    if (const DSPDescription* effect = BuiltinEffectDescription(type))
    {
        const Result result = createDSP(effect, dsp);
        // createDSP marks each unit kDSPTypeUnknown, so the built-in type has to be written
        // afterwards.
        if (result == kResultOK)
            static_cast<UnitImpl*>(*dsp)->type = type;
        return result;
    }
    if (type != kDSPTypeMixer)
        return kResultUnsupported;
    Mutex::AutoLock lock(graphLock);
    UnitImpl* unit = NewUnit(kDSPTypeMixer);
    std::strcpy(unit->description.name, "Mixing point");
    *dsp = unit;
    return kResultOK;
}

Result SystemImpl::playDSP(int32_t channelIndex, DSP* dsp, bool paused, Channel** channel)
{
    UnitImpl* unit = static_cast<UnitImpl*>(dsp);
    if (unit == nullptr || channelIndex != kChannelFree)
        return kResultInvalidParam;
    GroupImpl* target = m_Master;
    Mutex::AutoLock lock(graphLock);
    // A unit can start a channel only if nothing reads it yet: one already on a channel, one that
    // is a group's base and one with an output connection are all refused.
    if (unit->channel != nullptr || unit->baseOf != nullptr || !unit->outputs.empty())
        return kResultInvalidParam;
    int32_t used = 0;
    for (ChannelImpl* existing : m_Channels)
        if (existing->state != ChannelImpl::kFree)
            ++used;
    // The limit is known only after init, so channels started earlier are not counted against it.
    if (initialized && used >= m_MaxChannels)
        return kResultChannelAlloc;
    ChannelImpl* created = NewChannel(unit, target, paused);
    // Done while graphLock is still held, so the mixer cannot pull the new channel before its
    // gains are set.
    created->UpdateGains();
    if (channel != nullptr)
        *channel = created;
    return kResultOK;
}

// Splits one atomic read, so the halves belong together. A clock of 0x100000005 gives high 1 and
// low 5. At 48000 Hz the low word alone wraps after roughly 25 hours, so callers need both.
Result SystemImpl::getDSPClock(uint32_t* high, uint32_t* low)
{
    uint64_t clock = m_Clock.load(std::memory_order_relaxed);
    if (high != nullptr)
        *high = static_cast<uint32_t>(clock >> 32);
    if (low != nullptr)
        *low = static_cast<uint32_t>(clock);
    return kResultOK;
}

void SystemImpl::SetDrivers(const std::vector<FMODDriverConfig>& drivers)
{
    Mutex::AutoLock lock(m_DriverLock);
    m_Drivers = drivers;
    if (m_Driver >= static_cast<int32_t>(m_Drivers.size()))
        m_Driver = 0;
    // Only raises a flag; the callback comes from the next update, on that caller's thread rather
    // than on this one.
    m_DriversChanged.store(true);
}

int32_t SystemImpl::UnitChannels(const UnitImpl* unit) const
{
    return unit->description.channels > 0 ? unit->description.channels : outputChannels;
}

// Reallocates only when the block outgrows the buffers or the channel count changes. Two stereo
// buffers of 1024 frames take 1024 * 2 * 4 = 8192 bytes each.
void SystemImpl::EnsureBuffers(UnitImpl* unit, uint32_t frames)
{
    int32_t channels = UnitChannels(unit);
    if (unit->bufferFrames >= frames && unit->bufferChannels == channels)
        return;
    KitFree(unit->inBuffer, kMemoryDSPBuffer);
    KitFree(unit->outBuffer, kMemoryDSPBuffer);
    // Allocating at least a full block keeps short blocks, such as the last part of a step, from
    // causing another allocation when a full one follows.
    uint32_t length = std::max(frames, m_BufferLength);
    uint32_t bytes = length * static_cast<uint32_t>(channels) * sizeof(float);
    unit->inBuffer = static_cast<float*>(KitAlloc(bytes, kMemoryDSPBuffer));
    unit->outBuffer = static_cast<float*>(KitAlloc(bytes, kMemoryDSPBuffer));
    unit->bufferFrames = length;
    unit->bufferChannels = channels;
    // Fresh memory holds arbitrary values, so Pull must clear it before treating it as silence.
    unit->silentSamples = 0;
}

// Each unit is computed once per pass (a unit with two outputs is read
// twice). Its input is the sum of its inputs, each times the connection's
// mix and, for a group's head, the group's volume (0 when muted). The first
// audible input is scaled into the input buffer and the others added to it;
// a unit without audible inputs reads silence, zeroed only when the buffer
// was not silent already. A unit without a read callback, bypassed, or whose
// callback fails hands its input on as its output.
//
// A unit runs at its description's channel count (the output's when 0). An
// input of another count is mapped: a mono input goes to every channel,
// otherwise input channel i adds to channel i modulo the unit's count.
const float* SystemImpl::Pull(UnitImpl* unit, uint32_t frames)
{
    // Later readers in the same pass share the finished block. Computing it again would advance
    // generators and effect state twice for one stretch of time.
    if (unit->pass == m_Pass)
        return unit->result;
    unit->pass = m_Pass;
    EnsureBuffers(unit, frames);
    const int32_t channels = unit->bufferChannels;
    size_t samples = static_cast<size_t>(frames) * static_cast<size_t>(channels);
    float* in = unit->inBuffer;
    float* out = unit->outBuffer;
    unit->result = out;
    // An inactive unit gives silence and does not pull its inputs, so what feeds only this unit
    // stands still until it is active again.
    if (!unit->active.load(std::memory_order_relaxed))
    {
        std::fill(out, out + samples, 0.0f);
        return out;
    }
    // A channel's block goes straight into its history when it fits before
    // the ring's end; that run of the ring is then its output.
    float* historyRun = unit->channel != nullptr ? HistoryRun(unit, frames) : nullptr;
    if (unit->channel != nullptr && unit->channel->sound != nullptr)
    {
        // A sound channel's generator is its whole source: the function returns below without
        // reading the unit's inputs or its read callback.
        float* to = historyRun != nullptr ? historyRun : out;
        unit->channel->Generate(to, frames, channels, m_BlockClock);
        unit->result = to;
        KeepHistory(unit, to, frames);
        return to;
    }
    bool silent = true;
    for (ConnectionImpl* connection : unit->inputs)
    {
        UnitImpl* source = connection->input;
        float gain = connection->mix.load(std::memory_order_relaxed);
        if (ChannelImpl* channel = source->channel)
        {
            // Skipped before the pull, so a paused channel does not advance and resumes where it
            // stopped.
            if (channel->paused.load(std::memory_order_relaxed))
                continue;
            // A sound channel's gains are inside its generator; a DSP
            // channel's volume scales its output here.
            if (channel->sound == nullptr)
                gain *= channel->virtualVoice.load(std::memory_order_relaxed)
                            ? 0.0f
                            : channel->dspGain.load(std::memory_order_relaxed);
        }
        if (GroupImpl* group = source->headOf)
            gain *= group->mute.load(std::memory_order_relaxed) ? 0.0f : group->volume.load(std::memory_order_relaxed);
        // Pulled before the gain is tested, so a muted or virtual source keeps moving in time and
        // is at the right place when heard again. As an example of the gain, a mix of 0.5 into
        // which a group of volume 0.8 plays gives 0.4.
        const float* data = Pull(source, frames);
        if (gain == 0.0f)
            continue;
        const int32_t from = source->bufferChannels;
        // The first audible input overwrites the buffer, which saves clearing it. This works only
        // when the channel counts match, since the mapping below adds and may leave some channels
        // unwritten.
        if (from == channels && silent)
            ScaleInto(in, data, gain, samples);
        else if (from == channels)
            AddScaled(in, data, gain, samples);
        else
        {
            if (silent)
                std::fill(in, in + samples, 0.0f);
            // Six channels into two: 0, 2 and 4 add up in channel 0, and 1, 3 and 5 in channel 1.
            // Two into six fill only channels 0 and 1; the others keep the zeros written above.
            for (size_t f = 0; f < frames; ++f)
                for (int32_t c = 0; c < (from == 1 ? channels : from); ++c)
                    in[f * static_cast<size_t>(channels) + static_cast<size_t>(c % channels)] +=
                        data[f * static_cast<size_t>(from) + static_cast<size_t>(from == 1 ? 0 : c)] * gain;
        }
        silent = false;
    }
    if (!silent)
        unit->silentSamples = 0;
    else if (unit->silentSamples < samples)
    {
        std::fill(in, in + samples, 0.0f);
        unit->silentSamples = samples;
    }
    float* to = historyRun != nullptr ? historyRun : out;
    unit->result = to;
    if (unit->bypass.load(std::memory_order_relaxed) || unit->description.read == nullptr ||
        unit->description.read(&unit->state, in, to, frames, channels, channels) != kResultOK)
        unit->result = in;
    // When the input was passed on, the result is not the ring's own memory, so KeepHistory copies
    // it over whatever the callback left there.
    if (unit->channel != nullptr || unit->headOf != nullptr)
        KeepHistory(unit, unit->result, frames);
    return unit->result;
}

float* SystemImpl::HistoryRun(UnitImpl* unit, uint32_t frames)
{
    History& history = unit->history;
    // EnsureHistory must come first, as it may rebuild the ring and move the write position back
    // to 0. A block that exactly reaches the ring's end still fits.
    if (!EnsureHistory(unit) || frames > kHistoryFrames - history.at)
        return nullptr;
    return history.samples + static_cast<size_t>(history.at) * static_cast<size_t>(unit->bufferChannels);
}

void SystemImpl::KeepHistory(UnitImpl* unit, const float* data, uint32_t frames)
{
    History& history = unit->history;
    // Equal pointers mean the block was mixed straight into the ring, so only the position moves.
    // Calling memcpy here would copy memory onto itself.
    if (history.samples != nullptr &&
        data == history.samples + static_cast<size_t>(history.at) * static_cast<size_t>(unit->bufferChannels))
        history.at = (history.at + frames) % kHistoryFrames;
    else
        RecordHistory(unit, data, frames);
}

// Channel units and group heads keep their last mixed frames for the wave
// data and spectrum calls.
bool SystemImpl::EnsureHistory(UnitImpl* unit)
{
    History& history = unit->history;
    const int32_t channels = unit->bufferChannels;
    // A changed channel count makes the old frames unreadable at their offsets, so the ring is
    // replaced and its past is lost.
    if (history.samples != nullptr && history.channels == channels)
        return true;
    KitFree(history.samples, kMemoryDSPBuffer);
    // If the allocation below fails, the history is left with no samples and a count of 0, and the
    // next call tries again.
    history.channels = 0;
    size_t bytes = static_cast<size_t>(kHistoryFrames) * static_cast<size_t>(channels) * sizeof(float);
    history.samples = static_cast<float*>(KitAlloc(static_cast<uint32_t>(bytes), kMemoryDSPBuffer));
    if (history.samples == nullptr)
        return false;
    // Readers may ask for more frames than have been mixed so far; those must read as silence.
    std::memset(history.samples, 0, bytes);
    history.channels = channels;
    history.at = 0;
    return true;
}

void SystemImpl::RecordHistory(UnitImpl* unit, const float* data, uint32_t frames)
{
    History& history = unit->history;
    const int32_t channels = unit->bufferChannels;
    if (!EnsureHistory(unit))
        return;
    // Copies in at most two runs when the block is shorter than the ring. In a ring of 4096 frames
    // at position 3584, a block of 1024 puts 512 frames at the end and 512 at the start, and the
    // position becomes 512.
    for (uint32_t done = 0; done < frames;)
    {
        uint32_t run = std::min(frames - done, kHistoryFrames - history.at);
        std::memcpy(history.samples + static_cast<size_t>(history.at) * static_cast<size_t>(channels),
                    data + static_cast<size_t>(done) * static_cast<size_t>(channels),
                    static_cast<size_t>(run) * static_cast<size_t>(channels) * sizeof(float));
        history.at = (history.at + run) % kHistoryFrames;
        done += run;
    }
}

// Mixes exactly the requested number of frames, in blocks no longer than the DSP buffer: 2500
// frames with a buffer of 1024 run as 1024, 1024 and 452. The lock is held throughout, so graph
// changes wait for the whole request.
Result SystemImpl::MixFrames(uint32_t frames)
{
    Mutex::AutoLock lock(graphLock);
    // Tested under the lock because close clears the flag and closes the file under the same lock.
    if (!initialized)
        return kResultUninitialized;
    t_InMix = true;
    while (frames > 0)
    {
        uint32_t block = std::min(frames, m_BufferLength);
        // A new number makes every unit's stored result stale, so Pull computes each one again for
        // this block.
        ++m_Pass;
        // Without the stream thread the mixer refills the streams itself, so
        // step and offline mixes never starve.
        if (StepMixing())
            FillStreams();
        // The clock of the block's first frame, which Generate receives; the clock itself moves on
        // only after the block is finished.
        m_BlockClock = m_Clock.load(std::memory_order_relaxed);
        const float* mix = Pull(m_Output0, block);
        if (m_Wav != nullptr)
            sf_writef_float(m_Wav, mix, block);
        RecordBlock(block);
        m_Clock.fetch_add(block, std::memory_order_relaxed);
        frames -= block;
    }
    t_InMix = false;
    return kResultOK;
}

// True only on the thread that is currently inside MixFrames, because the flag is thread-local.
// Other threads read false even while a mix is running.
bool InMixerPass()
{
    return t_InMix;
}

FileCallbacks GetFileCallbacks(System* system)
{
    // Returns a copy, so a later setFileSystem does not change the set the caller already holds.
    // Without a system the result is a default-constructed set.
    return system != nullptr ? static_cast<SystemImpl*>(system)->fileCallbacks : FileCallbacks();
}
} // namespace FMOD
