#pragma once

// The recording test device of the null renderer (the test shaders' programs
// are made for it), also logging each bound target as
// "Bind(id=<colour texture id>, face=<face>, slice=<slice>)". Beside the log
// it keeps the stereo calls (constants saved and restored, active eyes), the
// texture coordinates of immediate vertices, and runs an optional note at
// the start of every immediate draw (tests read state at draw time).

#include <functional>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Vector2.h"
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
    void SaveStereoConstants(void*) override { stereoCalls.push_back("save"); }
    void RestoreStereoConstants(const void*) override { stereoCalls.push_back("restore"); }
    void SetStereoActiveEye(int32_t eye) override { stereoCalls.push_back("eye " + std::to_string(eye)); }
    void ImmediateBegin(int32_t topology, int32_t mask) override
    {
        if (onImmediateBegin)
            onImmediateBegin();
        TestGfxDevice::ImmediateBegin(topology, mask);
    }
    void ImmediateTexCoordAll(float x, float y, float z) override
    {
        texCoords.emplace_back(x, y);
        TestGfxDevice::ImmediateTexCoordAll(x, y, z);
    }

    std::vector<std::string> stereoCalls;
    std::vector<Vector2f> texCoords;
    std::function<void()> onImmediateBegin;
};
