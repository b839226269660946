// The stored layouts of the classes the sample game writes: their type trees
// against the field tables, and a round trip through a serialized file in
// every binary kind (native, byte-swapped, converting) back to the same
// bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Serialization/Store/SerializedObjectReader.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/Serialization/Store/SerializedFileTestSupport.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"
#include "tools/serialized/SerializedFileWriter.h"

namespace
{
// References as (file id, path id) <-> instance id = file id * 1000 + path id
// (path ids below 1000).
class ReferenceStore final : public PersistentObjectStore
{
public:
    // Path id 0 is the null reference whatever the file id. Otherwise (2, 5) becomes 2005, and the
    // function below splits 2005 into (2, 5) again.
    int32_t LocalFileIDToInstanceID(int32_t fileID, int64_t pathID) override
    {
        return pathID == 0 ? 0 : fileID * 1000 + int32_t(pathID);
    }
    void InstanceIDToFileAndPathID(int32_t instanceID, int32_t& fileID, int64_t& pathID) override
    {
        fileID = instanceID / 1000;
        pathID = instanceID % 1000;
    }
};

// Reverses every multi-byte value of an object's little-endian bytes, walking
// its type tree: the byte-swapped twin of the data.
void SwapByTree(const TypeTreeIterator& node, std::vector<uint8_t>& bytes, size_t& at)
{
    // `at` is the read position, shared by the whole recursion: each call moves it past its own
    // node, so siblings must be visited in stored order.
    const TypeTreeNode& data = node.GetNode();
    if (data.m_IsArray)
    {
        TypeTreeIterator size = node.Children();
        TypeTreeIterator element = size.Next();
        int32_t count = 0;
        // The count has to be read before its bytes are reversed, since it drives the loop below.
        // An empty array only has its count swapped.
        std::memcpy(&count, &bytes[at], 4);
        std::reverse(bytes.begin() + long(at), bytes.begin() + long(at) + 4);
        at += 4;
        for (int32_t i = 0; i < count; ++i)
            SwapByTree(element, bytes, at);
    }
    else if (node.Children().IsNull())
    {
        const size_t size = size_t(data.m_ByteSize);
        // Single bytes have no order to swap; the position still moves over them.
        if (size > 1)
            std::reverse(bytes.begin() + long(at), bytes.begin() + long(at + size));
        at += size;
    }
    else
    {
        for (TypeTreeIterator child = node.Children(); !child.IsNull(); child = child.Next())
            SwapByTree(child, bytes, at);
    }
    // Padding follows the whole node, array or structure, and is counted from the object's start:
    // 5 moves to 8, while 8 stays. Skipping it would shift each later value.
    if ((data.m_MetaFlag & kMetaAlignAfter) != 0)
        at = (at + 3) & ~size_t(3);
}

// The three ways RoundTrip sends an object through a file: bytes in native order, bytes in the
// other order, and a stored type whose version differs from the class's.
enum class Kind
{
    kNative,
    kSwapped,
    kConverting
};

// Runs each test with ReferenceStore as the engine's persistent store, so that references have
// predictable file and path ids, and owns the objects the tests produce.
class StoredLayoutTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // Installed after the base set-up and kept until the test's objects are gone; the previous
        // store is remembered so that TearDown can put it back.
        m_Previous = SetPersistentObjectStore(&m_Store);
    }
    void TearDown() override
    {
        // Objects go in reverse order of creation, while the engine and this store are still in
        // place.
        for (auto it = m_Made.rbegin(); it != m_Made.rend(); ++it)
            DestroyAndFreeObject(*it);
        SetPersistentObjectStore(m_Previous);
        EngineFixture::TearDown();
    }

    // Produces an object by its runtime type and gives it the defaults of Reset. The reference
    // stays valid until TearDown, which frees the object, so a test must not destroy it itself.
    template<class T>
    T& Make()
    {
        Object* object = Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
        object->Reset();
        m_Made.push_back(object);
        return static_cast<T&>(*object);
    }

    // The bytes all comparisons are made on. The transfer flag is the one ExpectFields builds its
    // trees with, so both describe the same form of the object.
    static std::vector<uint8_t> NativeBytes(Object& object)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToMemory(bytes, object, kTransferFileReferences);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }

    // Writes `source` into a one-object file of the kind, reads it into a new
    // object of its class through the engine's reader and answers that
    // object's native bytes.
    std::vector<uint8_t> RoundTrip(Object& source, Kind kind)
    {
        SerializedFileWriter writer;
        // Switched on before the object is added, because the swapping and converting kinds below
        // both work on the type's tree.
        writer.typeTrees = true;
        writer.AddObject(source, 1);
        // This sets the byte order of the file; the object's bytes were already written in native
        // order and are swapped by hand below.
        writer.bigEndian = kind == Kind::kSwapped;
        if (kind == Kind::kSwapped)
        {
            size_t at = 0;
            SwapByTree(writer.types[0].tree.Root(), writer.objects[0].bytes, at);
            // The walk must end exactly at the last byte. Any other end means that the tree and
            // the data disagree about a size, a count or a padding.
            EXPECT_EQ(at, writer.objects[0].bytes.size());
        }
        // Only the converting kind keeps the tree in the file. The other two are written without
        // one, after the swapped kind has used it.
        writer.typeTrees = kind == Kind::kConverting;
        if (kind == Kind::kConverting)
        {
            // Another stored version sends the read through the converting
            // reader.
            writer.types[0].tree.GetNode(0).m_Version = int16_t(writer.types[0].tree.GetNode(0).m_Version + 1);
        }
        OpenedFile opened(writer.Write());
        EXPECT_EQ(opened.result, kSerializedFileOpened);
        Object* copy = Object::Produce(source.GetType(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
        // Recorded before the read, so TearDown frees the copy whatever the read does. Unlike in
        // Make there is no Reset, so a default from Reset cannot hide a field that the read left
        // out.
        m_Made.push_back(copy);
        bool converted = false;
        ReadSerializedObject(*opened.file, 1, false, true, nullptr, &converted, *copy);
        // Shows that the intended path ran: without this check, a converting case that was read
        // directly could still give equal bytes.
        EXPECT_EQ(converted, kind == Kind::kConverting);
        return NativeBytes(*copy);
    }

    // Takes the bytes of the source once and expects each kind to reproduce them. As the result is
    // always written natively, the swapped kind must have restored the order of every value.
    void ExpectRoundTripInEveryKind(Object& source)
    {
        const std::vector<uint8_t> original = NativeBytes(source);
        for (Kind kind : {Kind::kNative, Kind::kSwapped, Kind::kConverting})
            EXPECT_EQ(RoundTrip(source, kind), original)
                << source.GetType()->className << " in kind " << static_cast<int>(kind);
    }

    ReferenceStore m_Store;
    PersistentObjectStore* m_Previous = nullptr;
    // In order of creation, from both Make and RoundTrip; TearDown walks it backwards.
    std::vector<Object*> m_Made;
};

// A script asset as version 1 stored it: the assembly named by an
// identifier.
struct OldScript
{
    CoreString name, className, nameSpace, identifier;
    int32_t order = 0;
    Hash128 hash;
    bool editor = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of the calls below is the stored order. The field that differs from the
        // current layout is m_AssemblyIdentifier, which stands where version 4 has m_AssemblyName.
        transfer.SetVersion(1);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(order, "m_ExecutionOrder");
        transfer.Transfer(hash, "m_PropertiesHash");
        transfer.Transfer(className, "m_ClassName");
        transfer.Transfer(nameSpace, "m_Namespace");
        transfer.Transfer(identifier, "m_AssemblyIdentifier");
        transfer.Transfer(editor, "m_IsEditorScript");
    }
};

