// The animation runtime's blob records read from outside data. The first
// byte picks the reader (bits 0-1: native, swapped, matching over the
// record's own type tree, matching over swapped data) and the record (the
// rest of the byte, modulo the record count); the rest is the record's
// stream. Whatever the data: nothing is read outside the stream or the
// arena, and the record read writes a stream that reads back (natively,
// into a fresh arena) to the same writing.

#include <cstdint>
#include <vector>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Animation/Core/BlobRecordStreams.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace
{
template<class T>
std::vector<uint8_t> Written(T& record, BlobAllocator& arena)
{
    dynamic_array<uint8_t> bytes = WriteBlobRecord(record, arena);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

template<class T>
void Check(const uint8_t* data, size_t size, BlobRecordReadMode mode)
{
    static TypeTree* tree = nullptr;
    if (tree == nullptr)
    {
        tree = ORVEX_NEW(TypeTree, kMemTypeTree, kMemTypeTree);
        BuildBlobRecordTypeTree<T>(*tree);
    }
    BlobAllocator arena(kMemTempAlloc);
    arena.Reserve(2 * size + 64);
    T* record = arena.Construct<T>();
    FUZZ_CHECK(record != nullptr);
    ReadBlobRecord(*record, arena, data, size, mode, tree, "fuzz");
    const std::vector<uint8_t> first = Written(*record, arena);

    BlobAllocator again(kMemTempAlloc);
    T* reread = again.Construct<T>();
    FUZZ_CHECK(ReadBlobRecord(*reread, again, first.data(), first.size(), kBlobReadNative, tree, "fuzz"));
    FUZZ_CHECK(Written(*reread, again) == first);
}

typedef void (*RecordCheck)(const uint8_t*, size_t, BlobRecordReadMode);

const RecordCheck kRecords[] = {
    Check<HumanGoal>,
    Check<HandPose>,
    Check<HumanPose>,
    Check<HumanPoseMask>,
    Check<ValueConstant>,
    Check<ValueArrayConstant>,
    Check<ValueArray>,
    Check<ValueDelta>,
    Check<GenericBinding>,
    Check<SkeletonMask>,
    Check<LeafInfoConstant>,
    Check<DenseClip>,
    Check<Clip>,
    Check<StateKey>,
    Check<StateRange>,
    Check<ConditionConstant>,
    Check<TransitionConstant>,
    Check<SelectorTransitionConstant>,
    Check<LayerConstant>,
    Check<StateConstant>,
    Check<BlendDirectDataConstant>,
    Check<Blend2dDataConstant>,
    Check<MotionNeighborList>,
    Check<PPtrKeyframe>,
    Check<ClipMuscleConstant>,
    Check<AvatarConstant>,
};
constexpr size_t kRecordCount = sizeof(kRecords) / sizeof(kRecords[0]);
} // namespace

FUZZ_INITIALIZER(fuzzobjects::Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const BlobRecordReadMode mode = static_cast<BlobRecordReadMode>(data[0] & 3);
    kRecords[size_t(data[0] >> 2) % kRecordCount](data + 1, size - 1, mode);
    return 0;
}
