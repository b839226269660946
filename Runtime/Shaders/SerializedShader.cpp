/*
 * Moves the parsed shader tree to and from a stream, each record passing its fields in stored
 * order and nesting down to the sub-programs. The pass does more than copy: its parameter names
 * and keywords travel as numbers into one name table per pass. Writing first rebuilds that table
 * and renumbers the records, and reading resolves the numbers back once the table, the program
 * mask and the programs are all in. Both directions walk the records through the same visitor and
 * skip slots whose mask bit is clear.
 */
#include "Runtime/Shaders/SerializedShader.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

template<class TransferFunction>
void SerializedTextureProperty::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_DefaultName, "m_DefaultName");
    transfer.Transfer(m_TexDim, "m_TexDim");
}

template<class TransferFunction>
void SerializedProperty::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Description, "m_Description");
    transfer.Transfer(m_Attributes, "m_Attributes");
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_Flags, "m_Flags");
    // The four floats go one by one, each under its own indexed field name, not as an array.
    transfer.Transfer(m_DefValue[0], "m_DefValue[0]");
    transfer.Transfer(m_DefValue[1], "m_DefValue[1]");
    transfer.Transfer(m_DefValue[2], "m_DefValue[2]");
    transfer.Transfer(m_DefValue[3], "m_DefValue[3]");
    transfer.Transfer(m_DefTexture, "m_DefTexture");
}

template<class TransferFunction>
void SerializedProperties::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Props, "m_Props");
}

template<class TransferFunction>
void SerializedShaderDependency::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(from, "from");
    transfer.Transfer(to, "to");
}

template<class TransferFunction>
void SerializedProgram::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_SubPrograms, "m_SubPrograms");
}

namespace
{
// Position is the slot number, so this order has to match m_Programs and the mask bits. Slot 0 has
// no key because the transfer loop starts at 1.
const char* const kProgramKeys[kSerializedProgramSlotCount] = {nullptr,        "progVertex", "progFragment",
                                                               "progGeometry", "progHull",   "progDomain"};

// Compares bytes, the order that the binary search in GetOrAddNameIndex depends on.
bool NameLess(const SerializedPass::NameIndex& entry, const CoreString& name)
{
    return std::strcmp(entry.first.c_str(), name.c_str()) < 0;
}

// A mask of 6 (binary 110) holds slots 1 and 2: 6 & 2 is non-zero, while 6 & 8 for slot 3 is zero.
bool HasSlot(uint32_t mask, int32_t slot)
{
    return (mask & (1u << slot)) != 0;
}

// Calls visit(name, nameIndex) for every named record of a sub-program in
// the fixed order of the name table: values, matrices, textures, UAVs, the
// constant buffers' own names, each buffer's values then matrices, the
// buffer bindings, then the buffer parameters.
template<class Visit>
void VisitNamedRecords(SerializedSubProgram& program, Visit&& visit)
{
    for (VectorParameter& record : program.m_VectorParams)
        visit(record.m_Name, record.m_NameIndex);
    for (MatrixParameter& record : program.m_MatrixParams)
        visit(record.m_Name, record.m_NameIndex);
    for (TextureParameter& record : program.m_TextureParams)
        visit(record.m_Name, record.m_NameIndex);
    for (UAVParameter& record : program.m_UAVParams)
        visit(record.m_Name, record.m_NameIndex);
    for (ConstantBuffer& buffer : program.m_ConstantBuffers)
        visit(buffer.m_Name, buffer.m_NameIndex);
    // A second walk over the buffers, so that buffers A and B give A, B, then A's values and
    // matrices, then B's. Merging it with the loop above would change the numbers given out on a
    // write.
    for (ConstantBuffer& buffer : program.m_ConstantBuffers)
    {
        for (VectorParameter& record : buffer.m_VectorParams)
            visit(record.m_Name, record.m_NameIndex);
        for (MatrixParameter& record : buffer.m_MatrixParams)
            visit(record.m_Name, record.m_NameIndex);
    }
    for (BufferBinding& record : program.m_ConstantBufferBindings)
        visit(record.m_Name, record.m_NameIndex);
    for (BufferBinding& record : program.m_BufferParams)
        visit(record.m_Name, record.m_NameIndex);
}

// The name is borrowed from m_NameIndices, so these pairs hold only while that table is left
// unchanged.
typedef std::pair<int32_t, const CoreString*> IndexName;
} // namespace

int32_t SerializedPass::GetOrAddNameIndex(const CoreString& name)
{
    NameIndex* at = std::lower_bound(m_NameIndices.begin(), m_NameIndices.end(), name, &NameLess);
    if (at != m_NameIndices.end() && at->first == name)
        return at->second;
    // The size before the insert is the next free number, provided the table already holds exactly
    // 0 to size - 1, as it does when filled from empty. Adding "b" and then "a" gives b 0 and a 1,
    // with "a" placed first in the table.
    const int32_t index = static_cast<int32_t>(m_NameIndices.size());
    m_NameIndices.insert(at, NameIndex(CoreString(name.c_str(), name.size(), kMemShader), index));
    return index;
}

