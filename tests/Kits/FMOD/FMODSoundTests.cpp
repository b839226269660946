// Sounds: decoding by content at an offset inside a resource file whatever
// the name says, the three creation modes playing the same frames, hints,
// non-blocking and failing opens, chained Ogg links, sample locks, open-user
// and open-raw sounds.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "Kits/FMOD/FMODApi.h"
#include "Kits/FMOD/FMODKitConfig.h"
#include "tests/Kits/FMOD/FMODClips.h"

namespace
{
using fmodclips::Clip;

// The clip inside a resource file: 1000 bytes before it, 500 after, under a
// name whose extension names no audio format.
struct Resource
{
    std::string path;
    // Doubles as the number of filler bytes that MakeResource writes in front of the clip, so the
    // two cannot drift apart.
    uint32_t offset = 1000;
    // The clip's own size in bytes, without the filler on either side.
    uint32_t length = 0;
};

// Writes the bare clip, reads it back and wraps it in filler. The resource path is the same for
// every clip, so a second call in the same folder overwrites the first resource.
Resource MakeResource(const std::string& folder, Clip clip, double seconds = 1.0)
{
    std::string raw = folder + "/clip-" + fmodclips::ClipName(clip);
    EXPECT_TRUE(fmodclips::WriteClip(raw, clip, seconds));
    std::vector<uint8_t> bytes = fmodclips::ReadBytes(raw);
    Resource resource;
    resource.path = folder + "/sharedassets0.resource.txt";
    resource.length = static_cast<uint32_t>(bytes.size());
    // The filler differs before and after the clip and is not zero, so a read outside the span
    // brings in bytes that are neither audio nor silence.
    std::vector<uint8_t> file(resource.offset, 0x5A);
    file.insert(file.end(), bytes.begin(), bytes.end());
    file.insert(file.end(), 500, 0xA5);
    fmodclips::WriteBytes(resource.path, file);
    return resource;
}

// The sample's frames as floats.
std::vector<float> SampleFrames(FMOD::Sound* sound)
{
    // Copies the whole sample out under one lock. The lock starts at 0 and covers the exact
    // length, so it does not wrap and the first part holds everything. The sample must be in float
    // format. The checks are EXPECT because a function that returns a value cannot use ASSERT.
    uint32_t bytes = 0;
    EXPECT_EQ(sound->getLength(&bytes, FMOD::kTimeUnitPCMBytes), FMOD::kResultOK);
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t l1 = 0;
    uint32_t l2 = 0;
    EXPECT_EQ(sound->lock(0, bytes, &p1, &p2, &l1, &l2), FMOD::kResultOK);
    std::vector<float> frames(l1 / sizeof(float));
    std::memcpy(frames.data(), p1, l1);
    sound->unlock(p1, p2, l1, l2);
    return frames;
}

// Runs each TEST_P below once per clip format listed in the instantiation further down.
class KitSoundDecode : public fmodclips::SoundSystem, public ::testing::WithParamInterface<Clip>
{
};

// Every format decodes to 1 s of a 440 Hz stereo sine (MP3 within its
// encoder padding), read from its span inside the resource file.
TEST_P(KitSoundDecode, DecodesTheClipInsideAResourceFile)
{
    Resource resource = MakeResource(folder, GetParam());
    FMOD::CreateSoundInfo info = Info();
    // Offset and length together limit the open to the clip. The extension of the path says
    // nothing about the format, so it has to be found from the content.
    info.fileOffset = resource.offset;
    info.length = resource.length;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(resource.path.c_str(), FMOD::kModeCreateSample, &info, &sound), FMOD::kResultOK);
    uint32_t frames = 0;
    ASSERT_EQ(sound->getLength(&frames, FMOD::kTimeUnitPCM), FMOD::kResultOK);
    int32_t channels = 0;
    FMOD::SampleFormat format = FMOD::kSampleFormatNone;
    ASSERT_EQ(sound->getFormat(nullptr, &format, &channels, nullptr), FMOD::kResultOK);
    float rate = 0.0f;
    ASSERT_EQ(sound->getDefaults(&rate, nullptr, nullptr, nullptr), FMOD::kResultOK);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 44100.0f);
    EXPECT_EQ(format, FMOD::kSampleFormatFloat);
    // The MP3 may differ by up to 2304 frames, about 52 ms at 44100 Hz. The other formats must
    // give the exact count.
    if (GetParam() == Clip::kMp3)
        EXPECT_NEAR(frames, 44100.0, 2304.0);
    else
        EXPECT_EQ(frames, 44100u);
    std::vector<float> pcm = SampleFrames(sound);
    for (int c = 0; c < 2; ++c)
    {
        // Compares the power at 440 Hz with that at other frequencies. Those 20 Hz away would
        // catch a slightly wrong rate, and 880 Hz a doubled pitch or strong distortion. Each
        // channel is checked, so a silent or swapped-out side fails too.
        double peak = fmodclips::Power(pcm, 2, c, 440.0, 44100.0);
        EXPECT_GT(peak, 0.01) << "channel " << c;
        for (double other : {420.0, 460.0, 880.0})
            EXPECT_GT(peak, 50.0 * fmodclips::Power(pcm, 2, c, other, 44100.0)) << other << " Hz, channel " << c;
    }
    sound->release();
}

