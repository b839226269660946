// The Shader asset: which platform block a read decodes, what a damaged block
// table does, what a write stores, and the dependency search.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/CompressionCodec.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Serialization/Transfer/TypeTreeMatchingReader.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"
#include "tests/Support/EngineFixture.h"
#include "tests/Support/LogCapture.h"
#include "tools/shaders/ShaderBaker.h"

namespace
{
using shadertest::ScopedRendererDevice;

// Keeps the shaders that a test creates and destroys them in TearDown. Tests therefore hold plain
// pointers and references and never free them, and those stay valid until the test body ends.
class ShaderAssetTest : public EngineFixture
{
protected:
    // Produces an empty shader and records it for TearDown. Without a name argument the shader
    // stays unnamed, which suits Read, where the name comes from the stored bytes.
    Shader* MakeShader(const char* name = nullptr)
    {
        Shader* shader = static_cast<Shader*>(
            Object::Produce(&Shader::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        if (name != nullptr)
            shader->SetName(name);
        m_Shaders.push_back(shader);
        return shader;
    }

    // The order matters: shaders go first, while the device they may have been built on still
    // exists, then the device, then the base fixture. A test that never called UseDevice has a
    // null m_Device, and resetting it does nothing.
    void TearDown() override
    {
        for (Shader* shader : m_Shaders)
            DestroyAndFreeObject(shader);
        m_Shaders.clear();
        m_Device.reset();
        EngineFixture::TearDown();
    }

    // A Direct3D 11 device with the usual capabilities, until the shaders are
    // destroyed.
    void UseDevice()
    {
        // The device is created before the capabilities are set. It must be in place before a
        // shader is read, because the read chooses its platform block by the running device.
        m_Device = std::make_unique<ScopedRendererDevice>(kGfxRendererD3D11, 5);
        shadertest::GiveUsualCaps();
    }
    std::unique_ptr<ScopedRendererDevice> m_Device;

    shadertest::ScopedShaderModule m_Module;

    // A shader read from `bytes` by the native reader.
    Shader& Read(const std::vector<uint8_t>& bytes)
    {
        // The fixture owns the new shader, so the returned reference outlives this call. Only the
        // read is done here; tests that need a built shader call the awake methods themselves.
        Shader* shader = MakeShader();
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        for (uint8_t byte : bytes)
            buffer.push_back(byte);
        ReadObjectFromMemory(*shader, buffer, 0);
        return *shader;
    }

    // Gives the undamaged program bytes of one platform. Tests use it both as input for baking and
    // as the expected result of decoding.
    static std::vector<uint8_t> BlobOf(uint32_t platform) { return WriteProgramBlob(MakeSampleEntries(platform)); }

    // The sample, with one block per platform (each its own program types).
    static std::vector<uint8_t> Baked(const std::vector<uint32_t>& platforms)
    {
        // The blocks keep the order of the argument, so a test can place the wanted platform first
        // or last and show whether the choice depends on its position.
        std::vector<BakedPlatform> blocks;
        for (uint32_t platform : platforms)
            blocks.push_back({platform, BlobOf(platform)});
        SerializedShader form;
        MakeSampleParsedForm(form);
        // The last argument is the baked flag. With false the shader that is read reports IsBaked
        // as false, so a test that relies on the listed dependencies alone has to call SetBaked
        // itself.
        return WriteShaderObject("Sample", form, blocks, false);
    }

    // Copies the blob into a plain vector, so that two blobs can be compared and the copy does not
    // depend on the shader.
    static std::vector<uint8_t> Blob(const Shader& shader)
    {
        return std::vector<uint8_t>(shader.GetProgramBlob().begin(), shader.GetProgramBlob().end());
    }

    // Looks for the text anywhere within a line, so a test can name just the stable part of a
    // message.
    static bool Logged(const LogCapture& log, const std::string& text)
    {
        for (const std::string& line : log.Get())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    shadertest::ScopedPropertyNames m_Names;
    std::vector<Shader*> m_Shaders;
};

TEST_F(ShaderAssetTest, RegistersAsShaderWithPersistentId48)
{
    EXPECT_STREQ(Shader::GetTypeStatic().className, "Shader");
    EXPECT_EQ(Shader::GetTypeStatic().persistentTypeID, 48);
    // The type name of the pointer is checked too, because it appears in the type tree for the
    // dependency list.
    EXPECT_STREQ(PPtr<Shader>::GetTypeString(), "PPtr<Shader>");
}

TEST_F(ShaderAssetTest, ReadDecodesTheBlockOfTheRunningDevice)
{
    struct Case
    {
        int32_t renderer;
        int32_t featureLevelClass;
        std::vector<uint32_t> platforms;
        uint32_t decoded;
        const char* error;
    };
    // Direct3D 11 at level class 2 wants platform 8. With blocks 4 and 1 it logs an error and
    // still decodes 4; with 4 and 8 it takes 8 silently. Direct3D 12 gets 4 although 1 is listed
    // first, so position alone does not decide.
    const Case cases[] = {
        {kGfxRendererD3D11, 5, {4, 1}, 4, nullptr},
        {kGfxRendererD3D11, 2, {4, 1}, 4, "Desired shader compiler platform 8 is not available in shader blob"},
        {kGfxRendererD3D11, 2, {4, 8}, 8, nullptr},
        {kGfxRendererD3D9, 0, {4, 1}, 1, nullptr},
        {kGfxRendererD3D12, 0, {1, 4}, 4, nullptr},
        {kGfxRendererNull, 0, {1, 4}, 1, nullptr},
        {kGfxRendererVulkan, 0, {4, 1}, 4, "Desired shader compiler platform 18 is not available in shader blob"},
    };
    for (const Case& c : cases)
    {
        // Device and log capture are made anew for each case, so neither the renderer nor a
        // message from one row reaches the next.
        ScopedRendererDevice device(c.renderer, c.featureLevelClass);
        LogCapture log;
        const Shader& shader = Read(Baked(c.platforms));
        EXPECT_EQ(Blob(shader), BlobOf(c.decoded)) << "renderer " << c.renderer << " level " << c.featureLevelClass;
        // The message in the second branch reads the first log line. That is evaluated only when
        // the check fails, which means that the log has at least one line.
        if (c.error != nullptr)
            EXPECT_TRUE(Logged(log, c.error)) << c.error;
        else
            EXPECT_TRUE(log.Get().empty()) << "renderer " << c.renderer << ": " << log.Get()[0];
        // The parsed form does not depend on the platform, so it has to be there even in the cases
        // that log an error.
        EXPECT_EQ(shader.GetParsedForm()->m_SubShaders.size(), 1u);
    }
}

TEST_F(ShaderAssetTest, EmptyPlatformsKeepAnEmptyBlobAndTheRestOfTheAsset)
{
    SerializedShader form;
    MakeSampleParsedForm(form);
    LogCapture log;
    // Default tables list no platform at all. This is a valid shader without programs, so nothing
    // is logged, and the name and the baked flag are still read.
    const Shader& shader = Read(WriteShaderObject("Bare", form, BakedBlockTables(), true));
    EXPECT_TRUE(shader.GetProgramBlob().empty());
    EXPECT_TRUE(shader.IsBaked());
    EXPECT_STREQ(shader.GetName(), "Bare");
    EXPECT_TRUE(log.Get().empty());
}

// A damaged table never decodes past the blob: the shader is named in the
// error and keeps no program blob.
TEST_F(ShaderAssetTest, DamagedBlockTablesLeaveAnEmptyBlobAndNameTheShader)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough, because the lambdas below capture nothing and
        // convert to it.
        void (*damage)(BakedBlockTables&);
        const char* error;
    };
    // The expected texts separate three kinds of damage: a range outside the blob, lengths that
    // cannot be decoded, and data that does not yield exactly the stated length. With offset
    // 0xFFFFFFF0, adding a length above 15 in 32 bits would wrap to a small number and seem to
    // fit, so this row needs a check that does not wrap.
    const Case cases[] = {
        {"offset past the blob", [](BakedBlockTables& t) { t.offsets[0] = uint32_t(t.compressedBlob.size()); },
         "lies outside"},
        {"offset + length wraps 32 bits", [](BakedBlockTables& t) { t.offsets[0] = 0xFFFFFFF0u; }, "lies outside"},
        {"compressed length past the blob", [](BakedBlockTables& t) { t.compressedLengths[0] += 1; }, "lies outside"},
        {"decoded length beyond LZ4", [](BakedBlockTables& t) { t.decompressedLengths[0] = 0x7FFFFFFFu; },
         "cannot decode"},
        {"decoded length one short", [](BakedBlockTables& t) { t.decompressedLengths[0] -= 1; }, "does not decode"},
        {"decoded length one long", [](BakedBlockTables& t) { t.decompressedLengths[0] += 1; }, "does not decode"},
        {"compressed length zero", [](BakedBlockTables& t) { t.compressedLengths[0] = 0; }, "cannot decode"},
        {"compressed length one short", [](BakedBlockTables& t) { t.compressedLengths[0] -= 1; }, "does not decode"},
        {"offsets shorter than platforms", [](BakedBlockTables& t) { t.offsets.clear(); }, "do not describe"},
        {"lengths shorter than platforms", [](BakedBlockTables& t) { t.compressedLengths.clear(); }, "do not describe"},
    };
    for (const Case& c : cases)
    {
        // A single block fills the whole compressed blob. Raising its compressed length by just 1
        // therefore already reaches past the end.
        BakedBlockTables tables = CompressPlatforms({{4, BlobOf(4)}});
        c.damage(tables);
        SerializedShader form;
        LogCapture log;
        const Shader& shader = Read(WriteShaderObject("Broken/Lit", form, tables, false));
        // Even a decoded length that is one byte off must leave nothing behind: a partly decoded
        // blob is not kept.
        EXPECT_TRUE(shader.GetProgramBlob().empty()) << c.what;
        EXPECT_TRUE(Logged(log, "Shader 'Broken/Lit' is damaged")) << c.what;
        EXPECT_TRUE(Logged(log, c.error)) << c.what;
    }
}

TEST_F(ShaderAssetTest, ABlockOfLengthZeroDecodesToNothingSilently)
{
    // Here the stated decoded length is 0, so there is nothing to decode and no error. A
    // compressed length of zero for a block with content, as in the damaged tables, is an error.
    BakedBlockTables tables = CompressPlatforms({{4, {}}});
    SerializedShader form;
    LogCapture log;
    const Shader& shader = Read(WriteShaderObject("Empty", form, tables, false));
    EXPECT_TRUE(shader.GetProgramBlob().empty());
    EXPECT_TRUE(log.Get().empty());
}

TEST_F(ShaderAssetTest, ACutAssetIsReportedUnderItsName)
{
    const std::vector<uint8_t> whole = Baked({4});
    // One cut falls in the middle and one 40 bytes before the end. In both cases the name has
    // already been read, so the error can give it, and a cut near the end is reported just as an
    // early one is.
    for (size_t cut : {whole.size() / 2, whole.size() - 40})
    {
        LogCapture log;
        const Shader& shader = Read(std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)));
        EXPECT_TRUE(shader.GetProgramBlob().empty()) << cut;
        EXPECT_TRUE(Logged(log, "Shader 'Sample' is damaged")) << cut;
    }
}

