#pragma once

// The recording test device of the null renderer (the test shaders' programs
// are made for it), also logging each bound target as
// "Bind(id=<colour texture id>, face=<face>, slice=<slice>)".

#include "tests/Runtime/GfxDevice/TestGfxDevice.h"

struct SliceRecordingDevice : gfxtest::TestGfxDevice
{
    SliceRecordingDevice() : TestGfxDevice(kGfxRendererNull) {}
    void SetRenderTargets(int32_t count, const RenderSurfaceHandle* colors, RenderSurfaceHandle depth, int32_t mip,
                          int32_t face, uint32_t flags) override
    {
        Log("Bind(id=%d, face=%d, slice=%d)", count > 0 && colors[0] != nullptr ? colors[0]->textureId : 0, face,
            GetActiveSlice());
        TestGfxDevice::SetRenderTargets(count, colors, depth, mip, face, flags);
    }
};
