/*
 * Follows shader parameters from their names to the bytes a device reads. The built-in tables turn
 * names into indices, a layout collects and sorts a program's parameters, and packing writes the
 * values a property sheet holds for them into one buffer. That buffer is compared with a stored
 * dump, read back by the texture setter, recorded with patches and built stage by stage. Layouts
 * are packed after CalculateValuesBufferSize, which also does the sorting. Further tests map
 * program types to classes for a renderer and its caps, and cut stage text out of shader sources.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "GfxTestData.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/GpuProgramParameterBuffers.h"
#include "Runtime/GfxDevice/ShaderSnippet.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShadersWiring.h"
#include "Support/LogCapture.h"
#include "TestGfxDevice.h"

namespace
{
using gfxtest::TestGfxDevice;

// Names intern through the shader layer, as in the player.
class GpuProgramFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDeviceHooks(nullptr);
        InstallShadersWiring();
        // The name map outlives a single test, so it is created only if no earlier test in the
        // process has done so.
        if (!HasShaderPropertyNameMap())
            FastPropertyName::StaticInitialize();
        // The caps are global. They are reset before and after each test so that no setting
        // carries over.
        GetGraphicsCaps().Reset();
    }
    void TearDown() override
    {
        SetGfxDeviceHooks(nullptr);
        GetGraphicsCaps().Reset();
    }
    // Being static, it can be passed as a plain function pointer, which is how PackingScene takes
    // it.
    static int32_t Id(const char* name) { return InternShaderPropertyName(name); }
};

// --- Built-in names -----------------------------------------------------------

TEST(BuiltinShaderParamNamesTest, TablesFindNamesAliasesAndArrays)
{
    struct Case
    {
        const char* name;
        char table; // v, m, t, p (per draw)
        bool found;
        int32_t index;
        int32_t arraySize; // 0: not checked
    };
    // Array elements and aliases share one numbering: orvex_WorldToShadow starts at 6 with four
    // elements, so _World2Shadow2 is 8. orvex_ObjectToWorld is absent from the matrix table, while
    // _Object2World is found among the per-draw names.
    const Case cases[] = {
        {"orvex_LightColor0", 'v', true, 0, 8},
        {"orvex_LightColor", 'v', true, 0, 8},
        {"glstate_light1_position", 'v', true, 9, 0},
        {"glstate_light3_attenuation", 'v', true, 27, 0},
        {"_ShadowOffsets", 'v', true, 47, 4},
        {"orvex_CameraWorldClipPlanes", 'v', true, 87, 6},
        {"orvex_StereoEyeIndex", 'v', true, 111, 1},
        {"_ProjectionParams", 'v', true, kBuiltinVectorProjectionParams, 1},
        {"orvex_LightIndicesOffsetAndCount", 'v', false, 0, 0},
        {"orvex_WorldToShadow", 'm', true, 6, 4},
        {"_World2Shadow2", 'm', true, 8, 0},
        {"_LightMatrix0", 'm', true, 15, 0},
        {"orvex_ProbeVolumeWorldToObject", 'm', true, 18, 1},
        {"orvex_ObjectToWorld", 'm', false, 0, 0},
        {"grey", 't', true, 4, 0},
        {"orvex_ProbeVolumeSH", 't', true, 22, 0},
        {"_Object2World", 'p', true, 0, 0},
        {"_World2Object", 'p', true, 1, 0},
        {"orvex_MatrixVP", 'p', true, 5, 0},
        {"_MainTex", 't', false, 0, 0},
    };
    for (const Case& c : cases)
    {
        // No row expects -7, so finding it afterwards shows that a failed lookup did not write its
        // output.
        int32_t index = -7;
        bool found = false;
        switch (c.table)
        {
        case 'v':
            found = FindBuiltinVectorParam(c.name, index);
            break;
        case 'm':
            found = FindBuiltinMatrixParam(c.name, index);
            break;
        case 't':
            found = FindBuiltinTextureParam(c.name, index);
            break;
        default:
            found = FindBuiltinPerDrawMatrixParam(c.name, index);
        }
        EXPECT_EQ(found, c.found) << c.name;
        if (!c.found)
        {
            EXPECT_EQ(index, -7) << c.name << " leaves the index alone";
            continue;
        }
        EXPECT_EQ(index, c.index) << c.name;
        if (c.arraySize != 0)
        {
            // Only vector and matrix rows give an array size. The texture and per-draw rows hold 0
            // and never get here.
            EXPECT_EQ(c.table == 'v' ? GetBuiltinVectorArraySize(index) : GetBuiltinMatrixArraySize(index), c.arraySize)
                << c.name;
        }
    }
}

TEST(BuiltinShaderParamNamesTest, NamesByIndexWithTheirBounds)
{
    EXPECT_STREQ(BuiltinVectorParamName(112), "orvex LightIndicesOffsetAndCount");
    // 112 is the last vector index. One past the end and negative indices give the placeholder
    // name instead of reading outside the table.
    EXPECT_STREQ(BuiltinVectorParamName(113), "<noninit>");
    EXPECT_STREQ(BuiltinVectorParamName(-1), "<noninit>");
    EXPECT_STREQ(BuiltinMatrixParamName(18), "orvex_ProbeVolumeWorldToObject");
    EXPECT_STREQ(BuiltinMatrixParamName(19), "<noninit>");
    EXPECT_STREQ(BuiltinTextureParamName(0), "white");
    EXPECT_STREQ(BuiltinTextureParamName(23), "<noninit>");
    EXPECT_STREQ(BuiltinPerDrawMatrixParamName(4), "glstate_matrix_projection");
    EXPECT_STREQ(BuiltinPerDrawMatrixParamName(6), "<noninit>");
    EXPECT_EQ(GetBuiltinVectorArraySize(113), 0);
    // Every table name finds itself again (the sort is byte order).
    for (int32_t i = 0; i < kBuiltinMatrixCount; ++i)
    {
        int32_t index = -1;
        EXPECT_TRUE(FindBuiltinMatrixParam(BuiltinMatrixParamName(i), index));
        EXPECT_EQ(index, i);
    }
    for (int32_t i = 0; i < kBuiltinTextureCount; ++i)
    {
        int32_t index = -1;
        EXPECT_TRUE(FindBuiltinTextureParam(BuiltinTextureParamName(i), index));
        EXPECT_EQ(index, i);
    }
}

TEST(BuiltinShaderParamNamesTest, PropertyNamesOfBuiltinsCarryTheirKindTag)
{
    // The result is the kind's tag combined with the index in that kind's table, so one integer
    // tells both: the view matrix is matrix 1 and "bump" is texture 7.
    EXPECT_EQ(LookupBuiltinShaderPropertyName("orvex_MatrixV"), static_cast<int32_t>(kShaderPropertyMatrixTag | 1));
    EXPECT_EQ(LookupBuiltinShaderPropertyName("glstate_light0_diffuse"),
              static_cast<int32_t>(kShaderPropertyVectorTag | 0));
    EXPECT_EQ(LookupBuiltinShaderPropertyName("bump"), static_cast<int32_t>(kShaderPropertyTextureTag | 7));
    EXPECT_EQ(LookupBuiltinShaderPropertyName("orvex_ObjectToWorld"), -1) << "per-draw only";
    EXPECT_EQ(LookupBuiltinShaderPropertyName("_MainTex"), -1);
}

// --- Layouts ------------------------------------------------------------------

TEST_F(GpuProgramFixture, PerDrawMatricesBindAndOnlyTheLaterOnesAddValues)
{
    GpuProgramParamLayout layout;
    ShaderPropertyNameSet names;
    ASSERT_TRUE(layout.AddMatrixParam("orvex_ObjectToWorld", 0, 0, 0, 4, 4, -1, &names));
    // The object matrix is bound for the draw only. It adds nothing to the values list, so packing
    // never looks for it in a sheet.
    EXPECT_EQ(layout.values.values.size(), 0u);
    EXPECT_EQ(layout.builtinMatrices.matrices[kPerDrawMatrixObjectToWorld].index, 0);
    EXPECT_EQ(layout.builtinMatrices.matrices[kPerDrawMatrixObjectToWorld].constantBuffer, -1);

    ASSERT_TRUE(layout.AddMatrixParam("orvex_MatrixV", 64, 0, 0, 4, 4, -1, &names));
    // The view matrix is bound in the same way but is a packed value as well, so it appears in
    // both places.
    ASSERT_EQ(layout.values.values.size(), 1u);
    EXPECT_EQ(layout.values.values[0].name, Id("orvex_MatrixV"));
    EXPECT_EQ(layout.builtinMatrices.matrices[kPerDrawMatrixView].index, 64);
    EXPECT_FALSE(names.Contains(Id("orvex_MatrixV"))) << "tagged built-in names stay out of the set";
    EXPECT_TRUE(names.Contains(Id("orvex_ObjectToWorld")));

    // Added again, from a constant buffer: the earlier binding moves to a spare.
    const int32_t buffer = layout.AddConstantBuffer("PerDraw", 3, 128, kConstantBufferOrdinary);
    ASSERT_TRUE(layout.AddMatrixParam("_Object2World", 16, 0, 0, 4, 4, buffer, 1 | 2, &names));
    const BuiltinMatrixBinding& moved = layout.builtinMatrices.matrices[kPerDrawMatrixObjectToWorld];
    EXPECT_EQ(moved.index, 16);
    // Of the two bits passed in, only 1 is kept in the binding.
    EXPECT_EQ(moved.flag, 1);
    // The upper 16 bits hold the number 3 that was given to AddConstantBuffer.
    EXPECT_EQ(moved.constantBuffer >> 16, 3);
    // The first spare now holds the earlier binding at index 0, and the second is still free,
    // marked by -1.
    EXPECT_EQ(layout.builtinMatrices.spares[kPerDrawMatrixObjectToWorld][0].index, 0);
    EXPECT_EQ(layout.builtinMatrices.spares[kPerDrawMatrixObjectToWorld][1].index, -1);
    // The per-draw rule holds inside a constant buffer too: the matrix is bound but does not join
    // the buffer's list of values.
    EXPECT_EQ(layout.constantBuffers[0].list.values.size(), 0u);
}

TEST_F(GpuProgramFixture, ValuesBufferSizeFollowsTheRunsOfEachList)
{
    struct Case
    {
        const char* what;
        void (*build)(GpuProgramParamLayout&);
        int32_t size;
    };
    // An empty layout counts 12 bytes. Each value then adds 4 plus its data: 4 for a float, 16 for
    // a vector and 64 for a matrix, times the array size. Three floats give 12 + 4 + 12 = 28, and
    // a matrix array of two adds 4 + 128 = 132.
    const Case cases[] = {
        {"empty", [](GpuProgramParamLayout&) {}, 12},
        {"float array of 3", [](GpuProgramParamLayout& l) { l.AddVectorParam("_A", 0, 3, 0, 1, -1, nullptr); }, 28},
        {"vector and matrix",
         [](GpuProgramParamLayout& l)
         {
             l.AddVectorParam("_V", 0, 0, 0, 4, -1, nullptr);
             l.AddMatrixParam("_M", 16, 2, 0, 4, 4, -1, nullptr);
         },
         12 + 20 + 132},
        {"a one-row matrix with fewer columns than a vector is still measured apart from the vectors",
         [](GpuProgramParamLayout& l)
         {
             l.AddVectorParam("_F", 0, 0, 0, 1, -1, nullptr);
             // One row of two columns still counts as a whole matrix, 4 + 64 = 68, and not as a
             // short vector.
             l.AddMatrixParam("_M", 16, 0, 0, 1, 2, -1, nullptr);
             l.AddVectorParam("_V", 32, 0, 0, 4, -1, nullptr);
         },
         12 + 8 + 20 + 68},
        {"texture, uav and an empty buffer",
         [](GpuProgramParamLayout& l)
         {
             l.AddTextureParam("_T", 0, 0, 2, nullptr);
             l.AddUAVParam("_U", 1, 1, 0, nullptr);
             l.AddConstantBuffer("CB", 0, 16, kConstantBufferOrdinary);
         },
         12 + 12 + 20 + 4},
        {"array sizes capped at 1023",
         [](GpuProgramParamLayout& l) { l.AddVectorParam("_Big", 0, 5000, 0, 4, -1, nullptr); }, 12 + 1023 * 16 + 4},
    };
    for (const Case& c : cases)
    {
        GpuProgramParamLayout layout;
        c.build(layout);
        EXPECT_EQ(layout.CalculateValuesBufferSize(), c.size) << c.what;
        // The size is returned and also kept in the layout, and the two must agree.
        EXPECT_EQ(layout.valuesBufferSize, c.size) << c.what;
    }
}

TEST_F(GpuProgramFixture, SortingGivesFloatThenVectorThenMatrixCounts)
{
    GpuProgramParamLayout layout;
    // The parameters are added in mixed order on purpose, so that the order found below can come
    // only from the sort.
    layout.AddMatrixParam("_M", 0, 0, 0, 4, 4, -1, nullptr);
    layout.AddVectorParam("_V3", 0, 0, 0, 3, -1, nullptr);
    layout.AddVectorParam("_F", 0, 0, 0, 1, -1, nullptr);
    layout.AddMatrixParam("_M2", 0, 0, 0, 1, 4, -1, nullptr); // one row, still a matrix
    layout.AddVectorParam("_V4", 0, 0, 0, 4, -1, nullptr);
    // The sort happens in this call, so the counts and positions are read after it.
    layout.CalculateValuesBufferSize();
    EXPECT_EQ(layout.floatCount(), 1);
    // A vector of three components counts with the vectors. Only a dimension of 1 makes a float.
    EXPECT_EQ(layout.vectorCount(), 2);
    EXPECT_EQ(layout.matrixCount(), 2);
    EXPECT_EQ(layout.values.values[0].name, Id("_F"));
    EXPECT_EQ(layout.values.values[1].name, Id("_V3"));
    EXPECT_EQ(layout.values.values[2].name, Id("_V4"));
    // _M2, with its single row, comes before _M although it was added later.
    EXPECT_EQ(layout.values.values[3].name, Id("_M2"));
}

TEST_F(GpuProgramFixture, OutOfRangeParametersRefuseTheLayout)
{
    struct Case
    {
        const char* what;
        bool (*add)(GpuProgramParamLayout&);
    };
    const Case cases[] = {
        {"negative array size",
         [](GpuProgramParamLayout& l) { return l.AddVectorParam("_A", 0, -1, 0, 4, -1, nullptr); }},
        {"dimension 5", [](GpuProgramParamLayout& l) { return l.AddVectorParam("_A", 0, 0, 0, 5, -1, nullptr); }},
        {"zero rows", [](GpuProgramParamLayout& l) { return l.AddMatrixParam("_M", 0, 0, 0, 0, 4, -1, nullptr); }},
        {"unknown buffer", [](GpuProgramParamLayout& l) { return l.AddVectorParam("_A", 0, 0, 0, 4, 2, nullptr); }},
    };
    for (const Case& c : cases)
    {
        LogCapture capture;
        GpuProgramParamLayout layout;
        EXPECT_FALSE(c.add(layout)) << c.what;
        // One bad parameter refuses the whole layout: the add returns false, something is logged,
        // and the size is -1 from then on.
        EXPECT_TRUE(layout.IsRefused()) << c.what;
        EXPECT_EQ(layout.CalculateValuesBufferSize(), -1) << c.what;
        EXPECT_FALSE(capture.Logs().empty()) << c.what;
    }

    // More than 2 GB of values is refused, not wrapped.
    LogCapture capture;
    GpuProgramParamLayout huge;
    // 33000 matrices of 1023 elements at 64 bytes are 2,160,576,000 bytes, just above the signed
    // 32-bit limit of 2,147,483,647. The number of entries stays below the one tried next, so it
    // is the size that refuses this layout.
    for (int i = 0; i < 33000; ++i)
        huge.AddMatrixParam("_M", 0, 1023, 0, 4, 4, -1, nullptr);
    EXPECT_EQ(huge.CalculateValuesBufferSize(), -1);

    // Positions past 16 bits would run into the counts of the headers.
    GpuProgramParamLayout crowded;
    // A packed header keeps the parameter's position in its low 16 bits and the element count in
    // the high 16. These 65535 tiny floats are refused for their number, as their bytes are far
    // below 2 GB.
    for (int i = 0; i < 0xFFFF; ++i)
        crowded.AddVectorParam("_F", 0, 0, 0, 1, -1, nullptr);
    EXPECT_EQ(crowded.CalculateValuesBufferSize(), -1);
    EXPECT_TRUE(crowded.IsRefused());
}

// --- Packing ------------------------------------------------------------------

// The fixed layout and sheet of the golden buffer.
struct PackingScene
{
    GpuProgramParamLayout layout;
    ShaderPropertySheet sheet;

    // Takes the name lookup as a function because the fixture's own is a protected member that
    // this struct cannot reach.
    explicit PackingScene(int32_t (*id)(const char*))
    {
        // After sorting, the main list keeps this order: _Glossiness 0, _Weights 1, _Color 2,
        // _Missing 3 and orvex_MatrixVP 4. Packed headers and patches refer to parameters by these
        // positions, so adding or moving one changes the golden bytes.
        layout.AddVectorParam("_Glossiness", 0, 0, 0, 1, -1, nullptr);
        layout.AddVectorParam("_Weights", 4, 4, 0, 1, -1, nullptr); // array of 4; the sheet holds 2
        layout.AddVectorParam("_Color", 32, 0, 0, 4, -1, nullptr);
        // The sheet below sets no value for this one. Plain packing leaves it out, and the
        // recording test supplies it from a second sheet.
        layout.AddVectorParam("_Missing", 48, 0, 0, 4, -1, nullptr);
        layout.AddMatrixParam("orvex_MatrixVP", 64, 0, 0, 4, 4, -1, nullptr);
        const int32_t perMaterial = layout.AddConstantBuffer("PerMaterial", 1, 32, kConstantBufferOrdinary);
        // Belongs to the constant buffer's own list, so it takes no position among the values
        // above.
        layout.AddVectorParam("_Tint", 0, 0, 0, 4, perMaterial, nullptr);
        layout.AddConstantBuffer("NotWritten", 2, 16, kConstantBufferNotWritten);
        layout.AddTextureParam("_MainTex", 0, 0, 2, nullptr);
        layout.AddTextureParam("_Cube", 1, 1, 4, nullptr);   // the sheet's is 2D: filtered
        layout.AddTextureParam("_AnyDim", 2, 3, 1, nullptr); // dimension 1 takes any
        layout.AddTextureParam("_NoTex", 3, 3, 2, nullptr);  // id 0: skipped
        layout.AddBufferParam("_Data", 0, 0, nullptr);
        // Has to follow the last add, since it sorts the lists and measures them for packing.
        layout.CalculateValuesBufferSize();

        sheet.SetFloat(id("_Glossiness"), 0.5f);
        const float weights[2] = {1.0f, 2.0f};
        sheet.SetArrayProperty(id("_Weights"), kShaderPropertyFloat, weights, 2);
        sheet.SetVector(id("_Color"), Vector4f(1.0f, 0.0f, 0.0f, 1.0f));
        Matrix4x4f vp;
        vp.SetIdentity();
        sheet.SetMatrix(id("orvex_MatrixVP"), vp);
        sheet.SetVector(id("_Tint"), Vector4f(0.25f, 0.25f, 0.25f, 1.0f));
        sheet.SetTextureId(id("_MainTex"), 21, 2);
        sheet.SetTextureId(id("_Cube"), 22, 2);
        sheet.SetTextureId(id("_AnyDim"), 23, 3);
        sheet.SetTextureId(id("_NoTex"), 0, 2);
        sheet.SetBuffer(id("_Data"), 0x1234);
    }
};

std::vector<uint32_t> Words(const dynamic_array<uint8_t>& bytes, size_t from, size_t count)
{
    // The words are copied out, so the offset need not suit a uint32_t pointer. Nothing checks the
    // range: the caller must keep from + count * 4 within the buffer.
    std::vector<uint32_t> words(count);
    std::memcpy(words.data(), bytes.data() + from, count * 4);
    return words;
}

TEST_F(GpuProgramFixture, PackedValuesMatchTheGoldenBuffer)
{
    PackingScene scene(&Id);
    dynamic_array<uint8_t> packed;
    scene.layout.PrepareValues(scene.sheet, packed);

    const std::vector<uint8_t> golden = gfxtest::ParseHex(gfxtest::ReadData("packed_values.hex"));
    // Stops here when the dump yields no bytes, so that a missing fixture is not mistaken for a
    // packing difference.
    ASSERT_FALSE(golden.empty()) << "fixture missing";
    // Both sides are compared as text, so a failure shows which group of bytes differs.
    EXPECT_EQ(gfxtest::FormatHex(packed.data(), packed.size()), gfxtest::FormatHex(golden.data(), golden.size()));

    // What the golden bytes say, read back: floats first, the array at the
    // source's length, the missing vector skipped, the matrix last.
    EXPECT_EQ(Words(packed, 0, 1)[0], 0u | (1u << 16)) << "_Glossiness at 0, one element";
    // The offsets add up from 4-byte headers and their data. _Glossiness takes 4 + 4, so this
    // header is at 8. Two floats bring the next to 20, the vector of _Color brings the matrix to
    // 40, and its 64 bytes end at 108, where the end mark stands.
    EXPECT_EQ(Words(packed, 8, 1)[0], 1u | (2u << 16)) << "_Weights at 1, two of four";
    EXPECT_EQ(Words(packed, 20, 1)[0], 2u | (1u << 16)) << "_Color";
    EXPECT_EQ(Words(packed, 40, 1)[0], 4u | (1u << 16)) << "the matrix after the skipped _Missing";
    EXPECT_EQ(Words(packed, 108, 1)[0], kPackedListEnd);
}

TEST_F(GpuProgramFixture, EmptyListsStillEndAndTexturesAreCountedBindings)
{
    GpuProgramParamLayout layout;
    layout.AddTextureParam("_MainTex", 5, 6, 2, nullptr);
    layout.CalculateValuesBufferSize();
    ShaderPropertySheet sheet;
    sheet.SetTextureId(Id("_MainTex"), 40, 2);
    dynamic_array<uint8_t> packed;
    layout.PrepareValues(sheet, packed);
    // In order: the end mark of the empty values list, the texture count, one texture of 12 bytes,
    // and the end marks for buffers and for targets.
    ASSERT_EQ(packed.size(), 4u + 4u + 12u + 4u + 4u);
    EXPECT_EQ(Words(packed, 0, 2), (std::vector<uint32_t>{kPackedListEnd, 1u}));
    EXPECT_EQ(Words(packed, 20, 2), (std::vector<uint32_t>{0xFFFFFFFFu, 0xFFFFFFFFu})) << "no buffers, no targets";

    TestGfxDevice device;
    // Reading starts behind the values list's end mark. The returned pointer is past the count and
    // one texture, 4 + 4 + 12 = 20, so the caller can go on with the buffers from there.
    const uint8_t* after = SetTexturesFromParamBuffer(packed.data() + 4, device, 1);
    EXPECT_EQ(after, packed.data() + 20);
    // 40 is the texture id from the sheet, while 5 and 6 come from the layout.
    EXPECT_EQ(device.log, (std::vector<std::string>{"SetTextures(stage=1, count=1, {40 5 6})"}));

    // A count of 0 passes nothing to the device.
    const uint32_t none = 0;
    // The source is a single word, so a count of 0 must make the reader stop right after it.
    // Reading a texture entry would run past the variable.
    EXPECT_EQ(SetTexturesFromParamBuffer(reinterpret_cast<const uint8_t*>(&none), device, 0),
              reinterpret_cast<const uint8_t*>(&none) + 4);
    EXPECT_EQ(device.log.size(), 1u);
}

TEST_F(GpuProgramFixture, RecordingWritesWholeArraysAndPatchesChangeableSheets)
{
    PackingScene scene(&Id);
    ShaderPropertySheet global;
    // Marks this sheet's values as ones to fetch again at replay, which is why a value taken from
    // it gets a patch.
    global.SetValuesMayChangeAfterRecording(true);
    global.SetVector(Id("_Missing"), Vector4f(9.0f, 9.0f, 9.0f, 9.0f));
    // Both sheets hold _Color. The material's value is used, so the global one is neither packed
    // nor patched.
    global.SetVector(Id("_Color"), Vector4f(5.0f, 5.0f, 5.0f, 5.0f)); // the material's wins

    dynamic_array<uint8_t> packed;
    dynamic_array<PreparedValuePatch> patches;
    bool needsPatching = false;
    scene.layout.PrepareValuesRecording(&scene.sheet, &global, packed, patches, needsPatching);

    // Plain packing writes the two elements the sheet holds. Recording writes all four of the
    // layout, which gives the array a fixed size in the buffer.
    EXPECT_EQ(Words(packed, 8, 1)[0], 1u | (4u << 16)) << "the whole array of _Weights";
    // The first two words are the bit patterns of 1.0 and 2.0, the weights in the sheet.
    EXPECT_EQ(Words(packed, 12, 4), (std::vector<uint32_t>{0x3F800000u, 0x40000000u, 0u, 0u})) << "zero filled";
    // The global sheet's value and the built-in matrix (the device's, fetched
    // again at each replay whichever sheet held it when recorded).
    ASSERT_TRUE(needsPatching);
    ASSERT_EQ(patches.size(), 2u);
    // Source 1 stands for the global sheet here, the only one that holds _Missing.
    EXPECT_EQ(patches[0].source, 1);
    EXPECT_EQ(patches[0].kind, kShaderPropertyVector);
    EXPECT_EQ(patches[0].name, Id("_Missing"));
    // _Missing is fourth in the sorted values list, hence 3.
    EXPECT_EQ(patches[0].parameterIndex, 3);
    float value = 0.0f;
    std::memcpy(&value, packed.data() + patches[0].outputOffset, 4);
    EXPECT_EQ(value, 9.0f) << "the patch points at the value's bytes";
    EXPECT_EQ(patches[1].kind, kShaderPropertyMatrix);
    EXPECT_EQ(patches[1].name, Id("orvex_MatrixVP"));

    // Buffers of kinds other than 0 give only their end mark when recording:
    // the material buffer still packs _Tint, the not-written one is empty.
    // Without a global sheet only the built-in is patched.
    bool withoutGlobal = false;
    dynamic_array<uint8_t> alone;
    dynamic_array<PreparedValuePatch> builtinOnly;
    scene.layout.PrepareValuesRecording(&scene.sheet, nullptr, alone, builtinOnly, withoutGlobal);
    EXPECT_TRUE(withoutGlobal);
    // _Missing now has no value in any sheet, so its patch is gone and only the matrix remains.
    ASSERT_EQ(builtinOnly.size(), 1u);
    EXPECT_EQ(builtinOnly[0].name, Id("orvex_MatrixVP"));
}

// A program that keeps values in its own form: one word, the layout's float
// count, so the test can tell whose write landed where.
class CountingGpuProgram : public GpuProgram
{
public:
    void WriteParameterValues(const GpuProgramParamLayout& layout, const ShaderPropertySource&,
                              dynamic_array<uint8_t>& buffer) const override
    {
        // The stages share one buffer, so a program's own write must append at the current end and
        // leave what stands before it alone.
        const uint32_t at = buffer.size();
        buffer.resize_uninitialized(at + 4);
        // The high half marks the word as this program's, and the low half is the float count:
        // 0xC0DE0001 for the layout with one float.
        const uint32_t word = 0xC0DE0000u | uint32_t(layout.floatCount());
        std::memcpy(buffer.data() + at, &word, 4);
    }
};

TEST_F(GpuProgramFixture, ParameterBuffersPackEachStageAfterTheOneBefore)
{
    PackingScene scene(&Id);
    GpuProgramParamLayout small;
    small.AddVectorParam("_Glossiness", 0, 0, 0, 1, -1, nullptr);
    small.CalculateValuesBufferSize();
    GenericGpuProgram vertex(kGpuProgramD3D11Vertex, 0);
    CountingGpuProgram own;
    GenericGpuProgram noLayout(kGpuProgramD3D11Hull, 0);

    GpuProgramStage stages[kShaderParameterStageCount];
    // Stages 1 and 5 are left empty, so the builder meets gaps between and after the used ones.
    stages[0] = {&vertex, &scene.layout};
    stages[2] = {&own, &small};
    stages[3] = {&noLayout, nullptr};
    stages[4] = {nullptr, &small}; // a layout without a program takes no part
    dynamic_array<uint8_t> buffer;
    buffer.resize_with_value(8, 0xAB); // what the buffer held before stays first
    GpuProgramParameterBuffers out;
    // Gives the unused stage 1 a leftover pointer, which the build has to clear.
    out.values[1] = buffer.data();
    BuildGpuProgramParameterBuffers(buffer, stages, scene.sheet, out);

    dynamic_array<uint8_t> expected;
    scene.layout.PrepareValues(scene.sheet, expected);
    // Only stages 0 and 2 add bytes: the packed scene and one word, behind the 8 bytes already
    // there.
    ASSERT_EQ(buffer.size(), 8u + expected.size() + 4u);
    EXPECT_EQ(buffer[0], 0xAB);
    // The buffer may move while later stages make it grow, so the pointers have to refer to its
    // final storage. Appending to it after the build could leave them dangling.
    EXPECT_EQ(out.values[0], buffer.data() + 8);
    EXPECT_EQ(std::memcmp(out.values[0], expected.data(), expected.size()), 0) << "the default write packs";
    EXPECT_EQ(out.values[2], buffer.data() + 8 + expected.size());
    EXPECT_EQ(Words(buffer, 8 + expected.size(), 1)[0], 0xC0DE0001u) << "the program's own write, its layout";
    // This points one past the last byte, so it marks a place but must not be read through.
    EXPECT_EQ(out.values[3], buffer.data() + buffer.size()) << "no layout: nothing written, the place kept";
    const GpuProgram* programs[] = {&vertex, nullptr, &own, &noLayout, nullptr, nullptr};
    const GpuProgramParamLayout* layouts[] = {&scene.layout, nullptr, &small, nullptr, nullptr, nullptr};
    for (int32_t stage = 0; stage < kShaderParameterStageCount; ++stage)
    {
        EXPECT_EQ(out.programs[stage], programs[stage]) << stage;
        EXPECT_EQ(out.layouts[stage], layouts[stage]) << stage;
        if (programs[stage] == nullptr)
        {
            EXPECT_EQ(out.values[stage], nullptr) << stage << ": earlier outputs are cleared";
        }
    }
}

// --- Program types --------------------------------------------------------------

// A Direct3D 11 feature-level class, and OpenGL program type 3 as the only
// supported one.
GraphicsCaps CapsOf(int32_t d3d11Class)
{
    GraphicsCaps caps;
    caps.d3d11FeatureLevelClass = d3d11Class;
    caps.gl.glProgramTypes[0] = 3;
    caps.gl.glProgramTypeCount = 1;
    return caps;
}

TEST_F(GpuProgramFixture, ProgramTypesPerRendererAndFeatureLevel)
{
    struct Case
    {
        int32_t renderer;
        int32_t d3d11Class;
        int32_t type;
        GpuProgramClass expected;
    };
    // On Direct3D 11, class 2 takes types 13 and 14 and refuses 15, while class 4 does the reverse
    // with 13 and 15. Hull type 21 works on class 2 as well. The console renderer ignores the
    // class and takes both 13 and 15. Types known but unusable on a renderer give None. 0 and 26
    // lie outside the known range and give UnknownType instead.
    const Case cases[] = {
        {kGfxRendererD3D11, 4, 13, kGpuProgramNone},
        {kGfxRendererD3D11, 4, 15, kGpuProgramD3D11Vertex},
        {kGfxRendererD3D11, 3, 18, kGpuProgramD3D11Pixel},
        {kGfxRendererD3D11, 2, 13, kGpuProgramD3D11Vertex9x},
        {kGfxRendererD3D11, 2, 14, kGpuProgramD3D11Pixel9x},
        {kGfxRendererD3D11, 2, 15, kGpuProgramNone},
        {kGfxRendererD3D11, 2, 21, kGpuProgramD3D11Hull},
        {kGfxRendererD3D11Console, 0, 15, kGpuProgramD3D11Vertex},
        {kGfxRendererD3D11Console, 4, 13, kGpuProgramD3D11Vertex9x},
        {kGfxRendererD3D12, 0, 13, kGpuProgramD3D12},
        {kGfxRendererD3D12, 0, 22, kGpuProgramD3D12},
        {kGfxRendererD3D12, 0, 25, kGpuProgramNone},
        {kGfxRendererVulkan, 0, 25, kGpuProgramVulkan},
        {kGfxRendererD3D9, 0, 10, kGpuProgramD3D9Vertex},
        {kGfxRendererD3D9, 0, 11, kGpuProgramD3D9Pixel},
        {kGfxRendererOpenGLCore, 0, 3, kGpuProgramOpenGL},
        {kGfxRendererOpenGLCore, 0, 4, kGpuProgramNone}, // not in the caps' list
        {kGfxRendererD3D11, 4, 5, kGpuProgramNone},
        {kGfxRendererVulkan, 0, 1, kGpuProgramNone},
        {kGfxRendererVulkan, 0, 23, kGpuProgramNone},
        {kGfxRendererVulkan, 0, 24, kGpuProgramNone},
        {kGfxRendererD3D11, 4, 0, kGpuProgramUnknownType},
        {kGfxRendererD3D11, 4, 26, kGpuProgramUnknownType},
    };
    for (const Case& c : cases)
    {
        const GraphicsCaps caps = CapsOf(c.d3d11Class);
        EXPECT_EQ(GetGpuProgramClass(c.renderer, caps, c.type), c.expected)
            << "renderer " << c.renderer << " class " << c.d3d11Class << " type " << c.type;
    }
}

TEST_F(GpuProgramFixture, DeviceCreatesProgramsOrLogsUnknownTypes)
{
    GraphicsCaps caps;
    caps.d3d11FeatureLevelClass = 4;
    TestGfxDevice device(kGfxRendererD3D11, &caps);
    const uint8_t blob[8] = {};

    GpuProgram* program = device.CreateGpuProgram(15, blob, sizeof(blob), nullptr);
    ASSERT_NE(program, nullptr);
    // The cast relies on the test device having made a GenericGpuProgram for this type.
    EXPECT_EQ(static_cast<GenericGpuProgram*>(program)->GetClass(), kGpuProgramD3D11Vertex);
    EXPECT_TRUE(program->IsSupported());
    // A new program has no id and no texture units yet, and -1 marks both as unset.
    EXPECT_EQ(program->m_Id, -1);
    EXPECT_EQ(program->m_TextureUnits[7], -1);
    device.DestroyGpuProgram(program);

    LogCapture capture;
    // Type 13 needs a lower feature class than the 4 set above, so the result is null without a
    // message.
    EXPECT_EQ(device.CreateGpuProgram(13, blob, sizeof(blob), nullptr), nullptr);
    EXPECT_TRUE(capture.Logs().empty()) << "a known type the device cannot use is quiet";
    // 99 is no known type. It also gives null, but with a warning.
    EXPECT_EQ(device.CreateGpuProgram(99, blob, sizeof(blob), nullptr), nullptr);
    ASSERT_EQ(capture.Logs().size(), 1u);
    EXPECT_EQ(capture.Count("GpuProgram creation error: shader program type is unrecognised. You might have a "
                            "precompiled shader asset from an old Orvex version."),
              1);
    EXPECT_EQ(capture.Logs()[0].type, kLogTypeWarning);
}

TEST_F(GpuProgramFixture, SkippedTypesFollowTheCurrentDevice)
{
    // Has to run before the loop, while no device is set for this thread.
    EXPECT_FALSE(IsGpuProgramTypeSkipped(1)) << "no device: nothing skipped";
    struct Case
    {
        int32_t renderer;
        int32_t d3d11Class;
        int32_t type;
        bool skipped;
    };
    // A type is skipped when it is known but the current device cannot use it. The null renderer
    // skips neither type tried here, and the unknown type 40 is not skipped either, unlike
    // Vulkan's refusal of 1, 15 and 23.
    const Case cases[] = {
        {kGfxRendererNull, 0, 1, false},          {kGfxRendererNull, 0, 25, false},
        {kGfxRendererVulkan, 0, 1, true},         {kGfxRendererVulkan, 0, 23, true},
        {kGfxRendererVulkan, 0, 25, false},       {kGfxRendererVulkan, 0, 15, true},
        {kGfxRendererD3D11, 2, 13, false},        {kGfxRendererD3D11, 3, 13, true},
        {kGfxRendererD3D11, 3, 20, false},        {kGfxRendererD3D12, 0, 16, false},
        {kGfxRendererD3D11Console, 0, 22, false}, {kGfxRendererOpenGLCore, 0, 3, false},
        {kGfxRendererOpenGLCore, 0, 2, true},     {kGfxRendererD3D9, 0, 12, false},
        {kGfxRendererD3D9, 0, 40, false},
    };
    for (const Case& c : cases)
    {
        const GraphicsCaps caps = CapsOf(c.d3d11Class);
        TestGfxDevice device(c.renderer, &caps);
        SetGfxDeviceForCurrentThread(&device);
        EXPECT_EQ(IsGpuProgramTypeSkipped(c.type), c.skipped) << "renderer " << c.renderer << " type " << c.type;
        // The device is local to the loop body, so the thread's pointer is cleared before it goes
        // away. The check above is an EXPECT, so a failure does not leave the test ahead of this
        // line.
        SetGfxDeviceForCurrentThread(nullptr);
    }
}

TEST(GpuProgramTest, ThreadableDevicesRefuseMainThreadShaders)
{
    LogCapture capture;
    RefuseSetShadersMainThread();
    ASSERT_EQ(capture.Logs().size(), 1u);
    EXPECT_EQ(capture.Count("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead"), 1);
    EXPECT_EQ(capture.Logs()[0].type, kLogTypeError);
}

// --- Snippets -------------------------------------------------------------------

TEST(ShaderSnippetTest, SampleProgramStagesMatchTheirFixtures)
{
    const std::string source = gfxtest::ReadData("sample_program.glsl");
    ASSERT_FALSE(source.empty());
    std::string rest;
    EXPECT_EQ(ExtractShaderSnippet("VERTEX", source, &rest), gfxtest::ReadData("sample_program.vertex.txt"));
    EXPECT_EQ(rest, gfxtest::ReadData("sample_program.vertex-rest.txt"));
    // The remaining text is optional: with a null pointer only the snippet is returned.
    EXPECT_EQ(ExtractShaderSnippet("FRAGMENT", source, nullptr), gfxtest::ReadData("sample_program.fragment.txt"));
    // The call for FRAGMENT was given no place for its remainder, so rest still holds what the
    // VERTEX call left.
    EXPECT_EQ(rest.find("in_POSITION0"), std::string::npos) << "the vertex text is not left in rest";
    EXPECT_NE(rest.find("_LitOnly"), std::string::npos) << "VERTEX_LIT is another define";
}

TEST(ShaderSnippetTest, EdgeCasesOfMarkersAndNesting)
{
    struct Case
    {
        const char* source;
        const char* snippet;
        const char* rest;
    };
    // A snippet starts right after the marker's name, with the white space that follows, and ends
    // before its own "#endif". A nested #if or #ifdef needs an "#endif" of its own first. Further
    // blocks are joined, so "\tv\n" and "\nw\n" give "\tv\n\nw\n". The remainder is the source
    // without the blocks and their markers. A block that never closes stays in it, as the last
    // case shows, where the first block is still cut out.
    const Case cases[] = {
        {"no stages at all", "", "no stages at all"},
        {"#ifdef VERTEXX\nx\n#endif\n", "", "#ifdef VERTEXX\nx\n#endif\n"},
        {"#ifdef VERTEX", "", "#ifdef VERTEX"},                           // marker at the very end
        {"a\n#ifdef VERTEX\nunclosed", "", "a\n#ifdef VERTEX\nunclosed"}, // no "#endif": the search ends
        {"#ifdef VERTEX\n#if A\n#ifdef B\nb\n#endif\n#endif\nv\n#endif\ntail",
         "\n#if A\n#ifdef B\nb\n#endif\n#endif\nv\n", "\ntail"},
        {"#ifdef VERTEX\tv\n#endif#ifdef VERTEX\nw\n#endif", "\tv\n\nw\n", ""},
        {"p\n#ifdef VERTEX\nv\n#endif\nq\n#ifdef VERTEX\n#if X\n", "\nv\n", "p\n\nq\n#ifdef VERTEX\n#if X\n"},
    };
    for (const Case& c : cases)
    {
        std::string rest;
        EXPECT_EQ(ExtractShaderSnippet("VERTEX", c.source, &rest), c.snippet) << c.source;
        EXPECT_EQ(rest, c.rest) << c.source;
    }
}
} // namespace
