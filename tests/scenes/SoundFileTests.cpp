// What an AudioClip stores about its sound file (tools/scene-builder/
// SoundFile.h): the numbers of WAV files of each sample form, with chunks
// before and between the ones that matter, and of Ogg Vorbis streams from
// their identification packet and last page; and the message of each kind of
// damaged or foreign file.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tools/scene-builder/SoundFile.h"

namespace
{
typedef std::vector<uint8_t> Bytes;

// Writes the low byte first and drops everything above bit 15, so 0xFFFE becomes FE FF.
void Put16(Bytes& bytes, uint32_t value)
{
    bytes.push_back(uint8_t(value));
    bytes.push_back(uint8_t(value >> 8));
}

void Put32(Bytes& bytes, uint32_t value)
{
    Put16(bytes, value & 0xFFFF);
    Put16(bytes, value >> 16);
}

// Copies exactly four characters without a terminator, so a tag needs all four, as in "fmt " with
// its trailing space.
void PutTag(Bytes& bytes, const char* tag)
{
    bytes.insert(bytes.end(), tag, tag + 4);
}

void PutChunk(Bytes& bytes, const char* tag, const Bytes& body)
{
    PutTag(bytes, tag);
    Put32(bytes, uint32_t(body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    // The pad byte is not counted in the size written above: the five-byte LIST chunk says 5 and
    // takes six bytes of body.
    if (body.size() % 2 != 0)
        bytes.push_back(0);
}

// The format chunk's body; `extensible` wraps the tag in the long form.
Bytes Format(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, bool extensible = false)
{
    Bytes body;
    Put16(body, extensible ? 0xFFFE : tag);
    Put16(body, channels);
    Put32(body, rate);
    // Bytes in one frame: 2 channels of 16 bits give 4. The division drops fractions, so the 4-bit
    // mono format of the damaged-file test gets 0.
    const uint16_t block = uint16_t(channels * bits / 8);
    Put32(body, rate * block);
    Put16(body, block);
    Put16(body, bits);
    if (extensible)
    {
        // Counts what follows it: 2 bytes of bits, 4 of channel mask, 2 of tag and 14 zeros make
        // 22.
        Put16(body, 22);
        Put16(body, bits);
        Put32(body, 0);
        Put16(body, tag);
        body.insert(body.end(), 14, 0);
    }
    return body;
}

Bytes Riff(const std::vector<std::pair<const char*, Bytes>>& chunks)
{
    Bytes body;
    PutTag(body, "WAVE");
    for (const auto& [tag, chunk] : chunks)
        PutChunk(body, tag, chunk);
    Bytes file;
    PutTag(file, "RIFF");
    // Counts "WAVE" and all chunks, but not the tag and size in front of them. The chunks keep the
    // caller's order, which lets a test put the data before the format.
    Put32(file, uint32_t(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// One Ogg page holding `body` in as many 255-byte lacing segments as it needs.
void PutPage(Bytes& file, uint64_t granule, uint32_t serial, const Bytes& body)
{
    PutTag(file, "OggS");
    // Version and header flags are both zero, so no page is marked as the first or last of its
    // stream. The successful read below therefore rests on the packets, serials and positions
    // alone.
    file.push_back(0);
    file.push_back(0);
    Put32(file, uint32_t(granule));
    Put32(file, uint32_t(granule >> 32));
    Put32(file, serial);
    // Page number and checksum stay zero on each page, so these streams suit only a reader that
    // verifies neither.
    Put32(file, 0);
    Put32(file, 0);
    Bytes lacing;
    size_t left = body.size();
    // A packet ends with a segment shorter than 255, so the loop runs at least once and may end on
    // a zero: 300 bytes give 255, 45; 255 bytes give 255, 0; an empty body gives 0.
    do
    {
        const size_t segment = left < 255 ? left : 255;
        lacing.push_back(uint8_t(segment));
        left -= segment;
        if (segment < 255)
            break;
    } while (true);
    // The count has one byte, so a body may hold at most 65024 bytes (254 segments of 255 and one
    // of 254).
    file.push_back(uint8_t(lacing.size()));
    file.insert(file.end(), lacing.begin(), lacing.end());
    file.insert(file.end(), body.begin(), body.end());
}

Bytes Identification(uint8_t channels, uint32_t rate)
{
    Bytes packet = {1, 'v', 'o', 'r', 'b', 'i', 's'};
    Put32(packet, 0);
    packet.push_back(channels);
    Put32(packet, rate);
    Put32(packet, 0);
    Put32(packet, 128000);
    Put32(packet, 0);
    packet.push_back(0xB8);
    packet.push_back(1);
    return packet;
}

bool Read(const Bytes& bytes, SoundFileInfo& info, std::string& problem)
{
    return ReadSoundFileInfo(bytes.data(), bytes.size(), info, problem);
}

TEST(SoundFileTest, AWaveFilesNumbersComeFromItsFormatAndDataChunks)
{
    struct Case
    {
        const char* what;
        Bytes file;
        int32_t channels, frequency, bits;
        uint64_t frames;
    };
    const Bytes list(5, 'x');
    const Case cases[] = {
        // Half a second of 16-bit stereo at 44.1 kHz.
        {"integer", Riff({{"fmt ", Format(1, 2, 44100, 16)}, {"data", Bytes(22050 * 4)}}), 2, 44100, 16, 22050},
        // An odd-sized chunk (padded to even) between format and data.
        {"padded chunk", Riff({{"fmt ", Format(1, 1, 22050, 8)}, {"LIST", list}, {"data", Bytes(1001)}}), 1, 22050, 8,
         1001},
        // 5512 / 22050 s rounds to a float just below it.
        {"rounded length", Riff({{"fmt ", Format(1, 1, 22050, 16)}, {"data", Bytes(5512 * 2)}}), 1, 22050, 16, 5512},
        {"extensible float", Riff({{"fmt ", Format(3, 6, 48000, 32, true)}, {"data", Bytes(48000 * 24)}}), 6, 48000, 32,
         48000},
    };
    for (const Case& c : cases)
    {
        SoundFileInfo info;
        std::string problem;
        ASSERT_TRUE(Read(c.file, info, problem)) << c.what << ": " << problem;
        EXPECT_EQ(info.compressionFormat, 0) << c.what;
        EXPECT_EQ(info.channels, c.channels) << c.what;
        EXPECT_EQ(info.frequency, c.frequency) << c.what;
        EXPECT_EQ(info.bitsPerSample, c.bits) << c.what;
        EXPECT_EQ(info.frames, c.frames) << c.what;
        // The comparison allows a few float steps, which leaves room for a length rounded up. For
        // 5512 frames at 22050 the nearest float lies below the quotient, and the product in the
        // next check would truncate to 5511.
        EXPECT_FLOAT_EQ(info.length, float(double(c.frames) / c.frequency)) << c.what;
        // The player's count of samples, rate x length in whole samples.
        EXPECT_EQ(uint64_t(double(info.frequency) * double(info.length)), c.frames) << c.what;
    }
}

TEST(SoundFileTest, AWaveFileWhoseDataClaimsMoreThanItHoldsCountsTheFramesItHolds)
{
    Bytes file = Riff({{"fmt ", Format(1, 2, 8000, 16)}, {"data", Bytes(400)}});
    // The data chunk's size says 4000 bytes; 400 follow.
    const size_t size = file.size() - 400 - 4;
    // 4000 is 0x0FA0, stored low byte first. The upper two bytes of the size are already zero,
    // because the true size of 400 is 0x0190.
    file[size] = 0xA0;
    file[size + 1] = 0x0F;
    SoundFileInfo info;
    std::string problem;
    ASSERT_TRUE(Read(file, info, problem)) << problem;
    // 400 bytes at 4 bytes a frame; the claimed 4000 would have given 1000.
    EXPECT_EQ(info.frames, 100u);
}

TEST(SoundFileTest, AnOggVorbisStreamTakesItsChannelsAndRateFromTheFirstPageAndItsFramesFromTheLast)
{
    Bytes file;
    PutPage(file, 0, 7, Identification(2, 22050));
    // Comment and set-up headers carry no position.
    PutPage(file, ~uint64_t(0), 7, Bytes(300, 3));
    PutPage(file, 11025, 7, Bytes(600, 5));
    // A page of another stream does not count.
    PutPage(file, 999999, 8, Bytes(10, 1));
    // The stream's last position, 33075 / 22050 = 1.5 seconds. It is smaller than the foreign
    // page's 999999, so taking the largest position without comparing serials would fail here.
    PutPage(file, 33075, 7, Bytes(40, 5));
    SoundFileInfo info;
    std::string problem;
    ASSERT_TRUE(Read(file, info, problem)) << problem;
    EXPECT_EQ(info.compressionFormat, 1);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.frequency, 22050);
    // Vorbis stores no sample size; the reader answers 16 for such streams.
    EXPECT_EQ(info.bitsPerSample, 16);
    EXPECT_EQ(info.frames, 33075u);
    EXPECT_FLOAT_EQ(info.length, 1.5f);
}

TEST(SoundFileTest, EachKindOfDamagedOrForeignFileIsNamed)
{
    Bytes shortFormat = Riff({{"fmt ", Bytes(10)}, {"data", Bytes(4)}});
    Bytes noData = Riff({{"fmt ", Format(1, 1, 8000, 16)}});
    Bytes dataFirst = Riff({{"data", Bytes(4)}, {"fmt ", Format(1, 1, 8000, 16)}});
    Bytes compressed = Riff({{"fmt ", Format(2, 1, 8000, 4)}, {"data", Bytes(4)}});
    Bytes noRate = Riff({{"fmt ", Format(1, 1, 0, 16)}, {"data", Bytes(4)}});
    Bytes notVorbis;
    PutPage(notVorbis, 0, 1, Bytes{0x80, 't', 'h', 'e', 'o', 'r', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0});
    Bytes cut;
    PutPage(cut, 0, 1, Identification(1, 8000));
    PutPage(cut, 8000, 1, Bytes(100, 0));
    // The last page's lacing still promises 100 bytes, but 90 are left.
    cut.resize(cut.size() - 10);
    Bytes silent;
    // The identification page alone, at position 0, gives a valid stream start and no frames.
    PutPage(silent, 0, 1, Identification(1, 8000));
    Bytes riffOther = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '};
    const std::pair<const Bytes*, const char*> cases[] = {
        {&shortFormat, "a WAVE file whose format chunk is cut short"},
        {&noData, "a WAVE file without samples (no data chunk)"},
        {&dataFirst, "a WAVE file whose samples come before their format"},
        {&compressed, "a WAVE file of neither integer nor floating-point PCM samples"},
        {&noRate, "a WAVE file without channels, rate or sample size"},
        {&riffOther, "a RIFF file that is not a WAVE file"},
        {&notVorbis, "an Ogg file that does not start a Vorbis stream"},
        {&cut, "an Ogg file with a page cut short or out of step"},
        {&silent, "a Vorbis stream without samples"},
    };
    for (const auto& [file, message] : cases)
    {
        SoundFileInfo info;
        std::string problem;
        EXPECT_FALSE(Read(*file, info, problem)) << message;
        // The whole text is compared, so rewording a message in the reader means changing this
        // table too.
        EXPECT_EQ(problem, message);
    }
    const Bytes png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
    SoundFileInfo info;
    std::string problem;
    EXPECT_FALSE(Read(png, info, problem));
    EXPECT_EQ(problem, "neither a WAV nor an Ogg Vorbis file");
}
} // namespace
