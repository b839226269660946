// The animation runtime's blob records read from outside data. The first
// byte picks the reader (bits 0-1: native, swapped, matching over the
// record's own type tree, matching over swapped data) and the record (the
// rest of the byte, modulo the record count); the rest is the record's
// stream. Whatever the data: nothing is read outside the stream or the
// arena, and the record read writes a stream that reads back (natively,
// into a fresh arena) to the same writing.

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Core/BlobRecordStreams.h"
#include "Runtime/Animation/Core/ControllerConstantCheck.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
// Copies the writer's dynamic_array into a std::vector, so that two writings can be compared with
// == and the bytes stay valid apart from the arena that the record lives in.
template<class T>
std::vector<uint8_t> Written(T& record, BlobAllocator& arena)
{
    dynamic_array<uint8_t> bytes = WriteBlobRecord(record, arena);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// One round trip for record type T: read the input in the given mode, write the result, read that
// writing natively and write again. The two writings must match byte for byte. The input itself is
// not the reference, because it may be swapped, cut short or damaged.
template<class T>
void Check(const uint8_t* data, size_t size, BlobRecordReadMode mode)
{
    // A static in a template is separate for each T, so each record type builds its tree once, at
    // its first input, and keeps it for the rest of the run.
    static TypeTree* tree = nullptr;
    if (tree == nullptr)
    {
        tree = ORVEX_NEW(TypeTree, kMemTypeTree, kMemTypeTree);
        BuildBlobRecordTypeTree<T>(*tree);
    }
    ChainedBlobAllocator arena(kMemTempAlloc);
    // The request grows with the input, and the constant keeps it above zero for an empty stream:
    // 24 bytes ask for 112, none ask for 64.
    arena.Reserve(2 * size + 64);
    T* record = arena.Construct<T>();
    FUZZ_CHECK(record != nullptr);
    // The result is ignored on purpose. Arbitrary bytes may fail to read, and whatever the record
    // holds after that must still be writable and survive the round trip.
    ReadBlobRecord(*record, arena, data, size, mode, tree, "fuzz");
    // Whatever a controller holds, its check reads only inside it.
    if constexpr (std::is_same_v<T, ControllerConstant>)
        CheckControllerConstant(*record, 4);
    // From here on the data is the project's own writing, so the second read, unlike the first,
    // has to succeed.
    const std::vector<uint8_t> first = Written(*record, arena);

    // The second record gets its own arena, so it shares no storage with the first and has to be
    // rebuilt from the written bytes alone.
    ChainedBlobAllocator again(kMemTempAlloc);
    T* reread = again.Construct<T>();
    FUZZ_CHECK(ReadBlobRecord(*reread, again, first.data(), first.size(), kBlobReadNative, tree, "fuzz"));
    FUZZ_CHECK(Written(*reread, again) == first);
}

// Every Check instantiation has this one signature, which lets a number taken from the input
// choose the record type at run time.
typedef void (*RecordCheck)(const uint8_t*, size_t, BlobRecordReadMode);

// The position in this table is part of the input format, and the seeds below pass it as a literal
// (HandPose is 1, DenseClip 11, ControllerConstant 31). Inserting or reordering entries changes
// what existing inputs mean and breaks those literals, so add new types at the end. The index has
// six bits, so entries past the 64th could not be reached.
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
    Check<Blend1dDataConstant>,
    Check<BlendTreeNodeConstant>,
    Check<BlendTreeConstant>,
    Check<SelectorStateConstant>,
    Check<StateMachineConstant>,
    Check<ControllerConstant>,
};
constexpr size_t kRecordCount = sizeof(kRecords) / sizeof(kRecords[0]);
} // namespace

FUZZ_INITIALIZER(fuzzobjects::Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An empty input has no selector byte, so data[0] must not be read.
    if (size == 0)
        return 0;
    // The cast relies on the reader modes having the values 0 to 3, which the mask covers
    // completely.
    const BlobRecordReadMode mode = static_cast<BlobRecordReadMode>(data[0] & 3);
    // Byte 45 gives mode 1 (45 & 3) and record 11 (45 >> 2), a swapped DenseClip. The modulo keeps
    // indices past the table inside it, so 32 wraps to record 0. A one-byte input passes an empty
    // stream on to the check.
    kRecords[size_t(data[0] >> 2) % kRecordCount](data + 1, size - 1, mode);
    return 0;
}

