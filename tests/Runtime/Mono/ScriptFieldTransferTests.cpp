#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/IMGUI/Records/GUIStyle.h"
#include "Runtime/Mono/Json/JsonFieldCommands.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/Serialization/ScriptFieldAccess.h"
#include "Runtime/Mono/Serialization/ScriptSerializationInfo.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Instantiation.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Serialization/Store/ScriptLayoutHooks.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "Runtime/Serialization/Transfer/ObjectReferenceRemapper.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuilder.h"
#include "Runtime/Serialization/Transfer/TypeTreeMatchingReader.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Mono/MonoTestSupport.h"

namespace
{
using Bytes = std::vector<uint8_t>;
using MonoTestSupport::EngineImage;

MonoImage* FieldsImage()
{
    static MonoImage* image =
        EngineImage() != nullptr ? MonoTestSupport::OpenImage(ORVEX_FIELDS_FIXTURE_ASSEMBLY) : nullptr;
    return image;
}

MonoClass* FixtureClass(const char* name)
{
    return g_MonoFunctions.mono_class_from_name(FieldsImage(), "FieldsFixture", name);
}

MonoObject* NewFixture(const char* name)
{
    return NewScriptObjectWithConstructor(FixtureClass(name));
}

MonoClassField* FieldOf(MonoObject* object, const char* name)
{
    MonoClass* klass = g_MonoFunctions.mono_object_get_class(object);
    for (; klass != nullptr; klass = g_MonoFunctions.mono_class_get_parent(klass))
        if (MonoClassField* field = g_MonoFunctions.mono_class_get_field_from_name(klass, name))
            return field;
    ADD_FAILURE() << "no field " << name;
    return nullptr;
}

template<class T>
T Get(MonoObject* object, const char* name)
{
    T value{};
    g_MonoFunctions.mono_field_get_value(object, FieldOf(object, name), &value);
    return value;
}

template<class T>
void Set(MonoObject* object, const char* name, T value)
{
    g_MonoFunctions.mono_field_set_value(object, FieldOf(object, name), &value);
}

MonoObject* GetRef(MonoObject* object, const char* name)
{
    return Get<MonoObject*>(object, name);
}

void SetRef(MonoObject* object, const char* name, MonoObject* value)
{
    g_MonoFunctions.mono_field_set_value(object, FieldOf(object, name), value);
}

std::string Text(MonoObject* object, const char* name)
{
    return MonoTestSupport::Text(GetRef(object, name));
}

int32_t Length(MonoObject* array)
{
    return array != nullptr ? static_cast<int32_t>(Scripting::GetArrayLength(reinterpret_cast<MonoArray*>(array))) : -1;
}

template<class T>
T Element(MonoObject* array, int32_t index)
{
    T value;
    std::memcpy(&value, ScriptArrayElement(reinterpret_cast<MonoArray*>(array), index, sizeof(T)), sizeof(T));
    return value;
}

MonoArray* IntArray(std::initializer_list<int32_t> values)
{
    MonoArray* array = Scripting::NewArray(g_MonoFunctions.mono_get_int32_class(), values.size());
    int32_t i = 0;
    for (int32_t value : values)
        std::memcpy(ScriptArrayElement(array, i++, 4), &value, 4);
    return array;
}

// A managed object as the root of a stream pass.
struct ScriptRoot
{
    MonoObject* instance;
    MonoClass* klass;
    ScriptSerializationInfo* info = nullptr;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferScriptFieldsOfKind(transfer, instance, klass, info);
    }
};

ScriptRoot RootOf(MonoObject* object, ScriptSerializationInfo* info = nullptr)
{
    return {object, g_MonoFunctions.mono_object_get_class(object), info};
}

Bytes Write(MonoObject* object, TransferFlags flags = 0, ScriptSerializationInfo* info = nullptr)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    MemoryCacheWriter backend(data);
    BinaryStreamWriter writer;
    writer.Init(flags).InitWrite(backend);
    ScriptRoot root = RootOf(object, info);
    writer.TransferRoot(root, "MonoBehaviour");
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return Bytes(data.begin(), data.end());
}

template<class Reader>
size_t Read(const Bytes& bytes, MonoObject* object, TransferFlags flags = 0)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.resize_uninitialized(uint32_t(bytes.size()));
    if (!bytes.empty())
        std::memcpy(data.data(), bytes.data(), bytes.size());
    MemoryCacheReader backend(data);
    Reader reader(flags, nullptr, kMemTempAlloc);
    reader.GetCachedReader().InitRead(backend, 0, data.size());
    ScriptRoot root = RootOf(object);
    reader.TransferRoot(root, "MonoBehaviour");
    return reader.GetCachedReader().End();
}

void BuildTree(MonoObject* object, TypeTree& tree)
{
    TypeTreeBuilder builder(tree, 0, nullptr, 0);
    ScriptRoot root = RootOf(object);
    builder.TransferRoot(root, "MonoBehaviour");
}

// One line per node: depth, type, name, byte size, version and meta flags.
std::string DumpTree(const TypeTree& tree)
{
    std::ostringstream text;
    std::function<void(TypeTreeIterator)> dump = [&](TypeTreeIterator node)
    {
        for (; !node.IsNull(); node = node.Next())
        {
            const TypeTreeNode& record = node.GetNode();
            char line[256];
            std::snprintf(line, sizeof(line), "%*s%s %s %d v%d 0x%x\n", int(record.m_Level) * 2, "", node.GetTypeName(),
                          node.GetFieldName(), record.m_ByteSize, int(record.m_Version), record.m_MetaFlag);
            text << line;
            dump(node.Children());
        }
    };
    dump(tree.Root());
    return text.str();
}

// The writer's bytes, read back by the converting reader into `into`.
void MatchingRead(MonoObject* from, MonoObject* into)
{
    TypeTree tree;
    BuildTree(from, tree);
    const Bytes bytes = Write(from);
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.resize_uninitialized(uint32_t(bytes.size()));
    std::memcpy(data.data(), bytes.data(), bytes.size());
    MemoryCacheReader backend(data);
    BufferedFileReader cursor;
    cursor.InitRead(backend, 0, data.size());
    TypeTreeMatchingReader reader(tree.Root(), cursor, 0, data.size(), 0, kMemTempAlloc);
    ScriptRoot root = RootOf(into);
    reader.TransferRoot(root, "MonoBehaviour");
}

// The names of the fields a key's commands visit, nested ones dotted.
std::vector<std::string> CommandFields(MonoClass* klass, ScriptTransferKey key)
{
    ScriptTransferCommandList commands(kMemTempAlloc);
    bool warned = false;
    BuildScriptTransferCommands(klass, key, commands, warned);
    std::vector<std::string> names;
    for (const ScriptTransferCommand& command : commands)
        names.push_back(command.data.name != nullptr ? command.data.name
                                                     : (command.data.beforeSerialize ? "<before>" : "<after>"));
    return names;
}

