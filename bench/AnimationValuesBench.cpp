// ValueArrayAccumulate over four inputs plus ValueArrayAccumulateFinalize,
// and ValueArrayLayerBlend, over value arrays of 2,000 floats, 300 positions
// and 300 rotations, beside plain loops doing the same weighted sums over
// the same arrays (the floor; figure: within 1.5x of it). ns per value.
// CopyBlob of a 60-bone human avatar constant beside a memcpy of the copy's
// bytes (figure: within 3x; the copy goes through the blob builder, which
// walks every field of a record holding pointers and writes it at its
// offset, and copies arrays of pointer-free records as blocks).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Core/BlobCopy.h"
#include "Runtime/Animation/Core/PoseMath.h"
#include "Runtime/Animation/Core/Skeleton.h"
#include "Runtime/Animation/Core/ValueArrayOps.h"
#include "Runtime/Core/Memory/CoreStartup.h"

namespace
{
// Slots per type. A value's place in the layout is its type's block: floats take 0 to 1999,
// positions 2000 to 2299, rotations 2300 to 2599, so kValues is 2600, the divisor behind the
// per-value rates.
constexpr uint32_t kFloats = 2000;
constexpr uint32_t kPositions = 300;
constexpr uint32_t kRotations = 300;
constexpr uint32_t kValues = kFloats + kPositions + kRotations;
constexpr int kInputs = 4;

// The value arrays shared by the benchmarks below. Every pointer is allocated from the arena
// member and lives exactly as long as it, so nothing is freed singly. sum is scratch that several
// benchmarks overwrite; none may expect another's result in it.
struct Values
{
    ChainedBlobAllocator arena;
    ValueArrayConstant* constant = nullptr;
    ValueArray* inputs[kInputs] = {};
    ValueArray* sum = nullptr;
    ValueArray* defaults = nullptr;
    ValueArrayMask* mask = nullptr;
    ValueArrayMask* started = nullptr;
    ValueArrayWeight* weights = nullptr;