// A compressed sample and a stream play exactly the frames the sample
// decodes, and then end.
TEST_P(KitSoundDecode, CompressedSampleAndStreamPlayTheSampleFrames)
{
    // A quarter second is 11025 frames at 44100 Hz, long enough to need several blocks of 1024.
    Resource resource = MakeResource(folder, GetParam(), 0.25);
    FMOD::CreateSoundInfo info = Info();
    info.fileOffset = resource.offset;
    info.length = resource.length;
    FMOD::Sound* sample = nullptr;
    ASSERT_EQ(system->createSound(resource.path.c_str(), FMOD::kModeCreateSample, &info, &sample), FMOD::kResultOK);
    std::vector<float> expected = SampleFrames(sample);
    // The samples are interleaved stereo, so two floats make one frame.
    uint32_t frames = static_cast<uint32_t>(expected.size() / 2);
    for (uint32_t mode : {FMOD::kModeCreateCompressedSample, FMOD::kModeCreateStream})
    {
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(system->createSound(resource.path.c_str(), mode, &info, &sound), FMOD::kResultOK);
        uint32_t length = 0;
        ASSERT_EQ(sound->getLength(&length, FMOD::kTimeUnitPCM), FMOD::kResultOK);
        EXPECT_EQ(length, frames) << "mode " << mode;
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD::kChannelFree, sound, false, &channel), FMOD::kResultOK);
        // A null buffer is refused even while the channel plays.
        ASSERT_EQ(channel->getWaveData(nullptr, 0, 0), FMOD::kResultInvalidParam);
        std::vector<float> played;
        // Runs at least 2048 frames past the end to see the silence there. With 11025 frames the
        // bound is 13073, which takes 13 steps or 13312 frames.
        for (uint32_t done = 0; done < frames + 2048; done += 1024)
        {
            ASSERT_EQ(FMODKitStep(system, 1024), FMOD::kResultOK);
            std::vector<float> wave(1024);
            std::vector<float> right(1024);
            // The channel may be gone once the sound has ended. That is only acceptable after all
            // frames were heard, which the size check after the loop ensures.
            if (channel->getWaveData(wave.data(), 1024, 0) != FMOD::kResultOK)
                break;
            ASSERT_EQ(channel->getWaveData(right.data(), 1024, 1), FMOD::kResultOK);
            for (size_t i = 0; i < 1024; ++i)
            {
                played.push_back(wave[i]);
                played.push_back(right[i]);
            }
        }
        ASSERT_GE(played.size(), expected.size()) << "mode " << mode;
        // Exact equality is possible because the sound plays at the output rate and full volume,
        // so no resampling or scaling touches the decoded values.
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(played[i], expected[i]) << "mode " << mode << " sample " << i;
        // Whatever was captured after the last frame has to be pure silence, with no repeated or
        // stale block.
        for (size_t i = expected.size(); i < played.size(); ++i)
            ASSERT_EQ(played[i], 0.0f) << "mode " << mode << " sample " << i;
        ASSERT_EQ(system->update(), FMOD::kResultOK);
        bool playing = true;
        // Two outcomes pass: the handle is no longer valid, or it is valid and reports that it has
        // stopped.
        EXPECT_NE(channel->isPlaying(&playing) == FMOD::kResultOK && playing, true) << "mode " << mode;
        sound->release();
    }
    sample->release();
}

using KitSound = fmodclips::SoundSystem;

// A hint narrows the formats that are tried. The unknown type and the right type open the WAV,
// while a wrong one fails although the content could be recognised.
TEST_F(KitSound, HintNamingAnotherFormatAnswersFormatError)
{
    Resource resource = MakeResource(folder, Clip::kWav, 0.1);
    struct Case
    {
        FMOD::SoundType hint;
        FMOD::Result result;
    };
    for (Case c :
         {Case{FMOD::kSoundTypeUnknown, FMOD::kResultOK}, Case{FMOD::kSoundTypeWAV, FMOD::kResultOK},
          Case{FMOD::kSoundTypeOggVorbis, FMOD::kResultFormat}, Case{FMOD::kSoundTypeMPEG, FMOD::kResultFormat},
          Case{FMOD::kSoundTypeSampleBank, FMOD::kResultFormat}})
    {
        FMOD::CreateSoundInfo info = Info();
        info.fileOffset = resource.offset;
        info.length = resource.length;
        info.suggestedSoundType = c.hint;
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(system->createSound(resource.path.c_str(), FMOD::kModeDefault, &info, &sound), c.result)
            << "hint " << c.hint;
        // A failed open must leave the pointer null, so callers have nothing to release.
        EXPECT_EQ(sound != nullptr, c.result == FMOD::kResultOK);
        if (sound != nullptr)
            sound->release();
    }
    // The span is the sound: without the offset the bytes before it are read.
    FMOD::Sound* sound = nullptr;
    // With no description the open starts at byte 0, where it meets 1000 bytes of filler and no
    // header.
    EXPECT_EQ(system->createSound(resource.path.c_str(), FMOD::kModeDefault, nullptr, &sound), FMOD::kResultFormat);
    FMOD::CreateSoundInfo bad = Info();
    // This description has no offset either, so the content alone would answer kResultFormat. The
    // invalid-parameter result shows that the size is checked first.
    bad.size = 136;
    EXPECT_EQ(system->createSound(resource.path.c_str(), FMOD::kModeDefault, &bad, &sound), FMOD::kResultInvalidParam);
}

