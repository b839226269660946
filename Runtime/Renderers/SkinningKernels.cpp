#include "Runtime/Renderers/SkinningKernels.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <type_traits>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Meshes/BlendShapeDeformation.h"
#include "Runtime/Meshes/BoneWeights.h"

namespace
{
typedef float Float4 __attribute__((vector_size(16)));

inline Float4 Load4(const uint8_t* p)
{
    Float4 v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline void Store4(uint8_t* p, Float4 v)
{
    std::memcpy(p, &v, sizeof(v));
}

inline Float4 Splat(float f)
{
    return Float4{f, f, f, f};
}

// A skin matrix as four columns.
struct Columns
{
    Float4 c[4];
};

inline Columns Weighted(const Matrix4x4f& m, float w)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(m.m_Data);
    const Float4 s = Splat(w);
    return Columns{{Load4(p) * s, Load4(p + 16) * s, Load4(p + 32) * s, Load4(p + 48) * s}};
}

inline void AddWeighted(Columns& out, const Matrix4x4f& m, float w)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(m.m_Data);
    const Float4 s = Splat(w);
    out.c[0] += Load4(p) * s;
    out.c[1] += Load4(p + 16) * s;
    out.c[2] += Load4(p + 32) * s;
    out.c[3] += Load4(p + 48) * s;
}

inline Columns Plain(const Matrix4x4f& m)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(m.m_Data);
    return Columns{{Load4(p), Load4(p + 16), Load4(p + 32), Load4(p + 48)}};
}

template<int Bones>
inline Columns SkinMatrix(const Matrix4x4f* bones, const uint8_t* influence)
{
    if constexpr (Bones == 1)
    {
        int32_t index;
        std::memcpy(&index, influence, sizeof(index));
        return Plain(bones[index]);
    }
    else if constexpr (Bones == 2)
    {
        BoneWeights2 w;
        std::memcpy(&w, influence, sizeof(w));
        Columns m = Weighted(bones[w.boneIndex[0]], w.weight[0]);
        AddWeighted(m, bones[w.boneIndex[1]], w.weight[1]);
        return m;
    }
    else
    {
        BoneWeights4 w;
        std::memcpy(&w, influence, sizeof(w));
        Columns m = Weighted(bones[w.boneIndex[0]], w.weight[0]);
        AddWeighted(m, bones[w.boneIndex[1]], w.weight[1]);
        AddWeighted(m, bones[w.boneIndex[2]], w.weight[2]);
        AddWeighted(m, bones[w.boneIndex[3]], w.weight[3]);
        return m;
    }
}

typedef int32_t Int4 __attribute__((vector_size(16)));

// Lanes 0-2 of `r`, lane 3 of `v`, bit for bit (masks, no lane moves).
inline Float4 WithFourthOf(Float4 r, Float4 v)
{
    const Int4 xyz = {-1, -1, -1, 0};
    return (Float4)(((Int4)r & xyz) | ((Int4)v & ~xyz));
}

// M (x, y, z, 1) or M3x3 (x, y, z); the fourth lane from `v` unless the
// group's next store covers it.
template<bool KeepFourth>
inline Float4 TransformPoint(const Columns& m, Float4 v)
{
    const Float4 r = m.c[0] * Splat(v[0]) + m.c[1] * Splat(v[1]) + m.c[2] * Splat(v[2]) + m.c[3];
    return KeepFourth ? WithFourthOf(r, v) : r;
}

template<bool KeepFourth>
inline Float4 TransformDirection(const Columns& m, Float4 v)
{
    const Float4 r = m.c[0] * Splat(v[0]) + m.c[1] * Splat(v[1]) + m.c[2] * Splat(v[2]);
    return KeepFourth ? WithFourthOf(r, v) : r;
}