    Values()
    {
        InitializeCore();
        constant = arena.Construct<ValueArrayConstant>();
        BlobArray::Allocate(&arena, constant->m_Count, constant->m_ValueArray, kValues);
        // The layout has to be complete before the first CreateValueArray, since each array, mask
        // and weight record is created from it. m_Index restarts at 0 for each type: slot 1999 is
        // float 1999, slot 2000 is position 0, slot 2300 is rotation 0.
        for (uint32_t i = 0; i < kValues; ++i)
        {
            ValueConstant& value = constant->m_ValueArray[i];
            value.m_Type = i < kFloats ? kValueFloat : (i < kFloats + kPositions ? kValuePosition : kValueQuaternion);
            value.m_Index = i < kFloats ? i : (i < kFloats + kPositions ? i - kFloats : i - kFloats - kPositions);
        }
        for (int k = 0; k < kInputs; ++k)
        {
            inputs[k] = CreateValueArray(*constant, arena);
            for (uint32_t i = 0; i < kFloats; ++i)
                inputs[k]->m_FloatValues[i] = float(i % 17) * 0.1f + float(k);
            for (uint32_t i = 0; i < kPositions; ++i)
                inputs[k]->m_PositionValues[i] = math::float3(float(k), float(i) * 0.01f, 1.0f);
            for (uint32_t i = 0; i < kRotations; ++i)
            {
                // A sine and cosine of one half angle give a unit quaternion about x. The half
                // angle runs from 0 to 0.599 (i = 299, k = 3), so the inputs' rotations all lie
                // within one hemisphere.
                const float half = 0.001f * float(i) + 0.1f * float(k);
                inputs[k]->m_QuaternionValues[i] = math::float4(std::sin(half), 0.0f, 0.0f, std::cos(half));
            }
        }
        sum = CreateValueArray(*constant, arena);
        defaults = CreateValueArray(*constant, arena);
        mask = CreateValueArrayMask(*constant, arena);
        // Every slot is switched on, so no value is left out by the mask.
        ValueArrayMaskFill(*mask, 1);
        started = CreateValueArrayMask(*constant, arena);
        weights = CreateValueArrayWeight(*constant, arena);
    }
};

// Built on the first call and kept until the process exits. That first call also runs
// InitializeCore, so a benchmark calls this before making arenas of its own.
Values& TheValues()
{
    static Values values;
    return values;
}

// The weights add up to 0.75, which leaves a quarter of each value to come from the defaults. The
// plain loops repeat that 0.75 as a literal for rotations, so a change here must be made there
// too.
constexpr float kWeights[kInputs] = {0.1f, 0.2f, 0.3f, 0.15f};

void BM_ValueArrayAccumulateFinalize(benchmark::State& state)
{
    Values& v = TheValues();
    for (auto _ : state)
    {
        // Only the started flags are reset between iterations; sum and weights still hold the
        // previous iteration's contents when the first input is accumulated.
        ValueArrayMaskClear(*v.started);
        for (int k = 0; k < kInputs; ++k)
            ValueArrayAccumulate(*v.sum, *v.weights, *v.started, *v.inputs[k], *v.mask, kWeights[k]);
        ValueArrayAccumulateFinalize(*v.sum, *v.mask, *v.weights, v.defaults);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}
BENCHMARK(BM_ValueArrayAccumulateFinalize)->Unit(benchmark::kMicrosecond);

// The same weighted sums as plain loops: no masks, no started flags.
void BM_PlainWeightedSums(benchmark::State& state)
{
    Values& v = TheValues();
    // Allocated once outside the timed loop; the fills inside it are timed, and are needed because
    // every sum is built with +=.
    std::vector<float> sum(kFloats), weight(kFloats), rotationWeight(kRotations);
    std::vector<math::float3> positions(kPositions);
    std::vector<math::float4> rotations(kRotations);
    for (auto _ : state)
    {
        std::fill(sum.begin(), sum.end(), 0.0f);
        std::fill(weight.begin(), weight.end(), 0.0f);
        std::fill(positions.begin(), positions.end(), math::float3());
        std::fill(rotations.begin(), rotations.end(), math::float4());
        for (int k = 0; k < kInputs; ++k)
        {
            const float w = kWeights[k];
            for (uint32_t i = 0; i < kFloats; ++i)
            {
                sum[i] += v.inputs[k]->m_FloatValues[i] * w;
                weight[i] += w;
            }
            for (uint32_t i = 0; i < kPositions; ++i)
            {
                const math::float3& p = v.inputs[k]->m_PositionValues[i];
                positions[i].x += p.x * w;
                positions[i].y += p.y * w;
                positions[i].z += p.z * w;
            }
            for (uint32_t i = 0; i < kRotations; ++i)
            {
                math::float4 q = v.inputs[k]->m_QuaternionValues[i];
                // q and -q are the same rotation, but adding opposite signs would cancel. For the
                // first input the sum is still zero, the dot product is 0 and q is taken as it is.
                if (math::Dot4(rotations[i], q) < 0.0f)
                    q = -q;
                rotations[i] = rotations[i] + q * w;
                rotationWeight[i] += w;
            }
        }
        // Tops up what the weights left open. Float 1 has inputs 0.1, 1.1, 2.1 and 3.1, which sum
        // to 1.325 weighted; its weight is 0.75, so a quarter of the default is added.
        for (uint32_t i = 0; i < kFloats; ++i)
            sum[i] += v.defaults->m_FloatValues[i] * (1.0f - weight[i]);
        for (uint32_t i = 0; i < kRotations; ++i)
            rotations[i] = math::Normalize4(rotations[i] + v.defaults->m_QuaternionValues[i] * (1.0f - 0.75f));
        benchmark::DoNotOptimize(sum.data());
        benchmark::DoNotOptimize(rotations.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}
BENCHMARK(BM_PlainWeightedSums)->Unit(benchmark::kMicrosecond);

void BM_ValueArrayLayerBlend(benchmark::State& state)
{
    Values& v = TheValues();
    // Made before timing starts, from the shared arena, so it outlives this function.
    ValueArrayMask* unwritten = CreateValueArrayMask(*v.constant, v.arena);
    for (auto _ : state)
    {
        // Refilled so that each blend starts from the same flags; the fill counts towards the
        // measured time.
        ValueArrayMaskFill(*unwritten, 1);
        ValueArrayLayerBlend(*v.defaults, *v.inputs[0], *v.mask, 0.5f, false, *v.sum, *unwritten);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}
BENCHMARK(BM_ValueArrayLayerBlend)->Unit(benchmark::kMicrosecond);

// The same blend as plain loops from the defaults.
void BM_PlainLayerBlend(benchmark::State& state)
{
    Values& v = TheValues();
    for (auto _ : state)
    {
        const float w = 0.5f;
        for (uint32_t i = 0; i < kFloats; ++i)
        {
            const float base = v.defaults->m_FloatValues[i];
            // Moves from the default towards input 0 by w: a default of 0 and an input of 0.3
            // would give 0.15.
            v.sum->m_FloatValues[i] = base + (v.inputs[0]->m_FloatValues[i] - base) * w;
        }
        for (uint32_t i = 0; i < kPositions; ++i)
        {
            const math::float4 base = math::Load(v.defaults->m_PositionValues[i]);
            v.sum->m_PositionValues[i] = math::Store3(base + (math::Load(v.inputs[0]->m_PositionValues[i]) - base) * w);
        }
        for (uint32_t i = 0; i < kRotations; ++i)
        {
            const math::float4 base = v.defaults->m_QuaternionValues[i];
            math::float4 q = v.inputs[0]->m_QuaternionValues[i];
            // Brings q into the base's hemisphere so the blend takes the shorter arc. The linear
            // blend of two unit quaternions is generally shorter than unit length, hence the
            // normalize.
            if (math::Dot4(base, q) < 0.0f)
                q = -q;
            v.sum->m_QuaternionValues[i] = math::Normalize4(base + (q - base) * w);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kValues);
}
BENCHMARK(BM_PlainLayerBlend)->Unit(benchmark::kMicrosecond);
// Builds a skeleton that is a single chain: node 0 has parent -1 and node 59 has parent 58. The
// human record points at the same skeleton and pose as the avatar, and everything is allocated
// from the caller's arena, which must outlive the result.
AvatarConstant* HumanAvatar(BlobAllocator& arena)
{
    constexpr uint32_t kBones = 60;
    Skeleton* skeleton = CreateSkeleton(kBones, kBones, arena);
    for (uint32_t i = 0; i < kBones; ++i)
    {
        skeleton->m_Node[i].m_ParentId = int32_t(i) - 1;
        skeleton->m_Node[i].m_AxesId = int32_t(i);
        skeleton->m_ID[i] = 0x1000u + i;
    }
    SkeletonPose* pose = CreateSkeletonPose(*skeleton, arena);
    Human* human = arena.Construct<Human>();
    human->m_Skeleton.Set(skeleton);
    human->m_SkeletonPose.Set(pose);
    // Bone b maps to node b, which exists only while Human::kBoneCount does not exceed kBones.
    for (uint32_t b = 0; b < Human::kBoneCount; ++b)
        human->m_HumanBoneIndex[b] = int32_t(b);
    math::xform identity;
    return CreateAvatarConstant(skeleton, pose, CreateSkeletonPose(*skeleton, arena), human, nullptr, nullptr, -1,
                                identity, arena);
}

void BM_CopyBlobAvatar(benchmark::State& state)
{
    // Called for its core startup alone, ahead of the arenas below.
    TheValues();
    ChainedBlobAllocator arena;
    AvatarConstant* avatar = HumanAvatar(arena);
    size_t size = 0;
    for (auto _ : state)
    {
        // A new arena for each copy keeps memory from piling up over the iterations; its
        // allocation and release are therefore part of the time. CopyBlob reports the byte count
        // through size, which is read after the loop.
        ChainedBlobAllocator destination;
        benchmark::DoNotOptimize(CopyBlob(*avatar, destination, size));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_CopyBlobAvatar)->Unit(benchmark::kMicrosecond);

void BM_MemcpyAvatarBytes(benchmark::State& state)
{
    TheValues();
    ChainedBlobAllocator arena;
    ChainedBlobAllocator copies;
    size_t size = 0;
    // The copy is made once, untimed. Reading size bytes from its address relies on CopyBlob
    // placing the whole record in one contiguous block.
    const AvatarConstant* copy = CopyBlob(*HumanAvatar(arena), copies, size);
    // The extra element covers the remainder of the division, so the target holds at least size
    // bytes.
    std::vector<math::float4> target(size / sizeof(math::float4) + 1);
    for (auto _ : state)
    {
        std::memcpy(target.data(), copy, size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_MemcpyAvatarBytes)->Unit(benchmark::kMicrosecond);
} // namespace
