#include "Kits/Substance/SubstanceKit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <stb_dxt.h>
#include <stb_perlin.h>

#include "Kits/Substance/SubstanceKitControl.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
// Bounds of what a linked package may declare.
const size_t kMaxGraphs = 64;
const size_t kMaxInputs = 1024;
const size_t kMaxOutputs = 1024;
const size_t kMaxPackageBytes = 64u << 20;
const int kMaxCheckerCells = 4096;
// Output sides are at most 1 << kMaxSideLog2.
const int kMaxSideLog2 = 12;
const int kDefaultSideLog2 = 8;

struct KitControl
{
    std::atomic<int> runs{0};
    std::atomic<int> hints{0};
    std::atomic<int> values{0};
    std::atomic<int> handles{0};
    std::atomic<size_t> memoryNeed{0};
    std::atomic<unsigned int> injected[kSubstanceOpCount] = {};
    std::mutex appliedLock;
    bool hasApplied = false;
    SubstanceHardResources applied = {};
};

KitControl& Control()
{
    static KitControl control;
    return control;
}

unsigned int Injected(SubstanceKitOperation operation)
{
    return Control().injected[operation].load(std::memory_order_relaxed);
}

enum GeneratorKind
{
    kGeneratorSolid,
    kGeneratorChecker,
    kGeneratorGradient,
    kGeneratorNoise,
    kGeneratorCopy,
};

struct Generator
{
    GeneratorKind kind = kGeneratorSolid;
    unsigned int input = 0; // index of the input a solid or copy reads
    int cells = 2;
    float colorA[4] = {0, 0, 0, 1};
    float colorB[4] = {1, 1, 1, 1};
    float scale = 4.0f;
};

struct KitInput
{
    uint32_t uid = 0;
    std::string identifier;
    uint32_t type = 0;
    float value[4] = {0, 0, 0, 0};
    float defaultValue[4] = {0, 0, 0, 0};
    const SubstanceTextureInputRequest* image = nullptr;
};

struct KitOutput
{
    uint32_t uid = 0;
    uint32_t format = 0;
    uint32_t mipmaps = 0;
    Generator generator;
    bool queued = false;
    bool hasImage = false;
    SubstanceOutputImage image = {};
};
} // namespace

struct SubstanceContext
{
    void* userData = nullptr;
    SubstanceOutputCompletedFunction outputCompleted = nullptr;
    SubstanceMemoryBudgetFunction memoryBudget = nullptr;
    SubstanceMallocFunction allocate = nullptr;
    SubstanceFreeFunction release = nullptr;
    SubstanceInputImageFunction inputImage = nullptr;
};

struct SubstanceHandle
{
    SubstanceContext* context = nullptr;
    std::vector<KitInput> inputs;
    std::vector<KitOutput> outputs;
    std::vector<unsigned int> queue; // output indices in queue order
    bool hasPending = false;
    SubstanceHardResources pending = {};
    uint32_t budget = 0;
    int sizeInput = -1;
    int seedInput = -1;
    int timeInput = -1;
};

struct SubstanceLinkerContext
{
};
struct SubstanceLinkerHandle
{
};

