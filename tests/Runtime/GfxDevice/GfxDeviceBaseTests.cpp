/*
 * Exercises the parts of a graphics device that need no real back end: default state descriptions,
 * the log of unsupported operations, saved and restored context, the list of live buffers, plug-in
 * events, surfaces and frame statistics. The device tests build a null device or a small subclass
 * as a local and read results back through its getters. The plug-in and surface tests also install
 * that local as the main device and must clear the pointer before it goes out of scope. Plug-in
 * callbacks are plain functions without a context, so they report through one static trace that
 * the test empties first.
 */
#include <vector>

#include "GfxDeviceTestSupport.h"
#include "Support/LogCapture.h"

using namespace gfxtest;

namespace
{
class GfxDeviceBase : public GfxDeviceFixture
{
};

TEST(GfxDeviceStateDescs, DefaultsMatchTheFixedFunctionStart)
{
    const BlendStateDesc blend;
    for (const RenderTargetBlendDesc& t : blend.renderTargets)
    {
        EXPECT_EQ(t.writeMask, 15);
        EXPECT_EQ(t.srcBlend, kGfxBlendOne);
        EXPECT_EQ(t.dstBlend, kGfxBlendZero);
        EXPECT_EQ(t.srcBlendAlpha, kGfxBlendOne);
        EXPECT_EQ(t.dstBlendAlpha, kGfxBlendZero);
        EXPECT_EQ(t.blendOp, 0);
        EXPECT_EQ(t.blendOpAlpha, 0);
    }
    EXPECT_EQ(blend.flags, 0u);
    const DepthStateDesc depth;
    EXPECT_EQ(depth.depthWrite, 1);
    EXPECT_EQ(depth.depthFunc, 2);
    const StencilStateDesc stencil;
    EXPECT_EQ(stencil.enabled, 0);
    EXPECT_EQ(stencil.readMask, 0xFF);
    EXPECT_EQ(stencil.writeMask, 0xFF);
    // The braced list holds copies of both faces, which is enough here since only their values are
    // compared.
    for (const StencilFaceDesc& face : {stencil.front, stencil.back})
    {
        EXPECT_EQ(face.func, 8);
        EXPECT_EQ(face.passOp, 0);
        EXPECT_EQ(face.failOp, 0);
        EXPECT_EQ(face.zFailOp, 0);
    }
    const RasterStateDesc raster;
    EXPECT_EQ(raster.cullMode, 2);
    EXPECT_EQ(raster.depthBias, 0);
    EXPECT_EQ(raster.flags, 0u);
}

// A back end's line for an operation it lacks comes once per device and
// operation, as a warning naming both.
TEST(GfxDeviceUnsupportedOperations, EachDeviceAndOperationIsLoggedOnce)
{
    // The record of pairs already logged outlives a test, so a pair logged earlier in the process
    // would stay silent here without this reset.
    ResetUnsupportedGfxDeviceOperationLog();
    LogCapture log;
    for (int i = 0; i < 3; ++i)
    {
        LogUnsupportedGfxDeviceOperation("DeviceA", "CopyTexture");
        LogUnsupportedGfxDeviceOperation("DeviceA", "GenerateMips");
        LogUnsupportedGfxDeviceOperation("DeviceB", "CopyTexture");
    }
    // Nine calls were made, three rounds of three, but they hold only three different pairs of
    // device and operation.
    ASSERT_EQ(log.Logs().size(), 3u);
    EXPECT_EQ(log.Logs()[0].type, kLogTypeWarning);
    EXPECT_EQ(log.Count("DeviceA: CopyTexture is not supported"), 1);
    EXPECT_EQ(log.Count("DeviceA: GenerateMips is not supported"), 1);
    EXPECT_EQ(log.Count("DeviceB: CopyTexture is not supported"), 1);
    // After a reset the same pair is logged again, so its count goes from 1 to 2 below.
    ResetUnsupportedGfxDeviceOperationLog();
    LogUnsupportedGfxDeviceOperation("DeviceA", "CopyTexture");
    EXPECT_EQ(log.Count("DeviceA: CopyTexture is not supported"), 2);
    ResetUnsupportedGfxDeviceOperationLog();
}

TEST_F(GfxDeviceBase, BuiltinValuesStartWithLightPositionsAtX1)
{
    NullGfxDevice device;
    const BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    // Indices 8 to 15 start with x = 1; the neighbours 7 and 16 must already be 0.
    for (int i = 0; i < kBuiltinVectorCount; ++i)
        EXPECT_EQ(values.vectors[i].x, i >= 8 && i < 16 ? 1.0f : 0.0f) << i;
    EXPECT_EQ(values.textures[0].dimension, 1);
    EXPECT_EQ(values.textures[22].sampler, -1);
    EXPECT_EQ(values.matrices[5].m_Data[0], 0.0f);
}

TEST_F(GfxDeviceBase, SaveChangeRestoreGivesTheStateBack)
{
    BaseMatrixDevice device;
    Matrix4x4f view;
    view.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 1.0f, 100.0f);
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
    device.SetGlobalDepthBias(1.0f, 2.0f);
    device.SetInvertProjectionMatrix(true);
    GfxDeviceState saved;
    device.SaveState(saved);

