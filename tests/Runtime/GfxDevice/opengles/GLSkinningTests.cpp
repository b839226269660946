// GPU skinning on the OpenGL device: bone rounding and the choice of bone
// source, the generated vertex program against its golden text, and an
// 8-vertex two-bone strip skinned by transform feedback on Mesa's llvmpipe
// with each bone source, read back and compared with skinning computed
// here in double precision.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "GLDeviceTestSupport.h"
#include "GLKitSystem.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/DataBufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/SkinningGLES.h"
#include "Runtime/Meshes/BoneWeights.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Counts go up to the next multiple of 8 and never below 8: 9 becomes 16, 81 becomes 88 and 0
// becomes 8. The rounded count then picks the first source that can hold it: uniform array,
// uniform buffer, texture.
TEST(GLSkinningRules, BoneCountsRoundToEightAndChooseTheirSource)
{
    // These rules read the global capabilities and need no device. They are reset here and again
    // at the end, so that the made-up limits do not reach other tests.
    GetGraphicsCaps().Reset();
    GLCaps& caps = GetGraphicsCaps().gl;
    const struct
    {
        int32_t bones, rounded;
    } rounding[] = {{1, 8}, {8, 8}, {9, 16}, {0, 8}, {80, 80}, {81, 88}};
    for (const auto& r : rounding)
        EXPECT_EQ(RoundSkinBoneCount(r.bones), r.rounded) << r.bones;
    // (1024 / 4 - 10) / 3 = 82 bones in the uniform array.
    caps.maxVertexUniforms = 1024;
    caps.hasUniformBuffer = true;
    // A bone takes 48 bytes here: 16384 / 48 = 341. So 88 bones, too many for the array's 82, fit
    // the buffer, while 344, the next multiple of 8 above 341, needs the texture.
    caps.maxUniformBlockSize = 16384; // 341 bones
    GetGraphicsCaps().maxTextureSize = 2048;
    const struct
    {
        int32_t rounded, kind;
    } kinds[] = {{80, kBoneSourceUniformArray}, {88, kBoneSourceUniformBuffer}, {344, kBoneSourceTexture}};
    for (const auto& k : kinds)
        EXPECT_EQ(ChooseBoneSourceKind(k.rounded), k.kind) << k.rounded;
    // Without uniform buffers the 88 bones go straight from the array to the texture.
    caps.hasUniformBuffer = false;
    EXPECT_EQ(ChooseBoneSourceKind(88), kBoneSourceTexture);
    GetGraphicsCaps().Reset();
}

TEST(GLSkinningRules, TheTwoBoneProgramWithNormalsIsTheGoldenText)
{
    // Read in binary mode, so that line ends are compared exactly as they are stored.
    std::ifstream file(std::string(ORVEX_GL_TEST_PROGRAMS) + "/../skinning_two_bones_normals.vert.golden",
                       std::ios::binary);
    std::stringstream golden;
    golden << file.rdbuf();
    // A golden file that cannot be opened reads as empty text; this stops the test before the
    // comparison.
    ASSERT_FALSE(golden.str().empty());
    EXPECT_EQ(
        GenerateSkinningVertexShader(kSkinChannelPosition | kSkinChannelNormal, 2, 16, kBoneSourceUniformArray, false),
        golden.str());
    // Tangents follow the bone inputs; ES texts declare precision.
    const std::string es =
        GenerateSkinningVertexShader(kSkinChannelPosition | kSkinChannelTangent, 4, 8, kBoneSourceTexture, true);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // check.
    EXPECT_EQ(es.rfind("#version 300 es\nconst int max_bone_count = 8;\nconst highp float", 0), 0u);
    EXPECT_NE(es.find("layout(location=3) in vec4 in_tangent;\n"), std::string::npos);
    EXPECT_NE(es.find("uniform highp sampler2D bones;\n"), std::string::npos);
}

// A two-bone strip of 8 vertices: position, normal, tangent (40 bytes).
struct StripVertex
{
    // Ten floats without padding: position at byte 0, normal at 12, tangent at 24. The tangent's
    // fourth float is a sign that skinning must pass through unchanged.
    float position[3];
    float normal[3];
    float tangent[4];
};

// A rotation about z followed by a translation, stored by columns: elements 0, 1 and 4, 5 hold the
// rotation, and 12 to 14 the translation.
Matrix4x4f Bone(float angle, float tx, float ty, float tz)
{
    Matrix4x4f m;
    m.SetIdentity();
    const float c = std::cos(angle), s = std::sin(angle);
    m.m_Data[0] = c;
    m.m_Data[1] = s;
    m.m_Data[4] = -s;
    m.m_Data[5] = c;
    m.m_Data[12] = tx;
    m.m_Data[13] = ty;
    m.m_Data[14] = tz;
    return m;
}