// The script manager as version 1 stored it: the game's own assemblies in a
// list of their own.
struct OldMonoManager
{
    // The current layout has a single m_AssemblyNames, so a read of this form has to merge the two
    // lists.
    dynamic_array<CoreString> assemblyNames, customDlls;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(assemblyNames, "m_AssemblyNames");
        transfer.Transfer(customDlls, "m_CustomDlls");
    }
};

// One row of an expected layout: the stored name, the stored type name and the meta flags without
// the two alignment bits, which ExpectFields clears.
struct Field
{
    const char* name;
    const char* type;
    uint32_t meta;
};

// The fields of the root (level 1) in order, with the root's version.
void ExpectFields(Object& object, int16_t version, const std::vector<Field>& fields)
{
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(object, tree, kTransferFileReferences);
    EXPECT_EQ(tree.Root().GetNode().m_Version, version) << object.GetType()->className;
    std::vector<std::string> stored, expected;
    // Only the root's direct children are listed; the insides of types such as ShadowSettings are
    // not checked here.
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
    {
        // Both alignment flags are masked out, so the tables stay free of them. The padding itself
        // is checked on bytes, in the MonoScript test and the round trips.
        char meta[16];
        std::snprintf(meta, sizeof(meta), "0x%x",
                      child.GetNode().m_MetaFlag & ~uint32_t(kMetaAlignAfter | kMetaHasAlignedChild));
        stored.push_back(std::string(child.GetFieldName()) + " " + child.GetTypeName() + " " + meta);
    }
    for (const Field& field : fields)
    {
        char meta[16];
        std::snprintf(meta, sizeof(meta), "0x%x", field.meta);
        expected.push_back(std::string(field.name) + " " + field.type + " " + meta);
    }
    // Comparing whole lists of strings catches a missing, extra, renamed or reordered field, and a
    // failure prints both layouts.
    EXPECT_EQ(stored, expected) << object.GetType()->className;
}
} // namespace

