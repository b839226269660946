// The per-frame 3D update of 512 playing sources (each moved a little every
// frame: position and velocity, rolloff through the kit's callback, the
// four curves, the Doppler pitch, the reverb send, and the channel setters
// that hand them to the kit) beside the same arithmetic in a plain loop over
// arrays (the floor: distance, logarithmic rolloff, four one-key curves, the
// Doppler formula and the send in millibels), and the channel setters alone
// with values already computed (the share the update's rule fixes: every
// parameter handed to every channel each frame). Microseconds per frame.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"
#include "bench/AudioBenchSupport.h"

namespace
{
constexpr int kSources = 512;

struct SourceWorld
{
    SourceWorld()
    {
        manager = audiobench::StartStepModeAudio(2 * kSources, [] { InstallPlayerWiringEntry("playerloop"); });
        const char* const ears[] = {"Transform", "AudioListener", nullptr};
        CreateGameObject(CoreString("Ears"), ears);
        AudioClip* clip = static_cast<AudioClip*>(
            Object::Produce(&AudioClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        clip->Reset();
        clip->InitScriptClip("tone", 48000, 1, 48000, false);
        const char* const classes[] = {"Transform", "AudioSource", nullptr};
        for (int i = 0; i < kSources; ++i)
        {
            GameObject* object = CreateGameObjectWithFlags(CoreString("Source"), false, 0, classes);
            AudioSource* source = static_cast<AudioSource*>(object->QueryComponentByType(AudioSource::GetTypeStatic()));
            source->SetAudioClip(clip);
            source->SetLoop(true);
            source->SetSpatialBlend(1.0f);
            source->SetReverbZoneMix(0.5f);
            object->Activate();
            sources.push_back(source);
            transforms.push_back(static_cast<Transform*>(object->QueryTransform()));
        }
        manager->Update();
        int playing = 0;
        for (AudioSource* source : sources)
            playing += source->IsPlaying() ? 1 : 0;
        std::printf("%d of %d sources playing\n", playing, kSources);
    }
    AudioManager* manager = nullptr;
    std::vector<AudioSource*> sources;
    std::vector<Transform*> transforms;
};

SourceWorld& World()
{
    static SourceWorld* s_World = new SourceWorld();
    return *s_World;
}

Vector3f PositionOf(int i, int frame)
{
    return Vector3f(float(i % 32) + 0.01f * float(frame % 100), 0.0f, float(i / 32) + 1.0f);
}

void BM_SourceUpdate3D(benchmark::State& state)
{
    SourceWorld& world = World();
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        for (int i = 0; i < kSources; ++i)
        {
            world.transforms[size_t(i)]->SetPosition(PositionOf(i, frame));
            world.sources[size_t(i)]->Update3DAllChannels();
        }
    }
    state.SetItemsProcessed(state.iterations() * kSources);
}

// The share the update's rule fixes: the same setter calls on every
// source's channel with values already computed (3D attributes, pan level,
// spread, pan, reverb send, Doppler pitch, volume) and the group's
// audibility.
void BM_ChannelSettersAlone(benchmark::State& state)
{
    SourceWorld& world = World();
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        for (int i = 0; i < kSources; ++i)
        {
            AudioSource& source = *world.sources[size_t(i)];
            SoundChannelInstance* channel = source.GetChannel().GetInstance();
            if (channel == nullptr)
                continue;
            const Vector3f p = PositionOf(i, frame);
            const FMOD::Vector position{p.x, p.y, p.z}, velocity{0.6f, 0.0f, 0.0f};
            channel->set3DAttributes(&position, &velocity);
            channel->set3DPanLevel(1.0f);
            channel->set3DSpread(0.0f);
            channel->setPan(0.0f);
            FMOD::ReverbChannelProperties properties = {};
            channel->getReverbProperties(&properties);
            properties.room = -602;
            channel->setReverbProperties(&properties);
            channel->SetDopplerPitch(0.999f);
            source.GetDryGroup()->setAudibilityFactor(1.0f);
            channel->SetVolume(1.0f);
        }
    }
    state.SetItemsProcessed(state.iterations() * kSources);
}

// The same arithmetic over arrays.
void BM_PlainArithmetic(benchmark::State& state)
{
    std::vector<Vector3f> last(kSources, Vector3f(0, 0, 0));
    std::vector<float> gain(kSources), blend(kSources), spread(kSources), pitch(kSources);
    std::vector<int32_t> send(kSources);
    const float curves[4] = {1.0f, 1.0f, 0.0f, 0.5f};
    const Vector3f listener(0, 0, 0), listenerVelocity(0, 0, 0);
    const double inverseDelta = 60.0;
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        for (int i = 0; i < kSources; ++i)
        {
            const Vector3f p = PositionOf(i, frame);
            const double vx = (double(p.x) - last[size_t(i)].x) * inverseDelta,
                         vy = (double(p.y) - last[size_t(i)].y) * inverseDelta,
                         vz = (double(p.z) - last[size_t(i)].z) * inverseDelta;
            const double dx = double(p.x) - listener.x, dy = double(p.y) - listener.y, dz = double(p.z) - listener.z;
            const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
            const float rolloff = float(1.0 / std::max(d, 0.000001));
            gain[size_t(i)] = std::min(std::max(rolloff, 0.0f), 1.0f) * curves[0];
            blend[size_t(i)] = curves[1];
            spread[size_t(i)] = curves[3] * 360.0f;
            send[size_t(i)] = int32_t(2000.0f * std::log10(curves[2] > 0.0f ? curves[2] : 0.5f));
            const double v = d > 0.0 ? (dx * (vx - listenerVelocity.x) + dy * (vy - listenerVelocity.y) +
                                        dz * (vz - listenerVelocity.z)) /
                                           d
                                     : 0.0;
            const double p0 = std::max((340.0 - v) / 340.0, 0.000001);
            pitch[size_t(i)] = float(p0 * blend[size_t(i)] + (1.0 - blend[size_t(i)]));
            last[size_t(i)] = p;
        }
        benchmark::DoNotOptimize(pitch.data());
        benchmark::DoNotOptimize(send.data());
    }
    state.SetItemsProcessed(state.iterations() * kSources);
}
} // namespace

BENCHMARK(BM_SourceUpdate3D)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChannelSettersAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainArithmetic)->Unit(benchmark::kMicrosecond);
