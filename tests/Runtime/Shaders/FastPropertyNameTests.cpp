#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Shaders/FastPropertyName.h"

namespace
{
// As two modules would declare them, each with its own copy of "_MainTex".
FastPropertyName s_MainTexOfCameras("_MainTex");
FastPropertyName s_Flare("_FlareTexture");
FastPropertyName s_BuiltinMatrix("orvex_ObjectToWorld");
FastPropertyName s_MainTexOfTerrain("_MainTex");
FastPropertyName s_NoName("<noninit>");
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
    EXPECT_EQ(s_BuiltinMatrix.index, LookupBuiltinShaderPropertyName("orvex_ObjectToWorld"));
    EXPECT_TRUE(IsMatrixBuiltinPropertyId(s_BuiltinMatrix.index));
    EXPECT_EQ(s_MainTexOfTerrain.index, s_MainTexOfCameras.index);
    EXPECT_EQ(s_NoName.index, -1);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s_Splats[i].index, 3 + i) << i;
    EXPECT_STREQ(s_Splats[2].GetName(), "_Splat2");
    EXPECT_STREQ(s_BuiltinMatrix.GetName(), "orvex_ObjectToWorld") << "read back from the device's table";

    // Names made after the replay are interned at once.
    FastPropertyName empty("");
    EXPECT_EQ(empty.index, 0);
    FastPropertyName later("_Late");
    EXPECT_EQ(later.index, 7);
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
    EXPECT_EXIT(
        {
            FastPropertyName::StaticDestroy();
            static FastPropertyName names[kMaxPendingShaderPropertyNames + 1];
            for (FastPropertyName& name : names)
                name.Init("_Overflow");
        },
        testing::ExitedWithCode(255), "Too many shader property names");
}
} // namespace