TEST_F(StoredLayoutTest, TypeTreesFollowTheFieldTables)
{
    // The start that MonoBehaviour, Camera and Light share. MeshRenderer spells out its own, since
    // its m_Enabled is a bool with flags 0x1 instead of a UInt8 with 0x101.
    const Field behaviourFields[] = {{"m_GameObject", "PPtr<GameObject>", 0x41}, {"m_Enabled", "UInt8", 0x101}};
    auto after = [&](std::vector<Field> own)
    {
        // `own` is a copy, so the shared fields can be put in front of it without touching the
        // caller's list.
        own.insert(own.begin(), std::begin(behaviourFields), std::end(behaviourFields));
        return own;
    };
    ExpectFields(Make<MonoScript>(), 4,
                 {{"m_Name", "string", 0x1},
                  {"m_ExecutionOrder", "int", 0x10},
                  {"m_PropertiesHash", "Hash128", 0x10},
                  {"m_ClassName", "string", 0x10},
                  {"m_Namespace", "string", 0x10},
                  {"m_AssemblyName", "string", 0x10},
                  {"m_IsEditorScript", "bool", 0x1}});
    ExpectFields(Make<MonoBehaviour>(), 1, after({{"m_Script", "PPtr<MonoScript>", 0}, {"m_Name", "string", 0x1}}));
    ExpectFields(Make<MeshFilter>(), 1, {{"m_GameObject", "PPtr<GameObject>", 0x41}, {"m_Mesh", "PPtr<Mesh>", 0}});
    // Names with spaces, such as "near clip plane", are stored exactly so and are as much a part
    // of the layout as the m_ names.
    ExpectFields(Make<Camera>(), 2,
                 after({{"m_ClearFlags", "unsigned int", 0},
                        {"m_BackGroundColor", "ColorRGBA", 0},
                        {"m_NormalizedViewPortRect", "Rectf", 0},
                        {"near clip plane", "float", 0},
                        {"far clip plane", "float", 0},
                        {"field of view", "float", 0},
                        {"orthographic", "bool", 0},
                        {"orthographic size", "float", 0},
                        {"m_Depth", "float", 0},
                        {"m_CullingMask", "BitField", 0},
                        {"m_RenderingPath", "int", 0},
                        {"m_TargetTexture", "PPtr<RenderTexture>", 0},
                        {"m_TargetDisplay", "int", 0},
                        {"m_TargetEye", "int", 0},
                        {"m_HDR", "bool", 0},
                        {"m_AllowMSAA", "bool", 0},
                        {"m_ForceIntoRT", "bool", 0},
                        {"m_OcclusionCulling", "bool", 0},
                        {"m_StereoConvergence", "float", 0},
                        {"m_StereoSeparation", "float", 0},
                        {"m_StereoMirrorMode", "bool", 0}}));
    ExpectFields(Make<Light>(), 8,
                 after({{"m_Type", "int", 0},
                        {"m_Color", "ColorRGBA", 0},
                        {"m_Intensity", "float", 0},
                        {"m_Range", "float", 0},
                        {"m_SpotAngle", "float", 0},
                        {"m_CookieSize", "float", 0},
                        {"m_Shadows", "ShadowSettings", 0},
                        {"m_Cookie", "PPtr<Texture>", 0},
                        {"m_DrawHalo", "bool", 0},
                        {"m_BakingOutput", "LightBakingOutput", 0},
                        {"m_Flare", "PPtr<Flare>", 0},
                        {"m_RenderMode", "int", 0},
                        {"m_CullingMask", "BitField", 0},
                        {"m_Lightmapping", "int", 0},
                        {"m_AreaSize", "Vector2f", 0},
                        {"m_BounceIntensity", "float", 0},
                        {"m_ColorTemperature", "float", 0},
                        {"m_UseColorTemperature", "bool", 0}}));
    ExpectFields(Make<MeshRenderer>(), 1,
                 {{"m_GameObject", "PPtr<GameObject>", 0x41},
                  {"m_Enabled", "bool", 0x1},
                  {"m_CastShadows", "UInt8", 0},
                  {"m_ReceiveShadows", "UInt8", 0x100},
                  {"m_MotionVectors", "UInt8", 0},
                  {"m_LightProbeUsage", "UInt8", 0},
                  {"m_ReflectionProbeUsage", "UInt8", 0},
                  {"m_LightmapIndex", "UInt16", 0x800001},
                  {"m_LightmapIndexDynamic", "UInt16", 0x800001},
                  {"m_LightmapTilingOffset", "Vector4f", 0x800001},
                  {"m_LightmapTilingOffsetDynamic", "Vector4f", 0x800001},
                  {"m_Materials", "vector", 0},
                  {"m_StaticBatchInfo", "StaticBatchInfo", 0x1},
                  {"m_StaticBatchRoot", "PPtr<Transform>", 0x1},
                  {"m_ProbeAnchor", "PPtr<Transform>", 0},
                  {"m_LightProbeVolumeOverride", "PPtr<GameObject>", 0},
                  {"m_SortingLayer", "SInt16", 0x1},
                  {"m_SortingOrder", "SInt16", 0x1},
                  {"m_AdditionalVertexStreams", "PPtr<Mesh>", 0x1}});
}

