// Prints the Shader objects of a serialized file as the player reads them:
//   shader-dump <file>
// the parsed form (properties, dependencies, sub-shaders, passes with their
// name tables, render state, tags and sub-programs with every record), the
// decoded program block's size and each of its binary entries. Without a
// graphics device the first block is decoded. A damaged shader prints the
// player's error and "error: ..." and the tool exits with 1.

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Serialization/SerializedFile/SerializedFile.h"
#include "Runtime/Serialization/Store/SerializedObjectReader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
const char kUsage[] = "usage: shader-dump <serialized file>\n";

// Running total of logged errors. It is not reset between shaders, so only the difference between
// two readings says anything about one of them.
int s_Errors = 0;

// Log listener that main installs. It tests one bit of the mode, so an entry that carries other
// mode bits as well still counts as an error.
void CountErrors(const LogEntry& entry)
{
    if (entry.mode & kLogModeError)
        ++s_Errors;
}

// Gives printf a non-null text in every case: a name that is not valid and a valid name without
// text each get their own placeholder.
const char* PropertyText(const FastPropertyName& name)
{
    if (!name.IsValid())
        return "<noninit>";
    const char* text = name.GetName();
    return text != nullptr ? text : "<builtin>";
}

// A state value can be a plain number or carry a property name. The name is added only when it is
// valid, so the output is " zTest=4" or " zTest=4(_Name)".
void PrintValue(const char* key, const SerializedShaderFloatValue& value)
{
    std::printf(" %s=%g", key, double(value.val));
    if (value.name.IsValid())
        std::printf("(%s)", PropertyText(value.name));
}

// Ends the output line, so a caller must print everything else that belongs on that line first.
void PrintTags(const SerializedTagMap& map)
{
    std::printf(" tags");
    for (const SerializedTagMap::Tag& tag : map.tags)
        std::printf(" %s=%s", tag.first.c_str(), tag.second.c_str());
    std::printf("\n");
}

void PrintNumeric(const char* indent, const char* kind, const VectorParameter& record)
{
    // The label of the last number depends on the text of `kind`: exactly "matrix" gives "rows",
    // and any other text gives "dim".
    std::printf("%s%s %s index %d array %d type %d %s %d\n", indent, kind, record.m_Name.c_str(), record.m_Index,
                record.m_ArraySize, record.m_Type, std::strcmp(kind, "matrix") == 0 ? "rows" : "dim",
                int(record.m_Dim));
}

