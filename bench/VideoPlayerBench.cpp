// The video player manager's frame for 64 players into render textures on
// the GPU-free device: UpdatePlayers (each player's playback asked for its
// due frame, the events' checks) and RenderTextureTargets (each player's
// aspect rule, matrices, clear and composite quad), with playbacks over a
// scripted media that always have a due frame (paused on a decoded frame).
// The floor is a loop that only asks each playback for its frame and
// records one composite quad. Nanoseconds per player per frame.
//
// The players share one target texture (the manager makes it active once);
// BM_ManagerFrame_DistinctTargets gives each its own, which costs one
// target switch per player.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Video/Playback/VideoPlayback.h"
#include "Runtime/Video/Player/VideoPlayer.h"
#include "Runtime/Video/Player/VideoPlayerManager.h"
#include "Runtime/Video/VideoClip.h"
#include "tests/Runtime/Video/ScriptedPlayerPlayback.h"

namespace
{
constexpr int kPlayers = 64;


// Counts the quads as the device records them.
class CountingDevice : public NullGfxDevice
{
public:
    void ImmediateEnd() override { ++quads; }
    int64_t quads = 0;
};

struct PlayerWorld
{
    PlayerWorld()
    {
        InitializeObjectModel(ObjectModelStartupOptions());
        SetGfxDeviceForCurrentThread(&device);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.npotRenderTextureSupport = 1;
        caps.maxRenderTextureSize = 4096;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        ScriptedPlaybacks().frames = 100;
        // The frame copied on the CPU, as the floor copies it.
        VideoPlayer::SetGpuConversionDefault(false);
        VideoPlayer::SetPlaybackOpeners(&OpenScriptedClip, &OpenScriptedUrl);
        VideoClip* clip = static_cast<VideoClip*>(
            Object::Produce(&VideoClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        RenderTexture* target = NewTarget();
        for (int i = 0; i < kPlayers; ++i)
            ownTargets.push_back(NewTarget());
        const char* const classes[] = {"Transform", "VideoPlayer", nullptr};
        for (int i = 0; i < kPlayers; ++i)
        {
            GameObject* object = CreateGameObject(CoreString("Video"), classes);
            VideoPlayer* player =
                static_cast<VideoPlayer*>(object->QueryComponentByType(VideoPlayer::GetTypeStatic()));
            player->SetPlayOnAwake(false);
            player->SetRenderMode(kVideoRenderTexture);
            player->SetTargetTexture(target);
            player->SetClip(clip);
            player->Prepare();
            // Two frames decoded: the paused playback keeps frame 0 due.
            player->GetPlayback()->ServiceOnDecodeThread();
            player->GetPlayback()->ServiceOnDecodeThread();
            players.push_back(player);
        }
        shared = target;
        GetVideoPlayerManager()->UpdatePlayers();
        int prepared = 0;
        for (VideoPlayer* player : players)
            prepared += player->IsPrepared() ? 1 : 0;
        std::printf("%d of %d players prepared\n", prepared, kPlayers);
    }
    static RenderTexture* NewTarget()
    {
        RenderTexture* target = static_cast<RenderTexture*>(
            Object::Produce(&RenderTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        target->Reset();
        target->SetWidth(64);
        target->SetHeight(32);
        target->Create();
        return target;
    }
    CountingDevice device;
    std::vector<VideoPlayer*> players;
    RenderTexture* shared = nullptr;
    std::vector<RenderTexture*> ownTargets;
};

PlayerWorld& World()
{
    static PlayerWorld* s_World = new PlayerWorld();
    return *s_World;
}

void BM_ManagerFrame(benchmark::State& state)
{
    PlayerWorld& world = World();
    VideoPlayerManager& manager = *GetVideoPlayerManager();
    for (auto _ : state)
    {
        manager.UpdatePlayers();
        manager.RenderTextureTargets();
    }
    benchmark::DoNotOptimize(world.device.quads);
    state.counters["ns/player"] = benchmark::Counter(double(state.iterations()) * kPlayers,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ManagerFrame)->Unit(benchmark::kMicrosecond);

void BM_ManagerFrame_DistinctTargets(benchmark::State& state)
{
    PlayerWorld& world = World();
    VideoPlayerManager& manager = *GetVideoPlayerManager();
    for (int i = 0; i < kPlayers; ++i)
        world.players[size_t(i)]->SetTargetTexture(world.ownTargets[size_t(i)]);
    for (auto _ : state)
    {
        manager.UpdatePlayers();
        manager.RenderTextureTargets();
    }
    for (VideoPlayer* player : world.players)
        player->SetTargetTexture(world.shared);
    benchmark::DoNotOptimize(world.device.quads);
    state.counters["ns/player"] = benchmark::Counter(double(state.iterations()) * kPlayers,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ManagerFrame_DistinctTargets)->Unit(benchmark::kMicrosecond);

void BM_ManagerFrame_Floor(benchmark::State& state)
{
    PlayerWorld& world = World();
    GfxDevice& device = world.device;
    for (auto _ : state)
    {
        for (VideoPlayer* player : world.players)
        {
            int64_t frame = -1;
            player->GetPlayback()->PresentAtClock(static_cast<Texture2D*>(player->GetOutputTexture()), frame);
            device.ImmediateBegin(2, 0);
            device.ImmediateVertex(0.0f, 0.0f, 0.0f);
            device.ImmediateVertex(0.0f, 1.0f, 0.0f);
            device.ImmediateVertex(1.0f, 1.0f, 0.0f);
            device.ImmediateVertex(1.0f, 0.0f, 0.0f);
            device.ImmediateEnd();
        }
    }
    benchmark::DoNotOptimize(world.device.quads);
    state.counters["ns/player"] = benchmark::Counter(double(state.iterations()) * kPlayers,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ManagerFrame_Floor)->Unit(benchmark::kMicrosecond);
} // namespace