// Channels: 0 positions, 1 with normals, 2 with normals and tangents.
// Packed: each group's fourth lane is written over by the store that
// follows it (the normal at 12, the tangent at 24, for positions alone the
// next vertex at 12), so only the last group keeps it; the last vertex of
// the loop is followed by the last vertex's copy-back.
template<int Bones, int Channels, bool Packed>
inline void SkinOne(const Matrix4x4f* bones, const uint8_t* influence, const uint8_t* src, uint8_t* dst,
                    int32_t normalOffset, int32_t tangentOffset, int32_t copyBytes)
{
    const Columns m = SkinMatrix<Bones>(bones, influence);
    // Bytes of the vertex that no group covers come from the source.
    if (copyBytes > 0)
        std::memcpy(dst, src, size_t(copyBytes));
    Store4(dst, TransformPoint<!Packed>(m, Load4(src)));
    if constexpr (Channels >= 1)
        Store4(dst + normalOffset, TransformDirection<!(Packed && Channels == 2)>(m, Load4(src + normalOffset)));
    if constexpr (Channels == 2)
        Store4(dst + tangentOffset, TransformDirection<true>(m, Load4(src + tangentOffset)));
}

template<int Bones, int Channels, bool Packed>
void SkinKernel(const SkinMeshInfo& info, int32_t rest, int32_t first)
{
    constexpr int32_t kInfluenceStride = Bones == 1 ? 4 : (Bones == 2 ? 16 : 32);
    const int32_t count = info.vertexCount;
    const Matrix4x4f* bones = info.boneMatrices;
    const uint8_t* influences = static_cast<const uint8_t*>(info.boneInfluences);
    const uint8_t* src = info.sourceVertices;
    uint8_t* dst = info.outputVertices;
    const int32_t srcStride = info.sourceStride;
    const int32_t dstStride = info.outputStride;
    const int32_t normalOffset = info.normalOffset;
    const int32_t tangentOffset = info.tangentOffset;
    for (int32_t v = first; v < count - 1; ++v)
        SkinOne<Bones, Channels, Packed>(bones, influences + size_t(v) * kInfluenceStride, src + size_t(v) * srcStride,
                                         dst + size_t(v) * dstStride, normalOffset, tangentOffset, rest);

    // The last vertex through stack copies: a 16-byte group near the end of
    // the vertex may reach past the arrays.
    alignas(16) uint8_t in[256 + 32] = {};
    alignas(16) uint8_t out[256 + 32] = {};
    const size_t last = size_t(count - 1);
    std::memcpy(in, src + last * srcStride, size_t(srcStride));
    SkinOne<Bones, Channels, Packed>(bones, influences + last * kInfluenceStride, in, out, normalOffset, tangentOffset,
                                     rest);
    std::memcpy(dst + last * dstStride, out, size_t(dstStride));
}

#if defined(__x86_64__)
// The AVX2 kernels: two vertices per 256-bit register, vertex a in the low
// half and vertex b in the high one. Every lane goes through the same
// multiplies and adds in the same order as the 128-bit kernels above
// (separate multiply and add; the target leaves FMA out, so nothing can be
// contracted), so the bytes written are the same; they only run when the output does not overlap the source, and they
// store the groups in the 128-bit kernels' order, vertex by vertex.
#define ORVEX_WIDE __attribute__((target("avx2"), always_inline)) inline

// A skin matrix as two 256-bit halves: columns 0 and 1, columns 2 and 3.
struct WideMatrix
{
    __m256 c01;
    __m256 c23;
};

ORVEX_WIDE void AddWeightedWide(WideMatrix& out, const Matrix4x4f& m, const float* weight)
{
    const __m256 s = _mm256_broadcast_ss(weight);
    out.c01 = _mm256_add_ps(out.c01, _mm256_mul_ps(_mm256_loadu_ps(m.m_Data), s));
    out.c23 = _mm256_add_ps(out.c23, _mm256_mul_ps(_mm256_loadu_ps(m.m_Data + 8), s));
}