TEST_F(ShaderAssetTest, AWriteStoresNoProgramsAndMarksTheShaderBaked)
{
    // The source has programs and is not baked, so both differences in the written copy come from
    // the write.
    Shader& read = Read(Baked({4, 1}));
    ASSERT_FALSE(read.GetProgramBlob().empty());
    ASSERT_FALSE(read.IsBaked());
    dynamic_array<uint8_t> written(kMemTempAlloc);
    WriteObjectToMemory(written, read, 0);

    // Reads the written bytes back into a second shader, which leaves the first one available for
    // comparison.
    const Shader& again = Read(std::vector<uint8_t>(written.begin(), written.end()));
    EXPECT_TRUE(again.GetProgramBlob().empty());
    EXPECT_TRUE(again.IsBaked());
    EXPECT_FALSE(read.IsBaked()) << "the written shader itself is unchanged";
    ASSERT_EQ(again.GetParsedForm()->m_SubShaders.size(), 1u);
    const SerializedPass& pass = again.GetParsedForm()->m_SubShaders[0].m_Passes[0];
    // Keywords and texture names are stored as indices into the pass's name table. Finding them
    // resolved shows that the table was rebuilt and stored along with the parsed form.
    EXPECT_TRUE(pass.m_Programs[1].m_SubPrograms[1].m_KeywordSet.IsEnabled(kKeywordFogExp));
    EXPECT_EQ(pass.m_Programs[2].m_SubPrograms[0].m_TextureParams[0].m_Name, "_MainTex");

    // Builds the expected bytes independently: the same form, empty block tables and the baked
    // flag set. The comparison is byte for byte, so an extra or reordered field would show here.
    const std::vector<uint8_t> bare = WriteShaderObject("Sample", *read.GetParsedForm(), BakedBlockTables(), true);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), bare);
}