namespace
{
bool IsNumericType(uint32_t type)
{
    return type <= 4 || (type >= 8 && type <= 10);
}

bool IsIntegerType(uint32_t type)
{
    return type == 4 || (type >= 8 && type <= 10);
}

int ComponentCount(uint32_t type)
{
    if (type <= 3)
        return static_cast<int>(type) + 1;
    if (type == 4)
        return 1;
    if (type >= 8 && type <= 10)
        return static_cast<int>(type) - 6;
    return 0;
}

bool ReadFloats(const rapidjson::Value& value, float* out, int count)
{
    if (value.IsNumber())
    {
        out[0] = static_cast<float>(value.GetDouble());
        return true;
    }
    if (!value.IsArray() || value.Size() > 4)
        return false;
    for (rapidjson::SizeType i = 0; i < value.Size() && static_cast<int>(i) < count; ++i)
    {
        if (!value[i].IsNumber())
            return false;
        const double v = value[i].GetDouble();
        if (!std::isfinite(v))
            return false;
        out[i] = static_cast<float>(v);
    }
    return true;
}

bool ReadUInt(const rapidjson::Value& object, const char* key, uint32_t* out)
{
    const auto it = object.FindMember(key);
    if (it == object.MemberEnd() || !it->value.IsUint())
        return false;
    *out = it->value.GetUint();
    return true;
}

int FindInputByUID(const SubstanceHandle& handle, uint32_t uid)
{
    for (size_t i = 0; i < handle.inputs.size(); ++i)
        if (handle.inputs[i].uid == uid)
            return static_cast<int>(i);
    return -1;
}

bool ReadGenerator(const rapidjson::Value& value, const SubstanceHandle& handle, Generator* out)
{
    if (!value.IsObject())
        return false;
    const auto kind = value.FindMember("kind");
    if (kind == value.MemberEnd() || !kind->value.IsString())
        return false;
    const std::string name(kind->value.GetString(), kind->value.GetStringLength());
    if (name == "solid" || name == "copy")
    {
        uint32_t uid = 0;
        if (!ReadUInt(value, "input", &uid))
            return false;
        const int index = FindInputByUID(handle, uid);
        if (index < 0)
            return false;
        const bool image = handle.inputs[index].type == kSubstanceInputImage;
        if ((name == "copy") != image || (!image && !IsNumericType(handle.inputs[index].type)))
            return false;
        out->kind = image ? kGeneratorCopy : kGeneratorSolid;
        out->input = static_cast<unsigned int>(index);
        return true;
    }
    if (name == "checker")
    {
        out->kind = kGeneratorChecker;
        const auto cells = value.FindMember("cells");
        if (cells != value.MemberEnd())
        {
            if (!cells->value.IsInt() || cells->value.GetInt() < 1 || cells->value.GetInt() > kMaxCheckerCells)
                return false;
            out->cells = cells->value.GetInt();
        }
        const auto colors = value.FindMember("colors");
        if (colors != value.MemberEnd())
        {
            if (!colors->value.IsArray() || colors->value.Size() != 2 || !ReadFloats(colors->value[0], out->colorA, 4) ||
                !ReadFloats(colors->value[1], out->colorB, 4))
                return false;
        }
        return true;
    }
    if (name == "gradient")
    {
        out->kind = kGeneratorGradient;
        const auto from = value.FindMember("from");
        const auto to = value.FindMember("to");
        if ((from != value.MemberEnd() && !ReadFloats(from->value, out->colorA, 4)) ||
            (to != value.MemberEnd() && !ReadFloats(to->value, out->colorB, 4)))
            return false;
        return true;
    }
    if (name == "noise")
    {
        out->kind = kGeneratorNoise;
        const auto scale = value.FindMember("scale");
        if (scale != value.MemberEnd())
        {
            if (!scale->value.IsNumber() || !std::isfinite(scale->value.GetDouble()) ||
                std::fabs(scale->value.GetDouble()) > 65536.0)
                return false;
            out->scale = static_cast<float>(scale->value.GetDouble());
        }
        return true;
    }
    return false;
}

// Checks a queued value against its input's type: the output size is two
// log2 sides within the kit's bound.
bool ValueFits(const KitInput& input, const float* value)
{
    if (input.identifier == "$outputsize")
    {
        for (int i = 0; i < 2; ++i)
            if (!(value[i] >= 0.0f && value[i] <= static_cast<float>(kMaxSideLog2)))
                return false;
    }
    for (int i = 0; i < ComponentCount(input.type); ++i)
        if (!std::isfinite(value[i]))
            return false;
    return true;
}

unsigned int ParsePackage(SubstanceHandle& handle, const char* json, size_t length)
{
    rapidjson::Document document;
    document.Parse(json, length);
    if (document.HasParseError() || !document.IsObject())
        return kSubstanceErrorBadPackage;
    const auto graphs = document.FindMember("graphs");
    if (graphs == document.MemberEnd() || !graphs->value.IsArray() || graphs->value.Size() > kMaxGraphs)
        return kSubstanceErrorBadPackage;
    // Inputs first (every graph's), so a generator may name any of them.
    for (const auto& graph : graphs->value.GetArray())
    {
        if (!graph.IsObject())
            return kSubstanceErrorBadPackage;
        const auto inputs = graph.FindMember("inputs");
        if (inputs == graph.MemberEnd())
            continue;
        if (!inputs->value.IsArray() || handle.inputs.size() + inputs->value.Size() > kMaxInputs)
            return kSubstanceErrorBadPackage;
        for (const auto& entry : inputs->value.GetArray())
        {
            if (!entry.IsObject())
                return kSubstanceErrorBadPackage;
            KitInput input;
            const auto identifier = entry.FindMember("identifier");
            if (!ReadUInt(entry, "uid", &input.uid) || !ReadUInt(entry, "internalType", &input.type) ||
                identifier == entry.MemberEnd() || !identifier->value.IsString() ||
                (!IsNumericType(input.type) && input.type != kSubstanceInputImage) ||
                FindInputByUID(handle, input.uid) >= 0)
                return kSubstanceErrorBadPackage;
            input.identifier.assign(identifier->value.GetString(), identifier->value.GetStringLength());
            const auto value = entry.FindMember("default");
            if (value != entry.MemberEnd() && !ReadFloats(value->value, input.defaultValue, 4))
                return kSubstanceErrorBadPackage;
            if (input.identifier == "$outputsize")
            {
                if (input.type != kSubstanceInputInteger2)
                    return kSubstanceErrorBadPackage;
                if (value == entry.MemberEnd())
                    input.defaultValue[0] = input.defaultValue[1] = kDefaultSideLog2;
            }
            if (IsIntegerType(input.type))
                for (float& component : input.defaultValue)
                    component = std::trunc(component);
            if (!ValueFits(input, input.defaultValue))
                return kSubstanceErrorBadPackage;
            std::memcpy(input.value, input.defaultValue, sizeof(input.value));
            const int index = static_cast<int>(handle.inputs.size());
            if (input.identifier == "$outputsize")
                handle.sizeInput = index;
            else if (input.identifier == "$randomseed" && input.type == kSubstanceInputInteger)
                handle.seedInput = index;
            else if (input.identifier == "$time" && input.type == kSubstanceInputFloat)
                handle.timeInput = index;
            handle.inputs.push_back(std::move(input));
        }
    }
    for (const auto& graph : graphs->value.GetArray())
    {
        const auto outputs = graph.FindMember("outputs");
        if (outputs == graph.MemberEnd())
            continue;
        if (!outputs->value.IsArray() || handle.outputs.size() + outputs->value.Size() > kMaxOutputs)
            return kSubstanceErrorBadPackage;
        for (const auto& entry : outputs->value.GetArray())
        {
            if (!entry.IsObject())
                return kSubstanceErrorBadPackage;
            KitOutput output;
            const auto generator = entry.FindMember("generator");
            if (!ReadUInt(entry, "uid", &output.uid) || !ReadUInt(entry, "format", &output.format) ||
                generator == entry.MemberEnd() || !ReadGenerator(generator->value, handle, &output.generator))
                return kSubstanceErrorBadPackage;
            if (output.format != kSubstancePixelRGBA8 && output.format != kSubstancePixelDXT1 &&
                output.format != kSubstancePixelDXT5)
                return kSubstanceErrorBadPackage;
            if (entry.HasMember("mipmaps") && (!ReadUInt(entry, "mipmaps", &output.mipmaps) || output.mipmaps > 16))
                return kSubstanceErrorBadPackage;
            for (const KitOutput& other : handle.outputs)
                if (other.uid == output.uid)
                    return kSubstanceErrorBadPackage;
            handle.outputs.push_back(output);
        }
    }
    return kSubstanceOk;
}

void OutputSize(const SubstanceHandle& handle, uint32_t* width, uint32_t* height)
{
    int w = kDefaultSideLog2;
    int h = kDefaultSideLog2;
    if (handle.sizeInput >= 0)
    {
        w = static_cast<int>(handle.inputs[handle.sizeInput].value[0]);
        h = static_cast<int>(handle.inputs[handle.sizeInput].value[1]);
    }
    *width = 1u << w;
    *height = 1u << h;
}

uint32_t LevelCount(uint32_t width, uint32_t height, uint32_t mipmaps)
{
    uint32_t full = 1;
    for (uint32_t side = std::max(width, height); side > 1; side >>= 1)
        ++full;
    return mipmaps == 0 ? full : std::min(mipmaps, full);
}

size_t LevelBytes(uint32_t width, uint32_t height, uint32_t format)
{
    if (format == kSubstancePixelRGBA8)
        return static_cast<size_t>(width) * height * 4;
    const size_t blocks = static_cast<size_t>((width + 3) / 4) * ((height + 3) / 4);
    return blocks * (format == kSubstancePixelDXT1 ? 8 : 16);
}

size_t ChainBytes(uint32_t width, uint32_t height, uint32_t format, uint32_t levels)
{
    size_t total = 0;
    for (uint32_t level = 0; level < levels; ++level)
        total += LevelBytes(std::max(1u, width >> level), std::max(1u, height >> level), format);
    return total;
}

uint8_t ToByte(float value)
{
    const float clamped = std::min(1.0f, std::max(0.0f, value));
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

void* KitAllocate(const SubstanceContext& context, size_t bytes)
{
    if (context.allocate)
        return context.allocate(bytes, 16);
    return ORVEX_MALLOC_ALIGNED_NULL(kMemSubstance, bytes, 16);
}

void KitFree(const SubstanceContext& context, void* pointer)
{
    if (!pointer)
        return;
    if (context.release)
        context.release(pointer);
    else
        ORVEX_FREE(kMemSubstance, pointer);
}

void ReleaseImage(SubstanceHandle& handle, KitOutput& output)
{
    if (output.hasImage)
        KitFree(*handle.context, output.image.buffer);
    output.hasImage = false;
    output.image = {};
}

// Renders the top level of an output as RGBA8.
void RenderLevel0(SubstanceHandle& handle, const KitOutput& output, uint32_t width, uint32_t height, uint8_t* pixels)
{
    const Generator& g = output.generator;
    if (g.kind == kGeneratorCopy)
    {
        SubstanceTextureInputRequest request = {};
        request.width = width;
        request.height = height;
        request.pixelFormat = kSubstancePixelRGBA8;
        request.mipmapCount = 1;
        const KitInput& input = handle.inputs[g.input];
        if (handle.context->inputImage)
            handle.context->inputImage(&handle, g.input, &request);
        const SubstanceTextureInputRequest* source = request.buffer ? &request : input.image;
        if (!source || !source->buffer || source->width == 0 || source->height == 0 || source->width > 65535 ||
            source->height > 65535)
        {
            std::memset(pixels, 0, LevelBytes(width, height, kSubstancePixelRGBA8));
            return;
        }
        const uint8_t* from = static_cast<const uint8_t*>(source->buffer);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
            {
                const size_t sx = static_cast<size_t>(x) * source->width / width;
                const size_t sy = static_cast<size_t>(y) * source->height / height;
                std::memcpy(pixels + (static_cast<size_t>(y) * width + x) * 4, from + (sy * source->width + sx) * 4, 4);
            }
        return;
    }
    uint8_t solid[4] = {0, 0, 0, 255};
    if (g.kind == kGeneratorSolid)
    {
        const KitInput& input = handle.inputs[g.input];
        const int count = ComponentCount(input.type);
        for (int c = 0; c < count; ++c)
            solid[c] = ToByte(input.value[c]);
        if (count == 1)
            solid[1] = solid[2] = solid[0];
    }
    const int seed = handle.seedInput >= 0 ? static_cast<int>(handle.inputs[handle.seedInput].value[0]) : 0;
    const float time = handle.timeInput >= 0 ? handle.inputs[handle.timeInput].value[0] : 0.0f;
    for (uint32_t y = 0; y < height; ++y)
    {
        uint8_t* row = pixels + static_cast<size_t>(y) * width * 4;
        for (uint32_t x = 0; x < width; ++x)
        {
            uint8_t* texel = row + static_cast<size_t>(x) * 4;
            switch (g.kind)
            {
            case kGeneratorSolid:
                std::memcpy(texel, solid, 4);
                break;
            case kGeneratorChecker:
            {
                const uint64_t cx = static_cast<uint64_t>(x) * static_cast<uint64_t>(g.cells) / width;
                const uint64_t cy = static_cast<uint64_t>(y) * static_cast<uint64_t>(g.cells) / height;
                const float* color = ((cx + cy) & 1) ? g.colorB : g.colorA;
                for (int c = 0; c < 4; ++c)
                    texel[c] = ToByte(color[c]);
                break;
            }
            case kGeneratorGradient:
            {
                const float t = width > 1 ? static_cast<float>(x) / static_cast<float>(width - 1) : 0.0f;
                for (int c = 0; c < 4; ++c)
                    texel[c] = ToByte(g.colorA[c] + (g.colorB[c] - g.colorA[c]) * t);
                break;
            }
            case kGeneratorNoise:
            {
                const float n = stb_perlin_noise3_seed(static_cast<float>(x) * g.scale / static_cast<float>(width),
                                                       static_cast<float>(y) * g.scale / static_cast<float>(height),
                                                       time, 0, 0, 0, seed);
                texel[0] = texel[1] = texel[2] = ToByte(n * 0.5f + 0.5f);
                texel[3] = 255;
                break;
            }
            case kGeneratorCopy:
                break;
            }
        }
    }
}

// Halves an RGBA8 level with a box filter; odd sides repeat their last texel.
void Downsample(const uint8_t* source, uint32_t width, uint32_t height, uint8_t* destination)
{
    const uint32_t w = std::max(1u, width >> 1);
    const uint32_t h = std::max(1u, height >> 1);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            const uint32_t x0 = std::min(width - 1, x * 2);
            const uint32_t x1 = std::min(width - 1, x * 2 + 1);
            const uint32_t y0 = std::min(height - 1, y * 2);
            const uint32_t y1 = std::min(height - 1, y * 2 + 1);
            for (int c = 0; c < 4; ++c)
            {
                const unsigned sum = source[(static_cast<size_t>(y0) * width + x0) * 4 + c] +
                                     source[(static_cast<size_t>(y0) * width + x1) * 4 + c] +
                                     source[(static_cast<size_t>(y1) * width + x0) * 4 + c] +
                                     source[(static_cast<size_t>(y1) * width + x1) * 4 + c];
                destination[(static_cast<size_t>(y) * w + x) * 4 + c] = static_cast<uint8_t>((sum + 2) / 4);
            }
        }
}

void CompressLevel(const uint8_t* source, uint32_t width, uint32_t height, bool alpha, uint8_t* destination)
{
    uint8_t block[64];
    const size_t blockBytes = alpha ? 16 : 8;
    for (uint32_t by = 0; by < height; by += 4)
        for (uint32_t bx = 0; bx < width; bx += 4)
        {
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x)
                {
                    const uint32_t sx = std::min(width - 1, bx + x);
                    const uint32_t sy = std::min(height - 1, by + y);
                    std::memcpy(block + (y * 4 + x) * 4, source + (static_cast<size_t>(sy) * width + sx) * 4, 4);
                }
            stb_compress_dxt_block(destination, block, alpha ? 1 : 0, STB_DXT_NORMAL);
            destination += blockBytes;
        }
}

