/*
 * Builds the parameter layout of a shader stage and turns it, together with property sheets, into
 * the byte stream of a draw. The Add methods validate and intern parameters, then
 * CalculateValuesBufferSize sorts each value list and fills in its run counts. Packing depends on
 * those counts, so it has to come after that call and after the last Add. PrepareValues and
 * PrepareValuesRecording share one PackTarget, whose optional patch list decides between the
 * trimmed draw form and the full-length recording form. A refused parameter sets a flag that stays
 * set, so one bad Add makes the whole layout report -1.
 */
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"

namespace
{
// Scoped owner of a spin lock: the destructor releases it on every way out of the scope. The lock
// is not recursive, so a thread that already holds it would spin forever on a second guard.
class SpinGuard
{
public:
    explicit SpinGuard(std::atomic_flag& flag) : m_Flag(flag)
    {
        // Acquire here pairs with the release in the destructor, so the new holder sees the name
        // array as the previous holder left it.
        while (m_Flag.test_and_set(std::memory_order_acquire))
        {
        }
    }
    ~SpinGuard() { m_Flag.clear(std::memory_order_release); }

private:
    std::atomic_flag& m_Flag;
};

// Floats (one column, matrix or not), vectors, then matrices: a matrix of
// one row and fewer columns than a vector still goes after every vector.
int32_t RunOf(const ValueParameter& value)
{
    // The column test comes first, so a matrix of 4 rows and 1 column lands in the float run and
    // is packed with 4-byte elements. The matrix flag matters only from two columns up.
    return value.columns == 1 ? 0 : (value.IsMatrix() ? 2 : 1);
}

// Orders by run, then rows, then columns. Entries equal in all three may end up in any order,
// because std::sort is not stable; a packed position therefore refers to the list as sorted, not
// to the order of the Add calls.
bool ValueLess(const ValueParameter& a, const ValueParameter& b)
{
    if (RunOf(a) != RunOf(b))
        return RunOf(a) < RunOf(b);
    if (a.rows != b.rows)
        return a.rows < b.rows;
    return a.columns < b.columns;
}

// Sorts the list into its runs; the list's byte size in 64 bits.
int64_t SortAndMeasure(ValueParameterList& list)
{
    std::sort(list.values.begin(), list.values.end(), ValueLess);
    const uint32_t n = list.values.size();
    uint32_t i = 0;
    // After the sort each run is contiguous, so the counts are found by walking to the first entry
    // of the next run. The vector loop can test IsMatrix alone because the one-column matrices are
    // already behind it.
    while (i < n && RunOf(list.values[i]) == 0)
        ++i;
    list.floatCount = static_cast<int32_t>(i);
    const uint32_t vectorStart = i;
    while (i < n && !list.values[i].IsMatrix())
        ++i;
    list.vectorCount = static_cast<int32_t>(i - vectorStart);
    list.matrixCount = static_cast<int32_t>(n - i);

    int64_t size = 4; // the end mark
    for (uint32_t k = 0; k < n; ++k)
    {
        // A plain value has array size 0 but still takes one element. Example: a float, a vector
        // array of 3 and a matrix give 4 + (4 + 4) + (48 + 4) + (64 + 4) = 132 bytes, the extra 4
        // of each being its header.
        const int64_t elements = std::max<int64_t>(list.values[k].arraySize, 1);
        const int64_t elementSize =
            k < vectorStart ? 4 : (k < vectorStart + static_cast<uint32_t>(list.vectorCount) ? 16 : 64);
        size += elements * elementSize + 4;
    }
    return size;
}

// The write position is kept as an index, and data() is read after the resize, because growing the
// array may move its storage. The copy uses the machine's own byte order.
void AppendWord(dynamic_array<uint8_t>& out, uint32_t word)
{
    const uint32_t at = out.size();
    out.resize_uninitialized(at + 4);
    std::memcpy(out.data() + at, &word, 4);
}

void AppendBytes(dynamic_array<uint8_t>& out, const void* bytes, size_t size)
{
    const uint32_t at = out.size();
    out.resize_uninitialized(at + static_cast<uint32_t>(size));
    // An empty array may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (size != 0)
        std::memcpy(out.data() + at, bytes, size);
}

void AppendZeros(dynamic_array<uint8_t>& out, size_t size)
{
    const uint32_t at = out.size();
    out.resize_uninitialized(at + static_cast<uint32_t>(size));
    if (size != 0)
        std::memset(out.data() + at, 0, size);
}

// Overwrites a word already in the stream, for a count known only after its entries are written.
// The four bytes at `at` must exist.
void PutWord(dynamic_array<uint8_t>& out, uint32_t at, uint32_t word)
{
    std::memcpy(out.data() + at, &word, 4);
}

// Indexed by ShaderPropertyKind for floats, vectors and matrices only. The sizes must agree with
// those in SortAndMeasure.
constexpr int32_t kElementSize[3] = {4, 16, 64};

// The kind of the parameter at `position` of a sorted list.
ShaderPropertyKind RunKind(const ValueParameterList& list, uint32_t position)
{
    // Uses the run counts, which are zero until CalculateValuesBufferSize has run; before that
    // every entry would be looked up as a matrix.
    if (position < static_cast<uint32_t>(list.floatCount))
        return kShaderPropertyFloat;
    if (position < static_cast<uint32_t>(list.floatCount + list.vectorCount))
        return kShaderPropertyVector;
    return kShaderPropertyMatrix;
}

// The sheet that holds the value: the material's first, then the global one.
const ShaderPropertySource* FindInSheets(const ShaderPropertySource* material, const ShaderPropertySource* global,
                                         int32_t name, ShaderPropertyKind kind, ShaderPropertyValue& value,
                                         int32_t& sourceIndex)
{
    // Either sheet may be null. The first sheet that reports the property ends the search, even if
    // its value turns out to have no elements; the callers then skip the parameter. sourceIndex is
    // what a patch stores to name the sheet at replay.
    if (material != nullptr && material->FindProperty(name, kind, value))
    {
        sourceIndex = 0;
        return material;
    }
    if (global != nullptr && global->FindProperty(name, kind, value))
    {
        sourceIndex = 1;
        return global;
    }
    return nullptr;
}

// State of one packing pass. A null `patches` selects the draw form; when it is set, needsPatching
// must be set too, since Patch writes through both.
struct PackTarget
{
    dynamic_array<uint8_t>& output;
    const ShaderPropertySource* material;
    const ShaderPropertySource* global;
    // Recording only.
    dynamic_array<PreparedValuePatch>* patches;
    bool* needsPatching;