// The class's own tree describes exactly the bytes the binary kinds move: a
// converting read led by it gives the shader the binary read gives.
TEST_F(ShaderAssetTest, TheConvertingReaderLedByTheClassTreeReadsWhatTheBinaryReaderReads)
{
    const std::vector<uint8_t> stored = Baked({4});
    Shader& binary = Read(stored);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(binary, tree, 0);
    // In a path, Array.data steps from a list to its element type, so this walks from the shader
    // through its subshaders to one pass.
    const TypeTreeIterator pass = tree.Root().FindByPath("m_ParsedForm.m_SubShaders.Array.data.m_Passes.Array.data");
    ASSERT_FALSE(pass.IsNull());
    ASSERT_FALSE(pass.FindByPath("m_State").IsNull());
    // Version 2 is the form with blend states per target; a read has to tell it from the version 1
    // form, which has a single state.
    EXPECT_EQ(pass.FindByPath("m_State").GetNode().m_Version, 2);
    const TypeTreeIterator subProgram = pass.FindByPath("progVertex.m_SubPrograms.Array.data");
    ASSERT_FALSE(subProgram.IsNull());
    EXPECT_EQ(subProgram.GetNode().m_Version, 2);
    ASSERT_FALSE(tree.Root().FindByPath("m_Dependencies.Array.data").IsNull());
    EXPECT_STREQ(tree.Root().FindByPath("m_Dependencies.Array.data").GetTypeName(), "PPtr<Shader>");

    Shader* converted = MakeShader();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    for (uint8_t byte : stored)
        bytes.push_back(byte);
    // The reader works through the cursor, and the cursor through this backend over the bytes, so
    // the three objects must live until the transfer is done.
    MemoryCacheReader backend(bytes);
    BufferedFileReader cursor;
    cursor.InitRead(backend, 0, bytes.size());
    {
        TypeTreeMatchingReader reader(tree.Root(), cursor, 0, bytes.size(), 0, kMemTempAlloc);
        // Calls the converting read on the object directly. The tree stands in for the one that
        // would be stored with the data, and both shaders start from the same bytes.
        converted->TransferMatchingRead(reader);
    }
    // The blobs are compared on their own because a write stores no programs. The comparison of
    // written bytes below would not notice a difference in them.
    EXPECT_EQ(Blob(*converted), Blob(binary));
    dynamic_array<uint8_t> fromBinary(kMemTempAlloc), fromConverted(kMemTempAlloc);
    WriteObjectToMemory(fromBinary, binary, 0);
    WriteObjectToMemory(fromConverted, *converted, 0);
    EXPECT_EQ(std::vector<uint8_t>(fromConverted.begin(), fromConverted.end()),
              std::vector<uint8_t>(fromBinary.begin(), fromBinary.end()));
}