    // From here the state is overwritten with different values, so a field that RestoreState left
    // out would show up below.
    Matrix4x4f other;
    other.SetScale(Vector3f(5.0f, 5.0f, 5.0f));
    device.SetViewMatrix(other);
    device.SetProjectionMatrix(other);
    device.SetWorldMatrix(other);
    device.SetGlobalDepthBias(7.0f, 8.0f);
    device.SetInvertProjectionMatrix(false);
    device.InvalidateState();
    // Must follow InvalidateState, which puts this mode back to 0: in the other order the restore
    // would have nothing to undo.
    device.SetUserBackfaceMode(true);

    device.RestoreState(saved);
    EXPECT_EQ(0, memcmp(device.GetViewMatrix().m_Data, view.m_Data, sizeof(view.m_Data)));
    EXPECT_EQ(0, memcmp(device.GetProjectionMatrix().m_Data, projection.m_Data, sizeof(projection.m_Data)));
    // No world matrix was set before the save, so the scale of 5 set after it must be gone.
    EXPECT_TRUE(device.GetWorldMatrix().IsIdentity());
    float bias = 0.0f, slope = 0.0f;
    device.GetGlobalDepthBias(bias, slope);
    EXPECT_EQ(bias, 1.0f);
    EXPECT_EQ(slope, 2.0f);
    EXPECT_TRUE(device.GetInvertProjectionMatrix());
    EXPECT_EQ(device.GetUserBackfaceMode(), 0);
    EXPECT_EQ(device.GetForceCullMode(), -1);
    // The restore has to reach the built-in shader values as well as the getters: x is -1 while
    // the projection is inverted.
    EXPECT_EQ(device.GetBuiltinParamValues().vectors[kBuiltinVectorProjectionParams].x, -1.0f);

    NullGfxDevice copy;
    copy.CopyContextDataFrom(device);
    EXPECT_EQ(0, memcmp(copy.GetViewMatrix().m_Data, view.m_Data, sizeof(view.m_Data)));
    EXPECT_TRUE(copy.GetInvertProjectionMatrix());
}

TEST_F(GfxDeviceBase, InvalidateStateForgetsCullAndBackfaceModes)
{
    NullGfxDevice device;
    device.SetUserBackfaceMode(true);
    EXPECT_EQ(device.GetUserBackfaceMode(), 1);
    device.InvalidateState();
    EXPECT_EQ(device.GetUserBackfaceMode(), 0);
    EXPECT_EQ(device.GetForceCullMode(), -1);
}

