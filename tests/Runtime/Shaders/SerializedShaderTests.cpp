// The serialized shader model: binary sub-program entries, the pass name
// table around reads and writes, the render state's version-1 form and
// property names, and tag order.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"
#include "tools/shaders/ShaderBaker.h"

namespace
{
// m_Names is declared first, so it is constructed before m_Module and destroyed after it.
class SerializedShaderTest : public testing::Test
{
    shadertest::ScopedPropertyNames m_Names;
    shadertest::ScopedShaderModule m_Module;
};

// Writes one record as the root of a binary stream, under the type name that T reports.
// CompleteWriting runs before the bytes go back to the caller. Its failure is recorded as a test
// failure, but the bytes are still returned, so later checks run on whatever was written.
template<class T>
dynamic_array<uint8_t> WriteRecord(T& record)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter backend(bytes);
    BinaryStreamWriter writer;
    writer.Init(0).InitWrite(backend);
    writer.TransferRoot(record, T::GetTypeString());
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return bytes;
}

// The counterpart of WriteRecord: it fills an existing record from the bytes. The array is taken
// by value, so it lives until the read is over and the caller's array can be read again. The
// failure check comes after the transfer, so a stream that runs short fails the test here.
template<class T>
void ReadRecord(T& record, dynamic_array<uint8_t> bytes)
{
    MemoryCacheReader backend(bytes);
    BinaryStreamReader reader(0, nullptr, kMemTempAlloc);
    reader.GetCachedReader().InitRead(backend, 0, bytes.size());
    reader.TransferRoot(record, T::GetTypeString());
    EXPECT_FALSE(reader.GetCachedReader().HasFailed());
}

// Passes the entry as a half-open range, with the end one past the last byte. The result is null
// when the entry is refused; otherwise the caller has to free it, which ParsedEntry does.
SerializedSubProgram* Parse(const std::vector<uint8_t>& entry)
{
    return ParseBinarySubProgram(entry.data(), entry.data() + entry.size());
}

// Owns the record of one parse and frees it under kMemShader. Copying is deleted because two
// copies would free the same record. The record may be null, so tests check it before they
// dereference it.
struct ParsedEntry
{
    explicit ParsedEntry(const std::vector<uint8_t>& bytes) : record(Parse(bytes)) {}
    ~ParsedEntry()
    {
        if (record != nullptr)
            ORVEX_DELETE(record, kMemShader);
    }
    ParsedEntry(const ParsedEntry&) = delete;
    ParsedEntry& operator=(const ParsedEntry&) = delete;
    SerializedSubProgram* record;
};

// Builds the common entry: type 17, two keywords and one unnamed group with a vector, _Color (1
// row, 4 columns), and a 4x4 matrix, _World, with array size 2. Tests pass their own bindings and
// add groups or channels afterwards.
BakedEntry EntryWithBindings(std::vector<BakedEntryBinding> bindings)
{
    BakedEntry entry;
    entry.programType = 17;
    entry.code = "ps:FOG_EXP";
    entry.keywords = {"FOG_EXP", "SPOT"};
    entry.groups.push_back({"", 0, {{"_Color", 0, 1, 4, false, 0, 0}, {"_World", 0, 4, 4, true, 2, 16}}});
    entry.bindings = std::move(bindings);
    return entry;
}
} // namespace