TEST_F(ShaderAssetTest, AReadShaderIsBuiltOnceAtAwakeAndDropsItsParsedFormAndBlob)
{
    // The device comes before the read: at level class 5 Direct3D 11 takes block 4, the one baked
    // here.
    UseDevice();
    Shader& shader = Read(Baked({4}));
    // The read alone requests no build. The awake on the loading thread sets the request, and
    // AwakeAfterLoad carries it out, so the two have to run in this order.
    EXPECT_FALSE(shader.NeedsBuild());
    shader.AwakeAfterLoadOnLoadingThread();
    EXPECT_TRUE(shader.NeedsBuild());
    EXPECT_NE(shader.GetParsedForm(), nullptr);
    // Console output is collected during the build, so that it can be shown if no runtime shader
    // results.
    testing::internal::CaptureStdout();
    shader.AwakeAfterLoad(0);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(shader.NeedsBuild());
    // The build consumes its input. After this point the parsed form is null and the blob empty,
    // so callers must use the runtime shader.
    EXPECT_EQ(shader.GetParsedForm(), nullptr);
    EXPECT_TRUE(shader.GetProgramBlob().empty());
    ASSERT_NE(shader.GetRuntimeShader(), nullptr) << console;
    EXPECT_TRUE(shader.IsSupported());
    const RuntimeShader* built = shader.GetRuntimeShader();
    // A second awake has no parsed form left to build from, so it must keep the existing runtime
    // shader; the same pointer proves it.
    shader.AwakeAfterLoad(0);
    EXPECT_EQ(shader.GetRuntimeShader(), built) << "a built shader is not built again";
}

