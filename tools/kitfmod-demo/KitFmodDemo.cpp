// kitfmod-demo: plays a custom sine generator through the sound kit into the
// kit's WAV output for a given time.
//
//   kitfmod-demo --wav <file> [--seconds S] [--frequency F] [--amplitude A]
//                [--rate R] [--float] [--realtime]
//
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

#include "Kits/FMOD/FMODApi.h"
#include "Kits/FMOD/FMODKitConfig.h"

namespace
{
struct Sine
{
    double frequency = 1000.0;
    double amplitude = 0.5;
    double rate = 48000.0;
    uint64_t frame = 0;
};

FMOD::Result SineCreate(FMOD::DSPState* state)
{
    return state->instance->getUserData(&state->pluginData);
}

FMOD::Result SineRead(FMOD::DSPState* state, float*, float* out, uint32_t length, int32_t, int32_t channels)
{
    Sine* sine = static_cast<Sine*>(state->pluginData);
    const double step = 2.0 * 3.14159265358979323846 * sine->frequency / sine->rate;
    for (uint32_t i = 0; i < length; ++i, ++sine->frame)
    {
        float value = static_cast<float>(sine->amplitude * std::sin(step * static_cast<double>(sine->frame)));
        for (int32_t c = 0; c < channels; ++c)
            out[i * static_cast<uint32_t>(channels) + static_cast<uint32_t>(c)] = value;
    }
    return FMOD::kResultOK;
}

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
                         "[--rate R] [--float] [--realtime]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    std::string wav;
    double seconds = 1.0;
    Sine sine;
    bool useFloat = false;
    bool realTime = false;
    for (int i = 1; i < argc; ++i)
    {
        std::string arg = argv[i];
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
        else if (arg == "--float")
            useFloat = true;
        else if (arg == "--realtime")
            realTime = true;
        else
            return Usage();
    }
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
    bool ok = Check(system->setSoftwareFormat(static_cast<int32_t>(sine.rate),
                                              useFloat ? FMOD::kSampleFormatFloat : FMOD::kSampleFormatPCM16, 0, 8, 0),
                    "System::setSoftwareFormat") &&
              Check(system->init(32, 0, nullptr), "System::init") &&
              Check(system->createDSP(&description, &dsp), "System::createDSP") &&
              Check(system->playDSP(FMOD::kChannelFree, dsp, false, nullptr), "System::playDSP");
    const uint64_t frames = static_cast<uint64_t>(std::llround(seconds * sine.rate));
    uint32_t block = 0;
    system->getDSPBufferSize(&block, nullptr);
    auto clock = [system]()
    {
        uint32_t high = 0, low = 0;
        system->getDSPClock(&high, &low);
        return (static_cast<uint64_t>(high) << 32) | low;
    };
    while (ok && clock() + (realTime ? 0 : block) <= frames)
    {
        ok = Check(system->update(), "System::update");
        if (realTime)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Offline, the last part block makes the length exact.
    if (ok && !realTime && clock() < frames)
        ok = Check(FMODKitStep(system, static_cast<uint32_t>(frames - clock())), "step");
    if (ok)
        std::printf("%s: %llu frames\n", FMODKitOutputPath(system).c_str(), static_cast<unsigned long long>(clock()));
    if (dsp != nullptr)
        dsp->release();
    system->release();
    return ok ? 0 : 1;
}
