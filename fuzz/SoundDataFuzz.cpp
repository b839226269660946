// Sample data copied in and out of a sound through its handle with the
// counts and offsets a script may pass. The first byte picks the sample
// format (8-, 16-, 24-bit PCM or float), the second the channel count (1-4),
// the next two the sound's length in frames (1-2048); then each 9-byte
// record is one call: a byte (bit 0: read, else write), the frame count and
// the frame offset (32-bit little-endian). Properties: a call succeeds
// exactly when the offset lies inside the sound and the count is not 0; it
// touches no memory beyond the sound's length of caller frames; a read of a
// span just written returns the written values as the format stores them
// (clamped to its range, within one step of its resolution).

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Kits/FMOD/FMODApi.h"
#include "Kits/FMOD/FMODKitConfig.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
const FMOD::SampleFormat kFormats[] = {FMOD::kSampleFormatPCM8, FMOD::kSampleFormatPCM16, FMOD::kSampleFormatPCM24,
                                       FMOD::kSampleFormatFloat};
const int kBits[] = {8, 16, 24, 32};

uint32_t Word(const uint8_t* at)
{
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16) |
           (static_cast<uint32_t>(at[3]) << 24);
}

SoundManager& Manager()
{
    static SoundManager* s_Manager = []
    {
        SetMainThreadId(CurrentThreadId());
        FMODKitConfig config;
        config.mixMode = kFMODMixStep;
        FMODKitSetConfig(config);
        FMOD::System* system = nullptr;
        FUZZ_CHECK(FMODSystemCreate(&system) == FMOD::kResultOK);
        FUZZ_CHECK(system->init(8, 0, nullptr) == FMOD::kResultOK);
        return new SoundManager(system);
    }();
    return *s_Manager;
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4)
        return 0;
    SoundManager& manager = Manager();
    const int format = data[0] % 4;
    const int32_t channels = 1 + data[1] % 4;
    const uint32_t frames = 1 + (static_cast<uint32_t>(data[2] | (data[3] << 8)) % 2048);
    const int bits = kBits[format];

    FMOD::CreateSoundInfo info = {};
    info.size = sizeof(info);
    info.numChannels = channels;
    info.defaultFrequency = 8000;
    info.format = kFormats[format];
    info.length = frames * static_cast<uint32_t>(channels) * static_cast<uint32_t>(bits / 8);
    SoundHandle handle;
    FUZZ_CHECK(manager.CreateSoundInternal(nullptr, FMOD::kModeOpenUser | FMOD::kModeCreateSample, &info, handle, 0,
                                           nullptr) == FMOD::kResultOK);

    // Caller arrays as long as the sound (the layer never goes further),
    // with a guard past their end.
    const size_t values = static_cast<size_t>(frames) * static_cast<size_t>(channels);
    constexpr size_t kGuard = 16;
    std::vector<float> in(values + kGuard);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.37) * 1.25);
    for (size_t at = 4; at + 9 <= size; at += 9)
    {
        const bool read = data[at] & 1;
        const uint32_t samples = Word(data + at + 1);
        const uint32_t offset = Word(data + at + 5);
        const uint32_t served = std::min(samples, frames);
        const bool expected = offset < frames && served > 0;
        std::vector<float> out(values + kGuard, 1234.0f);
        if (read)
            FUZZ_CHECK(handle->GetData(out.data(), samples, offset) == expected);
        else
        {
            FUZZ_CHECK(handle->SetData(in.data(), samples, offset) == expected);
            if (!expected)
                continue;
            FUZZ_CHECK(handle->GetData(out.data(), served, offset));
            const double step = format == 3 ? 0.0 : 1.0 / std::ldexp(1.0, bits - 1);
            for (size_t i = 0; i < static_cast<size_t>(served) * static_cast<size_t>(channels); ++i)
            {
                const double clamped = std::max(-1.0, std::min(1.0 - step, static_cast<double>(in[i])));
                FUZZ_CHECK(std::fabs(out[i] - (format == 3 ? in[i] : clamped)) <= step + 1e-7);
            }
        }
        for (size_t i = values; i < out.size(); ++i)
            FUZZ_CHECK(out[i] == 1234.0f);
    }
    manager.DisposeSound(handle.GetInstance());
    handle.Release();
    manager.Update();
    return 0;
}

// The seeds: each format with a plain write, a span that wraps to the
// start, a count above the length and offsets outside the sound.
void SeedSoundData(const std::filesystem::path& folder)
{
    auto record = [](std::vector<uint8_t>& bytes, uint8_t op, uint32_t samples, uint32_t offset)
    {
        bytes.push_back(op);
        for (uint32_t word : {samples, offset})
            for (int b = 0; b < 4; ++b)
                bytes.push_back(static_cast<uint8_t>(word >> (8 * b)));
    };
    static const char* kNames[] = {"pcm8", "pcm16", "pcm24", "float"};
    for (uint8_t format = 0; format < 4; ++format)
    {
        std::vector<uint8_t> bytes = {format, 1, 100, 0};
        record(bytes, 0, 50, 10);
        record(bytes, 0, 40, 80);
        record(bytes, 1, 200, 0);
        record(bytes, 0, 0xFFFFFFFFu, 0);
        record(bytes, 1, 4, 101);
        record(bytes, 0, 4, 0xFFFFFFFFu);
        record(bytes, 0, 0, 0);
        FuzzSeed(folder, "sound_data", kNames[format], bytes);
    }
}
FUZZ_SEEDS(SeedSoundData)