TEST_F(KitSound, CorruptAndTruncatedFilesFailTheOpen)
{
    std::string noise = folder + "/noise.ogg";
    // The noise is computed from the index, so each run sees the same bytes and a failure can be
    // repeated.
    std::vector<uint8_t> bytes(4096);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    fmodclips::WriteBytes(noise, bytes);
    std::string ogg = folder + "/whole.ogg";
    ASSERT_TRUE(fmodclips::WriteClip(ogg, Clip::kOgg, 0.5));
    std::vector<uint8_t> whole = fmodclips::ReadBytes(ogg);
    std::string truncated = folder + "/truncated.ogg";
    // The first 100 bytes keep the Ogg signature, so the format can be recognised before the data
    // runs out.
    fmodclips::WriteBytes(truncated, std::vector<uint8_t>(whole.begin(), whole.begin() + 100));
    for (const std::string& path : {noise, truncated, folder + "/missing.ogg"})
        for (uint32_t mode : {FMOD::kModeCreateSample, FMOD::kModeCreateCompressedSample, FMOD::kModeCreateStream})
        {
            FMOD::Sound* sound = nullptr;
            FMOD::Result result = system->createSound(path.c_str(), mode, nullptr, &sound);
            // Which of the three codes comes back depends on the file and is left open here, but
            // the non-blocking open below must then answer the very same one.
            EXPECT_TRUE(result == FMOD::kResultFormat || result == FMOD::kResultFileBad ||
                        result == FMOD::kResultFileNotFound)
                << path << " mode " << mode << ": " << result;
            EXPECT_EQ(sound, nullptr);
            // Non-blocking, the same open ends in the error state, and the
            // state's query answers the blocking open's result.
            ASSERT_EQ(system->createSound(path.c_str(), mode | FMOD::kModeNonBlocking, nullptr, &sound),
                      FMOD::kResultOK);
            FMOD::OpenState state = FMOD::kOpenStateLoading;
            FMOD::Result queried = FMOD::kResultOK;
            // Polls at most 2000 times with a 1 ms pause, so an open that hangs ends in a failed
            // expectation and not in a stuck test.
            for (int i = 0; i < 2000 && state == FMOD::kOpenStateLoading; ++i)
            {
                queried = sound->getOpenState(&state, nullptr, nullptr);
                // As long as the open runs the query itself succeeds. The failure may only appear
                // together with the error state.
                if (state == FMOD::kOpenStateLoading)
                    ASSERT_EQ(queried, FMOD::kResultOK);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_EQ(state, FMOD::kOpenStateError) << path;
            EXPECT_EQ(queried, result) << path;
            FMOD::Channel* channel = nullptr;
            // Playing a sound whose open failed repeats the cause of the failure and not a general
            // error.
            EXPECT_EQ(system->playSound(FMOD::kChannelFree, sound, false, &channel), result);
            // A non-blocking open hands out a sound even when it fails later, so this one has to
            // be released like any other.
            EXPECT_EQ(sound->release(), FMOD::kResultOK);
        }
}

// Where a RIFF chunk's body starts (npos without one).
size_t ChunkBody(const std::vector<uint8_t>& bytes, const char* id)
{
    // The chunks begin after the 12 bytes of the RIFF header, and each has a 4-byte id and a
    // 4-byte size before its body. A chunk at 12 with a 16-byte body has that body at 20, and the
    // next chunk starts at 36.
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        uint32_t size = 0;
        // Copied with memcpy because the field may be unaligned. The value is right on a
        // little-endian host, the byte order RIFF uses.
        std::memcpy(&size, bytes.data() + at + 4, 4);
        if (std::memcmp(bytes.data() + at, id, 4) == 0)
            return at + 8;
        // Bodies are padded to an even length that the size field leaves out: a size of 5 moves on
        // by 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    return std::string::npos;
}

// A WAV whose header fields disagree, or whose data chunk the file (or the
// span of a resource file) cuts short, is refused in every mode with the
// field at fault, blocking or not; a sound of the same fields intact, and a
// chunk whose writer left its length unknown, play.
TEST_F(KitSound, DamagedWavHeadersAndCutDataChunksFailWithTheirCause)
{
    std::string good = folder + "/good.wav";
    ASSERT_TRUE(fmodclips::WriteSine(good, Clip::kWav, 0.2, 440.0, 2, 22050));
    const std::vector<uint8_t> whole = fmodclips::ReadBytes(good);
    const size_t format = ChunkBody(whole, "fmt ");
    const size_t data = ChunkBody(whole, "data");
    // The patches below are written relative to these two positions, so the test stops here if
    // either chunk was not found.
    ASSERT_NE(format, std::string::npos);
    ASSERT_NE(data, std::string::npos);
    struct Case
    {
        const char* name;
        size_t at; // a 16-bit or 32-bit field to set (npos: none)
        // The low fieldBytes bytes of this value overwrite the field, which again assumes a
        // little-endian host.
        uint32_t value;
        int fieldBytes;
        size_t keep;      // bytes of the file kept
        uint32_t spanCut; // bytes the resource span leaves out at its end
        FMOD::Result result;
    };
    const size_t all = whole.size();
    // In the format chunk the byte rate lies at 8, the block align at 12 and the bits per sample
    // at 14, and the data chunk's size lies 4 bytes before its body. 22050 * 4 + 2 is 88202, two
    // more than 22050 frames of 4 bytes need. Each row damages one thing only, so the result names
    // a single cause.
    const Case cases[] = {
        {"intact", std::string::npos, 0, 0, all, 0, FMOD::kResultOK},
        {"byte-rate-0", format + 8, 0, 4, all, 0, FMOD::kResultWavByteRate},
        {"byte-rate-off", format + 8, 22050 * 4 + 2, 4, all, 0, FMOD::kResultWavByteRate},
        {"block-align-0", format + 12, 0, 2, all, 0, FMOD::kResultWavBlockAlign},
        {"7-bits", format + 14, 7, 2, all, 0, FMOD::kResultWavBitsPerSample},
        {"0-bits", format + 14, 0, 2, all, 0, FMOD::kResultWavBitsPerSample},
        {"cut-in-data", std::string::npos, 0, 0, data + 100, 0, FMOD::kResultWavDataTruncated},
        {"span-cut-in-data", std::string::npos, 0, 0, all, 400, FMOD::kResultWavDataTruncated},
        {"length-unknown", data - 4, 0xFFFFFFFFu, 4, all, 0, FMOD::kResultOK},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // The copy is cut and patched afresh for every row, so no damage carries over to the next
        // one.
        std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(test.keep));
        if (test.at != std::string::npos)
            std::memcpy(bytes.data() + test.at, &test.value, static_cast<size_t>(test.fieldBytes));
        // Inside a resource file, between other bytes.
        std::vector<uint8_t> file(1000, 0x5A);
        file.insert(file.end(), bytes.begin(), bytes.end());
        file.insert(file.end(), 500, 0xA5);
        // Every row gets a file of its own, named after the case.
        const std::string path = folder + "/" + test.name + ".resource";
        fmodclips::WriteBytes(path, file);
        FMOD::CreateSoundInfo info = Info();
        info.fileOffset = 1000;
        // The span and not the file sets the limit. Filler follows the clip in either cut case, so
        // a reader that ignored the span would find enough bytes and take the filler for audio.
        info.length = static_cast<uint32_t>(bytes.size() - test.spanCut);
        for (uint32_t mode : {FMOD::kModeCreateSample, FMOD::kModeCreateCompressedSample, FMOD::kModeCreateStream})
        {
            FMOD::Sound* sound = nullptr;
            EXPECT_EQ(system->createSound(path.c_str(), mode, &info, &sound), test.result) << "mode " << mode;
            if (sound != nullptr)
                sound->release();
            // Cleared so that the release at the end of the loop body acts on the non-blocking
            // sound and not on the one just released.
            sound = nullptr;
            ASSERT_EQ(system->createSound(path.c_str(), mode | FMOD::kModeNonBlocking, &info, &sound), FMOD::kResultOK);
            FMOD::OpenState state = FMOD::kOpenStateLoading;
            FMOD::Result queried = FMOD::kResultOK;
            // The loop ends as soon as the state leaves loading, and the last query's result is
            // kept, which is the one compared with the blocking open.
            for (int i = 0; i < 2000 && state == FMOD::kOpenStateLoading; ++i)
            {
                queried = sound->getOpenState(&state, nullptr, nullptr);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            EXPECT_EQ(state, test.result == FMOD::kResultOK ? FMOD::kOpenStateReady : FMOD::kOpenStateError);
            EXPECT_EQ(queried, test.result) << "mode " << mode;
            // Released in either state, since the non-blocking call gave out a sound for the
            // failed rows as well.
            sound->release();
        }
        // Each cause has a text of its own.
        if (test.result != FMOD::kResultOK)
            EXPECT_STRNE(FMOD::ResultText(test.result), FMOD::ResultText(FMOD::kResultFormat));
    }
}

// File callbacks whose open waits until the test lets it go.
std::atomic<bool> g_HoldOpen{false};
// Counts the opens. Its address also serves as the user data, which lets HeldOpen check that the
// pointer arrives unchanged.
std::atomic<int> g_Opens{0};

// Blocks the thread that opens the file for as long as g_HoldOpen is set, which keeps a
// non-blocking sound in the loading state for as long as the test wants. The count goes up before
// the wait, so a held open is already counted.
FMOD::Result HeldOpen(const char* name, uint32_t* size, void** handle, void** userData)
{
    g_Opens.fetch_add(1);
    while (g_HoldOpen.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    FILE* file = std::fopen(name, "rb");
    if (file == nullptr)
        return FMOD::kResultFileNotFound;
    // The size is found by seeking to the end, and the file must be rewound afterwards or the
    // first read would start there.
    std::fseek(file, 0, SEEK_END);
    *size = static_cast<uint32_t>(std::ftell(file));
    std::fseek(file, 0, SEEK_SET);
    *handle = file;
    EXPECT_EQ(*userData, &g_Opens); // the description's user data reaches the open
    return FMOD::kResultOK;
}

// Ends the ownership that began in HeldOpen: the handle is the FILE opened there.
FMOD::Result HeldClose(void* handle, void*)
{
    std::fclose(static_cast<FILE*>(handle));
    return FMOD::kResultOK;
}

FMOD::Result HeldRead(void* handle, void* buffer, uint32_t size, uint32_t* read, void*)
{
    *read = static_cast<uint32_t>(std::fread(buffer, 1, size, static_cast<FILE*>(handle)));
    // A short read answers end of file but still reports how many bytes it delivered, so the tail
    // of the file is not lost.
    return *read < size ? FMOD::kResultFileEOF : FMOD::kResultOK;
}

// Positions are absolute, counted from the start of the file.
FMOD::Result HeldSeek(void* handle, uint32_t position, void*)
{
    return std::fseek(static_cast<FILE*>(handle), position, SEEK_SET) == 0 ? FMOD::kResultOK
                                                                           : FMOD::kResultFileCouldNotSeek;
}

TEST_F(KitSound, LoaderThreadOpensNonBlockingSoundsThroughTheirOwnFileCallbacks)
{
    std::string ogg = folder + "/clip.ogg";
    ASSERT_TRUE(fmodclips::WriteClip(ogg, Clip::kOgg, 0.5));
    FMOD::CreateSoundInfo info = Info();
    info.userOpen = &HeldOpen;
    info.userClose = &HeldClose;
    info.userRead = &HeldRead;
    info.userSeek = &HeldSeek;
    info.userData = &g_Opens;
    // Set before the sound is created. Otherwise the open could finish before the checks on the
    // loading state.
    g_HoldOpen = true;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(ogg.c_str(), FMOD::kModeCreateStream | FMOD::kModeNonBlocking, &info, &sound),
              FMOD::kResultOK);
    // Starts as ready, so the loading state expected below has to come from the query.
    FMOD::OpenState state = FMOD::kOpenStateReady;
    ASSERT_EQ(sound->getOpenState(&state, nullptr, nullptr), FMOD::kResultOK);
    EXPECT_EQ(state, FMOD::kOpenStateLoading);
    uint32_t length = 0;
    // While the open is held, calls that need the decoded header are turned away at once and do
    // not wait for it.
    EXPECT_EQ(sound->getLength(&length, FMOD::kTimeUnitPCM), FMOD::kResultNotReady);
    FMOD::Channel* channel = nullptr;
    EXPECT_EQ(system->playSound(FMOD::kChannelFree, sound, false, &channel), FMOD::kResultNotReady);
    g_HoldOpen = false;
    // The loop runs until the sound is ready, for at most 5000 turns, and an error state fails the
    // test straight away.
    for (int i = 0; i < 5000 && state != FMOD::kOpenStateReady; ++i)
    {
        ASSERT_EQ(sound->getOpenState(&state, nullptr, nullptr), FMOD::kResultOK);
        ASSERT_NE(state, FMOD::kOpenStateError);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(state, FMOD::kOpenStateReady);
    EXPECT_EQ(sound->getLength(&length, FMOD::kTimeUnitPCM), FMOD::kResultOK);
    // Half a second at 44100 Hz.
    EXPECT_EQ(length, 22050u);
    // The refused calls above and the polling must not have opened the file a second time.
    EXPECT_EQ(g_Opens.load(), 1);
    EXPECT_EQ(system->playSound(FMOD::kChannelFree, sound, false, &channel), FMOD::kResultOK);
    // Release while a non-blocking open still runs waits for it.
    g_HoldOpen = true;
    FMOD::Sound* second = nullptr;
    ASSERT_EQ(system->createSound(ogg.c_str(), FMOD::kModeCreateSample | FMOD::kModeNonBlocking, &info, &second),
              FMOD::kResultOK);
    // release blocks this thread, so another one has to clear the flag. Without it the held open
    // would not end and release would not return. The 20 ms give release time to start waiting.
    std::thread letGo(
        []
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            g_HoldOpen = false;
        });
    EXPECT_EQ(second->release(), FMOD::kResultOK);
    // A std::thread that is still joinable when destroyed ends the program, so it is joined as
    // soon as release is back.
    letGo.join();
    // The sound is still playing at this point. Its release stops the channel, whose handle stays
    // valid and answers that nothing plays.
    EXPECT_EQ(sound->release(), FMOD::kResultOK);
    bool playing = true;
    EXPECT_EQ(channel->isPlaying(&playing), FMOD::kResultOK);
    EXPECT_FALSE(playing);
}

// A download: the whole file's size is known at once, its bytes arrive
// over time; a read past them answers kResultNotReady with what is there.
struct Download
{
    // Filled before the open and not changed afterwards, so the loader thread can read it without
    // a lock.
    std::vector<uint8_t> bytes;
    // The one value shared while it changes: the test's thread raises it and the read callback
    // loads it.
    std::atomic<size_t> arrived{0};
};

// The read position of one open. It borrows the download and does not own it, so the Download has
// to outlive the sound.
struct DownloadCursor
{
    Download* download;
    size_t at = 0;
};

// The name is ignored, since the data comes from the user data pointer. The full size is reported
// even though few bytes have arrived.
FMOD::Result DownloadOpen(const char*, uint32_t* size, void** handle, void** userData)
{
    Download* download = static_cast<Download*>(*userData);
    *size = static_cast<uint32_t>(download->bytes.size());
    *handle = new DownloadCursor{download};
    return FMOD::kResultOK;
}

FMOD::Result DownloadClose(void* handle, void*)
{
    delete static_cast<DownloadCursor*>(handle);
    return FMOD::kResultOK;
}

// Delivers what has arrived and moves the cursor by that much, even when it answers not ready.
// With 64 bytes there and 100 asked for at position 0, it copies 64, leaves the cursor at 64 and
// answers kResultNotReady.
FMOD::Result DownloadRead(void* handle, void* buffer, uint32_t size, uint32_t* read, void*)
{
    DownloadCursor* cursor = static_cast<DownloadCursor*>(handle);
    // Loaded once, so the byte count and the result below are based on the same moment even if
    // more arrives in between.
    size_t arrived = cursor->download->arrived.load();
    // A seek may have put the cursor beyond the arrived bytes. The comparison keeps the unsigned
    // difference from wrapping: at position 500 with 64 arrived the count is 0.
    size_t n = std::min<size_t>(size, arrived > cursor->at ? arrived - cursor->at : 0);
    std::memcpy(buffer, cursor->download->bytes.data() + cursor->at, n);
    cursor->at += n;
    *read = static_cast<uint32_t>(n);
    if (n == size)
        return FMOD::kResultOK;
    // A short read is only the end of the file once everything has arrived. Before that the caller
    // is expected to come back.
    return arrived < cursor->download->bytes.size() ? FMOD::kResultNotReady : FMOD::kResultFileEOF;
}

// Accepts positions that have not arrived yet. The next read there delivers nothing and answers
// not ready.
FMOD::Result DownloadSeek(void* handle, uint32_t position, void*)
{
    static_cast<DownloadCursor*>(handle)->at = position;
    return FMOD::kResultOK;
}

TEST_F(KitSound, LoaderThreadWaitsForDownloadedBytesThatAreNotThereYet)
{
    std::string ogg = folder + "/clip.ogg";
    ASSERT_TRUE(fmodclips::WriteClip(ogg, Clip::kOgg, 0.5));
    Download download;
    download.bytes = fmodclips::ReadBytes(ogg);
    // Just enough for the open to begin, so that it runs short of bytes in its first reads.
    download.arrived = 64;
    FMOD::CreateSoundInfo info = Info();
    info.userOpen = &DownloadOpen;
    info.userClose = &DownloadClose;
    info.userRead = &DownloadRead;
    info.userSeek = &DownloadSeek;
    info.userData = &download;
    FMOD::Sound* sound = nullptr;
    // No file of this name is created. The open can only succeed through the callbacks.
    ASSERT_EQ(system->createSound("downloads/clip-1", FMOD::kModeCreateSample | FMOD::kModeNonBlocking, &info, &sound),
              FMOD::kResultOK);
    std::thread arriving(
        [&download]
        {
            while (download.arrived.load() < download.bytes.size())
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // Loading and storing separately is enough because this thread is the only writer
                // by now. The minimum stops the last step at the exact size, which ends the loop.
                download.arrived.store(std::min(download.bytes.size(), download.arrived.load() + 1024));
            }
        });
    FMOD::OpenState state = FMOD::kOpenStateLoading;
    for (int i = 0; i < 5000 && state == FMOD::kOpenStateLoading; ++i)
    {
        // The missing bytes must not show outside: the query succeeds and the state stays at
        // loading until the sound is done.
        ASSERT_EQ(sound->getOpenState(&state, nullptr, nullptr), FMOD::kResultOK);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    arriving.join();
    ASSERT_EQ(state, FMOD::kOpenStateReady);
    uint32_t frames = 0;
    ASSERT_EQ(sound->getLength(&frames, FMOD::kTimeUnitPCM), FMOD::kResultOK);
    // The full half second at 44100 Hz, so no part was dropped where the reads came up short.
    EXPECT_EQ(frames, 22050u);
    sound->release();
}

TEST_F(KitSound, ChainedOggLinksAreSubsoundsOfTheirOwnLengths)
{
    std::string first = folder + "/a.ogg";
    std::string second = folder + "/b.ogg";
    ASSERT_TRUE(fmodclips::WriteSine(first, Clip::kOgg, 0.25, 440.0, 2));
    ASSERT_TRUE(fmodclips::WriteSine(second, Clip::kOgg, 0.5, 880.0, 1, 22050));
    std::vector<uint8_t> chained = fmodclips::ReadBytes(first);
    std::vector<uint8_t> tail = fmodclips::ReadBytes(second);
    // Two complete Ogg streams one behind the other form a chained file, and no header announces
    // the second link.
    chained.insert(chained.end(), tail.begin(), tail.end());
    std::string path = folder + "/chained.bin";
    fmodclips::WriteBytes(path, chained);
    for (uint32_t mode : {FMOD::kModeCreateSample, FMOD::kModeCreateCompressedSample, FMOD::kModeCreateStream})
    {
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(system->createSound(path.c_str(), mode, nullptr, &sound), FMOD::kResultOK);
        int32_t count = 0;
        ASSERT_EQ(sound->getNumSubSounds(&count), FMOD::kResultOK);
        // An ASSERT, because the links are fetched by index below.
        ASSERT_EQ(count, 2);
        struct Expected
        {
            uint32_t frames;
            int32_t channels;
            float rate;
        };
        // 0.25 s at 44100 Hz and 0.5 s at 22050 Hz both make 11025 frames, so channels and rate
        // are what tell the links apart.
        const Expected expected[] = {{11025, 2, 44100.0f}, {11025, 1, 22050.0f}};
        for (int32_t i = 0; i < 2; ++i)
        {
            FMOD::Sound* link = nullptr;
            ASSERT_EQ(sound->getSubSound(i, &link), FMOD::kResultOK);
            uint32_t frames = 0;
            int32_t channels = 0;
            float rate = 0.0f;
            ASSERT_EQ(link->getLength(&frames, FMOD::kTimeUnitPCM), FMOD::kResultOK);
            ASSERT_EQ(link->getFormat(nullptr, nullptr, &channels, nullptr), FMOD::kResultOK);
            ASSERT_EQ(link->getDefaults(&rate, nullptr, nullptr, nullptr), FMOD::kResultOK);
            EXPECT_EQ(frames, expected[i].frames) << "mode " << mode << " link " << i;
            EXPECT_EQ(channels, expected[i].channels);
            EXPECT_EQ(rate, expected[i].rate);
        }
        FMOD::Sound* none = nullptr;
        EXPECT_EQ(sound->getSubSound(2, &none), FMOD::kResultInvalidParam);
        // The second link plays to its end (at half the output rate), its
        // stream refilled beyond its first ring.
        FMOD::Sound* link = nullptr;
        ASSERT_EQ(sound->getSubSound(1, &link), FMOD::kResultOK);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD::kChannelFree, link, false, &channel), FMOD::kResultOK);
        // The link's 11025 frames at half the output rate last 22050 output frames. After 22040 it
        // has ten left and must still play, and the next 20 take it past the end.
        ASSERT_EQ(FMODKitStep(system, 22040), FMOD::kResultOK);
        ASSERT_EQ(system->update(), FMOD::kResultOK);
        bool playing = false;
        ASSERT_EQ(channel->isPlaying(&playing), FMOD::kResultOK);
        EXPECT_TRUE(playing) << "mode " << mode;
        ASSERT_EQ(FMODKitStep(system, 20), FMOD::kResultOK);
        // The channel's state is read after an update in both places, so the end has been handled
        // before it is asked for.
        ASSERT_EQ(system->update(), FMOD::kResultOK);
        EXPECT_NE(channel->isPlaying(&playing) == FMOD::kResultOK && playing, true) << "mode " << mode;
        // Only the parent is released. The subsounds obtained from it are not released on their
        // own.
        sound->release();
    }
}