void ApplyPendingBudget(SubstanceHandle& handle)
{
    if (!handle.hasPending)
        return;
    handle.hasPending = false;
    handle.budget = handle.pending.systemMemoryBudget;
    KitControl& control = Control();
    std::lock_guard<std::mutex> lock(control.appliedLock);
    control.applied = handle.pending;
    control.hasApplied = true;
}

unsigned int RenderOutput(SubstanceHandle& handle, unsigned int index, size_t userData)
{
    KitOutput& output = handle.outputs[index];
    uint32_t width = 0;
    uint32_t height = 0;
    OutputSize(handle, &width, &height);
    const uint32_t levels = LevelCount(width, height, output.mipmaps);
    const size_t bytes = ChainBytes(width, height, output.format, levels);
    std::vector<uint8_t> level(LevelBytes(width, height, kSubstancePixelRGBA8));
    std::vector<uint8_t> next;
    RenderLevel0(handle, output, width, height, level.data());
    ReleaseImage(handle, output);
    uint8_t* block = static_cast<uint8_t*>(KitAllocate(*handle.context, bytes));
    if (!block)
        return kSubstanceErrorOutOfMemory;
    uint8_t* cursor = block;
    uint32_t w = width;
    uint32_t h = height;
    for (uint32_t l = 0; l < levels; ++l)
    {
        if (output.format == kSubstancePixelRGBA8)
            std::memcpy(cursor, level.data(), LevelBytes(w, h, kSubstancePixelRGBA8));
        else
            CompressLevel(level.data(), w, h, output.format == kSubstancePixelDXT5, cursor);
        cursor += LevelBytes(w, h, output.format);
        if (l + 1 < levels)
        {
            next.resize(LevelBytes(std::max(1u, w >> 1), std::max(1u, h >> 1), kSubstancePixelRGBA8));
            Downsample(level.data(), w, h, next.data());
            level.swap(next);
            w = std::max(1u, w >> 1);
            h = std::max(1u, h >> 1);
        }
    }
    output.image.buffer = block;
    output.image.level0Width = static_cast<uint16_t>(width);
    output.image.level0Height = static_cast<uint16_t>(height);
    output.image.pixelFormat = static_cast<uint8_t>(output.format);
    output.image.channelsOrder = 0;
    output.image.mipmapCount = static_cast<uint8_t>(levels);
    output.hasImage = true;
    if (handle.context->outputCompleted)
        handle.context->outputCompleted(&handle, index, userData);
    return kSubstanceOk;
}
} // namespace

