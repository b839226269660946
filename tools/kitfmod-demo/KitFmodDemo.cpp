// kitfmod-demo: plays a custom sine generator through the sound kit into the
// kit's WAV output for a given time, or decodes and plays a sound file.
//
//   kitfmod-demo --wav <file> [--seconds S] [--frequency F] [--amplitude A]
//                [--rate R] [--float] [--realtime]
//   kitfmod-demo --wav <file> --play <sound file> [--offset O --length L]
//                [--mode sample|compressed|stream] [--rate R] [--float]
//   kitfmod-demo --write <file.wav|.flac|.ogg|.mp3> [--seconds S] [--frequency F]
//                [--amplitude A]: a stereo 44.1 kHz sine written by libsndfile
//
// --play plays the file (the span O, L of it) to its end, offline.
// Offline (the default) the file holds exactly S seconds and two runs write
// the same bytes; --realtime lets the mixer thread write while the demo
// waits. Exit status 0 on success, 1 on a kit error, 2 on bad arguments.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sndfile.h>

#include "Kits/FMOD/FMODApi.h"
#include "Kits/FMOD/FMODKitConfig.h"

namespace
{
// Turns the command line into one of three runs: a sine written straight to a sound file, a sound
// file played through the kit, or a sine generated inside the kit's mixer. The first needs no
// sound system and leaves early; the other two share the same configuration, system creation and
// format set-up. For the generated tone, one Sine in main is filled by the options and handed to
// the DSP as user data, so the callbacks and main work on the same object. It must therefore
// outlive the DSP, which main releases before it returns.
struct Sine
{
    double frequency = 1000.0;
    double amplitude = 0.5;
    // Must equal the mixer's rate, since the phase step is derived from it: a step for 48000 mixed
    // at 24000 would turn 1000 Hz into 500 Hz.
    double rate = 48000.0;
    // Next frame to generate, carried from one read to the next so that blocks join without a jump
    // in phase.
    uint64_t frame = 0;
};

// Stores the description's user data, the Sine, directly as the plugin data that SineRead casts
// back.
FMOD::Result SineCreate(FMOD::DSPState* state)
{
    return state->instance->getUserData(&state->pluginData);
}

// Fills one interleaved block, ignoring the input, with the same value in every channel of a
// frame.
FMOD::Result SineRead(FMOD::DSPState* state, float*, float* out, uint32_t length, int32_t, int32_t channels)
{
    Sine* sine = static_cast<Sine*>(state->pluginData);
    // Phase advance in radians per frame: 1000 Hz at 48000 gives 2 pi / 48, so a period takes 48
    // frames.
    const double step = 2.0 * 3.14159265358979323846 * sine->frequency / sine->rate;
    for (uint32_t i = 0; i < length; ++i, ++sine->frame)
    {
        // The phase is computed from the integer frame count instead of being summed up, so
        // rounding errors do not build up over a long run.
        float value = static_cast<float>(sine->amplitude * std::sin(step * static_cast<double>(sine->frame)));
        for (int32_t c = 0; c < channels; ++c)
            out[i * static_cast<uint32_t>(channels) + static_cast<uint32_t>(c)] = value;
    }
    return FMOD::kResultOK;
}

// Reports a failed call and returns a bool, so that set-up steps can be chained with && and stop
// at the first failure.
bool Check(FMOD::Result result, const char* call)
{
    if (result == FMOD::kResultOK)
        return true;
    std::fprintf(stderr, "kitfmod-demo: %s: %s(%d)\n", call, FMOD::ResultText(result), result);
    return false;
}

int Usage()
{
    std::fprintf(stderr, "usage: kitfmod-demo --wav <file> [--seconds S] [--frequency F] [--amplitude A] "
                         "[--rate R] [--float] [--realtime]\n"
                         "       kitfmod-demo --wav <file> --play <sound> [--offset O --length L] "
                         "[--mode sample|compressed|stream] [--rate R] [--float]\n"
                         "       kitfmod-demo --write <file> [--seconds S] [--frequency F] [--amplitude A]\n");
    return 2;
}

// A stereo 44.1 kHz sine in the format the extension names.
int WriteSine(const std::string& path, double seconds, const Sine& sine)
{
    // Without a dot, find_last_of gives npos, and adding 1 wraps to 0, so the whole path is
    // compared. The comparison is case-sensitive, and anything unmatched becomes 16-bit WAV.
    std::string extension = path.substr(path.find_last_of('.') + 1);
    int format = extension == "flac"  ? SF_FORMAT_FLAC | SF_FORMAT_PCM_16
                 : extension == "ogg" ? SF_FORMAT_OGG | SF_FORMAT_VORBIS
                 : extension == "mp3" ? SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III
                                      : SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SF_INFO info = {};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr)
    {
        std::fprintf(stderr, "kitfmod-demo: cannot write %s\n", path.c_str());
        return 1;
    }
    // A fraction of a frame is dropped. The rate is fixed here, so sine.rate plays no part in this
    // mode.
    size_t frames = static_cast<size_t>(seconds * 44100);
    std::vector<float> samples(frames * 2);
    for (size_t i = 0; i < frames; ++i)
        samples[i * 2] = samples[i * 2 + 1] = static_cast<float>(
            sine.amplitude * std::sin(2.0 * 3.14159265358979323846 * sine.frequency * static_cast<double>(i) / 44100));
    // Counts frames, not floats: one second is 44100 here, although the buffer holds 88200 values.
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(frames));
    sf_close(file);
    return 0;
}