TEST_F(KitSound, LockWrapsOverTheEndAndRefusesSpansOutsideTheSample)
{
    FMOD::CreateSoundInfo info = Info();
    info.numChannels = 1;
    info.defaultFrequency = 8000;
    info.format = FMOD::kSampleFormatPCM16;
    // The length is in bytes: 2000 bytes of 16-bit mono are 1000 frames.
    info.length = 2000;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(nullptr, FMOD::kModeOpenUser, &info, &sound), FMOD::kResultOK);
    uint32_t frames = 0;
    ASSERT_EQ(sound->getLength(&frames, FMOD::kTimeUnitPCM), FMOD::kResultOK);
    EXPECT_EQ(frames, 1000u);
    void* p1 = nullptr;
    void* p2 = nullptr;
    uint32_t l1 = 0;
    uint32_t l2 = 0;
    ASSERT_EQ(sound->lock(0, 2000, &p1, &p2, &l1, &l2), FMOD::kResultOK);
    // Kept as the address of byte 0, against which the parts of the wrapped lock are compared.
    uint8_t* start = static_cast<uint8_t*>(p1);
    EXPECT_EQ(l1, 2000u);
    EXPECT_EQ(p2, nullptr);
    // Only 500 bytes remain from 1500 to the end at 2000, so the other 500 come from the start of
    // the sample as the second part.
    ASSERT_EQ(sound->lock(1500, 1000, &p1, &p2, &l1, &l2), FMOD::kResultOK);
    EXPECT_EQ(p1, start + 1500);
    EXPECT_EQ(p2, start);
    EXPECT_EQ(l1, 500u);
    EXPECT_EQ(l2, 500u);
    EXPECT_EQ(sound->unlock(p1, p2, l1, l2), FMOD::kResultOK);
    struct Case
    {
        uint32_t offset;
        uint32_t length;
    };
    // Covers a start at the end, a length one byte too long and an empty span. The two large
    // values would wrap in 32 bits: 0xFFFFFFFF + 2 is 1 and 1999 + 0xFFFFFFFF is 1998, so a plain
    // check of the sum would let them through.
    for (Case c : {Case{2000, 1}, Case{0xFFFFFFFFu, 2}, Case{0, 2001}, Case{10, 0}, Case{1999, 0xFFFFFFFFu}})
        EXPECT_EQ(sound->lock(c.offset, c.length, &p1, &p2, &l1, &l2), FMOD::kResultInvalidParam)
            << c.offset << " + " << c.length;
    sound->release();

    std::string ogg = folder + "/clip.ogg";
    ASSERT_TRUE(fmodclips::WriteClip(ogg, Clip::kOgg, 0.1));
    for (uint32_t mode : {FMOD::kModeCreateCompressedSample, FMOD::kModeCreateStream})
    {
        ASSERT_EQ(system->createSound(ogg.c_str(), mode, nullptr, &sound), FMOD::kResultOK);
        FMOD::SampleFormat format = FMOD::kSampleFormatNone;
        ASSERT_EQ(sound->getFormat(nullptr, &format, nullptr, nullptr), FMOD::kResultOK);
        if (mode == FMOD::kModeCreateCompressedSample)
            EXPECT_EQ(format, FMOD::kSampleFormatCompressed);
        // Neither of these modes offers decoded PCM to lock, so even a small span at the start is
        // refused.
        EXPECT_EQ(sound->lock(0, 4, &p1, &p2, &l1, &l2), FMOD::kResultUnsupported);
        sound->release();
    }
}

