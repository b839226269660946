/*
 * Checks how shader property names turn into integer identifiers: names built before the map
 * exists are queued until a replay interns them, later ones are interned at once, and equal texts
 * share one number. Built-in names take a tagged id from the device's table, ordinary ones the
 * next number of a counter. The first two tests handle the process-wide name state themselves,
 * while the rest run under the shader fixture and intern through its Id helper. Those cover the
 * way back from id to text, concurrent interning, lookup by 28-bit hash and the stored form.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <thread>

#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShadersWiring.h"
#include "ShaderTestSupport.h"

namespace
{
// As two modules would declare them, each with its own copy of "_MainTex".
FastPropertyName s_MainTexOfCameras("_MainTex");
FastPropertyName s_Flare("_FlareTexture");
FastPropertyName s_BuiltinMatrix("orvex_MatrixV");
FastPropertyName s_MainTexOfTerrain("_MainTex");
FastPropertyName s_NoName("<noninit>");
// The elements are constructed in place, so the replay can write a number into each array slot
// itself. With the five single names above they make the nine queued entries; the second
// "_MainTex" and "<noninit>" count too.
FastPropertyName s_Splats[4] = {FastPropertyName("_Splat0"), FastPropertyName("_Splat1"), FastPropertyName("_Splat2"),
                                FastPropertyName("_Splat3")};


// The whole life of the process's names in one test: static names are
// queued once per process.
TEST(FastPropertyNameTest, QueuedNamesAreUnsetUntilTheReplayAndThenShareIdentifiers)
{
    ASSERT_FALSE(HasShaderPropertyNameMap());
    EXPECT_EQ(GetPendingShaderPropertyNameCount(), 9u);
    EXPECT_FALSE(s_MainTexOfCameras.IsValid()) << "read before the replay";
    EXPECT_FALSE(s_Splats[3].IsValid());

    FastPropertyName::StaticInitialize();
    EXPECT_EQ(GetPendingShaderPropertyNameCount(), 0u);

    // "" is interned first, then the others count up in replay order.
    EXPECT_EQ(s_MainTexOfCameras.index, 1);
    EXPECT_EQ(s_Flare.index, 2);
    EXPECT_EQ(s_BuiltinMatrix.index, LookupBuiltinShaderPropertyName("orvex_MatrixV"));
    EXPECT_TRUE(IsMatrixBuiltinPropertyId(s_BuiltinMatrix.index));
    EXPECT_EQ(s_MainTexOfTerrain.index, s_MainTexOfCameras.index);
    EXPECT_EQ(s_NoName.index, -1);
    // "_MainTex" took 1 and "_FlareTexture" 2. The matrix name, the repeated "_MainTex" and
    // "<noninit>" used up no number, so the splats get 3 to 6 and the next new text gets 7.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s_Splats[i].index, 3 + i) << i;
    EXPECT_STREQ(s_Splats[2].GetName(), "_Splat2");
    EXPECT_STREQ(s_BuiltinMatrix.GetName(), "orvex_MatrixV") << "read back from the device's table";

    // Names made after the replay are interned at once.
    FastPropertyName empty("");
    EXPECT_EQ(empty.index, 0);
    FastPropertyName later("_Late");
    EXPECT_EQ(later.index, 7);
    // The two literals join into "_FlareTexture" at compile time. The lookup goes by text, so this
    // temporary gets 2 again and not the next free number, 8.
    EXPECT_EQ(FastPropertyName("_Flare"
                               "Texture")
                  .index,
              s_Flare.index);

    FastPropertyName::StaticDestroy();
    EXPECT_FALSE(HasShaderPropertyNameMap());
    EXPECT_EQ(s_Flare.index, 2) << "names keep their numbers";
}

TEST(FastPropertyNameDeathTest, QueueingBeyondThePendingListStopsTheProcess)
{
    // The body runs in a child process, so dropping the map there leaves the parent's names alone.
    // Without a map, Init queues instead of interning, and one name more than the limit overflows
    // the list whatever it held before.
    EXPECT_EXIT(
        {
            FastPropertyName::StaticDestroy();
            static FastPropertyName names[kMaxPendingShaderPropertyNames + 1];
            for (FastPropertyName& name : names)
                name.Init("_Overflow");
        },
        testing::ExitedWithCode(255), "Too many shader property names");
}

using FastPropertyNames = ShaderFixture;

TEST_F(FastPropertyNames, BuiltinNamesCarryTheirTagAndStayOutOfTheList)
{
    int32_t whiteIndex = -1;
    ASSERT_TRUE(FindBuiltinTextureParam("white", whiteIndex));
    const int32_t before = Id("_BeforeWhite");
    const int32_t white = Id("white");
    EXPECT_EQ(static_cast<uint32_t>(white), kShaderPropertyTextureTag + uint32_t(whiteIndex));
    EXPECT_TRUE(IsTextureBuiltinPropertyId(white));
    EXPECT_EQ(Id("_AfterWhite"), before + 1) << "the built-in name took no ordinary number";
    EXPECT_EQ(Id("white"), white) << "found again through the map";

    const int32_t time = Id("_Time");
    EXPECT_TRUE(IsVectorBuiltinPropertyId(time));
    EXPECT_FALSE(IsMatrixBuiltinPropertyId(time));

    struct Case
    {
        int32_t id;
        const char* text;
    };
    const Case cases[] = {
        {white, "white"},
        {time, "_Time"},
        {before, "_BeforeWhite"},
        {-1, "<noninit>"},
        {0x3FFFFFFF, "<noninit>"},
        {0x40000000 + 200, "<noninit>"},
    };
    // The last three ids name nothing. GetName answers them with the placeholder text, where the
    // device hook tested below gives null.
    for (const Case& c : cases)
    {
        FastPropertyName name;
        name.index = c.id;
        EXPECT_STREQ(name.GetName(), c.text) << std::hex << c.id;
    }
}

// The device layer turns ids back into texts through the hook the shader
// layer installs; ids that name nothing give null there.
TEST_F(FastPropertyNames, TheDeviceHookGivesTheTextOfAnId)
{
    InstallShadersWiring();
    const GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    const int32_t id = hooks.internShaderPropertyName("_HookedName");
    ASSERT_NE(id, -1);
    EXPECT_STREQ(hooks.shaderPropertyNameText(id), "_HookedName");
    EXPECT_STREQ(hooks.shaderPropertyNameText(Id("_Time")), "_Time");
    EXPECT_EQ(hooks.shaderPropertyNameText(-1), nullptr);
    EXPECT_EQ(hooks.shaderPropertyNameText(0x3FFFFFFF), nullptr);
}

TEST_F(FastPropertyNames, OneTextFromEightThreadsGetsOneIdentifier)
{
    constexpr int kThreads = 8;
    constexpr int kNames = 200;
    std::vector<std::vector<int32_t>> ids(kThreads, std::vector<int32_t>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&ids, t]
            {
                // Each thread writes to its own row, sized beforehand, so the result vectors need
                // no lock; the interning is what is being raced.
                for (int i = 0; i < kNames; ++i)
                    ids[t][i] = Id(("_Raced" + std::to_string(i)).c_str());
            });
    for (std::thread& thread : threads)
        thread.join();
    for (int i = 0; i < kNames; ++i)
    {
        for (int t = 1; t < kThreads; ++t)
            ASSERT_EQ(ids[t][i], ids[0][i]) << i;
        FastPropertyName name;
        name.index = ids[0][i];
        EXPECT_EQ(name.GetName(), "_Raced" + std::to_string(i)) << "the list stays in step with the counter";
    }
}

TEST_F(FastPropertyNames, InitBy28BitHashMatchesTheLowBitsAndTheLastTextWins)
{
    // Two texts whose CRC-32 share the low 28 bits; "_P4420602" sorts last.
    const int32_t first = Id("_P3985819");
    const int32_t last = Id("_P4420602");
    ASSERT_EQ(FastPropertyName::Hash28("_P3985819"), 0x1BE4023u);
    ASSERT_EQ(FastPropertyName::Hash28("_P4420602"), 0x1BE4023u);
    ASSERT_NE(first, last);

    FastPropertyName found;
    // The top four bits are ignored: 0xF1BE4023 masked to 28 bits is 0x1BE4023, the hash both
    // texts share.
    found.InitBy28BitHash(0xF1BE4023u);
    EXPECT_EQ(found.index, last);

    const int32_t color = Id("_Color");
    found.InitBy28BitHash(FastPropertyName::Hash28("_Color") | 0xA0000000u);
    EXPECT_EQ(found.index, color);
    // `found` still holds the index of "_Color" here, so this also shows that a failed lookup
    // resets it to -1.
    found.InitBy28BitHash(FastPropertyName::Hash28("_NeverInterned"));
    EXPECT_EQ(found.index, -1);
}

TEST_F(FastPropertyNames, TheStoredFormIsTheTextAndReadingInternsIt)
{
    struct Pair
    {
        FastPropertyName a, b;
    };
    Pair written;
    written.a.Init("_Glow");
    written.b.Init("white");
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter backend(bytes);
        BinaryStreamWriter writer;
        BufferedFileWriter& cursor = writer.Init(0);
        cursor.InitWrite(backend);
        writer.Transfer(written.a, "a");
        writer.Transfer(written.b, "b");
        cursor.CompleteWriting();
    }
    // Length, the characters, padding to 4.
    ASSERT_EQ(bytes.size(), 24u);
    // Each text takes 4 bytes of length, 5 characters and 3 of padding, 12 in all. The second
    // record therefore starts at 12 and its characters at 16. The built-in name is stored as text
    // as well, not as its tagged id.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 4, 5), "_Glow");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()) + 16, 5), "white");

    bytes[5] = 'B'; // "_Blow": a text never interned before
    Pair read;
    MemoryCacheReader source(bytes);
    BinaryStreamReader reader(0);
    reader.GetCachedReader().InitRead(source, 0, bytes.size());
    reader.Transfer(read.a, "a");
    reader.Transfer(read.b, "b");
    EXPECT_STREQ(read.a.GetName(), "_Blow");
    EXPECT_EQ(read.a.index, Id("_Blow"));
    EXPECT_EQ(read.b.index, written.b.index);
}
} // namespace
