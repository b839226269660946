// The video clip asset: its script-facing values, its stored form (native,
// byte-swapped and through the converting reader, with older data that
// lacks fields) and the warning for stored values that make no sense.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Video/VideoClip.h"
#include "Runtime/Video/VideoMedia.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"

namespace
{
// Owns the clips a test makes: NewClip records each one, and TearDown destroys them all, so a test
// holds plain references and must not destroy a clip itself.
class VideoClipTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        // The clips are destroyed before the base fixture's teardown, while what it set up for
        // them still stands.
        for (Object* clip : m_Clips)
            DestroyAndFreeObject(clip);
        m_Clips.clear();
        EngineFixture::TearDown();
    }
    // The clip is only produced and registered. It is not awakened, so a test starts from the
    // values the class itself gives a new clip.
    VideoClip& NewClip()
    {
        VideoClip* clip = static_cast<VideoClip*>(
            Object::Produce(&VideoClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Clips.push_back(clip);
        return *clip;
    }
    // Each call makes another clip with the same values. The audio lists differ in length on
    // purpose: two channel counts and two languages but one sample rate, so track 1 has no stored
    // rate.
    VideoClip& FilledClip()
    {
        VideoClip& clip = NewClip();
        clip.SetName("intro");
        clip.m_OriginalPath = "Assets/intro.webm";
        clip.m_ProxyWidth = 640;
        clip.m_ProxyHeight = 360;
        clip.m_Width = 640;
        clip.m_Height = 360;
        clip.m_FrameRate = 29.97;
        clip.m_FrameCount = 300;
        clip.m_Format = kVideoMediaWebM;
        clip.m_AudioChannelCount.push_back(2);
        clip.m_AudioChannelCount.push_back(1);
        clip.m_AudioSampleRate.push_back(48000);
        clip.m_AudioLanguage.push_back(CoreString("en"));
        clip.m_AudioLanguage.push_back(CoreString("de"));
        clip.m_ExternalResources.m_Source = "sharedassets0.resource";
        clip.m_ExternalResources.m_Offset = 4096;
        clip.m_ExternalResources.m_Size = 123456;
        clip.m_HasSplitAlpha = true;
        return clip;
    }
    std::vector<Object*> m_Clips;
};

TEST_F(VideoClipTest, LengthTracksAndSizeAsScriptsReadThem)
{
    VideoClip& clip = FilledClip();
    // 300 frames at 29.97 frames per second last 300 / 29.97 = 10.01 seconds.
    EXPECT_NEAR(clip.GetLength(), 10.01, 0.001);
    EXPECT_EQ(clip.GetWidth(), 640u);
    EXPECT_EQ(clip.GetAudioTrackCount(), 2);
    EXPECT_EQ(clip.GetAudioChannelCount(1), 1);
    EXPECT_EQ(clip.GetAudioSampleRate(1), 0u) << "the shorter list answers by its own length";
    EXPECT_EQ(clip.GetAudioLanguage(1), CoreString("de"));
    // Track 5 is past the end of both lists, so the getters are expected to answer an empty string
    // and 0.
    EXPECT_EQ(clip.GetAudioLanguage(5), CoreString(""));
    EXPECT_EQ(clip.GetAudioChannelCount(5), 0);
    // A rate of zero must give length 0 and not the infinity that 300 / 0.0 would yield.
    clip.m_FrameRate = 0.0;
    EXPECT_EQ(clip.GetLength(), 0.0);
}

// One clip is written once and read back in four ways: directly or matched against its type tree,
// each from native and from swapped bytes. The type tree also tells the swapper where each value
// begins and how wide it is.
TEST_F(VideoClipTest, TheStoredFormReadsBackThroughEveryReader)
{
    VideoClip& clip = FilledClip();
    const std::vector<uint8_t> native = fuzzobjects::Write(clip);
    TypeTree tree;
    GenerateTypeTreeForObject(clip, tree, 0);
    fuzzobjects::TreeSwapper swapper(native);
    ASSERT_TRUE(swapper.Run(tree));
    // If swapping changed nothing, the swapped cases below would only repeat the native ones.
    ASSERT_NE(swapper.Result(), native);

    struct Case
    {
        const char* name;
        bool matching;
        bool swapped;
    };
    const Case cases[] = {{"native", false, false}, {"swapped", false, true}, {"converting", true, false},
                          {"converting swapped", true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VideoClip& read = NewClip();
        const std::vector<uint8_t>& bytes = c.swapped ? swapper.Result() : native;
        if (c.matching)
            ASSERT_TRUE(fuzzobjects::ReadMatching(read, tree, bytes, c.swapped ? uint32_t(kTransferSwapBytes) : 0u));
        else
            ASSERT_TRUE(fuzzobjects::Read(read, bytes, c.swapped));
        // Writing the read clip again and comparing the bytes covers every field that is written,
        // without a check per field. The named checks after it show that the values also reach the
        // getters.
        EXPECT_EQ(fuzzobjects::Write(read), native);
        EXPECT_EQ(read.GetResourceOffset(), 4096u);
        EXPECT_EQ(read.GetAudioLanguage(0), CoreString("en"));
        EXPECT_TRUE(read.HasSplitAlpha());
    }
}

// The expected list is walked in step with the root's children, so a field that is missing, added,
// renamed or moved fails the test. Stored data is matched by these names, which is why Width and
// Height must stay without the prefix.
TEST_F(VideoClipTest, TheTypeTreeNamesTypesAndMetaFlags)
{
    TypeTree tree;
    GenerateTypeTreeForObject(NewClip(), tree, 0);
    struct Field
    {
        const char* name;
        const char* type;
        // Expected value of the lowest bit of the meta flag; the other bits are masked off in the
        // comparison.
        uint32_t meta;
    };
    const Field fields[] = {
        {"m_Name", "string", 1},
        {"m_OriginalPath", "string", 1},
        {"m_ProxyWidth", "unsigned int", 1},
        {"m_ProxyHeight", "unsigned int", 1},
        {"Width", "unsigned int", 1},
        {"Height", "unsigned int", 1},
        {"m_FrameRate", "double", 1},
        {"m_FrameCount", "UInt64", 1},
        {"m_Format", "int", 1},
        {"m_AudioChannelCount", "vector", 1},
        {"m_AudioSampleRate", "vector", 1},
        {"m_AudioLanguage", "vector", 1},
        {"m_ExternalResources", "StreamedResource", 0},
        {"m_HasSplitAlpha", "bool", 0},
    };
    TypeTreeIterator field = tree.Root().Children();
    for (const Field& expected : fields)
    {
        SCOPED_TRACE(expected.name);
        // Stops the test when the tree has fewer fields than the list, before the ended iterator
        // is read.
        ASSERT_FALSE(field.IsNull());
        EXPECT_STREQ(field.GetFieldName(), expected.name);
        EXPECT_STREQ(field.GetTypeName(), expected.type);
        EXPECT_EQ(field.GetNode().m_MetaFlag & 1u, expected.meta);
        field = field.Next();
    }
    // After the last expected field the iterator must be at its end, which catches a field
    // appended to the clip.
    EXPECT_TRUE(field.IsNull());
    const TypeTreeIterator path = tree.Root().FindByPath("m_OriginalPath");
    EXPECT_NE(path.GetNode().m_MetaFlag & kTypeTreeAlignBytesFlag, 0u);
    const TypeTreeIterator channels = tree.Root().FindByPath("m_AudioChannelCount");
    EXPECT_NE(channels.GetNode().m_MetaFlag & kTypeTreeAlignBytesFlag, 0u);
    // Goes from the vector to its first child and on to that child's second child, the node of the
    // element type. Channel counts are stored as 16-bit values.
    EXPECT_STREQ(channels.Children().Children().Next().GetTypeName(), "UInt16");
}

// Data of an older layout: the fields before the media kind was stored.
struct OlderClip
{
    CoreString name = CoreString("old");
    CoreString originalPath = CoreString("Assets/old.webm");
    uint32_t proxyWidth = 320, proxyHeight = 200, width = 320, height = 200;
    double rate = 25.0;
    uint64_t count = 50;
    StreamedResource resource;
    // Writes neither m_Format nor the three audio lists nor m_HasSplitAlpha. The names equal those
    // of the present layout, so the matching reader can still find the fields that are there.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(originalPath, "m_OriginalPath");
        transfer.Transfer(proxyWidth, "m_ProxyWidth");
        transfer.Transfer(proxyHeight, "m_ProxyHeight");
        transfer.Transfer(width, "Width");
        transfer.Transfer(height, "Height");
        transfer.Transfer(rate, "m_FrameRate");
        transfer.Transfer(count, "m_FrameCount");
        transfer.Transfer(resource, "m_ExternalResources");
    }
};

// A clip read without a stored format must answer the by-path kind, which leaves the choice to the
// resource path: level0.resource classifies as WebM. The height of 200 shows that the fields
// around the gap were still read.
TEST_F(VideoClipTest, DataWithoutTheFormatIsClassifiedByItsResourcePath)
{
    OlderClip old;
    old.resource.m_Source = "level0.resource";
    StoredObject stored(old, "VideoClip");
    VideoClip& clip = NewClip();
    stored.Read([&](TypeTreeMatchingReader& reader) { clip.TransferMatchingRead(reader); });
    EXPECT_EQ(clip.GetFormat(), kVideoMediaByPath);
    EXPECT_EQ(clip.GetHeight(), 200u);
    EXPECT_EQ(GetVideoMediaKindForPath(clip.GetResourcePath().c_str()), kVideoMediaWebM);
}

// Each case spoils at most one value of an otherwise sensible clip: the frame rate is not a number
// or infinite, or the offset is the largest 64-bit value. With the stored size of 123456, the end
// of that last range would wrap around to 123455.
TEST_F(VideoClipTest, InconsistentStoredValuesWarnOnceNamingTheClip)
{
    struct Case
    {
        double rate;
        uint64_t offset;
        int warnings;
    };
    const Case cases[] = {
        {25.0, 0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0, 1},
        {std::numeric_limits<double>::infinity(), 0, 1},
        {25.0, ~0ull, 1},
    };
    for (const Case& c : cases)
    {
        VideoClip& clip = FilledClip();
        clip.m_FrameRate = c.rate;
        clip.m_ExternalResources.m_Offset = c.offset;
        const std::vector<uint8_t> bytes = fuzzobjects::Write(clip);
        // The capture begins after the source clip was filled and written, so only messages from
        // the reading are counted.
        LogCapture log;
        VideoClip& read = NewClip();
        fuzzobjects::Read(read, bytes, false);
        // The reading clip is never given a name here, so 'intro' can only come from the stored
        // data; the name has to be read before the warning is made.
        EXPECT_EQ(log.Count("The video clip 'intro'"), c.warnings) << c.rate << " " << c.offset;
        // The total equals the count of warnings that name the clip, so no other message may
        // appear beside them.
        EXPECT_EQ(int(log.Logs().size()), c.warnings);
    }
}
} // namespace
