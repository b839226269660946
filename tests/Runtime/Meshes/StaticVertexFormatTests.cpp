/*
 * Checks the path from a channel mask to the vertex declaration and streams a draw uses. Static
 * records get shared formats from a manager that keeps one per layout; a format merges its own
 * layout with an extra layout and default streams, caches the result per request, and asks the
 * current thread's device only on a miss. The device here returns declarations that are really
 * copies of the merged layout, so tests can read them back. The last tests cover the buffers of a
 * mesh: when one is updated in place or replaced, and when the last reference frees them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestGfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Meshes/MeshVertexFormatManager.h"
#include "Runtime/Meshes/VertexData.h"
#include "Support/EngineFixture.h"

namespace
{
// Bit i of the mask stands for channel i. From bit 0 the order is position, normal, colour,
// texture coordinates 0 to 3 and tangent, so 0x09 is position with texture coordinate 0 and 0x80
// is the tangent.
VertexChannelsInfo DefaultLayout(uint32_t channelMask)
{
    VertexChannelsInfo layout;
    VertexData::CalculateStreamLayout(channelMask, kDefaultChannelFormats, layout.channels);
    return layout;
}

// A dimension of 0 marks the channel as absent, whatever its other fields hold.
ChannelInfo Channel(uint8_t stream, uint8_t offset, uint8_t format, uint8_t dimension)
{
    ChannelInfo channel;
    channel.stream = stream;
    channel.offset = offset;
    channel.format = format;
    channel.dimension = dimension;
    return channel;
}

// As the drawing modules declare them before main.
StaticVertexFormat s_Sprites(0x0D);
// Repeats the mask of s_Sprites, so both records must end up pointing at the same format.
StaticVertexFormat s_Text(0x0D);
StaticVertexFormat s_Lit(0x0F);
StaticVertexFormat s_Shader(0x9F);
StaticVertexFormat s_Normals(0x02);

// The null checks hold only while nothing earlier in the process has initialized the records. The
// count covers every record declared in the executable, so another static declaration changes it.
TEST(StaticVertexFormatTest, RecordsAreNullUntilInitializedThenShareOneFormatPerMask)
{
    ASSERT_EQ(GetStaticVertexFormatCount(), 5u);
    EXPECT_EQ(s_Sprites.format, nullptr);
    EXPECT_EQ(s_Shader.format, nullptr);

    InitializeStaticVertexFormats();
    ASSERT_NE(s_Sprites.format, nullptr);
    EXPECT_EQ(s_Sprites.format, s_Text.format);
    EXPECT_NE(s_Lit.format, s_Sprites.format);
    EXPECT_EQ(s_Shader.format->GetChannelMask(), 0x9Fu);
    EXPECT_EQ(s_Normals.format->GetChannelMask(), 0x02u);
    // The records draw from the global manager, so a mesh with the same layout gets the very same
    // pointer.
    EXPECT_EQ(s_Sprites.format, GetMeshVertexFormatManager().GetVertexFormat(DefaultLayout(0x0D)));

    // Initializing again hands out the same shared formats.
    VertexFormat* first = s_Shader.format;
    InitializeStaticVertexFormats();
    EXPECT_EQ(s_Shader.format, first);
}

// Each offset is the sum of the sizes before it: position 12 bytes, normal 12, colour 4 (one byte
// per component), two texture coordinates of 8 each, which puts the tangent at 44. Absent channels
// take no room and stay zero.
TEST(StaticVertexFormatTest, DefaultLayoutPacksPresentChannelsInOrder)
{
    struct Row
    {
        uint32_t channel;
        ChannelInfo expected;
    };
    // Position, normal, colour, texture coordinates 0 and 1, tangent.
    const Row rows[] = {{kVertexChannelPosition, Channel(0, 0, kVertexFormatFloat, 3)},
                        {kVertexChannelNormal, Channel(0, 12, kVertexFormatFloat, 3)},
                        {kVertexChannelColor, Channel(0, 24, kVertexFormatColor, 4)},
                        {kVertexChannelTexCoord0, Channel(0, 28, kVertexFormatFloat, 2)},
                        {kVertexChannelTexCoord1, Channel(0, 36, kVertexFormatFloat, 2)},
                        {kVertexChannelTexCoord2, Channel(0, 0, 0, 0)},
                        {kVertexChannelTexCoord3, Channel(0, 0, 0, 0)},
                        {kVertexChannelTangent, Channel(0, 44, kVertexFormatFloat, 4)}};
    VertexChannelsInfo layout = DefaultLayout(0x9F);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.channel);
        EXPECT_EQ(layout.channels[row.channel], row.expected);
    }
    EXPECT_EQ(layout.GetChannelMask(), 0x9Fu);
    EXPECT_EQ(DefaultLayout(0).GetChannelMask(), 0u);
}

// The statement runs in a child process, so the records it adds never reach the count of five
// checked above. The loop makes one more declaration than the limit, which is enough however many
// records already exist.
TEST(StaticVertexFormatDeathTest, DeclaringBeyondTheListStopsTheProcess)
{
    EXPECT_EXIT(
        {
            for (uint32_t i = 0; i <= kMaxStaticVertexFormats; ++i)
                new StaticVertexFormat(1);
        },
        testing::ExitedWithCode(255), "Too many pre-declared vertex formats");
}

TEST(MeshVertexFormatManagerTest, OneFormatPerLayoutWithRunningIdentifiers)
{
    // A manager of its own, so identifiers start at 0 whatever the global one has handed out. They
    // follow the order of first requests, and repeated lookups use none up: the third layout gets
    // 2.
    MeshVertexFormatManager manager;
    VertexChannelsInfo a = DefaultLayout(0x09);
    VertexChannelsInfo b = a;
    // The packed offset is 12, right after the position. Moving it leaves the channel mask
    // unchanged, so a lookup by mask alone would wrongly merge the two.
    b.channels[kVertexChannelTexCoord0].offset = 16; // one offset apart
    VertexFormat* first = manager.GetVertexFormat(a);
    VertexFormat* second = manager.GetVertexFormat(b);
    EXPECT_EQ(first->GetIdentifier(), 0);
    EXPECT_EQ(second->GetIdentifier(), 1);
    EXPECT_EQ(manager.GetVertexFormat(a), first);
    EXPECT_EQ(manager.GetVertexFormat(b), second);
    EXPECT_EQ(manager.GetVertexFormat(DefaultLayout(0x01))->GetIdentifier(), 2);
    EXPECT_EQ(manager.GetFormatCount(), 3u);
    EXPECT_EQ(second->GetLayout(), b);
    EXPECT_EQ(first->GetChannelMask(), 0x09u);
}

TEST(MeshVertexFormatManagerTest, StreamCountFollowsTheHighestPresentStream)
{
    VertexChannelsInfo layout;
    EXPECT_EQ(VertexFormat(0, layout).GetStreamCount(), 1u) << "no channel";
    layout = DefaultLayout(0x0F);
    EXPECT_EQ(VertexFormat(0, layout).GetStreamCount(), 1u);
    // The count is the highest used stream plus one, so moving colour to stream 2 gives 3 although
    // no channel reads stream 1.
    layout.channels[kVertexChannelColor].stream = 2;
    EXPECT_EQ(VertexFormat(0, layout).GetStreamCount(), 3u);
    layout.channels[kVertexChannelColor].dimension = 0; // an absent channel's stream does not count
    EXPECT_EQ(VertexFormat(0, layout).GetStreamCount(), 1u);
}

// The device-level cache as a back end keeps it: the API object stands for the
// layout it was made from.
class RecordingDeclarationCache : public VertexDeclarationCache
{
public:
    // Clearing must happen here: once this destructor ends, virtual calls from the base no longer
    // reach the DestroyVertexDecl below.
    ~RecordingDeclarationCache() override { Clear(); }
    std::atomic<int32_t> created{0};

protected:
    VertexDeclaration* CreateVertexDecl(const VertexChannelsInfo& layout) override
    {
        ++created;
        // The handle is a heap copy of the layout under another type. LayoutOf relies on this when
        // it casts back.
        return reinterpret_cast<VertexDeclaration*>(ORVEX_NEW(VertexChannelsInfo, kMemGfxDevice, layout));
    }
    void DestroyVertexDecl(VertexDeclaration* declaration) override
    {
        // Cast back to the type that was allocated, with the same memory label as the allocation,
        // so the right destructor and size are used.
        ORVEX_DELETE(reinterpret_cast<VertexChannelsInfo*>(declaration), kMemGfxDevice);
    }
};

class DeclarationDevice : public gfxtest::TestGfxDevice
{
public:
    explicit DeclarationDevice(int32_t renderer) : TestGfxDevice(renderer) {}
    // The lock covers the log only, which several threads append to. The cache is entered without
    // it and has to handle concurrent calls itself.
    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& layout) override
    {
        {
            std::lock_guard<std::mutex> lock(m_LogLock);
            Log("GetVertexDeclaration(mask=%02x)", layout.GetChannelMask());
        }
        return cache.GetVertexDecl(layout);
    }
    // Owned by the device, so every declaration dies with it, and so does any layout reference
    // obtained through LayoutOf.
    RecordingDeclarationCache cache;

private:
    std::mutex m_LogLock;
};

// Valid only for declarations made by RecordingDeclarationCache. The reference points into the
// cached object and is not a copy.
const VertexChannelsInfo& LayoutOf(VertexDeclaration* declaration)
{
    return *reinterpret_cast<const VertexChannelsInfo*>(declaration);
}

// Linux renderers: Vulkan, then GL core. Each test also sets the device's
// channel mask, as a back end fills its capabilities.
class VertexDeclarationTest : public EngineFixture, public testing::WithParamInterface<int32_t>
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // Capabilities are global and SetDeviceChannels overwrites them, so they are copied first
        // and put back in TearDown; otherwise one test's mask would leak into the next.
        m_SavedCaps = GetGraphicsCaps();
        m_Device = std::make_unique<DeclarationDevice>(GetParam());
        SetGfxDeviceForCurrentThread(m_Device.get());
    }
    void TearDown() override
    {
        // Detached before the device is destroyed, so that the thread never holds a pointer to a
        // dead device.
        SetGfxDeviceForCurrentThread(nullptr);
        m_Device.reset();
        GetGraphicsCaps() = m_SavedCaps;
        EngineFixture::TearDown();
    }
    void SetDeviceChannels(uint32_t mask) { GetGraphicsCaps().vertexDeclarationChannels = mask; }
    // A format of its own per test: caches start empty.
    VertexFormat& Format(uint32_t mask)
    {
        // Held by pointer so that a reference returned earlier stays valid when the vector grows;
        // some tests use two formats at once.
        m_Formats.push_back(std::make_unique<VertexFormat>(0, DefaultLayout(mask)));
        return *m_Formats.back();
    }

    std::unique_ptr<DeclarationDevice> m_Device;
    GraphicsCaps m_SavedCaps;
    // Destroyed with the fixture, after TearDown has already removed the device.
    std::vector<std::unique_ptr<VertexFormat>> m_Formats;
};

INSTANTIATE_TEST_SUITE_P(LinuxRenderers, VertexDeclarationTest,
                         testing::Values(int32_t(kGfxRendererVulkan), int32_t(kGfxRendererOpenGLCore)));

TEST_P(VertexDeclarationTest, MissingTexCoordReusesTheLastLowerOne)
{
    SetDeviceChannels(0xFF);
    VertexFormat& format = Format(0x09); // position, texture coordinate 0
    const VertexChannelsInfo& layout =
        LayoutOf(format.GetVertexDeclaration(0x01 | 0x08 | 0x10 | 0x20, nullptr, false));
    // Texture coordinates 1 and 2 are requested but not in the format. They get the stream, offset
    // and format of coordinate 0, so they read the same bytes and no default stream is spent on
    // them.
    const ChannelInfo uv0 = format.GetLayout().channels[kVertexChannelTexCoord0];
    EXPECT_EQ(layout.channels[kVertexChannelTexCoord0], uv0);
    EXPECT_EQ(layout.channels[kVertexChannelTexCoord1], uv0);
    EXPECT_EQ(layout.channels[kVertexChannelTexCoord2], uv0);
    EXPECT_EQ(layout.channels[kVertexChannelTexCoord3], ChannelInfo()) << "not requested";
    EXPECT_EQ(layout.channels[kVertexChannelPosition], format.GetLayout().channels[kVertexChannelPosition]);
}

TEST_P(VertexDeclarationTest, LackingChannelsReadTheDefaultStreams)
{
    struct Case
    {
        // Selects how default normals and tangents are stored: as four-byte values at offsets 0
        // and 4, or as floats, where the three-float normal pushes the tangent to offset 12. The
        // colour default is the same either way.
        bool floatDefaults;
        uint32_t channel;
        ChannelInfo expected;
    };
    // Position and texture coordinate 0 in stream 0: the defaults take
    // stream 1 on, normal and tangent sharing one, in first-use order.
    const Case cases[] = {
        {false, kVertexChannelNormal, Channel(1, 0, kVertexFormatColor, 4)},
        {false, kVertexChannelTangent, Channel(1, 4, kVertexFormatColor, 4)},
        {false, kVertexChannelColor, Channel(2, 0, kVertexFormatColor, 4)},
        {false, kVertexChannelTexCoord0, Channel(0, 12, kVertexFormatFloat, 2)},
        {true, kVertexChannelNormal, Channel(1, 0, kVertexFormatFloat, 3)},
        {true, kVertexChannelTangent, Channel(1, 12, kVertexFormatFloat, 4)},
        {true, kVertexChannelColor, Channel(2, 0, kVertexFormatColor, 4)},
    };
    SetDeviceChannels(0xFF);
    VertexFormat& format = Format(0x09);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "float " << c.floatDefaults << " channel " << c.channel);
        // Requests position, normal, colour, texture coordinate 0 and tangent. The flag is part of
        // the cache key, so the two groups of rows read different declarations although they share
        // one format.
        const VertexChannelsInfo& layout = LayoutOf(format.GetVertexDeclaration(0x8F, nullptr, c.floatDefaults));
        EXPECT_EQ(layout.channels[c.channel], c.expected);
    }

    // A channel other than normal, tangent and colour reads offset 4 of the
    // colour stream; a device that does not accept a channel leaves it empty.
    VertexFormat& colourOnly = Format(0x04);
    const VertexChannelsInfo& other = LayoutOf(colourOnly.GetVertexDeclaration(0x05, nullptr, false));
    EXPECT_EQ(other.channels[kVertexChannelPosition], Channel(1, 4, kVertexFormatColor, 4));
    SetDeviceChannels(0x01);
    const VertexChannelsInfo& narrow = LayoutOf(Format(0x09).GetVertexDeclaration(0x8F, nullptr, false));
    EXPECT_EQ(narrow.channels[kVertexChannelNormal], ChannelInfo());
    EXPECT_EQ(narrow.channels[kVertexChannelColor], ChannelInfo());
    // Texture coordinate 0 stays although the device mask 0x01 lacks it, because the format
    // supplies it. The device mask only limits which lacking channels are filled from defaults.
    EXPECT_EQ(narrow.GetChannelMask(), 0x09u);
}

TEST_P(VertexDeclarationTest, ExtraLayoutTakesTheStreamsAfterTheFormatsAndOverrides)
{
    SetDeviceChannels(0xFF);
    VertexFormat& format = Format(0x0B); // position, normal, texture coordinate 0
    VertexChannelsInfo extra;
    // An extra layout numbers its streams from 0, and they are shifted by the format's stream
    // count, here 1. The normal therefore moves from stream 1 to 2, and it replaces the normal
    // that the format has in stream 0.
    extra.channels[kVertexChannelNormal] = Channel(1, 0, kVertexFormatFloat, 3);
    extra.channels[kVertexChannelTexCoord1] = Channel(0, 0, kVertexFormatFloat, 2);
    const VertexChannelsInfo& layout = LayoutOf(format.GetVertexDeclaration(0x1F, &extra, false));
    EXPECT_EQ(layout.channels[kVertexChannelNormal], Channel(2, 0, kVertexFormatFloat, 3));
    EXPECT_EQ(layout.channels[kVertexChannelTexCoord1], Channel(1, 0, kVertexFormatFloat, 2));
    EXPECT_EQ(layout.channels[kVertexChannelPosition], format.GetLayout().channels[kVertexChannelPosition]);
    // The format's stream 0, the extra's streams 1 and 2, then the defaults.
    EXPECT_EQ(layout.channels[kVertexChannelColor], Channel(3, 0, kVertexFormatColor, 4));
}

TEST_P(VertexDeclarationTest, RequestsShareAnEntryUnlessTheyDifferInCoveredChannels)
{
    // The covered channels are the device's 0x01, the format's 0x09 and 0x78 for the texture
    // coordinates, together 0x79. A request of 0x0F is cut to 0x09 and so finds the entry made for
    // 0x09.
    SetDeviceChannels(0x01);
    VertexFormat& format = Format(0x09);
    VertexDeclaration* plain = format.GetVertexDeclaration(0x09, nullptr, false);
    // Normal and colour: neither the device, the format nor 0x78 covers them.
    EXPECT_EQ(format.GetVertexDeclaration(0x0F, nullptr, false), plain);
    EXPECT_EQ(format.GetCachedDeclarationCount(), 1u);
    EXPECT_EQ(std::count_if(m_Device->log.begin(), m_Device->log.end(),
                            [](const std::string& line) { return line.rfind("GetVertexDeclaration(", 0) == 0; }),
              1)
        << "the device is asked on a miss only";

    // A texture coordinate the format lacks, the float flag and an extra
    // layout's mask each make a new entry.
    VertexChannelsInfo extra;
    extra.channels[kVertexChannelTexCoord1] = Channel(0, 0, kVertexFormatFloat, 2);
    // Adds texture coordinate 1, which is always covered, so this is a new key even though its
    // data will be shared with coordinate 0.
    format.GetVertexDeclaration(0x19, nullptr, false);
    format.GetVertexDeclaration(0x09, nullptr, true);
    format.GetVertexDeclaration(0x19, &extra, false);
    EXPECT_EQ(format.GetCachedDeclarationCount(), 4u);
    // The extra layout's mask, 0x10, fills the upper 32 bits; bit 24 holds the float flag; the low
    // bits hold the request cut to the covered channels, where 0x19 passes whole.
    EXPECT_EQ(format.GetDeclarationKey(0x19, &extra, true, 0x01), (uint64_t(0x10) << 32) | 0x01000019u);
}

// Threads that miss on the same key at the same time must agree on one declaration: the cache may
// not grow past one entry per key, and all callers must receive the same pointer.
TEST_P(VertexDeclarationTest, EightThreadsAskingNewKeysLeaveOneEntryPerKey)
{
    SetDeviceChannels(0xFF);
    VertexFormat& format = Format(0x01);
    constexpr uint32_t kThreads = 8;
    // Key k: position with channels 1-5 from its low bits, float defaults
    // from bit 5.
    constexpr uint32_t kKeys = 64;
    // For example, key 37 has the low bits 00101, which become 0x0A after the shift and 0x0B with
    // position added: position, normal and texture coordinate 0, with float defaults since bit 5
    // is set. The device accepts all channels, so no bit is cut away and the 64 keys stay
    // distinct.
    auto Request = [](uint32_t k) { return (k & 0x1Fu) << 1 | 1u; };
    auto FloatDefaults = [](uint32_t k) { return (k & 0x20u) != 0; };
    // Sized in full before the threads start, and each thread writes only its own row, so the
    // results need no lock.
    std::vector<std::vector<VertexDeclaration*>> seen(kThreads, std::vector<VertexDeclaration*>(kKeys));
    std::atomic<uint32_t> ready{0};
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                // The current device is set per thread, so each worker has to install it before
                // asking for a declaration and clear it before ending.
                SetGfxDeviceForCurrentThread(m_Device.get());
                std::vector<uint32_t> order(kKeys);
                for (uint32_t k = 0; k < kKeys; ++k)
                    order[k] = k;
                // The seed is the thread's index: every thread walks the keys in its own order,
                // yet that order repeats from run to run.
                std::shuffle(order.begin(), order.end(), std::mt19937(t));
                ++ready;
                // Spins until all threads have arrived, so that their first requests overlap
                // instead of running one after another.
                while (ready.load() < kThreads)
                {
                }
                for (uint32_t k : order)
                    seen[t][k] = format.GetVertexDeclaration(Request(k), nullptr, FloatDefaults(k));
                SetGfxDeviceForCurrentThread(nullptr);
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Read only after all threads are joined, so no insertion is still under way.
    EXPECT_EQ(format.GetCachedDeclarationCount(), kKeys);
    for (uint32_t k = 0; k < kKeys; ++k)
    {
        for (uint32_t t = 1; t < kThreads; ++t)
            ASSERT_EQ(seen[t][k], seen[0][k]) << "key " << k;
        EXPECT_EQ(format.GetVertexDeclaration(Request(k), nullptr, FloatDefaults(k)), seen[0][k]);
    }
}

// The declaration picks stream numbers and AddDefaultVertexStreams binds buffers in two separate
// steps. Both must count the defaults in the same order, or a channel would read another channel's
// buffer.
TEST_P(VertexDeclarationTest, DefaultStreamsMatchTheDeclarationsStreams)
{
    SetDeviceChannels(0xFF);
    VertexFormat& format = Format(0x09);
    // Texture coordinate 1 shares texture coordinate 0's data: no stream.
    const uint32_t requested = 0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x80;
    const VertexChannelsInfo& layout = LayoutOf(format.GetVertexDeclaration(requested, nullptr, false));
    VertexStreamSource streams[kMaxVertexStreamSources];
    // The format's own stream: 12 bytes of position plus 8 of texture coordinate 0.
    streams[0].stride = 20;
    // Appends after the one stream already present and returns the new total, so 3 means two were
    // added.
    const uint32_t count = AddDefaultVertexStreams(*m_Device, streams, 1, 6, requested, format.GetChannelMask());
    ASSERT_EQ(count, 3u) << "one stream for normal and tangent, one for colour";
    const DefaultVertexBuffer bytes = m_Device->GetDefaultVertexBuffer(1, 6);
    const DefaultVertexBuffer colours = m_Device->GetDefaultVertexBuffer(0, 6);
    // Looked up through the declaration's stream number rather than a fixed index, which ties the
    // two steps together.
    EXPECT_EQ(streams[layout.channels[kVertexChannelNormal].stream].buffer, bytes.buffer);
    EXPECT_EQ(streams[layout.channels[kVertexChannelTangent].stream].buffer, bytes.buffer);
    EXPECT_EQ(streams[layout.channels[kVertexChannelColor].stream].buffer, colours.buffer);
    EXPECT_EQ(streams[2].stride, colours.stride);
    EXPECT_NE(bytes.buffer, nullptr);

    // Without colour, a shared texture coordinate must not take the stream
    // the declaration gives the tangent.
    const uint32_t tangentOnly = 0x01 | 0x08 | 0x10 | 0x80;
    const VertexChannelsInfo& tangentLayout = LayoutOf(format.GetVertexDeclaration(tangentOnly, nullptr, false));
    ASSERT_EQ(AddDefaultVertexStreams(*m_Device, streams, 1, 6, tangentOnly, format.GetChannelMask()), 2u);
    EXPECT_EQ(streams[tangentLayout.channels[kVertexChannelTangent].stream].buffer, bytes.buffer);

    // With only position accepted, no lacking channel gets a default, and the total stays at the
    // format's one stream.
    SetDeviceChannels(0x01);
    EXPECT_EQ(AddDefaultVertexStreams(*m_Device, streams, 1, 6, requested, format.GetChannelMask()), 1u);
}

class MeshBuffersTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        SetGfxDeviceForCurrentThread(&m_Device);
    }
    void TearDown() override
    {
        SetGfxDeviceForCurrentThread(nullptr);
        EngineFixture::TearDown();
    }
    // Sets only size and usage; the other fields keep their defaults, so two descriptions differ
    // in nothing else.
    static GfxBufferDesc Desc(int32_t size, int32_t usage)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.usage = usage;
        return desc;
    }
    gfxtest::TestGfxDevice m_Device;
};

// Updating in place needs three things at once: an equal description, a usage other than static,
// and a buffer that is not lost. Failing any of them means deleting the old buffer and creating a
// new one.
TEST_F(MeshBuffersTest, UpdatesOnlyAnEqualLiveDynamicBuffer)
{
    struct Case
    {
        const char* name;
        GfxBufferDesc first;
        GfxBufferDesc second;
        bool lost;
        bool updated;
    };
    const Case cases[] = {
        {"dynamic", Desc(16, 1), Desc(16, 1), false, true},
        {"stream", Desc(16, 2), Desc(16, 2), false, true},
        {"static", Desc(16, 0), Desc(16, 0), false, false},
        {"other size", Desc(16, 1), Desc(32, 1), false, false},
        {"lost", Desc(16, 1), Desc(16, 1), true, false},
    };
    // As large as the biggest size among the cases, so no upload reads past its end.
    const uint8_t data[32] = {1, 2, 3};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        GfxBuffer* buffer = nullptr;
        // A null pointer makes this first call create the buffer and store it through the
        // reference.
        MeshBuffers::UpdateOrCreateBuffer(buffer, c.first, data);
        ASSERT_NE(buffer, nullptr);
        static_cast<gfxtest::TestGfxBuffer*>(buffer)->lost = c.lost;
        GfxBuffer* before = buffer;
        // Drops the entry of the first creation, so the log holds only what the second call did.
        m_Device.log.clear();
        MeshBuffers::UpdateOrCreateBuffer(buffer, c.second, data);
        if (c.updated)
        {
            EXPECT_EQ(buffer, before);
            ASSERT_EQ(m_Device.log.size(), 1u);
            EXPECT_EQ(m_Device.log[0].rfind("UpdateBuffer(", 0), 0u);
        }
        else
        {
            // Judged by the log and not by comparing pointers, since a new buffer may land at the
            // address just freed.
            ASSERT_EQ(m_Device.log.size(), 2u);
            EXPECT_EQ(m_Device.log[0].rfind("DeleteBuffer(", 0), 0u);
            EXPECT_EQ(m_Device.log[1].rfind("CreateBuffer(size=" + std::to_string(c.second.size), 0), 0u);
        }
        m_Device.DeleteBuffer(buffer);
    }
}

TEST_F(MeshBuffersTest, ReleasingClearsTheSlotsAndTheLastReferenceReleasesAll)
{
    // Starts with one reference, which belongs to the test.
    MeshBuffers* buffers = ORVEX_NEW(MeshBuffers, kMemVertexData, kMemVertexData);
    EXPECT_EQ(buffers->refCount, 1);
    MeshBuffers::UpdateOrCreateBuffer(buffers->indexBuffer, Desc(8, 0), nullptr);
    for (uint32_t slot = 0; slot < kMeshVertexBufferSlots; ++slot)
    {
        MeshBuffers::UpdateOrCreateBuffer(buffers->vertexBuffers[slot].buffer, Desc(12, 0), nullptr);
        buffers->vertexBuffers[slot].stride = 12;
    }
    buffers->format = GetMeshVertexFormatManager().GetVertexFormat(DefaultLayout(0x01));

    // Frees a single slot and zeroes its stride, leaving its neighbours alone. The final release
    // must then skip this slot, so its buffer is not deleted twice.
    buffers->ReleaseVertexBuffer(2);
    EXPECT_EQ(buffers->vertexBuffers[2].buffer, nullptr);
    EXPECT_EQ(buffers->vertexBuffers[2].stride, 0u);
    EXPECT_NE(buffers->vertexBuffers[1].buffer, nullptr);

    buffers->AddRef();
    // Cleared after slot 2 was released, so that deletion is not part of the list compared at the
    // end.
    m_Device.log.clear();
    m_Device.ReleaseRefCountedObject(buffers);
    EXPECT_TRUE(m_Device.log.empty()) << "a reference remains";
    // The count goes from 2 to 1 on the first release and to 0 here, which frees the index buffer,
    // then the three remaining vertex buffers, and the object itself. The pointer must not be used
    // after this line.
    m_Device.ReleaseRefCountedObject(buffers);
    const std::vector<std::string> deleted = {"DeleteBuffer(size=8)", "DeleteBuffer(size=12)",
                                              "DeleteBuffer(size=12)", "DeleteBuffer(size=12)"};
    EXPECT_EQ(m_Device.log, deleted);
}
} // namespace
