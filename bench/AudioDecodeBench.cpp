// The sound kit's decoding: 60 s of stereo 44.1 kHz FLAC, Ogg Vorbis and MP3
// decoded into a sample through System::createSound, beside libsndfile's
// sf_readf_float over the same files (the decode floor); and 32 Ogg streams
// played in step mode (decoded into their rings, resampled and mixed) beside
// 32 ov_read_float loops over the same files (the floor). Seconds of audio
// per second. The decoders are the system's, so the difference is the kit's
// own share: its byte source, its conversion to floats, the ring and the mix.

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Kits/FMOD/FMODApi.h"
#include "Kits/FMOD/FMODKitConfig.h"

namespace
{
constexpr int kRate = 44100;
const char* kNames[] = {"flac", "ogg", "mp3"};
const int kFormats[] = {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_OGG | SF_FORMAT_VORBIS,
                        SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III};

// The clip of `seconds` of a two-tone stereo signal in the format, written
// once per process.
std::string Clip(int format, double seconds)
{
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "orvex-bench-audio-decode";
    std::filesystem::create_directories(folder);
    std::string path = (folder / (std::string(kNames[format]) + "-" + std::to_string(int(seconds)))).string();
    if (std::filesystem::exists(path))
        return path;
    SF_INFO info = {};
    info.samplerate = kRate;
    info.channels = 2;
    info.format = kFormats[format];
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
        return "";
    std::vector<float> block(4096 * 2);
    size_t frames = static_cast<size_t>(seconds * kRate);
    for (size_t at = 0; at < frames; at += 4096)
    {
        for (size_t i = 0; i < 4096; ++i)
        {
            double t = static_cast<double>(at + i) / kRate;
            block[i * 2] = static_cast<float>(0.3 * std::sin(2 * M_PI * 440 * t) + 0.1 * std::sin(2 * M_PI * 3000 * t));
            block[i * 2 + 1] = static_cast<float>(0.3 * std::sin(2 * M_PI * 660 * t));
        }
        sf_writef_float(file, block.data(), 4096);
    }
    sf_close(file);
    return path;
}

struct StepSystem
{
    StepSystem()
    {
        FMODKitConfig config;
        config.mixMode = kFMODMixStep;
        FMODKitSetConfig(config);
        FMODSystemCreate(&system);
        system->setSoftwareFormat(kRate, FMOD::kSampleFormatFloat, 0, 8, 0);
        system->setStreamBufferSize(64000, FMOD::kTimeUnitPCMBytes);
        system->init(64, 0, nullptr);
    }
    ~StepSystem()
    {
        system->release();
        FMODKitClearConfig();
    }
    FMOD::System* system = nullptr;
};

void BM_KitDecodeSample(benchmark::State& state)
{
    std::string path = Clip(static_cast<int>(state.range(0)), 60.0);
    StepSystem kit;
    for (auto _ : state)
    {
        FMOD::Sound* sound = nullptr;
        if (kit.system->createSound(path.c_str(), FMOD::kModeCreateSample, nullptr, &sound) != FMOD::kResultOK)
        {
            state.SkipWithError("createSound failed");
            return;
        }
        sound->release();
    }
    state.counters["audio_s"] = benchmark::Counter(60.0 * state.iterations(), benchmark::Counter::kIsRate);
    state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_KitDecodeSample)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_SndfileDecodeFloor(benchmark::State& state)
{
    std::string path = Clip(static_cast<int>(state.range(0)), 60.0);
    std::vector<float> block(4096 * 2);
    for (auto _ : state)
    {
        SF_INFO info = {};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        // Into one buffer the size of the sound, as the sample holds it.
        std::vector<float> pcm;
        pcm.reserve(static_cast<size_t>(info.frames) * 2);
        sf_count_t got;
        while ((got = sf_readf_float(file, block.data(), 4096)) > 0)
            pcm.insert(pcm.end(), block.begin(), block.begin() + got * 2);
        sf_close(file);
        benchmark::DoNotOptimize(pcm.data());
    }
    state.counters["audio_s"] = benchmark::Counter(60.0 * state.iterations(), benchmark::Counter::kIsRate);
    state.SetLabel(kNames[state.range(0)]);
}
BENCHMARK(BM_SndfileDecodeFloor)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

constexpr int kStreams = 32;
constexpr uint32_t kBlock = 1024;

void BM_KitOggStreams(benchmark::State& state)
{
    std::string path = Clip(1, 20.0);
    StepSystem kit;
    std::vector<FMOD::Sound*> sounds(kStreams);
    for (FMOD::Sound*& sound : sounds)
    {
        FMOD::Channel* channel = nullptr;
        kit.system->createSound(path.c_str(), FMOD::kModeCreateStream | FMOD::kModeLoopNormal, nullptr, &sound);
        kit.system->playSound(FMOD::kChannelFree, sound, false, &channel);
        channel->setVolume(1.0f / kStreams);
    }
    for (auto _ : state)
        FMODKitStep(kit.system, kBlock);
    for (FMOD::Sound* sound : sounds)
        sound->release();
    state.counters["audio_s"] =
        benchmark::Counter(double(kStreams) * kBlock * state.iterations() / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_KitOggStreams);

void BM_VorbisStreamFloor(benchmark::State& state)
{
    std::string path = Clip(1, 20.0);
    std::vector<OggVorbis_File> files(kStreams);
    for (OggVorbis_File& file : files)
        ov_fopen(path.c_str(), &file);
    for (auto _ : state)
        for (OggVorbis_File& file : files)
        {
            long done = 0;
            while (done < static_cast<long>(kBlock))
            {
                float** pcm = nullptr;
                int section = 0;
                long got = ov_read_float(&file, &pcm, static_cast<int>(kBlock - done), &section);
                if (got <= 0)
                {
                    ov_pcm_seek(&file, 0);
                    continue;
                }
                benchmark::DoNotOptimize(pcm);
                done += got;
            }
        }
    for (OggVorbis_File& file : files)
        ov_clear(&file);
    state.counters["audio_s"] =
        benchmark::Counter(double(kStreams) * kBlock * state.iterations() / kRate, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VorbisStreamFloor);
} // namespace