// An open-user stream whose read callback has no data for its first calls.
std::atomic<int> g_NotReadyCalls{0};

// Fills the buffer with a constant once the counter is used up. The length is in bytes, hence the
// division by the four bytes of a float.
FMOD::Result LateRead(FMOD::Sound*, void* data, uint32_t length)
{
    // fetch_sub returns the value before the subtraction. Starting from 3, the calls see 3, 2 and
    // 1 and have no data, and the fourth sees 0 and delivers.
    if (g_NotReadyCalls.fetch_sub(1) > 0)
        return FMOD::kResultNotReady;
    float* samples = static_cast<float*>(data);
    for (uint32_t i = 0; i < length / 4; ++i)
        samples[i] = 0.25f;
    return FMOD::kResultOK;
}

TEST_F(KitSound, StreamSeekWhileItsDataIsNotReadyAnswersNotReady)
{
    FMOD::CreateSoundInfo info = Info();
    info.numChannels = 1;
    info.defaultFrequency = 44100;
    info.format = FMOD::kSampleFormatFloat;
    // One second of mono float at four bytes per frame.
    info.length = 44100 * 4;
    info.pcmReadCallback = &LateRead;
    // Set before the sound is created, since the callback may be called from then on.
    g_NotReadyCalls = 3;
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(nullptr, FMOD::kModeOpenUser | FMOD::kModeCreateStream, &info, &sound),
              FMOD::kResultOK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(FMOD::kChannelFree, sound, false, &channel), FMOD::kResultOK);
    // The new position needs data the callback does not have yet, and the seek says so instead of
    // waiting for it.
    EXPECT_EQ(channel->setPosition(100, FMOD::kTimeUnitPCM), FMOD::kResultNotReady);
    // Starving plays silence and never ends the channel.
    std::vector<float> samples = MixAndRead(4096);
    // 4096 frames of stereo output. The first sample is still silence, and the last shows that the
    // stream recovered by itself once data came.
    ASSERT_EQ(samples.size(), 8192u);
    EXPECT_EQ(samples[0], 0.0f);
    EXPECT_EQ(samples.back(), 0.25f);
    sound->release();
}

