// Sound files handed to the sound kit through memory file callbacks. The
// first byte picks the creation mode (bits 0-1: sample, compressed sample,
// stream, non-blocking sample) and the type hint (bits 2-5, an index into
// kHints); the rest is the file. Properties: every open ends in the ready or
// error state or answers a file or format error; a ready sound plays in step
// mode at its own rate for exactly the frames its length reports (sounds up
// to four seconds; longer ones play their first seconds).

#include <algorithm>

#include "Kits/FMOD/FMODApi.h"
#include "Kits/FMOD/FMODKitConfig.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "fuzz/FuzzSupport.h"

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
