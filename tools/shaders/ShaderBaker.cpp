/*
 * Bakes shader objects, and files holding them, for tests and tools, without a shader compiler. A
 * parsed form (properties, sub-shaders, passes and their program records) is built in memory, and
 * a blob of program entries is written for each platform; the two are joined by the blob index in
 * each record, so the order in which entries are written must match the order in which records are
 * numbered. The platforms' blobs are then compressed into parallel tables, the object is streamed
 * field by field, and SerializedFileWriter wraps the object bytes with the Shader type tree. The
 * built-in shaders share a few form helpers that set pass state and vertex channels, and differ
 * mostly in names, keywords and blending. ReadShaderObjectTables goes the other way, as far as the
 * tables.
 */
#include "tools/shaders/ShaderBaker.h"

#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Utilities/CompressionCodec.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "Runtime/Shaders/Shader.h"
#include "tools/serialized/SerializedFileWriter.h"

namespace
{
// Appends a value low byte first whatever the host's byte order, so 12 becomes 0C 00 00 00. Signed
// fields are cast by the callers, which stores a negative number as its two's complement.
void Word(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

// A string is its byte count, its bytes and zeros up to the next multiple of four. "FOG_EXP" takes
// 4 + 7 = 11 bytes and one zero; an empty string is the four count bytes alone.
void Text(std::vector<uint8_t>& out, const std::string& text)
{
    Word(out, uint32_t(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    // The padding is measured on the whole buffer, not on this string, so it is right only when
    // the buffer itself began at an aligned place. WriteBinaryEntry ensures that by starting each
    // entry in an empty vector.
    while (out.size() % 4 != 0)
        out.push_back(0);
}

// Gives the LZ4 form of the bytes, or an empty vector when the codec reports failure.
// CompressPlatforms does not tell the two apart: a failed block goes into the tables with a
// compressed length of 0.
std::vector<uint8_t> Compress(const std::vector<uint8_t>& bytes)
{
    Compressor* codec = CreateCompressor(kCompressionLz4, kMemTempAlloc);
    std::vector<uint8_t> out(codec->GetMaxCompressedSize(bytes.size()) + 1);
    // The size goes in as the room available and comes back as the bytes written, which is what
    // the resize below cuts the buffer to.
    size_t size = out.size();
    if (!codec->Compress(bytes.data(), bytes.size(), out.data(), &size))
        size = 0;
    DestroyCodec(codec, kMemTempAlloc);
    out.resize(size);
    return out;
}

template<class Record>
void Name(Record& record, const char* name)
{
    record.m_Name = name;
}

// The colour property "_Color", white by default.
void AddColorProperty(SerializedShader& form, const char* description)
{
    SerializedProperty& color = form.m_PropInfo.m_Props.emplace_back();
    Name(color, "_Color");
    color.m_Description = description;
    color.m_Type = kSerializedPropertyColor;
    for (float& value : color.m_DefValue)
        value = 1.0f;
}

// Program types of the sample's stages per platform: Direct3D 9 vertex and
// pixel shader model 3.0, Direct3D 11 from 10.0 otherwise.
int32_t SampleProgramType(uint32_t platform, bool vertex)
{
    if (platform == kShaderCompPlatformD3D9)
        return vertex ? 10 : 12;
    if (platform == kShaderCompPlatformD3D11_9x)
        return vertex ? 13 : 14;
    // Platforms not named above get this pair too. The Direct3D 11 pair also marks the baker's own
    // records in a form: AddExternalRecords and MakeBuiltinProgramBlob find them by comparing with
    // it, so a change here changes what those two select.
    return vertex ? 15 : 17;
}

// Adds the records of one stage: a variant without keywords, then one with FOG_EXP, at consecutive
// blob indices. MakeSampleEntries has to write its entries in the same order.
void AddSampleProgram(SerializedProgram& program, bool vertex, uint32_t firstBlobIndex)
{
    for (uint32_t variant = 0; variant < 2; ++variant)
    {
        SerializedSubProgram& record = program.m_SubPrograms.emplace_back();
        record.m_BlobIndex = firstBlobIndex + variant;
        // The record holds the Direct3D 11 type whatever platforms are baked; the entry in a
        // platform's blob carries that platform's own type.
        record.m_GpuProgramType = SampleProgramType(kShaderCompPlatformD3D11, vertex);
        if (variant == 1)
            record.AddKeyword("FOG_EXP");
        if (vertex)
        {
            // Position goes to input location 0 and the first texture coordinate to location 2 (12
            // is location 0, so 14 is 2). MakeSampleEntries repeats both pairs in the vertex
            // entries, and the two places must agree.
            record.m_Channels.Bind(0, 12);
            record.m_Channels.Bind(3, 14);
            record.AddMatrixParam("orvex_ObjectToWorld", 0, 0, 0, 4);
            record.AddConstantBufferBinding("OrvexPerDraw", 0);
        }
        // "_Color" is added before the constant buffer and "_MainTex_ST" after it. This mirrors
        // the entries, where the first sits in the unnamed group and the second in
        // "OrvexPerMaterial" at 16, filling the 32 bytes with its four floats.
        record.AddVectorParam("_Color", 0, 0, 0, 4);
        record.AddConstantBuffer("OrvexPerMaterial", 32);
        record.AddVectorParam("_MainTex_ST", 16, 0, 0, 4);
        if (!vertex)
            record.AddTextureParam("_MainTex", 0, 0, 2);
        record.AddConstantBufferBinding("OrvexPerMaterial", 1);
    }
}
} // namespace

// Writes one program entry as a plain run of words and padded strings, with a count ahead of each
// list. Nothing in the stream names a field, so a reader has to take them in exactly this order.
// The size comes out as a multiple of four, which keeps the following entry in a blob aligned.
std::vector<uint8_t> WriteBinaryEntry(const BakedEntry& entry)
{
    std::vector<uint8_t> out;
    Word(out, kBinarySubProgramMagic);
    Word(out, uint32_t(entry.programType));
    // Four words that are zero in each entry; a reader still has to step over these 16 bytes to
    // reach the keyword count.
    for (int i = 0; i < 4; ++i)
        Word(out, 0);
    Word(out, uint32_t(entry.keywords.size()));
    for (const std::string& keyword : entry.keywords)
        Text(out, keyword);
    // The program goes through the same path as a name: the stored length is the true byte count,
    // without the padding, and zero bytes inside the code are kept.
    Text(out, entry.code);
    Word(out, uint32_t(entry.sourceMap));
    Word(out, uint32_t(entry.channels.size()));
    for (const auto& channel : entry.channels)
    {
        Word(out, uint32_t(channel.first));
        Word(out, uint32_t(channel.second));
    }
    Word(out, uint32_t(entry.groups.size()));
    for (const BakedEntryGroup& group : entry.groups)
    {
        Text(out, group.name);
        Word(out, uint32_t(group.size));
        Word(out, uint32_t(group.parameters.size()));
        for (const BakedEntryParameter& parameter : group.parameters)
        {
            Text(out, parameter.name);
            Word(out, uint32_t(parameter.type));
            Word(out, uint32_t(parameter.rows));
            Word(out, uint32_t(parameter.columns));
            // The flag takes a whole word like its neighbours, so a parameter is its padded name
            // and six words.
            Word(out, uint32_t(parameter.isMatrix));
            Word(out, uint32_t(parameter.arraySize));
            Word(out, uint32_t(parameter.index));
        }
    }
    Word(out, uint32_t(entry.bindings.size()));
    for (const BakedEntryBinding& binding : entry.bindings)
    {
        Text(out, binding.name);
        Word(out, uint32_t(binding.kind));
        Word(out, uint32_t(binding.index));
        Word(out, binding.extra);
    }
    return out;
}

// Joins entries into one blob: the entry count, an offset and a size for each, then the entries
// back to back. A record's m_BlobIndex is a position in this directory, so reordering the entries
// breaks the records. An empty list gives just the zero count.
std::vector<uint8_t> WriteProgramBlob(const std::vector<std::vector<uint8_t>>& entries)
{
    std::vector<uint8_t> out;
    Word(out, uint32_t(entries.size()));
    // Offsets count from the start of the blob and so include the directory. With four entries the
    // first lies at 4 + 8 * 4 = 36; if it is 100 bytes long, the second lies at 136.
    uint32_t offset = uint32_t(4 + 8 * entries.size());
    for (const std::vector<uint8_t>& entry : entries)
    {
        Word(out, offset);
        Word(out, uint32_t(entry.size()));
        offset += uint32_t(entry.size());
    }
    for (const std::vector<uint8_t>& entry : entries)
        out.insert(out.end(), entry.begin(), entry.end());
    return out;
}

// Fills an empty form with a small lit shader that touches many kinds of field: three property
// types, a dependency, tags, a blend factor taken by name, a normal pass with two variants per
// stage and a grab pass. Its records expect the blob order of MakeSampleEntries.
void MakeSampleParsedForm(SerializedShader& form)
{
    form.m_Name = "Orvex/Sample Lit";
    form.m_FallbackName = "Legacy Shaders/Diffuse";
    SerializedShaderDependency& dependency = form.m_Dependencies.emplace_back();
    dependency.from = "BaseMapShader";
    dependency.to = "Orvex/Sample Base";

    AddColorProperty(form, "Main Color");
    SerializedProperty& texture = form.m_PropInfo.m_Props.emplace_back();
    Name(texture, "_MainTex");
    texture.m_Description = "Base (RGB)";
    texture.m_Type = kSerializedPropertyTexture;
    texture.m_DefTexture.m_DefaultName = "white";
    texture.m_DefTexture.m_TexDim = 2;
    SerializedProperty& gloss = form.m_PropInfo.m_Props.emplace_back();
    Name(gloss, "_Glossiness");
    gloss.m_Description = "Smoothness";
    gloss.m_Attributes.emplace_back("Range");
    gloss.m_Type = kSerializedPropertyRange;
    gloss.m_Flags = kSerializedPropertyFlagGamma;
    gloss.m_DefValue[0] = 0.5f;

    SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
    subShader.m_Tags.Set("RenderType", "Opaque");
    subShader.m_LOD = 200;

    SerializedPass& pass = subShader.m_Passes.emplace_back();
    pass.m_Type = kPassTypeNormal;
    pass.m_State.m_Name = "FORWARD";
    pass.m_State.m_Tags.Set("LightMode", "ForwardBase");
    pass.m_State.rtBlend[0].srcBlend.name.Init("_SrcBlend");
    // The same three values that SetOpaqueState gives: depth written, tested less or equal, back
    // faces culled.
    pass.m_State.zWrite.val = 1.0f;
    pass.m_State.zTest.val = 4.0f;
    pass.m_State.culling.val = 2.0f;
    pass.m_State.gpuProgramID = 7;
    pass.m_State.m_LOD = 200;
    // Bit n stands for m_Programs[n], with the vertex program at 1 and the fragment program at 2,
    // so the mask is 6. It has to match the two lists filled below.
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    // Vertex variants take entries 0 and 1, pixel variants 2 and 3. This is grouped by stage,
    // unlike the built-in passes, where the two stages of a variant are neighbours.
    AddSampleProgram(pass.m_Programs[1], true, 0);
    AddSampleProgram(pass.m_Programs[2], false, 2);

    // The grab pass has no program records, so it needs no entries in the blob.
    SerializedPass& grab = subShader.m_Passes.emplace_back();
    grab.m_Type = kPassTypeGrab;
    grab.m_Name = "GRAB";
    grab.m_TextureName = "_GrabTexture";
    grab.m_Tags.Set("LightMode", "Always");
}

// Writes the four entries the sample form refers to, with the stage outside and the variant
// inside: vertex, vertex with fog, pixel, pixel with fog. Entry stage * 2 + variant is thus the
// blob index AddSampleProgram stored; the pixel program with FOG_EXP is 1 * 2 + 1 = 3.
std::vector<std::vector<uint8_t>> MakeSampleEntries(uint32_t platform)
{
    std::vector<std::vector<uint8_t>> entries;
    for (int stage = 0; stage < 2; ++stage)
    {
        const bool vertex = stage == 0;
        for (int variant = 0; variant < 2; ++variant)
        {
            BakedEntry entry;
            entry.programType = SampleProgramType(platform, vertex);
            entry.code = vertex ? "vs" : "ps";
            if (variant == 1)
            {
                entry.keywords.push_back("FOG_EXP");
                entry.code += ":FOG_EXP";
            }
            BakedEntryGroup top;
            top.parameters.push_back({"_Color", 0, 1, 4, false, 0, 0});
            if (vertex)
            {
                top.parameters.push_back({"orvex_ObjectToWorld", 0, 4, 4, true, 0, 0});
                // One bit per channel source: 0x9 is bits 0 and 3, the sources of the two pairs on
                // the next line. Change the map and the pairs together.
                entry.sourceMap = 0x9;
                entry.channels = {{0, 12}, {3, 14}};
            }
            entry.groups.push_back(top);
            BakedEntryGroup material;
            material.name = "OrvexPerMaterial";
            material.size = 32;
            // The closing 16 is the place AddSampleProgram records for this vector in the same
            // buffer.
            material.parameters.push_back({"_MainTex_ST", 0, 1, 4, false, 0, 16});
            entry.groups.push_back(material);
            if (!vertex)
                entry.bindings.push_back({"_MainTex", 0, 0, 2});
            entry.bindings.push_back({"OrvexPerMaterial", 1, 1, 0});
            entries.push_back(WriteBinaryEntry(entry));
        }
    }
    return entries;
}

// Compresses each platform's blob on its own and lays the blocks end to end, so one platform can
// be unpacked without the others. The four tables run in parallel: row i of each belongs to the
// i-th platform given. Blocks of 300 and 200 bytes give offsets 0 and 300 and a blob of 500.
BakedBlockTables CompressPlatforms(const std::vector<BakedPlatform>& platforms)
{
    BakedBlockTables tables;
    for (const BakedPlatform& platform : platforms)
    {
        const std::vector<uint8_t> block = Compress(platform.programBlob);
        tables.platforms.push_back(platform.platform);
        // The offset is the size of the joined blob so far, so it must be taken before this block
        // is appended.
        tables.offsets.push_back(uint32_t(tables.compressedBlob.size()));
        tables.compressedLengths.push_back(uint32_t(block.size()));
        tables.decompressedLengths.push_back(uint32_t(platform.programBlob.size()));
        tables.compressedBlob.insert(tables.compressedBlob.end(), block.begin(), block.end());
    }
    return tables;
}

namespace
{
// Copies a vector into an engine array, the container the stream transfers below are given for the
// tables.
template<class T>
dynamic_array<T> ToArray(const std::vector<T>& values)
{
    dynamic_array<T> array(kMemTempAlloc);
    for (const T& value : values)
        array.push_back(value);
    return array;
}
} // namespace

// Streams one shader object in the field order that ReadShaderObjectTables reads back; move a
// field here and the reader must follow. The tables are taken ready made, so a caller can pass
// ones that CompressPlatforms did not build.
std::vector<uint8_t> WriteShaderObject(const char* name, SerializedShader& form, const BakedBlockTables& tables,
                                       bool baked, const std::vector<int64_t>& localDependencies)
{
    dynamic_array<uint32_t> platforms = ToArray(tables.platforms);
    dynamic_array<uint32_t> offsets = ToArray(tables.offsets);
    dynamic_array<uint32_t> compressedLengths = ToArray(tables.compressedLengths);
    dynamic_array<uint32_t> decompressedLengths = ToArray(tables.decompressedLengths);
    dynamic_array<uint8_t> blob = ToArray(tables.compressedBlob);

    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter backend(buffer);
    BinaryStreamWriter writer;
    BufferedFileWriter& cursor = writer.Init(0);
    cursor.InitWrite(backend);
    CoreString objectName(name, kMemTempAlloc);
    writer.Transfer(objectName, "m_Name");
    writer.Transfer(form, "m_ParsedForm");
    writer.Transfer(platforms, "platforms");
    writer.Transfer(offsets, "offsets");
    writer.Transfer(compressedLengths, "compressedLengths");
    writer.Transfer(decompressedLengths, "decompressedLengths");
    writer.Transfer(blob, "compressedBlob");
    // The blob may have any length, so the position is aligned before the dependency count.
    writer.Align();
    // The dependency list as a file stores its references: (file id 0, path
    // id) each.
    int32_t count = int32_t(localDependencies.size());
    // The list is written by hand as a count and then pairs of a 32-bit file id and a 64-bit path
    // id. A single dependency on object 68 gives 1, 0, 68; an empty list is just the count 0.
    writer.Transfer(count, "size");
    for (int64_t pathID : localDependencies)
    {
        int32_t fileID = 0;
        writer.Transfer(fileID, "m_FileID");
        writer.Transfer(pathID, "m_PathID");
    }
    writer.Transfer(baked, "m_ShaderIsBaked");
    writer.Align();
    // The cursor is finished before the buffer is copied, since bytes it still held back would be
    // missing from the result.
    cursor.CompleteWriting();
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// Compresses the platforms' blobs first; their order becomes the order of the rows in the object's
// tables.
std::vector<uint8_t> WriteShaderObject(const char* name, SerializedShader& form,
                                       const std::vector<BakedPlatform>& platforms, bool baked,
                                       const std::vector<int64_t>& localDependencies)
{
    return WriteShaderObject(name, form, CompressPlatforms(platforms), baked, localDependencies);
}

// Wraps finished object bytes in a serialized file. The bytes are not checked against the type
// tree stored beside them, so they have to follow the layout of Shader's own transfer,
// little-endian like the writer's default.
std::vector<uint8_t> WriteShaderFile(const std::vector<BakedShaderObject>& objects)
{
    // A blank shader that serves for its type record and tree; its own data does not reach the
    // file.
    Shader* layout =
        static_cast<Shader*>(Object::Produce(&Shader::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    SerializedFileWriter file;
    for (const BakedShaderObject& object : objects)
    {
        file.AddObject(*layout, object.pathID);
        // AddObject has just stored the blank shader's data in the last object. That data is
        // replaced by the baked bytes, while the type record it refers to stays.
        file.objects.back().bytes = object.bytes;
    }
    // The writer holds its bytes and trees by value, so the blank shader can go before the file is
    // written.
    DestroyAndFreeObject(layout);
    return file.Write();
}

// A file of one shader, under path id 1.
std::vector<uint8_t> WriteShaderFile(const std::vector<uint8_t>& objectBytes)
{
    return WriteShaderFile(std::vector<BakedShaderObject>{{1, objectBytes}});
}

namespace
{
// A vertex channel and the program input it feeds (12.. are vertex input
// locations 0..).
using BuiltinChannel = std::pair<int32_t, int32_t>;
const std::vector<BuiltinChannel> kPositionOnly = {{0, 12}};

// The keyword sets of a pass's variants: one variant without keywords
// unless the pass says otherwise.
using BuiltinVariants = std::vector<std::vector<const char*>>;
// One variant whose keyword set is empty. A list with no sets at all would leave the pass without
// program records.
const BuiltinVariants kOneVariant = {{}};

// One normal pass drawing with a vertex and a fragment program per variant:
// variant j of the sub-shader's variants (counted over its passes in order)
// has the blob entries 2j and 2j + 1, the vertex program fed `channels`.
SerializedPass& AddBuiltinPass(SerializedSubShader& subShader, const char* tag,
                               const std::vector<BuiltinChannel>& channels = kPositionOnly,
                               const BuiltinVariants& variants = kOneVariant)
{
    // Variants are counted over the earlier passes of this sub-shader alone, while
    // MakeBuiltinProgramBlob numbers entries through the whole form. The two agree for forms with
    // a single sub-shader, as the built-in ones here are. The count also relies on external
    // records being added only after the form is complete.
    uint32_t first = 0;
    for (const SerializedPass& earlier : subShader.m_Passes)
        first += uint32_t(earlier.m_Programs[1].m_SubPrograms.size());
    SerializedPass& pass = subShader.m_Passes.emplace_back();
    pass.m_Type = kPassTypeNormal;
    pass.m_Name = tag;
    // The state's name is the one MakeBuiltinProgramBlob puts into the program text, so the tag
    // picks the program and is more than a label.
    pass.m_State.m_Name = tag;
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    for (uint32_t variant = 0; variant < variants.size(); ++variant)
        for (int stage = 1; stage <= 2; ++stage)
        {
            SerializedSubProgram& record = pass.m_Programs[stage].m_SubPrograms.emplace_back();
            // A vertex program gets an even index and its fragment program the next one. If the
            // earlier passes hold 8 variants, variant 0 of this pass has entries 16 and 17 and
            // variant 1 has 18 and 19.
            record.m_BlobIndex = 2 * (first + variant) + uint32_t(stage - 1);
            record.m_GpuProgramType = SampleProgramType(kShaderCompPlatformD3D11, stage == 1);
            for (const char* keyword : variants[variant])
                record.AddKeyword(keyword);
            if (stage == 1)
                for (const auto& [source, target] : channels)
                    record.m_Channels.Bind(source, target);
        }
    return pass;
}

// Records of another platform's programs beside the baker's in every pass,
// with the blob indices and keywords of the baker's own, their vertex
// programs fed the same channels.
void AddExternalRecords(SerializedShader& form, int32_t programType)
{
    for (SerializedSubShader& subShader : form.m_SubShaders)
        for (SerializedPass& pass : subShader.m_Passes)
            for (int stage = 1; stage <= 2; ++stage)
            {
                auto& records = pass.m_Programs[stage].m_SubPrograms;
                // The count is taken before anything is appended, so the loop does not run on into
                // the records it adds.
                const size_t own = records.size();
                for (size_t i = 0; i < own; ++i)
                {
                    // Records that an earlier call added for another platform are passed over.
                    // With 8 own records, two calls lead to 8 + 8 + 8 = 24; without this test the
                    // second call would copy the first one's too and reach 32.
                    if (records[i].m_GpuProgramType != SampleProgramType(kShaderCompPlatformD3D11, stage == 1))
                        continue;
                    // Only the index, keywords and channels carry over; parameters and bindings
                    // are left at their defaults. The record is built apart and then appended, as
                    // growing the list may move records[i].
                    SerializedSubProgram record;
                    record.m_BlobIndex = records[i].m_BlobIndex;
                    record.m_GpuProgramType = programType;
                    record.m_KeywordSet = records[i].m_KeywordSet;
                    record.m_Channels = records[i].m_Channels;
                    records.push_back(record);
                }
            }
}

// Depth tested (less or equal) and written, back faces culled.
void SetOpaqueState(SerializedShaderState& state)
{
    state.zWrite.val = 1.0f;
    state.zTest.val = 4.0f;
    state.culling.val = 2.0f;
}

// Sets the depth test to always pass as well as turning culling off, but leaves depth writing
// alone, so callers have to set zWrite themselves.
void SetNoCulling(SerializedShaderState& state)
{
    state.culling.val = 0.0f;
    state.zTest.val = 8.0f;
}

// Drawn over what is there: no culling, depth always passing and not
// written.
void SetOverlayState(SerializedShaderState& state)
{
    SetNoCulling(state);
    state.zWrite.val = 0.0f;
}

// Source alpha over the target.
void SetAlphaBlend(SerializedShaderState& state)
{
    // Source alpha and one minus source alpha: at alpha 0.25 the result is 0.25 of the source plus
    // 0.75 of the target. The alpha channel is blended with the same pair.
    state.rtBlend[0].srcBlend.val = 5.0f;
    state.rtBlend[0].destBlend.val = 10.0f;
    state.rtBlend[0].srcBlendAlpha.val = 5.0f;
    state.rtBlend[0].destBlendAlpha.val = 10.0f;
}

// A texture property of dimension `dim` (2 2D, 4 cube).
void AddTextureProperty(SerializedShader& form, const char* name, int32_t dim = 2)
{
    SerializedProperty& texture = form.m_PropInfo.m_Props.emplace_back();
    Name(texture, name);
    texture.m_Description = "Texture";
    texture.m_Type = kSerializedPropertyTexture;
    texture.m_DefTexture.m_DefaultName = dim == 2 ? "white" : "";
    texture.m_DefTexture.m_TexDim = dim;
}

// A cube face pass: the face quad's position and its corners' directions
// (the first texture coordinate, three components) sampling the cube
// textures named.
void MakeCubePassForm(SerializedShader& form, const char* name, const char* tag,
                      std::initializer_list<const char*> textures)
{
    form.m_Name = name;
    for (const char* texture : textures)
        AddTextureProperty(form, texture, 4);
    SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
    // With no colour channel bound, the texture coordinate moves up to input 13; passes that bind
    // colour have it at 14.
    SetOverlayState(AddBuiltinPass(subShader, tag, {{0, 12}, {3, 13}}).m_State);
}
} // namespace

void MakeErrorShaderParsedForm(SerializedShader& form)
{
    form.m_Name = "Hidden/InternalErrorShader";
    SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
    SetOpaqueState(AddBuiltinPass(subShader, "error").m_State);
}

// The eight passes cover each combination of colour, depth and stencil clearing, and the pass
// number is the mask: 1 colour, 2 depth, 4 stencil. Pass 5 writes colour and stencil and leaves
// depth as it is; pass 0 changes none of them. Their order is therefore part of what the shader
// means.
void MakeClearShaderParsedForm(SerializedShader& form)
{
    form.m_Name = "Hidden/Internal-Clear";
    SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
    subShader.m_Tags.Set("RenderType", "Opaque");
    for (int i = 0; i < 8; ++i)
    {
        const std::string tag = "clear" + std::to_string(i);
        SerializedPass& pass = AddBuiltinPass(subShader, tag.c_str());
        SerializedShaderState& state = pass.m_State;
        SetNoCulling(state);
        // A mask of 15 lets the four colour channels through; 0 keeps the target's colour.
        state.rtBlend[0].colMask.val = (i & 1) != 0 ? 15.0f : 0.0f;
        state.zWrite.val = (i & 2) != 0 ? 1.0f : 0.0f;
        // Always passes; with the stencil bit the reference replaces the
        // stored value.
        state.stencilOp.comp.val = 8.0f;
        if ((i & 4) != 0)
        {
            state.stencilOp.pass.val = 2.0f;
            // The reference is taken by name from "_Stencil" when drawing, so one baked pass
            // serves any clear value. The write mask of 255 lets the eight stencil bits change.
            state.stencilRef.name.Init("_Stencil");
            state.stencilWriteMask.val = 255.0f;
        }
    }
}

void MakeFontShaderParsedForm(SerializedShader& form)
{
    form.m_Name = kFontShaderName;
    AddTextureProperty(form, "_MainTex");
    SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
    subShader.m_Tags.Set("Queue", "Transparent");
    subShader.m_Tags.Set("RenderType", "Transparent");
    // Sources are channel numbers and may leave gaps (0, 2, 3), while targets are consecutive
    // inputs: position, colour and texture coordinate at locations 0, 1 and 2.
    SerializedPass& pass = AddBuiltinPass(subShader, "font", {{0, 12}, {2, 13}, {3, 14}});
    SetOverlayState(pass.m_State);
    SetAlphaBlend(pass.m_State);
}

void MakeDefaultShaderParsedForm(SerializedShader& form)
{
    form.m_Name = kDefaultShaderName;
    AddColorProperty(form, "Color");
    SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
    subShader.m_Tags.Set("RenderType", "Opaque");
    SetOpaqueState(AddBuiltinPass(subShader, "default").m_State);
}

void MakeUnlitGIShaderParsedForm(SerializedShader& form)
{
    form.m_Name = kUnlitGIShaderName;
    AddColorProperty(form, "Color");
    SerializedProperty& emission = form.m_PropInfo.m_Props.emplace_back();
    Name(emission, "_EmissionColor");
    emission.m_Description = "Emission";
    emission.m_Type = kSerializedPropertyColor;
    // Only alpha is set here; the other three components keep what a new property starts with.
    emission.m_DefValue[3] = 1.0f;
    SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
    subShader.m_Tags.Set("RenderType", "Opaque");
    SetOpaqueState(AddBuiltinPass(subShader, "unlitgi").m_State);
    // Realtime GI's albedo and emission images: the mesh laid out by its
    // lightmap coordinates, both faces, over whatever is there.
    SerializedPass& meta = AddBuiltinPass(subShader, "meta", {{0, 12}, {4, 13}});
    meta.m_State.m_Tags.Set("LightMode", "Meta");
    SetOverlayState(meta.m_State);
}

void MakeGUITextureShaderParsedForm(SerializedShader& form)
{
    form.m_Name = kGUITextureShaderName;
    AddTextureProperty(form, "_MainTex");
    SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
    SerializedPass& pass = AddBuiltinPass(subShader, "guitexture", {{0, 12}, {2, 13}, {3, 14}});
    SetOverlayState(pass.m_State);
    SetAlphaBlend(pass.m_State);
}

namespace
{
// A GUI pass of position, colour and the first texture coordinate over the
// target, sampling "_MainTex" and the global clip texture.
SerializedPass& MakeGUIClipForm(SerializedShader& form, const char* name, const char* tag)
{
    form.m_Name = name;
    AddTextureProperty(form, "_MainTex");
    SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
    SerializedPass& pass = AddBuiltinPass(subShader, tag, {{0, 12}, {2, 13}, {3, 14}});
    SetOverlayState(pass.m_State);
    return pass;
}
} // namespace

void MakeGUITextureBlitShaderParsedForm(SerializedShader& form)
{
    // The blend stays at the state's defaults here, while the two clip shaders below add alpha
    // blending to the same form.
    MakeGUIClipForm(form, kGUITextureBlitShaderName, "guitextureblit");
}

void MakeGUITextureClipShaderParsedForm(SerializedShader& form)
{
    SetAlphaBlend(MakeGUIClipForm(form, kGUITextureClipShaderName, "guitextureclip").m_State);
}

void MakeGUITextureClipTextShaderParsedForm(SerializedShader& form)
{
    SerializedPass& pass = MakeGUIClipForm(form, kGUITextureClipTextShaderName, "guitextureclipText");
    SetAlphaBlend(pass.m_State);
    // The pass reference above stays usable, as this appends to the property list and not to the
    // passes. "_Color" ends up after "_MainTex".
    AddColorProperty(form, "Text Color");
}

void MakeBlitCopyShaderParsedForm(SerializedShader& form)
{
    form.m_Name = kBlitCopyShaderName;
    AddTextureProperty(form, "_MainTex");
    SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
    SetOverlayState(AddBuiltinPass(subShader, "blitcopy", {{0, 12}, {3, 13}}).m_State);
}

void MakeGIDebugTextureUVShaderParsedForm(SerializedShader& form)
{
    form.m_Name = kGIDebugTextureUVShaderName;
    AddTextureProperty(form, "_MainTex");
    SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
    // Same property, channels and state as the blit copy form; the tag is what leads to another
    // program.
    SetOverlayState(AddBuiltinPass(subShader, "gidebugtextureuv", {{0, 12}, {3, 13}}).m_State);
}

void MakeUnlitColorShaderParsedForm(SerializedShader& form)
{
    form.m_Name = kUnlitColorShaderName;
    AddColorProperty(form, "Main Color");
    SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
    SetOverlayState(AddBuiltinPass(subShader, "unlitcolor").m_State);
}

void MakeGIDebugUV1sAsPositionsShaderParsedForm(SerializedShader& form)
{
    form.m_Name = kGIDebugUV1sAsPositionsShaderName;
    AddColorProperty(form, "Main Color");
    SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
    // Source 4 is the lightmap coordinate set, also used by the "meta" pass of the unlit GI
    // shader; position is still bound at the first input.
    SetOverlayState(AddBuiltinPass(subShader, "gidebuguv1", {{0, 12}, {4, 13}}).m_State);
}

namespace
{
// An additive pass drawn over the target (One One) of position, colour and
// the first texture coordinate.
void MakeAdditiveForm(SerializedShader& form, const char* name, const char* tag)
{
    form.m_Name = name;
    SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
    SerializedPass& pass = AddBuiltinPass(subShader, tag, {{0, 12}, {2, 13}, {3, 14}});
    SetOverlayState(pass.m_State);
    // Factors of one on both sides add source to target, for colour and alpha alike: 0.25 drawn
    // over 0.5 gives 0.75.
    for (SerializedShaderFloatValue* factor :
         {&pass.m_State.rtBlend[0].srcBlend, &pass.m_State.rtBlend[0].destBlend, &pass.m_State.rtBlend[0].srcBlendAlpha,
          &pass.m_State.rtBlend[0].destBlendAlpha})
        factor->val = 1.0f;
}
} // namespace

void MakeVideoDecodeShaderParsedForm(SerializedShader& form)
{
    form.m_Name = kVideoDecodeBuiltinShaderName;
    for (const char* texture : {"_MainTex", "_SecondTex", "_ThirdTex"})
        AddTextureProperty(form, texture);
    SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
    // The list order fixes the pass numbers, 0 to 6, and with them the blob entries; the composite
    // pass added afterwards is number 7, with entries 14 and 15. Inserting a name shifts what
    // follows it.
    for (const char* pass : {"YCbCr_TO_RGB1", "YCbCrA_TO_RGBAFull", "YCbCrA_TO_RGBA", "Flip_RGBA_To_RGBA",
                             "Flip_RGBASplit_To_RGBA", "Flip_SemiPlanarYCbCr_To_RGB1", "Flip_SemiPlanarYCbCrA_To_RGBA"})
        SetOverlayState(AddBuiltinPass(subShader, pass, {{0, 12}, {3, 13}}).m_State);
    SerializedPass& composite = AddBuiltinPass(subShader, "Composite_RGBA_TO_RGBA", {{0, 12}, {3, 13}});
    SetOverlayState(composite.m_State);
    SetAlphaBlend(composite.m_State);
}

void MakeHaloShaderParsedForm(SerializedShader& form)
{
    MakeAdditiveForm(form, kHaloShaderName, "halo");
}

void MakeFlareShaderParsedForm(SerializedShader& form)
{
    // No "_FlareTexture" property: the flare manager binds each source's
    // sheet as a global, and a declared property would bind its own
    // default over it.
    MakeAdditiveForm(form, kFlareShaderName, "flare");
}

void MakeCubeCopyShaderParsedForm(SerializedShader& form)
{
    MakeCubePassForm(form, kCubeCopyShaderName, "cubecopy", {"_MainTex"});
}

void MakeCubeBlurShaderParsedForm(SerializedShader& form)
{
    MakeCubePassForm(form, kCubeBlurShaderName, "cubeblur", {"_MainTex"});
}

void MakeCubeBlendShaderParsedForm(SerializedShader& form)
{
    MakeCubePassForm(form, kCubeBlendShaderName, "cubeblend", {"_TexA", "_TexB"});
}

namespace
{
// A colour property of the given default.
void AddColorProperty(SerializedShader& form, const char* name, const char* description, const ColorRGBAf& value)
{
    SerializedProperty& color = form.m_PropInfo.m_Props.emplace_back();
    Name(color, name);
    color.m_Description = description;
    color.m_Type = kSerializedPropertyColor;
    // Components lie in the order red, green, blue, alpha, so index 3 is the alpha.
    color.m_DefValue[0] = value.r;
    color.m_DefValue[1] = value.g;
    color.m_DefValue[2] = value.b;
    color.m_DefValue[3] = value.a;
}

// The texture, vertex colour and "_Color" of a transparent pass: position,
// colour and the first texture coordinate, alpha blended, not culled, depth
// tested but not written, in the transparent queue.
SerializedPass& MakeTextureColorForm(SerializedShader& form, const char* name, const char* tag)
{
    form.m_Name = name;
    AddTextureProperty(form, "_MainTex");
    AddColorProperty(form, "Tint");
    SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
    subShader.m_Tags.Set("Queue", "Transparent");
    subShader.m_Tags.Set("RenderType", "Transparent");
    SerializedPass& pass = AddBuiltinPass(subShader, tag, {{0, 12}, {2, 13}, {3, 14}});
    // SetNoCulling would not do here, because it also makes the depth test always pass; these
    // passes have to stay hidden behind nearer opaque surfaces.
    pass.m_State.culling.val = 0.0f;
    pass.m_State.zTest.val = 4.0f;
    pass.m_State.zWrite.val = 0.0f;
    SetAlphaBlend(pass.m_State);
    return pass;
}
} // namespace

// Six passes in a fixed order with 8, 24, 2, 2, 1 and 2 variants, 39 in all, so a platform's blob
// has 78 entries. They start at 0, 16, 64, 68, 72 and 74; adding a variant moves the entries of
// the passes after it.
void MakeLitShaderParsedForm(SerializedShader& form)
{
    form.m_Name = kLitShaderName;
    AddColorProperty(form, "Color");
    AddTextureProperty(form, "_MainTex");
    SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
    subShader.m_Tags.Set("RenderType", "Opaque");
    const std::vector<BuiltinChannel> lit = {{0, 12}, {1, 13}, {3, 14}};
    // Fog varies slowest and the shadow keyword fastest, so a set's place is 2 * fog + shadow.
    // Exponential fog (2) with shadows is variant 5, with entries 10 and 11.
    SerializedPass& base = AddBuiltinPass(subShader, "FORWARD", lit,
                                          {{},
                                           {"SHADOWS_DEPTH"},
                                           {"FOG_LINEAR"},
                                           {"SHADOWS_DEPTH", "FOG_LINEAR"},
                                           {"FOG_EXP"},
                                           {"SHADOWS_DEPTH", "FOG_EXP"},
                                           {"FOG_EXP2"},
                                           {"SHADOWS_DEPTH", "FOG_EXP2"}});
    base.m_State.m_Tags.Set("LightMode", "ForwardBase");
    SetOpaqueState(base.m_State);
    // Each additive light's variants without fog and in each fog mode.
    BuiltinVariants added;
    // Six light sets times four fog modes make 24 variants, at 4 * light + fog. A shadowed point
    // light (3) in FOG_EXP (2) is variant 14; after the 8 of the base pass its entries are 2 * (8
    // + 14) = 44 and 45.
    for (const std::vector<const char*>& light : BuiltinVariants{{"DIRECTIONAL"},
                                                                 {"DIRECTIONAL", "SHADOWS_DEPTH"},
                                                                 {"POINT"},
                                                                 {"POINT", "SHADOWS_CUBE"},
                                                                 {"SPOT"},
                                                                 {"SPOT", "SHADOWS_DEPTH"}})
        for (const char* fog : {"", "FOG_LINEAR", "FOG_EXP", "FOG_EXP2"})
        {
            added.push_back(light);
            // A fog name that ends at once adds no keyword, which leaves the light's set as its
            // variant without fog.
            if (*fog != 0)
                added.back().push_back(fog);
        }
    SerializedPass& add = AddBuiltinPass(subShader, "FORWARD_DELTA", lit, added);
    add.m_State.m_Tags.Set("LightMode", "ForwardAdd");
    SetOpaqueState(add.m_State);
    // This has to follow SetOpaqueState, which turns depth writing on. The less or equal test
    // stays, so light is added on surfaces whose depth is already in the buffer.
    add.m_State.zWrite.val = 0.0f;
    for (SerializedShaderFloatValue* factor :
         {&add.m_State.rtBlend[0].srcBlend, &add.m_State.rtBlend[0].destBlend, &add.m_State.rtBlend[0].srcBlendAlpha,
          &add.m_State.rtBlend[0].destBlendAlpha})
        factor->val = 1.0f;
    // Depth maps take the caster's depth alone (they have no colour); a
    // point light's cube map takes the distance its SHADOWS_CUBE variant
    // writes as colour.
    SerializedPass& caster = AddBuiltinPass(subShader, "SHADOWCASTER", kPositionOnly, {{}, {"SHADOWS_CUBE"}});
    caster.m_State.m_Tags.Set("LightMode", "ShadowCaster");
    SetOpaqueState(caster.m_State);
    SerializedPass& deferred = AddBuiltinPass(subShader, "DEFERRED", lit, {{}, {"ORVEX_HDR_ON"}});
    deferred.m_State.m_Tags.Set("LightMode", "Deferred");
    SetOpaqueState(deferred.m_State);
    SerializedPass& prepassBase = AddBuiltinPass(subShader, "PREPASSBASE", lit);
    prepassBase.m_State.m_Tags.Set("LightMode", "PrePassBase");
    SetOpaqueState(prepassBase.m_State);
    SerializedPass& prepassFinal = AddBuiltinPass(subShader, "PREPASSFINAL", lit, {{}, {"ORVEX_HDR_ON"}});
    prepassFinal.m_State.m_Tags.Set("LightMode", "PrePassFinal");
    SetOpaqueState(prepassFinal.m_State);
}

void MakePrePassLightingShaderParsedForm(SerializedShader& form)
{
    form.m_Name = kPrePassLightingShaderName;
    SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
    // Pass 0 in low dynamic range multiplies the light buffer (cleared
    // white) by 2^-light; pass 1 in high dynamic range adds the light.
    for (const auto& [tag, hdr] : {std::pair("prepasslight", false), std::pair("prepasslighthdr", true)})
    {
        SerializedPass& light =
            AddBuiltinPass(subShader, tag, {{0, 12}, {1, 13}}, {{"DIRECTIONAL"}, {"POINT"}, {"SPOT"}});
        SetNoCulling(light.m_State);
        light.m_State.zWrite.val = 0.0f;
        SerializedShaderRTBlendState& blend = light.m_State.rtBlend[0];
        // Factors 2 and 0 give source times target. A light of 1 outputs 0.5 and takes white to
        // 0.5, a second one to 0.25, which is 2^-2: the exponents add up. In high dynamic range,
        // factors of one give the sum 2 directly. Alpha gets the same factors.
        blend.srcBlend.val = blend.srcBlendAlpha.val = hdr ? 1.0f : 2.0f;
        blend.destBlend.val = blend.destBlendAlpha.val = hdr ? 1.0f : 0.0f;
    }
}

void MakeDeferredShadingShaderParsedForm(SerializedShader& form)
{
    form.m_Name = kDeferredShadingShaderName;
    SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
    // Each light kind has its low and then its high dynamic range variant, so the pass fills
    // entries 0 to 11 and the final pass gets 12 and 13.
    SerializedPass& light = AddBuiltinPass(subShader, "deferredlight", {{0, 12}, {1, 13}},
                                           {{"DIRECTIONAL"},
                                            {"DIRECTIONAL", "ORVEX_HDR_ON"},
                                            {"POINT"},
                                            {"POINT", "ORVEX_HDR_ON"},
                                            {"SPOT"},
                                            {"SPOT", "ORVEX_HDR_ON"}});
    // The light pass sets its own depth, stencil and culling; the blend
    // (multiplying in low dynamic range, adding in high) is the material's.
    SetNoCulling(light.m_State);
    light.m_State.zWrite.val = 0.0f;
    // Colour and alpha name the same two properties, so a material sets one pair of factors for
    // both.
    light.m_State.rtBlend[0].srcBlend.name = FastPropertyName("_SrcBlend");
    light.m_State.rtBlend[0].destBlend.name = FastPropertyName("_DstBlend");
    light.m_State.rtBlend[0].srcBlendAlpha.name = FastPropertyName("_SrcBlend");
    light.m_State.rtBlend[0].destBlendAlpha.name = FastPropertyName("_DstBlend");
    SerializedPass& final = AddBuiltinPass(subShader, "deferredfinal", {{0, 12}, {3, 13}});
    SetOverlayState(final.m_State);
    // The comparison is set in the common operation and in both per-face ones, so it holds
    // whichever of them is used.
    for (SerializedStencilOp* op : {&final.m_State.stencilOp, &final.m_State.stencilOpFront,
                                    &final.m_State.stencilOpBack})
        op->comp.val = 3.0f; // equal
    // One property serves as reference and read mask, so a pixel passes when it has the property's
    // bits set, whatever its other bits. Were the value 128, a stored 192 would pass (192 & 128 =
    // 128) and 64 would not.
    final.m_State.stencilRef.name = FastPropertyName("_StencilNonBackground");
    final.m_State.stencilReadMask.name = FastPropertyName("_StencilNonBackground");
    final.m_State.stencilWriteMask.val = 255.0f;
}

void MakeSpriteShaderParsedForm(SerializedShader& form)
{
    MakeTextureColorForm(form, kSpriteShaderName, "sprite");
}

void MakeUnlitTransparentShaderParsedForm(SerializedShader& form)
{
    MakeTextureColorForm(form, kUnlitTransparentShaderName, "unlittransparent");
}

void MakeUIDefaultShaderParsedForm(SerializedShader& form)
{
    SerializedPass& pass = MakeTextureColorForm(form, kUIDefaultShaderName, "uidefault");
    // With a name given, the depth comparison comes from this property; the 4 set by
    // MakeTextureColorForm stays in the value beside it.
    pass.m_State.zTest.name.Init("orvex_GUIZTestMode");
}

void MakeSkyboxShaderParsedForm(SerializedShader& form)
{
    form.m_Name = kSkyboxShaderName;
    AddColorProperty(form, "_SkyColor", "Sky", ColorRGBAf(0.35f, 0.55f, 0.85f, 1.0f));
    AddColorProperty(form, "_GroundColor", "Ground", ColorRGBAf(0.3f, 0.27f, 0.25f, 1.0f));
    SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
    subShader.m_Tags.Set("Queue", "Background");
    subShader.m_Tags.Set("RenderType", "Background");
    SerializedPass& pass = AddBuiltinPass(subShader, "skybox", {{0, 12}, {3, 13}});
    pass.m_State.culling.val = 0.0f;
    // Tested but not written: the sky does not cover nearer surfaces already drawn, and it leaves
    // the depth buffer as it found it.
    pass.m_State.zTest.val = 4.0f;
    pass.m_State.zWrite.val = 0.0f;
}

// The channels of a pass's first vertex record stand for the whole pass, since AddBuiltinPass
// binds the same ones for each variant and AddExternalRecords appends behind them. The result is a
// reference into the pass, usable as long as its records are not changed.
const ParserBindChannels& BuiltinVertexChannels(const SerializedPass& pass)
{
    // Static because a reference to it is returned when the pass has no vertex records.
    static const ParserBindChannels none;
    const auto& records = pass.m_Programs[1].m_SubPrograms;
    return records.empty() ? none : records[0].m_Channels;
}

// Turns a keyword set back into names. Their order is the one KeywordBitsToNames gives, which need
// not be the order a variant listed them in.
std::vector<std::string> KeywordNames(const ShaderKeywordBits& keywords)
{
    std::vector<CoreString> names;
    KeywordBitsToNames(keywords, names);
    std::vector<std::string> out;
    for (const CoreString& name : names)
        out.push_back(name.c_str());
    return out;
}

// Writes the entries of one platform by walking the passes in the order AddBuiltinPass numbered
// them, a vertex and then a fragment entry per variant, so that variant j lands at 2j and 2j + 1.
// The vertex records alone are walked, as the fragment records run parallel to them.
std::vector<uint8_t> MakeBuiltinProgramBlob(const SerializedShader& form, uint32_t platform)
{
    std::vector<std::vector<uint8_t>> entries;
    for (const SerializedSubShader& subShader : form.m_SubShaders)
        for (const SerializedPass& pass : subShader.m_Passes)
            for (const SerializedSubProgram& record : pass.m_Programs[1].m_SubPrograms)
            {
                // Records added for other platforms repeat indices already written. Counting them
                // would add entries and shift those of the later passes, so the blob is the same
                // whether or not AddExternalRecords has run.
                if (record.m_GpuProgramType != SampleProgramType(kShaderCompPlatformD3D11, true))
                    continue;
                for (int stage = 0; stage < 2; ++stage)
                {
                    const bool vertex = stage == 0;
                    BakedEntry entry;
                    entry.programType = SampleProgramType(platform, vertex);
                    entry.keywords = KeywordNames(record.m_KeywordSet);
                    // The program is stored as a text made of stage, pass and keywords, not as
                    // compiled code. The cube variant of the lit shader's caster pass becomes
                    // "vs:SHADOWCASTER:SHADOWS_CUBE" and "ps:SHADOWCASTER:SHADOWS_CUBE".
                    entry.code = std::string(vertex ? "vs:" : "ps:") + pass.m_State.m_Name.c_str();
                    for (const std::string& keyword : entry.keywords)
                        entry.code += ":" + keyword;
                    if (vertex)
                    {
                        BakedEntryGroup top;
                        top.parameters.push_back({"orvex_ObjectToWorld", 0, 4, 4, true, 0, 0});
                        entry.groups.push_back(top);
                        entry.sourceMap = record.m_Channels.m_SourceMap;
                        for (const ShaderBindChannel& channel : record.m_Channels.m_Channels)
                            entry.channels.push_back({channel.source, channel.target});
                    }
                    entries.push_back(WriteBinaryEntry(entry));
                }
            }
    return WriteProgramBlob(entries);
}

std::vector<uint8_t> WriteBuiltinResourcesFile(const std::vector<uint32_t>& platforms)
{
    return WriteBuiltinResourcesFile(platforms, {});
}

// Builds the form, then the blobs of the baker's own platforms, then those of the external ones,
// and streams the form last, so that the records added on the way are stored with it. The object
// takes its name from the form.
std::vector<uint8_t> WriteBuiltinShaderObject(void (*make)(SerializedShader&), const std::vector<uint32_t>& platforms,
                                              const std::vector<BuiltinExternalPlatform>& external,
                                              const std::vector<int64_t>& localDependencies)
{
    SerializedShader form;
    make(form);
    std::vector<BakedPlatform> blocks;
    for (uint32_t platform : platforms)
        blocks.push_back({platform, MakeBuiltinProgramBlob(form, platform)});
    for (const BuiltinExternalPlatform& other : external)
    {
        // An external platform either shares the baker's records, marked by kBuiltinOwnRecords, or
        // gets its own copies. The copies are added before makeBlob is called, so that it sees
        // them in the form.
        if (other.programType != kBuiltinOwnRecords)
            AddExternalRecords(form, other.programType);
        blocks.push_back({other.platform, other.makeBlob(form)});
    }
    return WriteShaderObject(form.m_Name.c_str(), form, blocks, true, localDependencies);
}

std::vector<uint8_t> WriteBuiltinResourcesFile(const std::vector<uint32_t>& platforms,
                                               const std::vector<BuiltinExternalPlatform>& external)
{
    return WriteShaderFile(WriteBuiltinShaderObjects(platforms, external));
}

std::vector<BakedShaderObject> WriteBuiltinShaderObjects(const std::vector<uint32_t>& platforms,
                                                         const std::vector<BuiltinExternalPlatform>& external)
{
    // Local ids of the built-in resource table.
    struct Builtin
    {
        int64_t pathID;
        void (*make)(SerializedShader&);
    };
    // One row per shader: the path id it is found by and the function that builds its form. A new
    // built-in needs a row with an id not used yet.
    const Builtin builtins[] = {
        {17, &MakeErrorShaderParsedForm}, // "Internal-ErrorShader.shader"
        {68, &MakeClearShaderParsedForm}, // "Internal-Clear.shader"
        {10101, &MakeFontShaderParsedForm}, // "Font.shader"
    };
    std::vector<BakedShaderObject> objects;
    for (const Builtin& builtin : builtins)
        objects.push_back({builtin.pathID, WriteBuiltinShaderObject(builtin.make, platforms, external)});
    return objects;
}

// Reads back the block tables of an object that WriteShaderObject wrote. Reading stops after the
// compressed blob, so the dependencies and the baked flag are not looked at.
bool ReadShaderObjectTables(const std::vector<uint8_t>& objectBytes, BakedBlockTables& tables)
{
    dynamic_array<uint8_t> bytes = ToArray(objectBytes);
    MemoryCacheReader backend(bytes);
    BinaryStreamReader reader(0, nullptr, kMemTempAlloc);
    BufferedFileReader& cursor = reader.GetCachedReader();
    cursor.InitRead(backend, 0, bytes.size());
    CoreString name(kMemTempAlloc);
    SerializedShader form;
    // The name and the form are read only to be dropped: the fields have no stored positions, so
    // the tables can be reached just by reading what lies before them.
    reader.Transfer(name, "m_Name");
    reader.Transfer(form, "m_ParsedForm");
    // Each table through an array of the engine's, in the stored order.
    const auto table = [&reader](auto& out, const char* field)
    {
        // The element type comes from the vector passed in, with its reference stripped first, so
        // one lambda reads both the word tables and the byte blob.
        dynamic_array<typename std::decay_t<decltype(out)>::value_type> stored(kMemTempAlloc);
        reader.Transfer(stored, field);
        out.assign(stored.begin(), stored.end());
    };
    table(tables.platforms, "platforms");
    table(tables.offsets, "offsets");
    table(tables.compressedLengths, "compressedLengths");
    table(tables.decompressedLengths, "decompressedLengths");
    table(tables.compressedBlob, "compressedBlob");
    // Failure is asked for once, after the last field. When this gives false, the tables may
    // already be partly filled and should not be used.
    return !cursor.HasFailed();
}
