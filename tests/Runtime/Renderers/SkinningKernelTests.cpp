// The CPU skinning kernels against a scalar reference in double precision:
// 1, 2 and 4 bones, positions / normals / tangents, over exactly sized
// arrays (so AddressSanitizer sees any 16-byte access past either end);
// weights used as stored; the fourth floats copied; blend shapes before
// skinning; the copy paths of DeformSkinnedMesh. Both kernel widths run: the
// 128-bit ones forced, and the AVX2 ones where the CPU has them, which must
// write the same bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Meshes/BlendShapeData.h"
#include "Runtime/Meshes/BoneWeights.h"
#include "Runtime/Renderers/SkinningKernels.h"

namespace
{
// Offsets and stride are in bytes from the start of a vertex, with the position at 0. An absent
// channel has offset 0, so the flags must be read before the offsets.
struct Layout
{
    bool normals;
    bool tangents;
    int32_t stride;
    int32_t normalOffset;
    int32_t tangentOffset;
};

// Each index gives a different translation, turn and uneven scale, and even bone 0 is no identity,
// so a wrong bone index or a swapped matrix element changes the result.
Matrix4x4f Bone(int i)
{
    Matrix4x4f m;
    Quaternionf q = EulerToQuaternion(Vector3f(0.3f * float(i), 0.4f + 0.7f * float(i), 0.5f));
    m.SetTRS(Vector3f(1.0f + i, -2.0f * i, 0.5f), q, Vector3f(1.0f + 0.25f * i, 1.0f, 0.5f + 0.5f * i));
    return m;
}

// Depends only on vertex and float index and stays within -2 to 2. Two fixtures of one layout and
// count therefore hold the same source bytes, which the byte comparisons below need.
float Value(int v, int k)
{
    return std::sin(float(v * 13 + k * 7)) * 2.0f;
}

// The reference: the weighted matrix in double precision.
void Reference(const std::vector<Matrix4x4f>& bones, int bonesPerVertex, const void* influences, int v,
               double m[16])
{
    for (int e = 0; e < 16; ++e)
        m[e] = 0.0;
    // Sums whole matrices first; the vertex is multiplied once by the blend, in ExpectSkinned.
    auto add = [&](int index, double w) {
        for (int e = 0; e < 16; ++e)
            m[e] += w * bones[size_t(index)].m_Data[e];
    };
    // One-bone influences are bare int32 indices with no weight stored, so the weight is 1.
    if (bonesPerVertex == 1)
        add(static_cast<const int32_t*>(influences)[v], 1.0);
    else if (bonesPerVertex == 2)
    {
        const BoneWeights2& w = static_cast<const BoneWeights2*>(influences)[v];
        add(w.boneIndex[0], w.weight[0]);
        add(w.boneIndex[1], w.weight[1]);
    }
    else
    {
        const BoneWeights4& w = static_cast<const BoneWeights4*>(influences)[v];
        for (int k = 0; k < 4; ++k)
            add(w.boneIndex[k], w.weight[k]);
    }
}

// Owns every array a SkinMeshInfo from Info points into. It must outlive that info, and resizing
// one of its vectors afterwards leaves the info with a stale pointer.
struct Fixture
{
    std::vector<Matrix4x4f> bones;
    std::vector<int32_t> one;
    std::vector<BoneWeights2> two;
    std::vector<BoneWeights4> four;
    std::vector<uint8_t> source;
    std::vector<uint8_t> output;

    Fixture(const Layout& layout, int vertexCount, float weightSum)
    {
        for (int b = 0; b < 5; ++b)
            bones.push_back(Bone(b));
        source.resize(size_t(layout.stride) * size_t(vertexCount));
        // A fill that differs from the source, so a byte that was never written shows up in the
        // comparisons.
        output.assign(source.size(), 0xCD);
        for (int v = 0; v < vertexCount; ++v)
        {
            float* f = reinterpret_cast<float*>(source.data() + size_t(v) * size_t(layout.stride));
            // Fills the whole stride, including bytes past the known channels, so their copying
            // can be checked too.
            for (int k = 0; k < layout.stride / 4; ++k)
                f[k] = Value(v, k);
            // The tangent's fourth float alternates between 1 and -1 by vertex. With tangentOffset
            // 24 it is float 24 / 4 + 3 = 9, at byte 36.
            if (layout.tangents)
                f[layout.tangentOffset / 4 + 3] = (v % 2) != 0 ? -1.0f : 1.0f;
            one.push_back(v % 5);
            BoneWeights2 w2;
            w2.boneIndex[0] = v % 5;
            // Taken modulo the five bones, so the indices stay in range and the two always differ:
            // vertex 4 uses bones 4 and 1.
            w2.boneIndex[1] = (v + 2) % 5;
            w2.weight[0] = 0.75f * weightSum;
            w2.weight[1] = 0.25f * weightSum;
            two.push_back(w2);
            BoneWeights4 w4;
            for (int k = 0; k < 4; ++k)
                w4.boneIndex[k] = (v + k) % 5;
            // A zero weight in the third slot still counts (its bone is read).
            w4.weight[0] = 0.5f * weightSum;
            w4.weight[1] = 0.3f * weightSum;
            w4.weight[2] = 0.0f;
            w4.weight[3] = 0.2f * weightSum;
            four.push_back(w4);
        }
    }

