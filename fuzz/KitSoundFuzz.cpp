// Sound files handed to the sound kit through memory file callbacks. The
// first byte picks the creation mode (bits 0-1: sample, compressed sample,
// stream, non-blocking sample) and the type hint (bits 2-5, an index into
// kHints); the rest is the file. Properties: every open ends in the ready or
// error state or answers a file or format error; a ready sound plays in step
// mode at its own rate for exactly the frames its length reports (sounds up
// to four seconds; longer ones play their first seconds).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sndfile.h>

#include "Kits/FMOD/FMODApi.h"
#include "Kits/FMOD/FMODKitConfig.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
const FMOD::SoundType kHints[] = {FMOD::kSoundTypeUnknown, FMOD::kSoundTypeWAV,       FMOD::kSoundTypeAIFF,
                                  FMOD::kSoundTypeFLAC,    FMOD::kSoundTypeOggVorbis, FMOD::kSoundTypeMPEG,
                                  FMOD::kSoundTypeMOD,     FMOD::kSoundTypeXM,        FMOD::kSoundTypeIT,
                                  FMOD::kSoundTypeS3M,     FMOD::kSoundTypeSampleBank};
const uint32_t kModes[] = {FMOD::kModeCreateSample, FMOD::kModeCreateCompressedSample, FMOD::kModeCreateStream,
                           FMOD::kModeCreateSample | FMOD::kModeNonBlocking};

std::vector<uint8_t> g_File;

struct Cursor
{
    size_t at = 0;
};

FMOD::Result MemoryOpen(const char*, uint32_t* size, void** handle, void**)
{
    *size = static_cast<uint32_t>(g_File.size());
    *handle = new Cursor();
    return FMOD::kResultOK;
}

FMOD::Result MemoryClose(void* handle, void*)
{
    delete static_cast<Cursor*>(handle);
    return FMOD::kResultOK;
}

FMOD::Result MemoryRead(void* handle, void* buffer, uint32_t size, uint32_t* read, void*)
{
    Cursor* cursor = static_cast<Cursor*>(handle);
    size_t n = std::min<size_t>(size, g_File.size() - cursor->at);
    std::memcpy(buffer, g_File.data() + cursor->at, n);
    cursor->at += n;
    *read = static_cast<uint32_t>(n);
    return n < size ? FMOD::kResultFileEOF : FMOD::kResultOK;
}

FMOD::Result MemorySeek(void* handle, uint32_t position, void*)
{
    if (position > g_File.size())
        return FMOD::kResultFileCouldNotSeek;
    static_cast<Cursor*>(handle)->at = position;
    return FMOD::kResultOK;
}

FMOD::System* MakeSystem()
{
    FMODKitConfig config;
    config.mixMode = kFMODMixStep;
    FMODKitSetConfig(config);
    FMOD::System* system = nullptr;
    FUZZ_CHECK(FMODSystemCreate(&system) == FMOD::kResultOK);
    FUZZ_CHECK(system->setFileSystem(&MemoryOpen, &MemoryClose, &MemoryRead, &MemorySeek, 0) == FMOD::kResultOK);
    FUZZ_CHECK(system->init(8, 0, nullptr) == FMOD::kResultOK);
    return system;
}

bool Playing(FMOD::System* system, FMOD::Channel* channel)
{
    FUZZ_CHECK(system->update() == FMOD::kResultOK);
    bool playing = false;
    return channel->isPlaying(&playing) == FMOD::kResultOK && playing;
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t head = input.Take<uint8_t>();
    g_File = input.TakeRest();
    static FMOD::System* system = MakeSystem();
    const uint32_t mode = kModes[head & 3];
    FMOD::CreateSoundInfo info = {};
    info.size = sizeof(info);
    info.suggestedSoundType = kHints[((head >> 2) & 15) % (sizeof(kHints) / sizeof(kHints[0]))];
    FMOD::Sound* sound = nullptr;
    const FMOD::Result result = system->createSound("fuzz.bin", mode, &info, &sound);
    if (result != FMOD::kResultOK)
    {
        FUZZ_CHECK(sound == nullptr);
        FUZZ_CHECK(result == FMOD::kResultFormat || result == FMOD::kResultFileBad || result == FMOD::kResultFileEOF ||
                   result == FMOD::kResultMemory || result == FMOD::kResultInvalidParam);
        return 0;
    }
    FMOD::OpenState state = FMOD::kOpenStateLoading;
    for (;;)
    {
        FUZZ_CHECK(sound->getOpenState(&state, nullptr, nullptr) == FMOD::kResultOK);
        if (state != FMOD::kOpenStateLoading)
            break;
        ThreadSleep(0.001);
    }
    FUZZ_CHECK(state == FMOD::kOpenStateReady || state == FMOD::kOpenStateError);
    uint32_t frames = 0;
    float rate = 0.0f;
    FMOD::Channel* channel = nullptr;
    if (state == FMOD::kOpenStateReady && sound->getLength(&frames, FMOD::kTimeUnitPCM) == FMOD::kResultOK &&
        sound->getDefaults(&rate, nullptr, nullptr, nullptr) == FMOD::kResultOK &&
        system->playSound(FMOD::kChannelFree, sound, false, &channel) == FMOD::kResultOK)
    {
        FUZZ_CHECK(frames > 0);
        // At the output's rate each source frame is one output frame.
        int32_t outputRate = 0;
        system->getSoftwareFormat(&outputRate, nullptr, nullptr, nullptr, nullptr, nullptr);
        FUZZ_CHECK(channel->setFrequency(static_cast<float>(outputRate)) == FMOD::kResultOK);
        const uint32_t limit = 4 * 44100;
        if (frames <= limit)
        {
            FUZZ_CHECK(FMODKitStep(system, frames - 1) == FMOD::kResultOK);
            FUZZ_CHECK(Playing(system, channel));
            FUZZ_CHECK(FMODKitStep(system, 2) == FMOD::kResultOK);
            FUZZ_CHECK(!Playing(system, channel));
        }
        else
        {
            FUZZ_CHECK(FMODKitStep(system, limit) == FMOD::kResultOK);
            FUZZ_CHECK(Playing(system, channel));
            channel->stop();
            system->update();
        }
    }
    FUZZ_CHECK(sound->release() == FMOD::kResultOK);
    return 0;
}

