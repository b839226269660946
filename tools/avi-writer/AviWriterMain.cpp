// avi-writer OUTPUT [--yv12] [--top-down] [--size WxH] [--frames N] [--rate R] [--scale S]
//            [--float CHANNELS:RATE] [--pcm16 CHANNELS:RATE] [--two-types] [--no-index]
//            [--unseekable] [--no-duration]
// Writes a file of the media kit's AVI subset (see AviWriter.h).

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/avi-writer/AviWriter.h"

// Turns the arguments into AviWriterOptions, builds the whole file in memory and writes it in one
// go. Exits with 2 for bad arguments, before the output is opened, and with 1 when writing fails.
int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: avi-writer OUTPUT [options]\n");
        return 2;
    }
    AviWriterOptions options;
    for (int i = 2; i < argc; ++i)
    {
        const char* arg = argv[i];
        // An empty string stands in for a missing value, so the sscanf tests below fail and the
        // option ends in the unknown option error. So does --two-types before any track, as it
        // applies to the latest track given.
        const char* next = i + 1 < argc ? argv[i + 1] : "";
        if (std::strcmp(arg, "--yv12") == 0)
            options.yv12 = true;
        else if (std::strcmp(arg, "--top-down") == 0)
            options.topDown = true;
        else if (std::strcmp(arg, "--no-index") == 0)
            options.writeIndex = false;
        else if (std::strcmp(arg, "--unseekable") == 0)
            options.unseekable = true;
        else if (std::strcmp(arg, "--no-duration") == 0)
            options.noDuration = true;
        else if (std::strcmp(arg, "--two-types") == 0 && !options.audio.empty())
            options.audio.back().twoTypes = true;
        else if (std::strcmp(arg, "--size") == 0 && std::sscanf(next, "%dx%d", &options.width, &options.height) == 2)
            ++i;
        else if (std::strcmp(arg, "--frames") == 0 && std::sscanf(next, "%d", &options.frameCount) == 1)
            ++i;
        else if (std::strcmp(arg, "--rate") == 0 && std::sscanf(next, "%u", &options.rate) == 1)
            ++i;
        else if (std::strcmp(arg, "--scale") == 0 && std::sscanf(next, "%u", &options.scale) == 1)
            ++i;
        else if (std::strcmp(arg, "--float") == 0 || std::strcmp(arg, "--pcm16") == 0)
        {
            AviAudioTrackOptions track;
            // The %u conversion needs a full unsigned int, while the track's field has 16 bits.
            unsigned channels = 0;
            if (std::sscanf(next, "%u:%u", &channels, &track.sampleRate) != 2)
                return std::fprintf(stderr, "avi-writer: bad track %s\n", next), 2;
            track.channels = uint16_t(channels);
            // The third character tells the two options apart: 'p' in "--pcm16", 'f' in "--float".
            track.pcm16 = arg[2] == 'p';
            options.audio.push_back(track);
            ++i;
        }
        else
            return std::fprintf(stderr, "avi-writer: unknown option %s\n", arg), 2;
    }
    const std::vector<uint8_t> bytes = WriteAvi(options);
    FILE* file = std::fopen(argv[1], "wb");
    // The order matters: nothing is written without an open file, and fclose is checked because
    // buffered bytes may fail only when they are flushed there.
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fclose(file) != 0)
    {
        std::fprintf(stderr, "avi-writer: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
