#pragma once

// The recording test device of a chosen renderer that also keeps what the
// splash screen draws: each clear's colour, each immediate quad's colour,
// texture coordinates and corners, and the presents with the sRGB write
// they ran under. Immediate drawing is only recorded, never drawn.

#include <vector>

#include "tests/Runtime/GfxDevice/TestGfxDevice.h"

namespace splashtest
{
struct SplashQuad
{
    float color[4] = {0, 0, 0, 0};
    // Per vertex: u, v, x, y, z.
    float vertices[4][5] = {};
};

struct SplashRecordingDevice : gfxtest::TestGfxDevice
{
    explicit SplashRecordingDevice(int32_t renderer) : TestGfxDevice(renderer) {}

    void Clear(uint32_t flags, const float color[4], float depth, uint32_t stencil) override
    {
        clears.push_back({color[0], color[1], color[2], color[3]});
        TestGfxDevice::Clear(flags, color, depth, stencil);
    }
    void ImmediateBegin(int32_t topology, int32_t) override
    {
        open = SplashQuad();
        topologies.push_back(topology);
        vertex = 0;
    }
    void ImmediateColor(float r, float g, float b, float a) override
    {
        open.color[0] = r;
        open.color[1] = g;
        open.color[2] = b;
        open.color[3] = a;
    }
    void ImmediateTexCoordAll(float x, float y, float) override
    {
        u = x;
        v = y;
    }
    void ImmediateVertex(float x, float y, float z) override
    {
        if (vertex < 4)
        {
            float* out = open.vertices[vertex];
            out[0] = u;
            out[1] = v;
            out[2] = x;
            out[3] = y;
            out[4] = z;
        }
        ++vertex;
    }
    void ImmediateEnd() override { quads.push_back(open); }
    void SetSRGBWrite(bool enable) override { srgbWrite = enable; }
    bool GetSRGBWrite() override { return srgbWrite; }
    void PresentFrame() override { presents.push_back(srgbWrite); }
    bool IsValidState() override { return valid; }
    bool HandleInvalidState() override
    {
        ++invalidStateHandled;
        return false;
    }

    void SetRendererID(int32_t renderer) { m_Renderer = renderer; }
    void Forget()
    {
        clears.clear();
        quads.clear();
        topologies.clear();
        presents.clear();
    }

    std::vector<std::vector<float>> clears;
    std::vector<SplashQuad> quads;
    std::vector<int32_t> topologies;
    std::vector<bool> presents;
    bool srgbWrite = false;
    bool valid = true;
    int invalidStateHandled = 0;

private:
    SplashQuad open;
    float u = 0.0f;
    float v = 0.0f;
    int vertex = 0;
};
} // namespace splashtest