TEST_F(GfxDeviceBase, RegisterBufferKeepsOneLinkPerBuffer)
{
    NullGfxDevice device;
    GfxBufferLink a, b, c;
    device.RegisterBuffer(&a);
    device.RegisterBuffer(&b);
    device.RegisterBuffer(&c);
    device.RegisterBuffer(&a);                                                     // moves to the head
    device.RegisterBuffer(const_cast<GfxBufferLink*>(device.GetLiveBufferHead())); // ignored
    std::vector<GfxBufferLink*> order;
    const GfxBufferLink* head = device.GetLiveBufferHead();
    // The list is a ring that ends at its own head. The limit of 10 stops the walk if a bad link
    // never leads back there.
    for (GfxBufferLink* l = head->next; l != head && order.size() < 10; l = l->next)
        order.push_back(l);
    // Each link goes in right behind the head: a, b, c gives c, b, a, and registering a again
    // gives a, c, b.
    EXPECT_EQ(order, (std::vector<GfxBufferLink*>{&a, &c, &b}));
    EXPECT_EQ(head->prev, &b);

    device.UnregisterBuffer(&c);
    // Taking out a link that is no longer in the list, or a null one, must leave the neighbours as
    // they are.
    device.UnregisterBuffer(&c);
    device.UnregisterBuffer(nullptr);
    EXPECT_EQ(head->next, &a);
    EXPECT_EQ(a.next, &b);
    EXPECT_EQ(b.prev, &a);
    EXPECT_FALSE(c.IsInList());
    // The links are declared after the device and so die before it; they are taken out so its list
    // does not point at dead locals.
    device.UnregisterBuffer(&a);
    device.UnregisterBuffer(&b);
}

// Static because the callbacks below are captureless lambdas turned into function pointers and
// have no other way to reach the test.
std::vector<std::string>& PluginTrace()
{
    static std::vector<std::string> trace;
    return trace;
}

class TracingDevice : public NullGfxDevice
{
public:
    void BeforePluginEvent() override { PluginTrace().push_back("before"); }
    void AfterPluginEvent() override { PluginTrace().push_back("after"); }
};

TEST_F(GfxDeviceBase, IssuePluginEventWrapsEachPluginInRegistrationOrder)
{
    GfxDeviceHooks hooks = FakeHooks();
    hooks.getPluginRenderEventCount = [] { return 3; };
    hooks.getPluginRenderEvent = [](int32_t index) -> PluginRenderEventFunction
    {
        // Slot 1 is null on purpose: it must be skipped together with its before and after calls,
        // while slot 2 still runs.
        static const PluginRenderEventFunction callbacks[] = {
            [](int32_t id) { PluginTrace().push_back("first " + std::to_string(id)); },
            nullptr, // a plug-in without a render-event callback
            [](int32_t id) { PluginTrace().push_back("second " + std::to_string(id)); },
        };
        return callbacks[index];
    };
    SetGfxDeviceHooks(&hooks);

    TracingDevice device;
    PluginTrace().clear();
    device.IssuePluginEvent(7);
    EXPECT_TRUE(PluginTrace().empty()); // no main device yet

    SetMainGfxDevice(&device);
    SetGfxDeviceForCurrentThread(&device);
    device.IssuePluginEvent(7);
    // Three slots with two callbacks give two groups of three entries, each callback receiving the
    // event id 7.
    EXPECT_EQ(PluginTrace(), (std::vector<std::string>{"before", "first 7", "after", "before", "second 7", "after"}));
    // Both global pointers refer to a local device and are cleared before it is destroyed.
    SetGfxDeviceForCurrentThread(nullptr);
    SetMainGfxDevice(nullptr);
}