TEST_F(SerializedShaderTest, BinaryEntryBindingsBecomeTheirRecordsAndUnknownKindsAreSkipped)
{
    // The second value of a binding picks the record: 0 a texture, 1 a constant buffer, 2 a
    // buffer, 3 a UAV; 7 matches none and is dropped. The third value is the index. For a texture
    // the fourth packs two numbers: 0x503 has dimension 3 in its low byte and sampler 5 above it,
    // and 0xFFFFFF02 has dimension 2 and sampler -1.
    const std::vector<uint8_t> bytes = WriteBinaryEntry(EntryWithBindings({{"_MainTex", 0, 3, 0xFFFFFF02u},
                                                                           {"_Volume", 0, 4, 0x503u},
                                                                           {"OrvexPerDraw", 1, 2, 99},
                                                                           {"_Particles", 2, 5, 0},
                                                                           {"_Output", 3, 1, 6},
                                                                           {"_Unknown", 7, 9, 9}}));
    ParsedEntry parsed(bytes);
    ASSERT_NE(parsed.record, nullptr);
    const SerializedSubProgram& record = *parsed.record;
    EXPECT_EQ(record.m_GpuProgramType, 17);
    EXPECT_EQ(record.m_ShaderHardwareTier, 3);
    EXPECT_EQ(record.m_BlobIndex, kNoSubProgramBlobIndex);
    EXPECT_EQ(std::string(record.m_ProgramCode.begin(), record.m_ProgramCode.end()), "ps:FOG_EXP");
    // The entry stores keywords as text; the parsed record holds them as bits, so the expected set
    // is built from the built-in keyword constants.
    ShaderKeywordBits keywords;
    keywords.Enable(kKeywordFogExp);
    keywords.Enable(kKeywordSpot);
    EXPECT_EQ(record.m_KeywordSet, keywords);

    ASSERT_EQ(record.m_TextureParams.size(), 2u);
    EXPECT_EQ(record.m_TextureParams[0].m_Dim, 2);
    EXPECT_EQ(record.m_TextureParams[0].m_SamplerIndex, -1);
    EXPECT_EQ(record.m_TextureParams[0].m_Index, 3);
    EXPECT_EQ(record.m_TextureParams[1].m_Dim, 3);
    EXPECT_EQ(record.m_TextureParams[1].m_SamplerIndex, 5);
    ASSERT_EQ(record.m_ConstantBufferBindings.size(), 1u);
    EXPECT_EQ(record.m_ConstantBufferBindings[0].m_Index, 2);
    ASSERT_EQ(record.m_BufferParams.size(), 1u);
    EXPECT_EQ(record.m_BufferParams[0].m_Name, "_Particles");
    ASSERT_EQ(record.m_UAVParams.size(), 1u);
    EXPECT_EQ(record.m_UAVParams[0].m_OriginalIndex, 6);
    // The parser leaves the name index at -1. Indices belong to a pass's name table, and no pass
    // is involved here.
    EXPECT_EQ(record.m_TextureParams[0].m_NameIndex, -1);
}

TEST_F(SerializedShaderTest, FirstGroupParametersStayTopLevelAndLaterGroupsBecomeConstantBuffers)
{
    BakedEntry entry = EntryWithBindings({});
    // This is the second group, after the unnamed one from EntryWithBindings. _Color and _World
    // therefore stay on the record itself, while _Tint and _Bones must appear only inside the
    // OrvexPerMaterial buffer.
    entry.groups.push_back({"OrvexPerMaterial", 48, {{"_Tint", 0, 1, 3, false, 0, 4}, {"_Bones", 0, 3, 4, 2, 8, 16}}});
    ParsedEntry parsed(WriteBinaryEntry(entry));
    ASSERT_NE(parsed.record, nullptr);
    const SerializedSubProgram& record = *parsed.record;
    ASSERT_EQ(record.m_VectorParams.size(), 1u);
    EXPECT_EQ(record.m_VectorParams[0].m_Dim, 4);
    ASSERT_EQ(record.m_MatrixParams.size(), 1u);
    EXPECT_EQ(record.m_MatrixParams[0].RowCount(), 4);
    EXPECT_EQ(record.m_MatrixParams[0].m_ArraySize, 2);
    ASSERT_EQ(record.m_ConstantBuffers.size(), 1u);
    const ConstantBuffer& buffer = record.m_ConstantBuffers[0];
    EXPECT_EQ(buffer.m_Name, "OrvexPerMaterial");
    EXPECT_EQ(buffer.m_Size, 48);
    ASSERT_EQ(buffer.m_VectorParams.size(), 1u);
    EXPECT_EQ(buffer.m_VectorParams[0].m_Dim, 3);
    ASSERT_EQ(buffer.m_MatrixParams.size(), 1u);
    EXPECT_EQ(buffer.m_MatrixParams[0].m_ArraySize, 8);
}