// The first line continues the caller's; the records follow under `indent`.
void PrintSubProgram(const char* indent, const SerializedSubProgram& program)
{
    // The blob index is printed as signed, so a stored 0xFFFFFFFF shows as -1.
    std::printf("blob %d tier %d type %d keywords [", int32_t(program.m_BlobIndex), program.m_ShaderHardwareTier,
                program.m_GpuProgramType);
    // Keywords are found by testing every possible index, so the names appear in index order.
    // `first` puts the space only between names, as in "[A B]", and an empty set prints "[]".
    bool first = true;
    for (int32_t keyword = 0; keyword < kMaxShaderKeywords; ++keyword)
    {
        if (!program.m_KeywordSet.IsEnabled(keyword))
            continue;
        std::printf("%s%s", first ? "" : " ", ShaderKeywordMap::GetName(keyword));
        first = false;
    }
    std::printf("] sourcemap 0x%x channels", uint32_t(program.m_Channels.m_SourceMap));
    for (const ShaderBindChannel& channel : program.m_Channels.m_Channels)
        std::printf(" %d->%d", channel.source, channel.target);
    // The code is a byte array with no promised terminator, so the precision limits the print to
    // its size. %s also stops at a zero byte, so binary code shows only up to its first zero.
    if (!program.m_ProgramCode.empty())
        std::printf(" code \"%.*s\"", int(program.m_ProgramCode.size()),
                    reinterpret_cast<const char*>(program.m_ProgramCode.data()));
    std::printf("\n");
    char inner[64];
    // Records go two spaces deeper than the caller's indent. snprintf cuts the result at 63
    // characters, so `member` below, with 72 bytes, has room for it and two more spaces.
    std::snprintf(inner, sizeof(inner), "%s  ", indent);
    for (const VectorParameter& record : program.m_VectorParams)
        PrintNumeric(inner, "vector", record);
    for (const MatrixParameter& record : program.m_MatrixParams)
        PrintNumeric(inner, "matrix", record);
    for (const TextureParameter& record : program.m_TextureParams)
        std::printf("%stexture %s index %d sampler %d dim %d\n", inner, record.m_Name.c_str(), record.m_Index,
                    record.m_SamplerIndex, record.m_Dim);
    for (const ConstantBuffer& buffer : program.m_ConstantBuffers)
    {
        std::printf("%scbuffer %s size %d\n", inner, buffer.m_Name.c_str(), buffer.m_Size);
        char member[72];
        std::snprintf(member, sizeof(member), "%s  ", inner);
        for (const VectorParameter& record : buffer.m_VectorParams)
            PrintNumeric(member, "vector", record);
        for (const MatrixParameter& record : buffer.m_MatrixParams)
            PrintNumeric(member, "matrix", record);
    }
    for (const BufferBinding& record : program.m_ConstantBufferBindings)
        std::printf("%scbinding %s index %d\n", inner, record.m_Name.c_str(), record.m_Index);
    for (const BufferBinding& record : program.m_BufferParams)
        std::printf("%sbuffer %s index %d\n", inner, record.m_Name.c_str(), record.m_Index);
    for (const UAVParameter& record : program.m_UAVParams)
        std::printf("%suav %s index %d original %d\n", inner, record.m_Name.c_str(), record.m_Index,
                    record.m_OriginalIndex);
}

void PrintPass(uint32_t index, const SerializedPass& pass)
{
    // Indexed by program slot, so the order must follow m_Programs. If the slot count grew without
    // a new name here, the added elements would be null and reach %s.
    static const char* const kSlotNames[kSerializedProgramSlotCount] = {"slot0",        "progVertex", "progFragment",
                                                                        "progGeometry", "progHull",   "progDomain"};
    const SerializedShaderState& state = pass.m_State;
    std::printf("    pass %u type %d mask 0x%x instancing %d use \"%s\" name \"%s\" texture \"%s\"", index, pass.m_Type,
                pass.m_ProgramMask, int(pass.m_HasInstancingVariant), pass.m_UseName.c_str(), pass.m_Name.c_str(),
                pass.m_TextureName.c_str());
    PrintTags(pass.m_Tags);
    std::printf("      names");
    for (const SerializedPass::NameIndex& entry : pass.m_NameIndices)
        std::printf(" %s=%d", entry.first.c_str(), entry.second);
    std::printf("\n      state \"%s\" separate %d", state.m_Name.c_str(), int(state.rtSeparateBlend));
    // Every render target is printed, even when separate blending is off, so the output has the
    // same shape for each pass.
    for (int32_t target = 0; target < kSerializedRenderTargetCount; ++target)
    {
        const SerializedShaderRTBlendState& blend = state.rtBlend[target];
        std::printf(" rt%d[", target);
        PrintValue("src", blend.srcBlend);
        PrintValue("dst", blend.destBlend);
        PrintValue("mask", blend.colMask);
        std::printf(" ]");
    }
    PrintValue("zTest", state.zTest);
    PrintValue("zWrite", state.zWrite);
    PrintValue("culling", state.culling);
    PrintValue("stencilRef", state.stencilRef);
    std::printf(" fogMode=%d gpuProgramID=%d lod=%d lighting=%d", state.fogMode, state.gpuProgramID, state.m_LOD,
                int(state.lighting));
    PrintTags(state.m_Tags);
    // A slot without sub-programs prints nothing. The number after the slot name restarts at 0 in
    // each slot.
    for (int32_t slot = 0; slot < kSerializedProgramSlotCount; ++slot)
    {
        const dynamic_array<SerializedSubProgram>& programs = pass.m_Programs[slot].m_SubPrograms;
        for (uint32_t i = 0; i < programs.size(); ++i)
        {
            std::printf("      %s %u: ", kSlotNames[slot], i);
            PrintSubProgram("        ", programs[i]);
        }
    }
}