    bool Recording() const { return patches != nullptr; }

    // Whether a recorded value is fetched again at replay: the values of a
    // sheet that may change, and every built-in (the device's lights and
    // matrices change between the replays of one recording, as between the
    // additive passes of two lights).
    bool Refetched(const ShaderPropertySource& sheet, int32_t name) const
    {
        return Recording() && (sheet.ValuesMayChangeAfterRecording() || IsBuiltinShaderPropertyId(name));
    }

    // The offset counts from the start of `output`, not from where this pass began, so a patch
    // stays right when the array grows or already held data.
    void Patch(int32_t offset, int32_t source, ShaderPropertyKind kind, int32_t name, int32_t count, int32_t index)
    {
        patches->push_back(PreparedValuePatch{offset, source, kind, name, count, index});
        *needsPatching = true;
    }

    void PackList(const ValueParameterList& list)
    {
        const uint32_t n = list.values.size();
        for (uint32_t i = 0; i < n; ++i)
        {
            const ValueParameter& parameter = list.values[i];
            const ShaderPropertyKind kind = RunKind(list, i);
            ShaderPropertyValue value;
            int32_t sourceIndex = 0;
            const ShaderPropertySource* sheet =
                FindInSheets(material, global, parameter.name, kind, value, sourceIndex);
            // A parameter no sheet holds leaves no trace in the stream. Readers must take the
            // position from each header instead of counting entries.
            if (sheet == nullptr || value.count <= 0)
                continue;
            const int32_t arraySize = std::max(parameter.arraySize, 1);
            const int32_t available = std::min(value.count, arraySize);
            // The recording form reserves the full array, so a replay can write more elements than
            // the sheet held at recording time without moving later bytes. Example: array size 4
            // and a source of 2 vectors gives a count of 2 and 32 bytes for a draw, but a count of
            // 4 and 32 bytes plus 32 zero bytes when recording.
            const int32_t written = Recording() ? arraySize : available;
            const int32_t elementSize = kElementSize[kind];
            // Position 3 with 4 elements gives 0x00040003. The cap of 1023 on array sizes keeps
            // the count inside the upper 16 bits, and since the count is at least 1, a header word
            // can never equal the end mark.
            AppendWord(output, i | (static_cast<uint32_t>(written) << 16));
            const int32_t offset = static_cast<int32_t>(output.size());
            AppendBytes(output, value.data, size_t(available) * size_t(elementSize));
            AppendZeros(output, size_t(written - available) * size_t(elementSize));
            if (Refetched(*sheet, parameter.name))
                Patch(offset, sourceIndex, kind, parameter.name, written, static_cast<int32_t>(i));
        }
        // Written even for an empty list, since the reader has no other sign of where the list
        // stops.
        AppendWord(output, kPackedListEnd);
    }

