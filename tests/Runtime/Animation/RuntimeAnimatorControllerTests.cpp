/*
 * Exercises the helpers around a runtime controller: picking a clip from an override pair, copying
 * the clip list, telling dependents of a change, turning hashes into names, releasing clip set
 * records and resolving exposed references. Tests that need live objects run on a fixture that
 * registers a minimal controller class and a message callback, and they destroy by hand what they
 * produce. The release tests build their records through an allocator that logs each hand-back, so
 * they can compare both the order and the number of blocks freed. The modification counter is
 * shared by the whole process, so a test has to zero it before it notifies.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Director/ExposedPropertyResolver.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Animation/Core/ClipEvaluation.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"
#include "Support/EngineFixture.h"

namespace
{
// A controller asset in its least form: a clip list and a name table.
class TestController : public RuntimeAnimatorController
{
public:
    TestController(MemoryLabel label, ObjectCreationMode mode) : RuntimeAnimatorController(label, mode) {}
    ORVEX_DECLARE_CLASS(TestController, RuntimeAnimatorController)

    const ControllerConstant* GetControllerConstant(bool) override { return nullptr; }
    AnimationSet* GetAnimationSet() override { return nullptr; }
    const dynamic_array<PPtr<AnimationClip>>& GetAnimationClips() override { return clips; }
    // An unknown hash comes back as an empty text rather than null, because the lookup helper does
    // so.
    const char* GetNameFromHash(uint32_t hash) const override { return FindNameFromHash(names, hash); }
    const dynamic_array<PPtr<Object>>& GetStateMachineBehaviours() const override { return behaviours; }
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const override
    {
        return description;
    }
    bool GetMultiThreadedStateMachine() const override { return false; }

    // Public so that a test can fill and clear it directly; GetAnimationClips returns a reference
    // to this very list, while CopyAnimationClips must not be affected by later changes to it.
    dynamic_array<PPtr<AnimationClip>> clips{kMemAnimation};
    NameHashTable names;
    dynamic_array<PPtr<Object>> behaviours{kMemAnimation};
    StateMachineBehaviourVectorDescription description;
};
ORVEX_IMPLEMENT_UNLISTED_CLASS(TestController, 95091)

int s_ControllerModified = 0;
void OnControllerModified(Object*, int32_t, MessageData&)
{
    ++s_ControllerModified;
}

class ControllerAccessors : public EngineFixture
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override { TestController::RegisterClass(registry); }
    void RegisterMessageCallbacks(MessageHandler& handler) override
    {
        // The callback is registered for the clip type, not the controller's, so the counter moves
        // when the message arrives at a clip that depends on the controller.
        handler.RegisterMessageCallback(AnimationClip::GetTypeStatic(), kOnDidModifyAnimatorController,
                                        OnControllerModified, kOnDidModifyAnimatorController.GetParameterType());
    }
    TestController* NewController()
    {
        return static_cast<TestController*>(
            Object::Produce(&TestController::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }
    AnimationClip* NewClip()
    {
        return static_cast<AnimationClip*>(
            Object::Produce(&AnimationClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    }
};

// Counts what it frees; hands out plain memory.
// Hands out heap blocks and records every hand-back in order (nulls too).
class RecordingAllocator : public BlobAllocator
{
public:
    RecordingAllocator() : BlobAllocator(kMemTempAlloc) {}
    void* Allocate(size_t size, size_t alignment) override
    {
        ++allocated;
        return ORVEX_MALLOC_ALIGNED(kMemTempAlloc, size, alignment);
    }
    void Deallocate(void* ptr) override
    {
        // Recorded before the null test, so a release routine that passes on an empty pointer
        // leaves a visible nullptr in the order.
        handedBack.push_back(ptr);
        if (ptr != nullptr)
            ORVEX_FREE(kMemTempAlloc, ptr);
    }
    template<class T>
    T* Make(uint32_t count = 1)
    {
        return Construct<T>(count);
    }
    // Nulls are subtracted so that the result compares with allocated. In the clip set test 20
    // hand-backs hold 13 nulls, which leaves 7 blocks freed for 7 made.
    size_t Freed() const { return handedBack.size() - size_t(std::count(handedBack.begin(), handedBack.end(), nullptr)); }
    int allocated = 0;
    // Clearing this list also resets Freed(), while allocated keeps counting, so the two agree
    // only for a run without a clear.
    std::vector<void*> handedBack;
};
} // namespace

TEST_F(ControllerAccessors, EffectiveClipFallsBackToTheOriginalWhenTheOverrideIsGone)
{
    AnimationClip* original = NewClip();
    AnimationClip* replacement = NewClip();
    AnimationClipOverride pair;
    pair.m_OriginalClip = PPtr<AnimationClip>(original);
    EXPECT_EQ(GetEffectiveClip(pair), pair.m_OriginalClip);

    pair.m_OverrideClip = PPtr<AnimationClip>(replacement);
    EXPECT_EQ(GetEffectiveClip(pair), pair.m_OverrideClip);

    // The ID is read now because the pointer is dead after the next line.
    const int32_t replacementID = replacement->GetInstanceID();
    DestroyAndFreeObject(replacement);
    // The pair still stores the ID of the destroyed clip. GetEffectiveClip notices that it no
    // longer resolves and yields the original, while GetOverrideClip returns the stored reference
    // unchecked.
    EXPECT_EQ(GetEffectiveClip(pair).GetInstanceID(), original->GetInstanceID());
    EXPECT_EQ(GetOverrideClip(pair).GetInstanceID(), replacementID);
    DestroyAndFreeObject(original);
}

TEST_F(ControllerAccessors, ClipCopiesAndModificationsReachTheirReaders)
{
    TestController* controller = NewController();
    EXPECT_TRUE(controller->CopyAnimationClips().empty());
    AnimationClip* clip = NewClip();
    controller->clips.push_back(PPtr<AnimationClip>(clip));
    dynamic_array<PPtr<AnimationClip>> copy = controller->CopyAnimationClips();
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(copy[0].GetInstanceID(), clip->GetInstanceID());
    // Emptying the source list shows that the copy has storage of its own.
    controller->clips.clear();
    EXPECT_EQ(copy.size(), 1u);

    s_ControllerModified = 0;
    controller->AddDependent(clip->GetDependencyNode());
    NotifyControllerModified(*controller);
    EXPECT_EQ(s_ControllerModified, 1);
    // The controller goes first, while the clip is still alive to be asked: its destruction must
    // remove the dependency link from the clip's node as well.
    DestroyAndFreeObject(controller);
    EXPECT_EQ(clip->GetDependencyNode().GetLinkCount(), 0u);
    DestroyAndFreeObject(clip);
}

TEST(ControllerNames, UnknownHashGivesAnEmptyText)
{
    NameHashTable table;
    table[0x1234u] = CoreString("Base Layer.Run");
    EXPECT_STREQ(FindNameFromHash(table, 0x1234u), "Base Layer.Run");
    EXPECT_STREQ(FindNameFromHash(table, 0x9999u), "");
}

TEST(ClipSetRecord, ReleaseFreesEveryOwnedListTheSetAndTheRecord)
{
    RecordingAllocator allocator;
    // A null record or set is accepted and returns early: not even a null reaches the allocator.
    ReleaseClipSetRecord(nullptr, allocator);
    DestroyControllerClipSet(nullptr, allocator);
    EXPECT_TRUE(allocator.handedBack.empty());

    AnimationSetBindings* record = allocator.Make<AnimationSetBindings>();
    // Each owned pointer gets a block of its own, so a list that the release forgets makes Freed()
    // fall short of allocated. The order among the lists is left open; only the record's place at
    // the end is checked.
    record->genericBindings = allocator.Make<GenericBinding>();
    record->pptrBindings = allocator.Make<GenericBinding>();
    record->transformBindings = allocator.Make<uint32_t>();
    record->constantTransformValues = allocator.Make<float>();
    record->animationSet = allocator.Make<AnimationSet>();
    ReleaseClipSetRecord(record, allocator);
    EXPECT_EQ(allocator.Freed(), size_t(allocator.allocated));
    ASSERT_GE(allocator.handedBack.size(), 2u);
    EXPECT_EQ(allocator.handedBack.back(), record) << "the record last";
}

TEST(ClipSetRecord, TheClipSetGoesBackTablesEntriesValuesThenTheSet)
{
    RecordingAllocator allocator;
    // An address that is not a real object: the release may neither read through it nor hand it
    // back, and it is absent from the expected list below.
    AnimationClip* const notOwned = reinterpret_cast<AnimationClip*>(uintptr_t(0x1000));
    ControllerClipSet* set = allocator.Make<ControllerClipSet>();
    set->clipCount = 2;
    set->clipEntries = allocator.Make<AnimationSetClip>(2);
    // Both pointers name one block, which must be handed back once.
    set->clips = set->clipEntries;
    set->clipEntries[0].clip = notOwned;
    ClipBindings* tables = allocator.Make<ClipBindings>();
    int16_t* position = allocator.Make<int16_t>(3);
    int16_t* floats = allocator.Make<int16_t>(2);
    // Two of the seven index lists are filled, and their places in the expected order, first and
    // sixth, pin down which member is released when.
    tables->m_PositionIndex.Set(position);
    tables->m_FloatIndex.Set(floats);
    set->clipEntries[0].bindings = tables;
    // Entry 1 has no tables: seven none, then the none record.
    set->valuesConstant = allocator.Make<ValueArrayConstant>();
    ValueConstant* values = allocator.Make<ValueConstant>(4);
    set->valuesConstant->m_ValueArray.Set(values);
    // Saved beforehand, since the set and its values record can't be read once they are freed.
    void* const entries = set->clipEntries;
    void* const valuesRecord = set->valuesConstant;

    DestroyControllerClipSet(set, allocator);
    const std::vector<void*> expected = {
        position, nullptr, nullptr, nullptr, nullptr, floats, nullptr, tables, // entry 0
        nullptr,  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, // entry 1
        entries,  values,  valuesRecord, set,
    };
    EXPECT_EQ(allocator.handedBack, expected);
    EXPECT_EQ(allocator.Freed(), size_t(allocator.allocated));

    // A set with no entries and no values: the entries block (none) and the set.
    allocator.handedBack.clear();
    // The missing entries block is still handed back as a null, but a missing values record adds
    // nothing, so two hand-backs remain.
    ControllerClipSet* empty = allocator.Make<ControllerClipSet>();
    DestroyControllerClipSet(empty, allocator);
    EXPECT_EQ(allocator.handedBack, (std::vector<void*>{nullptr, empty}));
}

TEST_F(ControllerAccessors, ExposedReferencesResolveByTheirSortedIdentifier)
{
    AnimationClip* clip = NewClip();
    ExposedPropertyResolver resolver;
    // The identifiers are added in ascending order, which the lookup relies on.
    resolver.references.push_back(ExposedReference{10u, PPtr<Object>(clip)});
    resolver.references.push_back(ExposedReference{20u, PPtr<Object>()});
    resolver.references.push_back(ExposedReference{30u, PPtr<Object>(clip)});
    bool found = false;
    EXPECT_EQ(resolver.ResolveReferenceInternal(30u, found), clip);
    EXPECT_TRUE(found);
    // A known identifier may hold an empty reference: the result is null but found is true, so
    // callers must look at the flag to tell this from a miss.
    EXPECT_EQ(resolver.ResolveReferenceInternal(20u, found), nullptr);
    EXPECT_TRUE(found);
    // 25 falls between two entries and 99 lies past the last one. As found was left true by the
    // previous call, a miss has to write false itself.
    EXPECT_EQ(resolver.ResolveReferenceInternal(25u, found), nullptr);
    EXPECT_FALSE(found);
    EXPECT_EQ(resolver.ResolveReferenceInternal(99u, found), nullptr);
    EXPECT_FALSE(found);
    DestroyAndFreeObject(clip);
}