unsigned int substanceContextCreate(SubstanceContext** context, void* userData, unsigned int version, void*)
{
    if (const unsigned int result = Injected(kSubstanceOpContextCreate))
        return result;
    if (!context)
        return kSubstanceErrorInvalidArgument;
    *context = nullptr;
    if (version != kSubstanceEngineVersion)
        return kSubstanceErrorBadVersion;
    *context = new SubstanceContext;
    (*context)->userData = userData;
    return kSubstanceOk;
}

unsigned int substanceContextBindCallback(SubstanceContext* context, unsigned int index, void* function)
{
    if (!context)
        return kSubstanceErrorInvalidArgument;
    switch (index)
    {
    case kSubstanceCallbackOutputCompleted:
        context->outputCompleted = reinterpret_cast<SubstanceOutputCompletedFunction>(function);
        return kSubstanceOk;
    case kSubstanceCallbackMemoryBudget:
        context->memoryBudget = reinterpret_cast<SubstanceMemoryBudgetFunction>(function);
        return kSubstanceOk;
    case kSubstanceCallbackMalloc:
        context->allocate = reinterpret_cast<SubstanceMallocFunction>(function);
        return kSubstanceOk;
    case kSubstanceCallbackFree:
        context->release = reinterpret_cast<SubstanceFreeFunction>(function);
        return kSubstanceOk;
    case kSubstanceCallbackInputImage:
        context->inputImage = reinterpret_cast<SubstanceInputImageFunction>(function);
        return kSubstanceOk;
    case kSubstanceCallbackNoOp:
        return kSubstanceOk;
    default:
        return kSubstanceErrorInvalidArgument;
    }
}