// The seeds.
namespace
{
// animation_records: the record byte (record index << 2 | reader: 0 native,
// 1 swapped, 2 matching, 3 matching over swapped data), then the record as
// the project's writer writes it (swapped seeds reversed along the record's
// own type tree).
template<class T>
void SeedAnimationRecord(const std::filesystem::path& folder, const char* name, uint8_t index, T& record,
                                BlobAllocator& arena)
{
    const dynamic_array<uint8_t> written = WriteBlobRecord(record, arena);
    const std::vector<uint8_t> native(written.begin(), written.end());
    TypeTree tree;
    BuildBlobRecordTypeTree<T>(tree);
    fuzzobjects::TreeSwapper swapper(native);
    // When the bytes cannot be swapped along the tree, only modes 1 and 3 are left out and the
    // native seeds are still written.
    const bool swapped = swapper.Run(tree);
    for (uint8_t mode = 0; mode < 4; ++mode)
    {
        if ((mode & 1) != 0 && !swapped)
            continue;
        // The shift binds before the or, so index 11 with mode 2 gives 46, which the fuzz target
        // splits back into the same pair. The index must be T's position in kRecords.
        std::vector<uint8_t> bytes{uint8_t(index << 2 | mode)};
        const std::vector<uint8_t>& body = (mode & 1) != 0 ? swapper.Result() : native;
        bytes.insert(bytes.end(), body.begin(), body.end());
        FuzzSeed(folder, "animation_records", (std::string(name) + "-" + std::to_string(mode)).c_str(), bytes);
    }
}
} // namespace