// Holds one strip, its weights and two bones. SkinStrip runs them through the device, Skin
// computes the same vertex on the CPU, and the tests compare the two.
class GLSkinningTest : public ::testing::TestWithParam<int32_t>
{
protected:
    void SetUp() override
    {
        if (!BeginGLDeviceTest())
            GTEST_SKIP() << "no EGL display with llvmpipe";
        std::string printed;
        device = CreateQuietGLDevice(GetParam(), printed);
        ASSERT_NE(device, nullptr) << printed;
        for (int i = 0; i < 8; ++i)
        {
            // Runs from 0 to 1 along the strip and drives both the x position and the weights.
            // Vertex 0 follows bone 0 alone, vertex 7 bone 1 alone, and those between are blended
            // with weights that add up to 1.
            const float t = static_cast<float>(i) / 7.0f;
            StripVertex& v = vertices[i];
            // The y position and the tangent's sign alternate, so a vertex read from the wrong
            // place shows up in the comparison.
            v = {{t * 2.0f - 1.0f, 0.1f * static_cast<float>(i % 2), 0.25f},
                 {0.0f, 0.6f, 0.8f},
                 {1.0f, 0.0f, 0.0f, i % 2 == 0 ? 1.0f : -1.0f}};
            weights[i].weight[0] = 1.0f - t;
            weights[i].weight[1] = t;
            weights[i].boneIndex[0] = 0;
            weights[i].boneIndex[1] = 1;
        }
        // The bones differ in both angle and translation, so swapped indices or weights would
        // change the result.
        bones[0] = Bone(0.3f, 0.5f, -0.25f, 0.0f);
        bones[1] = Bone(-1.1f, -0.2f, 0.4f, 0.1f);
    }
    void TearDown() override
    {
        // The buffers belong to the device and go before it. After a skip the list is empty and
        // the device is null.
        for (GfxBuffer* buffer : made)
            device->DeleteBuffer(buffer);
        if (device != nullptr)
            ORVEX_DELETE(device, kMemGfxDevice);
        EndGLDeviceTest();
    }
    // Usage 3: written by the GPU (the skinning destination).
    GfxBuffer* Buffer(const void* data, int32_t size, int32_t usage = 1)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = 1;
        desc.usage = usage;
        made.push_back(device->CreateBuffer(desc, data, 0));
        return made.back();
    }
    std::vector<float> ReadBack(GfxBuffer* buffer, size_t floats)
    {
        // Reads the GL buffer itself, so the result is what transform feedback wrote and not a
        // copy kept on the CPU.
        DataBufferGLES* data = static_cast<BufferGLES*>(buffer)->GetDataBuffer();
        const float* mapped = static_cast<const float*>(data->Map(0, floats * 4, gles::GL_MAP_READ_BIT));
        // Filled with NaN, which fails each comparison, so a failed mapping cannot pass for a
        // result.
        std::vector<float> out(floats, NAN);
        if (mapped != nullptr)
            std::memcpy(out.data(), mapped, floats * 4);
        data->Unmap();
        return out;
    }
    // Blended bone matrices applied to a point (w 1) or a direction (w 0).
    std::vector<double> Skin(int vertex, const float* v, double w) const
    {
        // The weighted sum over both bones. The result is not normalised, not even for normals and
        // tangents, so the device's output is expected unnormalised too.
        std::vector<double> out(3, 0.0);
        for (int b = 0; b < 2; ++b)
        {
            const double weight = weights[vertex].weight[b];
            const float* m = bones[weights[vertex].boneIndex[b]].m_Data;
            // The matrices are stored by columns, so row r is elements r, 4 + r, 8 + r and 12 + r.
            // With w at 0 the translation drops out, as a direction needs.
            for (int r = 0; r < 3; ++r)
                out[r] +=
                    weight * (m[r] * double(v[0]) + m[4 + r] * double(v[1]) + m[8 + r] * double(v[2]) + m[12 + r] * w);
        }
        return out;
    }
    // Skins the strip with the flags through the device; the floats out.
    // With `throughRecord` the engine's way: the renderer's record carries
    // the buffers and SkinOnGPU skins.
    std::vector<float> SkinStrip(uint32_t flags, bool tangentOnly = false, bool throughRecord = false)
    {
        // Without normals the source holds position and tangent alone.
        std::vector<float> source;
        // Interleaves the vertices anew, because leaving out the normal moves the tangent from
        // byte 24 to byte 12.
        for (const StripVertex& v : vertices)
        {
            source.insert(source.end(), v.position, v.position + 3);
            if (!tangentOnly)
                source.insert(source.end(), v.normal, v.normal + 3);
            source.insert(source.end(), v.tangent, v.tangent + 4);
        }
        // Seven floats (28 bytes) without the normal, ten (40 bytes) with it.
        const int32_t stride = tangentOnly ? 28 : 40;
        GfxBuffer* from = Buffer(source.data(), static_cast<int32_t>(source.size() * 4));
        GfxBuffer* skin = Buffer(weights, sizeof(weights));
        // Sized for the widest vertex, 40 bytes. With position and tangent alone only the first 8
        // * 28 = 224 of its 320 bytes are filled.
        GfxBuffer* to = Buffer(nullptr, 8 * 40, 3);
        GPUSkinningInfo* info = device->CreateGPUSkinningInfo();
        EXPECT_NE(info, nullptr);
        // The empty result then fails the size check in the calling test.
        if (info == nullptr)
            return {};
        SkinMeshInfo* data = AllocateSkinMeshInfo(2, 0, false);
        std::memcpy(data->boneMatrices, bones, sizeof(bones));
        data->matrices = data->boneMatrices;
        data->boneCount = 2;
        if (throughRecord)
        {
            // With the three buffers in the record SkinOnGPU skins as well; without them it only
            // uploads the bones, and the job is queued by hand below.
            data->gpuSourceBuffer = from;
            data->gpuSkinBuffer = skin;
            data->gpuDestinationBuffer = to;
            data->sourceStride = stride;
            data->vertexCount = 8;
            data->bonesPerVertex = 2;
            data->hasNormals = (flags & kSkinChannelNormal) != 0;
            data->hasTangents = (flags & kSkinChannelTangent) != 0;
        }
        // Has to come before QueueSkinning: it uploads the bones into the info's source, which the
        // queued job then uses.
        device->SkinOnGPU(info, data);
        // Noted now, because the info is deleted before the caller can ask which source was used.
        // -1 stands for none.
        lastKind = static_cast<GPUSkinningInfoGLES*>(info)->source != nullptr
                       ? static_cast<GPUSkinningInfoGLES*>(info)->source->Kind()
                       : -1;
        if (!throughRecord)
        {
            const VertexStreamSource stream = {from, static_cast<uint32_t>(stride)};
            testing::internal::CaptureStdout();
            // The last argument makes the job run at once, so the output can be read without a
            // call to RunSkinningQueue. With false the job would wait in the queue.
            const bool queued = device->QueueSkinning(stream, 8, info, to, skin, 2, flags, true);
            const std::string log = testing::internal::GetCapturedStdout();
            EXPECT_TRUE(queued) << log;
        }
        EXPECT_TRUE(CheckErrorGLES(device->Api(), "skinning", __FILE__, __LINE__));
        device->DeleteGPUSkinningInfo(info);
        // Always returns 80 floats, the whole destination, whatever the vertex size.
        return ReadBack(to, 8 * 10);
    }

    GfxDeviceGLES* device = nullptr;
    std::vector<GfxBuffer*> made;
    StripVertex vertices[8];
    BoneWeights2 weights[8];
    Matrix4x4f bones[2];
    int32_t lastKind = -1;
};