unsigned int substanceContextDestroy(SubstanceContext* context)
{
    if (!context)
        return kSubstanceErrorInvalidArgument;
    delete context;
    return kSubstanceOk;
}

void* substanceContextGetUserData(const SubstanceContext* context)
{
    return context ? context->userData : nullptr;
}

unsigned int substanceHandleInit(SubstanceHandle** handle, SubstanceContext* context, const void* bytes, size_t size,
                                 void*)
{
    if (const unsigned int result = Injected(kSubstanceOpHandleInit))
        return result;
    if (!handle)
        return kSubstanceErrorInvalidArgument;
    *handle = nullptr;
    if (!context || !bytes || (reinterpret_cast<uintptr_t>(bytes) & 3) != 0)
        return kSubstanceErrorInvalidArgument;
    if (size != 0 && size < kSubstanceLinkedHeaderSize)
        return kSubstanceErrorBadPackage;
    uint32_t header[4];
    std::memcpy(header, bytes, sizeof(header));
    if (header[0] != kSubstanceLinkedPackageMagic)
        return kSubstanceErrorBadPackage;
    if (header[1] != kSubstanceLinkedPackageVersion)
        return kSubstanceErrorBadVersion;
    const size_t total = header[2];
    if (total < kSubstanceLinkedHeaderSize || total > kMaxPackageBytes || (size != 0 && total > size))
        return kSubstanceErrorBadPackage;
    SubstanceHandle* created = new SubstanceHandle;
    created->context = context;
    const unsigned int result = ParsePackage(*created, static_cast<const char*>(bytes) + kSubstanceLinkedHeaderSize,
                                             total - kSubstanceLinkedHeaderSize);
    if (result != kSubstanceOk)
    {
        delete created;
        return result;
    }
    Control().handles.fetch_add(1);
    *handle = created;
    return kSubstanceOk;
}