TEST_F(KitSound, OpenRawMemoryReadsThePCMOfTheDescription)
{
    // Holds both ends of the 16-bit range, so a wrong scale or a clipped extreme would show.
    std::vector<int16_t> pcm = {0, 16384, -16384, 32767, -32768, 8192};
    FMOD::CreateSoundInfo info = Info();
    info.numChannels = 2;
    info.defaultFrequency = 22050;
    info.format = FMOD::kSampleFormatPCM16;
    info.length = static_cast<uint32_t>(pcm.size() * 2);
    FMOD::Sound* sound = nullptr;
    // In this mode the name argument is the address of the PCM, and info.length says how many
    // bytes lie there. Raw data has no header, so channels, rate and format come from the
    // description.
    ASSERT_EQ(system->createSound(reinterpret_cast<const char*>(pcm.data()),
                                  FMOD::kModeOpenMemory | FMOD::kModeOpenRaw | FMOD::kModeCreateSample, &info, &sound),
              FMOD::kResultOK);
    uint32_t frames = 0;
    ASSERT_EQ(sound->getLength(&frames, FMOD::kTimeUnitPCM), FMOD::kResultOK);
    EXPECT_EQ(frames, 3u);
    uint32_t ms = 0;
    ASSERT_EQ(sound->getLength(&ms, FMOD::kTimeUnitMS), FMOD::kResultOK);
    // Three frames at 22050 Hz last about 0.14 ms, which rounds down to zero.
    EXPECT_EQ(ms, 0u);
    std::vector<float> decoded = SampleFrames(sound);
    ASSERT_EQ(decoded.size(), pcm.size());
    // Division by 32768 is exact in float: 16384 gives 0.5 and -32768 gives -1.0, while 32767
    // stays just below 1.
    for (size_t i = 0; i < pcm.size(); ++i)
        EXPECT_EQ(decoded[i], pcm[i] / 32768.0f) << i;
    sound->release();
}