// The block starts with an entry count, followed by one {offset, size} pair of 32-bit words per
// entry. Offsets count from the start of the block. The table is checked as a whole and then each
// entry by itself, so one bad entry does not hide the others.
void PrintProgramBlob(const dynamic_array<uint8_t>& blob)
{
    std::printf("  program blob %u bytes\n", blob.size());
    // The count itself takes four bytes, so an empty or shorter block has nothing more to read.
    if (blob.size() < 4)
        return;
    // memcpy reads the word at any alignment, in the byte order of the host. The bounds are the
    // caller's duty: each use below follows a size check that covers it.
    auto word = [&blob](uint64_t at) -> uint32_t
    {
        uint32_t value = 0;
        std::memcpy(&value, blob.data() + at, 4);
        return value;
    };
    const uint32_t count = word(0);
    // The sum is made in 64 bits because a damaged count could wrap: 0x20000000 entries times 8 is
    // 0 in 32 bits and would pass. Three entries need 28 bytes.
    if (uint64_t(count) * 8 + 4 > blob.size())
    {
        std::printf("  entry table of %u entries runs past the blob\n", count);
        return;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        // Pair i starts at 4 + 8 * i, so entry 2 has its offset at byte 20 and its size at byte
        // 24.
        const uint32_t offset = word(4 + 8 * uint64_t(i));
        const uint32_t size = word(8 + 8 * uint64_t(i));
        // Widened for the same reason: offset 0xFFFFFFF0 plus size 0x20 would wrap to 0x10 and
        // look valid.
        if (uint64_t(offset) + size > blob.size())
        {
            std::printf("  entry %u lies outside the blob\n", i);
            continue;
        }
        const uint8_t* begin = blob.data() + offset;
        // The parser gets the entry's exact range and returns null when it cannot read it.
        // Otherwise the result belongs to this loop, which deletes it after printing under the
        // same memory label, kMemShader.
        SerializedSubProgram* entry = ParseBinarySubProgram(begin, begin + size);
        if (entry == nullptr)
        {
            std::printf("  entry %u: not a readable sub-program (%u bytes)\n", i, size);
            continue;
        }
        std::printf("  entry %u: ", i);
        PrintSubProgram("    ", *entry);
        ORVEX_DELETE(entry, kMemShader);
    }
}

// The first name, the program block and the last line come from the Shader object, the rest from
// its parsed form. The object's name and the parsed name are therefore shown separately and may
// differ.
void PrintShader(Shader& shader, int64_t pathID)
{
    std::printf("shader \"%s\" path id %" PRId64 "\n", shader.GetName(), pathID);
    const SerializedShader& form = *shader.GetParsedForm();
    std::printf("  parsed name \"%s\" fallback \"%s\" editor \"%s\" no-subshader-message %d\n", form.m_Name.c_str(),
                form.m_FallbackName.c_str(), form.m_CustomEditorName.c_str(), int(form.m_DisableNoSubshadersMessage));
    // All four default components and the texture default are printed whatever the property's
    // kind.
    for (const SerializedProperty& property : form.m_PropInfo.m_Props)
        std::printf("  property %s \"%s\" kind %d flags %u default (%g, %g, %g, %g) texture \"%s\" dim %d\n",
                    property.m_Name.c_str(), property.m_Description.c_str(), property.m_Type, property.m_Flags,
                    double(property.m_DefValue[0]), double(property.m_DefValue[1]), double(property.m_DefValue[2]),
                    double(property.m_DefValue[3]), property.m_DefTexture.m_DefaultName.c_str(),
                    property.m_DefTexture.m_TexDim);
    for (const SerializedShaderDependency& dependency : form.m_Dependencies)
        std::printf("  dependency %s -> %s\n", dependency.from.c_str(), dependency.to.c_str());
    for (uint32_t s = 0; s < form.m_SubShaders.size(); ++s)
    {
        const SerializedSubShader& subShader = form.m_SubShaders[s];
        std::printf("  subshader %u lod %d", s, subShader.m_LOD);
        PrintTags(subShader.m_Tags);
        for (uint32_t p = 0; p < subShader.m_Passes.size(); ++p)
            PrintPass(p, subShader.m_Passes[p]);
    }
    PrintProgramBlob(shader.GetProgramBlob());
    std::printf("  baked %d dependencies %u\n", int(shader.IsBaked()), shader.GetDependencies().size());
}