TEST_F(StoredLayoutTest, MonoScriptPadsEachStringToFourBytes)
{
    MonoScript& script = Make<MonoScript>();
    // Name lengths 1, 2, 3 and 4 leave every padding width.
    script.SetName("S");
    script.SetScriptNames("Sp", "Sam", "Abcd");
    script.SetExecutionOrder(-7);
    const std::vector<uint8_t> bytes = NativeBytes(script);
    // name 4+1+3, order 4, hash 16, class 4+2+2, namespace 4+3+1, assembly
    // 4+4, editor flag 1.
    ASSERT_EQ(bytes.size(), 8u + 4u + 16u + 8u + 8u + 8u + 1u);
    // The name takes bytes 0 to 7 (length 1, one character, three of padding), so the order starts
    // at 8 and the hash at 12.
    int32_t order = 0;
    std::memcpy(&order, &bytes[8], 4);
    EXPECT_EQ(order, -7);
    // Each text starts four bytes after its length: the class length is at 28 and its text at 32,
    // the namespace at 36 and 40, the assembly at 44 and 48. The flag at 52 is the last of 53
    // bytes, with no padding after it.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[32]), 2), "Sp");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[40]), 3), "Sam");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[48]), 4), "Abcd");
}

// Version 1 named an assembly by an identifier. The two special ones turn into fixed file names
// and also replace the stored namespace "Kept"; any other, such as "Game", becomes "Assembly -
// Game.dll" and leaves the namespace alone.
TEST_F(StoredLayoutTest, OldScriptsNameTheirAssemblyFile)
{
    const struct
    {
        const char* identifier;
        const char* assembly;
        const char* nameSpace;
    } cases[] = {
        {"Orvex Engine Special", "OrvexEngine.dll", "OrvexEngine"},
        {"Orvex Editor Special", "OrvexEditor.dll", "OrvexEditor"},
        {"Game", "Assembly - Game.dll", "Kept"},
    };
    for (const auto& c : cases)
    {
        OldScript old;
        old.name = "Mover";
        old.className = "Mover";
        old.nameSpace = "Kept";
        old.identifier = c.identifier;
        old.order = 3;
        // Stores the old form under the class name "MonoScript", so the current class meets
        // version 1 data when it reads through the matching reader.
        StoredObject data(old, "MonoScript");
        MonoScript& script = Make<MonoScript>();
        data.Read([&](TypeTreeMatchingReader& reader) { script.TransferMatchingRead(reader); });
        EXPECT_EQ(std::string(script.GetAssemblyName().c_str()), c.assembly) << c.identifier;
        EXPECT_EQ(std::string(script.GetNamespace().c_str()), c.nameSpace) << c.identifier;
        EXPECT_EQ(std::string(script.GetScriptClassName().c_str()), "Mover");
        EXPECT_EQ(script.GetExecutionOrder(), 3);
    }
}

