#pragma once

// The default-shader probes' scene, shared by the Vulkan and the OpenGL
// probe (their checks: tests/Runtime/GfxDevice/vulkan/
// vk_default_shader_check.py). "Default-Material" (the extra built-in
// resources, local id 10300) is loaded through the object store, which reads
// its shader with the device's own program. The material's shader is the lit
// default: no light ("_LightColor0" black) and a white ambient (the
// spherical-harmonics constant terms "orvex_SHAr/g/b".w 1, the other terms
// 0), so the shader draws the material's own colour on every face whatever
// its normal (the cube has no normals: the missing channels read the
// device's constant vertex input).
// Each frame clears to black, sets the fixed camera below (projection, view)
// and the cube's world matrix, sets the material's pass and draws a cube of
// side 1 around the origin (8 corners, 36 16-bit indices) through the
// device's DrawBuffers; then, with the material's "_Color" dark blue, the
// same cube again far behind it, partly covered by it (the depth test keeps
// the white one in front), then presents. After 10 frames it prints
// "drawn <width>x<height>" and goes on presenting until `stop` is set.
//
// The camera: a perspective projection of 60 degrees vertical field of view,
// the window's aspect, near 0.3, far 100 (the usual right-handed form that
// maps view depth to -1 .. 1), the view moving the world 4 units along -z;
// the cube turned 30 degrees about x, then 40 about y, and moved to
// (-0.6, 0.35, 0), so the silhouette is off-centre and not symmetric; the
// one behind it turned alike and moved to (0.1, -0.1, -3).

#include <cmath>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include "Platform/Windows/PlayerMain.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "tests/Support/ProbeWindow.h"

namespace default_shader_probe
{
inline constexpr float kProbePi = 3.14159265358979f;

// Column-major: m_Data[column * 4 + row].
inline Matrix4x4f Perspective(float fovYDegrees, float aspect, float zNear, float zFar)
{
    const float f = 1.0f / std::tan(fovYDegrees * kProbePi / 360.0f);
    Matrix4x4f m;
    for (float& value : m.m_Data)
        value = 0.0f;
    m.m_Data[0] = f / aspect;
    m.m_Data[5] = f;
    m.m_Data[10] = (zFar + zNear) / (zNear - zFar);
    m.m_Data[11] = -1.0f;
    m.m_Data[14] = 2.0f * zFar * zNear / (zNear - zFar);
    return m;
}

inline Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f out;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m_Data[k * 4 + row] * b.m_Data[column * 4 + k];
            out.m_Data[column * 4 + row] = sum;
        }
    return out;
}

inline Matrix4x4f Rotation(int axis, float degrees)
{
    const float c = std::cos(degrees * kProbePi / 180.0f);
    const float s = std::sin(degrees * kProbePi / 180.0f);
    Matrix4x4f m;
    const int u = (axis + 1) % 3;
    const int v = (axis + 2) % 3;
    m.m_Data[u * 4 + u] = c;
    m.m_Data[u * 4 + v] = s;
    m.m_Data[v * 4 + u] = -s;
    m.m_Data[v * 4 + v] = c;
    return m;
}

inline Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.m_Data[12] = x;
    m.m_Data[13] = y;
    m.m_Data[14] = z;
    return m;
}

