// Render-target set-ups: the actions a script names go into the set-up as
// bytes beside the targets, and a binding takes each surface's pending
// actions over exactly once.

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderTargetSetups.h"

namespace
{
TEST(RenderTargetSetupTest, FillingClearsTheSetupAndTakesTheNamedActions)
{
    RenderSurfaceBase surfaces[9] = {};
    RenderSurfaceHandle colors[9];
    for (int32_t i = 0; i < 9; ++i)
        colors[i] = &surfaces[i];
    RenderSurfaceBase depth = {};
    const int32_t load[9] = {1, 2, 0, 1, 2, 1, 0, 2, 1};
    const int32_t store[9] = {1, 0, 1, 1, 0, 0, 1, 0, 1};
    struct Case
    {
        int32_t count;
        bool withColors;
        bool withActions;
        int32_t expectedCount;
    };
    const Case cases[] = {
        {2, true, true, 2}, {9, true, true, 8}, {-3, true, true, 0}, {3, false, true, 0}, {3, true, false, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.count);
        RenderTargetSetup setup;
        setup.flags = 0x30;
        setup.color[7] = &depth;
        setup.colorLoadAction[7] = 9;
        setup.colorStoreAction[6] = 9;
        FillRenderTargetSetup(c.count, setup, c.withColors ? colors : nullptr, &depth, 2, 4, 5,
                              c.withActions ? load : nullptr, c.withActions ? store : nullptr, 2, 1);
        EXPECT_EQ(setup.colorCount, c.expectedCount);
        for (int32_t i = 0; i < 8; ++i)
        {
            const bool filled = i < c.expectedCount;
            EXPECT_EQ(setup.color[i], filled ? colors[i] : nullptr) << i;
            EXPECT_EQ(setup.colorLoadAction[i], filled && c.withActions ? load[i] : 0) << i;
            EXPECT_EQ(setup.colorStoreAction[i], filled && c.withActions ? store[i] : 0) << i;
        }
        EXPECT_EQ(setup.depth, &depth);
        EXPECT_EQ(setup.mipLevel, 2);
        EXPECT_EQ(setup.cubeFace, 4);
        EXPECT_EQ(setup.depthSlice, 5);
        EXPECT_EQ(setup.depthLoadAction, 2);
        EXPECT_EQ(setup.depthStoreAction, 1);
        EXPECT_EQ(setup.flags, 0u) << "the earlier flags are cleared";
    }
}

TEST(RenderTargetSetupTest, BindingTakesEachSurfacesPendingActionsOnce)
{
    NullGfxDevice device;
    RenderSurfaceBase first = {};
    RenderSurfaceBase second = {};
    RenderSurfaceBase depth = {};
    first.loadAction = 1;
    first.storeAction = 1;
    second.loadAction = 2;
    depth.loadAction = 2;
    depth.storeAction = 1;
    RenderSurfaceHandle colors[3] = {&first, nullptr, &second};

    const RenderTargetSetup bound = BindRenderTargetsTakingActions(device, 3, colors, &depth, 1, 3, 2, 0x10);
    EXPECT_EQ(bound.colorCount, 3);
    EXPECT_EQ(bound.colorLoadAction[0], 1);
    EXPECT_EQ(bound.colorStoreAction[0], 1);
    EXPECT_EQ(bound.colorLoadAction[1], 0) << "a null surface has none";
    EXPECT_EQ(bound.colorLoadAction[2], 2);
    EXPECT_EQ(bound.colorStoreAction[2], 0);
    EXPECT_EQ(bound.depthLoadAction, 2);
    EXPECT_EQ(bound.depthStoreAction, 1);
    EXPECT_EQ(bound.flags, 0x10u);
    for (const RenderSurfaceBase* surface : {&first, &second, &depth})
    {
        EXPECT_EQ(surface->loadAction, 0);
        EXPECT_EQ(surface->storeAction, 0);
    }
    EXPECT_EQ(device.GetActiveRenderTargetCount(), 3);
    EXPECT_EQ(device.GetActiveRenderColorSurface(2), &second);
    EXPECT_EQ(device.GetActiveRenderDepthSurface(), &depth);
    EXPECT_EQ(device.GetActiveMipLevel(), 1);
    EXPECT_EQ(device.GetActiveFace(), 3);
    EXPECT_EQ(device.GetActiveSlice(), 2);

    const RenderTargetSetup again = BindRenderTargetsTakingActions(device, 1, colors, &depth, 0, -1, 0, 0);
    EXPECT_EQ(again.colorLoadAction[0], 0) << "taken by the first binding";
    EXPECT_EQ(again.depthLoadAction, 0);
}
} // namespace