TEST_F(SerializedShaderTest, ChannelPairsBindEachTargetOnceAndMarkEverySource)
{
    BakedEntry entry = EntryWithBindings({});
    entry.sourceMap = 0x100;
    // Each pair is source, then target. Sources 0 and 2 both name target 12, and the later one
    // replaces the earlier, so two bindings remain: 12 from 2 and 14 from 3. Source 5 has target
    // -1 and binds nothing.
    entry.channels = {{0, 12}, {2, 12}, {5, -1}, {3, 14}};
    ParsedEntry parsed(WriteBinaryEntry(entry));
    ASSERT_NE(parsed.record, nullptr);
    const ParserBindChannels& channels = parsed.record->m_Channels;
    ASSERT_EQ(channels.m_Channels.size(), 2u);
    EXPECT_EQ(channels.m_Channels[0].target, 12);
    EXPECT_EQ(channels.m_Channels[0].source, 2);
    EXPECT_EQ(channels.m_Channels[1].source, 3);
    // The stored map is kept and a bit is added for each source, even for the replaced source 0
    // and the unbound source 5: 0x100 + 1 + 4 + 32 + 8 = 0x12D.
    EXPECT_EQ(channels.m_SourceMap, 0x100 | 1 << 0 | 1 << 2 | 1 << 5 | 1 << 3);
}

// Every prefix of an entry is refused, so a cut anywhere (inside a string's
// padding, a parameter's six words, a binding) never reads past the end.
TEST_F(SerializedShaderTest, EveryCutOfAnEntryIsRefusedAndTheWholeEntryParses)
{
    // The entry has bindings, a channel pair and a second group, so that the cuts below also fall
    // inside these parts and not just in the code and keywords.
    BakedEntry entry = EntryWithBindings({{"_MainTex", 0, 0, 2}, {"OrvexPerDraw", 1, 0, 0}});
    entry.channels = {{0, 12}};
    entry.groups.push_back({"OrvexPerMaterial", 16, {{"_Tint", 0, 1, 4, false, 0, 0}}});
    const std::vector<uint8_t> bytes = WriteBinaryEntry(entry);
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        // The prefix is a copy of its own, so the bytes after the cut are not there for the parser
        // to find. At cut 0 the vector is empty and its data pointer may be null.
        std::vector<uint8_t> prefix(bytes.begin(), bytes.begin() + long(cut));
        ParsedEntry parsed(prefix);
        EXPECT_EQ(parsed.record, nullptr) << "cut at " << cut;
    }
    ParsedEntry whole(bytes);
    EXPECT_NE(whole.record, nullptr);

    std::vector<uint8_t> wrongMagic = bytes;
    // Flipping one bit of the first byte is enough to spoil the magic. The full parse then returns
    // null and the peek returns 0.
    wrongMagic[0] ^= 1;
    ParsedEntry refused(wrongMagic);
    EXPECT_EQ(refused.record, nullptr);
    EXPECT_EQ(PeekBinarySubProgramType(wrongMagic.data(), wrongMagic.data() + wrongMagic.size()), 0);
    // The peek needs eight bytes: with seven it answers 0, with eight it already gives the type,
    // 17, although the rest of the entry is not in the range.
    EXPECT_EQ(PeekBinarySubProgramType(bytes.data(), bytes.data() + 7), 0);
    EXPECT_EQ(PeekBinarySubProgramType(bytes.data(), bytes.data() + 8), 17);
}