template<int Bones>
ORVEX_WIDE WideMatrix SkinMatrixWide(const Matrix4x4f* bones, const uint8_t* influence)
{
    if constexpr (Bones == 1)
    {
        int32_t index;
        std::memcpy(&index, influence, sizeof(index));
        return WideMatrix{_mm256_loadu_ps(bones[index].m_Data), _mm256_loadu_ps(bones[index].m_Data + 8)};
    }
    else
    {
        typedef std::conditional_t<Bones == 2, BoneWeights2, BoneWeights4> Weights;
        int32_t index[Bones];
        std::memcpy(index, influence + offsetof(Weights, boneIndex), sizeof(index));
        const float* weight = reinterpret_cast<const float*>(influence + offsetof(Weights, weight));
        const Matrix4x4f& b0 = bones[index[0]];
        const __m256 s = _mm256_broadcast_ss(weight);
        WideMatrix m{_mm256_mul_ps(_mm256_loadu_ps(b0.m_Data), s), _mm256_mul_ps(_mm256_loadu_ps(b0.m_Data + 8), s)};
        for (int k = 1; k < Bones; ++k)
            AddWeightedWide(m, bones[index[k]], weight + k);
        return m;
    }
}

// The pair's skin matrices column by column: [a.ck | b.ck].
struct WideColumns
{
    __m256 c[4];
};

ORVEX_WIDE WideColumns PairColumns(const WideMatrix& a, const WideMatrix& b)
{
    return WideColumns{{_mm256_permute2f128_ps(a.c01, b.c01, 0x20), _mm256_permute2f128_ps(a.c01, b.c01, 0x31),
                        _mm256_permute2f128_ps(a.c23, b.c23, 0x20), _mm256_permute2f128_ps(a.c23, b.c23, 0x31)}};
}

ORVEX_WIDE __m256 LoadPair(const uint8_t* a, const uint8_t* b)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(reinterpret_cast<const float*>(a))),
                                _mm_loadu_ps(reinterpret_cast<const float*>(b)), 1);
}

template<bool Point, bool KeepFourth>
ORVEX_WIDE __m256 TransformPair(const WideColumns& m, __m256 v)
{
    __m256 r = _mm256_add_ps(_mm256_mul_ps(m.c[0], _mm256_permute_ps(v, 0x00)),
                             _mm256_mul_ps(m.c[1], _mm256_permute_ps(v, 0x55)));
    r = _mm256_add_ps(r, _mm256_mul_ps(m.c[2], _mm256_permute_ps(v, 0xAA)));
    if constexpr (Point)
        r = _mm256_add_ps(r, m.c[3]);
    return KeepFourth ? _mm256_blend_ps(r, v, 0x88) : r;
}

ORVEX_WIDE void StoreLow(uint8_t* p, __m256 v)
{
    _mm_storeu_ps(reinterpret_cast<float*>(p), _mm256_castps256_ps128(v));
}

ORVEX_WIDE void StoreHigh(uint8_t* p, __m256 v)
{
    _mm_storeu_ps(reinterpret_cast<float*>(p), _mm256_extractf128_ps(v, 1));
}