// The table is ordered by name but the records ask by number, so a temporary copy ordered by
// number serves the lookups.
void SerializedPass::ResolvePassNames()
{
    // Index to name; of two names with one index the first in table order
    // stays.
    dynamic_array<IndexName> names(kMemTempAlloc);
    names.reserve(m_NameIndices.size());
    for (const NameIndex& entry : m_NameIndices)
        names.push_back(IndexName(entry.second, &entry.first));
    std::stable_sort(names.begin(), names.end(),
                     [](const IndexName& a, const IndexName& b) { return a.first < b.first; });
    auto find = [&names](int32_t index) -> const CoreString*
    {
        const IndexName* at = std::lower_bound(names.begin(), names.end(), index,
                                               [](const IndexName& entry, int32_t key) { return entry.first < key; });
        // The search stops at the first number not below the one asked for, which may be a larger
        // one; the equality test turns such a gap into null.
        return at != names.end() && at->first == index ? at->second : nullptr;
    };

    for (int32_t slot = 0; slot < kSerializedProgramSlotCount; ++slot)
    {
        if (!HasSlot(m_ProgramMask, slot))
            continue;
        for (SerializedSubProgram& program : m_Programs[slot].m_SubPrograms)
        {
            VisitNamedRecords(program,
                              [&find](CoreString& name, int32_t& nameIndex)
                              {
                                  // -1 marks a record without a table entry, and its name stays as
                                  // it is.
                                  if (nameIndex == -1)
                                      return;
                                  if (const CoreString* text = find(nameIndex))
                                      name = *text;
                              });
            // Starting from an empty set keeps keywords of an earlier resolve from lingering.
            // Numbers without a table entry add no keyword.
            program.m_KeywordSet.Reset();
            for (uint16_t keyword : program.m_KeywordIndices)
                if (const CoreString* text = find(keyword))
                    program.AddKeyword(text->c_str());
        }
    }
}

void SerializedPass::RebuildPassNameTable()
{
    // Emptying the table restarts the numbering at 0 and drops names that no record uses any more.
    m_NameIndices.clear();
    for (int32_t slot = 0; slot < kSerializedProgramSlotCount; ++slot)
    {
        if (!HasSlot(m_ProgramMask, slot))
            continue;
        for (SerializedSubProgram& program : m_Programs[slot].m_SubPrograms)
        {
            // The number comes from the name alone, and the old number is overwritten. Records
            // named "_Color", "_MainTex", "_Color" in a fresh table get 0, 1, 0.
            VisitNamedRecords(program,
                              [this](CoreString& name, int32_t& nameIndex) { nameIndex = GetOrAddNameIndex(name); });
            program.m_KeywordIndices.clear();
            // Keywords share the table with the parameter names: a keyword spelled like an earlier
            // name reuses its number, and a new one continues the count.
            for (int32_t keyword = 0; keyword < kMaxShaderKeywords; ++keyword)
                if (program.m_KeywordSet.IsEnabled(keyword))
                    program.m_KeywordIndices.push_back(
                        static_cast<uint16_t>(GetOrAddNameIndex(CoreString(ShaderKeywordMap::GetName(keyword)))));
        }
    }
}

template<class TransferFunction>
void SerializedPass::Transfer(TransferFunction& transfer)
{
    // This has to come before the first field, because both the table and the numbers inside the
    // programs are about to be written. It changes the pass itself, not a copy.
    if constexpr (TransferFunction::IsWriting())
        RebuildPassNameTable();
    transfer.TransferWithTypeString(m_NameIndices, "m_NameIndices", "map", kNoTransferFlags);
    transfer.Transfer(m_Type, "m_Type");
    transfer.Transfer(m_State, "m_State");
    transfer.Transfer(m_ProgramMask, "m_ProgramMask");
    // Slots 1 to 5 are transferred whatever the mask says; the mask only decides which of them are
    // resolved or renumbered.
    for (int32_t slot = 1; slot < kSerializedProgramSlotCount; ++slot)
        transfer.Transfer(m_Programs[slot], kProgramKeys[slot]);
    transfer.Transfer(m_HasInstancingVariant, "m_HasInstancingVariant");
    transfer.Align();
    transfer.Transfer(m_UseName, "m_UseName");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_TextureName, "m_TextureName");
    transfer.Transfer(m_Tags, "m_Tags");
    // Names can be resolved only now, with the table, the mask and the programs all read.
    if constexpr (TransferFunction::IsReading())
        ResolvePassNames();
}

template<class TransferFunction>
void SerializedSubShader::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Passes, "m_Passes");
    transfer.Transfer(m_Tags, "m_Tags");
    transfer.Transfer(m_LOD, "m_LOD");
}

template<class TransferFunction>
void SerializedShader::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_PropInfo, "m_PropInfo");
    transfer.Transfer(m_SubShaders, "m_SubShaders");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_CustomEditorName, "m_CustomEditorName");
    transfer.Transfer(m_FallbackName, "m_FallbackName");
    transfer.Transfer(m_Dependencies, "m_Dependencies");
    transfer.Transfer(m_DisableNoSubshadersMessage, "m_DisableNoSubshadersMessage");
    transfer.Align();
}

// Scans in stored order, so the first of several equal roles wins. The result points into
// m_Dependencies and lasts only as long as that array is unchanged.
const CoreString* SerializedShader::FindDependency(const char* roleName) const
{
    for (const SerializedShaderDependency& dependency : m_Dependencies)
        if (dependency.from == roleName)
            return &dependency.to;
    return nullptr;
}

// The Transfer bodies are defined in this file, so their instantiations are made here too; a
// record type added above needs its own line.
INSTANTIATE_TEMPLATE_TRANSFER(SerializedTextureProperty)
INSTANTIATE_TEMPLATE_TRANSFER(SerializedProperty)
INSTANTIATE_TEMPLATE_TRANSFER(SerializedProperties)
INSTANTIATE_TEMPLATE_TRANSFER(SerializedShaderDependency)
INSTANTIATE_TEMPLATE_TRANSFER(SerializedProgram)
INSTANTIATE_TEMPLATE_TRANSFER(SerializedPass)
INSTANTIATE_TEMPLATE_TRANSFER(SerializedSubShader)
INSTANTIATE_TEMPLATE_TRANSFER(SerializedShader)