namespace
{
// The lookup is installed as a plain function pointer and cannot carry state, so the call count
// and the answer are kept in these variables. A test sets both before it uses them.
int s_Lookups = 0;
Shader* s_LookupResult = nullptr;
// Ignores the requested name and returns the preset shader, so the tests control the outcome and
// can count the calls.
Shader* CountingLookup(const char*)
{
    ++s_Lookups;
    return s_LookupResult;
}
} // namespace

TEST_F(ShaderAssetTest, BakedDependenciesComeFromTheListAloneAndUnbakedOnesAreAppendedOnce)
{
    Shader* legacy = MakeShader("Legacy Shaders/Diffuse");
    Shader* other = MakeShader("Other");
    dynamic_array<PPtr<Shader>> listed(kMemTempAlloc);
    // A null pointer and an ID that belongs to no object come first in the list. The search has to
    // pass over both to reach the two real shaders.
    listed.push_back(PPtr<Shader>());
    listed.push_back(PPtr<Shader>::FromInstanceID(-12345));
    listed.push_back(PPtr<Shader>(legacy));
    listed.push_back(PPtr<Shader>(other));
    s_Lookups = 0;
    s_LookupResult = other;
    SetShaderLookupByName(&CountingLookup);

    EXPECT_EQ(FindShaderForDependency("Other", listed, true), other);
    // No listed shader is called Diffuse. The match comes through the rename to Legacy
    // Shaders/Diffuse.
    EXPECT_EQ(FindShaderForDependency("Diffuse", listed, true), legacy) << "the legacy rename counts";
    EXPECT_EQ(FindShaderForDependency("Missing", listed, true), nullptr);
    // With the baked argument true the lookup is not called, not even for the missing name.
    EXPECT_EQ(s_Lookups, 0);

    dynamic_array<PPtr<Shader>> found(kMemTempAlloc);
    EXPECT_EQ(FindShaderForDependency("Other", found, false), other);
    EXPECT_EQ(FindShaderForDependency("Other", found, false), other);
    // Both unbaked searches go to the lookup, but the second finds the shader already in the list
    // and does not append it again.
    EXPECT_EQ(s_Lookups, 2);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].GetInstanceID(), other->GetInstanceID());

    s_LookupResult = nullptr;
    // A failed lookup returns null and must not add an empty entry to the list.
    EXPECT_EQ(FindShaderForDependency("Gone", found, false), nullptr);
    EXPECT_EQ(found.size(), 1u);
    // The lookup is global state, so it is removed before other tests run.
    SetShaderLookupByName(nullptr);
}