    SkinMeshInfo Info(const Layout& layout, int bonesPerVertex)
    {
        SkinMeshInfo info;
        info.bonesPerVertex = bonesPerVertex;
        // The array's element type must match bonesPerVertex. Any count other than 1 or 2 gets the
        // four-bone array, including the unsupported 3 used below.
        info.boneInfluences = bonesPerVertex == 1 ? static_cast<const void*>(one.data())
                              : bonesPerVertex == 2 ? static_cast<const void*>(two.data())
                                                    : static_cast<const void*>(four.data());
        info.boneCount = int32_t(bones.size());
        info.boneMatrices = bones.data();
        info.sourceVertices = source.data();
        info.outputVertices = output.data();
        // Both strides start equal; a test that wants another output stride changes it afterwards
        // and sizes the output itself.
        info.sourceStride = info.outputStride = layout.stride;
        info.normalOffset = layout.normalOffset;
        info.tangentOffset = layout.tangentOffset;
        info.hasNormals = layout.normals;
        info.hasTangents = layout.tangents;
        info.vertexCount = int32_t(source.size() / size_t(layout.stride));
        return info;
    }
};

float At(const std::vector<uint8_t>& bytes, size_t offset)
{
    float f;
    std::memcpy(&f, bytes.data() + offset, 4);
    return f;
}

// Reads the source after skinning, so it only fits runs that wrote to a separate output with the
// same stride.
void ExpectSkinned(const Fixture& fixture, const Layout& layout, const SkinMeshInfo& info)
{
    for (int v = 0; v < info.vertexCount; ++v)
    {
        double m[16];
        Reference(fixture.bones, info.bonesPerVertex, info.boneInfluences, v, m);
        const size_t base = size_t(v) * size_t(layout.stride);
        auto check = [&](int32_t offset, bool point, const char* what) {
            double in[4];
            // The bound keeps the fourth read inside the vertex: at stride 12 and offset 0, k = 3
            // would start at byte 12, so 0 is used. The sum below takes only the first three.
            for (int k = 0; k < 4; ++k)
                in[k] = offset + 4 * k < layout.stride ? At(fixture.source, base + size_t(offset + 4 * k)) : 0.0;
            for (int r = 0; r < 3; ++r)
            {
                // The matrix is column-major, so row r is m[r], m[4 + r], m[8 + r], and m[12 + r]
                // is the translation, added for points only. Normals and tangents go through the
                // same matrix, with no inverse transpose and no renormalising.
                const double expected = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + (point ? m[12 + r] : 0.0);
                EXPECT_NEAR(At(fixture.output, base + size_t(offset + 4 * r)), expected, 1e-4)
                    << what << " vertex " << v << " row " << r;
            }
        };
        check(0, true, "position");
        if (layout.normals)
            check(layout.normalOffset, false, "normal");
        // Tangents are turned only along with normals. Without normals they fall under the copied
        // bytes checked below.
        if (layout.tangents && layout.normals)
        {
            check(layout.tangentOffset, false, "tangent");
            // The handedness stays.
            EXPECT_EQ(At(fixture.output, base + size_t(layout.tangentOffset + 12)),
                      At(fixture.source, base + size_t(layout.tangentOffset + 12)));
        }
        // Bytes no kernel turns are the source's.
        int32_t turnedEnd = layout.normals ? (layout.tangents ? layout.tangentOffset + 12 : layout.normalOffset + 12) : 12;
        // For the 48-byte layout turnedEnd is 24 + 12 = 36, so bytes 36 to 47 must match the
        // source: the handedness and the 8 extra bytes. For tangents without normals it starts at
        // 12.
        for (int32_t b = turnedEnd; b < layout.stride; ++b)
            EXPECT_EQ(fixture.output[base + size_t(b)], fixture.source[base + size_t(b)]) << "byte " << b;
    }
}

// Tests below pick entries 2 and 4 by index, so new layouts belong at the end.
const Layout kLayouts[] = {
    {false, false, 12, 0, 0},  // positions only, exactly 12 bytes
    {true, false, 24, 12, 0},  // positions and normals
    {true, true, 40, 12, 24},  // the skinned stream 0
    {false, true, 28, 0, 12},  // tangents without normals: positions kernel
    {true, true, 48, 12, 24},  // with 8 bytes of another channel after
};

// Forces the 128-bit kernels for its lifetime.
struct BaselineKernels
{
    explicit BaselineKernels(bool force) { ForceBaselineSkinningKernels(force); }
    // Always switches forcing off rather than restoring the earlier state, so an inner instance
    // would end an outer one's forcing.
    ~BaselineKernels() { ForceBaselineSkinningKernels(false); }
};

TEST(SkinningKernels, NineKernelsAgreeWithTheScalarReference)
{
    // On a CPU without AVX2 the second pass runs the 128-bit kernels again; the trace names the
    // kernels in use.
    for (bool baseline : {true, false})
    {
        BaselineKernels path(baseline);
        for (const Layout& layout : kLayouts)
            for (int bones : {1, 2, 4})
                // Odd and even counts: the wide kernels take pairs before the
                // last vertex and leave an odd one to the 128-bit ones.
                for (int count : {1, 2, 3, 7, 8})
                {
                    SCOPED_TRACE(testing::Message() << (SkinningUsesWideKernels() ? "avx2" : "sse2") << " stride "
                                                    << layout.stride << " bones " << bones << " vertices " << count);
                    Fixture fixture(layout, count, 1.0f);
                    SkinMeshInfo info = fixture.Info(layout, bones);
                    SkinVertices(info);
                    ExpectSkinned(fixture, layout, info);
                }
    }
}

TEST(SkinningKernels, WideAndBaselineKernelsWriteTheSameBytes)
{
    {
        BaselineKernels path(false);
        if (!SkinningUsesWideKernels())
            GTEST_SKIP() << "the CPU has no AVX2: only the 128-bit kernels run";
    }
    struct Case
    {
        Layout layout;
        int32_t outputStride;
    };
    // Covers gaps between channels, and output strides wider (12 to 20) and narrower (56 to 40)
    // than the source.
    const Case cases[] = {
        {{false, false, 12, 0, 0}, 12},  {{false, false, 16, 0, 0}, 16},  {{false, false, 12, 0, 0}, 20},
        {{true, false, 24, 12, 0}, 24},  {{true, false, 32, 16, 0}, 32},  {{true, false, 28, 12, 0}, 24},
        {{true, true, 40, 12, 24}, 40},  {{true, true, 48, 12, 24}, 48},  {{true, true, 52, 12, 28}, 52},
        {{true, true, 48, 16, 32}, 48},  {{true, true, 56, 12, 24}, 40},  {{true, true, 40, 12, 24}, 44},
        {{false, true, 28, 0, 12}, 28},  {{true, true, 64, 20, 40}, 64},
    };
    int compared = 0;
    for (const Case& c : cases)
        for (int bones : {1, 2, 4})
            for (int count : {1, 2, 3, 4, 5, 6, 9, 33})
                for (float weightSum : {1.0f, 2.0f})
                    for (bool inPlace : {false, true})
                    {
                        // Source and output vertices only coincide in place when the strides are
                        // equal.
                        if (inPlace && c.outputStride != c.layout.stride)
                            continue;
                        SCOPED_TRACE(testing::Message() << "stride " << c.layout.stride << "/" << c.outputStride
                                                        << " bones " << bones << " vertices " << count
                                                        << (inPlace ? " in place" : ""));
                        std::vector<uint8_t> outputs[2];
                        for (int wide = 0; wide < 2; ++wide)
                        {
                            // Index 0 holds the 128-bit result and index 1 the wide one. The
                            // fixture is rebuilt for each, since an in-place run overwrites its
                            // source.
                            BaselineKernels path(wide == 0);
                            Fixture fixture(c.layout, count, weightSum);
                            // Another channel's bytes are not zero either.
                            fixture.output.assign(size_t(c.outputStride) * size_t(count), 0xCD);
                            SkinMeshInfo info = fixture.Info(c.layout, bones);
                            info.outputStride = c.outputStride;
                            if (inPlace)
                                info.outputVertices = fixture.source.data();
                            SkinVertices(info);
                            outputs[wide] = inPlace ? fixture.source : fixture.output;
                        }
                        // Compares whole buffers without tolerance, so a differently rounded float
                        // or a stray write into the gap between vertices by one kernel alone
                        // fails.
                        EXPECT_EQ(outputs[0], outputs[1]);
                        ++compared;
                    }
    // Guards against the loops skipping most cases. Ten of the 14 cases also run in place, giving
    // 24 runs times 3 bone counts, 8 vertex counts and 2 weight sums: 1152.
    EXPECT_GT(compared, 1000);
}

TEST(SkinningKernels, WeightsAreNotNormalised)
{
    // Weights summing to 2 under identity bones double every position.
    const Layout layout = kLayouts[2];
    // One bone is left out because it has no stored weight to scale.
    for (int bones : {2, 4})
    {
        Fixture fixture(layout, 3, 2.0f);
        for (Matrix4x4f& m : fixture.bones)
            m.SetIdentity();
        SkinMeshInfo info = fixture.Info(layout, bones);
        SkinVertices(info);
        for (int v = 0; v < 3; ++v)
            for (int k = 0; k < 3; ++k)
                EXPECT_FLOAT_EQ(At(fixture.output, size_t(v * 40 + 4 * k)), 2.0f * At(fixture.source, size_t(v * 40 + 4 * k)));
        ExpectSkinned(fixture, layout, info);
    }
}

TEST(SkinningKernels, OtherBoneCountsLeaveTheVerticesAsCopied)
{
    const Layout layout = kLayouts[2];
    Fixture fixture(layout, 4, 1.0f);
    SkinMeshInfo info = fixture.Info(layout, 3);
    SkinVertices(info);
    // SkinVertices has no kernel for three bones and writes nothing, so the fill remains;
    // DeformSkinnedMesh then still delivers the source copy.
    EXPECT_EQ(fixture.output, std::vector<uint8_t>(fixture.output.size(), 0xCD));
    DeformSkinnedMesh(info);
    EXPECT_EQ(fixture.output, fixture.source);
}

TEST(SkinningKernels, DeformWithoutBonesOrShapesCopiesStreamZero)
{
    const Layout layout = kLayouts[4];
    Fixture fixture(layout, 5, 1.0f);
    SkinMeshInfo info = fixture.Info(layout, 4);
    // Zero bones must win over the influences and bonesPerVertex of 4 that are still set.
    info.boneCount = 0;
    DeformSkinnedMesh(info);
    EXPECT_EQ(fixture.output, fixture.source);
}

TEST(SkinningKernels, BlendShapesAreAppliedBeforeSkinning)
{
    const Layout layout = kLayouts[2];
    Fixture fixture(layout, 3, 1.0f);
    BlendShapeData shapes;
    const Vector3f deltas[3] = {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.0f, 0.0f, 0.0f)};
    ASSERT_EQ(shapes.AddFrame("lift", 100.0f, deltas, nullptr, nullptr, 3), nullptr);
    // Half of the frame's 100, so vertex 1 moves by half its delta: (0.5, 1, 1.5). Vertices 0 and
    // 2 stay.
    float weight = 50.0f;