// Vertices [0, end) in pairs; `end` is even and leaves the last vertex out.
template<int Bones, int Channels, bool Packed>
__attribute__((target("avx2"))) void SkinPairsWide(const SkinMeshInfo& info, int32_t rest, int32_t end)
{
    constexpr int32_t kInfluenceStride = Bones == 1 ? 4 : (Bones == 2 ? 16 : 32);
    const Matrix4x4f* bones = info.boneMatrices;
    const uint8_t* influences = static_cast<const uint8_t*>(info.boneInfluences);
    const uint8_t* src = info.sourceVertices;
    uint8_t* dst = info.outputVertices;
    const size_t srcStride = size_t(info.sourceStride);
    const size_t dstStride = size_t(info.outputStride);
    const size_t normalOffset = size_t(info.normalOffset);
    const size_t tangentOffset = size_t(info.tangentOffset);
    for (int32_t v = 0; v < end; v += 2)
    {
        const uint8_t* influence = influences + size_t(v) * kInfluenceStride;
        const WideColumns m = PairColumns(SkinMatrixWide<Bones>(bones, influence),
                                          SkinMatrixWide<Bones>(bones, influence + kInfluenceStride));
        const uint8_t* a = src + size_t(v) * srcStride;
        const uint8_t* b = a + srcStride;
        uint8_t* outA = dst + size_t(v) * dstStride;
        uint8_t* outB = outA + dstStride;
        const __m256 position = TransformPair<true, !Packed>(m, LoadPair(a, b));
        __m256 normal{}, tangent{};
        if constexpr (Channels >= 1)
            normal = TransformPair<false, !(Packed && Channels == 2)>(m, LoadPair(a + normalOffset, b + normalOffset));
        if constexpr (Channels == 2)
            tangent = TransformPair<false, true>(m, LoadPair(a + tangentOffset, b + tangentOffset));
        if (rest > 0)
            std::memcpy(outA, a, size_t(rest));
        StoreLow(outA, position);
        if constexpr (Channels >= 1)
            StoreLow(outA + normalOffset, normal);
        if constexpr (Channels == 2)
            StoreLow(outA + tangentOffset, tangent);
        if (rest > 0)
            std::memcpy(outB, b, size_t(rest));
        StoreHigh(outB, position);
        if constexpr (Channels >= 1)
            StoreHigh(outB + normalOffset, normal);
        if constexpr (Channels == 2)
            StoreHigh(outB + tangentOffset, tangent);
    }
}

#undef ORVEX_WIDE

bool CpuHasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#else
bool CpuHasAvx2()
{
    return false;
}
#endif

std::atomic<bool> g_ForceBaseline{false};

template<int Bones, int Channels>
void SkinKernel(const SkinMeshInfo& info)
{
    if (info.vertexCount <= 0)
        return;
    // The groups cover the vertex when they follow each other from byte 0
    // (position, normal at 12, tangent at 24) up to its end; otherwise the
    // vertex is copied first.
    const int32_t normalOffset = info.normalOffset;
    const int32_t tangentOffset = info.tangentOffset;
    const int32_t stride = info.sourceStride < info.outputStride ? info.sourceStride : info.outputStride;
    // (Not when the output overlaps the source: a vertex is read after the
    // one before it was stored.)
    const uint8_t* src = info.sourceVertices;
    const uint8_t* dst = info.outputVertices;
    const size_t count = size_t(info.vertexCount);
    const bool apart = dst + count * size_t(info.outputStride) <= src || src + count * size_t(info.sourceStride) <= dst;
    const bool packed = apart && (Channels == 0   ? info.outputStride == 12
                                  : Channels == 1 ? normalOffset == 12
                                                  : normalOffset == 12 && tangentOffset == 24);
    const int32_t covered = Channels == 0   ? 16
                            : Channels == 1 ? (normalOffset == 12 ? 28 : 0)
                                            : (normalOffset == 12 && tangentOffset == 24 ? 40 : 0);
    const int32_t rest = stride > covered ? stride : 0;
    // The wide kernels take the pairs before the last vertex when the output
    // is apart from the source; the 128-bit ones the rest.
    int32_t first = 0;
#if defined(__x86_64__)
    if (apart && SkinningUsesWideKernels())
    {
        first = (info.vertexCount - 1) & ~1;
        if (packed)
            SkinPairsWide<Bones, Channels, true>(info, rest, first);
        else
            SkinPairsWide<Bones, Channels, false>(info, rest, first);
    }
#endif
    if (packed)
        SkinKernel<Bones, Channels, true>(info, rest, first);
    else
        SkinKernel<Bones, Channels, false>(info, rest, first);
}

template<int Channels>
void SkinWithChannels(const SkinMeshInfo& info)
{
    switch (info.bonesPerVertex)
    {
    case 1:
        SkinKernel<1, Channels>(info);
        break;
    case 2:
        SkinKernel<2, Channels>(info);
        break;
    case 4:
        SkinKernel<4, Channels>(info);
        break;
    default:
        break;
    }
}
} // namespace

bool SkinningUsesWideKernels()
{
    return CpuHasAvx2() && !g_ForceBaseline.load(std::memory_order_relaxed);
}