TEST_F(SerializedShaderTest, ReadThenWriteRenumbersThePassNameTableInFirstUseOrder)
{
    // Stored numbering: arbitrary, with a name the records do not use.
    SerializedPass stored;
    // Bit 1 of the mask stands for program slot 1, the slot filled below. Names in slots without a
    // bit are not numbered on a write.
    stored.m_ProgramMask = 1u << 1;
    stored.m_NameIndices.emplace_back(CoreString("Unused"), 0);
    stored.m_NameIndices.emplace_back(CoreString("_B"), 7);
    stored.m_NameIndices.emplace_back(CoreString("_A"), 3);
    stored.m_NameIndices.emplace_back(CoreString("_Tex"), 5);
    stored.m_NameIndices.emplace_back(CoreString("FOG_EXP"), 9);
    stored.m_NameIndices.emplace_back(CoreString("A_LATER_KEYWORD"), 11);
    SerializedSubProgram& program = stored.m_Programs[1].m_SubPrograms.emplace_back();
    program.m_TextureParams.emplace_back().m_NameIndex = 5;
    program.m_VectorParams.emplace_back().m_NameIndex = 7;
    program.m_VectorParams.emplace_back().m_NameIndex = 3;
    program.m_VectorParams.emplace_back().m_NameIndex = 7;
    // Neither -1 nor 40 is in the table. Both must read as an empty name without disturbing the
    // parameters around them.
    program.m_VectorParams.emplace_back().m_NameIndex = -1;
    program.m_VectorParams.emplace_back().m_NameIndex = 40;
    // A keyword new to the table gets a bit above the built-in FOG_EXP.
    program.m_KeywordIndices.push_back(11);
    // The two keyword indices are stored with the later keyword first. The rewrite orders them by
    // bit, so FOG_EXP comes first there.
    program.m_KeywordIndices.push_back(9);

    // The binary form of a pass with these records: written without the
    // rebuild (by a writer of the record list alone), then read as a pass.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        MemoryCacheWriter backend(bytes);
        BinaryStreamWriter writer;
        writer.Init(0).InitWrite(backend);
        // These calls repeat the field order of the pass by hand, because the reader gets nothing
        // but the bytes. If SerializedPass gains or moves a field, this list has to follow.
        writer.TransferWithTypeString(stored.m_NameIndices, "m_NameIndices", "map", kNoTransferFlags);
        writer.Transfer(stored.m_Type, "m_Type");
        writer.Transfer(stored.m_State, "m_State");
        writer.Transfer(stored.m_ProgramMask, "m_ProgramMask");
        // The slots are written from 1; slot 0 has no place in the stored form.
        for (int slot = 1; slot < kSerializedProgramSlotCount; ++slot)
            writer.Transfer(stored.m_Programs[slot], "prog");
        writer.Transfer(stored.m_HasInstancingVariant, "m_HasInstancingVariant");
        // The flag before this is a single byte, so the stream is padded before the next field, as
        // the reader expects.
        writer.Align();
        writer.Transfer(stored.m_UseName, "m_UseName");
        writer.Transfer(stored.m_Name, "m_Name");
        writer.Transfer(stored.m_TextureName, "m_TextureName");
        writer.Transfer(stored.m_Tags, "m_Tags");
        ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    SerializedPass pass;
    ReadRecord(pass, bytes);
    const SerializedSubProgram& read = pass.m_Programs[1].m_SubPrograms[0];
    // Index 7 was stored for _B and 3 for _A, so the names come from looking up the stored number
    // and not from the position in the table.
    EXPECT_EQ(read.m_VectorParams[0].m_Name, "_B");
    EXPECT_EQ(read.m_VectorParams[1].m_Name, "_A");
    EXPECT_EQ(read.m_VectorParams[3].m_Name, "");
    EXPECT_EQ(read.m_VectorParams[4].m_Name, "") << "an index outside the table leaves the name empty";
    EXPECT_EQ(read.m_TextureParams[0].m_Name, "_Tex");
    // The read has already met this keyword. Creating it again has to yield the same bit, or the
    // expected set below would differ from the one that was read.
    const int32_t later = ShaderKeywordMap::Create("A_LATER_KEYWORD");
    ShaderKeywordBits keywords;
    keywords.Enable(kKeywordFogExp);
    keywords.Enable(later);
    EXPECT_EQ(read.m_KeywordSet, keywords);

    SerializedPass again;
    // WriteRecord goes through the pass's own transfer, which rebuilds the table from the names in
    // the records. The second read shows the indices it gave out.
    ReadRecord(again, WriteRecord(pass));
    const SerializedSubProgram& rewritten = again.m_Programs[1].m_SubPrograms[0];
    // Values first (_B, _A, _B, "", ""), then the texture, then the keywords
    // in ascending bit order.
    EXPECT_EQ(rewritten.m_VectorParams[0].m_NameIndex, 0);
    // First use sets the numbers: _B is 0, _A is 1, the empty name 2, _Tex 3, FOG_EXP 4 and
    // A_LATER_KEYWORD 5. The second _B reuses 0.
    EXPECT_EQ(rewritten.m_VectorParams[1].m_NameIndex, 1);
    EXPECT_EQ(rewritten.m_VectorParams[2].m_NameIndex, 0);
    // The former indices -1 and 40 are both gone: an empty name is numbered like any other, and
    // the two parameters share one entry.
    EXPECT_EQ(rewritten.m_VectorParams[3].m_NameIndex, 2);
    EXPECT_EQ(rewritten.m_VectorParams[4].m_NameIndex, 2);
    EXPECT_EQ(rewritten.m_TextureParams[0].m_NameIndex, 3);
    ASSERT_EQ(rewritten.m_KeywordIndices.size(), 2u);
    EXPECT_EQ(rewritten.m_KeywordIndices[0], 4);
    EXPECT_EQ(rewritten.m_KeywordIndices[1], 5);
    EXPECT_EQ(rewritten.m_KeywordSet, keywords);
    // Six entries again, but not the same six: Unused is dropped because no record refers to it,
    // and the empty name is added.
    ASSERT_EQ(again.m_NameIndices.size(), 6u);
    // The table is stored in name order although its numbers follow first use. Capital letters
    // sort before the underscore, so FOG_EXP precedes _A.
    const char* const sorted[] = {"", "A_LATER_KEYWORD", "FOG_EXP", "_A", "_B", "_Tex"};
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(again.m_NameIndices[i].first, sorted[i]);
    EXPECT_EQ(rewritten.m_VectorParams[1].m_Name, "_A");
}

