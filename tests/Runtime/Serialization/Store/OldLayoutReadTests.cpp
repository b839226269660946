// Objects read through the converting reader from data stored in an older
// layout: "Type*" fields stored as integers, and the game object's component
// list of versions 4 and older.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/ObjectModel/RuntimeTypeTransfer.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"
#include "Runtime/Serialization/Transfer/TypeConverters.h"
#include "tests/Runtime/Serialization/Store/StoreTestFixture.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"

namespace
{
// One abstract parent and two concrete children; the registration below links them by address.
RuntimeTypeRecord s_JointType, s_HingeJointType, s_SpringJointType;

// A component with one "Type*" field.
class KindHolder : public Component
{
    DECLARE_OBJECT_SERIALIZE()

public:
    KindHolder(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    ORVEX_DECLARE_CLASS(KindHolder, Component)

    const RuntimeTypeRecord* m_Kind = &Component::GetTypeStatic();
};

template<class TransferFunction>
void KindHolder::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Kind, "m_Kind");
}
IMPLEMENT_OBJECT_SERIALIZE(KindHolder)
ORVEX_IMPLEMENT_UNLISTED_CLASS(KindHolder, 1301)

// The stored form of a KindHolder whose "m_Kind" was an integer.
template<class Stored>
struct StoredKind
{
    // The stored name matches the component's field while the type differs, which forces the
    // reader to look for a converter.
    Stored m_Kind;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Kind, "m_Kind");
        // Pads the 16-bit variants, so the stored data ends aligned for every integer width.
        transfer.Align();
    }
};

// A game object as versions 3 and 4 stored it.
struct StoredOldGameObject
{
    // Written through SetVersion ahead of the fields; the reader picks its conversion from it. A
    // test may lower it to 3 before building the stored data.
    int32_t version = 4;
    // Each entry pairs a class id with the component pointer, whereas a current game object keeps
    // a runtime type index beside it.
    dynamic_array<std::pair<int32_t, PPtr<Component>>> m_Component;
    uint32_t m_Layer = 0;
    CoreString m_Name;
    uint16_t m_Tag = 0;
    uint8_t m_IsActive = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(m_Component, "m_Component", kMetaStrongHierarchyLink);
        transfer.Transfer(m_Layer, "m_Layer");
        transfer.Transfer(m_Name, "m_Name");
        transfer.Transfer(m_Tag, "m_Tag");
        // The member is a byte, but the stored type name has to read "bool" to match what the old
        // layout declared.
        transfer.TransferWithTypeString(m_IsActive, "m_IsActive", "bool", kNoTransferFlags);
        transfer.Align();
    }
};

// Reads `data` into `object` the way a loaded object is read: through its
// own matching-read entry, under its own memory label.
void ReadStored(Object& object, StoredObject& data)
{
    data.Read([&](TypeTreeMatchingReader& reader) { object.TransferMatchingRead(reader); }, 0, object.GetMemoryLabel());
}

class OldLayoutReadTest : public StoreTestFixture
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override
    {
        KindHolder::RegisterClass(registry);
        // A family with an abstract base, for renames registered per family.
        registry.RegisterObjectClass(&s_JointType, &Component::GetTypeStatic(), "TestJoint2D", 1310, 0, nullptr);
        // Having a factory is what separates the two children from their parent, which was
        // registered with a null one. KindHolder's factory merely fills that role, as no test
        // creates these classes.
        registry.RegisterObjectClass(&s_HingeJointType, &s_JointType, "TestHingeJoint2D", 1311, 0, KindHolder::Create);
        registry.RegisterObjectClass(&s_SpringJointType, &s_JointType, "TestSpringJoint2D", 1312, 0,
                                     KindHolder::Create);
    }
    void SetUp() override
    {
        StoreTestFixture::SetUp();
        // Converters are kept outside the fixture, so they are added for each test and cleared in
        // TearDown before the base fixture goes away.
        RegisterBasicTypeConverters();
    }
    void TearDown() override
    {
        ClearTypeConverters();
        StoreTestFixture::TearDown();
    }
};

// Callers name Stored explicitly, since it sets the width and signedness written to the data; a
// bare literal would be deduced as int. The holder is reused between calls, so a read that changes
// nothing returns the value left by the previous one.
template<class Stored>
const RuntimeTypeRecord* ReadKindStoredAs(KindHolder& holder, Stored value)
{
    StoredKind<Stored> stored{value};
    StoredObject data(stored, "KindHolder");
    ReadStored(holder, data);
    return holder.m_Kind;
}