// Builds one small example per chosen record type. The arena holds the arrays and nested records
// of all of them, so it is declared first and outlives the local records that refer to it.
void SeedAnimationRecords(const std::filesystem::path& folder)
{
    ChainedBlobAllocator arena;
    HandPose hand;
    for (uint32_t i = 0; i < HandPose::kDoFCount; ++i)
        hand.m_DoFArray[i] = 0.25f * float(i);
    SeedAnimationRecord(folder, "hand-pose", 1, hand, arena);
    HumanPose pose;
    pose.m_TDoFArray[7] = math::float3(1.0f, 2.0f, 3.0f);
    SeedAnimationRecord(folder, "human-pose", 2, pose, arena);

    ValueArray values;
    BlobArray::Allocate(&arena, values.m_PositionCount, values.m_PositionValues, 2);
    BlobArray::Allocate(&arena, values.m_BoolCount, values.m_BoolValues, 5);
    values.m_BoolValues[1] = true;
    BlobArray::Allocate(&arena, values.m_IntCount, values.m_IntValues, 3);
    SeedAnimationRecord(folder, "value-array", 6, values, arena);

    GenericBinding binding;
    binding.path = 0xded10611u;
    binding.typeID = 4;
    binding.isPPtrCurve = 1;
    SeedAnimationRecord(folder, "generic-binding", 8, binding, arena);

    DenseClip dense;
    dense.m_FrameCount = 3;
    dense.m_CurveCount = 2;
    dense.m_SampleRate = 30.0f;
    // Three frames of two curves make six samples.
    BlobArray::Allocate(&arena, dense.m_SampleCount, dense.m_SampleArray, 6);
    SeedAnimationRecord(folder, "dense-clip", 11, dense, arena);

    TransitionConstant transition;
    // The array has two entries, but no condition record is allocated for either of them.
    BlobArray::Allocate(&arena, transition.m_ConditionConstantCount, transition.m_ConditionConstantArray, 2);
    SeedAnimationRecord(folder, "transition-null-condition", 16, transition, arena);

    LayerConstant layer;
    BlobArray::AllocateRecord(&arena, layer.m_SkeletonMask);
    SeedAnimationRecord(folder, "layer", 18, layer, arena);

    Blend2dDataConstant blend;
    BlobArray::Allocate(&arena, blend.m_ChildNeighborListCount, blend.m_ChildNeighborListArray, 2);
    // Only the second list gets neighbours, so an empty nested array is written next to a filled
    // one.
    BlobArray::Allocate(&arena, blend.m_ChildNeighborListArray[1].m_NeighborCount,
                        blend.m_ChildNeighborListArray[1].m_NeighborArray, 3);
    SeedAnimationRecord(folder, "blend-2d", 21, blend, arena);

    ClipMuscleConstant* clip = arena.Construct<ClipMuscleConstant>();
    clip->m_StopTime = 2.0f;
    clip->m_LoopTime = true;
    BlobArray::Allocate(&arena, clip->m_ValueArrayDeltaCount, clip->m_ValueArrayDelta, 4);
    // The nested clip is filled through the returned pointer, so its arrays become part of the
    // muscle clip's seed.
    Clip* curves = BlobArray::AllocateRecord(&arena, clip->m_Clip);
    BlobArray::Allocate(&arena, curves->m_DenseClip.m_SampleCount, curves->m_DenseClip.m_SampleArray, 8);
    BlobArray::Allocate(&arena, curves->m_StreamedClip.m_DataCount, curves->m_StreamedClip.data, 4);
    SeedAnimationRecord(folder, "clip-muscle-constant", 24, *clip, arena);

    AvatarConstant* avatar = arena.Construct<AvatarConstant>();
    Skeleton* skeleton = BlobArray::AllocateRecord(&arena, avatar->m_AvatarSkeleton);
    BlobArray::Allocate(&arena, skeleton->m_NodeCount, skeleton->m_Node, 3);
    BlobArray::Allocate(&arena, skeleton->m_IDCount, skeleton->m_ID, 3);
    BlobArray::Allocate(&arena, avatar->m_HumanSkeletonIndexCount, avatar->m_HumanSkeletonIndexArray, 2);
    SeedAnimationRecord(folder, "avatar", 25, *avatar, arena);

    // A dense clip whose sample count passes the stream's end.
    std::vector<uint8_t> damaged{
        uint8_t(11 << 2), 3, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0xF0, 0x41, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0x80, 0x3F};
    // Stored directly, since these bytes already start with their selector (record 11, native
    // reader) and are not the output of the writer.
    FuzzSeed(folder, "animation_records", "dense-clip-count-past-end", damaged);

    // A controller of one layer over a state machine of one state whose tree
    // has a 1D root over two leaves, and an exit node.
    BlendTreeConstant* tree = arena.Construct<BlendTreeConstant>();
    BlobArray::Allocate(&arena, tree->m_NodeCount, tree->m_NodeArray, 3);
    // The root's ID is all ones, and the leaves at 1 and 2 get clip IDs 0 and 1.
    for (uint32_t i = 0; i < 3; ++i)
        BlobArray::AllocateRecord(&arena, tree->m_NodeArray[i])->m_ClipID = i == 0 ? 0xFFFFFFFFu : i - 1;
    BlendTreeNodeConstant* root = tree->m_NodeArray[0].Get();
    BlobArray::AllocateFilled(&arena, root->m_ChildCount, root->m_ChildIndices, 2, 1u);
    Blend1dDataConstant* thresholds = BlobArray::AllocateRecord(&arena, root->m_Blend1dData);
    BlobArray::AllocateFilled(&arena, thresholds->m_ChildThresholdCount, thresholds->m_ChildThresholdArray, 2, 0.5f);
    SeedAnimationRecord(folder, "blend-tree", 28, *tree, arena);
    StateConstant* state = arena.Construct<StateConstant>();
    // The single index 0 names the only tree in the array allocated next.
    BlobArray::AllocateFilled(&arena, state->m_BlendTreeIndexCount, state->m_BlendTreeConstantIndexArray, 1, 0);
    BlobArray::Allocate(&arena, state->m_BlendTreeCount, state->m_BlendTreeConstantArray, 1);
    // Points at the tree already seeded on its own above instead of building another. The state
    // and the machine are attached in the same way, from the inside out.
    state->m_BlendTreeConstantArray[0].Set(tree);
    StateMachineConstant* machine = arena.Construct<StateMachineConstant>();
    BlobArray::Allocate(&arena, machine->m_StateConstantCount, machine->m_StateConstantArray, 1);
    machine->m_StateConstantArray[0].Set(state);
    BlobArray::Allocate(&arena, machine->m_SelectorStateConstantCount, machine->m_SelectorStateConstantArray, 1);
    BlobArray::AllocateRecord(&arena, machine->m_SelectorStateConstantArray[0])->m_IsEntry = false;
    machine->m_MotionSetCount = 1;
    ControllerConstant controller;
    BlobArray::Allocate(&arena, controller.m_LayerCount, controller.m_LayerArray, 1);
    BlobArray::AllocateRecord(&arena, controller.m_LayerArray[0]);
    BlobArray::Allocate(&arena, controller.m_StateMachineCount, controller.m_StateMachineArray, 1);
    controller.m_StateMachineArray[0].Set(machine);
    // Record 31 is the one type for which Check also runs CheckControllerConstant, so this seed
    // gives that check a layer, a state machine, a state and a blend tree to walk.
    SeedAnimationRecord(folder, "controller", 31, controller, arena);
}
FUZZ_SEEDS(SeedAnimationRecords)
