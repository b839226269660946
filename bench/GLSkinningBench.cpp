#include <benchmark/benchmark.h>

// GPU skinning of the OpenGL device by transform feedback on a headless
// llvmpipe core 4.5 context made through the WGL kit: 100,000 vertices of
// 4 bones with normals and tangents (40-byte vertices, 32 bones from the
// uniform array, bone source kind 0), finished with glFinish.
// - BM_DeviceSkinning: QueueSkinning + RunSkinningQueue of the device.
// - BM_TransformFeedbackFloor: the floor, a program of the bench's own over
//   the same buffers: one program, the bones set once, the attributes bound
//   by hand, glBeginTransformFeedback and one glDrawArrays of points.
// Figures: items per second (vertices). Target: the device within 1.3x of
// the floor. The CPU kernels of bench_skinning (bench/SkinningBench.cpp)
// are the peer: 71-99 M vertices per second on one thread measured there;
// the ratio to them is stated in the run's notes.

#include <cstring>
#include <string>
#include <vector>

#include "Kits/WGL/WGLKit.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/SkinningGLES.h"
#include "Runtime/Meshes/BoneWeights.h"
#include "tests/Runtime/GfxDevice/opengles/GLKitSystem.h"

namespace
{
using namespace gles;

constexpr int32_t kVertices = 100000;
constexpr int32_t kBones = 32;
constexpr uint32_t kFlags = kSkinChannelPosition | kSkinChannelNormal | kSkinChannelTangent;

const char* const kFloorVertex = R"(#version 330
uniform vec4 bones[96];
layout(location = 0) in vec3 in_vertex;
layout(location = 1) in vec3 in_normal;
layout(location = 2) in ivec4 in_boneIndices;
layout(location = 3) in vec4 in_boneWeights;
layout(location = 4) in vec4 in_tangent;
out vec3 out_pos;
out vec3 out_normal;
out vec4 out_tangent;
mat4 Bone(int i) { return mat4(bones[i * 3], bones[i * 3 + 1], bones[i * 3 + 2], vec4(0.0, 0.0, 0.0, 1.0)); }
void main()
{
    mat4 m = Bone(in_boneIndices.x) * in_boneWeights.x + Bone(in_boneIndices.y) * in_boneWeights.y +
             Bone(in_boneIndices.z) * in_boneWeights.z + Bone(in_boneIndices.w) * in_boneWeights.w;
    out_pos = (vec4(in_vertex, 1.0) * m).xyz;
    out_normal = (vec4(in_normal, 0.0) * m).xyz;
    out_tangent = vec4((vec4(in_tangent.xyz, 0.0) * m).xyz, in_tangent.w);
    gl_Position = vec4(out_pos, 1.0);
}
)";
const char* const kFloorFragment = "#version 330\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";

struct Setup
{
    GfxDeviceGLES* device = nullptr;
    GfxBuffer* source = nullptr;
    GfxBuffer* skin = nullptr;
    GfxBuffer* destination = nullptr;
    GPUSkinningInfoGLES holder;
    std::vector<float> bones;
    GLuint floor = 0;
    bool ready = false;
};

GfxBuffer* Buffer(GfxDeviceGLES& device, const void* data, size_t size, int32_t usage)
{
    GfxBufferDesc desc;
    desc.size = static_cast<int32_t>(size);
    desc.target = 1;
    desc.usage = usage;
    return device.CreateBuffer(desc, data, 0);
}

GLuint BuildFloor(ApiGLES& api)
{
    GLint vertex = static_cast<GLint>(api.CreateShader(0, kFloorVertex));
    GLint fragment = static_cast<GLint>(api.CreateShader(4, kFloorFragment));
    if (!api.CheckShader(vertex) || !api.CheckShader(fragment))
        return 0;
    GLint program = static_cast<GLint>(api.CreateProgram());
    api.gl.glAttachShader(static_cast<GLuint>(program), static_cast<GLuint>(vertex));
    api.gl.glAttachShader(static_cast<GLuint>(program), static_cast<GLuint>(fragment));
    const char* varyings[3] = {"out_pos", "out_normal", "out_tangent"};
    api.gl.glTransformFeedbackVaryings(static_cast<GLuint>(program), 3, varyings, 0x8C8C);
    api.LinkProgram(static_cast<GLuint>(program));
    if (!api.CheckProgram(program))
        return 0;
    return static_cast<GLuint>(program);
}

