/*
 * Gathers surfaces and their load and store actions into one set-up record. Both entry points
 * start with SetTargets, which clears the record and bounds the colour count, and then add
 * actions. One copies them from the caller's arrays; the other moves them off the surfaces and
 * binds the result on the device.
 */
#include "Runtime/GfxDevice/RenderTargetSetups.h"

#include <algorithm>

#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
constexpr int32_t kMaxColorTargets = 8;

// The targets of a set-up, the actions left 0.
void SetTargets(RenderTargetSetup& setup, int32_t count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth,
                int32_t mipLevel, int32_t cubeFace, int32_t depthSlice)
{
    // Clearing comes before the colours are read, so `colors` must not point into `setup` itself.
    setup = RenderTargetSetup();
    // A count of 10 becomes 8 and -1 becomes 0. A null array gives 0 whatever the count, which
    // keeps the copy loop from reading it.
    setup.colorCount = colors != nullptr ? std::clamp(count, 0, kMaxColorTargets) : 0;
    for (int32_t i = 0; i < setup.colorCount; ++i)
        setup.color[i] = colors[i];
    setup.depth = depth;
    setup.mipLevel = mipLevel;
    setup.cubeFace = cubeFace;
    setup.depthSlice = depthSlice;
}

// Moves a surface's pending actions into the two bytes.
void TakeActions(RenderSurfaceHandle surface, uint8_t& load, uint8_t& store)
{
    if (surface == nullptr)
        return;
    load = surface->loadAction;
    store = surface->storeAction;
    surface->loadAction = 0;
    surface->storeAction = 0;
}
} // namespace

void FillRenderTargetSetup(int32_t count, RenderTargetSetup& setup, const RenderSurfaceHandle* colors,
                           RenderSurfaceHandle depth, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice,
                           const int32_t* colorLoadActions, const int32_t* colorStoreActions, int32_t depthLoadAction,
                           int32_t depthStoreAction)
{
    SetTargets(setup, count, colors, depth, mipLevel, cubeFace, depthSlice);
    // Runs over the bounded count, so an action array needs no more than eight entries. The casts
    // keep the low byte.
    for (int32_t i = 0; i < setup.colorCount; ++i)
    {
        if (colorLoadActions != nullptr)
            setup.colorLoadAction[i] = uint8_t(colorLoadActions[i]);
        if (colorStoreActions != nullptr)
            setup.colorStoreAction[i] = uint8_t(colorStoreActions[i]);
    }
    setup.depthLoadAction = uint8_t(depthLoadAction);
    setup.depthStoreAction = uint8_t(depthStoreAction);
}

RenderTargetSetup BindRenderTargetsTakingActions(GfxDevice& device, int32_t count, const RenderSurfaceHandle* colors,
                                                 RenderSurfaceHandle depth, int32_t mipLevel, int32_t cubeFace,
                                                 int32_t depthSlice, uint32_t flags)
{
    RenderTargetSetup setup;
    SetTargets(setup, count, colors, depth, mipLevel, cubeFace, depthSlice);
    setup.flags = flags;
    for (int32_t i = 0; i < setup.colorCount; ++i)
        TakeActions(setup.color[i], setup.colorLoadAction[i], setup.colorStoreAction[i]);
    // All actions are taken before the bind, so the device receives them in the set-up and finds
    // the surfaces already reset.
    TakeActions(depth, setup.depthLoadAction, setup.depthStoreAction);
    device.SetRenderTargetsAndRemember(setup);
    return setup;
}
