// webm-writer: writes a WebM fixture (see WebMWriter.h) to a file.
//   webm-writer [--size WxH] [--rate FPS] [--frames N] [--codec ID]
//               [--duration SECONDS] [--no-rate] [--default-duration]
//               [--no-cues] [--alpha] [--display WxH] [--vorbis CHANNELS]
//               [--vorbis-rate HZ] [--opus] [--cluster FRAMES] OUTPUT

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "tools/webm-writer/WebMWriter.h"

namespace
{
// Returns the exit code for a bad command line, so that main can end with it directly. Failures
// while encoding or writing give 1 instead.
int Usage()
{
    std::fprintf(stderr, "usage: webm-writer [--size WxH] [--rate FPS] [--frames N] [--codec ID] [--duration S]\n"
                         "  [--no-rate] [--default-duration] [--no-cues] [--alpha] [--display WxH]\n"
                         "  [--vorbis CHANNELS] [--vorbis-rate HZ] [--opus] [--cluster FRAMES] OUTPUT\n");
    return 2;
}

// Both numbers must be present and above zero: "64x48" passes, "64" and "0x48" fail. The outputs
// may already be changed on failure, so callers have to stop there.
bool ParseSize(const char* text, uint32_t& width, uint32_t& height)
{
    return std::sscanf(text, "%ux%u", &width, &height) == 2 && width > 0 && height > 0;
}
} // namespace

int main(int argc, char** argv)
{
    WebMWriterOptions options;
    const char* output = nullptr;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // An option that needs a value but stands last matches none of the value branches and ends
        // in the usage message. The value itself is taken unexamined through ++i, so "--duration
        // -1" works.
        const bool hasValue = i + 1 < argc;
        if (arg == "--size" && hasValue)
        {
            if (!ParseSize(argv[++i], options.width, options.height))
                return Usage();
        }
        else if (arg == "--display" && hasValue)
        {
            if (!ParseSize(argv[++i], options.displayWidth, options.displayHeight))
                return Usage();
        }
        else if (arg == "--rate" && hasValue)
            options.frameRate = std::atof(argv[++i]);
        else if (arg == "--frames" && hasValue)
            options.frameCount = uint32_t(std::atoi(argv[++i]));
        else if (arg == "--codec" && hasValue)
            options.codecId = argv[++i];
        else if (arg == "--duration" && hasValue)
            options.durationSeconds = std::atof(argv[++i]);
        else if (arg == "--vorbis" && hasValue)
            options.vorbisChannels = uint32_t(std::atoi(argv[++i]));
        else if (arg == "--vorbis-rate" && hasValue)
            options.vorbisRate = uint32_t(std::atoi(argv[++i]));
        else if (arg == "--cluster" && hasValue)
            options.clusterFrames = uint32_t(std::atoi(argv[++i]));
        else if (arg == "--no-rate")
            options.writeFrameRate = false;
        else if (arg == "--default-duration")
            options.writeDefaultDuration = true;
        else if (arg == "--no-cues")
            options.writeCues = false;
        else if (arg == "--alpha")
            options.alpha = true;
        else if (arg == "--opus")
            options.opusTrack = true;
        else if (arg.compare(0, 2, "--") != 0 && output == nullptr)
            output = argv[i];
        else
            return Usage();
    }
    // The negated comparison also turns away NaN, and text that atof reads as 0. The rate is a
    // divisor throughout WriteWebM, so it must be positive.
    if (output == nullptr || !(options.frameRate > 0.0))
        return Usage();
    try
    {
        // The whole file is built before the output is opened, so an encoder failure leaves an
        // existing file at that path untouched.
        const std::vector<uint8_t> bytes = WriteWebM(options);
        FILE* file = std::fopen(output, "wb");
        // A short write counts as failure, just like a file that does not open; the null test
        // comes first because fwrite needs a valid stream.
        if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
        {
            std::fprintf(stderr, "webm-writer: cannot write %s\n", output);
            if (file != nullptr)
                std::fclose(file);
            return 1;
        }
        std::fclose(file);
    }
    catch (const std::exception& error)
    {
        // Errors thrown while building the file, such as an encoder refusing its settings, end
        // here with the same exit code as a failed write.
        std::fprintf(stderr, "webm-writer: %s\n", error.what());
        return 1;
    }
    return 0;
}
