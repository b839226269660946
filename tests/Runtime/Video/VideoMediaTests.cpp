// The video media interface: how paths are classified, the description
// record's defaults and accessors, and the time conversions every back end
// shares.

#include <gtest/gtest.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Video/Platform/WindowsVideoMedia.h"
#include "Runtime/Video/VideoMedia.h"

namespace
{
// The extension is compared without regard to case and with the query cut off, and it wins over
// the scheme: an http address ending in clip.webm?token=1 is WebM. Without an extension, http
// gives the platform kind, while a file address or a bare path stays by-path. The dot in a.b/clip
// belongs to the folder and is no extension.
TEST(VideoMediaKind, PathsAreClassifiedByExtensionThenScheme)
{
    struct Case
    {
        const char* path;
        VideoMediaKind kind;
        // Held apart from the kind because one does not follow from the other: a.mpeg is of the
        // unsupported kind yet counts as playable, while a.ogv has a kind of its own and does not.
        bool playable;
    };
    const Case cases[] = {
        {"x.MP4?a=1", kVideoMediaPlatform, true},
        {"movies/a.wmv", kVideoMediaPlatform, true},
        {"clip.webm", kVideoMediaWebM, true},
        {"clip.vp8", kVideoMediaWebM, true},
        {"data.resource", kVideoMediaWebM, true},
        {"a.mpeg", kVideoMediaUnsupported, true},
        {"a.ogv", kVideoMediaOggTheora, false},
        {"http://127.0.0.1:8/v", kVideoMediaPlatform, true},
        {"v", kVideoMediaByPath, false},
        {"videos/v", kVideoMediaByPath, false},
        {"file:///videos/v", kVideoMediaByPath, false},
        {"FILE:///videos/v.mp4", kVideoMediaPlatform, true},
        {"a.b/clip", kVideoMediaByPath, false},
        {"http://127.0.0.1:8/clip.webm?token=1", kVideoMediaWebM, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(GetVideoMediaKindForPath(c.path), c.kind);
        EXPECT_EQ(IsPlayableVideoPath(c.path), c.playable);
    }
}

TEST(VideoMediaKind, KindsWithoutABackEndCreateNothingAndThePlatformKindIsTheKitsBackEnd)
{
    for (VideoMediaKind kind : {kVideoMediaUnsupported, kVideoMediaOggTheora, kVideoMediaByPath})
        EXPECT_EQ(CreateVideoMedia(kind), nullptr) << kind;
    EXPECT_EQ(CreateAndOpenVideoMediaForPath("a.mov"), nullptr);
    // The platform kind is the media kit's back end.
    VideoMedia* platform = CreateVideoMedia(kVideoMediaPlatform);
    // The cast yields null for another class and for a null pointer alike, so this one check also
    // covers a failed creation.
    EXPECT_NE(dynamic_cast<WindowsVideoMedia*>(platform), nullptr);
    DestroyVideoMedia(platform);
}

TEST(VideoMediaInfo, ANewRecordAndItsAccessors)
{
    VideoMediaInfo info;
    // Starts at 0, a value other than the expected 1, so the check fails if the getter writes
    // nothing.
    float aspectX = 0, aspectY = 0;
    info.GetPixelAspectRatio(aspectX, aspectY);
    EXPECT_EQ(aspectX, 1.0f);
    EXPECT_EQ(aspectY, 1.0f);
    EXPECT_EQ(info.GetFrameRate(), 0.0f);
    EXPECT_EQ(info.GetFrameCount(), 0u);
    EXPECT_EQ(info.GetAlphaMode(), 0);
    EXPECT_EQ(info.GetAudioTrackCount(), 0);
    EXPECT_EQ(info.GetPixelFormat(), kVideoPixelFormatNone);
    EXPECT_EQ(info.GetFirstExtra(), 1);
    EXPECT_EQ(info.GetSecondExtra(), 2);
    int32_t x, y, w, h;
    info.GetDisplayRect(x, y, w, h);
    // Until a size is set the rectangle answers -1, which tells an unset rectangle from an empty
    // one.
    EXPECT_EQ(x, -1);
    EXPECT_EQ(h, -1);

    // Setting the size also sets the display rectangle to the whole frame, here 0, 0, 640, 360.
    info.SetSize(640, 360);
    info.GetDisplayRect(x, y, w, h);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);

    info.SetAudioTrackCount(3);
    info.SetAudioChannelCount(1, 2);
    info.SetAudioSampleRate(1, 48000);
    info.SetAudioLanguage(1, "en");
    // Shrinking from three tracks to one drops track 1 with its 2 channels, 48000 Hz and "en".
    // Growing to two again must not bring those values back.
    info.SetAudioTrackCount(1);
    info.SetAudioTrackCount(2);
    EXPECT_EQ(info.GetAudioChannelCount(1), 0) << "a surplus track was freed, the new one is fresh";
    EXPECT_EQ(info.GetAudioSampleRate(1), 0u);
    EXPECT_EQ(info.GetAudioLanguage(1), CoreString(""));
    // With two tracks, index 5 is out of range: the setter must change nothing and the getters
    // answer 0 or an empty string.
    info.SetAudioChannelCount(5, 6);
    EXPECT_EQ(info.GetAudioChannelCount(5), 0);
    EXPECT_EQ(info.GetAudioSampleRate(5), 0u);
    EXPECT_EQ(info.GetAudioLanguage(5), CoreString(""));
}

TEST(VideoMediaInfo, ACloneKeepsItsClassAndEveryProperty)
{
    WebMVideoMediaInfo info;
    info.SetSize(320, 240);
    // Must follow SetSize, which would reset the rectangle to 0, 0, 320, 240. It differs from the
    // full frame so that a clone that only copied the size would be noticed.
    info.SetDisplayRect(4, 5, 6, 7);
    info.SetFrameRate(29.97f);
    info.SetFrameCount(300);
    info.SetAlphaMode(kVideoAlphaSplit);
    info.SetAudioTrackCount(2);
    info.SetAudioChannelCount(1, 2);
    info.SetAudioSampleRate(1, 44100);
    info.SetAudioLanguage(1, "fr");
    {
        const VideoMediaInfo& source = info;
        // Cloned through a reference to the base class, so the WebM pixel format below shows that
        // the copy has the derived class and was not cut down to the base. The caller owns the
        // copy and deletes it under the label it was cloned with.
        VideoMediaInfo* copy = source.Clone(kMemVideo);
        EXPECT_EQ(copy->GetPixelFormat(), kVideoPixelFormatWebM);
        uint32_t width, height;
        copy->GetSize(width, height);
        EXPECT_EQ(width, 320u);
        int32_t x, y, w, h;
        copy->GetDisplayRect(x, y, w, h);
        EXPECT_EQ(x, 4);
        EXPECT_EQ(h, 7) << "the rectangle is copied after the size";
        EXPECT_EQ(copy->GetFrameRate(), 29.97f);
        EXPECT_EQ(copy->GetFrameCount(), 300u);
        EXPECT_TRUE(copy->HasAlpha());
        EXPECT_EQ(copy->GetAudioSampleRate(1), 44100u);
        EXPECT_EQ(copy->GetAudioLanguage(1), CoreString("fr"));
        ORVEX_DELETE(copy, kMemVideo);
    }
    WindowsVideoMediaInfo windows;
    VideoMediaInfo* copy = windows.Clone(kMemVideo);
    EXPECT_EQ(copy->GetPixelFormat(), kVideoPixelFormatPlatform);
    ORVEX_DELETE(copy, kMemVideo);
}

// A media that is never open: the shared rules over a fixed description.
class FixedMedia : public VideoMedia
{
public:
    using VideoMedia::Open;
    FixedMedia(float rate, uint64_t count)
    {
        m_Info.SetFrameRate(rate);
        m_Info.SetFrameCount(count);
    }
    const VideoMediaInfo* GetInfo() const override { return &m_Info; }
    void SetAudioTrackEnabled(uint16_t, bool) override {}
    bool TakeAudioSamples(uint16_t, dynamic_array<float>&) override { return false; }
    // Records the frame and reports failure, which is enough to see what SeekToTime passes on.
    bool SeekToFrame(int64_t frame) override
    {
        lastSeek = frame;
        return false;
    }
    const CoreString& GetPath() const override { return m_Path; }
    // The other forms of Open are expected to end in this one, so it keeps the arguments it
    // receives for the test to compare. It returns false because nothing is opened.
    bool Open(const char* path, uint64_t offset, uint64_t size, int32_t mode, const VideoMediaInfo*) override
    {
        m_Path = path;
        lastOffset = offset;
        lastSize = size;
        lastMode = mode;
        return false;
    }
    void Close() override {}
    bool DecodeRGBA(ImageReference&, VideoFrameInfo*) override { return false; }
    bool DecodePlanes(ImageReference*, ImageReference*, ImageReference*, VideoFrameInfo*) override { return false; }
    bool SkipFrames(int64_t) override { return false; }
    bool Rewind() override { return false; }