// Lowers the reported limits step by step, so that the same two bones pass through each of the
// three sources and must give the same vertices.
TEST_P(GLSkinningTest, TheStripIsSkinnedLikeTheReferenceWithEveryBoneSource)
{
    GLCaps& caps = GetGraphicsCaps().gl;
    const int32_t uniforms = caps.maxVertexUniforms;
    const int32_t blockSize = caps.maxUniformBlockSize;
    // The driver's limits, then a uniform-component limit too low for the
    // array, then a block size too small for the buffer as well.
    const struct
    {
        // Two bones round up to 8. A limit of 64 uniform components leaves (64 / 4 - 10) / 3 = 2
        // bones for the array, and a block of 64 bytes holds only one bone of 48, so each source
        // in turn is too small.
        int32_t maxUniforms, maxBlock, kind;
    } limits[] = {{uniforms, blockSize, kBoneSourceUniformArray},
                  {64, blockSize, kBoneSourceUniformBuffer},
                  {64, 64, kBoneSourceTexture}};
    for (const auto& l : limits)
    {
        caps.maxVertexUniforms = l.maxUniforms;
        caps.maxUniformBlockSize = l.maxBlock;
        const std::vector<float> out = SkinStrip(kSkinChannelPosition | kSkinChannelNormal | kSkinChannelTangent);
        // Checked before the vertices, since a right result from the wrong source would prove
        // nothing about the source meant.
        EXPECT_EQ(lastKind, l.kind);
        ASSERT_EQ(out.size(), 80u);
        for (int i = 0; i < 8; ++i)
        {
            const std::vector<double> p = Skin(i, vertices[i].position, 1.0);
            const std::vector<double> n = Skin(i, vertices[i].normal, 0.0);
            const std::vector<double> t = Skin(i, vertices[i].tangent, 0.0);
            for (int c = 0; c < 3; ++c)
            {
                // Ten floats a vertex: position at 0, normal at 3, tangent at 6, sign at 9. The
                // tolerance covers single precision on the device against double precision in
                // Skin.
                EXPECT_NEAR(out[i * 10 + c], p[c], 1e-5) << "kind " << l.kind << " vertex " << i;
                EXPECT_NEAR(out[i * 10 + 3 + c], n[c], 1e-5) << "kind " << l.kind << " vertex " << i;
                EXPECT_NEAR(out[i * 10 + 6 + c], t[c], 1e-5) << "kind " << l.kind << " vertex " << i;
            }
            // Compared exactly, because the sign is copied and not computed.
            EXPECT_EQ(out[i * 10 + 9], vertices[i].tangent[3]);
        }
    }
    caps.maxVertexUniforms = uniforms;
    caps.maxUniformBlockSize = blockSize;
}