void ForceBaselineSkinningKernels(bool force)
{
    g_ForceBaseline.store(force, std::memory_order_relaxed);
}

void SkinVertices(const SkinMeshInfo& info)
{
    // The stack copies of the last vertex hold 256 bytes; stream strides are
    // at most 255, and a group must fit inside the vertex.
    if (info.sourceStride < 12 || info.sourceStride > 256 || info.outputStride < 12 || info.outputStride > 256 ||
        info.boneMatrices == nullptr || info.boneInfluences == nullptr || info.sourceVertices == nullptr ||
        info.outputVertices == nullptr)
        return;
    if (info.hasNormals && info.hasTangents)
        SkinWithChannels<2>(info);
    else if (info.hasNormals)
        SkinWithChannels<1>(info);
    else
        SkinWithChannels<0>(info);
}

namespace
{
// A mesh without skin handed to a cloth: its positions turned by the cloth
// matrix (the root's world scale), after any blend shapes.
void ApplyClothMatrix(SkinMeshInfo& info)
{
    if (!info.hasClothMatrix || info.boneMatrices == nullptr)
        return;
    const Matrix4x4f& m = info.boneMatrices[0];
    for (int32_t v = 0; v < info.vertexCount; ++v)
    {
        uint8_t* p = info.outputVertices + size_t(v) * size_t(info.outputStride);
        Vector3f position;
        std::memcpy(&position, p, sizeof(position));
        position = m.MultiplyVector3(position);
        std::memcpy(p, &position, sizeof(position));
    }
}
} // namespace

void DeformSkinnedMesh(SkinMeshInfo& info)
{
    if (!info.animatorFence.IsEmpty())
        SyncFence(info.animatorFence);
    if (info.outputVertices == nullptr || info.sourceVertices == nullptr || info.vertexCount <= 0)
        return;
    const size_t bytes = size_t(info.sourceStride) * size_t(info.vertexCount);
    const bool blend = info.activeBlendShapeCount > 0 && info.blendShapeData != nullptr && info.blendWeights != nullptr;
    // A bone count the kernels do not have leaves the vertices as copied.
    const bool skin =
        info.boneCount > 0 && (info.bonesPerVertex == 1 || info.bonesPerVertex == 2 || info.bonesPerVertex == 4);
    if (blend || skin)
    {
        uint8_t* blended = nullptr;
        SkinMeshInfo job = info;
        if (blend)
        {
            blended = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemTempAlloc, bytes + 16, 16));
            if (blended == nullptr)
                return;
            BlendShapeDeformation deformation;
            deformation.vertices = info.sourceVertices;
            deformation.vertexCount = uint32_t(info.vertexCount);
            deformation.stride = uint32_t(info.sourceStride);
            deformation.normalOffset = uint32_t(info.normalOffset);
            deformation.tangentOffset = uint32_t(info.tangentOffset);
            deformation.hasNormals = info.hasNormals;
            deformation.hasTangents = info.hasTangents;
            deformation.weights = info.blendWeights;
            deformation.weightCount = uint32_t(info.activeBlendShapeCount);
            deformation.shapes = info.blendShapeData;
            ApplyBlendShapes(deformation, blended);
            if (skin)
                job.sourceVertices = blended;
            else
            {
                std::memcpy(info.outputVertices, blended, bytes);
                ApplyClothMatrix(info);
            }
        }
        if (skin)
            SkinVertices(job);
        ORVEX_FREE(kMemTempAlloc, blended);
        return;
    }
    std::memcpy(info.outputVertices, info.sourceVertices, bytes);
    ApplyClothMatrix(info);
}

void SkinMeshJob(void* data)
{
    SkinMeshInfo* info = static_cast<SkinMeshInfo*>(data);
    if (info->mapped.pointers[0] != nullptr)
        info->outputVertices = static_cast<uint8_t*>(info->mapped.pointers[0]);
    DeformSkinnedMesh(*info);
    if (info->releaseAfterJob)
        ReleaseSkinMeshInfo(info);
}
