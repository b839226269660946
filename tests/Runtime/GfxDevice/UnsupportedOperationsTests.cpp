/*
 * Runs a table of device operations against a device built by stacking the unsupported-operation
 * groups over a base, and checks the answer and the log for each row. The base gives wrong answers
 * for the operations it overrides, so a row that reaches the base fails. A row holds a callable
 * that reduces its result to a number, the number expected and whether a warning is due. The same
 * table runs for a base named at compile time and for one that keeps its name in a member; both
 * names must be GroupDevice, because the expected text is shared.
 */
#include <cstdint>
#include <functional>
#include <string>

#include "GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/UnsupportedOperations.h"
#include "Support/LogCapture.h"

namespace operation_groups_test
{
// A device beneath the groups whose own answers differ from theirs wherever
// an answer can be seen, so an operation a group fails to override shows.
class GroupsUnderTestBase : public NullGfxDevice
{
public:
    // The value 7 is not an expected answer in any row of the table, so an answer that comes from
    // here fails its comparison. A new row that expected 7 would lose that check.
    int32_t GetRendererLevel() const override { return 7; }
    int32_t GetDefaultHDRRenderTextureFormat() const override { return 7; }
    bool IsValidState() override { return false; }
    bool HandleInvalidState() override { return false; }
    int32_t GetPresentMode() const override { return 7; }
    // Returning this gives a pointer that is never null, where the table expects null. The row
    // only compares it as a number and does not dereference it.
    void* GetStereoEyeData(int32_t, int32_t, int32_t, int32_t) override { return this; }
    void GetTextureRegionInfo(int32_t out[2], TextureID, int32_t) override { out[0] = out[1] = 7; }
    void CreateSparseTexture(TextureID, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t& tileWidth,
                             int32_t& tileHeight) override
    {
        tileWidth = tileHeight = 7;
    }
    GPUSkinningInfo* CreateGPUSkinningInfo() override { return reinterpret_cast<GPUSkinningInfo*>(this); }
    void* GetNativeVertexBufferPtr(GfxBuffer*) override { return this; }
    void* GetNativeIndexBufferPtr(GfxBuffer*) override { return this; }
    // Null is the wrong answer for this one: its row expects the address of the surface passed in,
    // while the neighbouring pointer rows expect null.
    void* GetNativeRenderBufferPtr(RenderSurfaceHandle) override { return nullptr; }
    void* GetNativeComputeBufferPtr(ComputeBufferID) override { return this; }
    intptr_t CreateComputeProgram(const uint8_t*, size_t) override { return 7; }
    // Clears the caller's handle, which the row can see: it passes 5 and expects 5 back, so a 0
    // means this version ran.
    void DestroyComputeProgram(intptr_t& program) override { program = 0; }
    int32_t GetSwapChainBufferCount() const override { return 7; }
    int32_t GetCurrentSwapChainBufferIndex() const override { return 7; }
    int32_t GetDefaultRenderTextureFormat() const override { return 7; }
};

// The two ways a back end names its one-time lines: a fixed name, or one
// the device answers at run time (as the Vulkan devices do).
using FixedNameGroupsBase = NamedGfxDevice<"GroupDevice", GroupsUnderTestBase>;
class RunTimeNameGroupsBase : public GroupsUnderTestBase
{
protected:
    void Unsupported(const char* operation) const { LogUnsupportedGfxDeviceOperation(m_Name.c_str(), operation); }

private:
    // Has to equal the literal given to FixedNameGroupsBase, since one expected string serves both
    // bases.
    std::string m_Name = "GroupDevice";
};

// Every group, the largest form of each (the nested ones come with it).
template<class Base>
using DeviceOfAllGroups =
    WithOperationGroups<Base, UnsupportedDriverExtras, UnsupportedDeviceLoss, UnsupportedStereo,
                        UnsupportedSparseTextures, UnsupportedGpuSkinning, UnsupportedSurfaceHints,
                        UnsupportedNativeBufferPointers, UnsupportedCompute, UnsupportedDebugNames,
                        UnsupportedImmediateDrawing, UnsupportedArrayTextures, UnsupportedShaderLayerPrograms,
                        UnsupportedSwapChainQueries>;

// The smallest property source that satisfies the interface: it finds nothing and counts zero, so
// the sheet rows need no real shader data.
class EmptyPropertySource : public ShaderPropertySource
{
public:
    bool FindProperty(int32_t, ShaderPropertyKind, ShaderPropertyValue&) const override { return false; }
    int32_t GetPropertyCount(ShaderPropertyKind) const override { return 0; }
    int32_t GetPropertyName(ShaderPropertyKind, int32_t, int32_t&) const override { return 0; }
};

// One operation: the call (its answer as a number; 0 for calls without
// one), the answer the back ends give, and whether it says so with the
// one-time line (named after the operation).
struct GroupOperationCase
{
    // Doubles as the trace label and as part of the expected warning, so for a logging row it must
    // match the reported operation name exactly.
    const char* operation;
    std::function<intptr_t(GfxDevice&)> call;
    intptr_t answer;
    // False is a check too: the row then requires an empty log after both calls.
    bool logs;
};

// Shared by the rows that need a surface. Its address is itself the expected answer for
// GetNativeRenderBufferPtr, so it needs static storage that lasts as long as the table is used.
RenderSurfaceBase g_Surface;
EmptyPropertySource g_Sheet;

// Packs a size into one number so that a single comparison covers both sides: 1 by 1 gives 101, 7
// by 7 gives 707, and 1 by 7 (107) stays distinct from 7 by 1 (701). This holds only while the
// height is below 100.
intptr_t Tiles(int32_t width, int32_t height)
{
    return intptr_t(width) * 100 + height;
}

// Adapts a call without a result to the signature of the table by running it and answering 0. The
// answer check is then met by construction, so the log check is what tells such rows apart.
template<class Call>
std::function<intptr_t(GfxDevice&)> Void(Call call)
{
    // Captured by value because the lambda passed in is a temporary that is gone once the row has
    // been built.
    return [call](GfxDevice& device)
    {
        call(device);
        return intptr_t(0);
    };
}

// Rows run in this order on one device, and each makes its call twice, so a row must not depend on
// being called once or leave state that a later one reads. Null pointers and small made-up ids
// serve as arguments, since the work is expected to be dropped. A new operation needs its exact
// name, the answer given without the feature and, where it returns one, a different answer in
// GroupsUnderTestBase.
const GroupOperationCase kGroupOperationCases[] = {
    // A plain driver.
    {"GetRendererLevel", [](GfxDevice& d) { return intptr_t(d.GetRendererLevel()); }, 0, false},
    {"ApplyDriverWorkarounds", Void([](GfxDevice& d) { d.ApplyDriverWorkarounds(); }), 0, false},
    {"DestroySubProgram", Void([](GfxDevice& d) { d.DestroySubProgram(nullptr); }), 0, false},
    {"AfterDrawCall", Void([](GfxDevice& d) { d.AfterDrawCall(); }), 0, false},
    {"SetActiveContext", Void([](GfxDevice& d) { d.SetActiveContext(&g_Surface); }), 0, false},
    {"ResetDevice", Void([](GfxDevice& d) { d.ResetDevice(); }), 0, false},
    {"FinishRendering", Void([](GfxDevice& d) { d.FinishRendering(); }), 0, false},
    {"UpdateConstantBuffer", Void([](GfxDevice& d) { d.UpdateConstantBuffer(1, 16, nullptr); }), 0, true},
    {"GetDefaultHDRRenderTextureFormat", [](GfxDevice& d) { return intptr_t(d.GetDefaultHDRRenderTextureFormat()); }, 2,
     false},
    // Device loss.
    {"IsValidState", [](GfxDevice& d) { return intptr_t(d.IsValidState()); }, 1, false},
    {"HandleInvalidState", [](GfxDevice& d) { return intptr_t(d.HandleInvalidState()); }, 1, false},
    {"PrepareForResolutionSwitch", Void([](GfxDevice& d) { d.PrepareForResolutionSwitch(); }), 0, false},
    {"FlushVertexDeclarationCache", Void([](GfxDevice& d) { d.FlushVertexDeclarationCache(); }), 0, false},
    {"GetPresentMode", [](GfxDevice& d) { return intptr_t(d.GetPresentMode()); }, 0, false},
    // Stereo: the active eye is not kept (it stays mono).
    {"SetStereoEyeData", Void([](GfxDevice& d) { d.SetStereoEyeData(&g_Surface); }), 0, false},
    {"GetStereoEyeData", [](GfxDevice& d) { return intptr_t(d.GetStereoEyeData(1, 2, 3, 64)); }, 0, false},
    {"SetStereoTargetMode", Void([](GfxDevice& d) { d.SetStereoTargetMode(1); }), 0, false},
    {"SetStereoActiveEye",
     [](GfxDevice& d)
     {
         // Asks for eye 1 and reads back 2: the request is dropped and the mono value stays, which
         // a row that only called the setter could not show.
         d.SetStereoActiveEye(1);
         return intptr_t(d.GetStereoActiveEye());
     },
     2, false},
    {"SaveStereoConstants", Void([](GfxDevice& d) { d.SaveStereoConstants(&g_Surface); }), 0, false},
    {"RestoreStereoConstants", Void([](GfxDevice& d) { d.RestoreStereoConstants(&g_Surface); }), 0, false},
    // Sparse textures: one-texel tiles.
    {"GetTextureRegionInfo",
     [](GfxDevice& d)
     {
         // Starts at zero so that an override that writes nothing yields 0 instead of 101.
         int32_t out[2] = {};
         d.GetTextureRegionInfo(out, 1, 0);
         return Tiles(out[0], out[1]);
     },
     Tiles(1, 1), false},
    {"CreateSparseTexture",
     [](GfxDevice& d)
     {
         // Both sides start at 0 and come back through references; the requested 256 by 256 has no
         // influence on the expected 1 by 1 tile.
         int32_t width = 0, height = 0;
         d.CreateSparseTexture(1, 256, 256, 4, 1, 0, width, height);
         return Tiles(width, height);
     },
     Tiles(1, 1), false},
    {"UploadSparseTextureTile", Void([](GfxDevice& d) { d.UploadSparseTextureTile(1, 0, 0, 0, nullptr, 0); }), 0, true},
    // GPU skinning.
    {"CreateGPUSkinningInfo", [](GfxDevice& d) { return intptr_t(d.CreateGPUSkinningInfo()); }, 0, false},
    {"DeleteGPUSkinningInfo", Void([](GfxDevice& d) { d.DeleteGPUSkinningInfo(nullptr); }), 0, false},
    {"SkinOnGPU", Void([](GfxDevice& d) { d.SkinOnGPU(nullptr, nullptr); }), 0, false},
    {"UpdateSkinSurface", Void([](GfxDevice& d) { d.UpdateSkinSurface(nullptr, nullptr); }), 0, false},
    // Surface hints.
    {"DiscardContents",
     Void(
         [](GfxDevice& d)
         {
             RenderSurfaceHandle surface = &g_Surface;
             d.DiscardContents(surface);
         }),
     0, false},
    {"ClearActiveSurfaceContentFlags", Void([](GfxDevice& d) { d.ClearActiveSurfaceContentFlags(); }), 0, false},
    {"MarkSurfaceRestoreExpected", Void([](GfxDevice& d) { d.MarkSurfaceRestoreExpected(&g_Surface); }), 0, false},
    {"SetRenderSurfaceOption", Void([](GfxDevice& d) { d.SetRenderSurfaceOption(&g_Surface, 1); }), 0, false},
    // Native pointers: a render buffer's is its head.
    {"GetNativeVertexBufferPtr", [](GfxDevice& d) { return intptr_t(d.GetNativeVertexBufferPtr(nullptr)); }, 0, false},
    {"GetNativeIndexBufferPtr", [](GfxDevice& d) { return intptr_t(d.GetNativeIndexBufferPtr(nullptr)); }, 0, false},
    {"GetNativeRenderBufferPtr", [](GfxDevice& d) { return intptr_t(d.GetNativeRenderBufferPtr(&g_Surface)); },
     intptr_t(&g_Surface), false},
    // Compute: what binds a dispatch, then buffers, programs and dispatches.
    {"PrepareComputeDispatch", Void([](GfxDevice& d) { d.PrepareComputeDispatch(nullptr, nullptr, nullptr); }), 0,
     false},
    {"SetComputeProgram", Void([](GfxDevice& d) { d.SetComputeProgram(1); }), 0, false},
    {"QueryComputeProgramInfo", Void([](GfxDevice& d) { d.QueryComputeProgramInfo(1, ComputeKernelResources()); }), 0,
     false},
    {"SetComputeUniform", Void([](GfxDevice& d) { d.SetComputeUniform(1, 2, 0, nullptr); }), 0, true},
    {"UpdateComputeConstantBuffers",
     Void([](GfxDevice& d) { d.UpdateComputeConstantBuffers(ComputeConstantBufferUpdate()); }), 0, true},
    {"UpdateComputeResources", Void([](GfxDevice& d) { d.UpdateComputeResources(ComputeResourceUpdate()); }), 0, true},
    {"GetNativeComputeBufferPtr", [](GfxDevice& d) { return intptr_t(d.GetNativeComputeBufferPtr(1)); }, 0, false},
    {"SetComputeBufferData", Void([](GfxDevice& d) { d.SetComputeBufferData(1, nullptr, 0, 0); }), 0, true},
    {"GetComputeBufferData", Void([](GfxDevice& d) { d.GetComputeBufferData(1, nullptr, 0, 0); }), 0, true},
    {"SetComputeBufferCounterValue", Void([](GfxDevice& d) { d.SetComputeBufferCounterValue(1, 3); }), 0, true},
    {"CopyComputeBufferCount", Void([](GfxDevice& d) { d.CopyComputeBufferCount(1, 2, 0); }), 0, true},
    {"CreateComputeProgram", [](GfxDevice& d) { return d.CreateComputeProgram(nullptr, 0); }, 0, true},
    {"DestroyComputeProgram",
     [](GfxDevice& d)
     {
         // A non-zero start value is what makes the check work: 5 must come back untouched, while
         // the base's version would turn it into 0.
         intptr_t program = 5;
         d.DestroyComputeProgram(program);
         return program;
     },
     5, false},
    {"CreateComputeConstantBuffers", Void([](GfxDevice& d) { d.CreateComputeConstantBuffers(0, nullptr, nullptr); }), 0,
     true},
    {"DestroyComputeConstantBuffers", Void([](GfxDevice& d) { d.DestroyComputeConstantBuffers(0, nullptr); }), 0,
     false},
    {"CreateComputeBuffer", Void([](GfxDevice& d) { d.CreateComputeBuffer(1, 4, 16, 0); }), 0, true},
    {"DestroyComputeBuffer", Void([](GfxDevice& d) { d.DestroyComputeBuffer(1); }), 0, false},
    {"DispatchComputeProgramIndirect", Void([](GfxDevice& d) { d.DispatchComputeProgramIndirect(1, 2, 0); }), 0, true},
    {"DispatchComputeProgram", Void([](GfxDevice& d) { d.DispatchComputeProgram(1, 1, 1, 1); }), 0, true},
    // Debug names.
    {"SetTextureName", Void([](GfxDevice& d) { d.SetTextureName(1, "name"); }), 0, false},
    {"SetRenderSurfaceName", Void([](GfxDevice& d) { d.SetRenderSurfaceName(&g_Surface, "name"); }), 0, false},
    {"SetBufferName", Void([](GfxDevice& d) { d.SetBufferName(nullptr, "name"); }), 0, false},
    {"SetComputeBufferName", Void([](GfxDevice& d) { d.SetComputeBufferName(1, "name"); }), 0, false},
    // Immediate geometry: only a primitive begun says so.
    {"ImmediateVertex", Void([](GfxDevice& d) { d.ImmediateVertex(0, 0, 0); }), 0, false},
    {"ImmediateNormal", Void([](GfxDevice& d) { d.ImmediateNormal(0, 0, 1); }), 0, false},
    {"ImmediateColor", Void([](GfxDevice& d) { d.ImmediateColor(1, 1, 1, 1); }), 0, false},
    {"ImmediateTexCoordAll", Void([](GfxDevice& d) { d.ImmediateTexCoordAll(0, 0, 0); }), 0, false},
    {"ImmediateTexCoord", Void([](GfxDevice& d) { d.ImmediateTexCoord(1, 0, 0, 0); }), 0, false},
    {"ImmediateBegin", Void([](GfxDevice& d) { d.ImmediateBegin(kPrimitiveTriangles, 1); }), 0, true},
    {"ImmediateEnd", Void([](GfxDevice& d) { d.ImmediateEnd(); }), 0, false},
    // Array textures.
    {"UploadTexture2DArray", Void([](GfxDevice& d) { d.UploadTexture2DArray(1, nullptr, 0, 4, 4, 2, 4, 1, 0); }), 0,
     true},
    {"UploadTextureCubeArray", Void([](GfxDevice& d) { d.UploadTextureCubeArray(1, nullptr, 0, 4, 2, 4, 1, 0); }), 0,
     true},
    // The shader layer's programs and sheets.
    {"SetShadersMainThread", Void([](GfxDevice& d) { d.SetShadersMainThread(nullptr, nullptr); }), 0, true},
    {"SetInstanceData", Void([](GfxDevice& d) { d.SetInstanceData(g_Sheet); }), 0, true},
    {"ApplyPropertySheet", Void([](GfxDevice& d) { d.ApplyPropertySheet(g_Sheet); }), 0, true},
    // Swap-chain queries.
    {"GetSwapChainBufferCount", [](GfxDevice& d) { return intptr_t(d.GetSwapChainBufferCount()); }, 1, false},
    {"GetCurrentSwapChainBufferIndex", [](GfxDevice& d) { return intptr_t(d.GetCurrentSwapChainBufferIndex()); }, 0,
     false},
    {"GetDefaultRenderTextureFormat", [](GfxDevice& d) { return intptr_t(d.GetDefaultRenderTextureFormat()); }, 0,
     false},
};

// GoogleTest needs a class template here to run one body per type. Base is not used inside it; the
// body receives the type as TypeParam.
template<class Base>
class UnsupportedOperationGroups : public gfxtest::GfxDeviceFixture
{
};
using GroupBases = testing::Types<FixedNameGroupsBase, RunTimeNameGroupsBase>;
TYPED_TEST_SUITE(UnsupportedOperationGroups, GroupBases);

// Each operation of the groups answers as a back end without the feature
// does, over the device's own answer, and dropped work says so once under
// the device's name; the rest stays silent.
TYPED_TEST(UnsupportedOperationGroups, AnswerEachOperationAsABackEndWithoutTheFeature)
{
    DeviceOfAllGroups<TypeParam> device;
    for (const GroupOperationCase& c : kGroupOperationCases)
    {
        SCOPED_TRACE(c.operation);
        // Clears what has already been reported before each row. Both bases log under the same
        // name, so without this the second typed run could find its operations already marked and
        // stay silent.
        ResetUnsupportedGfxDeviceOperationLog();
        LogCapture log;
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(c.call(device), c.answer);
        // Has to be the fatal form: if a logging row wrote nothing, Logs()[0] below would read
        // past the end of an empty list.
        ASSERT_EQ(log.Logs().size(), c.logs ? 1u : 0u);
        if (c.logs)
        {
            EXPECT_EQ(log.Logs()[0].type, kLogTypeWarning);
            // For DispatchComputeProgram the text is "GroupDevice: DispatchComputeProgram is not
            // supported". A count of 1 after two calls shows that the line is written once only.
            EXPECT_EQ(log.Count(std::string("GroupDevice: ") + c.operation + " is not supported"), 1);
        }
    }
    // Leaves the record empty, so tests that run later in the same process can still get their own
    // first warning.
    ResetUnsupportedGfxDeviceOperationLog();
}
} // namespace operation_groups_test
