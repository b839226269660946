#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Director/ExposedPropertyResolver.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Memory/AllocatorBase.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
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
    const char* GetNameFromHash(uint32_t hash) const override { return FindNameFromHash(names, hash); }
    const dynamic_array<PPtr<Object>>& GetStateMachineBehaviours() const override { return behaviours; }
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const override
    {
        return description;
    }
    bool GetMultiThreadedStateMachine() const override { return false; }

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
class CountingAllocator : public AllocatorBase
{
public:
    CountingAllocator() : AllocatorBase("CountingAllocator") {}
    void* Allocate(size_t size, size_t alignment) override
    {
        ++allocated;
        return ORVEX_MALLOC_ALIGNED(kMemTempAlloc, size, alignment);
    }
    void* Reallocate(void*, size_t, size_t) override { return nullptr; }
    void Deallocate(void* ptr) override
    {
        ++freed;
        ORVEX_FREE(kMemTempAlloc, ptr);
    }
    bool Contains(const void*) override { return false; }
    size_t GetPtrSize(const void*) override { return 0; }
    template<class T>
    T* Make()
    {
        return new (Allocate(sizeof(T), alignof(T))) T();
    }
    int allocated = 0;
    int freed = 0;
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

    const int32_t replacementID = replacement->GetInstanceID();
    DestroyAndFreeObject(replacement);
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
    controller->clips.clear();
    EXPECT_EQ(copy.size(), 1u);

    s_ControllerModified = 0;
    controller->AddDependent(clip->GetDependencyNode());
    NotifyControllerModified(*controller);
    EXPECT_EQ(s_ControllerModified, 1);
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
    CountingAllocator allocator;
    ReleaseClipSetRecord(nullptr, allocator);
    EXPECT_EQ(allocator.freed, 0);

    AnimationSetBindings* record = allocator.Make<AnimationSetBindings>();
    record->genericBindings = allocator.Make<GenericBinding>();
    record->pptrBindings = allocator.Make<GenericBinding>();
    record->transformBindings = allocator.Make<uint32_t>();
    record->constantTransformValues = allocator.Make<float>();
    record->animationSet = allocator.Make<AnimationSet>();
    record->animationSet->clips = allocator.Make<uint32_t>();
    ReleaseClipSetRecord(record, allocator);
    EXPECT_EQ(allocator.freed, allocator.allocated);
}

TEST_F(ControllerAccessors, ExposedReferencesResolveByTheirSortedIdentifier)
{
    AnimationClip* clip = NewClip();
    ExposedPropertyResolver resolver;
    resolver.references.push_back(ExposedReference{10u, PPtr<Object>(clip)});
    resolver.references.push_back(ExposedReference{20u, PPtr<Object>()});
    resolver.references.push_back(ExposedReference{30u, PPtr<Object>(clip)});
    bool found = false;
    EXPECT_EQ(resolver.ResolveReferenceInternal(30u, found), clip);
    EXPECT_TRUE(found);
    EXPECT_EQ(resolver.ResolveReferenceInternal(20u, found), nullptr);
    EXPECT_TRUE(found);
    EXPECT_EQ(resolver.ResolveReferenceInternal(25u, found), nullptr);
    EXPECT_FALSE(found);
    EXPECT_EQ(resolver.ResolveReferenceInternal(99u, found), nullptr);
    EXPECT_FALSE(found);
    DestroyAndFreeObject(clip);
}
