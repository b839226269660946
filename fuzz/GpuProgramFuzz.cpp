// What shaders bring in for GPU programs: the stage sections cut out of an
// OpenGL source, the parameter layouts whose sizes the serialized
// sub-programs give, the entry table of a program blob and the constant
// buffer sizes of a variant record. The first byte picks the reader (mod 4).
//
// Snippets: the sections and the rest are cut from the source, so what is
// left of the source is a whole number of markers with their "#endif".
// Layouts: the size agrees with a plain 64-bit model of the parameters, and
// is refused (-1) exactly when a parameter was out of range or the total
// passes int32; packing with no values writes only the end marks.
// Entry tables: an entry is found exactly when 4 + 8 x count and its offset +
// size (in 64 bits) lie within the blob, and then lies inside it. Constant
// buffer sizes: a record is accepted exactly when every size is within
// 0..65536, each buffer then rounded up to 16 bytes.

#include <string>
#include <string_view>

#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderSnippet.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/SerializedSubProgram.h"
#include "Runtime/Shaders/ShaderDeviceData.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderProgramCreation.h"
#include "Runtime/Shaders/ShadersWiring.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
void Setup()
{
    FuzzInitialize();
    if (!HasShaderPropertyNameMap())
        FastPropertyName::StaticInitialize();
    InstallShadersWiring();
    GetGraphicsCaps().maxTexturesPerProgram = 128;
    GetGraphicsCaps().maxRandomWriteTargets = 8;
}
} // namespace

FUZZ_INITIALIZER(Setup())