// The output is packed without a gap for the absent normal, so the tangent follows at float 3 and
// its sign at float 6.
TEST_P(GLSkinningTest, TangentsWithoutNormalsAreReadAfterThePosition)
{
    // Queued directly, and through the renderer's record in SkinOnGPU.
    for (bool throughRecord : {false, true})
    {
        const std::vector<float> out = SkinStrip(kSkinChannelPosition | kSkinChannelTangent, true, throughRecord);
        ASSERT_EQ(out.size(), 80u);
        // Position then tangent, 7 floats a vertex.
        for (int i = 0; i < 8; ++i)
        {
            // Only 8 * 7 = 56 of the 80 floats belong to vertices; the rest are not looked at.
            const std::vector<double> p = Skin(i, vertices[i].position, 1.0);
            const std::vector<double> t = Skin(i, vertices[i].tangent, 0.0);
            for (int c = 0; c < 3; ++c)
            {
                EXPECT_NEAR(out[i * 7 + c], p[c], 1e-5) << throughRecord << " vertex " << i;
                EXPECT_NEAR(out[i * 7 + 3 + c], t[c], 1e-5) << throughRecord << " vertex " << i;
            }
            EXPECT_EQ(out[i * 7 + 6], vertices[i].tangent[3]);
        }
    }
}

// The device tells the engine it skins on the GPU (its skinning program
// links on this context) and that it can render double-wide stereo; a
// record without the mesh's buffers only uploads the bones.
TEST_P(GLSkinningTest, TheDeviceAnnouncesGpuSkinningAndDoubleWideStereo)
{
    EXPECT_TRUE(GetGraphicsCaps().hasGpuSkinning);
    EXPECT_TRUE(GetGraphicsCaps().skinnedOutputAsStream);
    EXPECT_EQ(GetGraphicsCaps().singlePassStereoMode, 1);
    EXPECT_EQ(device->Skinning().ProgramCount(), 0u) << "the probe program is released";
    GPUSkinningInfo* info = device->CreateGPUSkinningInfo();
    ASSERT_NE(info, nullptr);
    // The record has bones and counts but no buffers, so SkinOnGPU uploads the bones and creates
    // no skinning program: the count stays 0 while the source is set.
    SkinMeshInfo* data = AllocateSkinMeshInfo(2, 0, false);
    std::memcpy(data->boneMatrices, bones, sizeof(bones));
    data->matrices = data->boneMatrices;
    data->boneCount = 2;
    data->vertexCount = 8;
    data->bonesPerVertex = 2;
    device->SkinOnGPU(info, data);
    EXPECT_EQ(device->Skinning().ProgramCount(), 0u);
    EXPECT_NE(static_cast<GPUSkinningInfoGLES*>(info)->source, nullptr);
    device->DeleteGPUSkinningInfo(info);
}