TEST_F(StoredLayoutTest, TextAssetAndScriptManagerLayouts)
{
    ExpectFields(Make<TextAsset>(), 1,
                 {{"m_Name", "string", 0x1}, {"m_Script", "string", 0x4000001}, {"m_PathName", "string", 0x1}});
    ExpectFields(Make<MonoManager>(), 2, {{"m_Scripts", "vector", 0}, {"m_AssemblyNames", "vector", 0}});

    // Text with a zero byte and every string length keeps its bytes.
    TextAsset& text = Make<TextAsset>();
    text.SetName("Notes");
    CoreString bytes;
    // The length is given because the text holds a zero byte, at which a plain C string would end
    // after "a".
    bytes.assign("a\0b\xff", 4);
    text.SetScriptText(bytes, true);
    text.SetPathName(CoreString("Assets/Notes.txt"));
    ExpectRoundTripInEveryKind(text);
    EXPECT_EQ(text.GetText().size(), 4u);

    // Version 1: the two fixed names, then the game's own.
    OldMonoManager old;
    // The stored fixed names do not survive the read: "Old.dll" becomes the engine's file name and
    // "Editor.dll" an empty string. Both keep their places, so the game's own first assembly gets
    // index 2.
    old.assemblyNames.push_back(CoreString("Old.dll"));
    old.assemblyNames.push_back(CoreString("Editor.dll"));
    old.customDlls.push_back(CoreString("new"));
    StoredObject data(old, "MonoManager");
    MonoManager& manager = Make<MonoManager>();
    data.Read([&](TypeTreeMatchingReader& reader) { manager.TransferMatchingRead(reader); });
    ASSERT_EQ(manager.GetAssemblyCount(), 3u);
    EXPECT_STREQ(manager.GetAssemblyName(0).c_str(), "OrvexEngine.dll");
    EXPECT_STREQ(manager.GetAssemblyName(1).c_str(), "");
    EXPECT_STREQ(manager.GetAssemblyName(2).c_str(), "new");
}

