// Four 1280 x 720 playbacks of a 100-frame WebM decoding ahead through the
// playback manager's four decode threads (the fair-share choice, the
// manager's and the frame queues' locks, the container walk, libvpx and the
// frame copies into the pooled frames), the main thread presenting each
// frame as soon as it is ready (no texture: nothing is drawn) so that the
// pools keep draining; beside four threads each calling libvpx's decoder
// directly on the same VP8 frames taken out beforehand (the floor). Items
// are frames decoded, all four playbacks together.
//
// The frames are decoded for the CPU conversion (I420 to RGBA on the decode
// thread): the GPU conversion needs the built-in decode shader, which only a
// device and the data's resources give.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Video/Playback/VideoOutput.h"
#include "Runtime/Video/Playback/VideoPlayback.h"
#include "Runtime/Video/VideoMediaInfo.h"
#include "Runtime/Video/WebM/WebMContainer.h"
#include "Runtime/Video/WebM/WebMSources.h"
#include "tools/webm-writer/WebMWriter.h"

namespace
{
constexpr uint32_t kWidth = 1280;
constexpr uint32_t kHeight = 720;
constexpr int kFrames = 100;
constexpr int kPlaybacks = 4;

// The fixture, written once per machine.
const std::string& Fixture()
{
    static const std::string path = []
    {
        const std::filesystem::path folder = std::filesystem::temp_directory_path() / "orvex-bench-webm";
        std::filesystem::create_directories(folder);
        const std::string file = (folder / "clip-720p-100.webm").string();
        if (!std::filesystem::exists(file))
        {
            WebMWriterOptions options;
            options.width = kWidth;
            options.height = kHeight;
            options.frameCount = kFrames;
            options.clusterFrames = 50;
            options.bitrate = 4000;
            const std::vector<uint8_t> bytes = WriteWebM(options);
            FILE* out = std::fopen(file.c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), out);
            std::fclose(out);
        }
        CreateFileSystem();
        return file;
    }();
    return path;
}

void BM_VideoPlaybackFourDecodeThreads(benchmark::State& state)
{
    const std::string& path = Fixture();
    const uint64_t size = std::filesystem::file_size(path);
    for (auto _ : state)
    {
        std::vector<VideoPlayback*> playbacks;
        for (int i = 0; i < kPlaybacks; ++i)
            if (VideoPlayback* playback = OpenVideoPlaybackForClip(path.c_str(), path.c_str(), 0, size, kVideoMediaWebM,
                                                                   false, false, nullptr, nullptr, nullptr))
            {
                playback->Start();
                playbacks.push_back(playback);
            }
        if (playbacks.size() != kPlaybacks)
        {
            state.SkipWithError("the fixture does not open");
            return;
        }
        // Each frame presented at its own time as soon as it is ready; the
        // last one pauses its playback.
        // The main thread sleeps when nothing was ready rather than take
        // a core from the decode threads.
        size_t playing = playbacks.size();
        while (playing > 0)
        {
            playing = 0;
            bool presented = false;
            for (VideoPlayback* playback : playbacks)
            {
                if (!playback->IsPlaying())
                    continue;
                ++playing;
                double earliest = 0.0;
                int64_t index = -1;
                if (playback->GetOutput()->GetEarliestReadyTime(earliest))
                    presented |= playback->PresentAtTime(nullptr, earliest, index);
            }
            if (!presented)
                ThreadSleep(0.0005);
        }
        for (VideoPlayback* playback : playbacks)
            ReleaseVideoPlayback(playback);
    }
    state.SetItemsProcessed(state.iterations() * kPlaybacks * kFrames);
}
BENCHMARK(BM_VideoPlaybackFourDecodeThreads)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VideoPlaybackFourDecodeThreadsLibvpxFloor(benchmark::State& state)
{
    const std::string& path = Fixture();
    std::vector<std::vector<uint8_t>> frames;
    {
        WebMByteReader reader;
        WebMContainer container;
        if (!reader.Open(path.c_str(), 0, 0) || !container.Open(reader))
        {
            state.SkipWithError("the fixture does not open");
            return;
        }
        std::vector<WebMBlockEntry> entries;
        for (size_t cluster = 0; cluster < container.GetClusterCount(); ++cluster)
        {
            container.LoadCluster(cluster, entries);
            for (WebMBlockEntry& entry : entries)
                if (entry.track == 1)
                    for (std::vector<uint8_t>& frame : entry.frames)
                        frames.push_back(std::move(frame));
        }
    }
    for (auto _ : state)
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < kPlaybacks; ++i)
            threads.emplace_back(
                [&frames]
                {
                    vpx_codec_ctx_t decoder;
                    vpx_codec_dec_cfg_t config = {1, kWidth, kHeight};
                    vpx_codec_dec_init(&decoder, vpx_codec_vp8_dx(), &config, 0);
                    for (const std::vector<uint8_t>& frame : frames)
                    {
                        vpx_codec_decode(&decoder, frame.data(), static_cast<unsigned int>(frame.size()), nullptr, 0);
                        vpx_codec_iter_t iterator = nullptr;
                        benchmark::DoNotOptimize(vpx_codec_get_frame(&decoder, &iterator));
                    }
                    vpx_codec_destroy(&decoder);
                });
        for (std::thread& thread : threads)
            thread.join();
    }
    state.SetItemsProcessed(state.iterations() * kPlaybacks * int64_t(frames.size()));
}
BENCHMARK(BM_VideoPlaybackFourDecodeThreadsLibvpxFloor)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
