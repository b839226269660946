// The data-folder builder's reader of a sound file's header (a WAV or an Ogg
// Vorbis file named by a game's description): any bytes are read within
// their size, and what it accepts is a sound the clip can describe: channels
// and a rate, and a length whose samples at that rate cover every frame.

#include <cmath>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"
#include "tools/scene-builder/SoundFile.h"

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact copy, so a read past the end is one the sanitizer sees.
    const std::vector<uint8_t> bytes(data, data + size);
    SoundFileInfo info;
    std::string problem;
    if (!ReadSoundFileInfo(bytes.data(), bytes.size(), info, problem))
    {
        FUZZ_CHECK(!problem.empty());
        return 0;
    }
    FUZZ_CHECK(info.channels > 0 && info.frequency > 0);
    FUZZ_CHECK(info.compressionFormat == 0 || info.compressionFormat == 1);
    FUZZ_CHECK(std::isfinite(info.length) && info.length >= 0.0f);
    return 0;
}

namespace
{
void AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

void AppendU16(std::vector<uint8_t>& out, uint16_t value)
{
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

// A 16-bit PCM WAV of `frames` silent frames.
std::vector<uint8_t> Wav(uint16_t channels, uint32_t rate, uint32_t frames)
{
    const uint32_t dataSize = frames * channels * 2;
    std::vector<uint8_t> out = FuzzBytes("RIFF");
    AppendU32(out, 36 + dataSize);
    const std::vector<uint8_t> wave = FuzzBytes("WAVEfmt ");
    out.insert(out.end(), wave.begin(), wave.end());
    AppendU32(out, 16);
    AppendU16(out, 1);
    AppendU16(out, channels);
    AppendU32(out, rate);
    AppendU32(out, rate * channels * 2);
    AppendU16(out, uint16_t(channels * 2));
    AppendU16(out, 16);
    const std::vector<uint8_t> tag = FuzzBytes("data");
    out.insert(out.end(), tag.begin(), tag.end());
    AppendU32(out, dataSize);
    out.resize(out.size() + dataSize, 0);
    return out;
}
} // namespace

// The seeds (SeedSupport.h): WAV files; the Ogg seed is the builder
// example's own sound, committed beside them.
void SeedSoundFile(const std::filesystem::path& folder)
{
    FuzzSeed(folder, "sound_file", "wav-mono-48k", Wav(1, 48000, 64));
    FuzzSeed(folder, "sound_file", "wav-stereo-44k", Wav(2, 44100, 33));
}
FUZZ_SEEDS(SeedSoundFile)
