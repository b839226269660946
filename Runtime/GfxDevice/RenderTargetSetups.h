#pragma once

// Building render-target set-ups: from the actions a script call names
// (FillRenderTargetSetup), or from the actions the surfaces themselves hold,
// which the binding takes over (BindRenderTargetsTakingActions, the form the
// back ends and render loops bind raw surfaces with).
//
// Actions are bytes: load 0 load, 1 clear, 2 contents not needed; store 1
// contents not needed, anything else store. At most eight colour surfaces
// take part; a larger count is cut to eight, a negative one to none.
//
// Threading: the thread that owns the device.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

// Clears `setup`, then fills the colour surfaces, the depth surface, the mip
// level, cube face and depth slice, the colour surfaces' load and store
// actions (one array entry each, null arrays leaving them 0) and the depth
// surface's load and store action.
void FillRenderTargetSetup(int32_t count, RenderTargetSetup& setup, const RenderSurfaceHandle* colors,
                           RenderSurfaceHandle depth, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice,
                           const int32_t* colorLoadActions, const int32_t* colorStoreActions, int32_t depthLoadAction,
                           int32_t depthStoreAction);

// Builds the set-up of the surfaces with their pending load and store
// actions, which are reset to 0 on the surfaces, binds it on the device
// (SetRenderTargetsAndRemember) and answers it. Null surfaces carry no
// actions.
RenderTargetSetup BindRenderTargetsTakingActions(GfxDevice& device, int32_t count, const RenderSurfaceHandle* colors,
                                                 RenderSurfaceHandle depth, int32_t mipLevel, int32_t cubeFace,
                                                 int32_t depthSlice, uint32_t flags);