std::string Hex(const Bytes& bytes)
{
    std::string text;
    char byte[4];
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        std::snprintf(byte, sizeof(byte), "%02x", bytes[i]);
        text += byte;
        text += (i % 16 == 15) ? "\n" : " ";
    }
    if (!text.empty() && text.back() == ' ')
        text.back() = '\n';
    return text;
}

std::string ReadText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Compares with a checked-in file; ORVEX_UPDATE_FIELD_DATA=1 rewrites it.
void ExpectMatchesFile(const std::string& actual, const char* fileName)
{
    const std::string path = std::string(ORVEX_FIELDS_DATA_DIR) + "/" + fileName;
    if (const char* update = std::getenv("ORVEX_UPDATE_FIELD_DATA"); update != nullptr && update[0] == '1')
        std::ofstream(path) << actual;
    EXPECT_EQ(ReadText(path), actual) << "differs from " << path;
}
} // namespace

class ScriptFieldTransfer : public EngineFixture
{
protected:
    // Scripts resolve through the script manager of slot 5.
    MonoManager* m_ScriptManager = nullptr;

    void SetUp() override
    {
        ASSERT_NE(FieldsImage(), nullptr);
        StartObjectModel();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(InitializeScripting(EngineImage()));
        m_ScriptManager = MonoTestSupport::MakeMonoManager();
        InstallPlayerWiringEntry("playerloop");
    }

    void TearDown() override
    {
        // Script objects made for behaviours' classes.
        std::vector<Object*> scripts;
        Object::FindObjectsOfType(MonoScript::GetTypeStatic(), scripts);
        for (Object* script : scripts)
            DestroyObjectHighLevel(script, true);
        UninstallPlayerWiringEntry("playerloop");
        if (m_ScriptManager != nullptr)
            DestroyObjectHighLevel(m_ScriptManager, true);
        m_ScriptManager = nullptr;
        CleanupScripting();
        StopObjectModel();
    }
};

