#include "Runtime/Video/Player/VideoPlayerManager.h"

#include <algorithm>
#include <optional>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Video/Playback/VideoPlayback.h"
#include "Runtime/Video/Player/VideoPlayer.h"

namespace
{
VideoPlayerManager* s_Manager = nullptr;

bool Contains(const dynamic_array<VideoPlayer*>& players, const VideoPlayer* player)
{
    return std::find(players.begin(), players.end(), player) != players.end();
}

void Erase(dynamic_array<VideoPlayer*>& players, const VideoPlayer* player)
{
    auto it = std::find(players.begin(), players.end(), player);
    if (it != players.end())
        players.erase(it);
}
} // namespace

VideoPlayerManager* GetVideoPlayerManager()
{
    return s_Manager;
}

VideoPlayerManager::VideoPlayerManager() : m_Active(kMemVideo), m_Paused(kMemVideo)
{
    s_Manager = this;
}

VideoPlayerManager::~VideoPlayerManager()
{
    if (s_Manager == this)
        s_Manager = nullptr;
}

void VideoPlayerManager::Add(VideoPlayer& player)
{
    if (!Contains(m_Active, &player))
        m_Active.push_back(&player);
}

void VideoPlayerManager::Remove(VideoPlayer& player)
{
    auto it = std::find(m_Active.begin(), m_Active.end(), &player);
    if (it != m_Active.end())
    {
        const ptrdiff_t index = it - m_Active.begin();
        m_Active.erase(it);
        // The walk's next player moved down by one.
        if (m_Walking && index <= m_Walk)
            --m_Walk;
    }
    Erase(m_Paused, &player);
}

void VideoPlayerManager::UpdatePlayers()
{
    // An event handler may add or remove players: Remove moves the walk's
    // place back over a player that left before it.
    m_Walking = true;
    for (m_Walk = 0; m_Walk < ptrdiff_t(m_Active.size()); ++m_Walk)
        m_Active[size_t(m_Walk)]->Update();
    m_Walking = false;
}

void VideoPlayerManager::RenderTextureTargets()
{
    // The active target and the matrices are saved once, at the first player
    // that draws, and put back after the last, as each player's own draw
    // would leave them; in between, each player only makes its texture
    // active. A frame without such a player touches neither.
    GfxDevice* device = GetGfxDevicePointer();
    if (device == nullptr)
        return;
    RenderTexture* previous = nullptr;
    // The texture this walk made active: a player drawing into the same
    // one as the player before it draws without switching again.
    RenderTexture* active = nullptr;
    {
        std::optional<GfxDeviceMatricesScope> matrices;
        m_Walking = true;
        for (m_Walk = 0; m_Walk < ptrdiff_t(m_Active.size()); ++m_Walk)
        {
            VideoPlayer* player = m_Active[size_t(m_Walk)];
            if (player->GetRenderMode() != kVideoRenderTexture || player->GetPlayback() == nullptr)
                continue;
            RenderTexture* target = player->GetTargetTexture();
            if (target == nullptr)
                continue;
            const bool first = !matrices.has_value();
            if (first)
            {
                previous = GetActiveRenderTexture();
                matrices.emplace(*device);
            }
            if (target != active)
            {
                RenderTexture::SetActive(target);
                active = target;
            }
            if (first)
                LoadFullScreenOrthoMatrix(-1.0f, 100.0f, *device);
            player->DrawIntoActiveTexture(*target);
        }
        m_Walking = false;
        if (!matrices.has_value())
            return;
    }
    RenderTexture::SetActive(previous);
}

void VideoPlayerManager::SetPause(bool paused)
{
    VideoPlaybackManager* playbacks = GetVideoPlaybackManager();
    if (paused)
    {
        for (VideoPlayer* player : m_Active)
        {
            if (!player->IsPlaying())
                continue;
            player->Pause();
            if (player->IsAddedToManager() && !Contains(m_Paused, player))
                m_Paused.push_back(player);
        }
        if (playbacks != nullptr)
            playbacks->SetApplicationPaused(true);
        return;
    }
    dynamic_array<VideoPlayer*> players(m_Paused);
    m_Paused.clear();
    for (VideoPlayer* player : players)
    {
        if (!player->IsPlaying())
            player->Play();
    }
    // Play may have made or deleted the playback manager.
    if ((playbacks = GetVideoPlaybackManager()) != nullptr)
    {
        playbacks->SetApplicationPaused(false);
        playbacks->ResetClock();
    }
}

void VideoPlayerManager::AdvanceSharedClock()
{
    if (VideoPlaybackManager* playbacks = GetVideoPlaybackManager())
        playbacks->Update();
}
