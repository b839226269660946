// ogg-writer OUT [--size WxH] [--frames N] [--fps N] [--no-video]
//   [--audio CHANNELS] [--rate HZ] [--audio-seconds S] [--quality Q]
//   [--theora-comment KEY=VALUE] [--vorbis-comment KEY=VALUE] [--truncate BYTES]
//   [--print-colours]
// Writes an Ogg Theora/Vorbis movie (flat colour frames, a sine per
// channel) for the movie texture checks and the fuzz seeds. With
// --print-colours it prints each frame's source colour as
// "colour <frame> <Y> <Cb> <Cr>".

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/ogg-writer/OggWriter.h"

// Turns the command line into an OggWriterOptions, has WriteOgg build the whole movie in memory,
// then writes it to argv[1] in one call and prints the colours last. Exit codes: 2 for a bad
// command line, 1 when the output can't be opened or fully written, 0 otherwise.
int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: ogg-writer OUT [options]\n");
        return 2;
    }
    OggWriterOptions options;
    bool printColours = false;
    // Options start at index 2, since argv[1] is the output path. When an option is repeated, a
    // later scalar value replaces the earlier one, while comments accumulate in order.
    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // The options without a value come before the null check below, so they may stand last and
        // never consume the argument after them.
        if (arg == "--no-video")
        {
            options.video = false;
            continue;
        }
        if (arg == "--print-colours")
        {
            printColours = true;
            continue;
        }
        if (value == nullptr)
        {
            std::fprintf(stderr, "ogg-writer: %s needs a value\n", arg.c_str());
            return 2;
        }
        // Steps over the value, or the next pass would read it as an option.
        ++i;
        if (arg == "--size")
        {
            unsigned width = 0, height = 0;
            // Both numbers must convert: "64x48" gives 2, while "64x" gives 1 and is refused.
            if (std::sscanf(value, "%ux%u", &width, &height) != 2 || width == 0 || height == 0)
            {
                std::fprintf(stderr, "ogg-writer: bad size %s\n", value);
                return 2;
            }
            options.width = width;
            options.height = height;
        }
        else if (arg == "--frames")
            options.frameCount = uint32_t(std::strtoul(value, nullptr, 10));
        else if (arg == "--fps")
            options.frameRate = uint32_t(std::strtoul(value, nullptr, 10));
        else if (arg == "--audio")
            options.audioChannels = uint32_t(std::strtoul(value, nullptr, 10));
        else if (arg == "--rate")
            options.audioRate = uint32_t(std::strtoul(value, nullptr, 10));
        else if (arg == "--audio-seconds")
            options.audioSeconds = std::strtod(value, nullptr);
        else if (arg == "--quality")
            options.quality = int32_t(std::strtol(value, nullptr, 10));
        else if (arg == "--theora-comment")
            options.theoraComments.push_back(value);
        else if (arg == "--vorbis-comment")
            options.vorbisComments.push_back(value);
        else if (arg == "--truncate")
            options.truncateAt = size_t(std::strtoull(value, nullptr, 10));
        else
        {
            std::fprintf(stderr, "ogg-writer: unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    // Runs before the output is opened, so a rejected command line leaves an existing file
    // untouched.
    const std::vector<uint8_t> bytes = WriteOgg(options);
    FILE* file = std::fopen(argv[1], "wb");
    // "wb" truncates the file; a short write counts as failure just like a failed open.
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size())
    {
        std::fprintf(stderr, "ogg-writer: cannot write %s\n", argv[1]);
        // The pointer is null when the open itself failed, and fclose must not be given null.
        if (file != nullptr)
            std::fclose(file);
        return 1;
    }
    std::fclose(file);
    // Goes by the requested frameCount, so --truncate doesn't shorten the list.
    if (printColours && options.video)
        for (uint32_t frame = 0; frame < options.frameCount; ++frame)
        {
            const OggFrameColour colour = GetOggFrameColour(frame);
            std::printf("colour %u %u %u %u\n", frame, unsigned(colour.y), unsigned(colour.cb), unsigned(colour.cr));
        }
    return 0;
}