    void PackTextures(const dynamic_array<GpuProgramParamLayout::TextureParameter>& textures)
    {
        const uint32_t countAt = output.size();
        // Placeholder for the count, filled in at the end because the skips below decide how many
        // bindings follow.
        AppendWord(output, 0);
        uint32_t count = 0;
        for (uint32_t i = 0; i < textures.size(); ++i)
        {
            const GpuProgramParamLayout::TextureParameter& parameter = textures[i];
            ShaderPropertyValue value;
            int32_t sourceIndex = 0;
            const ShaderPropertySource* sheet =
                FindInSheets(material, global, parameter.name, kShaderPropertyTexture, value, sourceIndex);
            if (sheet == nullptr || value.count <= 0)
                continue;
            ShaderTextureValue texture;
            // Copied out because `data` is a plain byte pointer that promises no alignment for the
            // struct.
            std::memcpy(&texture, value.data, sizeof(texture));
            if (texture.textureId == 0)
                continue;
            if (parameter.dimension != 1 && texture.dimension != parameter.dimension)
                continue;
            TextureBinding binding;
            // Asked of the sheet that held the texture, since a source may override how its
            // bindings are built. The binding carries its own units, so no position is written;
            // only a patch records which parameter it came from.
            sheet->BuildTextureBinding(texture, parameter.textureUnit, parameter.samplerUnit, binding);
            const int32_t offset = static_cast<int32_t>(output.size());
            AppendBytes(output, &binding, sizeof(binding));
            ++count;
            if (Refetched(*sheet, parameter.name))
                Patch(offset, sourceIndex, kShaderPropertyTexture, parameter.name, 1, static_cast<int32_t>(i));
        }
        PutWord(output, countAt, count);
    }

    // Serves buffers and random-write targets alike; the parameter type needs only a `name`.
    // Unlike textures, an entry with a zero id is still written.
    template<class Parameter>
    void PackHandles(const dynamic_array<Parameter>& parameters)
    {
        for (uint32_t i = 0; i < parameters.size(); ++i)
        {
            ShaderPropertyValue value;
            int32_t sourceIndex = 0;
            const ShaderPropertySource* sheet =
                FindInSheets(material, global, parameters[i].name, kShaderPropertyBuffer, value, sourceIndex);
            if (sheet == nullptr || value.count <= 0)
                continue;
            AppendWord(output, i);
            const int32_t offset = static_cast<int32_t>(output.size());
            ComputeBufferID buffer = 0;
            std::memcpy(&buffer, value.data, sizeof(buffer));
            // Widening through uint32_t keeps the upper half zero: an id with the bits 0xFFFFFFFF
            // becomes 0x00000000FFFFFFFF rather than being sign-extended.
            const uint64_t wide = static_cast<uint32_t>(buffer);
            // The 8 bytes follow a 4-byte position, so they may be only 4-byte aligned.
            AppendBytes(output, &wide, sizeof(wide));
            if (Refetched(*sheet, parameters[i].name))
                Patch(offset, sourceIndex, kShaderPropertyBuffer, parameters[i].name, 1, static_cast<int32_t>(i));
        }
        // The position fills a whole word here, so the list ends with a full word of ones instead
        // of the 16-bit mark of the value lists.
        AppendWord(output, 0xFFFFFFFFu);
    }

