// A muscle clip read from outside data, checked and, when sound, sampled.
// The first byte picks the reader (bits 0-1: native, swapped, matching over
// the record's own type tree, matching over swapped data); the rest is the
// ClipMuscleConstant's stream. Whatever the data: nothing is read outside
// the stream or the arena, a clip the check passes samples (forwards,
// backwards, before the start, past the end, at a NaN time) and builds its
// human pose without reading outside its curves, and its blob copy samples
// to the same values.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Core/BlobCopy.h"
#include "Runtime/Animation/Core/BlobRecordStreams.h"
#include "Runtime/Animation/Core/ClipBuilding.h"
#include "Runtime/Animation/Core/ClipEvaluation.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
const float kTimes[] = {0.0f, 0.5f, 0.5f, 2.0f, 0.25f, -3.0f, 1e9f, std::numeric_limits<float>::quiet_NaN()};

std::vector<float> SampleAll(const ClipMuscleConstant& constant, BlobAllocator& arena)
{
    const Clip& clip = *constant.m_Clip;
    ClipMemory* memory = CreateClipMemory(clip, arena);
    ClipOutput* output = CreateClipOutput(clip, arena);
    FUZZ_CHECK(memory != nullptr && output != nullptr);
    std::vector<float> all;
    HumanPose pose;
    for (float time : kTimes)
    {
        SampleClipCurves(clip, time, *memory, *output);
        all.insert(all.end(), output->m_Values.Get(), output->m_Values.Get() + output->m_Count);
        if (output->m_Count != 0)
            HumanPoseFromClipValues(constant, output->m_Values.Get(), pose);
        if (constant.m_ValueArrayDeltaCount != 0)
            HumanPoseFromClipStartValues(constant, constant.m_ValueArrayDelta.Get(), pose);
    }
    return all;
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}
} // namespace

FUZZ_INITIALIZER(fuzzobjects::Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    static TypeTree* tree = nullptr;
    if (tree == nullptr)
    {
        tree = ORVEX_NEW(TypeTree, kMemTypeTree, kMemTypeTree);
        BuildBlobRecordTypeTree<ClipMuscleConstant>(*tree);
    }
    ChainedBlobAllocator arena(kMemTempAlloc);
    ClipMuscleConstant* constant = arena.Construct<ClipMuscleConstant>();
    FUZZ_CHECK(constant != nullptr);
    ReadBlobRecord(*constant, arena, data + 1, size - 1, static_cast<BlobRecordReadMode>(data[0] & 3), tree, "fuzz");
    if (CheckClipMuscleConstant(*constant) != nullptr)
        return 0;
    const std::vector<float> sampled = SampleAll(*constant, arena);

    ChainedBlobAllocator copies(kMemTempAlloc);
    size_t copySize = 0;
    const ClipMuscleConstant* copy = CopyBlob(*constant, copies, copySize);
    FUZZ_CHECK(copy != nullptr);
    FUZZ_CHECK(CheckClipMuscleConstant(*copy) == nullptr);
    FUZZ_CHECK(SameBits(SampleAll(*copy, copies), sampled));
    return 0;
}

// The seeds: the reader byte (0 native, 1 swapped, 2 matching, 3 matching
// over swapped data), then the clip as the project's writer writes it.
namespace
{
void SeedMuscleClipModes(const std::filesystem::path& folder, const char* name, ClipMuscleConstant& constant,
                         BlobAllocator& arena)
{
    const dynamic_array<uint8_t> written = WriteBlobRecord(constant, arena);
    const std::vector<uint8_t> native(written.begin(), written.end());
    TypeTree tree;
    BuildBlobRecordTypeTree<ClipMuscleConstant>(tree);
    fuzzobjects::TreeSwapper swapper(native);
    FUZZ_CHECK(swapper.Run(tree));
    for (uint8_t mode = 0; mode < 4; ++mode)
        FuzzSeed(folder, "muscle_clip", (std::string(name) + "-" + std::to_string(mode)).c_str(),
                 FuzzWith(mode, (mode & 1) != 0 ? swapper.Result() : native));
}
} // namespace

void SeedMuscleClip(const std::filesystem::path& folder)
{
    ChainedBlobAllocator arena;
    StreamedClipWords stream;
    const StreamedClipKey first[] = {{0, 0.0f, 1.0f, 0.0f, 0.0f}, {1, 0.5f, 0.0f, 0.0f, 1.0f}};
    const StreamedClipKey second[] = {{0, 0.0f, 0.0f, -1.0f, 1.0f}};
    stream.AddFrame(0.0f, first, 2);
    stream.AddFrame(1.0f, second, 1);
    stream.AddFrame(1e30f, nullptr, 0);
    const float samples[] = {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    const float constants[] = {0.5f};
    ClipCurveData data;
    data.streamedWords = stream.GetWords().data();
    data.streamedWordCount = stream.GetWords().size();
    data.streamedCurveCount = 2;
    data.denseFrameCount = 3;
    data.denseCurveCount = 2;
    data.denseSampleRate = 30.0f;
    data.denseSamples = samples;
    data.constants = constants;
    data.constantCount = 1;

    ClipMuscleConstant* generic = arena.Construct<ClipMuscleConstant>();
    generic->m_Clip.Set(CreateClip(data, arena));
    generic->m_StopTime = 2.0f;
    SeedMuscleClipModes(folder, "generic", *generic, arena);

    ClipMuscleConstant* human = arena.Construct<ClipMuscleConstant>();
    human->m_Clip.Set(CreateClip(data, arena));
    human->m_LoopTime = true;
    for (int32_t i = 0; i < 5; ++i)
        human->m_IndexArray[7 + i] = i;
    BlobArray::Allocate(&arena, human->m_ValueArrayDeltaCount, human->m_ValueArrayDelta, 5);
    human->m_ValueArrayDelta[4].m_Stop = 1.0f;
    SeedMuscleClipModes(folder, "human", *human, arena);
}
FUZZ_SEEDS(SeedMuscleClip)
