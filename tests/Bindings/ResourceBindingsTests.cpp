// The texture and mesh groups' calls meet hostile arguments from scripts
// (ResourceBindingsFixture.cs): sizes whose products pass 32 bits, negative
// and huge levels, indices past the ends, null and short arrays, raw
// pointers with lying sizes. Each call answers a value, null, an exception
// or a logged refusal; none reads or writes past what it was given, and a
// refused creation leaves no object behind.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Textures/Texture.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Mono/MonoTestSupport.h"

namespace
{
MonoImage* FixtureImage()
{
    static MonoImage* image = MonoTestSupport::EngineImage() != nullptr
                                  ? MonoTestSupport::OpenImage(ORVEX_RESOURCE_FIXTURE_ASSEMBLY)
                                  : nullptr;
    return image;
}

std::vector<std::string> Split(const std::string& text)
{
    std::vector<std::string> parts;
    std::stringstream in(text);
    std::string part;
    while (std::getline(in, part, '|'))
        parts.push_back(part);
    return parts;
}

int32_t CountOf(const RuntimeTypeRecord& type)
{
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(type, found);
    return int32_t(found.size());
}

// The null device, noting the rectangles read back from the active target,
// with a native handle for every texture id (0x5000 + id).
class ReadbackDevice : public NullGfxDevice
{
public:
    void* GetNativeTexturePointer(TextureID id) override { return reinterpret_cast<void*>(uintptr_t(0x5000 + id)); }
    void SetTextureParams(TextureID, int32_t, int32_t, const int32_t[3], int32_t, float, bool, int32_t,
                          int32_t) override
    {
        ++samplerSets;
    }
    bool ReadbackImage(int32_t left, int32_t bottom, int32_t width, int32_t height, uint8_t* destination,
                       int32_t destinationPitch, int32_t format) override
    {
        reads.push_back({left, bottom, width, height});
        return NullGfxDevice::ReadbackImage(left, bottom, width, height, destination, destinationPitch, format);
    }

    std::vector<std::vector<int32_t>> reads;
    int32_t samplerSets = 0;
};

class ResourceBindingsTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NE(FixtureImage(), nullptr);
        m_Previous = GetGfxDevicePointer();
        m_PreviousMain = GetMainGfxDevice();
        SetMainGfxDevice(&m_Device);
        SetGfxDeviceForCurrentThread(&m_Device);
        StartObjectModel();
        ASSERT_TRUE(InitializeScripting(MonoTestSupport::EngineImage()));
    }

    void TearDown() override
    {
        // The probes' objects go with the objects of the test.
        dynamic_array<Object*> left(kMemTempAlloc);
        Object::FindObjectsOfType(Object::GetTypeStatic(), left);
        for (Object* object : left)
            DestroyAndFreeObject(object);
        CleanupScripting();
        StopObjectModel();
        SetGfxDeviceForCurrentThread(m_Previous);
        SetMainGfxDevice(m_PreviousMain);
    }

    // The probe's outcomes, one per call of its table.
    static std::vector<std::string> Probe(const char* method)
    {
        MonoClass* probe = g_MonoFunctions.mono_class_from_name(FixtureImage(), "OrvexResourceFixture", "Probe");
        MonoMethod* found =
            probe != nullptr ? g_MonoFunctions.mono_class_get_method_from_name(probe, method, 0) : nullptr;
        EXPECT_NE(found, nullptr) << method;
        if (found == nullptr)
            return {};
        MonoObject* exception = nullptr;
        MonoObject* result = g_MonoFunctions.mono_runtime_invoke(found, nullptr, nullptr, &exception);
        EXPECT_EQ(exception, nullptr) << method;
        return Split(MonoTestSupport::Text(result));
    }

    static void ExpectOutcomes(const std::vector<std::string>& expected, const std::vector<std::string>& actual)
    {
        ASSERT_EQ(expected.size(), actual.size());
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(expected[i], actual[i]) << "call " << i;
    }

    ReadbackDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    GfxDevice* m_PreviousMain = nullptr;
};

class TextureGroupBindingsTest : public ResourceBindingsTest
{
};

class MeshGroupBindingsTest : public ResourceBindingsTest
{
};
} // namespace

TEST_F(TextureGroupBindingsTest, PixelBlocksAndLevelsOutsideTheTexture)
{
    LogCapture log;
    ExpectOutcomes(
        {
            // 65536 x 65537 and int.MaxValue x 2 pass 32 bits; a negative side
            // makes no block; a zero side an empty one.
            "null",
            "null",
            "null",
            "[0]",
            // A level past the last: the texture reports it, the array is made.
            "[16]",
            "null",
            "null",
            "ok",
            "ok",
            "ok",
            "ok",
            "ok",
            "ArgumentNullException: Value cannot be null.\nParameter name: colors",
        },
        Probe("Texture2DSizes"));
    EXPECT_EQ(log.Count("GetPixels32 failed: invalid miplevel, must be between 0 and 3"), 2);
    EXPECT_EQ(log.Count("SetPixels32 failed: array of size 16 cannot contain 65536x65536 area"), 1);
    EXPECT_EQ(log.Count("SetPixels32 failed: invalid miplevel, must be between 0 and 3"), 2);
}

