/*
 * Checks that a playback keeps a balanced reference on its audio channel and passes the loop flag
 * on, and that the operations over the list of live video textures reach the movies in it. The
 * channel double adds one on Retain and takes one off on Release, so its counter is what the
 * playback holds at that moment. Movies are loaded from generated Ogg bytes and stay in the list
 * until the test destroys them, which the live count of 0 at both ends confirms.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Video/Textures/MoviePlayback.h"
#include "Runtime/Video/Textures/MovieTexture.h"
#include "Support/EngineFixture.h"
#include "tools/ogg-writer/OggWriter.h"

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
        // Set while no channel is attached, so the flag has to be stored and handed over when the
        // first channel arrives.
        playback.SetLoop(true);
        playback.SetAudioChannel(&first);
        EXPECT_EQ(first.references, 1);
        EXPECT_TRUE(first.loop);
        playback.SetAudioChannel(&second);
        EXPECT_EQ(first.references, 0);
        EXPECT_EQ(second.references, 1);
        playback.SetLoop(false);
        EXPECT_FALSE(second.loop);
        // The count must stay at 1: neither 2 from a second Retain nor 0 from a Release without
        // one.
        playback.SetAudioChannel(&second);
        EXPECT_EQ(second.references, 1) << "the same channel again";
    }
    EXPECT_EQ(second.references, 0) << "released with the playback";
}

class MovieTextureTest : public EngineFixture
{
protected:
    MovieTexture* NewMovie(const std::vector<uint8_t>& bytes)
    {
        MovieTexture* movie = static_cast<MovieTexture*>(
            Object::Produce(&MovieTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // The bytes must be in place before AwakeAfterLoad, which makes the movie ready to play
        // from them.
        movie->GetMovieData().resize_uninitialized(bytes.size());
        std::memcpy(movie->GetMovieData().data(), bytes.data(), bytes.size());
        movie->AwakeAfterLoad(0);
        return movie;
    }
};

TEST_F(MovieTextureTest, TheListOperationsReachEveryLiveMovie)
{
    EXPECT_EQ(MovieTexture::GetLiveCount(), 0);
    OggWriterOptions options;
    options.width = 32;
    options.height = 32;
    options.frameCount = 2;
    const std::vector<uint8_t> bytes = WriteOgg(options);
    MovieTexture* playing = NewMovie(bytes);
    MovieTexture* idle = NewMovie(bytes);
    MovieTexture* last = NewMovie(bytes);
    ASSERT_NE(playing, nullptr);
    EXPECT_EQ(MovieTexture::GetLiveCount(), 3);
    EXPECT_TRUE(playing->IsReadyToPlay()) << "loaded from its own bytes";
    EXPECT_TRUE(playing->IsDerivedFrom(BaseVideoTexture::GetTypeStatic()));

    playing->Play();
    PauseVideoTextures();
    EXPECT_FALSE(playing->IsPlaying());
    MovieTexture::ResumeAll();
    EXPECT_TRUE(playing->IsPlaying()) << "resumes what the list paused";
    EXPECT_FALSE(idle->IsPlaying()) << "and nothing else";
    StopAndReloadVideoTextures();
    EXPECT_FALSE(playing->IsPlaying());
    // After a stop ResumeAll has nothing to restart, unlike after the pause above.
    MovieTexture::ResumeAll();
    EXPECT_FALSE(playing->IsPlaying());

    CountingChannel channel;
    playing->SetLoop(true);
    playing->GetMoviePlayback().SetAudioChannel(&channel);
    EXPECT_TRUE(channel.loop);
    MovieTexture::ReleaseAll();
    EXPECT_EQ(channel.references, 0);

    // A destroyed texture leaves the list; the others keep their order.
    DestroyAndFreeObject(idle);
    const dynamic_array<BaseVideoTexture*>& list = GetVideoTextureList();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], playing);
    EXPECT_EQ(list[1], last);
    DestroyAndFreeObject(playing);
    DestroyAndFreeObject(last);
    EXPECT_EQ(MovieTexture::GetLiveCount(), 0);
}
} // namespace