unsigned int substanceHandleQueryInput(const SubstanceHandle* handle, unsigned int index, SubstanceInputDesc* out)
{
    if (const unsigned int result = Injected(kSubstanceOpQueryInput))
        return result;
    if (!handle || !out)
        return kSubstanceErrorInvalidArgument;
    if (index >= handle->inputs.size())
        return kSubstanceErrorIndexOutOfRange;
    const KitInput& input = handle->inputs[index];
    out->inputId = input.uid;
    out->inputType = input.type;
    std::memcpy(out->defaultValue, input.defaultValue, sizeof(out->defaultValue));
    return kSubstanceOk;
}

unsigned int substanceHandleQueryOutput(const SubstanceHandle* handle, unsigned int index, SubstanceOutputDesc* out)
{
    if (const unsigned int result = Injected(kSubstanceOpQueryOutput))
        return result;
    if (!handle || !out)
        return kSubstanceErrorInvalidArgument;
    if (index >= handle->outputs.size())
        return kSubstanceErrorIndexOutOfRange;
    const KitOutput& output = handle->outputs[index];
    out->outputId = output.uid;
    OutputSize(*handle, &out->level0Width, &out->level0Height);
    out->format = output.format;
    out->mipmapCount = output.mipmaps;
    out->state = output.hasImage ? 2 : (output.queued ? 1 : 0);
    return kSubstanceOk;
}

unsigned int substanceHandleQueueInputValue(SubstanceHandle* handle, unsigned int flags, unsigned int inputIndex,
                                            unsigned int type, const void* value, size_t)
{
    if (const unsigned int result = Injected(kSubstanceOpQueueInputValue))
        return result;
    if (!handle)
        return kSubstanceErrorInvalidArgument;
    if (inputIndex >= handle->inputs.size())
        return kSubstanceErrorIndexOutOfRange;
    KitInput& input = handle->inputs[inputIndex];
    if (type != input.type)
        return kSubstanceErrorTypeMismatch;
    if (flags & kSubstanceQueueHint)
    {
        Control().hints.fetch_add(1);
        return kSubstanceOk;
    }
    if (!value)
        return kSubstanceErrorInvalidArgument;
    if (type == kSubstanceInputImage)
    {
        input.image = static_cast<const SubstanceTextureInputRequest*>(value);
        Control().values.fetch_add(1);
        return kSubstanceOk;
    }
    float next[4] = {0, 0, 0, 0};
    const int count = ComponentCount(type);
    for (int c = 0; c < count; ++c)
    {
        if (IsIntegerType(type))
        {
            int32_t component = 0;
            std::memcpy(&component, static_cast<const uint8_t*>(value) + c * 4, 4);
            next[c] = static_cast<float>(component);
        }
        else
            std::memcpy(&next[c], static_cast<const uint8_t*>(value) + c * 4, 4);
    }
    if (!ValueFits(input, next))
        return kSubstanceErrorInvalidArgument;
    std::memcpy(input.value, next, sizeof(next));
    Control().values.fetch_add(1);
    return kSubstanceOk;
}