TEST_F(ShaderAssetTest, GetDependencyFollowsTheNamedRole)
{
    Shader* base = MakeShader("Orvex/Sample Base");
    Shader& shader = Read(Baked({4}));
    shader.GetDependencies().push_back(PPtr<Shader>(base));
    // The sample was stored as not baked. Setting the flag makes the search use the dependency
    // list pushed above, without a lookup by name.
    shader.SetBaked(true);
    // The role is not a shader name: the parsed form maps BaseMapShader to Orvex/Sample Base, and
    // that name is then searched for among the dependencies. An unknown role gives null.
    EXPECT_EQ(shader.GetDependency("BaseMapShader"), base);
    EXPECT_EQ(shader.GetDependency("NoSuchRole"), nullptr);
}

// A loaded shader is built at its awake, which drops the parsed form: the
// roles still answer from the built form.
TEST_F(ShaderAssetTest, GetDependencyStillFollowsTheRoleOnceTheShaderIsBuilt)
{
    UseDevice();
    Shader* base = MakeShader("Orvex/Sample Base");
    Shader& shader = Read(Baked({4}));
    shader.GetDependencies().push_back(PPtr<Shader>(base));
    // The dependency and the flag are set before the awake calls, as they would be on a fully
    // loaded shader.
    shader.SetBaked(true);
    shader.AwakeAfterLoadOnLoadingThread();
    testing::internal::CaptureStdout();
    shader.AwakeAfterLoad(0);
    const std::string console = testing::internal::GetCapturedStdout();
    // Confirms that the parsed form is gone, so the answers below cannot come from it.
    ASSERT_EQ(shader.GetParsedForm(), nullptr);
    ASSERT_NE(shader.GetRuntimeShader(), nullptr) << console;
    EXPECT_EQ(shader.GetDependency("BaseMapShader"), base);
    EXPECT_EQ(shader.GetDependency("NoSuchRole"), nullptr);
}

TEST(ShaderLegacyRename, OldBuiltinNamesMapToTheirCurrentNames)
{
    EXPECT_STREQ(FindLegacyShaderRename("Transparent/Cutout/Soft Edge Unlit"),
                 "Legacy Shaders/Transparent/Cutout/Soft Edge Unlit");
    // The leading space is part of the old name and matches as it stands.
    EXPECT_STREQ(FindLegacyShaderRename(" Diffuse"), "Legacy Shaders/Diffuse");
    // A rename can replace the whole name; it is not just a matter of adding the Legacy Shaders
    // prefix.
    EXPECT_STREQ(FindLegacyShaderRename("RenderFX/Skybox"), "Skybox/6 Sided");
    EXPECT_EQ(FindLegacyShaderRename("diffuse"), nullptr) << "names compare exactly";
    // A name that is already current has no rename, and the answer is null and not the name
    // itself, so callers must check before using it.
    EXPECT_EQ(FindLegacyShaderRename("Legacy Shaders/Diffuse"), nullptr);
}
} // namespace