TEST_F(GfxDeviceBase, RenderSurfacesAreMadeAndDestroyedThroughTheDevice)
{
    NullGfxDevice device;
    SetMainGfxDevice(&device);
    RenderSurfaceHandle color = device.CreateRenderColorSurface(12, 64, 32, 1, 1, 2, 0, 0);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->textureId, 12);
    EXPECT_EQ(color->width, 64);
    EXPECT_EQ(color->height, 32);
    EXPECT_EQ(color->colorSurface, 1);
    EXPECT_EQ(color->backBuffer, 0);
    EXPECT_EQ(color->flags & RenderSurface::kCreateFailed, 0u);

    // The clone takes its size from the source surface but carries the new texture id.
    RenderSurfaceHandle clone = device.CloneRenderSurfaceForTexture(13, color);
    EXPECT_EQ(clone->textureId, 13);
    EXPECT_EQ(clone->width, 64);

    // A thread without a device slot still reaches the main device.
    device.DestroyRenderSurface(color);
    // Destroying takes the handle by reference and nulls it, so the caller is not left with a
    // dangling pointer.
    EXPECT_EQ(color, nullptr);
    device.DestroyRenderSurface(clone);
    RenderSurfaceHandle none = nullptr;
    device.DestroyRenderSurface(none);
    // The back buffer belongs to the device: a request to destroy it is ignored and the handle
    // keeps its value.
    RenderSurfaceHandle backBuffer = device.GetBackBufferColorSurface();
    device.DestroyRenderSurface(backBuffer);
    EXPECT_EQ(backBuffer, device.GetBackBufferColorSurface());
    SetMainGfxDevice(nullptr);
}

TEST_F(GfxDeviceBase, RenderTargetSizeFailsWhenEitherSideIsTooLarge)
{
    // The limit is inclusive and applies to each side alone: 4096 passes, 4097 on either side
    // fails.
    GetGraphicsCaps().maxRenderTextureSize = 4096;
    NullGfxDevice device;
    EXPECT_FALSE(device.CheckRenderTargetSize(4097, 1));
    EXPECT_FALSE(device.CheckRenderTargetSize(1, 4097));
    EXPECT_TRUE(device.CheckRenderTargetSize(4096, 4096));
}

TEST_F(GfxDeviceBase, ScreenParamsKeepNegativeCountsAndRecomputeTheTotal)
{
    GfxDeviceStats stats;
    EXPECT_EQ(stats.screen.total, 0xC000);
    // The count passed as -1 keeps its earlier value. The total is then 100 * 10 pixels times 4 +
    // 2 + 1 bytes, 7000.
    stats.SetScreenParams(100, 10, 2, -1, 1);
    EXPECT_EQ(stats.screen.colorBytes, 4);
    EXPECT_EQ(stats.screen.depthBytes, 2);
    EXPECT_EQ(stats.screen.extraBytes, 1);
    EXPECT_EQ(stats.screen.total, 100 * 10 * 7);
    stats.counters.drawCalls = 5;
    // Only the per-frame counters go back to zero; the screen figures describe the target and
    // stay.
    stats.ResetFrame();
    EXPECT_EQ(stats.counters.drawCalls, 0);
    EXPECT_EQ(stats.screen.total, 100 * 10 * 7);
}

TEST_F(GfxDeviceBase, ReloadResourcesReachesTheTextureLayer)
{
    LogCapture log;
    ReloadGfxResources(7);
    const GfxDeviceLeastFormCounts& counts = GetGfxDeviceLeastFormCounts();
    EXPECT_EQ(counts.reloadAllTextures, 1);
    EXPECT_EQ(counts.recreateAllRenderTextures, 1);
    EXPECT_EQ(counts.setBackBufferActive, 1);
    EXPECT_EQ(log.Count("Cannot reload shaders on this platform"), 1);
}

TEST_F(GfxDeviceBase, FlipRectVerticallyClampsAtTheEdges)
{
    // The new y is the distance from the rectangle's far edge to the height: 100 - (10 + 20) = 70.
    const Rectf inside = FlipRectVertically(Rectf(1.0f, 10.0f, 5.0f, 20.0f), 100);
    EXPECT_EQ(inside.y, 70.0f);
    EXPECT_EQ(inside.height, 20.0f);
    EXPECT_EQ(inside.x, 1.0f);
    // Here 100 - (90 + 20) gives -10, so y is held at 0 and the 10 rows outside are cut from the
    // height.
    const Rectf over = FlipRectVertically(Rectf(0.0f, 90.0f, 5.0f, 20.0f), 100);
    EXPECT_EQ(over.y, 0.0f);
    EXPECT_EQ(over.height, 10.0f);
}
} // namespace
