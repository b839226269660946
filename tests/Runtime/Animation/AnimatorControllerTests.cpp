/*
 * Builds small controllers and override controllers in memory, writes them to byte vectors, reads
 * them back and checks what they hold, what they log and whom they notify. ControllerParts
 * supplies the constant and its names. The fixture's helpers turn those and some clips into
 * objects, which stay in m_Objects until TearDown frees them, so a test that destroys an object
 * itself must take it off that list. Messages are counted in two file-wide counters that SetUp
 * resets. The clip set exists after AwakeAfterLoad, so tests fill a controller first and wake it
 * afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Core/ClipBuilding.h"
#include "Runtime/Animation/Core/HumanCurveNames.h"
#include "Runtime/Animation/Core/ValueArrayOps.h"
#include "Runtime/Animation/StateMachineTestSupport.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuilder.h"
#include "Runtime/Serialization/Transfer/TypeTreeMatchingReader.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "fuzz/ObjectFuzzSupport.h"

using smtest::MachineBuilder;

namespace
{
// Arbitrary ids, distinct so that a state, a parameter and a layer binding cannot be mistaken for
// one another. Idle being below Walk also fixes the sort order of the behaviour table.
constexpr uint32_t kIdle = 11, kWalk = 12, kSpeed = 21, kJump = 22, kUpper = 31;

// Message callbacks here are plain functions without a context argument that a test could fill, so
// the counts live at file scope.
int s_UserHeard = 0;
int s_OverrideHeard = 0;
void OnUserHeard(Object*, int32_t, MessageData&)
{
    ++s_UserHeard;
}
void OnOverrideHeard(Object*, int32_t, MessageData&)
{
    ++s_OverrideHeard;
}

// A controller of two layers over one state machine: Idle plays clip 0,
// Walk a 1D tree of clips 0 and 1 over "Speed"; a trigger "Jump".
struct ControllerParts
{
    // The order matters: Finish comes before machine.constant is used, the blend tree is completed
    // before the controller constant is put together, and the names are filled last.
    ControllerParts()
    {
        machine.Parameter(kSpeed, kValueFloat);
        machine.Parameter(kJump, kValueTrigger);
        machine.State(kIdle, {0});
        // Node 0 of the tree carries no clip because it is the blending root; nodes 1 and 2 play
        // clips 0 and 1.
        machine.State(kWalk, {kNoClip, 0, 1});
        machine.Finish(nullptr);
        // Index 1 is Walk, the second state added. The constant is handed out as const, so the
        // cast lets the test finish the tree in place.
        StateConstant* walk = const_cast<StateConstant*>(GetStateConstant(*machine.constant, 1));
        BlendTreeNodeConstant* root = walk->m_BlendTreeConstantArray[0]->m_NodeArray[0].Get();
        // Ties the blend to the "Speed" parameter by using that parameter's id.
        root->m_BlendEventID = kSpeed;
        // The child arrays come from this struct's own arena while the node itself belongs to the
        // machine, so both members have to live as long as the constant is read.
        BlobArray::Allocate(&arena, root->m_ChildCount, root->m_ChildIndices, 2);
        root->m_ChildIndices[0] = 1;
        root->m_ChildIndices[1] = 2;
        Blend1dDataConstant* data = BlobArray::AllocateRecord(&arena, root->m_Blend1dData);
        BlobArray::Allocate(&arena, data->m_ChildThresholdCount, data->m_ChildThresholdArray, 2);
        // Gives the second child, node 2 with clip 1, its place on the Speed axis; the first
        // threshold keeps what the allocation gave it.
        data->m_ChildThresholdArray[1] = 1.0f;
        ArenaRecordAllocator records(arena);
        // Both layers are created with zero indices, so they run the single machine in `machines`.
        // The second one then gets its own binding and a weight of a half.
        base = CreateLayerConstant(0, 0, records);
        upper = CreateLayerConstant(0, 0, records);
        upper->m_Binding = kUpper;
        upper->m_DefaultWeight = 0.5f;
        const LayerConstant* layers[] = {base, upper};
        const StateMachineConstant* machines[] = {machine.constant};
        constant = CreateControllerConstant(layers, 2, machines, 1, machine.valuesConstant, machine.values, records);
        // Two ids get names. A lookup of another id, such as 999, has to come back as an empty
        // string.
        names[kIdle] = CoreString("Idle");
        names[kUpper] = CoreString("Upper");
    }
    // The machine is declared before the arena and the constant pointers, since the constructor
    // body links memory of both into one constant.
    MachineBuilder machine;
    ChainedBlobAllocator arena;
    LayerConstant* base = nullptr;
    LayerConstant* upper = nullptr;
    ControllerConstant* constant = nullptr;
    NameHashTable names;
};

// Shared ground of the controller tests: creates objects and tracks them for clean-up, converts
// objects to bytes and back, and counts the two kinds of controller message.
class ControllerAsset : public EngineFixture
{
protected:
    void RegisterMessageCallbacks(MessageHandler& handler) override
    {
        // Clips stand in for the Animators that use a controller.
        handler.RegisterMessageCallback(AnimationClip::GetTypeStatic(), kOnDidModifyAnimatorController, OnUserHeard,
                                        kOnDidModifyAnimatorController.GetParameterType());
        // Clip replacements have a counter of their own, so a test can tell a changed override
        // pair from a changed controller.
        handler.RegisterMessageCallback(AnimationClip::GetTypeStatic(), kOnDidModifyOverrideClip, OnOverrideHeard,
                                        kOnDidModifyOverrideClip.GetParameterType());
    }
    void SetUp() override
    {
        EngineFixture::SetUp();
        // The counters outlive a single test, so without this reset a test would start with the
        // messages of the one before.
        s_UserHeard = 0;
        s_OverrideHeard = 0;
    }
    // A controller over `clips` (built, awake).
    AnimatorController* Controller(const std::vector<AnimationClip*>& clips, const char* name = "Base")
    {
        // The parts end with this call while the returned controller goes on being used, so the
        // helper relies on the controller holding no pointer into them afterwards.
        ControllerParts parts;
        dynamic_array<PPtr<AnimationClip>> references(kMemTempAlloc);
        for (AnimationClip* clip : clips)
            references.push_back(PPtr<AnimationClip>(clip));
        AnimatorController* controller = New<AnimatorController>();
        controller->SetName(name);
        // The constant and clips have to be in place before the awake below, which builds the clip
        // set from them.
        controller->SetControllerConstant(parts.constant, parts.names, references);
        controller->AwakeAfterLoad(0);
        return controller;
    }
    AnimationClip* NamedClip(const char* name)
    {
        AnimationClip* clip = New<AnimationClip>();
        clip->SetName(name);
        return clip;
    }
    // Frees the tracked objects while the engine set up by the base fixture still runs. An object
    // that a test has already destroyed must have been erased from the list, or it would be freed
    // twice here.
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyAndFreeObject(object);
        EngineFixture::TearDown();
    }
    template<class T>
    T* New()
    {
        // The cast is sound because the object is produced from T's own type record. The object is
        // registered but not woken; tests that need the awake call AwakeAfterLoad themselves.
        T* object =
            static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Objects.push_back(object);
        return object;
    }
    // A clip whose muscle clip holds one constant curve per binding.
    AnimationClip* ClipWithCurves(const std::vector<GenericBinding>& bindings)
    {
        // Curve i and binding i belong together: there are as many constants as bindings, and the
        // bindings are appended in the given order. An empty list gives a clip without curves,
        // which is enough for a test that looks at messages.
        AnimationClip* clip = New<AnimationClip>();
        std::vector<float> constants(bindings.size(), 1.0f);
        ClipCurveData data;
        data.constants = constants.data();
        data.constantCount = uint32_t(constants.size());
        // The muscle clip is built in the clip's own arena, so its memory lasts as long as the
        // clip that points to it.
        ChainedBlobAllocator& arena = clip->GetBlobAllocator();
        ClipMuscleConstant* muscle = arena.Construct<ClipMuscleConstant>();
        muscle->m_Clip.Set(CreateClip(data, arena));
        clip->SetMuscleClip(muscle, 64);
        for (const GenericBinding& binding : bindings)
            clip->GetBindingConstant().genericBindings.push_back(binding);
        return clip;
    }
    // Gives the stored form as a plain vector, so that two objects can be compared byte for byte
    // with ==.
    static std::vector<uint8_t> Write(Object& object)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        MemoryCacheWriter backend(bytes);
        BinaryStreamWriter writer;
        writer.Init(0).InitWrite(backend);
        object.TransferWrite(writer);
        // Completes the cached writer's output before the bytes are copied; without it the tail of
        // the stream could still sit in the cache.
        writer.GetCachedWriter().CompleteWriting();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    // Native (tree null) or converting read led by `tree`.
    static bool Read(Object& object, const std::vector<uint8_t>& bytes, const TypeTree* tree = nullptr)
    {
        // The memory reader works on a dynamic_array, hence the copy out of the test's vector. The
        // copy outlives both readers, which run within this call.
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        stored.resize_uninitialized(uint32_t(bytes.size()));
        std::memcpy(stored.data(), bytes.data(), bytes.size());
        MemoryCacheReader backend(stored);
        if (tree == nullptr)
        {
            // Without a tree the fields are taken in the object's own order, so the bytes must
            // have been written in exactly that layout.
            BinaryStreamReader reader(0, nullptr, kMemTempAlloc);
            reader.GetCachedReader().InitRead(backend, 0, stored.size());
            object.TransferRead(reader);
            return !reader.GetCachedReader().HasFailed();
        }
        BufferedFileReader cursor;
        cursor.InitRead(backend, 0, stored.size());
        // With a tree the reader looks fields up by the stored layout. Both ways have to yield the
        // same object, which is why tests run their checks over the two of them.
        TypeTreeMatchingReader reader(tree->Root(), cursor, 0, stored.size(), 0, kMemTempAlloc);
        object.TransferMatchingRead(reader);
        // The cursor is ended before its failure state is asked for. The result speaks of the
        // stream, not of whether the content makes sense.
        cursor.End();
        return !cursor.HasFailed();
    }

    std::vector<Object*> m_Objects;
};

// A small table in which the ranges overlap and the indices are swapped. Walk on layer 0 covers
// slot 1, which names behaviour 0; Walk with layer -1 covers slot 0, which names behaviour 1; Idle
// covers both slots.
StateMachineBehaviourVectorDescription Behaviours()
{
    StateMachineBehaviourVectorDescription description;
    StateKey layer0{kWalk, 0}, anyLayer{kWalk, -1}, idle{kIdle, 0};
    // Stored out of order: the table sorts (id, -1) before (id, 0).
    description.m_StateMachineBehaviourRanges.push_back({layer0, StateRange{1, 1}});
    description.m_StateMachineBehaviourRanges.push_back({anyLayer, StateRange{0, 1}});
    // Added last although its id is the smallest: once sorted, Idle comes first, then Walk with
    // layer -1, then Walk with layer 0.
    description.m_StateMachineBehaviourRanges.push_back({idle, StateRange{0, 2}});
    description.m_StateMachineBehaviourIndices.push_back(1);
    description.m_StateMachineBehaviourIndices.push_back(0);
    return description;
}
} // namespace

// Every reader gives back what was written, byte for byte, with the names,
// the clips, the behaviour table and the flag.
TEST_F(ControllerAsset, AStoredControllerReadsBackByEveryReader)
{
    ControllerParts parts;
    AnimatorController* controller = New<AnimatorController>();
    controller->SetName("Locomotion");
    dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
    // Two clips, to match the clip indices 0 and 1 that the states use.
    clips.push_back(PPtr<AnimationClip>(New<AnimationClip>()));
    clips.push_back(PPtr<AnimationClip>(New<AnimationClip>()));
    controller->SetControllerConstant(parts.constant, parts.names, clips);
    dynamic_array<PPtr<Object>> behaviours(kMemTempAlloc);
    behaviours.push_back(PPtr<Object>(New<AnimationClip>()));
    behaviours.push_back(PPtr<Object>(New<AnimationClip>()));
    controller->SetStateMachineBehaviours(Behaviours(), behaviours);
    // A fresh controller starts with this flag set, so storing false shows that the flag really
    // travels through the stream.
    controller->SetMultiThreadedStateMachine(false);
    const std::vector<uint8_t> bytes = Write(*controller);

    TypeTree tree;
    // Uses the same zero flags as the writer, so that the tree describes the very layout of
    // `bytes`.
    GenerateTypeTreeForObject(*controller, tree, TransferFlags(0));
    // The null pointer selects the native reader, the tree the converting one.
    for (const TypeTree* reader : {static_cast<const TypeTree*>(nullptr), static_cast<const TypeTree*>(&tree)})
    {
        AnimatorController* back = New<AnimatorController>();
        ASSERT_TRUE(Read(*back, bytes, reader));
        ASSERT_TRUE(back->IsValid());
        // Writing the copy again catches a lost or altered field even where the checks below do
        // not look.
        EXPECT_EQ(Write(*back), bytes);
        const ControllerConstant* constant = back->GetControllerConstant(true);
        ASSERT_EQ(constant->m_LayerCount, 2u);
        EXPECT_EQ(constant->m_LayerArray[1]->m_Binding, kUpper);
        EXPECT_EQ(back->GetStringFromID(kUpper), CoreString("Upper"));
        // An id without a name is answered with an empty string, not with an error.
        EXPECT_EQ(back->GetStringFromID(999), CoreString(""));
        EXPECT_EQ(back->GetAnimationClips().size(), 2u);
        EXPECT_EQ(back->GetAnimationClips()[1], clips[1]);
        EXPECT_FALSE(back->GetMultiThreadedStateMachine());
        EXPECT_EQ(back->GetControllerSize(), controller->GetControllerSize());
        const StateMachineBehaviourVectorDescription& table = back->GetStateMachineBehaviourVectorDescription();
        ASSERT_EQ(table.m_StateMachineBehaviourRanges.size(), 3u);
        // Walk's two keys share an id, so the layer index decides: -1 precedes 0, the reverse of
        // the order in which they were added.
        EXPECT_EQ(table.m_StateMachineBehaviourRanges[1].first.m_LayerIndex, -1);
        EXPECT_EQ(table.m_StateMachineBehaviourRanges[2].first.m_LayerIndex, 0);
        // Start 1 belongs to the key with layer 0; an answer of 0 would mean that the entry for
        // layer -1 had been taken instead.
        EXPECT_EQ(FindStateMachineBehaviourRange(table, kWalk, 0).m_StartIndex, 1u);
        EXPECT_EQ(FindStateMachineBehaviourRange(table, kWalk, -1).m_Count, 1u);
        // A layer without an entry gets an empty range. The lookup does not fall back on the (id,
        // -1) entry, whose count is 1.
        EXPECT_EQ(FindStateMachineBehaviourRange(table, kWalk, 3).m_Count, 0u);
        EXPECT_EQ(back->GetStateMachineBehaviours()[1], behaviours[1]);
    }

    // The byte-swapped stream reads to the same controller.
    fuzzobjects::TreeSwapper swapper(bytes);
    ASSERT_TRUE(swapper.Run(tree));
    // Makes sure the swap changed something; with equal bytes the read below would prove nothing
    // about byte order.
    ASSERT_NE(swapper.Result(), bytes);
    AnimatorController* swapped = New<AnimatorController>();
    ASSERT_TRUE(fuzzobjects::Read(*swapped, swapper.Result(), true));
    ASSERT_TRUE(swapped->IsValid());
    // The copy is written in native order again, so it must match the original stream and not the
    // swapped one.
    EXPECT_EQ(Write(*swapped), bytes);
}

// Without a constant the controller writes an empty one: four zero fields,
// which read back into a sound, empty controller.
TEST_F(ControllerAsset, AControllerWithoutAConstantWritesAnEmptyOne)
{
    // Neither a constant nor an awake: the state of a controller straight after creation.
    AnimatorController* empty = New<AnimatorController>();
    EXPECT_FALSE(empty->IsValid());
    EXPECT_TRUE(empty->GetMultiThreadedStateMachine());
    const std::vector<uint8_t> bytes = Write(*empty);
    AnimatorController* back = New<AnimatorController>();
    ASSERT_TRUE(Read(*back, bytes));
    // Reading turns the missing constant into an empty one, so the copy is valid although its
    // source was not.
    ASSERT_TRUE(back->IsValid());
    const ControllerConstant* constant = back->GetControllerConstant(false);
    EXPECT_EQ(constant->m_LayerCount, 0u);
    EXPECT_EQ(constant->m_StateMachineCount, 0u);
    // The value records exist even when they are empty, so code that reads their counts needs no
    // null check on this controller.
    EXPECT_EQ(constant->m_Values->m_Count, 0u);
    EXPECT_EQ(constant->m_DefaultValues->m_FloatCount, 0u);
    // The empty form is stable: a second round adds nothing.
    EXPECT_EQ(Write(*back), bytes);
}

// A damaged controller logs one error naming it and holds no constant.
TEST_F(ControllerAsset, ADamagedControllerIsNotValid)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing. A case
        // alters what it needs and leaves the other argument alone.
        void (*damage)(ControllerParts&, StateMachineBehaviourVectorDescription&);
    };
    // Every index is just wrong in its own table: machine 3 where there is one, value slot 9 for
    // two parameters, default state 2 where the states are 0 and 1. The first behaviour range
    // starts at 1, so a count of 2 ends at 3 while the index table has two entries, and index 5
    // names none of the two behaviours.
    const Case cases[] = {
        {"a layer naming a state machine",
         [](ControllerParts& p, StateMachineBehaviourVectorDescription&) { p.upper->m_StateMachineIndex = 3; }},
        {"a parameter slot", [](ControllerParts& p, StateMachineBehaviourVectorDescription&)
         { p.machine.valuesConstant->m_ValueArray[1].m_Index = 9; }},
        {"a default state", [](ControllerParts& p, StateMachineBehaviourVectorDescription&)
         { const_cast<StateMachineConstant*>(p.machine.constant)->m_DefaultState = 2; }},
        {"a behaviour range", [](ControllerParts&, StateMachineBehaviourVectorDescription& d)
         { d.m_StateMachineBehaviourRanges[0].second.m_Count = 2; }},
        {"a behaviour index",
         [](ControllerParts&, StateMachineBehaviourVectorDescription& d) { d.m_StateMachineBehaviourIndices[0] = 5; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so that one case's damage does not carry over into the next.
        ControllerParts parts;
        StateMachineBehaviourVectorDescription description = Behaviours();
        c.damage(parts, description);
        AnimatorController* controller = New<AnimatorController>();
        controller->SetName("Broken");
        dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
        // Null references keep the clip and behaviour counts right, so the damage under test is
        // the one thing amiss.
        clips.push_back(PPtr<AnimationClip>());
        clips.push_back(PPtr<AnimationClip>());
        controller->SetControllerConstant(parts.constant, parts.names, clips);
        dynamic_array<PPtr<Object>> behaviours(kMemTempAlloc);
        behaviours.push_back(PPtr<Object>());
        behaviours.push_back(PPtr<Object>());
        controller->SetStateMachineBehaviours(description, behaviours);
        const std::vector<uint8_t> bytes = Write(*controller);
        AnimatorController* back = New<AnimatorController>();
        // Capturing starts after the damaged controller has been filled and written, so the single
        // message counted below comes from the read.
        LogCapture log;
        // The result is ignored since it reports the stream; the verdict on the content is the log
        // entry and IsValid.
        Read(*back, bytes);
        ASSERT_EQ(log.Logs().size(), 1u);
        EXPECT_NE(log.Logs()[0].text.find("The animator controller 'Broken'"), std::string::npos);
        EXPECT_NE(log.Logs()[0].text.find("is damaged"), std::string::npos);
        EXPECT_FALSE(back->IsValid());
        // Waking a controller without a usable constant must get through and leave it without a
        // clip set.
        controller->AwakeAfterLoad(0);
        back->AwakeAfterLoad(0);
        EXPECT_EQ(back->GetAnimationSetBindings(), nullptr);
    }
}

// The first awake links the controller to its clips and builds the shared
// clip set: one entry per clip (a missing clip stays null), the merged
// values, the "GravityWeight" slot and the root-motion flag.
TEST_F(ControllerAsset, AwakeBuildsTheClipSetOnce)
{
    GenericBinding gravity;
    gravity.attribute = GetPredefinedNameID(43);
    gravity.typeID = 95;
    // Differs from the gravity binding in its attribute alone, so the merge has to tell the two
    // apart by that field.
    GenericBinding other = gravity;
    other.attribute = 0x1234;
    // Three curves over two distinct bindings: `other` occurs in both clips and must be merged
    // into one value.
    AnimationClip* first = ClipWithCurves({other, gravity});
    AnimationClip* second = ClipWithCurves({other});
    dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
    clips.push_back(PPtr<AnimationClip>(first));
    // The gap sits in the middle on purpose: states refer to clips by index, so the clip behind it
    // has to stay at entry 2.
    clips.push_back(PPtr<AnimationClip>());
    clips.push_back(PPtr<AnimationClip>(second));
    ControllerParts parts;
    AnimatorController* controller = New<AnimatorController>();
    controller->SetControllerConstant(parts.constant, parts.names, clips);
    EXPECT_EQ(controller->GetAnimationSetBindings(), nullptr);
    controller->AwakeAfterLoad(0);
    AnimationSetBindings* bindings = controller->GetAnimationSetBindings();
    ASSERT_NE(bindings, nullptr);
    // A second awake has to return the same set; building another would leave holders of the first
    // pointer behind.
    controller->AwakeAfterLoad(0);
    EXPECT_EQ(controller->GetAnimationSetBindings(), bindings);
    const AnimationSet* set = controller->GetAnimationSet();
    ASSERT_EQ(set->clipCount, 3u);
    EXPECT_EQ(set->clipEntries[0].clip, first);
    EXPECT_EQ(set->clipEntries[0].instanceID, first->GetInstanceID());
    EXPECT_EQ(set->clipEntries[1].clip, nullptr);
    EXPECT_EQ(set->clipEntries[1].bindings, nullptr);
    EXPECT_NE(set->clipEntries[2].bindings, nullptr);
    EXPECT_EQ(set->bindingSetField, 4);
    EXPECT_FALSE(set->hasRootMotion);
    // Two values from the three curves, since the shared binding is counted once.
    EXPECT_EQ(bindings->genericBindingCount, 2u);
    ASSERT_EQ(set->valuesConstant->m_Count, 2u);
    for (uint32_t i = 0; i < 2; ++i)
    {
        // Both bindings are float curves, so the merged values take float slots 0 and 1 in turn.
        EXPECT_EQ(set->valuesConstant->m_ValueArray[i].m_Type, uint32_t(kValueFloat));
        EXPECT_EQ(set->valuesConstant->m_ValueArray[i].m_Index, i);
    }
    // The merge order is left open: the test takes the slot the set reports and checks that the
    // binding found there is the gravity one.
    const uint32_t slot = set->gravityWeightIndex;
    ASSERT_LT(slot, 2u);
    EXPECT_EQ(bindings->genericBindings[slot].attribute, gravity.attribute);

    // Without the curve there is no slot; a root curve (index 7 to 13) of
    // any clip raises the root-motion flag.
    const_cast<ClipMuscleConstant*>(second->GetMuscleClip())->m_IndexArray[9] = 0;
    // A second controller is needed because the first keeps the set it has built. The edit above
    // comes before this awake, which is when the flag is worked out; index 9 lies within the root
    // range.
    AnimatorController* plain = New<AnimatorController>();
    dynamic_array<PPtr<AnimationClip>> secondOnly(kMemTempAlloc);
    secondOnly.push_back(PPtr<AnimationClip>(second));
    plain->SetControllerConstant(parts.constant, parts.names, secondOnly);
    plain->AwakeAfterLoad(0);
    // 0xFFFFFFFF stands for "no slot", since 0 is a usable index.
    EXPECT_EQ(plain->GetAnimationSet()->gravityWeightIndex, 0xFFFFFFFFu);
    EXPECT_TRUE(plain->GetAnimationSet()->hasRootMotion);
}

// A clip's change reaches the controller's users; so does the controller's
// clean-up, after which nothing is linked.
TEST_F(ControllerAsset, ClipChangesAndCleanUpReachTheUsers)
{
    AnimationClip* clip = ClipWithCurves({});
    AnimationClip* user = New<AnimationClip>();
    dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
    clips.push_back(PPtr<AnimationClip>(clip));
    ControllerParts parts;
    AnimatorController* controller = New<AnimatorController>();
    controller->SetControllerConstant(parts.constant, parts.names, clips);
    // Linked before the awake, so the count of 1 further down also shows that waking the
    // controller told nobody.
    controller->AddDependent(user->GetDependencyNode());
    controller->AwakeAfterLoad(0);
    // The awake made this link; it is the path by which a clip's change arrives at the controller.
    EXPECT_EQ(controller->GetClipDependencies().GetLinkCount(), 1u);
    // The message takes two steps, from the clip to the controller and from there to the user.
    clip->NotifyClipChanged();
    EXPECT_EQ(s_UserHeard, 1);

    // The users have to be told while they are still linked; the links and the constant are gone
    // afterwards.
    controller->CleanupBeforeDestroy();
    EXPECT_EQ(s_UserHeard, 2);
    EXPECT_FALSE(controller->IsValid());
    EXPECT_TRUE(controller->GetAnimationClips().empty());
    EXPECT_EQ(controller->GetDependencyNode().GetLinkCount(), 0u);
    EXPECT_EQ(controller->GetClipDependencies().GetLinkCount(), 0u);
    // With the links cut the clip has nobody left to tell, so the count stays at 2.
    clip->NotifyClipChanged();
    EXPECT_EQ(s_UserHeard, 2);
}

// The override forwards to the controller it wraps and plays its clips with
// the pairs put in; its users hear the wrapped controller's changes.
TEST_F(ControllerAsset, AnOverrideControllerPlaysTheWrappedOneWithItsClips)
{
    AnimationClip* walk = NamedClip("Walk");
    AnimationClip* run = NamedClip("Run");
    AnimationClip* sneak = NamedClip("Sneak");
    // Walk is used twice, so the controller plays three entries while there are two distinct
    // originals to override.
    AnimatorController* base = Controller({walk, run, walk});
    AnimatorOverrideController* override = New<AnimatorOverrideController>();
    override->SetName("Override");
    AnimationClip* user = New<AnimationClip>();
    override->AddDependent(user->GetDependencyNode());

    // Nothing wrapped: nothing to forward.
    EXPECT_EQ(override->GetControllerConstant(true), nullptr);
    // Comes back as an empty string and not as null, so callers can use it as it is.
    EXPECT_STREQ(override->GetNameFromHash(kIdle), "");
    EXPECT_TRUE(override->GetStateMachineBehaviours().empty());
    EXPECT_TRUE(override->GetStateMachineBehaviourVectorDescription().m_StateMachineBehaviourRanges.empty());
    EXPECT_FALSE(override->GetMultiThreadedStateMachine());
    EXPECT_TRUE(override->GetAnimationClips().empty());

    // Setting the controller is itself a change for the users, hence one message.
    override->SetController(PPtr<RuntimeAnimatorController>(base));
    EXPECT_EQ(s_UserHeard, 1);
    // The pointers are equal: the constant is forwarded and not copied.
    EXPECT_EQ(override->GetControllerConstant(true), base->GetControllerConstant(true));
    EXPECT_STREQ(override->GetNameFromHash(kIdle), "Idle");
    EXPECT_TRUE(override->GetMultiThreadedStateMachine());
    // Distinct originals by instance id; no pairs yet: one null each.
    ASSERT_EQ(override->GetOverridesCount(), 2u);
    EXPECT_LT(override->GetOriginalClip(0).GetInstanceID(), override->GetOriginalClip(1).GetInstanceID());
    // An index past the last original yields a null reference.
    EXPECT_TRUE(override->GetOriginalClip(2).IsNull());
    // The copy is one entry per distinct original and not per played clip, so the repeated Walk
    // adds nothing.
    const dynamic_array<PPtr<AnimationClip>> none = override->CopyAnimationClips();
    ASSERT_EQ(none.size(), 2u);
    EXPECT_TRUE(none[0].IsNull() && none[1].IsNull());

    // A clip the wrapped controller does not use changes nothing, silently.
    override->SetClip(PPtr<AnimationClip>(sneak), PPtr<AnimationClip>(run), true);
    EXPECT_EQ(s_OverrideHeard, 0);
    EXPECT_TRUE(override->GetClip(PPtr<AnimationClip>(sneak), true).IsNull());
    // The same original twice keeps one pair, the later override.
    override->SetClip(PPtr<AnimationClip>(walk), PPtr<AnimationClip>(run), false);
    // Finds the original by its name and replaces the pair made on the line above, so Run no
    // longer stands in for Walk.
    override->SetClipByName("Walk", PPtr<AnimationClip>(sneak), true);
    EXPECT_EQ(s_OverrideHeard, 2);
    uint32_t pairs = 0;
    override->GetClipOverrides(pairs);
    EXPECT_EQ(pairs, 1u);
    EXPECT_EQ(override->GetClipByName("Walk", false), PPtr<AnimationClip>(sneak));
    // An original without a pair is played as it is, so asking for the effective clip returns Run
    // itself.
    EXPECT_EQ(override->GetClip(PPtr<AnimationClip>(run), true), PPtr<AnimationClip>(run));
    const dynamic_array<PPtr<AnimationClip>>& played = override->GetAnimationClips();
    // The played list keeps the wrapped controller's length and order, because states index into
    // it. Walk, Run, Walk becomes Sneak, Run, Sneak.
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(played[0], PPtr<AnimationClip>(sneak));
    EXPECT_EQ(played[1], PPtr<AnimationClip>(run));
    EXPECT_EQ(played[2], PPtr<AnimationClip>(sneak));
    // The override was not woken in this test, yet its clip set is there and holds the replaced
    // clips.
    ASSERT_NE(override->GetAnimationSet(), nullptr);
    EXPECT_EQ(override->GetAnimationSet()->clipEntries[2].clip, sneak);

    // The wrapped controller's change drops the caches and reaches the users.
    const int heard = s_UserHeard;
    NotifyControllerModified(*base);
    EXPECT_EQ(s_UserHeard, heard + 1);

    // An override that is gone: the stored reference, or the original.
    DestroyAndFreeObject(sneak);
    // Taken off the list at once, since TearDown would otherwise free it again.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), sneak));
    // With true the answer is a clip that can be played, so a dead override falls back on the
    // original; with false it is the stored reference, even though its object is gone.
    EXPECT_EQ(override->GetClip(PPtr<AnimationClip>(walk), true), PPtr<AnimationClip>(walk));
    EXPECT_FALSE(override->GetClip(PPtr<AnimationClip>(walk), false).IsNull());
}

// Override controllers do not nest: the refusal is logged and the wrapped
// controller stays; the script constructor unwraps to the plain one.
TEST_F(ControllerAsset, OverrideControllersDoNotNest)
{
    AnimatorController* base = Controller({NamedClip("Walk")});
    AnimatorOverrideController* first = CreateAnimatorOverrideController(base);
    ASSERT_NE(first, nullptr);
    // The creation function bypasses New, so its result is added to the clean-up list by hand.
    m_Objects.push_back(first);
    first->SetName("First");
    EXPECT_EQ(first->GetController(), PPtr<RuntimeAnimatorController>(base));
    // Given an override controller, the function takes the controller inside it, so `second` sits
    // beside `first` and not on top of it.
    AnimatorOverrideController* second = CreateAnimatorOverrideController(first);
    m_Objects.push_back(second);
    second->SetName("Second");
    EXPECT_EQ(second->GetController(), PPtr<RuntimeAnimatorController>(base));
    EXPECT_EQ(AnimatorOverrideController::GetEffectiveController(second), base);

    // Capturing starts here, so the one expected message is that of the refused call. It names the
    // refused controller first and the one asked to wrap it second.
    LogCapture log;
    second->SetController(PPtr<RuntimeAnimatorController>(first));
    ASSERT_EQ(log.Logs().size(), 1u);
    EXPECT_NE(log.Logs()[0].text.find("Cannot nest AnimatorOverrideController 'First' with 'Second'."),
              std::string::npos);
    EXPECT_EQ(second->GetController(), PPtr<RuntimeAnimatorController>(base));
}

// The stored form round trips; loaded without its controller the override
// drops its pairs.
TEST_F(ControllerAsset, AnOverrideControllerReadsBackAndDropsPairsWithoutItsController)
{
    AnimationClip* walk = NamedClip("Walk");
    AnimationClip* run = NamedClip("Run");
    AnimatorController* base = Controller({walk});
    AnimatorOverrideController* override = CreateAnimatorOverrideController(base);
    m_Objects.push_back(override);
    override->SetClip(PPtr<AnimationClip>(walk), PPtr<AnimationClip>(run), true);
    const std::vector<uint8_t> bytes = Write(*override);
    TypeTree tree;
    GenerateTypeTreeForObject(*override, tree, TransferFlags(0));
    // References are stored as instance ids, and the clips and the base still live here, so the
    // copies find the same objects.
    for (const TypeTree* reader : {static_cast<const TypeTree*>(nullptr), static_cast<const TypeTree*>(&tree)})
    {
        AnimatorOverrideController* back = New<AnimatorOverrideController>();
        ASSERT_TRUE(Read(*back, bytes, reader));
        EXPECT_EQ(Write(*back), bytes);
        // The pairs need the wrapped controller, so the awake is where they are either kept or
        // dropped.
        back->AwakeAfterLoad(0);
        EXPECT_EQ(back->GetClip(PPtr<AnimationClip>(walk), true), PPtr<AnimationClip>(run));
        EXPECT_NE(back->GetAnimationSetBindings(), nullptr);
    }

    // The bytes still name the base's instance id, which no longer leads to an object.
    DestroyAndFreeObject(base);
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), base));
    AnimatorOverrideController* orphan = New<AnimatorOverrideController>();
    ASSERT_TRUE(Read(*orphan, bytes));
    orphan->AwakeAfterLoad(0);
    // Starts at a value that is not the expected one, so the 0 below must have been written by the
    // call.
    uint32_t pairs = 5;
    orphan->GetClipOverrides(pairs);
    EXPECT_EQ(pairs, 0u);
    EXPECT_EQ(orphan->GetAnimationSetBindings(), nullptr);
}

// Stored data may name an override controller, itself even, as the wrapped
// controller: it is never followed, so the override wraps nothing.
TEST_F(ControllerAsset, StoredDataNamingAnOverrideControllerWrapsNothing)
{
    AnimationClip* walk = NamedClip("Walk");
    AnimatorController* base = Controller({walk});
    AnimatorOverrideController* first = CreateAnimatorOverrideController(base);
    m_Objects.push_back(first);
    // A name of four characters fills its four bytes exactly, which puts the reference at offset
    // 8.
    first->SetName("Ring");
    std::vector<uint8_t> bytes = Write(*first);
    // The reference follows the name ("Ring": a count and four bytes).
    const size_t at = 8;
    int32_t stored = 0;
    std::memcpy(&stored, bytes.data() + at, 4);
    // Confirms the offset before anything is patched; a changed layout fails here and not in some
    // later, unrelated check.
    ASSERT_EQ(stored, base->GetInstanceID());
    // Made before the loop because its own id is one of the targets. The second round reads into
    // the same object again.
    AnimatorOverrideController* read = New<AnimatorOverrideController>();
    for (int32_t target : {first->GetInstanceID(), read->GetInstanceID()})
    {
        std::memcpy(bytes.data() + at, &target, 4);
        ASSERT_TRUE(Read(*read, bytes));
        read->AwakeAfterLoad(0);
        // `first` does wrap a usable controller, so a null here shows that the reference was not
        // followed one step further.
        EXPECT_EQ(read->GetControllerConstant(true), nullptr);
        EXPECT_TRUE(read->GetAnimationClips().empty());
        EXPECT_STREQ(read->GetNameFromHash(kIdle), "");
        EXPECT_EQ(read->GetAnimationSetBindings(), nullptr);
    }
}