// The seeds.
namespace
{
// kit_sound: a head byte (bits 0-1 the creation mode, bits 2-5 the hint
// index of KitSoundFuzz.cpp) and a short clip: a 440 Hz stereo sine written
// by libsndfile as WAV, AIFF, FLAC, Ogg Vorbis and MP3, and a one-tick MOD
// module, each under a matching and a detecting hint and in every mode.
std::vector<uint8_t> KitSoundSine(int format)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("orvex-kit-sound-seed-" + std::to_string(format));
    SF_INFO info = {};
    info.samplerate = 8000;
    info.channels = 2;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return {};
    std::vector<float> samples(800 * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.5 * std::sin(2.0 * 3.14159265358979323846 * 440.0 * double(i / 2) / 8000.0));
    sf_writef_float(file, samples.data(), 800);
    sf_close(file);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

std::vector<uint8_t> KitSoundModule()
{
    std::vector<uint8_t> bytes(20 + 31 * 30 + 2 + 128 + 4, 0);
    uint8_t* sample = bytes.data() + 20;
    sample[23] = 16; // 32 samples, looping whole
    sample[25] = 64;
    sample[29] = 16;
    bytes[20 + 31 * 30] = 1;
    bytes[20 + 31 * 30 + 1] = 127;
    std::memcpy(bytes.data() + 1080, "M.K.", 4);
    std::vector<uint8_t> pattern(64 * 16, 0);
    pattern[0] = 0x00; // period 254, sample 1
    pattern[1] = 254;
    pattern[2] = 0x10;
    pattern[4 * 1 + 2] = 0x0D; // pattern break on row 0: the song is one row
    bytes.insert(bytes.end(), pattern.begin(), pattern.end());
    for (int i = 0; i < 32; ++i)
        bytes.push_back(static_cast<uint8_t>(static_cast<int8_t>(std::lround(100.0 * std::sin(i * 3.14159265 / 16)))));
    return bytes;
}
} // namespace

void SeedKitSound(const std::filesystem::path& folder)
{
    struct Clip
    {
        const char* name;
        uint8_t hint;
        std::vector<uint8_t> bytes;
    };
    const Clip clips[] = {
        {"wav", 1, KitSoundSine(SF_FORMAT_WAV | SF_FORMAT_PCM_16)},
        {"aiff", 2, KitSoundSine(SF_FORMAT_AIFF | SF_FORMAT_PCM_16)},
        {"flac", 3, KitSoundSine(SF_FORMAT_FLAC | SF_FORMAT_PCM_16)},
        {"ogg", 4, KitSoundSine(SF_FORMAT_OGG | SF_FORMAT_VORBIS)},
        {"mp3", 5, KitSoundSine(SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III)},
        {"mod", 6, KitSoundModule()},
    };
    static const char* kModes[] = {"sample", "compressed", "stream", "nonblocking"};
    for (const Clip& clip : clips)
    {
        if (clip.bytes.empty())
            continue;
        for (uint8_t mode = 0; mode < 4; ++mode)
            for (uint8_t hint : {uint8_t(0), clip.hint})
            {
                std::vector<uint8_t> bytes = {static_cast<uint8_t>(mode | (hint << 2))};
                bytes.insert(bytes.end(), clip.bytes.begin(), clip.bytes.end());
                const std::string name = std::string(clip.name) + "-" + kModes[mode] + (hint == 0 ? "" : "-hinted");
                FuzzSeed(folder, "kit_sound", name.c_str(), bytes);
            }
    }
}
FUZZ_SEEDS(SeedKitSound)
