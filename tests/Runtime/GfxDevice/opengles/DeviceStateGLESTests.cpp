// The OpenGL device's render state objects and their application, over the
// recording driver.

#include <gtest/gtest.h>

#include "GLTestDriver.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "tests/Support/LogCapture.h"

using namespace gles;

namespace
{
// Each test starts with the default state objects in place and an empty call list, so the calls it
// finds come from its own changes. State objects are made from descriptions with the Create
// methods and reach GL through the Apply methods, which leave out what GL already holds.
class DeviceStateGLESTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        driver().Reset();
        GetGraphicsCaps().Reset();
        GetGraphicsCaps().gl.glLevel = 12;
        driver().InstallShims(api);
        api.ResetState(ContextStateGLES());
        // Needs the shims and the reset API state before it, as the defaults are set up through
        // api. Clearing the calls afterwards hides this setup from the tests.
        InitDeviceStateGLES(state);
        driver().ClearCalls();
    }
    void TearDown() override
    {
        GetGraphicsCaps().Reset();
        driver().Reset();
    }
    static GLTestDriver& driver() { return GLTestDriver::Current(); }
    // Gives an empty list when the function was not called, so a comparison with expected
    // arguments fails cleanly and does not read past the end.
    std::vector<int64_t> LastArgs(const char* name) const
    {
        const std::vector<GLTestCall> calls = driver().CallsOf(name);
        return calls.empty() ? std::vector<int64_t>() : calls.back().args;
    }
    static BlendStateDesc Alpha()
    {
        BlendStateDesc desc;
        desc.renderTargets[0].srcBlend = 5;  // source alpha
        desc.renderTargets[0].dstBlend = 10; // one minus source alpha
        return desc;
    }

    ApiGLES api;
    // Keeps a pointer to api, so it is declared after it and destroyed before it.
    DeviceStateGLES state{&api};
};

// Descriptions are compared by content and not by address: a and b are separate objects with equal
// fields and give the same state pointer. Applying that state a second time therefore sends
// nothing to GL.
TEST_F(DeviceStateGLESTest, EqualDescriptionsShareOneObjectAndApplyOnce)
{
    BlendStateDesc a = Alpha();
    BlendStateDesc b = Alpha();
    EXPECT_EQ(state.CreateBlendState(a), state.CreateBlendState(b));
    state.ApplyBlendState(state.CreateBlendState(a));
    EXPECT_EQ(driver().Count("glBlendFuncSeparate"), 1);
    driver().ClearCalls();
    state.ApplyBlendState(state.CreateBlendState(b));
    EXPECT_TRUE(driver().calls.empty());
}