TEST_F(StoredLayoutTest, ObjectsRoundTripInEveryBinaryKind)
{
    MonoScript& script = Make<MonoScript>();
    script.SetName("Spinner");
    script.SetScriptNames("Spinner", "Sample", "Assembly-CSharp.dll");
    script.SetExecutionOrder(12);
    Hash128 hash;
    // Gives the bytes 0x00, 0x11, 0x22 up to 0xFF. No two are equal, so a moved or swapped byte of
    // the hash shows.
    for (int i = 0; i < 16; ++i)
        hash.hashData.bytes[i] = uint8_t(i * 17);
    script.SetPropertiesHash(hash);
    ExpectRoundTripInEveryKind(script);

    // The script reference as another file's object (file 2, path id 5).
    MonoBehaviour& behaviour = Make<MonoBehaviour>();
    behaviour.SetScriptReference(PPtr<MonoScript>::FromInstanceID(2005));
    behaviour.SetScriptName("spin");
    ExpectRoundTripInEveryKind(behaviour);
    EXPECT_EQ(behaviour.GetScriptReference().GetInstanceID(), 2005);

    Camera& camera = Make<Camera>();
    camera.GetSettings().fieldOfView = 45.0f;
    camera.GetSettings().orthographic = true;
    // File 3, path id 7 in the numbering of ReferenceStore.
    camera.GetSettings().targetTexture = PPtr<RenderTexture>::FromInstanceID(3007);
    ExpectRoundTripInEveryKind(camera);

    Light& light = Make<Light>();
    light.GetWritableLightData().m_Type = 1;
    light.GetWritableLightData().m_Shadows.type = 2;
    light.GetWritableLightData().m_UseColorTemperature = true;
    ExpectRoundTripInEveryKind(light);

    MeshFilter& filter = Make<MeshFilter>();
    filter.SetSharedMesh(PPtr<Object>::FromInstanceID(1202));
    ExpectRoundTripInEveryKind(filter);

    MeshRenderer& renderer = Make<MeshRenderer>();
    renderer.GetSettings().materials.push_back(PPtr<Material>::FromInstanceID(4300));
    // A null material must keep its slot: it is stored as file 0, path 0 and has to come back as
    // the second of two entries.
    renderer.GetSettings().materials.push_back(PPtr<Material>());
    // Negative, to show that the 16-bit field keeps its sign through the swapped and converting
    // reads.
    renderer.GetSettings().sortingOrder = -3;
    ExpectRoundTripInEveryKind(renderer);
}

// Make calls Reset, so these are the values of an object as Reset leaves it. Changing one changes
// what new objects store for fields that nobody sets.
TEST_F(StoredLayoutTest, ResetGivesTheDocumentedDefaults)
{
    const Camera& camera = Make<Camera>();
    EXPECT_EQ(camera.GetSettings().clearFlags, 1u);
    EXPECT_FLOAT_EQ(camera.GetSettings().backGroundColor.g, 77.0f / 255.0f);
    EXPECT_FLOAT_EQ(camera.GetSettings().nearClip, 0.3f);
    EXPECT_EQ(camera.GetSettings().cullingMask.m_Bits, 0xFFFFFFFFu);
    EXPECT_EQ(camera.GetSettings().targetEye, 3);

    const Light& light = Make<Light>();
    EXPECT_EQ(light.GetLightData().m_Type, 2);
    EXPECT_FLOAT_EQ(light.GetLightData().m_Range, 10.0f);
    EXPECT_EQ(light.GetLightData().m_Lightmapping, 4);
    EXPECT_FLOAT_EQ(light.GetLightData().m_Shadows.normalBias, 0.4f);
    EXPECT_EQ(light.GetLightData().m_BakingOutput.probeOcclusionLightIndex, -1);

    const MeshRenderer& renderer = Make<MeshRenderer>();
    EXPECT_TRUE(renderer.GetEnabled());
    EXPECT_EQ(renderer.GetRecord().lightmapIndex, 0xFFFF);
    EXPECT_EQ(renderer.GetRecord().GetReflectionProbeUsage(), 1u);
}