unsigned int substanceHandleQueueOutputs(SubstanceHandle* handle, unsigned int flags, const unsigned int* outputs,
                                         unsigned int count, size_t)
{
    if (const unsigned int result = Injected(kSubstanceOpQueueOutputs))
        return result;
    if (!handle || (count > 0 && !outputs))
        return kSubstanceErrorInvalidArgument;
    // Every entry is checked before any is queued.
    std::vector<unsigned int> indices;
    indices.reserve(count);
    for (unsigned int i = 0; i < count; ++i)
    {
        unsigned int index = outputs[i];
        if (flags & kSubstanceQueueByUID)
        {
            index = static_cast<unsigned int>(handle->outputs.size());
            for (size_t o = 0; o < handle->outputs.size(); ++o)
                if (handle->outputs[o].uid == outputs[i])
                    index = static_cast<unsigned int>(o);
            if (index == handle->outputs.size())
                return kSubstanceErrorNotFound;
        }
        else if (index >= handle->outputs.size())
            return kSubstanceErrorIndexOutOfRange;
        indices.push_back(index);
    }
    if (flags & kSubstanceQueueHint)
    {
        Control().hints.fetch_add(static_cast<int>(count));
        return kSubstanceOk;
    }
    for (const unsigned int index : indices)
        if (!handle->outputs[index].queued)
        {
            handle->outputs[index].queued = true;
            handle->queue.push_back(index);
        }
    return kSubstanceOk;
}

unsigned int substanceHandleRun(SubstanceHandle* handle, size_t userData)
{
    if (!handle)
        return kSubstanceErrorInvalidArgument;
    KitControl& control = Control();
    control.runs.fetch_add(1);
    if (const unsigned int result = Injected(kSubstanceOpRun))
        return result;
    ApplyPendingBudget(*handle);
    if (handle->queue.empty())
        return kSubstanceOk;
    uint32_t width = 0;
    uint32_t height = 0;
    OutputSize(*handle, &width, &height);
    size_t need = control.memoryNeed.load();
    if (need == 0)
    {
        need = LevelBytes(width, height, kSubstancePixelRGBA8) * 2;
        for (const unsigned int index : handle->queue)
        {
            const KitOutput& output = handle->outputs[index];
            need += ChainBytes(width, height, output.format, LevelCount(width, height, output.mipmaps));
        }
    }
    // Asks for more memory while the need is above a set budget; a request
    // that changes nothing ends the asking.
    while (handle->budget != 0 && need > handle->budget && handle->context->memoryBudget)
    {
        const uint32_t before = handle->budget;
        handle->context->memoryBudget(handle, handle->budget, need);
        ApplyPendingBudget(*handle);
        if (handle->budget == before)
            break;
    }
    unsigned int result = kSubstanceOk;
    std::vector<unsigned int> queue;
    queue.swap(handle->queue);
    for (const unsigned int index : queue)
    {
        handle->outputs[index].queued = false;
        const unsigned int rendered = RenderOutput(*handle, index, userData);
        if (rendered != kSubstanceOk && result == kSubstanceOk)
            result = rendered;
    }
    return result;
}

unsigned int substanceHandleDropPendingJobs(SubstanceHandle* handle)
{
    if (const unsigned int result = Injected(kSubstanceOpDropPendingJobs))
        return result;
    if (!handle)
        return kSubstanceErrorInvalidArgument;
    for (const unsigned int index : handle->queue)
        handle->outputs[index].queued = false;
    handle->queue.clear();
    return kSubstanceOk;
}

unsigned int substanceHandleSetResourceBudget(SubstanceHandle* handle, void*, const SubstanceHardResources* resources,
                                              void*, void*)
{
    if (const unsigned int result = Injected(kSubstanceOpSetResourceBudget))
        return result;
    if (!handle || !resources)
        return kSubstanceErrorInvalidArgument;
    handle->pending = *resources;
    handle->hasPending = true;
    return kSubstanceOk;
}