    // The order of these calls is the stream format: no section has a tag or a length in front, so
    // a reader must walk them in the same sequence.
    void Pack(const GpuProgramParamLayout& layout)
    {
        PackList(layout.values);
        for (const ConstantBufferParameter& buffer : layout.constantBuffers)
        {
            // A per-instance buffer is packed for a draw but left out of a recording. A skipped
            // buffer still gets its end mark, or the reader would take the next buffer's list for
            // this one.
            const bool skipped =
                Recording() ? buffer.kind != kConstantBufferOrdinary : buffer.kind == kConstantBufferNotWritten;
            if (skipped)
                AppendWord(output, kPackedListEnd);
            else
                PackList(buffer.list);
        }
        PackTextures(layout.textures);
        PackHandles(layout.buffers);
        PackHandles(layout.randomWriteTargets);
    }
};
} // namespace

// Default for sources that do not override it: no sampler state (-1), and units narrowed to 16
// bits.
void ShaderPropertySource::BuildTextureBinding(const ShaderTextureValue& texture, int32_t textureUnit,
                                               int32_t samplerUnit, TextureBinding& out) const
{
    out.textureId = texture.textureId;
    out.textureUnit = static_cast<int16_t>(textureUnit);
    out.samplerUnit = static_cast<int16_t>(samplerUnit);
    out.samplerState = -1;
}

// --- Name sets --------------------------------------------------------------

void ShaderPropertyNameSet::Add(int32_t name)
{
    SpinGuard guard(m_Lock);
    // Inserting at the lower bound keeps the array sorted without duplicates, which the binary
    // search in Contains relies on.
    int32_t* at = std::lower_bound(m_Names.begin(), m_Names.end(), name);
    if (at == m_Names.end() || *at != name)
        m_Names.insert(at, name);
}

bool ShaderPropertyNameSet::Contains(int32_t name) const
{
    SpinGuard guard(m_Lock);
    return std::binary_search(m_Names.begin(), m_Names.end(), name);
}

uint32_t ShaderPropertyNameSet::GetCount() const
{
    // The count is a snapshot; another thread may add names as soon as the lock is released.
    SpinGuard guard(m_Lock);
    return m_Names.size();
}

// --- Building ---------------------------------------------------------------

GpuProgramParamLayout::GpuProgramParamLayout()
    : textures(kMemDynamicArray), buffers(kMemDynamicArray), randomWriteTargets(kMemDynamicArray),
      constantBuffers(kMemDynamicArray), bindings(kMemDynamicArray)
{
}

int32_t GpuProgramParamLayout::Intern(const char* name, ShaderPropertyNameSet* names) const
{
    const int32_t id = GetGfxDeviceHooks().internShaderPropertyName(name != nullptr ? name : "");
    // Built-in ids are kept out of the set. The id -1 is added although its top bits are set,
    // because it is not treated as a built-in.
    if (names != nullptr && (id == -1 || !IsBuiltinShaderPropertyId(id)))
        names->Add(id);
    return id;
}

// A negative buffer index means the loose list. Other indices are used unchecked, so the callers
// validate them first. Appending leaves the list unsorted until CalculateValuesBufferSize runs.
bool GpuProgramParamLayout::AddValue(int32_t name, const ValueParameter& parameter, int32_t constantBuffer)
{
    ValueParameter entry = parameter;
    entry.name = name;
    if (constantBuffer < 0)
        values.values.push_back(entry);
    else
        constantBuffers[static_cast<uint32_t>(constantBuffer)].list.values.push_back(entry);
    return true;
}

bool GpuProgramParamLayout::AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t extra,
                                           int32_t dimension, int32_t constantBuffer, ShaderPropertyNameSet* names)
{
    // There is no lower limit on constantBuffer, as a negative one selects the loose values. The
    // upper limit means AddConstantBuffer has to come before the parameters placed in that buffer.
    const bool valid = arraySize >= 0 && dimension >= 1 && dimension <= 4 &&
                       constantBuffer < static_cast<int32_t>(constantBuffers.size());
    // Set before the macro below, which leaves the function, so that the size calculation refuses
    // the layout even if the caller ignores the result.
    if (!valid)
        m_Refused = true;
    ORVEX_ERROR_RETURN(valid, false, "Shader vector parameter '%s' out of range (array size %d, dimension %d)",
                       name != nullptr ? name : "", arraySize, dimension);
    ValueParameter parameter = {};
    parameter.index = index;
    // The cap applies to the stored size only: a declared array of 5000 is accepted and keeps 1023
    // elements. Flags stay 0, so the entry is a vector, or a float when `dimension` is 1.
    parameter.arraySize = std::min(arraySize, kMaxShaderPropertyArraySize);
    parameter.extra = extra;
    parameter.rows = 1;
    parameter.columns = static_cast<uint8_t>(dimension);
    return AddValue(Intern(name, names), parameter, constantBuffer);
}

