#pragma once

// The sound kit's codes and records: result codes, speaker modes, output
// types, DSP types, sound modes, sample formats, memory types, the callback
// types and the custom DSP description. Plain values only; they include
// nothing but the standard library, so callers and plug-in hosts can share
// them.
//
// Threading: values. Ownership: a custom DSP description is copied by
// System::createDSP; its parameter descriptions must outlive the units made
// from it.

#include <cstdint>

namespace FMOD
{
class System;
class DSP;

enum Result : int32_t
{
    kResultOK = 0,
    // Every virtual voice (System::init's channel count) is playing.
    kResultChannelAlloc = 10,
    kResultFileBad = 19,
    kResultFileCouldNotSeek = 20,
    kResultFileEOF = 22,
    kResultFileNotFound = 23,
    kResultFormat = 25,
    kResultFileNoHandle = 33,
    kResultInvalidFloat = 35,
    kResultInvalidHandle = 36,
    kResultInvalidParam = 37,
    // Kit choice: ChannelGroup::addGroup refuses a group that is the target
    // itself or one of its ancestors, and DSP::addInput a unit whose own
    // inputs lead back to the target (either would close a cycle).
    kResultCycle = 41,
    // A setting that only applies before System::init was made after it.
    kResultInitialized = 42,
    kResultMemory = 43,
    // The data is not there yet (a stream still opening, a download): try
    // again later.
    kResultNotReady = 54,
    // The output device is held by another program (a driver set to fail
    // init with it through the test seam).
    kResultOutputAllocated = 59,
    kResultOutputInit = 60,
    kResultUninitialized = 79,
    kResultUnsupported = 80,
    // Kit choices: a WAV file whose header fields disagree or whose data
    // chunk is cut short is refused with the field at fault (each code has
    // its own ResultText) rather than played from guessed fields.
    kResultWavBitsPerSample = 90,
    kResultWavBlockAlign = 91,
    kResultWavByteRate = 92,
    kResultWavDataTruncated = 93,
};

// Whether a result is one of the damaged-header codes above.
inline bool IsDamagedWavResult(int32_t result)
{
    return result >= kResultWavBitsPerSample && result <= kResultWavDataTruncated;
}

// The kit's text for a result; "Unknown error." for codes it does not use.
const char* ResultText(int32_t result);

// Speaker modes and the output channels each gives (kit choice; the modes
// 1-7 are fixed, their channel counts are ours): 0 raw (the software format's
// channel count), 1 mono 1, 2 stereo 2, 3 quad 4, 4 surround 5, 5 five-one 6,
// 6 seven-one 8, 7 matrix-encoded stereo 2.
enum SpeakerMode : int32_t
{
    kSpeakerModeRaw = 0,
    kSpeakerModeMono = 1,
    kSpeakerModeStereo = 2,
    kSpeakerModeQuad = 3,
    kSpeakerModeSurround = 4,
    kSpeakerMode5Point1 = 5,
    kSpeakerMode7Point1 = 6,
    kSpeakerModeMatrixStereo = 7,
};
int32_t SpeakerModeChannels(int32_t speakerMode);

// The channel index of System::playDSP: any free channel.
constexpr int32_t kChannelFree = -1;

enum OutputType : int32_t
{
    kOutputAutodetect = 0,
    // Mixes and throws the result away; the DSP clock still advances.
    kOutputNoSound = 1,
    // Writes the mix to the configured WAV file.
    kOutputWavWriter = 2,
};

enum DSPType : int32_t
{
    kDSPTypeUnknown = 0,
    // A plain mixing point: the sum of its inputs.
    kDSPTypeMixer = 1,
    // The built-in effects (parameters in FMODEffects.cpp's tables).
    kDSPTypeLowPass = 3,
    kDSPTypeHighPass = 5,
    kDSPTypeEcho = 6,
    kDSPTypeDistortion = 8,
    kDSPTypeChorus = 12,
    // The reverb unit ("SFX Reverb") of the 3D reverbs and the engine's
    // reverb filter.
    kDSPTypeSFXReverb = 17,
    // Not a kit type; hosts use it for "none".
    kDSPTypeNone = 0x10000,
};

enum SampleFormat : int32_t
{
    kSampleFormatNone = 0,
    kSampleFormatPCM8 = 1,
    kSampleFormatPCM16 = 2,
    kSampleFormatPCM24 = 3,
    kSampleFormatPCM32 = 4,
    kSampleFormatFloat = 5,
    // A compressed sample's encoded bytes (Sound::getFormat); data writes
    // refuse it.
    kSampleFormatCompressed = 7,
};
// Bytes of one sample of the format (0 for none or compressed).
int32_t SampleFormatBytes(int32_t format);

// Sound mode bits (System::createSound, Sound::setMode, Channel::setMode).
// Without one of the three creation bits a sound is created as a sample.
enum SoundMode : uint32_t
{
    kModeDefault = 0x0,
    kModeLoopOff = 0x1,
    kModeLoopNormal = 0x2,
    kModeLoopBidi = 0x4,
    kMode2D = 0x8,
    kMode3D = 0x10,
    kModeHardware = 0x20,
    kModeSoftware = 0x40,
    // Decoded from the file as it plays (one channel at a time).
    kModeCreateStream = 0x80,
    // Decoded to PCM at creation.
    kModeCreateSample = 0x100,
    // The encoded bytes kept in memory and decoded as each channel plays.
    kModeCreateCompressedSample = 0x200,
    // No file: PCM comes from the description's read callback (or, without
    // one, a silent sample of the described length to write into).
    kModeOpenUser = 0x400,
    // The name points at the bytes themselves (the description's length);
    // a stream reads them in place, so they must outlive the sound.
    kModeOpenMemory = 0x800,
    // Headerless PCM of the description's format, channels and rate.
    kModeOpenRaw = 0x1000,
    kModeAccurateTime = 0x4000,
    kModeMPEGSearch = 0x8000,
    // Opened on the system's loader thread (Sound::getOpenState).
    kModeNonBlocking = 0x10000,
    kModeIgnoreTags = 0x2000000,
};

// Sound types: the hint of the sound description and Sound::getFormat.
enum SoundType : int32_t
{
    kSoundTypeUnknown = 0,
    kSoundTypeAIFF = 1,
    kSoundTypeFLAC = 6,
    // The vendor's sample-bank container; not read by this kit (answers 25).
    kSoundTypeSampleBank = 8,
    kSoundTypeIT = 10,
    kSoundTypeMOD = 12,
    kSoundTypeMPEG = 13,
    kSoundTypeOggVorbis = 14,
    kSoundTypeRaw = 16,
    kSoundTypeS3M = 17,
    kSoundTypeUser = 18,
    kSoundTypeWAV = 20,
    kSoundTypeXM = 21,
};

// Units of lengths and positions.
enum TimeUnit : uint32_t
{
    kTimeUnitMS = 0x1,
    kTimeUnitPCM = 0x2,
    kTimeUnitPCMBytes = 0x4,
};

// Sound::getOpenState.
enum OpenState : int32_t
{
    kOpenStateReady = 0,
    kOpenStateLoading = 1,
    kOpenStateError = 2,
};

// Channel::setDelay: the DSP-clock frame at which a channel starts, stops
// or pauses (type 0, a millisecond delay, is not supported).
enum DelayType : int32_t
{
    kDelayEndMS = 0,
    kDelayDSPClockStart = 1,
    kDelayDSPClockEnd = 2,
    kDelayDSPClockPause = 3,
};

// Channel callback types, delivered inside System::update on its caller's
// thread: the channel ended (data1 null), or it became virtual (data1
// non-null) or real again (data1 null).
enum ChannelCallbackType : int32_t
{
    kChannelCallbackEnd = 0,
    kChannelCallbackVirtualVoice = 1,
};

// The window of getSpectrum (numbering shared with the managed FFTWindow
// enum).
enum FFTWindow : int32_t
{
    kFFTWindowRect = 0,
    kFFTWindowTriangle = 1,
    kFFTWindowHamming = 2,
    kFFTWindowHanning = 3,
    kFFTWindowBlackman = 4,
    kFFTWindowBlackmanHarris = 5,
};

struct Vector
{
    float x;
    float y;
    float z;
};

// A 3D reverb's properties, in the published order of the record: levels in
// millibels, times in seconds, references in Hz, diffusion and density in
// percent.
struct ReverbProperties
{
    int32_t instance;
    int32_t environment;
    float environmentDiffusion;
    int32_t room;
    int32_t roomHF;
    int32_t roomLF;
    float decayTime;
    float decayHFRatio;
    float decayLFRatio;
    int32_t reflections;
    float reflectionsDelay;
    int32_t reverb;
    float reverbDelay;
    float modulationTime;
    float modulationDepth;
    float hfReference;
    float lfReference;
    float diffusion;
    float density;
    uint32_t flags;
};

// A channel's reverb send: `room` (mB, -10000 silent) is the level the
// channel sends into the 3D reverbs around the listener.
struct ReverbChannelProperties
{
    int32_t direct;
    int32_t room;
    uint32_t flags;
    int32_t connectionPoint;
};

// Memory types handed to the memory callbacks. Only the low 16 bits carry the
// type.
enum MemoryType : uint32_t
{
    kMemoryStreamFile = 0x1,
    kMemoryStreamDecode = 0x2,
    kMemorySampleData = 0x4,
    kMemoryDSPBuffer = 0x8,
    kMemoryPersistent = 0x10,
    kMemoryAll = 0xFFFFFFFF,
};

typedef void* (*MemoryAllocCallback)(uint32_t size, uint32_t type);
typedef void* (*MemoryReallocCallback)(void* ptr, uint32_t size, uint32_t type);
typedef void (*MemoryFreeCallback)(void* ptr, uint32_t type);

// File callbacks: every byte the kit reads comes through them once they are
// installed (System::setFileSystem).
typedef Result (*FileOpenCallback)(const char* name, uint32_t* fileSize, void** handle, void** userData);
typedef Result (*FileCloseCallback)(void* handle, void* userData);
typedef Result (*FileReadCallback)(void* handle, void* buffer, uint32_t size, uint32_t* bytesRead, void* userData);
typedef Result (*FileSeekCallback)(void* handle, uint32_t position, void* userData);

// The system callback: type kSystemCallbackDeviceListChanged when the list of
// drivers changed; raised inside System::update on the caller's thread.
enum SystemCallbackType : int32_t
{
    kSystemCallbackDeviceListChanged = 0,
};
typedef Result (*SystemCallback)(System* system, int32_t type, void* data1, void* data2);

// The 3D rolloff callback: called once per 3D channel inside
// System::update on its caller's thread; its answer scales the channel.
typedef float (*RolloffCallback)(void* channel, float distance);

class Sound;
class Channel;
typedef Result (*ChannelCallback)(Channel* channel, int32_t type, void* data1, void* data2);
// PCM callbacks of open-user sounds: fill length bytes of the sound's
// format; move to position (in unit) of the subsound. Called on the kit's
// threads (the loader, stream or mixer thread).
typedef Result (*SoundPCMReadCallback)(Sound* sound, void* data, uint32_t length);
typedef Result (*SoundPCMSetPositionCallback)(Sound* sound, int32_t subSound, uint32_t position, uint32_t unit);

// The description of System::createSound; zero every field not set and set
// size to sizeof (the kit refuses another size).
struct CreateSoundInfo
{
    int32_t size;
    // Bytes of the file span (0: to the file's end) or of an open-user or
    // open-memory sound.
    uint32_t length;
    // Start of the sound's bytes inside the file (sounds inside a resource
    // file).
    uint32_t fileOffset;
    // Open-user and open-raw sounds: channels, rate and format.
    int32_t numChannels;
    int32_t defaultFrequency;
    SampleFormat format;
    uint32_t decodeBufferSize;
    int32_t initialSubSound;
    SoundPCMReadCallback pcmReadCallback;
    SoundPCMSetPositionCallback pcmSetPositionCallback;
    // The sound's user data at creation; the user file callbacks' open also
    // receives it in *userData.
    void* userData;
    // A hint: another format than the content answers 25; 0 detects.
    SoundType suggestedSoundType;
    // User file callbacks for this sound (all four, or none for the
    // system's).
    FileOpenCallback userOpen;
    FileCloseCallback userClose;
    FileReadCallback userRead;
    FileSeekCallback userSeek;
};

struct GUID
{
    uint32_t words[4];
};

// Driver capability bits (System::getDriverCaps).
enum DriverCaps : uint32_t
{
    kCapsNone = 0,
    kCapsHardware = 0x1,
    // The sample formats a driver records in.
    kCapsOutputFormatPCM8 = 0x8,
    kCapsOutputFormatPCM16 = 0x10,
    kCapsOutputFormatPCM24 = 0x20,
    kCapsOutputFormatPCM32 = 0x40,
    kCapsOutputFormatFloat = 0x80,
};

// What a custom DSP's callbacks receive: the unit and the plug-in's own
// value (set by the create callback, read by the others).
struct DSPState
{
    DSP* instance;
    void* pluginData;
};

typedef Result (*DSPCreateCallback)(DSPState* state);
typedef Result (*DSPReleaseCallback)(DSPState* state);
typedef Result (*DSPResetCallback)(DSPState* state);
// inBuffer holds the unit's mixed input (silence for a unit without inputs),
// interleaved floats, and is read only (the kit keeps a silent input from one
// block to the next); outBuffer receives length frames. A result other than
// kResultOK passes the input on for that block.
typedef Result (*DSPReadCallback)(DSPState* state, float* inBuffer, float* outBuffer, uint32_t length,
                                  int32_t inChannels, int32_t outChannels);
typedef Result (*DSPSetPositionCallback)(DSPState* state, uint32_t position);
typedef Result (*DSPSetParamCallback)(DSPState* state, int32_t index, float value);
typedef Result (*DSPGetParamCallback)(DSPState* state, int32_t index, float* value, char* valueText);

struct DSPParameterDesc
{
    float min;
    float max;
    float defaultValue;
    char name[16];
    char label[16];
    const char* description;
};

struct DSPDescription
{
    char name[32];
    // Channels the unit reads and writes (0..16); 0 follows the output. Its
    // output is mapped to the next unit's count: mono to every channel,
    // otherwise channel i to channel i modulo that count.
    int32_t channels;
    DSPCreateCallback create;
    DSPReleaseCallback release;
    DSPResetCallback reset;
    DSPReadCallback read;
    DSPSetPositionCallback setPosition;
    int32_t numParameters;
    DSPParameterDesc* paramDesc;
    DSPSetParamCallback setParameter;
    DSPGetParamCallback getParameter;
    // Copied into each new unit's user data (DSP::getUserData).
    void* userData;
};

} // namespace FMOD
