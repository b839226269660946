#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/InstancingPropertySummary.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShadersWiring.h"

namespace
{
class InstancingPropertySummaryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDeviceHooks(nullptr);
        InstallShadersWiring();
        if (!HasShaderPropertyNameMap())
            FastPropertyName::StaticInitialize();
    }
    void TearDown() override { SetGfxDeviceHooks(nullptr); }
    static int32_t Id(const char* name) { return InternShaderPropertyName(name); }

    // A vertex layout with a per-instance buffer and a fragment layout that
    // reads some of the same names as ordinary values.
    void BuildPass()
    {
        const int32_t instanced = vertex.AddConstantBuffer("PerInstance", 2, 0, kConstantBufferPerInstance);
        vertex.AddMatrixParam("orvex_ObjectToWorldArray", 0, 250, 0, 4, 4, instanced, nullptr);
        vertex.AddVectorParam("orvex_LODFadeArray", 0, 500, 0, 1, instanced, nullptr);
        vertex.AddVectorParam("_Color", 0, 125, 0, 4, instanced, nullptr);
        vertex.AddVectorParam("_Cutoff", 0, 250, 0, 1, instanced, nullptr);
        vertex.AddMatrixParam("_Bones", 0, 250, 0, 4, 4, instanced, nullptr);
        vertex.AddVectorParam("_Plain", 0, 0, 0, 1, instanced, nullptr); // no array: neither kind
        vertex.AddVectorParam("_Glossiness", 0, 0, 0, 1, -1, nullptr);
        const int32_t ordinary = fragment.AddConstantBuffer("PerMaterial", 1, 0, kConstantBufferOrdinary);
        fragment.AddVectorParam("_Color", 0, 0, 0, 4, ordinary, nullptr); // per-instance use wins
        fragment.AddVectorParam("_Cutoff", 0, 250, 0, 1, -1, nullptr);
        summary.Build(layouts);
    }

    GpuProgramParamLayout vertex;
    GpuProgramParamLayout fragment;
    const GpuProgramParamLayout* const layouts[kPassProgramStageCount] = {&vertex, &fragment, nullptr,
                                                                          nullptr, nullptr,   nullptr};
    InstancingPropertySummary summary;
};

TEST_F(InstancingPropertySummaryTest, SummaryOfAPassWithAPerInstanceBuffer)
{
    BuildPass();
    EXPECT_EQ(summary.maxInstances, 125) << "the smallest array size";
    EXPECT_TRUE(summary.hasObjectToWorld);
    EXPECT_FALSE(summary.hasWorldToObject);
    EXPECT_TRUE(summary.hasLODFade);
    // _Color, _Cutoff, _Bones and the two special arrays.
    EXPECT_EQ(summary.instancedPropertyCount, 5);
    EXPECT_EQ(summary.instanceDataSize, 16 + 4 + 64 + 64 + 4);
    EXPECT_EQ(summary.FindKind(Id("_Color")), InstancingPropertySummary::kPerInstanceVector);
    EXPECT_EQ(summary.FindKind(Id("_Cutoff")), InstancingPropertySummary::kPerInstanceFloat);
    EXPECT_EQ(summary.FindKind(Id("_Bones")), InstancingPropertySummary::kPerInstanceMatrix);
    EXPECT_EQ(summary.FindKind(Id("_Plain")), -1);
    EXPECT_EQ(summary.FindKind(Id("_Glossiness")), InstancingPropertySummary::kReadNotPerInstance);
    EXPECT_EQ(summary.FindKind(Id("orvex_ObjectToWorldArray")), -1) << "special arrays are the renderers' own";
    EXPECT_EQ(summary.FindKind(Id("_Unread")), -1);
    for (uint32_t i = 1; i < summary.properties.size(); ++i)
        EXPECT_LT(summary.properties[i - 1].name, summary.properties[i].name) << "sorted, one per name";

    summary.Reset();
    EXPECT_EQ(summary.maxInstances, 0);
    EXPECT_TRUE(summary.properties.empty());
    EXPECT_FALSE(summary.hasObjectToWorld);
}

TEST_F(InstancingPropertySummaryTest, PassWithoutPerInstanceBufferCountsNothing)
{
    vertex.AddVectorParam("_Color", 0, 0, 0, 4, -1, nullptr);
    summary.Build(layouts);
    EXPECT_EQ(summary.maxInstances, 0);
    EXPECT_EQ(summary.instancedPropertyCount, 0);
    EXPECT_EQ(summary.instanceDataSize, 0);
    EXPECT_EQ(summary.FindKind(Id("_Color")), InstancingPropertySummary::kReadNotPerInstance);
}

TEST_F(InstancingPropertySummaryTest, PropertyBlocksThatCanBeInstanced)
{
    BuildPass();
    struct Case
    {
        const char* what;
        void (*fill)(ShaderPropertySheet&);
        bool instanced;
    };
    const Case cases[] = {
        {"empty", [](ShaderPropertySheet&) {}, true},
        {"per-instance vector", [](ShaderPropertySheet& s) { s.SetVector(Id("_Color"), Vector4f()); }, true},
        {"float not read", [](ShaderPropertySheet& s) { s.SetFloat(Id("_Unread"), 1.0f); }, true},
        {"float read only as ordinary", [](ShaderPropertySheet& s) { s.SetFloat(Id("_Glossiness"), 1.0f); }, false},
        {"texture", [](ShaderPropertySheet& s) { s.SetTextureId(Id("_MainTex"), 12, 2); }, false},
        {"per-instance name as a float", [](ShaderPropertySheet& s) { s.SetFloat(Id("_Color"), 1.0f); }, false},
        {"array value",
         [](ShaderPropertySheet& s)
         {
             const float two[2] = {1.0f, 2.0f};
             s.SetArrayProperty(Id("_Cutoff"), kShaderPropertyFloat, two, 2);
         },
         false},
    };
    for (const Case& c : cases)
    {
        ShaderPropertySheet sheet;
        c.fill(sheet);
        EXPECT_EQ(summary.CanInstanceSheet(sheet), c.instanced) << c.what;
    }
}
} // namespace