bool GpuProgramParamLayout::AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t extra,
                                           int32_t rows, int32_t columns, int32_t constantBuffer, uint32_t flags,
                                           ShaderPropertyNameSet* names)
{
    const bool valid = arraySize >= 0 && rows >= 1 && rows <= 4 && columns >= 1 && columns <= 4 &&
                       constantBuffer < static_cast<int32_t>(constantBuffers.size());
    if (!valid)
        m_Refused = true;
    ORVEX_ERROR_RETURN(valid, false, "Shader matrix parameter '%s' out of range (array size %d, %dx%d)",
                       name != nullptr ? name : "", arraySize, rows, columns);
    const int32_t id = Intern(name, names);

    int32_t perDraw = -1;
    if (FindBuiltinPerDrawMatrixParam(name, perDraw))
    {
        BuiltinMatrixBinding& binding = builtinMatrices.matrices[perDraw];
        // The slot holds the latest binding of a per-draw matrix, and an earlier one moves to the
        // first free spare. Example: bound at index 0, then 64, then 128, the slot holds 128 and
        // the spares hold 0 and 64. A spare keeps just the index and buffer, not the rows, columns
        // or flag.
        if (binding.index != -1)
        {
            for (BuiltinMatrixSpareBinding& spare : builtinMatrices.spares[perDraw])
            {
                if (spare.index == -1)
                {
                    spare.index = binding.index;
                    spare.constantBuffer = binding.constantBuffer;
                    break;
                }
            }
        }
        binding.index = index;
        binding.rows = static_cast<int16_t>(rows);
        binding.columns = static_cast<int16_t>(columns);
        if (constantBuffer >= 0)
        {
            const ConstantBufferParameter& buffer = constantBuffers[static_cast<uint32_t>(constantBuffer)];
            // Bind index 2 with name 0x12345 gives 0x00022345: only the low 16 bits of the name
            // are kept. The unsigned casts keep the sign bits of a negative name out of the upper
            // half.
            binding.constantBuffer = static_cast<int32_t>((static_cast<uint32_t>(buffer.bindIndex) << 16) |
                                                          (static_cast<uint32_t>(buffer.name) & 0xFFFFu));
        }
        else
        {
            // Needed because the slot may still carry the buffer of the binding just moved to a
            // spare.
            binding.constantBuffer = -1;
        }
        binding.flag = (flags & ValueParameter::kBuiltinMatrixFlag) != 0 ? 1 : 0;
        // These two matrices live in builtinMatrices alone and never enter a value list, so
        // packing does not write them. The other per-draw matrices go on to be stored as ordinary
        // values as well.
        if (perDraw == kPerDrawMatrixObjectToWorld || perDraw == kPerDrawMatrixWorldToObject)
            return true;
    }

    ValueParameter parameter = {};
    parameter.index = index;
    parameter.arraySize = std::min(arraySize, kMaxShaderPropertyArraySize);
    parameter.extra = extra;
    parameter.rows = static_cast<uint8_t>(rows);
    parameter.columns = static_cast<uint8_t>(columns);
    // The caller's flags must include kMatrix; without it, an entry of two or more columns sorts
    // and packs as a vector.
    parameter.flags = static_cast<uint8_t>(flags & (ValueParameter::kMatrix | ValueParameter::kBuiltinMatrixFlag));
    return AddValue(id, parameter, constantBuffer);
}

bool GpuProgramParamLayout::AddTextureParam(const char* name, int32_t textureUnit, int32_t samplerUnit,
                                            int32_t dimension, ShaderPropertyNameSet* names)
{
    textures.push_back(TextureParameter{Intern(name, names), textureUnit, samplerUnit, dimension});
    return true;
}

bool GpuProgramParamLayout::AddBufferParam(const char* name, int32_t bindIndex, int32_t value,
                                           ShaderPropertyNameSet* names)
{
    buffers.push_back(BufferParameter{Intern(name, names), bindIndex, value});
    return true;
}