TEST_F(DeviceStateGLESTest, ColourWritesFollowTheMaskAndTheTarget)
{
    const struct
    {
        const char* what;
        uint8_t firstMask;
        bool placeholder;
        bool workaround;
        std::vector<int64_t> colorMask;
        // The workaround keeps GL's colour mask at 15 and blocks the write by blending: source
        // times zero plus destination times one leaves the target as it was. Mask 9 is 1 + 8, red
        // and alpha. A placeholder surface gets mask 0 although the description asks for 15.
        std::vector<int64_t> factors; // empty: no blend function call
    } cases[] = {
        {"no colour write", 0, false, false, {0, 0, 0, 0}, {}},
        {"no colour write, workaround", 0, false, true, {1, 1, 1, 1}, {GL_ZERO, GL_ONE, GL_ZERO, GL_ONE}},
        {"placeholder colour surface", 15, true, false, {0, 0, 0, 0}, {}},
        {"red and alpha", 9, false, false, {1, 0, 0, 1}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new object set to its defaults for each case. With a shared one, the mask left by the
        // case before would decide which calls are filtered out.
        DeviceStateGLES fresh(&api);
        InitDeviceStateGLES(fresh);
        fresh.zeroColorMaskWorkaround = c.workaround;
        fresh.colorIsPlaceholder = c.placeholder;
        // A mask change against the defaults (mask 15) shows in the call.
        BlendStateDesc desc;
        desc.renderTargets[0].writeMask = c.firstMask;
        // The defaults may have sent calls of their own, and the counts below must see just the
        // one apply.
        driver().ClearCalls();
        fresh.ApplyBlendState(fresh.CreateBlendState(desc));
        if (c.colorMask == std::vector<int64_t>{1, 1, 1, 1})
            EXPECT_EQ(driver().Count("glColorMask"), 0) << "mask 15 is what GL holds";
        else
            EXPECT_EQ(LastArgs("glColorMask"), c.colorMask);
        if (!c.factors.empty())
            EXPECT_EQ(LastArgs("glBlendFuncSeparate"), c.factors);
        else
            EXPECT_EQ(driver().Count("glBlendFuncSeparate"), 0);
    }
}

TEST_F(DeviceStateGLESTest, WithoutADepthSurfaceEveryDepthStateIsAlwaysWithoutWrites)
{
    DepthStateDesc writeLess;
    writeLess.depthWrite = 1;
    writeLess.depthFunc = 2;
    // With no real depth surface there is nothing to test against or write to, so the requested
    // less-with-writes state gives way to the default one.
    state.depthIsPlaceholder = true;
    state.ApplyDepthState(state.CreateDepthState(writeLess));
    EXPECT_EQ(state.currentDepth, state.defaultDepth);
    EXPECT_EQ(state.currentDepth->function, GL_ALWAYS);
    EXPECT_EQ(state.currentDepth->desc.depthWrite, 0);
    // The same description takes effect once a real surface is there: function 2 is GL_LESS, and
    // writes are on.
    state.depthIsPlaceholder = false;
    state.ApplyDepthState(state.CreateDepthState(writeLess));
    EXPECT_EQ(LastArgs("glDepthFunc"), (std::vector<int64_t>{GL_LESS}));
    EXPECT_EQ(LastArgs("glDepthMask"), (std::vector<int64_t>{1}));
}

// The sum goes into a derived state: 2 + 1.5 is 3.5, stored as the whole number 3, while the slope
// bias keeps its fraction, 1 + 0.5 = 1.5. A bias that is not zero also has to switch polygon
// offset on, or GL would ignore the values.
TEST_F(DeviceStateGLESTest, GlobalBiasAddsToTheStateBias)
{
    RasterStateDesc desc;
    desc.depthBias = 2;
    desc.slopeScaledDepthBias = 1.0f;
    state.globalDepthBias = 1.5f;
    state.globalSlopeBias = 0.5f;
    state.ApplyRasterState(state.CreateRasterState(desc));
    EXPECT_EQ(state.currentRaster->desc.depthBias, 3);
    EXPECT_FLOAT_EQ(state.currentRaster->desc.slopeScaledDepthBias, 1.5f);
    ASSERT_EQ(driver().Count("glPolygonOffset"), 1);
    EXPECT_TRUE(api.IsCapabilityEnabled(kCapPolygonOffsetFill));
}

TEST_F(DeviceStateGLESTest, ForcedCullModeHoldsUntilCleared)
{
    RasterStateDesc back;
    back.cullMode = 2;
    state.ApplyRasterState(state.CreateRasterState(back));
    // Takes effect at once, without another ApplyRasterState.
    state.SetForceCullMode(1);
    EXPECT_EQ(api.CullMode(), 1);
    RasterStateDesc none;
    none.cullMode = 0;
    state.ApplyRasterState(state.CreateRasterState(none));
    EXPECT_EQ(api.CullMode(), 1);
    // Clearing the force brings back the mode of the state applied last, 0, and not the 2 that was
    // current when the force began. The state applied under the force must therefore be
    // remembered.
    state.SetForceCullMode(-1);
    EXPECT_EQ(api.CullMode(), 0);
}

// Flag 1 is colour, 2 depth and 4 stencil, so 7 asks for everything and 6 for depth and stencil.
// Parts the target lacks are dropped, and when nothing remains glClear is not called at all.
TEST_F(DeviceStateGLESTest, ClearTakesOnlyThePartsTheTargetHas)
{
    const float color[4] = {0.25f, 0.5f, 1.0f, 1.0f};
    const struct
    {
        const char* what;
        uint32_t flags;
        bool colorPlaceholder;
        bool hasDepth;
        bool hasStencil;
        int64_t mask;
    } cases[] = {
        {"everything", 7, false, true, true, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT},
        {"stencil on a depth surface without stencil", 6, false, true, false, GL_DEPTH_BUFFER_BIT},
        {"colour on a placeholder", 1, true, true, true, 0},
        {"depth without a depth surface", 2, false, false, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        state.colorIsPlaceholder = c.colorPlaceholder;
        driver().ClearCalls();
        state.Clear(c.flags, color, 1.0f, 0, c.hasDepth, c.hasStencil);
        if (c.mask == 0)
            EXPECT_EQ(driver().Count("glClear"), 0);
        else
            EXPECT_EQ(LastArgs("glClear"), (std::vector<int64_t>{c.mask}));
    }
    // The clear left depth writes on: the derived state is current.
    EXPECT_EQ(state.currentDepth->desc.depthWrite, 1);
}

// The getter reports what is in effect and not what was asked for. The same request counts once
// the capability is there.
TEST_F(DeviceStateGLESTest, SRGBWriteReadsFalseWithoutItsControl)
{
    GetGraphicsCaps().gl.hasSRGBWriteControl = false;
    state.SetSRGBWrite(true, true, false);
    EXPECT_FALSE(state.GetSRGBWrite());
    EXPECT_FALSE(api.IsCapabilityEnabled(kCapFramebufferSRGB));
    GetGraphicsCaps().gl.hasSRGBWriteControl = true;
    state.SetSRGBWrite(true, true, false);
    EXPECT_TRUE(state.GetSRGBWrite());
    EXPECT_TRUE(api.IsCapabilityEnabled(kCapFramebufferSRGB));
}

TEST_F(DeviceStateGLESTest, FieldsOutsideTheirTablesTakeTheDefaults)
{
    // The record of tables already reported outlives a test. Without this reset, an earlier test
    // could have used up the one line that is counted below.
    ResetOutOfTableLogGLES();
    LogCapture logs;
    BlendStateDesc blend;
    blend.renderTargets[0].srcBlend = 200;
    // One past the last factor used here as valid, 10, so it checks the edge of the table, while
    // 200 is far outside.
    blend.renderTargets[0].dstBlend = 11;
    blend.renderTargets[0].blendOp = 99;
    const BlendStateGLES* b = state.CreateBlendState(blend);
    EXPECT_EQ(b->targets[0].srcColor, GL_ONE);
    EXPECT_EQ(b->targets[0].dstColor, GL_ZERO);
    EXPECT_EQ(b->targets[0].colorEquation, GL_FUNC_ADD);
    // One times source plus zero times destination is the source itself, so blending can stay off.
    EXPECT_FALSE(b->blending);
    StencilStateDesc stencil;
    stencil.front.func = 40;
    stencil.back.passOp = 9;
    const StencilStateGLES* s = state.CreateStencilState(stencil);
    EXPECT_EQ(s->values[0], GL_ALWAYS);
    EXPECT_EQ(s->values[5], GL_KEEP);
    DepthStateDesc depth;
    depth.depthFunc = 9;
    EXPECT_EQ(state.CreateDepthState(depth)->function, GL_ALWAYS);
    // A logic operation, which GL lacks, blends as add.
    BlendStateDesc logic;
    logic.renderTargets[0].blendOp = 7;
    EXPECT_EQ(state.CreateBlendState(logic)->targets[0].colorEquation, GL_FUNC_ADD);
    // Operation 7 is known but has no GL counterpart, so it gets a message of its own.
    EXPECT_EQ(logs.Count("Blend logic operations have no OpenGL equation"), 1);
    // One line per table, however often.
    state.CreateBlendState(blend);
    // Changing a second target makes a new description, which cannot be answered with the object
    // made before. The factors are translated again, and the log must still hold one line.
    blend.renderTargets[1].srcBlend = 99;
    state.CreateBlendState(blend);
    EXPECT_EQ(logs.Count("Blend factor outside its table"), 1);
    // Stencil function 40 and depth function 9 both missed the compare table, and the two together
    // give one line.
    EXPECT_EQ(logs.Count("Compare function outside its table"), 1);
}
} // namespace