// Covers the order in which queued jobs run, then two failures: a program that does not compile,
// and bones that fit no source.
TEST_P(GLSkinningTest, JobsRunByProgramAndFailuresLeaveTheMeshToTheCPU)
{
    SkinningGLES& skinning = device->Skinning();
    GPUSkinningInfoGLES holder;
    // The jobs below share this one upload; two bones are rounded up to 8.
    ASSERT_TRUE(UploadSkinBones(device->Api(), holder, bones, 2));
    EXPECT_EQ(holder.roundedCount, 8);
    // All zeros, because this test looks at program changes and GL errors, not at the skinned
    // values.
    const float source[8 * 10] = {};
    GfxBuffer* from = Buffer(source, sizeof(source));
    GfxBuffer* skin = Buffer(weights, sizeof(weights));
    GfxBuffer* to = Buffer(nullptr, sizeof(source), 3);
    const VertexStreamSource stream = {from, 12};
    const VertexStreamSource withNormals = {from, 24};
    // Two programs queued A, B, A: both A jobs run together.
    ASSERT_TRUE(device->QueueSkinning(stream, 8, &holder, to, skin, 2, kSkinChannelPosition, false));
    ASSERT_TRUE(
        device->QueueSkinning(withNormals, 8, &holder, to, skin, 2, kSkinChannelPosition | kSkinChannelNormal, false));
    ASSERT_TRUE(device->QueueSkinning(stream, 8, &holder, to, skin, 2, kSkinChannelPosition, false));
    // Three jobs but two programs: the third job finds the program that the first one created.
    EXPECT_EQ(skinning.ProgramCount(), 2u);
    EXPECT_EQ(skinning.QueuedCount(), 3u);
    // The replacement for glUseProgram is a plain function pointer, so its lambda cannot capture
    // locals and reaches these through static storage.
    static std::vector<GLuint> used;
    static void (*realUse)(GLuint) = nullptr;
    // Static storage outlives the test, which runs once for each parameter, so the calls of an
    // earlier run have to go.
    used.clear();
    // Hooked only after queueing, so that just the calls made by the queue are recorded, and put
    // back before other code uses the table.
    realUse = device->Api().gl.glUseProgram;
    device->Api().gl.glUseProgram = [](GLuint program)
    {
        used.push_back(program);
        realUse(program);
    };
    device->RunSkinningQueue();
    device->Api().gl.glUseProgram = realUse;
    // Run in the order queued, A, B, A would need three changes; grouped by program it needs two.
    EXPECT_EQ(used.size(), 2u) << "one program change between the two programs' jobs";
    EXPECT_EQ(skinning.QueuedCount(), 0u);
    EXPECT_TRUE(CheckErrorGLES(device->Api(), "skinning queue", __FILE__, __LINE__));
    // A program that does not compile: printed, and nothing queued.
    testing::internal::CaptureStdout();
    // A bone count of -8 gives a text that cannot compile. The failure must return null and print
    // the log, not a half-made program.
    EXPECT_EQ(skinning.GetSkinningProgram(device->Api(), kSkinChannelPosition, 2, -8, kBoneSourceUniformArray,
                                          GetParam() != 17),
              nullptr);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("ERROR: Unable to compile Transform Feedback vertex shader!\n"), std::string::npos);
    // More bones than any source holds: one warning, the CPU path.
    const int32_t textureSize = GetGraphicsCaps().maxTextureSize;
    GLCaps& caps = GetGraphicsCaps().gl;
    const int32_t uniforms = caps.maxVertexUniforms;
    const bool buffers = caps.hasUniformBuffer;
    // Shuts out each source in turn: 64 components hold 2 bones where 8 are needed, uniform
    // buffers are off, and a texture size of 4 is too small for the bones.
    caps.maxVertexUniforms = 64;
    caps.hasUniformBuffer = false;
    GetGraphicsCaps().maxTextureSize = 4;
    {
        LogCapture logs;
        GPUSkinningInfoGLES big;
        // The failure is reported by the return value and leaves the source null, which is how a
        // caller knows to skin the mesh on the CPU.
        EXPECT_FALSE(UploadSkinBones(device->Api(), big, bones, 2));
        EXPECT_EQ(big.source, nullptr);
        EXPECT_EQ(logs.Count("the mesh is skinned on the CPU"), 1);
    }
    // Put back once the failing upload is done, so that the device is torn down under its real
    // limits.
    GetGraphicsCaps().maxTextureSize = textureSize;
    caps.maxVertexUniforms = uniforms;
    caps.hasUniformBuffer = buffers;
}

// Each device test runs on the core device (17) and on the ES device (11), since the generated
// shader text differs between them.
INSTANTIATE_TEST_SUITE_P(CoreAndES, GLSkinningTest, ::testing::Values(17, 11));
} // namespace
