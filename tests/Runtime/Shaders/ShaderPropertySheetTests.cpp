#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "ShaderTestSupport.h"
#include "Support/LogCapture.h"

namespace
{
using PropertySheets = ShaderFixture;

uint32_t OffsetOf(const ShaderPropertySheet& sheet, int32_t index)
{
    return sheet.GetDescriptor(index) & kShaderPropertyOffsetMask;
}

Vector4f StoredVector(const ShaderPropertySheet& sheet, const char* name)
{
    int32_t count = 0;
    const void* value = sheet.FindValue(GetPropertyNameId(name), kShaderPropertyVector, count);
    Vector4f v(-99.0f, -99.0f, -99.0f, -99.0f);
    if (value != nullptr)
        std::memcpy(&v, value, sizeof(v));
    return v;
}

float StoredFloat(const ShaderPropertySheet& sheet, const char* name)
{
    int32_t count = 0;
    const void* value = sheet.FindValue(GetPropertyNameId(name), kShaderPropertyFloat, count);
    float f = -99.0f;
    if (value != nullptr)
        std::memcpy(&f, value, sizeof(f));
    return f;
}

ShaderTextureValue StoredTexture(const ShaderPropertySheet& sheet, const char* name)
{
    int32_t count = 0;
    const void* value = sheet.FindValue(GetPropertyNameId(name), kShaderPropertyTexture, count);
    ShaderTextureValue texture;
    texture.textureId = -99;
    if (value != nullptr)
        std::memcpy(&texture, value, sizeof(texture));
    return texture;
}

void ExpectVector(const Vector4f& v, float x, float y, float z, float w, float tolerance = 0.0f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
    EXPECT_NEAR(v.w, w, tolerance);
}

TEST_F(PropertySheets, PropertiesGroupByTypeWhileValuesAppend)
{
    ShaderPropertySheet sheet;
    sheet.SetFloat(Id("a"), 1.0f);
    sheet.SetVector(Id("b"), Vector4f(2, 3, 4, 5));
    sheet.SetFloat(Id("c"), 6.0f);
    EXPECT_EQ(sheet.FindIndex(Id("a"), kShaderPropertyFloat), 0);
    EXPECT_EQ(sheet.FindIndex(Id("c"), kShaderPropertyFloat), 1);
    EXPECT_EQ(sheet.FindIndex(Id("b"), kShaderPropertyVector), 2);
    EXPECT_EQ(sheet.FindIndex(Id("b"), kShaderPropertyFloat), -1) << "searched in its own type only";
    EXPECT_EQ(OffsetOf(sheet, 2), 4u);
    EXPECT_EQ(OffsetOf(sheet, 1), 20u);
    EXPECT_EQ(sheet.GetValueSize(), 24u);
    EXPECT_EQ(sheet.GetTypeEnd(kShaderPropertyVector), 3);
    EXPECT_EQ(sheet.GetTypeEnd(kShaderPropertyBuffer), 3);

    // Setting again overwrites in place.
    sheet.SetFloat(Id("a"), 7.0f);
    EXPECT_EQ(StoredFloat(sheet, "a"), 7.0f);
    EXPECT_EQ(sheet.GetPropertyCount(), 3);
}

TEST_F(PropertySheets, ColoursAreStoredInTheActiveSpaceAndReadBackAsGiven)
{
    struct Case
    {
        int space;
        float stored;
    };
    for (const Case& c : {Case{kLinearColorSpace, 0.21404f}, Case{kGammaColorSpace, 0.5f}})
    {
        SetColorSpace(c.space);
        ShaderPropertySheet sheet;
        sheet.SetVector(Id("_Color"), Vector4f(0.5f, 0.5f, 0.5f, 0.5f), kShaderPropertyFlagColor);
        sheet.SetFloat(Id("_Gamma"), 0.5f, kShaderPropertyFlagColor);
        sheet.SetVector(Id("_Plain"), Vector4f(0.5f, 0.5f, 0.5f, 0.5f));
        ExpectVector(StoredVector(sheet, "_Color"), c.stored, c.stored, c.stored, 0.5f, 1e-4f);
        EXPECT_NEAR(StoredFloat(sheet, "_Gamma"), c.stored, 1e-4f);
        ExpectVector(StoredVector(sheet, "_Plain"), 0.5f, 0.5f, 0.5f, 0.5f);
        ExpectVector(sheet.GetVectorByIndex(sheet.FindIndex(Id("_Color"), kShaderPropertyVector)), 0.5f, 0.5f, 0.5f,
                     0.5f, 1e-5f);
        EXPECT_NEAR(sheet.GetFloatByIndex(sheet.FindIndex(Id("_Gamma"), kShaderPropertyFloat)), 0.5f, 1e-5f);

        // The flag stays: a later set without it still converts; one channel
        // set alone converts like the others.
        sheet.SetVector(Id("_Color"), Vector4f(1.0f, 0.5f, 0.0f, 0.25f));
        ExpectVector(StoredVector(sheet, "_Color"), 1.0f, c.stored, 0.0f, 0.25f, 1e-4f);
        sheet.SetVectorComponent(Id("_Color"), 0, 0.5f, Vector4f());
        EXPECT_NEAR(StoredVector(sheet, "_Color").x, c.stored, 1e-4f);
        sheet.SetVectorComponent(Id("_NewTint"), 3, 0.75f, Vector4f(0.5f, 0.5f, 0.5f, 1.0f), kShaderPropertyFlagColor);
        ExpectVector(StoredVector(sheet, "_NewTint"), c.stored, c.stored, c.stored, 0.75f, 1e-4f);
    }
}

TEST_F(PropertySheets, ATextureSetWithoutTheNameTableQueuesNoCompanionName)
{
    // A companion name is made from a temporary text on a local name; queued
    // as pending, both would be read after they are gone.
    const int32_t texture = Id("_Shade");
    ShaderPropertySheet sheet;
    FastPropertyName::StaticDestroy();
    const uint32_t pending = GetPendingShaderPropertyNameCount();
    sheet.SetTextureIdAndSize(texture, 5, 8, 8, 0.125f, 0.125f);
    EXPECT_EQ(GetPendingShaderPropertyNameCount(), pending);
    FastPropertyName::StaticInitialize();
    EXPECT_EQ(sheet.GetTextureId(texture), 5);
}

TEST_F(PropertySheets, ArraysAreCappedAtTheLimitAndAtTheirFirstSize)
{
    LogCapture log;
    ShaderPropertySheet sheet;
    std::vector<float> many(2000);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = float(i);
    const int32_t index = sheet.SetArrayProperty(Id("_Big"), kShaderPropertyFloat, many.data(), 2000);
    ASSERT_GE(index, 0);
    EXPECT_EQ(sheet.GetDescriptor(index) >> kShaderPropertyCountShift & kShaderPropertyCountMask, 1023u);
    EXPECT_EQ(log.Get().size(), 1u);
    EXPECT_EQ(log.Count("Property (_Big) exceeds maximum allowed array size (2000). Cap to (1023)."), 1);
    EXPECT_EQ(log.Logs()[0].type, kLogTypeWarning);

    const std::vector<float> ten(10, -1.0f);
    sheet.SetArrayProperty(Id("_Big"), kShaderPropertyFloat, ten.data(), 10);
    int32_t count = 0;
    const float* values = static_cast<const float*>(sheet.FindValue(Id("_Big"), kShaderPropertyFloat, count));
    EXPECT_EQ(count, 1023);
    EXPECT_EQ(values[9], -1.0f);
    EXPECT_EQ(values[10], 10.0f) << "the rest is kept";
    EXPECT_EQ(values[1022], 1022.0f);

    sheet.SetArrayProperty(Id("_Small"), kShaderPropertyVector, nullptr, 10);
    std::vector<Vector4f> twenty(20, Vector4f(1, 2, 3, 4));
    sheet.SetArrayProperty(Id("_Small"), kShaderPropertyVector, twenty.data(), 20);
    EXPECT_EQ(log.Count("Property (_Small) exceeds previous array size (20 vs 10). Cap to previous size."), 1);
    const Vector4f* vectors =
        static_cast<const Vector4f*>(sheet.FindValue(Id("_Small"), kShaderPropertyVector, count));
    EXPECT_EQ(count, 10);
    ExpectVector(vectors[9], 1, 2, 3, 4);
    EXPECT_EQ(sheet.GetValueSize(), 1023u * 4 + 10 * 16) << "never enlarged";
    EXPECT_EQ(sheet.SetArrayProperty(Id("_None"), kShaderPropertyFloat, nullptr, 0), -1);
    EXPECT_EQ(sheet.GetPropertyCount(), 2);
}

TEST_F(PropertySheets, ValuesPastOneMebibyteAreRefused)
{
    LogCapture log;
    ShaderPropertySheet sheet;
    // 16 matrix arrays of 1023 fill 1047552 of the 1048576 addressable bytes.
    for (int i = 0; i < 16; ++i)
        ASSERT_GE(sheet.SetArrayProperty(Id(("_M" + std::to_string(i)).c_str()), kShaderPropertyMatrix, nullptr, 1023),
                  0);
    EXPECT_EQ(log.Get().size(), 0u);
    EXPECT_EQ(sheet.SetArrayProperty(Id("_OneMore"), kShaderPropertyMatrix, nullptr, 1023), -1);
    EXPECT_EQ(log.Count("Property (_OneMore) not added"), 1);
    EXPECT_EQ(sheet.GetPropertyCount(), 16);
    sheet.SetFloat(Id("_StillFits"), 1.0f);
    EXPECT_EQ(StoredFloat(sheet, "_StillFits"), 1.0f);
    EXPECT_EQ(OffsetOf(sheet, 0), 1047552u);
}

TEST_F(PropertySheets, TexturesKeepTheirCompanionVectors)
{
    ShaderPropertySheet sheet;
    sheet.SetFloat(Id("_Before"), 1.0f);
    sheet.SetTextureIdAndSize(Id("_MainTex"), 12, 64, 32, 1.0f / 64, 1.0f / 32);
    EXPECT_EQ(sheet.GetPropertyCount(), 5) << "the float, the texture and three vectors";
    ExpectVector(StoredVector(sheet, "_MainTex_ST"), 1, 1, 0, 0);
    ExpectVector(StoredVector(sheet, "_MainTex_TexelSize"), 1.0f / 64, 1.0f / 32, 64, 32);
    ExpectVector(StoredVector(sheet, "_MainTex_HDR"), 1, 1, 0, 0);
    EXPECT_EQ(sheet.GetTextureId(Id("_MainTex")), 12);
    const ShaderTextureValue texture = StoredTexture(sheet, "_MainTex");
    EXPECT_EQ(texture.dimension, 2);
    EXPECT_EQ(texture.expectedDimension, 1);
    EXPECT_EQ(texture.defaultName, -1);
    EXPECT_EQ((std::vector<int32_t>{texture.scaleOffsetIndex, texture.texelSizeIndex, texture.hdrIndex}),
              (std::vector<int32_t>{0, 1, 2}));
    for (const char* companion : {"_MainTex_ST", "_MainTex_TexelSize", "_MainTex_HDR"})
        EXPECT_NE(sheet.GetDescriptor(sheet.FindIndex(Id(companion), kShaderPropertyVector)) &
                      kShaderPropertyCompanionBit,
                  0u)
            << companion;

    // Later floats and vectors move the vector range, not positions in it.
    sheet.SetFloat(Id("_After"), 2.0f);
    sheet.SetVector(Id("_Tint"), Vector4f(9, 9, 9, 9));
    sheet.SetTextureScaleOffset(Id("_MainTex"), 2, 3, 0.5f, 0.25f);
    ExpectVector(StoredVector(sheet, "_MainTex_ST"), 2, 3, 0.5f, 0.25f);
    ExpectVector(StoredVector(sheet, "_Tint"), 9, 9, 9, 9);
    sheet.SetTextureScaleOffsetComponent(Id("_MainTex"), 3, 0.75f);
    ExpectVector(StoredVector(sheet, "_MainTex_ST"), 2, 3, 0.5f, 0.75f);

    // Clearing the binding resets texel size and decode values.
    sheet.SetTextureIdAndSize(Id("_MainTex"), 0, 64, 32, 1.0f / 64, 1.0f / 32);
    EXPECT_EQ(sheet.GetTextureId(Id("_MainTex")), 0);
    ExpectVector(StoredVector(sheet, "_MainTex_TexelSize"), 1, 1, 1, 1);
    // Binding leaves name_ST.
    ExpectVector(StoredVector(sheet, "_MainTex_ST"), 2, 3, 0.5f, 0.75f);

    // A bare texture has no companions; copying gives the copy its own.
    sheet.SetTextureId(Id("_Bare"), 5, 3);
    EXPECT_EQ(StoredTexture(sheet, "_Bare").scaleOffsetIndex, -1);
    EXPECT_EQ(sheet.FindIndex(Id("_Bare_ST"), kShaderPropertyVector), -1);
    ShaderPropertySheet copy;
    copy.SetVector(Id("_Other"), Vector4f());
    copy.CopyTextureProperty(sheet, Id("_MainTex"));
    const ShaderTextureValue copied = StoredTexture(copy, "_MainTex");
    EXPECT_EQ((std::vector<int32_t>{copied.scaleOffsetIndex, copied.texelSizeIndex, copied.hdrIndex}),
              (std::vector<int32_t>{1, 2, 3}));
    ExpectVector(StoredVector(copy, "_MainTex_ST"), 2, 3, 0.5f, 0.75f);
}

TEST_F(PropertySheets, ScaleAndOffsetSnapOnlyAsPairs)
{
    struct Case
    {
        Vector4f given;
        Vector4f stored;
    };
    const Case cases[] = {
        {Vector4f(1.0000005f, 0.9999995f, 0.0000005f, -0.0000005f), Vector4f(1, 1, 0, 0)},
        {Vector4f(1.0000005f, 1.5f, 0.0000005f, 0.5f), Vector4f(1.0000005f, 1.5f, 0.0000005f, 0.5f)},
        {Vector4f(1.00001f, 1.0f, 0.0f, 0.0f), Vector4f(1.00001f, 1.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        ShaderPropertySheet sheet;
        sheet.SetTextureScaleOffset(Id("_Tex"), c.given.x, c.given.y, c.given.z, c.given.w);
        const Vector4f st = StoredVector(sheet, "_Tex_ST");
        EXPECT_EQ(st.x, c.stored.x);
        EXPECT_EQ(st.y, c.stored.y);
        EXPECT_EQ(st.z, c.stored.z);
        EXPECT_EQ(st.w, c.stored.w);
    }
}

TEST_F(PropertySheets, AMismatchedDimensionIsReportedAndBoundAnyway)
{
    LogCapture log;
    ShaderPropertySheet sheet;
    ShaderTextureDefault declared;
    declared.dimension = 2;
    declared.defaultName = Id("white");
    sheet.AddTextureProperty(Id("_Detail"), &declared);
    sheet.SetTextureId(Id("_Detail"), 40, 4);
    ASSERT_EQ(log.Get().size(), 1u);
    EXPECT_EQ(log.Count("Error assigning cubemap texture to 2D texture property '_Detail': Dimensions must match"), 1);
    EXPECT_EQ(log.Logs()[0].type, kLogTypeError);
    const ShaderTextureValue texture = StoredTexture(sheet, "_Detail");
    EXPECT_EQ(texture.textureId, 40);
    EXPECT_EQ(texture.dimension, 4);
    EXPECT_EQ(texture.defaultName, Id("white"));
    sheet.SetTextureId(Id("_Detail"), 41, 2);
    sheet.SetTextureId(Id("_Detail"), 0, 0);
    EXPECT_EQ(log.Get().size(), 1u) << "matching and cleared bindings are quiet";
}

TEST_F(PropertySheets, LerpBlendsFloatsAndVectorsOfFromOnly)
{
    ShaderPropertySheet from, to, out;
    from.SetFloat(Id("_F"), 2.0f);
    from.SetVector(Id("_V"), Vector4f(0, 0, 0, 4));
    from.SetFloat(Id("_OnlyFrom"), 3.0f);
    to.SetFloat(Id("_F"), 4.0f);
    to.SetVector(Id("_V"), Vector4f(2, 2, 2, 0));
    to.SetFloat(Id("_OnlyTo"), 9.0f);
    Matrix4x4f keep;
    keep.SetIdentity();
    keep.m_Data[12] = 7;
    out.SetMatrix(Id("_M"), keep);

    out.Lerp(from, to, 0.0f);
    EXPECT_EQ(StoredFloat(out, "_F"), 2.0f);
    ExpectVector(StoredVector(out, "_V"), 0, 0, 0, 4);
    out.Lerp(from, to, 0.5f);
    EXPECT_EQ(StoredFloat(out, "_F"), 3.0f);
    ExpectVector(StoredVector(out, "_V"), 1, 1, 1, 2);
    EXPECT_EQ(StoredFloat(out, "_OnlyFrom"), 1.5f) << "missing in to: blended with 0";
    EXPECT_EQ(out.FindIndex(Id("_OnlyTo"), kShaderPropertyFloat), -1);
    int32_t count = 0;
    EXPECT_EQ(static_cast<const float*>(out.FindValue(Id("_M"), kShaderPropertyMatrix, count))[12], 7.0f);

    // Colours blend in the stored (linear) space.
    SetColorSpace(kLinearColorSpace);
    ShaderPropertySheet a, b, blended;
    a.SetVector(Id("_C"), Vector4f(0, 0, 0, 0), kShaderPropertyFlagColor);
    b.SetVector(Id("_C"), Vector4f(1, 1, 1, 1), kShaderPropertyFlagColor);
    blended.Lerp(a, b, 0.5f);
    ExpectVector(StoredVector(blended, "_C"), 0.5f, 0.5f, 0.5f, 0.5f, 1e-5f);
}

TEST_F(PropertySheets, HashesFollowInsertionOrderAndTheFlatFormReadsBackInPlace)
{
    ShaderPropertySheet empty;
    EXPECT_EQ(empty.ComputeHash(), 0u);

    auto fill = [](ShaderPropertySheet& sheet, bool reversed)
    {
        if (reversed)
            sheet.SetVector(Id("_V"), Vector4f(1, 2, 3, 4));
        sheet.SetFloat(Id("_F"), 0.5f);
        if (!reversed)
            sheet.SetVector(Id("_V"), Vector4f(1, 2, 3, 4));
        sheet.SetTextureIdAndSize(Id("_T"), 3, 8, 8, 0.125f, 0.125f);
        sheet.SetBuffer(Id("_B"), 77);
    };
    ShaderPropertySheet one, two, other;
    fill(one, false);
    fill(two, false);
    fill(other, true);
    const uint32_t hash = one.ComputeHash();
    EXPECT_EQ(two.ComputeHash(), hash);
    EXPECT_NE(other.ComputeHash(), hash);

    // The chained hash, recomputed from the three arrays.
    const uint32_t n = uint32_t(one.GetPropertyCount());
    std::vector<int32_t> names(n);
    std::vector<uint32_t> descriptors(n);
    for (uint32_t i = 0; i < n; ++i)
    {
        names[i] = one.GetNameByIndex(int32_t(i));
        descriptors[i] = one.GetDescriptor(int32_t(i));
    }
    const uint32_t layout = XXH32(descriptors.data(), n * 4, XXH32(names.data(), n * 4, 0x8F37154Bu));
    EXPECT_EQ(one.GetLayoutHash(), layout);
    EXPECT_EQ(hash, XXH32(one.GetValueData(), one.GetValueSize(), layout));

    const uint32_t size = one.GetFlatSize();
    EXPECT_EQ(size, one.GetValueSize() + 8 * n + 32);
    std::vector<uint32_t> blob((size + 3) / 4);
    one.WriteFlat(blob.data());
    ShaderPropertySheet flat;
    ASSERT_TRUE(flat.ReadFlatInPlace(blob.data(), size));
    EXPECT_EQ(flat.GetHash(), hash);
    EXPECT_EQ(flat.GetLayoutHash(), layout);
    EXPECT_EQ(flat.ComputeHash(), hash);
    EXPECT_EQ(flat.GetValueData(), reinterpret_cast<const uint8_t*>(blob.data()) + 24 + 8 * n) << "not copied";
    EXPECT_EQ(StoredFloat(flat, "_F"), 0.5f);
    ExpectVector(StoredVector(flat, "_V"), 1, 2, 3, 4);
    EXPECT_EQ(flat.GetTextureId(Id("_T")), 3);
    ExpectVector(StoredVector(flat, "_T_TexelSize"), 0.125f, 0.125f, 8, 8);

    // Blobs whose sizes disagree are refused.
    ShaderPropertySheet bad;
    EXPECT_FALSE(bad.ReadFlatInPlace(blob.data(), 31));
    EXPECT_FALSE(bad.ReadFlatInPlace(blob.data(), size - one.GetValueSize())) << "values cut off";
    std::vector<uint32_t> garbled = blob;
    garbled[5] = 0x7FFFFFFF; // the property count
    EXPECT_FALSE(bad.ReadFlatInPlace(garbled.data(), size));
    EXPECT_EQ(bad.GetPropertyCount(), 0);
}

TEST_F(PropertySheets, PendingValuesMergeIntoTheirTypesWithTheirDescriptors)
{
    ShaderPropertySheet sheet;
    sheet.SetFloat(Id("a"), 1.0f);
    sheet.SetTextureId(Id("t"), 5, 2);
    const uint32_t aDescriptor = sheet.GetDescriptor(0);
    const uint32_t tDescriptor = sheet.GetDescriptor(1);
    const int32_t u = sheet.AddPendingProperty(Id("u"), kShaderPropertyVector, 1);
    const int32_t v = sheet.AddPendingProperty(Id("v"), kShaderPropertyFloat, 1);
    const int32_t w = sheet.AddPendingProperty(Id("w"), kShaderPropertyVector, 2);
    ASSERT_TRUE(u >= 0 && v >= 0 && w >= 0);
    const float vValue = 2.0f;
    std::memcpy(sheet.GetValueData() + v, &vValue, 4);
    EXPECT_EQ(sheet.GetPendingCount(), 3u);

    sheet.MergePendingProperties();
    EXPECT_EQ(sheet.GetPendingCount(), 0u);
    const std::vector<int32_t> expected = {Id("a"), Id("v"), Id("u"), Id("w"), Id("t")};
    ASSERT_EQ(sheet.GetPropertyCount(), 5);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(sheet.GetNameByIndex(i), expected[uint32_t(i)]) << i;
    EXPECT_EQ(sheet.GetTypeEnd(kShaderPropertyFloat), 2);
    EXPECT_EQ(sheet.GetTypeEnd(kShaderPropertyVector), 4);
    EXPECT_EQ(sheet.GetTypeEnd(kShaderPropertyMatrix), 4);
    EXPECT_EQ(sheet.GetTypeEnd(kShaderPropertyTexture), 5);
    EXPECT_EQ(sheet.GetDescriptor(0), aDescriptor);
    EXPECT_EQ(sheet.GetDescriptor(4), tDescriptor);
    EXPECT_EQ(OffsetOf(sheet, 1), uint32_t(v));
    EXPECT_EQ(OffsetOf(sheet, 2), uint32_t(u));
    EXPECT_EQ(OffsetOf(sheet, 3), uint32_t(w));
    EXPECT_EQ(sheet.GetDescriptor(3) >> kShaderPropertyCountShift, 2u);
    EXPECT_EQ(StoredFloat(sheet, "v"), 2.0f);
    EXPECT_EQ(sheet.GetTextureId(Id("t")), 5);
}

TEST_F(PropertySheets, CopiesAreIndependentAndReleaseFreesTheLastHolder)
{
    ShaderPropertySheet* shared = ORVEX_NEW_ALIGNED(ShaderPropertySheet, kMemShader, 16, kMemShader);
    shared->SetFloat(Id("_F"), 1.0f);
    shared->ComputeHash();
    shared->AddRef();
    EXPECT_EQ(shared->GetRefCount(), 2);
    // Copy on write: the writer takes its own copy and drops its reference.
    ShaderPropertySheet* mine = ORVEX_NEW_ALIGNED(ShaderPropertySheet, kMemShader, 16, kMemShader, *shared);
    shared->Release();
    mine->SetFloat(Id("_F"), 2.0f);
    EXPECT_EQ(StoredFloat(*shared, "_F"), 1.0f);
    EXPECT_EQ(StoredFloat(*mine, "_F"), 2.0f);
    EXPECT_EQ(mine->GetHash(), shared->GetHash()) << "hashes are copied, not recomputed";
    EXPECT_EQ(shared->GetRefCount(), 1);
    shared->Release();
    mine->Release();
}
} // namespace