TEST_F(SerializedShaderTest, APassWithoutProgramsKeepsFiveEmptyListsAndNoNames)
{
    SerializedPass pass;
    // The pass has no mask bit for slot 2, so the write skips this name when numbering. The record
    // itself is still written and comes back, with its name empty.
    pass.m_Programs[2].m_SubPrograms.emplace_back().m_VectorParams.emplace_back().m_Name = "_Hidden";
    SerializedPass read;
    ReadRecord(read, WriteRecord(pass));
    EXPECT_TRUE(read.m_NameIndices.empty()) << "slots outside the mask are not numbered";
    ASSERT_EQ(read.m_Programs[2].m_SubPrograms.size(), 1u);
    EXPECT_EQ(read.m_Programs[2].m_SubPrograms[0].m_VectorParams[0].m_Name, "");
}

namespace
{
// The state as version 1 stored it: one blend state at the state level.
struct VersionOneState
{
    // A source blend of 5 and a colour mask of 7 differ from the defaults 1 and 15, which lets the
    // test tell target 0 from the targets that must stay untouched.
    SerializedShaderFloatValue srcBlend{5.0f}, destBlend{0.0f}, srcBlendAlpha{1.0f}, destBlendAlpha{0.0f},
        blendOp{0.0f}, blendOpAlpha{0.0f}, colMask{7.0f};
    SerializedShaderFloatValue zWrite{1.0f};
    // Stored as true on purpose: the state read from version 1 must still report false.
    bool separate = true;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Marks the stored form as version 1, which makes the reader take the blend fields from
        // the state level instead of from a list per target.
        transfer.SetVersion(1);
        CoreString name("OLD", kMemTempAlloc);
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(srcBlend, "srcBlend");
        transfer.Transfer(destBlend, "destBlend");
        transfer.Transfer(srcBlendAlpha, "srcBlendAlpha");
        transfer.Transfer(destBlendAlpha, "destBlendAlpha");
        transfer.Transfer(blendOp, "blendOp");
        transfer.Transfer(blendOpAlpha, "blendOpAlpha");
        transfer.Transfer(colMask, "colMask");
        transfer.Transfer(separate, "rtSeparateBlend");
        // Pads after the one-byte flag so that zWrite starts where the reader looks for it.
        transfer.Align();
        transfer.Transfer(zWrite, "zWrite");
    }
};
} // namespace