    // Without bones: the blended vertices, unskinned.
    SkinMeshInfo info = fixture.Info(layout, 1);
    info.boneCount = 0;
    info.activeBlendShapeCount = 1;
    info.blendWeights = &weight;
    info.blendShapeData = &shapes;
    DeformSkinnedMesh(info);
    std::vector<uint8_t> blended = fixture.source;
    for (int k = 0; k < 3; ++k)
    {
        // Vertex 1 starts at byte 40, and k + 1 repeats its deltas 1, 2, 3.
        float f = At(blended, size_t(40 + 4 * k)) + 0.5f * float(k + 1);
        std::memcpy(blended.data() + 40 + 4 * k, &f, 4);
    }
    EXPECT_EQ(fixture.output, blended);

    // With bones: the blended vertices skinned.
    info.boneCount = int32_t(fixture.bones.size());
    // Reuses the output of the first run; the source is still unblended, so the shape is applied
    // once, not twice.
    DeformSkinnedMesh(info);
    Fixture reference(layout, 3, 1.0f);
    // Replaced before Info is called, because Info takes the pointer to the source data.
    reference.source = blended;
    SkinMeshInfo referenceInfo = reference.Info(layout, 1);
    SkinVertices(referenceInfo);
    EXPECT_EQ(fixture.output, reference.output);
}
} // namespace
