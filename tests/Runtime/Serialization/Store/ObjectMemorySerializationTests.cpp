/*
 * Exercises copying, writing, reading, describing and reporting on serialized objects held in
 * memory. Two component classes serve as subjects: one with a fixed set of fields, and one whose
 * fields vary per instance and live in a separate vector. The fixture registers both with the type
 * registry, then installs three hook functions through which the serialization code learns a
 * behaviour's script name, field storage and missing-class state. Each test builds objects with
 * Make, runs one or more of the store functions, and checks the resulting fields, bytes or type
 * tree, in most cases along with the captured log lines.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "Support/LogCapture.h"

#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/RuntimeTypeTransfer.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Serialization/Store/ScriptLayoutHooks.h"
#include "Runtime/Serialization/Store/SerializationLayoutReport.h"
#include "tests/Runtime/Serialization/Store/StoreTestFixture.h"

namespace
{
// Shared by GetType, GetTypeStatic and the fixture's registration call, which must all refer to
// the same record. The registry is handed its address, so it has static storage.
RuntimeTypeRecord s_BehaviourType;

// A component with a few settings; counts the calls a copy must make.
class TestSettings : public Component
{
    DECLARE_OBJECT_SERIALIZE()

public:
    TestSettings(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    ORVEX_DECLARE_CLASS(TestSettings, Component)
    void CheckConsistency() override { calls += "consistency "; }
    // Appends the mode number, so the string shows both the order of the calls and the argument: a
    // consistency check followed by an awake with mode 0 gives "consistency awake0 ".
    void AwakeAfterLoad(int32_t mode) override { calls += "awake" + std::to_string(mode) + " "; }

    int32_t m_Count = 0;
    float m_Speed = 0;
    bool m_Enabled = false;
    const RuntimeTypeRecord* m_Kind = nullptr;
    // Left out of Transfer, so a copy never carries the source's history over and the string lists
    // only calls made on this object.
    std::string calls;
};

template<class TransferFunction>
void TestSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Count, "m_Count");
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_Enabled, "m_Enabled");
    // The bool takes a single byte; padding here lets m_Kind start on an aligned position in the
    // stored data.
    transfer.Align();
    transfer.Transfer(m_Kind, "m_Kind");
}
IMPLEMENT_OBJECT_SERIALIZE(TestSettings)
ORVEX_IMPLEMENT_UNLISTED_CLASS(TestSettings, 1201)

// A script behaviour stand-in (persistent id 114) whose serialized fields
// depend on its "script": `fieldCount` ints kept outside the object, as a
// managed instance keeps them.
class TestScriptBehaviour : public Component
{
    DECLARE_OBJECT_SERIALIZE()
    typedef Component Super;

public:
    TestScriptBehaviour(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    // Factory handed to RegisterObjectClass. In the allocation the first label says where the
    // memory comes from, and the second is the constructor's own argument.
    static Object* Create(MemoryLabel label, ObjectCreationMode mode)
    {
        return ORVEX_NEW(TestScriptBehaviour, label, label, mode);
    }
    const RuntimeTypeRecord* GetType() const override { return &s_BehaviourType; }
    static const RuntimeTypeRecord& GetTypeStatic() { return s_BehaviourType; }
    // Two instances share one type record yet may differ in fieldCount, so comparing types is not
    // enough to decide whether their data is compatible.
    bool HasInstanceSpecificLayout() const override { return true; }

    // Must stay between 0 and 4, because Transfer uses it to index both managedFields and the four
    // names without a check.
    int32_t fieldCount = 0;
    // Outside the object, as a managed instance's fields are.
    std::vector<int32_t> managedFields = std::vector<int32_t>(4, 0);
    // Borrowed pointer; null stands for a script whose name is unknown, which makes ScriptName
    // return false.
    const char* scriptName = nullptr;
    // The script names a class the runtime did not find.
    bool classMissing = false;
};

template<class TransferFunction>
void TestScriptBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Position ties a name to its value: "armor" is index 1, so its int sits 4 bytes into
    // managedFields.
    static const char* const kNames[] = {"health", "armor", "speed", "luck"};
    for (int32_t i = 0; i < fieldCount; ++i)
        transfer.Transfer(managedFields[i], kNames[i]);
}
IMPLEMENT_OBJECT_SERIALIZE(TestScriptBehaviour)

bool ScriptName(Object& behaviour, CoreString& name)
{
    // The cast is unchecked here and in the two hooks below, so they may only be given a
    // TestScriptBehaviour.
    const char* script = static_cast<TestScriptBehaviour&>(behaviour).scriptName;
    if (script == nullptr)
        return false;
    name = script;
    return true;
}

bool ClassMissing(Object& behaviour)
{
    return static_cast<TestScriptBehaviour&>(behaviour).classMissing;
}

// Hands out the vector's whole storage, 4 ints or 16 bytes, whatever fieldCount says. The address
// holds only until the vector reallocates or its owner is destroyed.
bool ScriptFields(Object& behaviour, const void*& address, size_t& size)
{
    TestScriptBehaviour& script = static_cast<TestScriptBehaviour&>(behaviour);
    address = script.managedFields.data();
    size = script.managedFields.size() * sizeof(int32_t);
    return true;
}

class ObjectMemorySerializationTest : public StoreTestFixture
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override
    {
        TestSettings::RegisterClass(registry);
        // Registered by hand, as the class does not use the declaring macros: the record, its
        // parent, the name and id 114, the size and the factory are all spelled out.
        registry.RegisterObjectClass(&s_BehaviourType, &Component::GetTypeStatic(), "MonoBehaviour", 114,
                                     sizeof(TestScriptBehaviour), TestScriptBehaviour::Create);
    }
    void SetUp() override
    {
        StoreTestFixture::SetUp();
        ScriptLayoutHooks hooks;
        hooks.getScriptFullClassName = ScriptName;
        hooks.getScriptFieldRegion = ScriptFields;
        hooks.isScriptClassMissing = ClassMissing;
        SetScriptLayoutHooks(hooks);
    }
    void TearDown() override
    {
        // The hooks are set through a free function and outlive the test object, so empty ones
        // replace them before the base fixture shuts down.
        SetScriptLayoutHooks(ScriptLayoutHooks());
        StoreTestFixture::TearDown();
    }
};

TEST_F(ObjectMemorySerializationTest, CopyChangesSettingsButKeepsOwnGameObjectThenRepairsAndAwakes)
{
    GameObject* first = Make<GameObject>();
    GameObject* second = Make<GameObject>();
    TestSettings* source = Make<TestSettings>();
    TestSettings* destination = Make<TestSettings>();
    // Different owners on each side make it visible whether the copy overwrites the destination's
    // game object reference.
    source->SetGameObjectInternal(first);
    destination->SetGameObjectInternal(second);
    source->m_Count = 7;
    source->m_Speed = 2.5f;
    source->m_Enabled = true;
    source->m_Kind = &GameObject::GetTypeStatic();

    // Starts capturing after the setup, so the log check covers the copy alone.
    LogCapture log;
    CopySerializedData(*source, *destination);

    EXPECT_TRUE(log.Get().empty());
    EXPECT_EQ(destination->m_Count, 7);
    EXPECT_EQ(destination->m_Speed, 2.5f);
    EXPECT_TRUE(destination->m_Enabled);
    EXPECT_EQ(destination->m_Kind, &GameObject::GetTypeStatic());
    EXPECT_EQ(destination->GetGameObjectPtr(), second);
    EXPECT_EQ(destination->calls, "consistency awake0 ");
}

TEST_F(ObjectMemorySerializationTest, CopyRefusesOtherClassesAndOtherScriptLayouts)
{
    TestSettings* settings = Make<TestSettings>();
    GameObject* gameObject = Make<GameObject>();
    gameObject->SetName("Keep");
    TestScriptBehaviour* twoFields = Make<TestScriptBehaviour>();
    TestScriptBehaviour* threeFields = Make<TestScriptBehaviour>();
    twoFields->fieldCount = 2;
    twoFields->managedFields[0] = 11;
    threeFields->fieldCount = 3;

    LogCapture log;
    CopySerializedData(*settings, *gameObject);
    CopySerializedData(*twoFields, *threeFields);

    // One message for the differing classes, one for the same class with 2 against 3 script
    // fields.
    EXPECT_EQ(log.Count("Source and Destination Types do not match"), 2);
    EXPECT_STREQ(gameObject->GetName(), "Keep");
    EXPECT_EQ(threeFields->managedFields[0], 0);

    // With equal field counts the very same pair copies, which shows that the layout alone caused
    // the refusal above.
    threeFields->fieldCount = 2;
    CopySerializedData(*twoFields, *threeFields);
    EXPECT_EQ(threeFields->managedFields[0], 11);
}

TEST_F(ObjectMemorySerializationTest, WrittenDataReadsBackIntoAFreshObjectAndWritesTheSameBytes)
{
    GameObject* source = Make<GameObject>();
    source->SetName("Traveller");
    source->SetLayer(9);
    source->SetTag(4);
    dynamic_array<uint8_t> first(kMemTempAlloc);
    dynamic_array<uint8_t> second(kMemTempAlloc);

    LogCapture log;
    WriteObjectToMemory(first, *source, 0);
    GameObject* copy = Make<GameObject>();
    ReadObjectFromMemory(*copy, first, 0);
    WriteObjectToMemory(second, *copy, 0);

    EXPECT_TRUE(log.Get().empty());
    EXPECT_STREQ(copy->GetName(), "Traveller");
    EXPECT_EQ(copy->GetLayer(), 9u);
    EXPECT_EQ(copy->GetTag(), 4u);
    // Has to stop the test on a difference: memcmp reads first.size() bytes from both buffers and
    // would run past a shorter second one.
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size()), 0);
}

TEST_F(ObjectMemorySerializationTest, ReadingPastTheBufferReportsAndContinuesWithZeros)
{
    TestSettings* source = Make<TestSettings>();
    source->m_Count = 3;
    source->m_Speed = 1.0f;
    dynamic_array<uint8_t> data(kMemTempAlloc);
    // Without the owner reference the data begins with m_Count in bytes 0 to 3 and m_Speed in
    // bytes 4 to 7. The read below must pass the same flag, or it would expect a different layout.
    WriteObjectToMemory(data, *source, kTransferSkipOwnerReference);
    // Six bytes keep m_Count whole and cut m_Speed in half, so the first failing read is the
    // float.
    data.resize_uninitialized(6);

    TestSettings* copy = Make<TestSettings>();
    // A nonzero start value distinguishes a field that was set to zero from one that was left
    // untouched.
    copy->m_Speed = 9.0f;
    LogCapture log;
    ReadObjectFromMemory(*copy, data, kTransferSkipOwnerReference);

    EXPECT_EQ(copy->m_Count, 3);
    EXPECT_EQ(copy->m_Speed, 0.0f);
    // The later fields also lie beyond the end, yet the error is logged once for the whole read.
    EXPECT_EQ(log.Count("Error while reading serialized data."), 1);
    // The one bad range passes both the buffer's end and the object's end.
    EXPECT_EQ(log.Count("[Position out of bounds!]"), 2);
}

TEST_F(ObjectMemorySerializationTest, TypeTreeRecordsOffsetsInsideTheObjectAndTheScriptFields)
{
    TestSettings* settings = Make<TestSettings>();
    TypeTree tree;
    GenerateTypeTreeForObject(*settings, tree, 0);
    TypeTreeIterator count = tree.Root().FindByPath("m_Count");
    ASSERT_FALSE(count.IsNull());
    const char* base = reinterpret_cast<const char*>(settings);
    // Offsets count from the start of the object, so the expected value is the plain address
    // difference.
    EXPECT_EQ(count.GetByteOffset(), static_cast<int32_t>(reinterpret_cast<const char*>(&settings->m_Count) - base));
    EXPECT_STREQ(tree.Root().GetTypeName(), "TestSettings");
    EXPECT_STREQ(tree.Root().FindByPath("m_Kind").GetTypeName(), "Type*");
    // The stored form takes 4 bytes, although the member in memory is a pointer.
    EXPECT_EQ(tree.Root().FindByPath("m_Kind").GetNode().m_ByteSize, 4);

    TestScriptBehaviour* behaviour = Make<TestScriptBehaviour>();
    behaviour->fieldCount = 2;
    GenerateTypeTreeForObject(*behaviour, tree, 0);
    TypeTreeIterator armor = tree.Root().FindByPath("armor");
    ASSERT_FALSE(armor.IsNull());
    // The top bit marks an offset into the script's field region instead of the object; the low 31
    // bits are the offset itself, here index 1 times 4 bytes. The cast avoids comparing a negative
    // number.
    EXPECT_EQ(static_cast<uint32_t>(armor.GetByteOffset()), 0x80000000u | 4u);

    // What animation relies on: a value written at a recorded offset is the
    // field's value, in the object and in the script's field data.
    GenerateTypeTreeForObject(*settings, tree, 0);
    const float speed = 2.5f;
    std::memcpy(reinterpret_cast<char*>(settings) + tree.Root().FindByPath("m_Speed").GetByteOffset(), &speed,
                sizeof(speed));
    EXPECT_EQ(settings->m_Speed, 2.5f);
    GenerateTypeTreeForObject(*behaviour, tree, 0);
    const int32_t written = 9;
    // The base is the hook's region, not the behaviour's address, and the mask strips the marker
    // bit: 0x80000004 becomes 4, which is managedFields[1].
    std::memcpy(reinterpret_cast<char*>(behaviour->managedFields.data()) +
                    (uint32_t(tree.Root().FindByPath("armor").GetByteOffset()) & 0x7fffffffu),
                &written, sizeof(written));
    EXPECT_EQ(behaviour->managedFields[1], 9);
}

struct MismatchCase
{
    int32_t persistentTypeID;
    const char* scriptName;
    // Only the beginning of the logged line; whatever follows it in the log is not compared.
    const char* expected;
    // The line that follows a read past the stored data of a known script;
    // null when none does.
    const char* followedBy;
};

TEST_F(ObjectMemorySerializationTest, LayoutMismatchReportNamesTheClassOrScript)
{
    // The four cases cover a script with a known name, one without a name, a registered class
    // named through the registry, and an id that no class has, which is reported by number.
    const MismatchCase cases[] = {
        {114, "Game.Player",
         "A script behaviour (probably Game.Player?) has a different serialization layout when loading. (Read 40 "
         "bytes but expected 32 bytes)\nDid you #ifdef ORVEX_EDITOR a section of your serialized properties in any "
         "of your scripts?",
         "The behaviour with script class 'Game.Player' reads 40 bytes, its stored data holds 32: the script has "
         "serialized fields the data does not."},
        {114, nullptr,
         "A script behaviour (script unknown or not yet loaded) has a different serialization layout when loading.",
         nullptr},
        {1201, nullptr,
         "Mismatched serialization in the builtin class 'TestSettings'. (Read 40 bytes but expected 32 bytes)",
         nullptr},
        {4321, nullptr,
         "Mismatched serialization in the unknown class with type id '4321'. (Read 40 bytes but expected 32 bytes)",
         nullptr},
    };
    TestScriptBehaviour* behaviour = Make<TestScriptBehaviour>();
    for (const MismatchCase& test : cases)
    {
        behaviour->scriptName = test.scriptName;
        LogCapture log;
        // The id passed in selects the wording, not the object's own type: the same behaviour
        // serves for ids 1201 and 4321.
        ReportSerializationLayoutMismatch(test.persistentTypeID, 40, 32, behaviour);
        ASSERT_EQ(log.Get().size(), test.followedBy != nullptr ? 2u : 1u);
        // Searching backwards from position 0 can only match at the start, so a result of 0 means
        // the line begins with the expected text.
        EXPECT_EQ(log.Get()[0].rfind(test.expected, 0), 0u) << log.Get()[0];
        if (test.followedBy != nullptr)
            EXPECT_EQ(log.Get()[1].rfind(test.followedBy, 0), 0u) << log.Get()[1];
    }
    // A read short of the stored data says only the layout line.
    behaviour->scriptName = "Game.Player";
    {
        LogCapture log;
        ReportSerializationLayoutMismatch(114, 24, 32, behaviour);
        EXPECT_EQ(log.Get().size(), 1u);
    }

    // A behaviour whose script's class was not found reads none of the
    // stored script fields: no layout line either way (its missing class is
    // named where the class was looked for).
    behaviour->classMissing = true;
    // Collects across the remaining calls, so the final count of 1 also confirms that the two
    // script reports added nothing.
    LogCapture missing;
    ReportSerializationLayoutMismatch(114, 24, 32, behaviour);
    ReportSerializationLayoutMismatch(114, 40, 32, behaviour);
    EXPECT_TRUE(missing.Get().empty());
    // Another class's mismatch is reported all the same.
    ReportSerializationLayoutMismatch(1201, 40, 32, behaviour);
    EXPECT_EQ(missing.Get().size(), 1u);
}
} // namespace