TEST_F(ScriptFieldTransfer, EngineValueTypesHaveTheNativeLayouts)
{
    struct Case
    {
        const char* name;
        int32_t size;
        std::vector<std::pair<const char*, int32_t>> offsets;
    };
    const Case cases[] = {
        {"Vector2", 8, {{"x", 0}, {"y", 4}}},
        {"Vector3", 12, {{"x", 0}, {"y", 4}, {"z", 8}}},
        {"Vector4", 16, {{"x", 0}, {"w", 12}}},
        {"Quaternion", 16, {{"x", 0}, {"w", 12}}},
        {"Color", 16, {{"r", 0}, {"g", 4}, {"b", 8}, {"a", 12}}},
        {"Rect", 16, {{"m_XMin", 0}, {"m_YMin", 4}, {"m_Width", 8}, {"m_Height", 12}}},
        {"Bounds", 24, {{"m_Center", 0}, {"m_Extents", 12}}},
        {"Matrix4x4", 64, {{"m00", 0}, {"m10", 4}, {"m01", 16}, {"m33", 60}}},
        {"Color32", 4, {{"r", 0}, {"g", 1}, {"b", 2}, {"a", 3}}},
        {"LayerMask", 4, {{"m_Mask", 0}}},
        {"PropertyName", 4, {{"id", 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MonoClass* klass = g_MonoFunctions.mono_class_from_name(EngineImage(), "OrvexEngine", c.name);
        ASSERT_NE(klass, nullptr);
        EXPECT_EQ(g_MonoFunctions.mono_class_instance_size(klass) - int32_t(kMonoObjectHeaderSize), c.size);
        for (const auto& [field, offset] : c.offsets)
        {
            MonoClassField* handle = g_MonoFunctions.mono_class_get_field_from_name(klass, field);
            ASSERT_NE(handle, nullptr) << field;
            EXPECT_EQ(int32_t(g_MonoFunctions.mono_field_get_offset(handle)) - int32_t(kMonoObjectHeaderSize), offset)
                << field;
        }
    }
}

TEST_F(ScriptFieldTransfer, FieldSelectionRules)
{
    LogCapture log;
    // The writer's list: one command per serialized field, in order.
    EXPECT_EQ(CommandFields(FixtureClass("Selection"), kScriptTransferWrite),
              (std::vector<std::string>{"publicInt", "markedPrivate", "list", "array", "self", "selfNested", "value",
                                        "intEnum"}));
    EXPECT_EQ(log.Count("Unsupported enum type 'LongEnum' used for field 'longEnum' in class 'Selection'"), 1);
    EXPECT_EQ(CommandFields(FixtureClass("PrivateAll"), kScriptTransferWrite), (std::vector<std::string>{"hidden"}));
    // A nested class's field of its own class is left out; base fields come
    // first; callbacks are resolved on the most derived class once.
    EXPECT_EQ(CommandFields(FixtureClass("SelfNested"), kScriptTransferWrite), (std::vector<std::string>{"value"}));
    EXPECT_EQ(CommandFields(FixtureClass("Derived"), kScriptTransferWrite),
              (std::vector<std::string>{"<before>", "baseValue", "derivedValue", "<after>"}));
    // The remap pass visits only what can hold references, and nested
    // objects with callbacks.
    EXPECT_EQ(CommandFields(FixtureClass("Holder"), kScriptTransferKeyRemapReferences),
              (std::vector<std::string>{"callbackStruct", "<before>", "<after>", "target", "targets"}));
    EXPECT_TRUE(CommandFields(FixtureClass("Golden"), kScriptTransferKeyRemapReferences).empty());
}

TEST_F(ScriptFieldTransfer, WriterBytes)
{
    MonoObject* golden = NewFixture("Golden");
    const Bytes expected = {
        0x01, 0,    0,    0,    0x00, 0,   0,   0,                      // two Booleans, each padded
        0x02, 0,    0,    0,                                            // a Byte enum, padded
        0x03, 0,    0,    0,    'a',  'b', 'c', 0,                      // a string, padded
        0x03, 0,    0,    0,    1,    0,   2,   0,    3, 0, 0,    0,    // an Int16 array, padded after it
        0x01, 0x02, 0x03, 0x04,                                         // Color32
        0x04, 0x03, 0x02, 0x01,                                         // Int32
        'A',  0,    0,    0,                                            // Char
        0,    0,    0x80, 0x3f, 0,    0,   0,   0x40, 0, 0, 0x40, 0x40, // Vector3
        0,    0,    0,    0,                                            // a null string
    };
    EXPECT_EQ(Hex(Write(golden)), Hex(expected));
}

TEST_F(ScriptFieldTransfer, SwappedReadKeepsColor32BytesAndSwapsTheRest)
{
    MonoObject* golden = NewFixture("Golden");
    const Bytes swapped = {
        0x00, 0,    0, 0,    0x01, 0, 0, 0, 0x01, 0,    0,    0,    0,    0,    0,    0x02, 'x', 'y', 0, 0,
        0,    0,    0, 0x02, 0,    7, 0, 8, 0x0a, 0x0b, 0x0c, 0x0d, 0x11, 0x22, 0x33, 0x44, 0,   'B', 0, 0,
        0x3f, 0x80, 0, 0,    0x40, 0, 0, 0, 0x40, 0x40, 0,    0,    0,    0,    0,    1,    'm', 0,   0, 0,
    };
    EXPECT_EQ(Read<BinaryStreamReaderSwapped>(swapped, golden), swapped.size());
    EXPECT_FALSE(Get<uint8_t>(golden, "first"));
    EXPECT_TRUE(Get<uint8_t>(golden, "second"));
    EXPECT_EQ(Get<uint8_t>(golden, "small"), 1);
    EXPECT_EQ(Text(golden, "text"), "xy");
    MonoObject* shorts = GetRef(golden, "shorts");
    ASSERT_EQ(Length(shorts), 2);
    EXPECT_EQ(Element<int16_t>(shorts, 0), 7);
    EXPECT_EQ(Element<int16_t>(shorts, 1), 8);
    EXPECT_EQ(Get<uint32_t>(golden, "tint"), 0x0d0c0b0au); // r = 0x0a in the low byte
    EXPECT_EQ(Get<int32_t>(golden, "number"), 0x11223344);
    EXPECT_EQ(Get<uint16_t>(golden, "letter"), 'B');
    EXPECT_EQ(Get<float>(golden, "position"), 1.0f);
    EXPECT_EQ(Text(golden, "missing"), "m");
}

TEST_F(ScriptFieldTransfer, RoundTripsThroughEveryBinaryKind)
{
    MonoObject* source = NewFixture("EveryField");
    const Bytes bytes = Write(source);
    MonoObject* copy = NewFixture("EveryField");
    Set<int32_t>(copy, "s32", 0);
    SetRef(copy, "text", nullptr);
    SetRef(copy, "ints", nullptr);
    SetRef(copy, "floats", nullptr);
    SetRef(copy, "inner", nullptr);
    EXPECT_EQ(Read<BinaryStreamReader>(bytes, copy), bytes.size());
    EXPECT_EQ(Write(copy), bytes);
    EXPECT_EQ(Get<int32_t>(copy, "s32"), -70000);
    EXPECT_EQ(Text(copy, "text"), "every");
    EXPECT_EQ(Length(GetRef(copy, "ints")), 2);
    ASSERT_NE(GetRef(copy, "inner"), nullptr);
    EXPECT_EQ(Get<int32_t>(GetRef(copy, "inner"), "a"), 5);

    // The converting reader over the type tree gives the same object.
    MonoObject* matched = NewFixture("EveryField");
    Set<int32_t>(matched, "s32", 0);
    SetRef(matched, "names", nullptr);
    MatchingRead(source, matched);
    EXPECT_EQ(Write(matched), bytes);
}

TEST_F(ScriptFieldTransfer, CheckedInBytesAndTypeTree)
{
    MonoObject* every = NewFixture("EveryField");
    ExpectMatchesFile(Hex(Write(every)), "EveryField.hex");
    TypeTree tree;
    BuildTree(every, tree);
    ExpectMatchesFile(DumpTree(tree), "EveryField.tree");
}

TEST_F(ScriptFieldTransfer, TypeTreeNodesOfEngineTypes)
{
    TypeTree tree;
    BuildTree(NewFixture("EveryField"), tree);
    const std::string dump = DumpTree(tree);
    for (const char* line : {
             "  UInt8 flag 1 v1 0x4100\n",
             "  UInt16 letter 2 v1 0x2004000\n",
             "  BitField mask 4 v2 0x0\n    unsigned int m_Bits 4 v1 0x400001\n",
             "  string property 4 v1 0x8000\n    int id 4 v1 0x4000\n",
             "  ColorRGBA color32 4 v2 0x0\n    unsigned int rgba 4 v1 0x0\n",
             "  PPtr<$Object> target 12 v1 0x0\n",
             "  vector ints -1 v1 0x0\n    Array Array -1 v1 0x0\n      int size 4 v1 0x0\n      int data 4 v1 0x0\n",
             "  vector pairs -1 v1 0x0\n    Array Array -1 v1 0x0\n      int size 4 v1 0x0\n      Pair data 8 v1 0x0\n",
             "  PPtr<$GameObject> data 12 v1 0x0\n",
         })
        EXPECT_NE(dump.find(line), std::string::npos) << line << "\nin\n" << dump;
}

TEST_F(ScriptFieldTransfer, MatchingReadAfterFieldsWereAddedAndRemoved)
{
    MonoObject* one = NewFixture("VersionOne");
    Set<int32_t>(one, "kept", 42);
    MonoObject* two = NewFixture("VersionTwo");
    SetRef(two, "addedNames",
           reinterpret_cast<MonoObject*>(Scripting::NewArray(g_MonoFunctions.mono_get_string_class(), 2)));
    MonoObject* names = GetRef(two, "addedNames");
    MatchingRead(one, two);
    EXPECT_EQ(Get<int32_t>(two, "kept"), 42);
    EXPECT_EQ(Get<int32_t>(two, "added"), 9);
    // An absent int array reads as empty; absent string and reference arrays
    // stay as they were.
    EXPECT_EQ(Length(GetRef(two, "addedInts")), 0);
    EXPECT_EQ(GetRef(two, "addedNames"), names);
    EXPECT_EQ(GetRef(two, "addedTargets"), nullptr);
}

TEST_F(ScriptFieldTransfer, NullFieldsAfterEachKind)
{
    MonoObject* holder = NewFixture("Holder");
    ASSERT_EQ(GetRef(holder, "inner"), nullptr);
    // The write makes the nested object but leaves null arrays null.
    const Bytes bytes = Write(holder);
    EXPECT_NE(GetRef(holder, "inner"), nullptr);
    EXPECT_EQ(GetRef(holder, "ints"), nullptr);
    EXPECT_EQ(GetRef(holder, "numbers"), nullptr);

    // The type tree makes nested objects too.
    MonoObject* described = NewFixture("Holder");
    TypeTree tree;
    BuildTree(described, tree);
    EXPECT_NE(GetRef(described, "inner"), nullptr);

    // A read gives null arrays and lists empty ones.
    MonoObject* read = NewFixture("Holder");
    Read<BinaryStreamReader>(bytes, read);
    EXPECT_EQ(Length(GetRef(read, "ints")), 0);
    EXPECT_EQ(Length(GetRef(read, "names")), 0);
    ASSERT_NE(GetRef(read, "numbers"), nullptr);
    EXPECT_EQ(Get<int32_t>(GetRef(read, "numbers"), "_size"), 0);
    EXPECT_EQ(Text(GetRef(read, "inner"), "s"), "in");
}

TEST_F(ScriptFieldTransfer, ArraysOfTheSameLengthAreReusedOthersReplaced)
{
    MonoObject* source = NewFixture("Holder");
    SetRef(source, "ints", reinterpret_cast<MonoObject*>(IntArray({4, 5, 6})));
    const Bytes bytes = Write(source);
    struct Case
    {
        int32_t length;
        bool reused;
    };
    for (const Case c : {Case{3, true}, Case{5, false}})
    {
        MonoObject* target = NewFixture("Holder");
        MonoArray* held = Scripting::NewArray(g_MonoFunctions.mono_get_int32_class(), c.length);
        SetRef(target, "ints", reinterpret_cast<MonoObject*>(held));
        Read<BinaryStreamReader>(bytes, target);
        MonoObject* ints = GetRef(target, "ints");
        EXPECT_EQ(ints == reinterpret_cast<MonoObject*>(held), c.reused) << c.length;
        ASSERT_EQ(Length(ints), 3);
        EXPECT_EQ(Element<int32_t>(ints, 2), 6);
    }
}

TEST_F(ScriptFieldTransfer, NestedObjectsArraysAndLists)
{
    MonoObject* source = NewFixture("Holder");
    MonoClass* pairClass = FixtureClass("Pair");
    MonoArray* pairs = Scripting::NewArray(pairClass, 2);
    const int32_t pair1[2] = {7, 0x3f800000};
    std::memcpy(ScriptArrayElement(pairs, 1, 8), pair1, 8);
    SetRef(source, "pairs", reinterpret_cast<MonoObject*>(pairs));
    MonoObject* inners = NewScriptObjectWithConstructor(
        g_MonoFunctions.mono_class_from_mono_type(g_MonoFunctions.mono_field_get_type(FieldOf(source, "inners"))));
    SetRef(source, "inners", inners);
    Set<int32_t>(source, "plain", 11);
    const Bytes bytes = Write(source);

    MonoObject* copy = NewFixture("Holder");
    EXPECT_EQ(Read<BinaryStreamReader>(bytes, copy), bytes.size());
    MonoObject* readPairs = GetRef(copy, "pairs");
    ASSERT_EQ(Length(readPairs), 2);
    int32_t x = 0;
    std::memcpy(&x, ScriptArrayElement(reinterpret_cast<MonoArray*>(readPairs), 1, 8), 4);
    EXPECT_EQ(x, 7);
    EXPECT_EQ(Get<int32_t>(copy, "plain"), 11);
    // The list's count is the stored one: an empty list was written.
    ASSERT_NE(GetRef(copy, "inners"), nullptr);
    EXPECT_EQ(Get<int32_t>(GetRef(copy, "inners"), "_size"), 0);
    // The struct's callback ran after the read.
    EXPECT_EQ(Get<int32_t>(copy, "callbackStruct"), 99);
}

TEST_F(ScriptFieldTransfer, CallbacksByStreamKindAndCloneFlag)
{
    MonoClass* derived = FixtureClass("Derived");
    struct Case
    {
        const char* kind;
        std::function<void(MonoObject*, TransferFlags)> run;
        int before[2]; // without and with kTransferClone
        int after[2];
    };
    const Bytes bytes = Write(NewFixture("Derived"));
    const Case cases[] = {
        {"read", [&](MonoObject* o, TransferFlags f) { Read<BinaryStreamReader>(bytes, o, f); }, {0, 0}, {1, 0}},
        {"swapped",
         [&](MonoObject* o, TransferFlags f) { Read<BinaryStreamReaderSwapped>(bytes, o, f); },
         {0, 0},
         {1, 0}},
        {"write", [&](MonoObject* o, TransferFlags f) { Write(o, f); }, {1, 0}, {0, 0}},
        {"type tree",
         [&](MonoObject* o, TransferFlags f)
         {
             TypeTree tree;
             TypeTreeBuilder builder(tree, f, nullptr, 0);
             ScriptRoot root = RootOf(o);
             builder.TransferRoot(root, "MonoBehaviour");
         },
         {0, 0},
         {0, 0}},
        {"remap, write-back",
         [&](MonoObject* o, TransferFlags f)
         {
             ObjectReferenceRemapper remapper(f, true);
             ScriptRoot root = RootOf(o);
             remapper.TransferRoot(root, "MonoBehaviour");
         },
         {1, 0},
         {1, 1}},
        {"remap, looking only",
         [&](MonoObject* o, TransferFlags f)
         {
             ObjectReferenceRemapper remapper(f, false);
             ScriptRoot root = RootOf(o);
             remapper.TransferRoot(root, "MonoBehaviour");
         },
         {1, 0},
         {0, 0}},
    };
    for (const Case& c : cases)
    {
        for (int clone = 0; clone < 2; ++clone)
        {
            SCOPED_TRACE(std::string(c.kind) + (clone ? " with the clone flag" : ""));
            MonoObject* object = NewFixture("Derived");
            int32_t zero = 0;
            MonoTestSupport::SetStatic(derived, "before", &zero);
            MonoTestSupport::SetStatic(derived, "after", &zero);
            c.run(object, clone ? TransferFlags(kTransferClone) : TransferFlags(0));
            EXPECT_EQ(MonoTestSupport::GetStatic<int32_t>(derived, "before"), c.before[clone]);
            EXPECT_EQ(MonoTestSupport::GetStatic<int32_t>(derived, "after"), c.after[clone]);
        }
    }
}

TEST_F(ScriptFieldTransfer, CallbackOfAnInlineStructRunsOnTheStoredValue)
{
    MonoObject* holder = NewFixture("Holder");
    const Bytes bytes = Write(holder);
    Read<BinaryStreamReader>(bytes, holder);
    EXPECT_EQ(Get<int32_t>(holder, "callbackStruct"), 99);
}

TEST_F(ScriptFieldTransfer, DepthLimitWarnsOnceWithTheChain)
{
    LogCapture log;
    MonoObject* deep = NewFixture("Deep");
    const Bytes bytes = Write(deep);
    ASSERT_EQ(log.Count("Serialization depth limit 7 exceeded at 'FieldsFixture::Chain8.next'"), 1);
    const std::string message = log.Get().back();
    for (int level = 8; level >= 1; --level)
    {
        const std::string line = std::to_string(level) + ": FieldsFixture::Chain" + std::to_string(level) + ".next\n";
        EXPECT_NE(message.find(line), std::string::npos) << line;
    }
    EXPECT_NE(message.find("0: FieldsFixture::Deep.chain\n"), std::string::npos);
    // Levels 1 to 8 move, each an int beside its link.
    EXPECT_EQ(bytes.size(), 8u * 4u);

    // Classes that nest each other stop at the limit too.
    MonoObject* cycle = NewFixture("Cycle");
    Write(cycle);
    EXPECT_EQ(log.Count("Serialization depth limit 7 exceeded"), 2);
}

TEST_F(ScriptFieldTransfer, ReferencesMoveAsInstanceIDsAndRemap)
{
    GameObject* first = CreateGameObject(CoreString("First"), nullptr);
    GameObject* second = CreateGameObject(CoreString("Second"), nullptr);
    MonoObject* firstWrapper = Scripting::ScriptingWrapperFor(first);
    MonoObject* secondWrapper = Scripting::ScriptingWrapperFor(second);
    ASSERT_NE(firstWrapper, nullptr);

    MonoObject* holder = NewFixture("Holder");
    SetRef(holder, "target", firstWrapper);
    const Bytes bytes = Write(holder);
    MonoObject* copy = NewFixture("Holder");
    Read<BinaryStreamReader>(bytes, copy);
    EXPECT_EQ(GetRef(copy, "target"), firstWrapper);

    struct Mapping : ObjectReferenceRemapCallback
    {
        int32_t from, to;
        std::vector<int32_t> seen;
        int32_t Remap(int32_t id, TransferMetaFlags) override
        {
            seen.push_back(id);
            return id == from ? to : id;
        }
    } remap;
    remap.from = first->GetInstanceID();
    remap.to = second->GetInstanceID();
    ObjectReferenceRemapper remapper(0, true);
    remapper.SetCallback(&remap);
    ScriptRoot root = RootOf(copy);
    remapper.TransferRoot(root, "MonoBehaviour");
    EXPECT_EQ(GetRef(copy, "target"), secondWrapper);
    // The null reference array became an empty one; only references were seen.
    EXPECT_EQ(Length(GetRef(copy, "targets")), 0);
    EXPECT_EQ(remap.seen, std::vector<int32_t>{first->GetInstanceID()});

    DestroyObjectHighLevel(first, true);
    DestroyObjectHighLevel(second, true);
}

TEST_F(ScriptFieldTransfer, CommandCacheHasNineSlotsAndRefusesATenthKey)
{
    ScriptSerializationInfo* info = CreateScriptSerializationInfo(FixtureClass("Holder"));
    static int s_Refused;
    s_Refused = 0;
    // Five fixed keys, then five more from a builder: the tenth is refused.
    // (Without the JSON kinds' builder, whose place among builders varies.)
    UnregisterScriptTransferCacheBuilder(&AddJsonTransferCommands);
    auto builder = [](MonoClass* klass, ScriptTransferCommandCache& cache, bool& warned)
    {
        for (ScriptTransferKey key = 0x20; key < 0x25; ++key)
            s_Refused += AddScriptTransferCommandsToCache(key, klass, cache, warned) ? 0 : 1;
    };
    RegisterScriptTransferCacheBuilder(builder);
    bool warned = false;
    const ScriptTransferCommandList* written = GetScriptTransferCommands(info, kScriptTransferWrite, warned);
    UnregisterScriptTransferCacheBuilder(builder);
    ASSERT_NE(written, nullptr);
    ScriptTransferCommandCache* cache = info->commandCache.load();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->slotsInUse, ScriptTransferCommandCache::kSlotCount);
    EXPECT_EQ(s_Refused, 1);
    EXPECT_EQ(GetScriptTransferCommands(info, 0x24, warned), nullptr);
    EXPECT_NE(GetScriptTransferCommands(info, kScriptTransferKeyRemapReferences, warned), nullptr);
    // The cached list serves the transfer.
    EXPECT_EQ(Write(NewFixture("Holder"), 0, info), Write(NewFixture("Holder")));
    DestroyScriptSerializationInfo(info);
}

TEST_F(ScriptFieldTransfer, InstantiatedBehaviourCarriesItsFieldsAndRemapsInsideReferences)
{
    GameObject* root = CreateGameObject(CoreString("Root"), nullptr);
    GameObject* outside = CreateGameObject(CoreString("Outside"), nullptr);
    CoreString error;
    Component* behaviour = AddComponentByType(*root, MonoBehaviour::GetTypeStatic(), FixtureClass("Linked"), &error);
    ASSERT_NE(behaviour, nullptr) << error.c_str();
    MonoObject* source = Scripting::ScriptingWrapperFor(behaviour);
    ASSERT_NE(source, nullptr);
    SetRef(source, "inside", Scripting::ScriptingWrapperFor(root));
    SetRef(source, "outside", Scripting::ScriptingWrapperFor(outside));
    Set<int32_t>(source, "count", 7);
    SetRef(source, "label", reinterpret_cast<MonoObject*>(Scripting::NewStringUTF8("linked")));

    Object* copy = InstantiateObject(*root);
    ASSERT_NE(copy, nullptr);
    GameObject* copiedRoot = static_cast<GameObject*>(copy);
    Component* copiedBehaviour = copiedRoot->QueryComponentByType(MonoBehaviour::GetTypeStatic());
    ASSERT_NE(copiedBehaviour, nullptr);
    MonoObject* copied = Scripting::ScriptingWrapperFor(copiedBehaviour);
    ASSERT_NE(copied, source);
    EXPECT_EQ(Get<int32_t>(copied, "count"), 7);
    EXPECT_EQ(Text(copied, "label"), "linked");
    EXPECT_EQ(GetRef(copied, "inside"), Scripting::ScriptingWrapperFor(copiedRoot));
    EXPECT_EQ(GetRef(copied, "outside"), Scripting::ScriptingWrapperFor(outside));

    DestroyObjectHighLevel(copiedRoot, true);
    DestroyObjectHighLevel(root, true);
    DestroyObjectHighLevel(outside, true);
}

namespace
{
template<class T>
T* NativeOf(MonoObject* wrapper)
{
    return wrapper != nullptr ? *reinterpret_cast<T**>(reinterpret_cast<char*>(wrapper) + kMonoFirstFieldOffset)
                              : nullptr;
}

MonoObject* NewEngineObject(const char* name)
{
    return NewScriptObjectWithConstructor(g_MonoFunctions.mono_class_from_name(EngineImage(), "OrvexEngine", name));
}

int32_t DeserializedCount(MonoObject* style)
{
    return Get<int32_t>(style, "m_DeserializedCount");
}
} // namespace

TEST_F(ScriptFieldTransfer, NullStructuresAreWrittenAsDefaultsAndMadeByReads)
{
    MonoObject* holder = NewFixture("Structures");
    const Bytes bytes = Write(holder);
    for (const char* field : {"curve", "gradient", "offset", "offsets"})
        EXPECT_EQ(GetRef(holder, field), nullptr) << field;
    // A default curve: no keys, clamped both ways, rotation order 4.
    const Bytes curve = {0, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0};
    ASSERT_GE(bytes.size(), curve.size());
    EXPECT_EQ(Hex(Bytes(bytes.begin(), bytes.begin() + 16)), Hex(curve));

    MonoObject* read = NewFixture("Structures");
    EXPECT_EQ(Read<BinaryStreamReader>(bytes, read), bytes.size());
    EXPECT_NE(NativeOf<AnimationCurve>(GetRef(read, "curve")), nullptr);
    EXPECT_NE(NativeOf<Gradient>(GetRef(read, "gradient")), nullptr);
    EXPECT_NE(NativeOf<RectOffset>(GetRef(read, "offset")), nullptr);
    EXPECT_EQ(Length(GetRef(read, "offsets")), 0);
    EXPECT_EQ(Write(read), bytes);
}

TEST_F(ScriptFieldTransfer, StructureValuesRoundTripAndSwapPerInteger)
{
    MonoObject* holder = NewFixture("Structures");
    MonoObject* offset = NewEngineObject("RectOffset");
    *NativeOf<RectOffset>(offset) = RectOffset{1, 2, 3, 4};
    SetRef(holder, "offset", offset);
    MonoObject* curve = NewEngineObject("AnimationCurve");
    NativeOf<AnimationCurve>(curve)->m_Curve.push_back(Keyframe(0.5f, 2.0f, 0.0f, 0.0f));
    SetRef(holder, "curve", curve);
    const Bytes bytes = Write(holder);

    MonoObject* read = NewFixture("Structures");
    Read<BinaryStreamReader>(bytes, read);
    const RectOffset* offsetRead = NativeOf<RectOffset>(GetRef(read, "offset"));
    ASSERT_NE(offsetRead, nullptr);
    EXPECT_EQ(offsetRead->bottom, 4);
    ASSERT_EQ(NativeOf<AnimationCurve>(GetRef(read, "curve"))->m_Curve.size(), 1u);
    EXPECT_EQ(NativeOf<AnimationCurve>(GetRef(read, "curve"))->m_Curve[0].value, 2.0f);

    // Swapped data: each of the offset's four integers is swapped alone.
    MonoObject* swapped = NewFixture("OffsetHolder");
    Read<BinaryStreamReaderSwapped>({0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 1, 4}, swapped);
    const RectOffset* swappedOffset = NativeOf<RectOffset>(GetRef(swapped, "offset"));
    ASSERT_NE(swappedOffset, nullptr);
    EXPECT_EQ(swappedOffset->left, 1);
    EXPECT_EQ(swappedOffset->right, 2);
    EXPECT_EQ(swappedOffset->top, 3);
    EXPECT_EQ(swappedOffset->bottom, 0x104);
}

TEST_F(ScriptFieldTransfer, GUIStyleLayoutCallbacksAndArrays)
{
    MonoObject* holder = NewFixture("StyleHolder");
    MonoObject* style = NewEngineObject("GUIStyle");
    GUIStyle* native = NativeOf<GUIStyle>(style);
    ASSERT_NE(native, nullptr);
    native->name = "Box";
    native->wordWrap = true;
    native->richText = false;
    SetRef(holder, "style", style);
    // Three styles, the second null: written as three, the second a default.
    MonoArray* styles = Scripting::NewArray(g_MonoFunctions.mono_object_get_class(style), 3);
    Scripting::SetArrayElementObject(styles, 0, NewEngineObject("GUIStyle"));
    Scripting::SetArrayElementObject(styles, 2, NewEngineObject("GUIStyle"));
    SetRef(holder, "styles", reinterpret_cast<MonoObject*>(styles));
    const Bytes bytes = Write(holder);

    // Name, eight states, four offsets, the font and three ints, then the
    // bool pair padded after the second.
    const size_t pair = 8 + 8 * 28 + 4 * 16 + 12 + 12;
    EXPECT_EQ(Hex(Bytes(bytes.begin() + pair, bytes.begin() + pair + 4)), Hex({1, 0, 0, 0}));
    const size_t styleBytes = pair + 4 + 24 + 4;
    const size_t defaultStyleBytes = styleBytes - 4; // an empty name
    ASSERT_EQ(bytes.size(), styleBytes + 4 + 3 * defaultStyleBytes);

    MonoObject* read = NewFixture("StyleHolder");
    Read<BinaryStreamReader>(bytes, read);
    MonoObject* readStyle = GetRef(read, "style");
    ASSERT_NE(readStyle, nullptr);
    EXPECT_STREQ(NativeOf<GUIStyle>(readStyle)->name.c_str(), "Box");
    EXPECT_TRUE(NativeOf<GUIStyle>(readStyle)->wordWrap);
    EXPECT_EQ(DeserializedCount(readStyle), 1);
    MonoObject* readStyles = GetRef(read, "styles");
    ASSERT_EQ(Length(readStyles), 3);
    for (int32_t i = 0; i < 3; ++i)
    {
        MonoObject* element = Scripting::GetArrayElementObject(reinterpret_cast<MonoArray*>(readStyles), i);
        ASSERT_NE(element, nullptr) << i;
        EXPECT_EQ(DeserializedCount(element), 1) << i;
    }

    // The remapper sees the eight backgrounds, then the font.
    native->states[0].background = PPtr<Object>::FromInstanceID(5);
    native->font = PPtr<Object>::FromInstanceID(9);
    struct Recorder : ObjectReferenceRemapCallback
    {
        std::vector<int32_t> seen;
        int32_t Remap(int32_t id, TransferMetaFlags) override
        {
            seen.push_back(id);
            return id;
        }
    } recorder;
    MonoObject* single = NewFixture("StyleHolder");
    SetRef(single, "style", style);
    ObjectReferenceRemapper remapper(0, false);
    remapper.SetCallback(&recorder);
    ScriptRoot root = RootOf(single);
    remapper.TransferRoot(root, "MonoBehaviour");
    EXPECT_EQ(recorder.seen, (std::vector<int32_t>{5, 0, 0, 0, 0, 0, 0, 0, 9}));
}

TEST_F(ScriptFieldTransfer, LoadingThreadAttachesThroughTheLayoutHooks)
{
    const ScriptLayoutHooks& hooks = GetScriptLayoutHooks();
    ASSERT_NE(hooks.getScriptFieldRegion, nullptr);
    ASSERT_NE(hooks.attachThreadToScripting, nullptr);
    void* domain = hooks.getCurrentScriptingDomain();
    ASSERT_NE(domain, nullptr);
    bool before = true;
    bool attached = false;
    bool read = false;
    std::thread loading(
        [&]
        {
            before = Scripting::HasCurrentDomain();
            hooks.attachThreadToScripting(domain);
            attached = Scripting::HasCurrentDomain();
            // A transfer on the attached thread may make managed objects.
            MonoObject* holder = NewFixture("Holder");
            Write(holder);
            read = GetRef(holder, "inner") != nullptr;
            hooks.detachThreadFromScripting();
        });
    loading.join();
    EXPECT_FALSE(before);
    EXPECT_TRUE(attached);
    EXPECT_TRUE(read);
}

namespace
{
int s_JsonCalls = 0;

void CountJsonField(const ScriptTransferCommandData&, ScriptTransferContext&)
{
    ++s_JsonCalls;
}

// A JSON-kind table builder: keeps the Int32 entry only, with its own function.
bool BuildCountingTable(ScriptTransferKind kind, ScriptFieldConverterTable& table)
{
    if (kind != kScriptTransferJsonWrite || table.entries.size() != 28)
        return false;
    ScriptFieldConverter kept = table.entries[0];
    kept.single = &CountJsonField;
    table.entries.clear();
    table.entries.push_back(kept);
    return true;
}
} // namespace

TEST_F(ScriptFieldTransfer, AnotherKindRegistersItsTableThroughTheBuilderHook)
{
    RegisterScriptFieldTableBuilder(kScriptTransferJsonWrite, &BuildCountingTable);
    ClearScriptFieldConverterTables();
    ASSERT_TRUE(RegisterAllScriptFieldConverterTables());
    RegisterScriptFieldTableBuilder(kScriptTransferJsonWrite, nullptr);
    const ScriptFieldConverterTable* table = GetScriptFieldConverterTable(kScriptTransferJsonWrite);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->entries[0].klass, g_MonoFunctions.mono_get_int32_class());
    EXPECT_EQ(table->engineObject.klass, GetScriptSerializationClasses().engineObject);
    EXPECT_TRUE(table->engineObject.holdsReferences);

    // Its key runs the kind's functions over the fields it serves.
    s_JsonCalls = 0;
    MonoObject* versionOne = NewFixture("VersionOne");
    TransferScriptFields(kScriptTransferJsonWrite, nullptr, 0, versionOne, FixtureClass("VersionOne"), nullptr);
    EXPECT_EQ(s_JsonCalls, 2);
    EXPECT_EQ(GetScriptFieldConverterTable(ScriptTransferKind(4)), nullptr) << "a kind without a builder";
}

namespace
{
// Runs `body(i)` on `count` threads at once, each attached to the runtime.
void RunOnAttachedThreads(int count, const std::function<void(int)>& body)
{
    MonoDomain* domain = Scripting::GetCurrentDomain();
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back(
            [&, i]
            {
                MonoThread* attached = Scripting::AttachThread(domain);
                body(i);
                Scripting::DetachThread(attached);
            });
    for (std::thread& thread : threads)
        thread.join();
}
} // namespace

TEST_F(ScriptFieldTransfer, CommandCachePublishedOnceUnderConcurrentFirstUse)
{
    ScriptSerializationInfo* info = CreateScriptSerializationInfo(FixtureClass("EveryField"));
    constexpr int kThreads = 4;
    const ScriptTransferCommandList* found[kThreads] = {};
    RunOnAttachedThreads(kThreads,
                         [&](int i)
                         {
                             bool warned = false;
                             found[i] = GetScriptTransferCommands(info, kScriptTransferRead, warned);
                         });
    ASSERT_NE(found[0], nullptr);
    for (int i = 1; i < kThreads; ++i)
        EXPECT_EQ(found[i], found[0]);
    EXPECT_EQ(info->commandCache.load()->slotsInUse, 7) << "the five fixed keys and the JSON kinds' 9 and 8";
    DestroyScriptSerializationInfo(info);
}

TEST_F(ScriptFieldTransfer, ScriptCacheRecordPublishedOnceUnderConcurrentFirstUse)
{
    MonoScript* script = MonoScript::CreateForClass(FixtureClass("Linked"));
    ASSERT_NE(script, nullptr);
    MonoScriptCache* cache = script->GetScriptCache();
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(cache->GetSerializationInfo(), nullptr);
    constexpr int kThreads = 4;
    ScriptSerializationInfo* found[kThreads] = {};
    const ScriptTransferCommandList* lists[kThreads] = {};
    RunOnAttachedThreads(kThreads,
                         [&](int i)
                         {
                             found[i] = GetScriptSerializationInfo(*cache);
                             bool warned = false;
                             lists[i] = GetScriptTransferCommands(found[i], kScriptTransferWrite, warned);
                         });
    ASSERT_NE(found[0], nullptr);
    ASSERT_NE(lists[0], nullptr);
    for (int i = 1; i < kThreads; ++i)
    {
        EXPECT_EQ(found[i], found[0]);
        EXPECT_EQ(lists[i], lists[0]);
    }
    EXPECT_EQ(cache->GetSerializationInfo(), found[0]);
    EXPECT_EQ(found[0]->klass, FixtureClass("Linked"));
    // A cache without class has no record.
    MonoScriptCache* missing = MonoScriptCache::Create(nullptr, nullptr, 0);
    EXPECT_EQ(GetScriptSerializationInfo(*missing), nullptr);
    missing->Release();
}

TEST_F(ScriptFieldTransfer, BehaviourTransfersRunTheCommandsCachedOnItsScriptCache)
{
    MonoScript* script = MonoScript::CreateForClass(FixtureClass("Linked"));
    ASSERT_NE(script, nullptr);
    MonoScriptCache* cache = script->GetScriptCache();
    ASSERT_NE(cache, nullptr);
    GameObject* root = CreateGameObject(CoreString("Root"), nullptr);
    CoreString error;
    Component* behaviour = AddComponentByType(*root, MonoBehaviour::GetTypeStatic(), FixtureClass("Linked"), &error);
    ASSERT_NE(behaviour, nullptr) << error.c_str();
    MonoObject* instance = Scripting::ScriptingWrapperFor(behaviour);
    ASSERT_NE(instance, nullptr);
    Set<int32_t>(instance, "count", 11);

    dynamic_array<uint8_t> first(kMemTempAlloc);
    WriteObjectToMemory(first, *behaviour, 0);
    ScriptSerializationInfo* info = static_cast<ScriptSerializationInfo*>(cache->GetSerializationInfo());
    ASSERT_NE(info, nullptr);
    ScriptTransferCommandCache* commands = info->commandCache.load();
    ASSERT_NE(commands, nullptr);
    // The five binary kinds and the two JSON kinds.
    EXPECT_EQ(commands->slotsInUse, 7);

    // Later transfers reuse the record and its lists; the fields still move.
    dynamic_array<uint8_t> second(kMemTempAlloc);
    WriteObjectToMemory(second, *behaviour, 0);
    EXPECT_EQ(cache->GetSerializationInfo(), info);
    EXPECT_EQ(info->commandCache.load(), commands);
    EXPECT_EQ(Bytes(first.begin(), first.end()), Bytes(second.begin(), second.end()));
    Set<int32_t>(instance, "count", 0);
    ReadObjectFromMemory(*behaviour, second, 0);
    EXPECT_EQ(Get<int32_t>(instance, "count"), 11);
    EXPECT_EQ(info->commandCache.load(), commands);

    // A behaviour read from data gets its instance before its fields.
    Component* fresh = AddComponentByType(*root, MonoBehaviour::GetTypeStatic(), nullptr, &error);
    ASSERT_NE(fresh, nullptr) << error.c_str();
    ASSERT_EQ(Scripting::ScriptingWrapperFor(fresh), nullptr);
    ReadObjectFromMemory(*fresh, second, 0);
    MonoObject* made = Scripting::ScriptingWrapperFor(fresh);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(g_MonoFunctions.mono_object_get_class(made), FixtureClass("Linked"));
    EXPECT_EQ(Get<int32_t>(made, "count"), 11);

    // A behaviour holding an instance of another script's class: the read's
    // script decides, and the fields go into an instance of its class (never
    // at its offsets into the other class's object).
    Component* other = AddComponentByType(*root, MonoBehaviour::GetTypeStatic(), FixtureClass("PrivateAll"), &error);
    ASSERT_NE(other, nullptr) << error.c_str();
    MonoObject* before = Scripting::ScriptingWrapperFor(other);
    ASSERT_NE(before, nullptr);
    ReadObjectFromMemory(*other, second, 0);
    MonoObject* after = Scripting::ScriptingWrapperFor(other);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after, before);
    EXPECT_EQ(g_MonoFunctions.mono_object_get_class(after), FixtureClass("Linked"));
    EXPECT_EQ(Get<int32_t>(after, "count"), 11);
    DestroyObjectHighLevel(root, true);
}