TEST_F(SerializedShaderTest, VersionOneBlendStateReadsIntoTargetZeroOnly)
{
    VersionOneState old;
    // The property name is set along with the value, to show that the conversion carries both into
    // target 0.
    old.srcBlend.name.Init("_SrcBlend");
    StoredObject stored(old, "SerializedShaderState");
    ASSERT_TRUE(stored.written);
    SerializedShaderState state;
    stored.ReadInto(state, 0, "SerializedShaderState");
    EXPECT_EQ(state.m_Name, "OLD");
    EXPECT_EQ(state.rtBlend[0].srcBlend.val, 5.0f);
    EXPECT_EQ(state.rtBlend[0].srcBlend.name.index, FastPropertyName("_SrcBlend").index);
    EXPECT_EQ(state.rtBlend[0].colMask.val, 7.0f);
    EXPECT_FALSE(state.rtSeparateBlend);
    EXPECT_EQ(state.zWrite.val, 1.0f);
    for (int target = 1; target < kSerializedRenderTargetCount; ++target)
    {
        const SerializedShaderRTBlendState& blend = state.rtBlend[target];
        const float values[] = {blend.srcBlend.val,       blend.destBlend.val, blend.srcBlendAlpha.val,
                                blend.destBlendAlpha.val, blend.blendOp.val,   blend.blendOpAlpha.val,
                                blend.colMask.val};
        // In the same order as values: source blend 1, destination 0, the alpha pair 1 and 0, both
        // operations 0, and a colour mask of 15.
        const float defaults[] = {1, 0, 1, 0, 0, 0, 15};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(values[i], defaults[i]) << "target " << target << " field " << i;
        EXPECT_FALSE(blend.srcBlend.name.IsValid());
    }
}

TEST_F(SerializedShaderTest, PropertyNamesOfStateValuesSurviveAWriteAndNoninitMeansNone)
{
    SerializedShaderState state;
    state.zTest.name.Init("_ZTest");
    state.zTest.val = 3.0f;
    // A name initialised with empty text counts as a property, unlike zWrite's name, which is
    // never initialised. The two must remain distinct after a write.
    state.stencilRef.name.Init("");
    state.rtSeparateBlend = false;
    // Separate blending is off, yet a change to target 6 must survive, so the write may not stop
    // at target 0 when the flag is false.
    state.rtBlend[6].colMask.val = 3.0f;
    state.m_Tags.Set("Queue", "Geometry");
    state.m_Tags.Set("LightMode", "ForwardBase");

    const dynamic_array<uint8_t> bytes = WriteRecord(state);
    SerializedShaderState read;
    ReadRecord(read, bytes);
    EXPECT_EQ(read.zTest.name.index, state.zTest.name.index);
    // The literal 3 is ignored once a name is present, and since no value was set for _ZTest here
    // the result is 0.
    EXPECT_EQ(read.zTest.GetRuntimeValue(), 0.0f) << "a named value is read from its property";
    EXPECT_TRUE(read.stencilRef.name.IsValid()) << "an empty name is a property";
    EXPECT_FALSE(read.zWrite.name.IsValid());
    EXPECT_EQ(read.rtBlend[6].colMask.val, 3.0f) << "all eight targets are written";
    ASSERT_EQ(read.m_Tags.tags.size(), 2u);
    // Queue was set first, but the tags come back in name order.
    EXPECT_EQ(read.m_Tags.tags[0].first, "LightMode");

    // The length is passed explicitly because the binary data contains zero bytes, which would
    // otherwise end the string early. The search shows that a missing name is stored as the text
    // <noninit>.
    const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    EXPECT_NE(text.find("<noninit>"), std::string::npos);
    EXPECT_NE(text.find("_ZTest"), std::string::npos);
}

TEST_F(SerializedShaderTest, TagsReadInAnyOrderAreWrittenSortedByName)
{
    SerializedTagMap unsorted;
    unsorted.tags.emplace_back(CoreString("Queue"), CoreString("Transparent"));
    unsorted.tags.emplace_back(CoreString("IgnoreProjector"), CoreString("True"));
    unsorted.tags.emplace_back(CoreString("Queue"), CoreString("Overlay"));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    {
        // Stored as they stand: the writer of the map alone.
        MemoryCacheWriter backend(bytes);
        BinaryStreamWriter writer;
        writer.Init(0).InitWrite(backend);
        // Transfers the raw list and not the map object, so neither its order nor the repeated
        // Queue is tidied before the read.
        writer.TransferWithTypeString(unsorted.tags, "tags", "map", kNoTransferFlags);
        ASSERT_TRUE(writer.GetCachedWriter().CompleteWriting());
    }
    SerializedTagMap read;
    ReadRecord(read, bytes);
    ASSERT_EQ(read.tags.size(), 2u);
    EXPECT_EQ(read.tags[0].first, "IgnoreProjector");
    // The second Queue, with Overlay, is discarded, so three stored pairs become two, and
    // IgnoreProjector sorts ahead of Queue.
    EXPECT_EQ(read.tags[1].second, "Transparent") << "a name read twice keeps its first value";
}