    // No expected value equals these starting values, so a call that never arrives cannot pass for
    // one that did.
    int64_t lastSeek = -1;
    uint64_t lastOffset = 99, lastSize = 99;
    int32_t lastMode = 0;

private:
    VideoMediaInfo m_Info;
    CoreString m_Path;
};

// Runs the base class's own operations over a description of 300 frames at 29.97 per second; the
// overrides only record what reaches them.
TEST(VideoMedia, TimesFramesAndTheForwardingOperations)
{
    FixedMedia media(29.97f, 300);
    // 1.0 s × 29.97 = 29.97, which rounds to frame 30; cutting off the fraction would give 29.
    // Back again, 30 / 29.97 = 1.001 s, so a time does not survive the round trip exactly.
    EXPECT_EQ(media.TimeToFrame(1.0), 30);
    EXPECT_NEAR(media.FrameToTime(30), 1.001, 1e-5);
    EXPECT_NEAR(media.GetDuration(), 300 / 29.97, 1e-4);
    // Both start with wrong values, so the call has to write each of them.
    uint64_t first = 9, last = 0;
    media.GetFrameRange(first, last);
    EXPECT_EQ(first, 0u);
    // The end of the range is the frame count, one past the last frame, 299.
    EXPECT_EQ(last, 300u);
    media.SeekToTime(2.0);
    // 2.0 × 29.97 = 59.94, rounded to frame 60 as in TimeToFrame.
    EXPECT_EQ(media.lastSeek, 60);
    media.Open("a.webm", "source.mov", 16, 32, kVideoMediaOpenRead, nullptr);
    EXPECT_EQ(media.lastOffset, 16u);
    EXPECT_EQ(media.lastSize, 32u);
    // The short form names no range and must pass offset 0 and size 0, replacing the 16 and 32
    // left by the call before.
    media.Open("b.webm", kVideoMediaOpenRead, nullptr);
    EXPECT_EQ(media.lastOffset, 0u);
    EXPECT_EQ(media.lastSize, 0u);
    EXPECT_EQ(media.lastMode, 'r');
    EXPECT_FALSE(media.IsAborted());
    // The request is kept as a flag that can be read back, even though this media was never
    // opened.
    media.RequestAbort();
    EXPECT_TRUE(media.IsAborted());
    EXPECT_TRUE(media.HasSeparatePlanes());
    EXPECT_FALSE(media.RendersToTexture());
}
} // namespace