TEST_F(OldLayoutReadTest, IntegersStoredForTypeFieldsBecomeClassesNoneOrThePlaceholder)
{
    KindHolder* holder = Make<KindHolder>();
    const RuntimeTypeRecord* gameObject = &GameObject::GetTypeStatic();
    // Id 1 belongs to GameObject, so the number resolves to its registered record.
    EXPECT_EQ(ReadKindStoredAs<int32_t>(*holder, 1), gameObject);
    EXPECT_EQ(ReadKindStoredAs<int32_t>(*holder, -1), nullptr);
    // As a plain number this is 65535, not -1, so the largest unsigned 16-bit value has to be
    // recognised as "no class" in its own right. The 32-bit unsigned case below works the same
    // way.
    EXPECT_EQ(ReadKindStoredAs<uint16_t>(*holder, 0xFFFF), nullptr);
    EXPECT_EQ(ReadKindStoredAs<int16_t>(*holder, -1), nullptr);
    EXPECT_EQ(ReadKindStoredAs<uint32_t>(*holder, 0xFFFFFFFFu), nullptr);
    EXPECT_EQ(ReadKindStoredAs<uint16_t>(*holder, 1), gameObject);
    const RuntimeTypeRecord* unknown = ReadKindStoredAs<int32_t>(*holder, 4321);
    ASSERT_NE(unknown, nullptr);
    // Asking the registry for the same id yields the same pointer, so an unknown class has one
    // placeholder record instead of a new one per read.
    EXPECT_EQ(unknown, GetTypeRegistry().FindOrCreateUnregisteredType(4321));
    // No converter from a 64-bit integer: the field keeps its value.
    holder->m_Kind = gameObject;
    EXPECT_EQ(ReadKindStoredAs<int64_t>(*holder, 2), gameObject);
}

TEST_F(OldLayoutReadTest, FamilyRenamesGoToEveryConcreteClassOfTheFamily)
{
    // Takes the old name before the new one, while IsFormerName below expects the class, then the
    // new name, then the old.
    RegisterSerializedFieldRenameForDerived("TestJoint2D", "m_CollideConnected", "m_EnableCollision");
    const SerializedFieldRenameTable& table = GetSerializedFieldRenameTable();
    EXPECT_TRUE(table.IsFormerName("TestHingeJoint2D", "m_EnableCollision", "m_CollideConnected"));
    EXPECT_TRUE(table.IsFormerName("TestSpringJoint2D", "m_EnableCollision", "m_CollideConnected"));
    // The abstract parent gets no entry of its own; the rename is recorded only under the classes
    // that can be created.
    EXPECT_FALSE(table.IsFormerName("TestJoint2D", "m_EnableCollision", "m_CollideConnected"));
    // A base class nobody registered adds nothing.
    const uint32_t countBefore = table.GetCount();
    RegisterSerializedFieldRenameForDerived("NoSuchClass", "a", "b");
    EXPECT_EQ(table.GetCount(), countBefore);
    EXPECT_FALSE(table.IsFormerName("NoSuchClass", "b", "a"));
}

TEST_F(OldLayoutReadTest, VersionFourComponentListConvertsAndDropsNullComponents)
{
    KindHolder* first = Make<KindHolder>();
    KindHolder* second = Make<KindHolder>();
    StoredOldGameObject stored;
    stored.m_Component.push_back({114, PPtr<Component>(first)});
    // A null pointer drops the entry even though it carries an id, so three stored entries become
    // two and the third moves to index 1.
    stored.m_Component.push_back({25, PPtr<Component>()});
    stored.m_Component.push_back({1301, PPtr<Component>(second)});
    stored.m_Layer = 4;
    stored.m_Name = "Old Hero";
    stored.m_Tag = 2;
    stored.m_IsActive = 1;
    StoredObject data(stored, "GameObject");

    GameObject* gameObject = Make<GameObject>();
    ReadStored(*gameObject, data);

    ASSERT_EQ(gameObject->GetComponentCount(), 2u);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(0), first);
    EXPECT_EQ(gameObject->GetComponentPtrAtIndex(1), second);
    // The stored id 1301 is not kept: the converted pair holds the runtime type index of the
    // component's class.
    EXPECT_EQ(gameObject->GetComponentPairAtIndex(1).typeIndex,
              static_cast<int32_t>(KindHolder::GetTypeStatic().runtimeTypeIndex));
    EXPECT_EQ(gameObject->GetLayer(), 4u);
    EXPECT_STREQ(gameObject->GetName(), "Old Hero");
    EXPECT_EQ(gameObject->GetTag(), 2u);
    EXPECT_TRUE(gameObject->IsSelfActive());
}

// Both objects read the same version 3 data with the active byte at 0, so the persistent flag is
// the only thing that can make their results differ.
TEST_F(OldLayoutReadTest, VersionThreeForcesPersistentGameObjectsActive)
{
    StoredOldGameObject stored;
    stored.version = 3;
    stored.m_IsActive = 0;
    StoredObject data(stored, "GameObject");

    GameObject* persistent = Make<GameObject>();
    // Must be set before the read, because the flag is consulted while the old data is being
    // converted.
    persistent->SetIsPersistent(true);
    ReadStored(*persistent, data);
    GameObject* runtime = Make<GameObject>();
    ReadStored(*runtime, data);

    EXPECT_TRUE(persistent->IsSelfActive());
    EXPECT_FALSE(runtime->IsSelfActive());
    persistent->SetIsPersistent(false);
}
} // namespace