unsigned int substanceHandleTakeOutputs(SubstanceHandle* handle, unsigned int mode, unsigned int outputId,
                                        unsigned int count, SubstanceOutputImage* out)
{
    if (const unsigned int result = Injected(kSubstanceOpTakeOutputs))
        return result;
    if (!handle || !out || mode != kSubstanceTakeByUID || count != 1)
        return kSubstanceErrorInvalidArgument;
    for (KitOutput& output : handle->outputs)
        if (output.uid == outputId)
        {
            if (!output.hasImage)
                return kSubstanceErrorNotFound;
            *out = output.image;
            output.image = {};
            output.hasImage = false;
            return kSubstanceOk;
        }
    return kSubstanceErrorNotFound;
}

unsigned int substanceHandleDestroy(SubstanceHandle* handle)
{
    if (const unsigned int result = Injected(kSubstanceOpHandleDestroy))
        return result;
    if (!handle)
        return kSubstanceErrorInvalidArgument;
    for (KitOutput& output : handle->outputs)
        ReleaseImage(*handle, output);
    delete handle;
    Control().handles.fetch_sub(1);
    return kSubstanceOk;
}

unsigned int substanceLinkerContextCreate(SubstanceLinkerContext** context, unsigned int, unsigned int)
{
    if (context)
        *context = nullptr;
    return kSubstanceErrorNoLinker;
}
unsigned int substanceLinkerContextBindCallback(SubstanceLinkerContext*, unsigned int, void*)
{
    return kSubstanceErrorNoLinker;
}
unsigned int substanceLinkerContextDestroy(SubstanceLinkerContext*)
{
    return kSubstanceErrorNoLinker;
}
unsigned int substanceLinkerHandleCreate(SubstanceLinkerHandle** handle, SubstanceLinkerContext*)
{
    if (handle)
        *handle = nullptr;
    return kSubstanceErrorNoLinker;
}
unsigned int substanceLinkerHandleDestroy(SubstanceLinkerHandle*)
{
    return kSubstanceErrorNoLinker;
}
unsigned int substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle*, const void*, size_t)
{
    return kSubstanceErrorNoLinker;
}
unsigned int substanceLinkerHandleAddShuffledOutput(SubstanceLinkerHandle*, unsigned int* newUID, unsigned int,
                                                    unsigned int, unsigned int, const void*)
{
    if (newUID)
        *newUID = 0;
    return kSubstanceErrorNoLinker;
}
unsigned int substanceLinkerHandleFixInputValue(SubstanceLinkerHandle*, unsigned int, const float*)
{
    return kSubstanceErrorNoLinker;
}
unsigned int substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle*, unsigned int, unsigned int)
{
    return kSubstanceErrorNoLinker;
}
unsigned int substanceLinkerHandleLink(SubstanceLinkerHandle*, const void** bytes, size_t* size)
{
    if (bytes)
        *bytes = nullptr;
    if (size)
        *size = 0;
    return kSubstanceErrorNoLinker;
}

int SubstanceKitGetRunCount()
{
    return Control().runs.load();
}
int SubstanceKitGetHintCount()
{
    return Control().hints.load();
}
int SubstanceKitGetValueCount()
{
    return Control().values.load();
}
int SubstanceKitGetHandleCount()
{
    return Control().handles.load();
}
void SubstanceKitSetMemoryNeed(size_t bytes)
{
    Control().memoryNeed.store(bytes);
}
void SubstanceKitInjectResult(SubstanceKitOperation operation, unsigned int result)
{
    if (operation >= 0 && operation < kSubstanceOpCount)
        Control().injected[operation].store(result);
}
bool SubstanceKitGetAppliedResources(SubstanceHardResources* out)
{
    KitControl& control = Control();
    std::lock_guard<std::mutex> lock(control.appliedLock);
    if (out)
        *out = control.applied;
    return control.hasApplied;
}
void SubstanceKitResetControl()
{
    KitControl& control = Control();
    control.runs = 0;
    control.hints = 0;
    control.values = 0;
    control.memoryNeed = 0;
    for (auto& injected : control.injected)
        injected = 0;
    std::lock_guard<std::mutex> lock(control.appliedLock);
    control.hasApplied = false;
    control.applied = {};
}

std::vector<uint32_t> SubstanceKitMakeLinkedPackage(const std::string& json)
{
    const size_t total = kSubstanceLinkedHeaderSize + json.size();
    std::vector<uint32_t> words((total + 3) / 4, 0);
    words[0] = kSubstanceLinkedPackageMagic;
    words[1] = kSubstanceLinkedPackageVersion;
    words[2] = static_cast<uint32_t>(total);
    std::memcpy(reinterpret_cast<uint8_t*>(words.data()) + kSubstanceLinkedHeaderSize, json.data(), json.size());
    return words;
}
