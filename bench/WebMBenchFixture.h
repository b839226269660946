#pragma once

// The WebM benchmarks' fixture: a 1280 x 720 clip of tools/webm-writer
// written once per machine into the temporary folder, its VP8 frames taken
// out of the container, and the floors' decode of them by libvpx directly.

#include <benchmark/benchmark.h>

#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Video/WebM/WebMContainer.h"
#include "Runtime/Video/WebM/WebMSources.h"
#include "tools/webm-writer/WebMWriter.h"

inline constexpr uint32_t kWebMBenchWidth = 1280;
inline constexpr uint32_t kWebMBenchHeight = 720;

// The path of the fixture of `frames` frames (the file system made first).
inline std::string WriteWebMBenchFixture(int frames)
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "orvex-bench-webm";
    std::filesystem::create_directories(folder);
    const std::string file = (folder / ("clip-720p-" + std::to_string(frames) + ".webm")).string();
    if (!std::filesystem::exists(file))
    {
        WebMWriterOptions options;
        options.width = kWebMBenchWidth;
        options.height = kWebMBenchHeight;
        options.frameCount = uint32_t(frames);
        options.clusterFrames = 50;
        options.bitrate = 4000;
        const std::vector<uint8_t> bytes = WriteWebM(options);
        FILE* out = std::fopen(file.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    CreateFileSystem();
    return file;
}

// The video track's frames in file order; false when the file does not open.
inline bool ExtractWebMBenchFrames(const std::string& path, std::vector<std::vector<uint8_t>>& frames)
{
    WebMByteReader reader;
    WebMContainer container;
    if (!reader.Open(path.c_str(), 0, 0) || !container.Open(reader))
        return false;
    std::vector<WebMBlockEntry> entries;
    for (size_t cluster = 0; cluster < container.GetClusterCount(); ++cluster)
    {
        container.LoadCluster(cluster, entries);
        for (WebMBlockEntry& entry : entries)
            if (entry.track == 1)
                for (std::vector<uint8_t>& frame : entry.frames)
                    frames.push_back(std::move(frame));
    }
    return true;
}

// Every frame through a fresh libvpx decoder, each decoded image taken.
inline void DecodeWebMBenchFramesWithLibvpx(const std::vector<std::vector<uint8_t>>& frames)
{
    vpx_codec_ctx_t decoder;
    vpx_codec_dec_cfg_t config = {1, kWebMBenchWidth, kWebMBenchHeight};
    vpx_codec_dec_init(&decoder, vpx_codec_vp8_dx(), &config, 0);
    for (const std::vector<uint8_t>& frame : frames)
    {
        vpx_codec_decode(&decoder, frame.data(), static_cast<unsigned int>(frame.size()), nullptr, 0);
        vpx_codec_iter_t iterator = nullptr;
        benchmark::DoNotOptimize(vpx_codec_get_frame(&decoder, &iterator));
    }
    vpx_codec_destroy(&decoder);
}