TEST_F(ScriptFieldTransfer, MatchingReadOfNestedArraysPositionsEveryElement)
{
    // Fixed-size struct elements are addressed by index, variable-size class
    // elements one after the other; both after a field added in front.
    MonoObject* source = NewFixture("Holder");
    MonoArray* pairs = Scripting::NewArray(FixtureClass("Pair"), 3);
    for (int32_t i = 0; i < 3; ++i)
    {
        const int32_t x = 10 + i;
        const float y = 0.5f + float(i);
        std::memcpy(ScriptArrayElement(pairs, i, 8), &x, 4);
        std::memcpy(ScriptArrayElement(pairs, i, 8) + 4, &y, 4);
    }
    SetRef(source, "pairs", reinterpret_cast<MonoObject*>(pairs));
    MonoObject* inners = NewScriptObjectWithConstructor(
        g_MonoFunctions.mono_class_from_mono_type(g_MonoFunctions.mono_field_get_type(FieldOf(source, "inners"))));
    MonoArray* items = Scripting::NewArray(FixtureClass("Inner"), 4);
    const char* const texts[] = {"a", "bbbbbb", "", "cc"};
    for (int32_t i = 0; i < 4; ++i)
    {
        MonoObject* inner = NewFixture("Inner");
        Set<int32_t>(inner, "a", 100 + i);
        SetRef(inner, "s", reinterpret_cast<MonoObject*>(Scripting::NewStringUTF8(texts[i])));
        Scripting::SetArrayElementObject(items, uintptr_t(i), inner);
    }
    SetRef(inners, "_items", reinterpret_cast<MonoObject*>(items));
    Set<int32_t>(inners, "_size", 4);
    SetRef(source, "inners", inners);
    Set<int32_t>(source, "plain", 77);

    struct Case
    {
        const char* into;
        int32_t pairSize;
    };
    for (const Case c : {Case{"Holder", 8}, Case{"HolderWide", 12}})
    {
        SCOPED_TRACE(c.into);
        MonoObject* copy = NewFixture(c.into);
        // An array of the stored length is filled in place: a field the data
        // lacks keeps its value.
        MonoClass* pairClass = FixtureClass(c.pairSize == 8 ? "Pair" : "PairWide");
        MonoArray* held = Scripting::NewArray(pairClass, 3);
        if (c.pairSize == 12)
            for (int32_t i = 0; i < 3; ++i)
                std::memcpy(ScriptArrayElement(held, i, 12) + 4, &c.pairSize, 4);
        SetRef(copy, "pairs", reinterpret_cast<MonoObject*>(held));
        MatchingRead(source, copy);
        ASSERT_EQ(GetRef(copy, "pairs"), reinterpret_cast<MonoObject*>(held));
        for (int32_t i = 0; i < 3; ++i)
        {
            const char* element = ScriptArrayElement(held, i, c.pairSize);
            int32_t x = 0;
            float y = 0;
            std::memcpy(&x, element, 4);
            std::memcpy(&y, element + c.pairSize - 4, 4);
            EXPECT_EQ(x, 10 + i);
            EXPECT_EQ(y, 0.5f + float(i));
            if (c.pairSize == 12)
            {
                int32_t z = 0;
                std::memcpy(&z, element + 4, 4);
                EXPECT_EQ(z, 12);
            }
        }
        MonoObject* list = GetRef(copy, "inners");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(Get<int32_t>(list, "_size"), 4);
        MonoObject* readItems = GetRef(list, "_items");
        for (int32_t i = 0; i < 4; ++i)
        {
            MonoObject* inner = Scripting::GetArrayElementObject(reinterpret_cast<MonoArray*>(readItems), uintptr_t(i));
            ASSERT_NE(inner, nullptr);
            EXPECT_EQ(Get<int32_t>(inner, "a"), 100 + i);
            EXPECT_EQ(Text(inner, "s"), texts[i]);
        }
        EXPECT_EQ(Get<int32_t>(copy, "plain"), 77);
    }
}