// Plays the sound file to its end (offline: one block per update).
bool PlayFile(FMOD::System* system, const std::string& path, uint32_t offset, uint32_t length, uint32_t mode)
{
    FMOD::CreateSoundInfo info = {};
    info.size = sizeof(info);
    info.fileOffset = offset;
    info.length = length;
    FMOD::Sound* sound = nullptr;
    FMOD::Channel* channel = nullptr;
    if (!Check(system->createSound(path.c_str(), mode, &info, &sound), "System::createSound"))
        return false;
    // If this fails, playing starts out false and the loop is skipped, so the null channel is
    // never used.
    bool ok = Check(system->playSound(FMOD::kChannelFree, sound, false, &channel), "System::playSound");
    bool playing = ok;
    while (ok && playing)
    {
        ok = Check(system->update(), "System::update");
        // An error from isPlaying counts as the end of the sound and not as a failure; only a
        // failed update makes the run fail.
        if (channel->isPlaying(&playing) != FMOD::kResultOK)
            playing = false;
    }
    sound->release();
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    std::string wav;
    std::string play;
    std::string write;
    uint32_t offset = 0;
    uint32_t length = 0;
    uint32_t mode = FMOD::kModeCreateStream;
    double seconds = 1.0;
    Sine sine;
    bool useFloat = false;
    bool realTime = false;
    for (int i = 1; i < argc; ++i)
    {
        std::string arg = argv[i];
        // An option given last without its value matches no branch and ends in the usage text.
        bool hasValue = i + 1 < argc;
        if (arg == "--wav" && hasValue)
            wav = argv[++i];
        else if (arg == "--seconds" && hasValue)
            seconds = std::atof(argv[++i]);
        else if (arg == "--frequency" && hasValue)
            sine.frequency = std::atof(argv[++i]);
        else if (arg == "--amplitude" && hasValue)
            sine.amplitude = std::atof(argv[++i]);
        else if (arg == "--rate" && hasValue)
            sine.rate = std::atof(argv[++i]);
        else if (arg == "--play" && hasValue)
            play = argv[++i];
        else if (arg == "--write" && hasValue)
            write = argv[++i];
        else if (arg == "--offset" && hasValue)
            offset = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (arg == "--length" && hasValue)
            length = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (arg == "--mode" && hasValue)
        {
            std::string name = argv[++i];
            // Any other name selects streaming, which is also the default.
            mode = name == "sample"       ? FMOD::kModeCreateSample
                   : name == "compressed" ? FMOD::kModeCreateCompressedSample
                                          : FMOD::kModeCreateStream;
        }
        else if (arg == "--float")
            useFloat = true;
        else if (arg == "--realtime")
            realTime = true;
        else
            return Usage();
    }
    if (!write.empty())
        return seconds > 0.0 ? WriteSine(write, seconds, sine) : Usage();
    // The negated comparisons also reject NaN, which atof can return; text that is no number gives
    // 0 and is rejected too.
    if (wav.empty() || !(seconds > 0.0) || !(sine.rate >= 8000.0))
        return Usage();

    FMODKitConfig config;
    config.drivers.push_back({"WAV file",
                              {{0x4B495446, 0x4D4F4400, 0, 1}},
                              FMOD::kSpeakerModeStereo,
                              static_cast<int32_t>(sine.rate),
                              FMOD::kResultOK});
    config.outputFile = wav;
    config.mixMode = realTime ? kFMODMixRealTime : kFMODMixOffline;
    // One block per update, which the offline loop below relies on when it tests whether another
    // block still fits.
    config.offlineBlocks = 1;
    FMODKitSetConfig(config);

    FMOD::System* system = nullptr;
    if (!Check(FMODSystemCreate(&system), "FMODSystemCreate"))
        return 1;
    FMOD::DSP* dsp = nullptr;
    FMOD::DSPDescription description = {};
    std::snprintf(description.name, sizeof(description.name), "Sine generator");
    description.create = &SineCreate;
    description.read = &SineRead;
    description.userData = &sine;
    // The software format has to be set before init, and && keeps init from running when that
    // fails.
    bool ok = Check(system->setSoftwareFormat(static_cast<int32_t>(sine.rate),
                                              useFloat ? FMOD::kSampleFormatFloat : FMOD::kSampleFormatPCM16, 0, 8, 0),
                    "System::setSoftwareFormat") &&
              Check(system->init(32, 0, nullptr), "System::init");
    if (!play.empty())
    {
        ok = ok && PlayFile(system, play, offset, length, mode);
        if (ok)
            std::printf("%s: played %s\n", FMODKitOutputPath(system).c_str(), play.c_str());
        system->release();
        return ok ? 0 : 1;
    }
    ok = ok && Check(system->createDSP(&description, &dsp), "System::createDSP") &&
         Check(system->playDSP(FMOD::kChannelFree, dsp, false, nullptr), "System::playDSP");
    // Rounded, so that a product just under a whole number does not lose a frame; 1.5 s at 48000
    // gives 72000.
    const uint64_t frames = static_cast<uint64_t>(std::llround(seconds * sine.rate));
    uint32_t block = 0;
    system->getDSPBufferSize(&block, nullptr);
    auto clock = [system]()
    {
        uint32_t high = 0, low = 0;
        system->getDSPClock(&high, &low);
        // Widened before the shift, as shifting a 32-bit value by 32 is undefined. The low word
        // alone would wrap after about 24.9 hours at 48000.
        return (static_cast<uint64_t>(high) << 32) | low;
    };
    // Offline, a block is mixed only if it fits completely. With 48000 frames and blocks of 1024,
    // say, the loop stops after 46 blocks at 47104, leaving 896 for the step below. In real time
    // the loop only polls the clock until it has passed the target, so the count may end higher.
    while (ok && clock() + (realTime ? 0 : block) <= frames)
    {
        ok = Check(system->update(), "System::update");
        if (realTime)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Offline, the last part block makes the length exact.
    if (ok && !realTime && clock() < frames)
        ok = Check(FMODKitStep(system, static_cast<uint32_t>(frames - clock())), "step");
    // Printed before the release, because both the path and the clock are asked of the system.
    if (ok)
        std::printf("%s: %llu frames\n", FMODKitOutputPath(system).c_str(), static_cast<unsigned long long>(clock()));
    // Still null when the set-up failed before the DSP was created.
    if (dsp != nullptr)
        dsp->release();
    system->release();
    return ok ? 0 : 1;
}