// The last argument names each run after its clip. GoogleTest needs these names to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Formats, KitSoundDecode,
                         ::testing::Values(Clip::kWav, Clip::kAiff, Clip::kFlac, Clip::kOgg, Clip::kMp3, Clip::kMod),
                         [](const auto& info) { return std::string(fmodclips::ClipName(info.param)); });
} // namespace

namespace
{
// The real-time mixer with the stream and loader threads: streams decoded
// on the stream thread play to their end while non-blocking opens run, and
// the end callbacks arrive inside update on the calling thread.
class KitSoundStreamThread : public ::testing::Test
{
protected:
    // The order counts: the mix mode is configured before the system is created, and both buffer
    // sizes are set before init, which starts the system with them.
    void SetUp() override
    {
        folder = testsupport::MakeScratchFolder("fmod-stream");
        FMODKitConfig config;
        config.mixMode = kFMODMixRealTime;
        FMODKitSetConfig(config);
        ASSERT_EQ(FMODSystemCreate(&system), FMOD::kResultOK);
        ASSERT_EQ(system->setDSPBufferSize(256, 4), FMOD::kResultOK);
        ASSERT_EQ(system->setStreamBufferSize(64000, FMOD::kTimeUnitPCMBytes), FMOD::kResultOK);
        ASSERT_EQ(system->init(32, 0, nullptr), FMOD::kResultOK);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after a fatal failure in SetUp, so the system may still
        // be null here.
        if (system != nullptr)
            system->release();
        // Takes back the real-time mode so that it does not reach tests that step the mixer
        // themselves.
        FMODKitClearConfig();
        // The folder goes last, after the system that may still have files in it open.
        testsupport::RemoveTree(folder);
    }
    FMOD::System* system = nullptr;
    std::string folder;
};

std::atomic<int> g_StreamEnds{0};
// Not atomic. It is written before the counter goes up, so a test that has seen the count can read
// the id that belongs to it.
std::thread::id g_EndThread;

FMOD::Result CountEnd(FMOD::Channel*, int32_t type, void*, void*)
{
    // Other callback types reach the same function and must not count as an end.
    if (type == FMOD::kChannelCallbackEnd)
    {
        g_EndThread = std::this_thread::get_id();
        g_StreamEnds.fetch_add(1);
    }
    return FMOD::kResultOK;
}

TEST_F(KitSoundStreamThread, StreamsPlayToTheirEndBesideNonBlockingOpens)
{
    std::string ogg = folder + "/clip.ogg";
    ASSERT_TRUE(fmodclips::WriteClip(ogg, Clip::kOgg, 0.2));
    std::vector<FMOD::Sound*> streams(3, nullptr);
    std::vector<FMOD::Channel*> channels(3, nullptr);
    // Reset here because the counter is global and would keep the ends of an earlier run.
    g_StreamEnds = 0;
    for (size_t i = 0; i < streams.size(); ++i)
    {
        ASSERT_EQ(system->createSound(ogg.c_str(), FMOD::kModeCreateStream, nullptr, &streams[i]), FMOD::kResultOK);
        ASSERT_EQ(system->playSound(FMOD::kChannelFree, streams[i], false, &channels[i]), FMOD::kResultOK);
        // Setting the callback after the start loses no end, since ends are reported inside update
        // and none has run yet.
        ASSERT_EQ(channels[i]->setCallback(&CountEnd), FMOD::kResultOK);
    }
    std::vector<FMOD::Sound*> opened;
    // The mixer runs in real time here, so the loop needs a limit by the clock. A stream that does
    // not end fails the count below after ten seconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (g_StreamEnds.load() < 3 && std::chrono::steady_clock::now() < deadline)
    {
        FMOD::Sound* sound = nullptr;
        // One more open per turn, eight at most, which spreads the loader's work over the time in
        // which the streams play.
        if (opened.size() < 8)
        {
            ASSERT_EQ(
                system->createSound(ogg.c_str(), FMOD::kModeCreateSample | FMOD::kModeNonBlocking, nullptr, &sound),
                FMOD::kResultOK);
            opened.push_back(sound);
        }
        uint32_t position = 0;
        // The position itself is not checked. The call reads the channel while the mixer and
        // stream threads are at work on it.
        channels[0]->getPosition(&position, FMOD::kTimeUnitPCM);
        // The end callbacks arrive in here, so without this call the counter would stay at zero.
        ASSERT_EQ(system->update(), FMOD::kResultOK);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(g_StreamEnds.load(), 3);
    EXPECT_EQ(g_EndThread, std::this_thread::get_id());
    // Some of these may still be loading, and release has to cope with that as well as with
    // finished ones.
    for (FMOD::Sound* sound : opened)
        EXPECT_EQ(sound->release(), FMOD::kResultOK);
    for (FMOD::Sound* sound : streams)
        EXPECT_EQ(sound->release(), FMOD::kResultOK);
}
} // namespace
