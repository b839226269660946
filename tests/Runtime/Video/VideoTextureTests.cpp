#include <gtest/gtest.h>

#include "Runtime/Video/MoviePlayback.h"
#include "Runtime/Video/MovieTexture.h"
#include "Support/EngineFixture.h"

namespace
{
struct CountingChannel : MovieAudioChannel
{
    void Retain() override { ++references; }
    void Release() override { --references; }
    void SetLoop(bool value) override { loop = value; }
    int references = 0;
    bool loop = false;
};

TEST(MoviePlayback, TheChannelIsCountedAndTakesTheLoopFlag)
{
    CountingChannel first, second;
    {
        MoviePlayback playback;
        EXPECT_LT(playback.GetMovieTotalDuration(), 0.0) << "not known";
        playback.SetLoop(true);
        playback.SetAudioChannel(&first);
        EXPECT_EQ(first.references, 1);
        EXPECT_TRUE(first.loop);
        playback.SetAudioChannel(&second);
        EXPECT_EQ(first.references, 0);
        EXPECT_EQ(second.references, 1);
        playback.SetLoop(false);
        EXPECT_FALSE(second.loop);
        playback.SetAudioChannel(&second);
        EXPECT_EQ(second.references, 1) << "the same channel again";
    }
    EXPECT_EQ(second.references, 0) << "released with the playback";
}

class MovieTextureTest : public EngineFixture
{
};

TEST_F(MovieTextureTest, TheListOperationsReachEveryLiveMovie)
{
    EXPECT_EQ(MovieTexture::GetLiveCount(), 0);
    MovieTexture* playing = static_cast<MovieTexture*>(
        Object::Produce(&MovieTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    MovieTexture* idle = static_cast<MovieTexture*>(
        Object::Produce(&MovieTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(MovieTexture::GetLiveCount(), 2);
    EXPECT_FALSE(playing->ReadyToPlay());
    EXPECT_TRUE(playing->IsDerivedFrom(BaseVideoTexture::GetTypeStatic()));

    playing->Play();
    MovieTexture::PauseAll();
    EXPECT_FALSE(playing->IsPlaying());
    MovieTexture::ResumeAll();
    EXPECT_TRUE(playing->IsPlaying()) << "resumes what the list paused";
    EXPECT_FALSE(idle->IsPlaying()) << "and nothing else";
    MovieTexture::StopAll();
    EXPECT_FALSE(playing->IsPlaying());
    MovieTexture::ResumeAll();
    EXPECT_FALSE(playing->IsPlaying());

    CountingChannel channel;
    playing->SetLoop(true);
    playing->GetMoviePlayback().SetAudioChannel(&channel);
    EXPECT_TRUE(channel.loop);
    MovieTexture::ReleaseAll();
    EXPECT_EQ(channel.references, 0);

    DestroyAndFreeObject(playing);
    DestroyAndFreeObject(idle);
    EXPECT_EQ(MovieTexture::GetLiveCount(), 0);
}
} // namespace