Setup* Get()
{
    static Setup* setup = []
    {
        InitializeCore();
        auto* s = new Setup;
        if (!BeginGLDeviceTest())
            return s;
        s->device = static_cast<GfxDeviceGLES*>(CreateGfxDeviceGLES(17));
        if (s->device == nullptr)
            return s;
        std::vector<float> vertices(size_t(kVertices) * 10);
        for (size_t i = 0; i < vertices.size(); ++i)
            vertices[i] = float(i % 97) * 0.25f - 12.0f;
        std::vector<BoneWeights4> weights(kVertices);
        for (int32_t v = 0; v < kVertices; ++v)
        {
            for (int k = 0; k < 4; ++k)
            {
                weights[v].boneIndex[k] = (v * (k + 3) + k) % kBones;
                weights[v].weight[k] = 0.25f;
            }
        }
        std::vector<Matrix4x4f> matrices(kBones);
        for (int32_t b = 0; b < kBones; ++b)
        {
            matrices[b].SetIdentity();
            matrices[b].m_Data[12] = float(b);
        }
        s->source = Buffer(*s->device, vertices.data(), vertices.size() * 4, 0);
        s->skin = Buffer(*s->device, weights.data(), weights.size() * sizeof(BoneWeights4), 0);
        s->destination = Buffer(*s->device, nullptr, size_t(kVertices) * 40, 3);
        UploadSkinBones(s->device->Api(), s->holder, matrices.data(), kBones);
        s->bones.resize(size_t(kBones) * 12);
        for (int32_t b = 0; b < kBones; ++b)
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c)
                    s->bones[size_t(b) * 12 + size_t(r) * 4 + size_t(c)] = matrices[b].m_Data[c * 4 + r];
        s->floor = BuildFloor(s->device->Api());
        s->ready = s->holder.source != nullptr && s->holder.source->Kind() == kBoneSourceUniformArray && s->floor != 0;
        return s;
    }();
    return setup;
}

GLuint NameOf(GfxBuffer* buffer)
{
    return static_cast<BufferGLES*>(buffer)->GetDataBuffer()->GetBuffer();
}

void BM_DeviceSkinning(benchmark::State& state)
{
    Setup* s = Get();
    if (!s->ready)
    {
        state.SkipWithError("no llvmpipe context with transform feedback");
        return;
    }
    const VertexStreamSource stream = {s->source, 40};
    for (auto _ : state)
    {
        s->device->QueueSkinning(stream, kVertices, &s->holder, s->destination, s->skin, 4, kFlags, false);
        s->device->RunSkinningQueue();
        s->device->Api().gl.glFinish();
    }
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_DeviceSkinning)->Unit(benchmark::kMillisecond);

void BM_TransformFeedbackFloor(benchmark::State& state)
{
    Setup* s = Get();
    if (!s->ready)
    {
        state.SkipWithError("no llvmpipe context with transform feedback");
        return;
    }
    const GLFunctions& gl = s->device->Api().gl;
    // The floor's own state, set straight on GL: the device's caches are
    // reset afterwards.
    gl.glUseProgram(s->floor);
    gl.glUniform4fv(gl.glGetUniformLocation(s->floor, "bones"), kBones * 3, s->bones.data());
    gl.glBindBuffer(0x8892, NameOf(s->source));
    gl.glVertexAttribPointer(0, 3, 0x1406, 0, 40, reinterpret_cast<const void*>(0));
    gl.glVertexAttribPointer(1, 3, 0x1406, 0, 40, reinterpret_cast<const void*>(12));
    gl.glVertexAttribPointer(4, 4, 0x1406, 0, 40, reinterpret_cast<const void*>(24));
    gl.glBindBuffer(0x8892, NameOf(s->skin));
    gl.glVertexAttribPointer(3, 4, 0x1406, 0, 32, reinterpret_cast<const void*>(0));
    gl.glVertexAttribIPointer(2, 4, 0x1404, 32, reinterpret_cast<const void*>(16));
    for (GLuint i = 0; i < 5; ++i)
        gl.glEnableVertexAttribArray(i);
    gl.glBindBufferBase(0x8C8E, 0, NameOf(s->destination));
    gl.glEnable(0x8C89);
    for (auto _ : state)
    {
        gl.glBeginTransformFeedback(0);
        gl.glDrawArrays(0, 0, kVertices);
        gl.glEndTransformFeedback();
        gl.glFinish();
    }
    gl.glDisable(0x8C89);
    gl.glBindBufferBase(0x8C8E, 0, 0);
    s->device->InvalidateState();
    state.SetItemsProcessed(state.iterations() * kVertices);
}
BENCHMARK(BM_TransformFeedbackFloor)->Unit(benchmark::kMillisecond);
} // namespace