TEST_F(TextureGroupBindingsTest, RawBytesCopyNoMoreThanOneImage)
{
    LogCapture log;
    ExpectOutcomes(
        {
            "ok",
            "ok",
            "OrvexException: LoadRawTextureData: not enough data provided (will result in overread).",
            // Byte 63 of the 64 given is the last pixel's alpha.
            "63",
            "ok",
            "[64]",
            "False",
            "False",
            "False",
            "False",
        },
        Probe("Texture2DRawData"));
    EXPECT_EQ(log.Count("No texture data provided to LoadRawTextureData"), 3);
}

TEST_F(TextureGroupBindingsTest, ReadPixelsTruncatesTheSourceRectangleTowardZero)
{
    EXPECT_EQ(Probe("Texture2DReadPixels"), std::vector<std::string>{"ok"});
    ASSERT_EQ(m_Device.reads.size(), 1u);
    EXPECT_EQ(m_Device.reads[0], (std::vector<int32_t>{10, 4, 63, 31}));
}

TEST_F(TextureGroupBindingsTest, SamplerSettingsAndTheNativeHandleOfATexture)
{
    const std::vector<std::string> outcomes = Probe("TextureBase");
    ASSERT_EQ(outcomes.size(), 4u);
    // Both forms name the device's handle of the texture's id.
    EXPECT_EQ(outcomes[0], "True");
    EXPECT_GE(std::stoll(outcomes[1]), 0x5000);
    EXPECT_EQ(outcomes[2], "0.0078125 0.015625 2 128 64");
    EXPECT_EQ(outcomes[3], "2 3 1 -0.5");
}

// Each setter given a new value re-applies the settings on the device;
// given the stored value, it does nothing.
TEST_F(TextureGroupBindingsTest, ASamplerSetterGivenTheStoredValueReappliesNothing)
{
    Probe("TextureSamplerNew");
    const int32_t afterNew = m_Device.samplerSets;
    Probe("TextureSamplerSame");
    EXPECT_EQ(m_Device.samplerSets, afterNew) << "the stored values again";
    EXPECT_GE(afterNew, 4) << "four new values";
}

TEST_F(TextureGroupBindingsTest, OtherTextureClassesAndRefusedCreations)
{
    const int32_t before = CountOf(Texture::GetTypeStatic());
    LogCapture log;
    ExpectOutcomes(
        {
            // 16 x 8 x 2 at level 2: 4 x 2 x 1.
            "[8]",
            "[1]",
            "[1]",
            "ok",
            "ArgumentNullException: Value cannot be null.\nParameter name: colors",
            "[1]",
            "[16]",
            "ok",
            "OrvexException: Failed to create texture because of invalid parameters.",
            "OrvexException: Failed to create texture because of invalid parameters.",
        },
        Probe("TextureClassSizes"));
    // The volume and the cube map stay; the refused two left nothing.
    EXPECT_EQ(CountOf(Texture::GetTypeStatic()), before + 2);
}

TEST_F(MeshGroupBindingsTest, ChannelArraysAndCountsFromScripts)
{
    LogCapture log;
    ExpectOutcomes(
        {
            // Channels outside 0..7 do nothing.
            "ok",
            "ok",
            // Counts past the array or below 0, and arrays of another element
            // type, are refused before a byte is read.
            "ArgumentException: The vertices array holds fewer than 4 elements of 12 bytes",
            "ArgumentException: The vertices count (-7) is negative",
            "ArgumentException: The normals array holds fewer than 4 elements of 12 bytes",
            "ok",
            "null",
            "null",
            "ArgumentException: The vertices array holds fewer than 4 elements of 12 bytes",
            "ArgumentException: The triangles array holds fewer than 6 elements of 4 bytes",
            "ArgumentException: The indices count (-2147483648) is negative",
            "4",
        },
        Probe("MeshChannels"));
}

TEST_F(MeshGroupBindingsTest, ListsShapesBuffersAndCombiningFromScripts)
{
    LogCapture log;
    ExpectOutcomes(
        {
            // The list's array holds 4: 5 and -1 are refused.
            "0",
            "0",
            "4",
            "ok",
            "ok",
            "null",
            "ArgumentNullException: Value cannot be null.\nParameter name: triangles",
            "ArgumentException: deltaVertices holds 2 elements; the mesh has 3 vertices",
            "ArgumentNullException: Value cannot be null.\nParameter name: deltaVertices",
            "ArgumentException: deltaNormals holds 4 elements; the mesh has 3 vertices",
            "IndexOutOfRangeException: Blend shape index (-1) is out of bounds (0--1)",
            "IndexOutOfRangeException: Blend shape index (2147483647) is out of bounds (0--1)",
            "OrvexException: Invalid buffer index - got -1, should be [0,1)",
            "IndexOutOfRangeException: Submesh index (-2147483648) is out of bounds (0-0)",
            "ArgumentNullException: Value cannot be null.\nParameter name: combine",
            "0",
        },
        Probe("MeshListsAndShapes"));
    EXPECT_EQ(log.Count("The list cannot hold 5 elements (its array holds 4)"), 1);
    EXPECT_EQ(log.Count("The list cannot hold -1 elements (its array holds 4)"), 1);
}