// Returns 0 only if the file opens, holds at least one Shader and no error is logged while its
// shaders are handled. A damaged shader sets the status to 1, but the loop goes on to the next
// one.
int Dump(const char* path)
{
    SerializedFile* file = ORVEX_NEW(SerializedFile, kMemSerialization, kMemSerialization);
    const int32_t opened = file->OpenForRead(path, nullptr, 7168, 2, 0);
    if (opened != kSerializedFileOpened)
    {
        std::fprintf(stderr, "error: %s: not a readable serialized file (%d)\n", path, opened);
        file->Release();
        return 1;
    }
    int status = 0;
    uint32_t shaders = 0;
    for (const ObjectTableEntry& entry : file->GetObjects())
    {
        // Compares type addresses, so only objects whose type is exactly Shader pass. This also
        // makes the static_cast below valid.
        if (GetTypeOfSerializedObject(*file, entry.pathID) != &Shader::GetTypeStatic())
            continue;
        ++shaders;
        // The object is produced empty, then filled from the file, then awakened. PrintShader must
        // come after all three steps.
        Shader* shader = static_cast<Shader*>(
            Object::Produce(&Shader::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // Taken before the read, so errors from reading, awakening and printing all count against
        // this shader, while those of earlier ones do not: 2 before and 3 after marks only this
        // one.
        const int before = s_Errors;
        ReadSerializedObject(*file, entry.pathID, false, false, nullptr, nullptr, *shader);
        shader->AwakeAfterLoadOnLoadingThread();
        PrintShader(*shader, entry.pathID);
        if (s_Errors != before)
        {
            std::fprintf(stderr, "error: %s: shader \"%s\" is damaged\n", path, shader->GetName());
            status = 1;
        }
        // Destroyed only after the error message has used its name, and before the next shader is
        // produced, so the loop holds one shader at a time.
        DestroyAndFreeObject(shader);
    }
    if (shaders == 0)
    {
        std::fprintf(stderr, "error: %s: no shader in the file\n", path);
        status = 1;
    }
    file->Release();
    return status;
}
} // namespace

// The exit code is Dump's 0 or 1, and stays 2 when no dump was run. The object model is started
// last and cleaned up before the async read manager.
int main(int argc, char** argv)
{
    InitializeCore();
    CreateFileSystem();
    InitializeAsyncReadManager();
    int result = 2;
    // The tests run left to right, so the object model is started only for a usable argument. Its
    // cleanup therefore belongs inside this branch.
    if (argc == 2 && std::strcmp(argv[1], "--help") != 0 && InitializeObjectModel())
    {
        // The map may already exist at this point, and the test keeps it from being initialized a
        // second time.
        if (!HasShaderPropertyNameMap())
            FastPropertyName::StaticInitialize();
        // Keyword sets of sub-programs are made in the keyword table.
        ShaderModule::StaticInitialize();
        // Installed after start-up, so only entries logged from here on are counted.
        SetLogEntryListener(&CountErrors);
        result = Dump(argv[1]);
        // Pushes the dump out before cleanup begins, so the output does not depend on how cleanup
        // ends.
        std::fflush(stdout);
        CleanupObjectModel();
    }
    else
        std::fprintf(argc == 2 ? stdout : stderr, "%s", kUsage);
    CleanupAsyncReadManager();
    return result;
}