// The scene drawn on `device` into its window of `width` x `height` until
// `stop`: 0 after the last frame (the buffers deleted), else the probe's
// exit code (7 no default material, 8 its pass could not be set).
inline int Run(GfxDevice& device, int32_t width, int32_t height, const volatile std::sig_atomic_t& stop)
{
    const int32_t materialID =
        GetPlayerPersistentObjectStore()->GetInstanceIDFromPathAndPathID("resources/orvex_builtin_extra", 10300);
    Material* material = dynamic_cast<Material*>(LoadObjectByInstanceID(materialID));
    if (material == nullptr || ShadingContext::GetGlobal() == nullptr)
    {
        std::printf("no default material\n");
        return 7;
    }

    const float corners[8][3] = {{-0.5f, -0.5f, -0.5f}, {0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, -0.5f}, {-0.5f, 0.5f, -0.5f},
                                 {-0.5f, -0.5f, 0.5f},  {0.5f, -0.5f, 0.5f},  {0.5f, 0.5f, 0.5f},  {-0.5f, 0.5f, 0.5f}};
    // Outward faces, counter-clockwise seen from outside.
    const uint16_t indices[36] = {0, 3, 2, 0, 2, 1, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                                  3, 7, 6, 3, 6, 2, 0, 4, 7, 0, 7, 3, 1, 2, 6, 1, 6, 5};
    GfxBufferDesc vertexDesc;
    vertexDesc.size = sizeof(corners);
    vertexDesc.stride = 12;
    vertexDesc.target = 1;
    GfxBuffer* vertices = device.CreateBuffer(vertexDesc, corners, 0);
    GfxBufferDesc indexDesc;
    indexDesc.size = sizeof(indices);
    indexDesc.stride = 2;
    indexDesc.target = 2;
    GfxBuffer* indexBuffer = device.CreateBuffer(indexDesc, indices, 0);
    VertexChannelsInfo layout;
    layout.channels[kVertexChannelPosition] = {0, 0, kVertexFormatFloat, 3};
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);

    const Matrix4x4f projection = Perspective(60.0f, float(width) / float(height), 0.3f, 100.0f);
    const Matrix4x4f view = Translation(0.0f, 0.0f, -4.0f);
    const Matrix4x4f turn = Multiply(Rotation(1, 40.0f), Rotation(0, 30.0f));
    const Matrix4x4f world = Multiply(Translation(-0.6f, 0.35f, 0.0f), turn);
    const Matrix4x4f behind = Multiply(Translation(0.1f, -0.1f, -3.0f), turn);
    // No light, a white ambient from the constant terms alone.
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    for (const char* name : {"_LightColor0", "_WorldSpaceLightPos0", "orvex_SHAr", "orvex_SHAg", "orvex_SHAb",
                             "orvex_SHBr", "orvex_SHBg", "orvex_SHBb", "orvex_SHC"})
    {
        int32_t index = -1;
        if (FindBuiltinVectorParam(name, index))
            builtins.vectors[index] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    }
    for (const char* name : {"orvex_SHAr", "orvex_SHAg", "orvex_SHAb"})
    {
        int32_t index = -1;
        if (FindBuiltinVectorParam(name, index))
            builtins.vectors[index] = Vector4f(0.0f, 0.0f, 0.0f, 1.0f);
    }
    const int32_t colorName = FastPropertyName("_Color").index;
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    // The cube with the material's pass in the colour; the pass's channels.
    auto drawCube = [&](const Matrix4x4f& matrix, const Vector4f& color)
    {
        material->SetColor(colorName, color);
        device.SetWorldMatrix(matrix);
        const int32_t channels = material->SetPass(0, *ShadingContext::GetGlobal(), 0, 0);
        if (channels != 0)
        {
            VertexStreamSource stream;
            stream.buffer = vertices;
            stream.stride = 12;
            DrawBufferRange range;
            range.indexCount = 36;
            range.vertexCount = 8;
            device.DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, 1u << kVertexChannelPosition);
        }
        return channels;
    };
    auto frame = [&]()
    {
        device.SetViewport(Rectf(0.0f, 0.0f, float(width), float(height)));
        // Colour and depth.
        device.Clear(1 | 2, black, 1.0f, 0);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(view);
        const int32_t channels = drawCube(world, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
        drawCube(behind, Vector4f(0.0f, 0.0f, 0.4f, 1.0f));
        material->SetColor(colorName, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
        device.PresentFrame();
        PumpProbeWindowMessages();
        return channels != 0;
    };
    for (int32_t i = 0; i < 10; ++i)
        if (!frame())
        {
            std::printf("the material's pass could not be set\n");
            return 8;
        }
    device.FinishRendering();
    std::printf("drawn %dx%d\n", width, height);
    std::fflush(stdout);
    while (stop == 0)
    {
        frame();
        usleep(20000);
    }
    device.FinishRendering();
    device.DeleteBuffer(vertices);
    device.DeleteBuffer(indexBuffer);
    return 0;
}
} // namespace default_shader_probe