namespace
{
void CheckSnippet(FuzzInput& input)
{
    static const char* const kStages[] = {"VERTEX", "FRAGMENT", "GEOMETRY", "DOMAIN", "HULL"};
    const std::string_view stage = kStages[input.Take<uint8_t>() % 5];
    const std::vector<uint8_t> bytes = input.TakeRest();
    const std::string_view source(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    std::string rest;
    const std::string snippet = ExtractShaderSnippet(stage, source, &rest);
    FUZZ_CHECK(snippet.size() + rest.size() <= source.size());
    const size_t cut = source.size() - snippet.size() - rest.size();
    const size_t perSection = std::string_view("#ifdef ").size() + stage.size() + std::string_view("#endif").size();
    FUZZ_CHECK(cut % perSection == 0);
    if (cut == 0)
        FUZZ_CHECK(rest == source && snippet.empty());
    else
        FUZZ_CHECK(source.find(std::string("#ifdef ").append(stage)) != std::string_view::npos);
    FUZZ_CHECK(ExtractShaderSnippet(stage, source, nullptr) == snippet);
}

void CheckLayout(FuzzInput& input)
{
    GpuProgramParamLayout layout;
    int64_t lists[9] = {4, 4, 4, 4, 4, 4, 4, 4, 4}; // loose, then up to 8 buffers
    int32_t bufferCount = 0;
    int64_t extra = 8;
    bool refused = false;
    const int ops = input.Take<uint8_t>();
    for (int op = 0; op < ops && !input.Empty(); ++op)
    {
        const uint8_t kind = input.Take<uint8_t>() % 5;
        const int32_t arraySize = input.Take<int16_t>();
        const int32_t rows = input.Take<uint8_t>() % 6;
        const int32_t columns = input.Take<uint8_t>() % 6;
        const int32_t buffer = static_cast<int8_t>(input.Take<uint8_t>()) % 10;
        const int64_t elements = arraySize < 1 ? 1 : (arraySize > 1023 ? 1023 : arraySize);
        const bool bufferOk = buffer < bufferCount;
        const int64_t list = buffer < 0 ? 0 : buffer + 1;
        switch (kind)
        {
        case 0:
        {
            const bool ok = arraySize >= 0 && columns >= 1 && columns <= 4 && bufferOk;
            FUZZ_CHECK(layout.AddVectorParam("_V", 0, arraySize, 0, columns, buffer, nullptr) == ok);
            if (ok)
                lists[list] += elements * (columns == 1 ? 4 : 16) + 4;
            refused |= !ok;
            break;
        }
        case 1:
        {
            const bool ok = arraySize >= 0 && rows >= 1 && rows <= 4 && columns >= 1 && columns <= 4 && bufferOk;
            FUZZ_CHECK(layout.AddMatrixParam("_M", 0, arraySize, 0, rows, columns, buffer, nullptr) == ok);
            if (ok)
                lists[list] += elements * (columns == 1 ? 4 : 64) + 4;
            refused |= !ok;
            break;
        }
        case 2:
            layout.AddTextureParam("_T", 0, 0, 2, nullptr);
            extra += 12;
            break;
        case 3:
            layout.AddUAVParam("_U", 0, 0, 0, nullptr);
            extra += 20;
            break;
        default:
            if (bufferCount < 8)
            {
                layout.AddConstantBuffer("CB", bufferCount, 0, kConstantBufferOrdinary);
                ++bufferCount;
            }
        }
    }
    int64_t total = extra + lists[0];
    for (int32_t i = 0; i < bufferCount; ++i)
        total += lists[i + 1];
    const int32_t size = layout.CalculateValuesBufferSize();
    if (refused || total > INT32_MAX)
        FUZZ_CHECK(size == -1);
    else
        FUZZ_CHECK(size == total);

    // A source without values: only the end marks, the empty texture count
    // and the two -1 words.
    struct EmptySource : ShaderPropertySource
    {
        bool FindProperty(int32_t, ShaderPropertyKind, ShaderPropertyValue&) const override { return false; }
        int32_t GetPropertyCount(ShaderPropertyKind) const override { return 0; }
        int32_t GetPropertyName(ShaderPropertyKind, int32_t, int32_t& length) const override
        {
            length = 0;
            return -1;
        }
    } empty;
    dynamic_array<uint8_t> packed;
    layout.PrepareValues(empty, packed);
    FUZZ_CHECK(packed.size() == 4u * (1u + static_cast<uint32_t>(bufferCount)) + 12u);
}
void CheckEntryTable(FuzzInput& input)
{
    const uint32_t index = input.Take<uint8_t>();
    const std::vector<uint8_t> bytes = input.TakeRest();
    dynamic_array<uint8_t> blob(kMemTempAlloc);
    for (uint8_t byte : bytes)
        blob.push_back(byte);
    const auto word = [&](uint64_t at)
    {
        uint32_t value = 0;
        std::memcpy(&value, bytes.data() + at, 4);
        return uint64_t(value);
    };
    const uint64_t size = bytes.size();
    bool expected = false;
    if (size >= 4)
    {
        const uint64_t count = word(0);
        if (index < count && 4 + 8 * count <= size)
            expected = word(4 + 8 * uint64_t(index)) + word(8 + 8 * uint64_t(index)) <= size;
    }
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    FUZZ_CHECK(FindProgramBlobEntry(blob, index, begin, end) == expected);
    if (expected)
        FUZZ_CHECK(begin >= blob.data() && begin <= end && end <= blob.data() + blob.size());
}

void CheckConstantBufferSizes(FuzzInput& input)
{
    SerializedSubProgram record;
    const int count = input.Take<uint8_t>() % 5;
    bool accepted = true;
    std::vector<int32_t> sizes;
    for (int i = 0; i < count; ++i)
    {
        const int32_t size = input.Take<int32_t>();
        const std::string name = "Buffer" + std::to_string(i);
        record.AddConstantBuffer(name.c_str(), size);
        sizes.push_back(size);
        accepted = accepted && size >= 0 && size <= kMaxSerializedConstantBufferSize;
    }
    ShaderSubProgram* subProgram =
        ORVEX_NEW(ShaderSubProgram, kMemShader, "Fuzz", 15, nullptr, 0, nullptr, record.m_KeywordSet);
    FUZZ_CHECK(FillParamLayout(record, *subProgram, nullptr, nullptr) == accepted);
    if (accepted)
    {
        const dynamic_array<ConstantBufferParameter>& buffers = subProgram->GetParamLayout().constantBuffers;
        FUZZ_CHECK(buffers.size() == sizes.size());
        for (size_t i = 0; i < sizes.size(); ++i)
            FUZZ_CHECK(buffers[i].size == ((sizes[i] + 15) & ~15));
    }
    ORVEX_DELETE(subProgram, kMemShader);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    switch (input.Take<uint8_t>() % 4)
    {
    case 0:
        CheckSnippet(input);
        break;
    case 1:
        CheckLayout(input);
        break;
    case 2:
        CheckEntryTable(input);
        break;
    default:
        CheckConstantBufferSizes(input);
    }
    return 0;
}

// gpu_program modes 2 and 3: a program blob's entry table (the index byte,
// then the blob), whole, with an entry reaching past the end, and with a
// count whose table passes the blob; a record's constant-buffer sizes (the
// count byte, then int32 sizes), all usable and one above 65536.
void SeedGpuProgramSizes(const std::filesystem::path& folder)
{
    const auto words = [](std::initializer_list<uint32_t> values)
    {
        std::vector<uint8_t> out;
        for (uint32_t value : values)
            for (int b = 0; b < 4; ++b)
                out.push_back(uint8_t(value >> (8 * b)));
        return out;
    };
    std::vector<uint8_t> whole = words({2, 20, 4, 24, 4, 0x11111111, 0x22222222});
    FuzzSeed(folder, "gpu_program", "entry-table-whole", FuzzWith(2, FuzzWith(1, whole)));
    std::vector<uint8_t> past = words({1, 12, 100, 0});
    FuzzSeed(folder, "gpu_program", "entry-table-entry-past-end", FuzzWith(2, FuzzWith(0, past)));
    std::vector<uint8_t> huge = words({0x40000000u, 4, 4});
    FuzzSeed(folder, "gpu_program", "entry-table-count-past-blob", FuzzWith(2, FuzzWith(0, huge)));
    FuzzSeed(folder, "gpu_program", "constant-buffer-sizes", FuzzWith(3, FuzzWith(3, words({0, 100, 65536}))));
    FuzzSeed(folder, "gpu_program", "constant-buffer-too-large", FuzzWith(3, FuzzWith(2, words({16, 65537}))));
}
FUZZ_SEEDS(SeedGpuProgramSizes)