bool GpuProgramParamLayout::AddBufferParam(const char* name, int32_t bindIndex, int32_t counterBinding,
                                           int32_t counterOffset, ShaderPropertyNameSet* names)
{
    // The counter's binding is stored in `value`; the shorter overload leaves counterOffset at its
    // default of -1.
    buffers.push_back(BufferParameter{Intern(name, names), bindIndex, counterBinding, counterOffset});
    return true;
}

bool GpuProgramParamLayout::AddUAVParam(const char* name, int32_t bindIndex, int32_t originalIndex, int32_t value,
                                        ShaderPropertyNameSet* names)
{
    randomWriteTargets.push_back(RandomWriteParameter{Intern(name, names), bindIndex, originalIndex, value});
    return true;
}

int32_t GpuProgramParamLayout::AddConstantBuffer(const char* name, int32_t bindIndex, int32_t size, int32_t kind)
{
    ConstantBufferParameter buffer;
    // Interned without a name set, so constant buffer names are not collected among the value
    // names.
    buffer.name = Intern(name, nullptr);
    buffer.bindIndex = bindIndex;
    buffer.size = size;
    buffer.kind = kind;
    constantBuffers.push_back(buffer);
    return static_cast<int32_t>(constantBuffers.size()) - 1;
}

int32_t GpuProgramParamLayout::CalculateValuesBufferSize()
{
    // Reset first, so that each early return below leaves -1 rather than the size of an earlier
    // call.
    valuesBufferSize = -1;
    // A packed header keeps the position in 16 bits, below the end mark.
    bool positionsFit = values.values.size() < kPackedListEnd;
    int64_t total = SortAndMeasure(values);
    for (ConstantBufferParameter& buffer : constantBuffers)
    {
        positionsFit = positionsFit && buffer.list.values.size() < kPackedListEnd;
        // Sorting happens here as a side effect, and the counts are recomputed each time, so the
        // method can be called again after more parameters are added.
        total += SortAndMeasure(buffer.list);
    }
    if (!positionsFit)
        m_Refused = true;
    ORVEX_ERROR_RETURN(positionsFit, -1, "Shader parameter layout refused: a list holds more than 65534 values");
    total += 20 * static_cast<int64_t>(randomWriteTargets.size()) + 12 * static_cast<int64_t>(textures.size()) + 8;
    if (m_Refused)
        return -1; // the parameter that was out of range has been reported
    // The sum can really pass int32: 65534 matrices of 1023 elements each take about 4.29 billion
    // bytes in a single list.
    ORVEX_ERROR_RETURN(total <= std::numeric_limits<int32_t>::max(), -1,
                       "Shader parameter layout refused: its values take more than 2 GB");
    valuesBufferSize = static_cast<int32_t>(total);
    return valuesBufferSize;
}

// --- Packing ----------------------------------------------------------------

void GpuProgramParamLayout::PrepareValues(const ShaderPropertySource& source, dynamic_array<uint8_t>& output) const
{
    // The one source takes the material's place and there is no global sheet. Output is appended,
    // so a caller that wants a fresh stream must empty the array first.
    PackTarget target{output, &source, nullptr, nullptr, nullptr};
    target.Pack(*this);
}

void GpuProgramParamLayout::PrepareValuesRecording(const ShaderPropertySource* material,
                                                   const ShaderPropertySource* global, dynamic_array<uint8_t>& output,
                                                   dynamic_array<PreparedValuePatch>& patches,
                                                   bool& needsPatching) const
{
    // The flag is reset for this call, while `output` and `patches` keep what they held; it
    // therefore says nothing about patches from earlier calls.
    needsPatching = false;
    PackTarget target{output, material, global, &patches, &needsPatching};
    target.Pack(*this);
}

const uint8_t* SetTexturesFromParamBuffer(const uint8_t* buffer, GfxDevice& device, int32_t stage)
{
    uint32_t count = 0;
    // `buffer` must already stand at the texture count, past the loose list and every constant
    // buffer's list.
    std::memcpy(&count, buffer, 4);
    buffer += 4;
    // The writer keeps every word 4-byte aligned, as the bindings need.
    if (count != 0)
        device.SetTextures(stage, static_cast<int32_t>(count), reinterpret_cast<const TextureBinding*>(buffer));
    // With a count of 2 the result is 4 + 2 * 12 = 28 bytes past the original position, where the
    // buffer list starts.
    return buffer + size_t(count) * sizeof(TextureBinding);
}
