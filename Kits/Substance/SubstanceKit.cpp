/*
 * Links procedural-texture packages and renders their outputs on the CPU. Both halves share one
 * parser: the linker merges pushed assemblies into one SubstanceHandle, writes it back as JSON
 * behind a binary header, and substanceHandleInit parses that package into a handle. Callers then
 * queue input values and output indices, and substanceHandleRun applies the pending budget,
 * renders the queue and reports finished images through the context's callbacks. An image belongs
 * to the handle until it is taken. Process-wide counters and injected results sit in one
 * KitControl, which most entry points consult before checking their arguments.
 */
#include "Kits/Substance/SubstanceKit.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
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
// Counted over all graphs of a handle together, not per graph; the same holds for the output bound
// below.
const size_t kMaxInputs = 1024;
const size_t kMaxOutputs = 1024;
// 64 MiB, header included. It is tested before a package is parsed and again on the document the
// linker writes.
const size_t kMaxPackageBytes = 64u << 20;
// Bounds both the constant cell count of a document and a cell count read from an input at render
// time.
const int kMaxCheckerCells = 4096;
// Output sides are at most 1 << kMaxSideLog2.
const int kMaxSideLog2 = 12;
// Sides are stored as log2, so 8 means 256 texels. It applies to a graph without a size input and
// to a size input without a default.
const int kDefaultSideLog2 = 8;

// State shared by every context, handle and linker in the process. The counters are atomics that
// need no lock; the applied budget fields further down belong together and are read and written
// under appliedLock.
struct KitControl
{
    std::atomic<int> runs{0};
    std::atomic<int> hints{0};
    std::atomic<int> values{0};
    // Live handles: raised when substanceHandleInit succeeds and lowered when a handle is
    // destroyed. SubstanceKitResetControl leaves it alone, since the handles outlive a reset.
    std::atomic<int> handles{0};
    std::atomic<int> pushes{0};
    std::atomic<int> rendered{0};
    // Zero lets substanceHandleRun estimate the need from its queue; another value replaces that
    // estimate.
    std::atomic<size_t> memoryNeed{0};
    // One result per operation. Zero means the operation runs normally; a nonzero value is
    // returned by each call of it until it is overwritten or reset.
    std::atomic<unsigned int> injected[kSubstanceOpCount] = {};
    std::mutex appliedLock;
    bool hasApplied = false;
    SubstanceHardResources applied = {};
    // Budgets in the order they took effect, capped at 1024 entries so that a long-running process
    // does not grow it without end.
    std::vector<uint32_t> appliedBudgets;
};

// A function-local static is built on first use, and the language makes that first use
// thread-safe, so no caller depends on the order of static initialisation.
KitControl& Control()
{
    static KitControl control;
    return control;
}

// Callers test this ahead of their own arguments, so an injected failure comes back even for a
// null handle and leaves the call without further effect. Relaxed order is enough because the
// value guards no other data.
unsigned int Injected(SubstanceKitOperation operation)
{
    return Control().injected[operation].load(std::memory_order_relaxed);
}

// The order is also the index into kKinds in AppendGenerator; a new or moved kind has to change
// both places, and ReadGenerator as well.
enum GeneratorKind
{
    kGeneratorSolid,
    kGeneratorChecker,
    kGeneratorGradient,
    kGeneratorNoise,
    kGeneratorCopy,
};

// A recipe for pixels. Inputs are held twice: the index is what rendering uses, while the UID is
// what the linker writes, because indices shift when packages are merged and when a document lists
// visible inputs before fixed ones. Code that moves a generator between handles must update both.
struct Generator
{
    GeneratorKind kind = kGeneratorSolid;
    unsigned int input = 0; // index of the input a solid or copy reads
    uint32_t inputUID = 0;  // and its UID
    int cells = 2;
    float colorA[4] = {0, 0, 0, 1};
    float colorB[4] = {1, 1, 1, 1};
    float scale = 4.0f;
    // A checker's inputs read at render (indices, -1 none, and UIDs): its
    // cell count and its two colours.
    int refs[3] = {-1, -1, -1};
    uint32_t refUIDs[3] = {0, 0, 0};
};

// An input's numbers are kept as four floats whatever its type. Integer types hold truncated whole
// values, exact up to 2^24 in magnitude; components beyond the type's count are carried along but
// not used for rendering.
struct KitInput
{
    uint32_t uid = 0;
    size_t graph = 0;
    std::string identifier;
    uint32_t type = 0;
    // The value rendering reads. It starts as a copy of the default and changes when a value is
    // queued, or is fixed in the linker.
    float value[4] = {0, 0, 0, 0};
    float defaultValue[4] = {0, 0, 0, 0};
    // The host's image record of an image input (its queued value).
    const SubstanceOutputImage* image = nullptr;
};

// One channel of a shuffled output: a source's generator, the channel read
// from it and the range the levels remap [0, 1] to.
struct ShuffleChannel
{
    Generator generator;
    uint32_t channel = 0;
    float minimum = 0.0f;
    float maximum = 1.0f;
};

// An output draws from `generator`, or when `shuffled` is set from the four `channels` and ignores
// `generator`.
struct KitOutput
{
    uint32_t uid = 0;
    uint32_t format = 0;
    // Zero asks for the full chain down to 1x1; other values are a wish that LevelCount cuts to
    // what the size allows.
    uint32_t mipmaps = 0;
    size_t graph = 0;
    Generator generator;
    bool shuffled = false;
    bool levels = false;
    ShuffleChannel channels[4];
    // Mirrors membership of the handle's queue, so that an output is queued once at most. Code
    // that empties the queue must clear it too.
    bool queued = false;
    // While true, image.buffer is owned by this output and ReleaseImage frees it. Taking the image
    // clears the flag, which passes the buffer to the caller.
    bool hasImage = false;
    SubstanceOutputImage image = {};
};
} // namespace

// The host's hooks, shared by the handles made from it. A null hook is skipped or replaced by the
// kit's own behaviour.
struct SubstanceContext
{
    void* userData = nullptr;
    SubstanceOutputCompletedFunction outputCompleted = nullptr;
    SubstanceMemoryBudgetFunction memoryBudget = nullptr;
    // The allocate and release hooks fall back to the engine's allocator independently of each
    // other. Bind both or neither, and do so before the first render, or a block from one
    // allocator reaches the other's free.
    SubstanceMallocFunction allocate = nullptr;
    SubstanceFreeFunction release = nullptr;
    SubstanceInputImageFunction inputImage = nullptr;
};

namespace
{
// The special inputs of one graph (indices into the handle's inputs).
struct GraphSpecials
{
    // In each of these fields -1 means the graph declares no such input, and rendering uses the
    // default size, seed 0 or time 0.
    int sizeInput = -1;
    int seedInput = -1;
    int timeInput = -1;
};
} // namespace

// Two index spaces meet here. Generators, GraphSpecials and `visible` hold indices into `inputs`,
// while callers pass positions in `visible`. With inputs A, B, C and B fixed, visible is {0, 2},
// so caller index 1 means C.
struct SubstanceHandle
{
    SubstanceContext* context = nullptr;
    // Every input, fixed ones included; `visible` maps the indices callers
    // use to them.
    std::vector<KitInput> inputs;
    // Kept in the order of the inputs. A fixed input is absent here but keeps its place in
    // `inputs`, so the indices stored in generators stay right.
    std::vector<unsigned int> visible;
    std::vector<KitOutput> outputs;
    std::vector<GraphSpecials> graphs;
    std::vector<unsigned int> queue; // output indices in queue order
    // Set by substanceHandleSetResourceBudget and consumed by ApplyPendingBudget: a new budget has
    // no effect until a run picks it up.
    bool hasPending = false;
    SubstanceHardResources pending = {};
    // The budget in force, in bytes; zero means none is set and a run asks for nothing.
    uint32_t budget = 0;
};

namespace
{
// Types 0 to 4 and 8 to 10 carry numbers. Other codes are either the image type or refused by
// ReadInput.
bool IsNumericType(uint32_t type)
{
    return type <= 4 || (type >= 8 && type <= 10);
}

bool IsIntegerType(uint32_t type)
{
    return type == 4 || (type >= 8 && type <= 10);
}

// Types 0 to 3 give 1 to 4 float components, type 4 is a single integer, and 8 to 10 give 2 to 4
// integers, so type 9 yields 3.
int ComponentCount(uint32_t type)
{
    if (type <= 3)
        return static_cast<int>(type) + 1;
    if (type == 4)
        return 1;
    if (type >= 8 && type <= 10)
        return static_cast<int>(type) - 6;
    // Images and unknown types have no components, so loops over the count simply do nothing for
    // them.
    return 0;
}

// Overlays a number or an array of up to four numbers on what `out` already holds. Missing
// components keep their previous value: [0.5, 0.5] read over the default {0, 0, 0, 1} gives {0.5,
// 0.5, 0, 1}. A single number sets the first component alone. A failure may leave earlier
// components written, so callers discard the target.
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

// The value must be a JSON integer that fits 32 unsigned bits; -1 and 1.0 both fail. A missing key
// also fails, with `out` untouched, so callers test optional keys with HasMember first. `object`
// must really be a JSON object, as FindMember demands it.
bool ReadUInt(const rapidjson::Value& object, const char* key, uint32_t* out)
{
    const auto it = object.FindMember(key);
    if (it == object.MemberEnd() || !it->value.IsUint())
        return false;
    *out = it->value.GetUint();
    return true;
}

// UIDs are unique within a handle, so the first match is the only one. Returns -1 when there is
// none.
int FindInputByUID(const SubstanceHandle& handle, uint32_t uid)
{
    for (size_t i = 0; i < handle.inputs.size(); ++i)
        if (handle.inputs[i].uid == uid)
            return static_cast<int>(i);
    return -1;
}

// Turns a JSON generator into a Generator and resolves the UIDs it names to indices right away.
// The inputs must therefore be in the handle before any output is read. Absent optional keys keep
// the defaults of Generator.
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
        // A copy must name an image and a solid must name a numeric input. The first test refuses
        // both mismatches at once: "copy" with a number gives true != false, "solid" with an image
        // gives false != true.
        if ((name == "copy") != image || (!image && !IsNumericType(handle.inputs[index].type)))
            return false;
        out->kind = image ? kGeneratorCopy : kGeneratorSolid;
        out->input = static_cast<unsigned int>(index);
        out->inputUID = uid;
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
        // Inputs instead of constants: an integer for the cells, two
        // four-component colours.
        const auto bindRef = [&](int slot, const rapidjson::Value& uid, uint32_t type) {
            // Slot 0 is the cell count, slots 1 and 2 the two colours. The type must match
            // exactly, because rendering reads one component for the cells and four for a colour
            // without looking at the type again.
            if (!uid.IsUint())
                return false;
            const int index = FindInputByUID(handle, uid.GetUint());
            if (index < 0 || handle.inputs[index].type != type)
                return false;
            out->refs[slot] = index;
            out->refUIDs[slot] = uid.GetUint();
            return true;
        };
        const auto cellsInput = value.FindMember("cellsInput");
        if (cellsInput != value.MemberEnd() && !bindRef(0, cellsInput->value, kSubstanceInputInteger))
            return false;
        // The two colours are bound together or the generator is refused, which lets
        // AppendGenerator look at the first slot and write both.
        const auto colorInputs = value.FindMember("colorInputs");
        if (colorInputs != value.MemberEnd() &&
            (!colorInputs->value.IsArray() || colorInputs->value.Size() != 2 ||
             !bindRef(1, colorInputs->value[0], kSubstanceInputFloat4) ||
             !bindRef(2, colorInputs->value[1], kSubstanceInputFloat4)))
            return false;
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
            // The sign is free, so a negative scale is accepted; the bound of 65536 applies to its
            // magnitude.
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
        // The comparison is negated as a whole so that NaN, for which both tests are false, is
        // refused too. OutputSize relies on this range when it shifts by the value.
        for (int i = 0; i < 2; ++i)
            if (!(value[i] >= 0.0f && value[i] <= static_cast<float>(kMaxSideLog2)))
                return false;
    }
    // Only the components the type uses have to be finite. An image type has none and passes.
    for (int i = 0; i < ComponentCount(input.type); ++i)
        if (!std::isfinite(value[i]))
            return false;
    return true;
}

// Nesting deeper than this refuses a document before it is parsed.
const int kMaxNesting = 16;
// Identifiers and graph names are at most this long.
const size_t kMaxNameLength = 256;

// Whether the document nests at most kMaxNesting arrays and objects (strings
// skipped), so that nothing walks it deeper.
bool NestingFits(const char* json, size_t length)
{
    // Unbalanced closing brackets may take this below zero; that is harmless here, because the
    // parser rejects such text afterwards.
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < length; ++i)
    {
        const char c = json[i];
        if (inString)
        {
            // Skips the escaped character, so the quote in \" does not end the string and brackets
            // after it are not counted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            // Sixteen open brackets pass and the seventeenth is refused.
            if (++depth > kMaxNesting)
                return false;
        }
        else if (c == ']' || c == '}')
            --depth;
    }
    return true;
}

// The nesting test has to come first, since it bounds the depth of the tree built here. The text
// needs no terminator because its length is passed on. Requiring an object at the root is what
// lets callers use FindMember on the document.
bool ParseDocument(rapidjson::Document& document, const char* json, size_t length)
{
    if (!NestingFits(json, length))
        return false;
    // The iterative flag keeps the parser's state on its own stack instead of recursing.
    document.Parse<rapidjson::kParseIterativeFlag>(json, length);
    return !document.HasParseError() && document.IsObject();
}

// Fills one input from its JSON entry without adding it to the handle; ParseGraph does that on
// success. Inputs and outputs share one UID space, so the UID is compared with both. A false
// return may leave `input` half filled.
bool ReadInput(const rapidjson::Value& entry, const SubstanceHandle& handle, KitInput* input)
{
    if (!entry.IsObject())
        return false;
    const auto identifier = entry.FindMember("identifier");
    if (!ReadUInt(entry, "uid", &input->uid) || !ReadUInt(entry, "internalType", &input->type) ||
        identifier == entry.MemberEnd() || !identifier->value.IsString() ||
        identifier->value.GetStringLength() > kMaxNameLength ||
        (!IsNumericType(input->type) && input->type != kSubstanceInputImage) || FindInputByUID(handle, input->uid) >= 0)
        return false;
    for (const KitOutput& output : handle.outputs)
        if (output.uid == input->uid)
            return false;
    input->identifier.assign(identifier->value.GetString(), identifier->value.GetStringLength());
    const auto value = entry.FindMember("default");
    if (value != entry.MemberEnd() && !ReadFloats(value->value, input->defaultValue, 4))
        return false;
    if (input->identifier == "$outputsize")
    {
        if (input->type != kSubstanceInputInteger2)
            return false;
        // Without this a size input lacking a default would hold {0, 0}, which is a valid 1x1 size
        // rather than the 256x256 a graph without the input gets.
        if (value == entry.MemberEnd())
            input->defaultValue[0] = input->defaultValue[1] = kDefaultSideLog2;
    }
    // Runs before the range test, so a size of 12.5 becomes 12 and passes. Truncation goes toward
    // zero: -2.7 becomes -2.
    if (IsIntegerType(input->type))
        for (float& component : input->defaultValue)
            component = std::trunc(component);
    if (!ValueFits(*input, input->defaultValue))
        return false;
    std::memcpy(input->value, input->defaultValue, sizeof(input->value));
    return true;
}

// Reads the four sources of a shuffled output, in RGBA order. The caller has already checked that
// "channels" exists, as the lookup below is dereferenced untested. On failure the output is partly
// filled and must be thrown away.
bool ReadChannels(const rapidjson::Value& entry, const SubstanceHandle& handle, KitOutput* output)
{
    const auto channels = entry.FindMember("channels");
    if (!channels->value.IsArray() || channels->value.Size() != 4)
        return false;
    for (rapidjson::SizeType c = 0; c < 4; ++c)
    {
        const rapidjson::Value& channel = channels->value[c];
        if (!channel.IsObject())
            return false;
        ShuffleChannel& into = output->channels[c];
        const auto generator = channel.FindMember("generator");
        const auto minimum = channel.FindMember("min");
        const auto maximum = channel.FindMember("max");
        // Generator, channel, min and max are all required. The order matters: each iterator is
        // compared with MemberEnd before its value is read.
        if (generator == channel.MemberEnd() || !ReadGenerator(generator->value, handle, &into.generator) ||
            !ReadUInt(channel, "channel", &into.channel) || into.channel > 3 || minimum == channel.MemberEnd() ||
            maximum == channel.MemberEnd() || !ReadFloats(minimum->value, &into.minimum, 1) ||
            !ReadFloats(maximum->value, &into.maximum, 1))
            return false;
    }
    uint32_t levels = 0;
    // The levels are optional and off by default; when present the value must be 0 or 1.
    if (entry.HasMember("levels") && (!ReadUInt(entry, "levels", &levels) || levels > 1))
        return false;
    output->shuffled = true;
    output->levels = levels != 0;
    return true;
}

// Gatekeeper for output formats. LevelBytes and RenderOutput treat whatever is not RGBA8 as
// block-compressed, so a further format needs changes there as well.
bool IsKitFormat(uint32_t format)
{
    return format == kSubstancePixelRGBA8 || format == kSubstancePixelDXT1 || format == kSubstancePixelDXT5;
}

// Reads one graph into the handle: its inputs, (linked graphs only) its fixed
// inputs and shuffled outputs, then its outputs, whose generators may name
// any input read so far.
unsigned int ParseGraph(SubstanceHandle& handle, const rapidjson::Value& graph, bool linked)
{
    if (!graph.IsObject())
        return kSubstanceErrorBadPackage;
    const size_t graphIndex = handle.graphs.size();
    // The graph is added before its contents are known to be good. A failure leaves the handle
    // half built, which is why callers parse into a handle they can discard.
    handle.graphs.emplace_back();
    // This reference stays valid because nothing below adds another graph.
    GraphSpecials& specials = handle.graphs.back();
    // Inputs come before fixed ones and both before the outputs, so generators can resolve the
    // UIDs of either list.
    for (const char* key : {"inputs", "fixed"})
    {
        const auto inputs = graph.FindMember(key);
        if (inputs == graph.MemberEnd())
            continue;
        // The two keys differ in their first letter, which is enough to tell the passes apart.
        const bool fixed = key[0] == 'f';
        // Existing inputs are included, so the bound holds for the sum over graphs. An assembly
        // that has not been linked may not carry a fixed list.
        if ((fixed && !linked) || !inputs->value.IsArray() || handle.inputs.size() + inputs->value.Size() > kMaxInputs)
            return kSubstanceErrorBadPackage;
        for (const auto& entry : inputs->value.GetArray())
        {
            KitInput input;
            input.graph = graphIndex;
            if (!ReadInput(entry, handle, &input))
                return kSubstanceErrorBadPackage;
            const int index = static_cast<int>(handle.inputs.size());
            // Special inputs are recognised by name and, for seed and time, by type; one with
            // another type is kept as an ordinary input. If a graph names one twice, the later
            // wins.
            if (input.identifier == "$outputsize")
                specials.sizeInput = index;
            else if (input.identifier == "$randomseed" && input.type == kSubstanceInputInteger)
                specials.seedInput = index;
            else if (input.identifier == "$time" && input.type == kSubstanceInputFloat)
                specials.timeInput = index;
            // A fixed input is stored and used for rendering, but callers get no index for it.
            if (!fixed)
                handle.visible.push_back(static_cast<unsigned int>(index));
            handle.inputs.push_back(std::move(input));
        }
    }
    const auto outputs = graph.FindMember("outputs");
    // A graph may lack outputs; its inputs remain available to later graphs.
    if (outputs == graph.MemberEnd())
        return kSubstanceOk;
    if (!outputs->value.IsArray() || handle.outputs.size() + outputs->value.Size() > kMaxOutputs)
        return kSubstanceErrorBadPackage;
    for (const auto& entry : outputs->value.GetArray())
    {
        if (!entry.IsObject())
            return kSubstanceErrorBadPackage;
        KitOutput output;
        output.graph = graphIndex;
        const auto generator = entry.FindMember("generator");
        if (!ReadUInt(entry, "uid", &output.uid) || !ReadUInt(entry, "format", &output.format) ||
            !IsKitFormat(output.format))
            return kSubstanceErrorBadPackage;
        // A plain generator takes precedence. Channels are looked at when there is none, and then
        // in linked packages alone, as assemblies cannot declare shuffled outputs.
        if (generator != entry.MemberEnd())
        {
            if (!ReadGenerator(generator->value, handle, &output.generator))
                return kSubstanceErrorBadPackage;
        }
        else if (!linked || !entry.HasMember("channels") || !ReadChannels(entry, handle, &output))
            return kSubstanceErrorBadPackage;
        if (entry.HasMember("mipmaps") && (!ReadUInt(entry, "mipmaps", &output.mipmaps) || output.mipmaps > 16))
            return kSubstanceErrorBadPackage;
        // Together with the input lookup below and the checks in ReadInput, this keeps each UID
        // unique across inputs and outputs of all graphs read so far.
        for (const KitOutput& other : handle.outputs)
            if (other.uid == output.uid)
                return kSubstanceErrorBadPackage;
        if (FindInputByUID(handle, output.uid) >= 0)
            return kSubstanceErrorBadPackage;
        handle.outputs.push_back(output);
    }
    return kSubstanceOk;
}

// Reads the linked form, where "graphs" is an array; in an assembly it is an object keyed by graph
// name. An empty array is accepted. The first failing graph ends the parse and its result is
// passed on.
unsigned int ParsePackage(SubstanceHandle& handle, const char* json, size_t length)
{
    rapidjson::Document document;
    if (!ParseDocument(document, json, length))
        return kSubstanceErrorBadPackage;
    const auto graphs = document.FindMember("graphs");
    if (graphs == document.MemberEnd() || !graphs->value.IsArray() || graphs->value.Size() > kMaxGraphs)
        return kSubstanceErrorBadPackage;
    for (const auto& graph : graphs->value.GetArray())
        if (const unsigned int result = ParseGraph(handle, graph, true))
            return result;
    return kSubstanceOk;
}

// Uses the current value of the graph's size input, so a queued value changes the size at once. A
// value of (10, 8) gives 1024x256. The shift stays in range because ValueFits holds both values to
// 0 through kMaxSideLog2.
void OutputSize(const SubstanceHandle& handle, const KitOutput& output, uint32_t* width, uint32_t* height)
{
    int w = kDefaultSideLog2;
    int h = kDefaultSideLog2;
    const int sizeInput = handle.graphs[output.graph].sizeInput;
    if (sizeInput >= 0)
    {
        w = static_cast<int>(handle.inputs[sizeInput].value[0]);
        h = static_cast<int>(handle.inputs[sizeInput].value[1]);
    }
    *width = 1u << w;
    *height = 1u << h;
}

// Counts halvings of the longer side. For 1024x256 the full chain has 11 levels; a wish of 0 gives
// 11, 4 gives 4, and 16 is cut to 11.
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
    // Sides are rounded up to whole 4x4 blocks, so a 1x1 level still takes one block: 8 bytes for
    // DXT1, 16 for DXT5.
    const size_t blocks = static_cast<size_t>((width + 3) / 4) * ((height + 3) / 4);
    return blocks * (format == kSubstancePixelDXT1 ? 8 : 16);
}

// Levels are packed one after the other without padding. A 4x4 DXT1 image with 3 levels takes 8 +
// 8 + 8 = 24 bytes. RenderOutput allocates this sum and advances by the same LevelBytes, so the
// two must agree.
size_t ChainBytes(uint32_t width, uint32_t height, uint32_t format, uint32_t levels)
{
    size_t total = 0;
    for (uint32_t level = 0; level < levels; ++level)
        total += LevelBytes(std::max(1u, width >> level), std::max(1u, height >> level), format);
    return total;
}

// Clamps to [0, 1] and rounds to nearest: 0.5 becomes 128. With this argument order a NaN fails
// the comparison in std::max and comes out as 0.
uint8_t ToByte(float value)
{
    const float clamped = std::min(1.0f, std::max(0.0f, value));
    return static_cast<uint8_t>(clamped * 255.0f + 0.5f);
}

// Pixel blocks are 16-byte aligned. A null result is possible and has to be checked; RenderOutput
// turns it into an out-of-memory result.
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

// Frees the image the handle still owns and clears the record, so a second call does nothing. An
// image already taken is left to its new owner, because hasImage is false by then.
void ReleaseImage(SubstanceHandle& handle, KitOutput& output)
{
    if (output.hasImage)
        KitFree(*handle.context, output.image.buffer);
    output.hasImage = false;
    output.image = {};
}

// The reverse of `visible`, used to name an input to the host by the index it knows. A fixed input
// has none and yields 0xffffffff.
unsigned int VisibleIndex(const SubstanceHandle& handle, unsigned int input)
{
    for (size_t i = 0; i < handle.visible.size(); ++i)
        if (handle.visible[i] == input)
            return static_cast<unsigned int>(i);
    return 0xffffffffu;
}

// Renders the top level of one generator of a graph as RGBA8.
void RenderGenerator(SubstanceHandle& handle, const Generator& g, const GraphSpecials& specials, uint32_t width,
                     uint32_t height, uint8_t* pixels)
{
    if (g.kind == kGeneratorCopy)
    {
        SubstanceTextureInputRequest request = {};
        request.width = width;
        request.height = height;
        request.pixelFormat = kSubstancePixelRGBA8;
        request.mipmapCount = 1;
        const KitInput& input = handle.inputs[g.input];
        // The callback runs before the image record is read, so a host may fill in the record, or
        // queue another one, from inside it.
        if (handle.context->inputImage)
            handle.context->inputImage(&handle, VisibleIndex(handle, g.input), &request);
        // The host answers the request by pointing the input's image record
        // at pixels of what was asked (or, a simpler host, fills the request).
        const void* buffer = request.buffer;
        // Read back after the callback, since a host that fills the request may also supply a
        // source of another size.
        uint32_t sourceWidth = request.width;
        uint32_t sourceHeight = request.height;
        if (buffer == nullptr && input.image != nullptr && input.image->pixelFormat == kSubstancePixelRGBA8)
        {
            buffer = input.image->buffer;
            sourceWidth = input.image->level0Width;
            sourceHeight = input.image->level0Height;
        }
        // Without a usable source the target becomes transparent black rather than keeping
        // uninitialised memory. The output still counts as rendered.
        if (!buffer || sourceWidth == 0 || sourceHeight == 0 || sourceWidth > 65535 || sourceHeight > 65535)
        {
            std::memset(pixels, 0, LevelBytes(width, height, kSubstancePixelRGBA8));
            return;
        }
        const uint8_t* from = static_cast<const uint8_t*>(buffer);
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x)
            {
                // Nearest-texel sampling by integer scaling. Going from a 64-wide source to 256
                // columns, x = 255 reads column 255 * 64 / 256 = 63. As x stays below width, the
                // result stays below sourceWidth.
                const size_t sx = static_cast<size_t>(x) * sourceWidth / width;
                const size_t sy = static_cast<size_t>(y) * sourceHeight / height;
                std::memcpy(pixels + (static_cast<size_t>(y) * width + x) * 4, from + (sy * sourceWidth + sx) * 4, 4);
            }
        return;
    }
    // Opaque black, so inputs with fewer than four components keep a full alpha.
    uint8_t solid[4] = {0, 0, 0, 255};
    if (g.kind == kGeneratorSolid)
    {
        const KitInput& input = handle.inputs[g.input];
        const int count = ComponentCount(input.type);
        for (int c = 0; c < count; ++c)
            solid[c] = ToByte(input.value[c]);
        // A single component is spread as grey. With two, blue stays 0 and alpha 255.
        if (count == 1)
            solid[1] = solid[2] = solid[0];
    }
    int cells = g.cells;
    const float* colorA = g.colorA;
    const float* colorB = g.colorB;
    if (g.kind == kGeneratorChecker)
    {
        if (g.refs[0] >= 0)
        {
            const float wanted = handle.inputs[g.refs[0]].value[0];
            // The input's value has no bound of its own beyond being finite. Comparing as floats
            // first keeps the conversion to int within range, and the lower limit of 1 avoids zero
            // or negative cell counts.
            cells = wanted < 1.0f ? 1 : wanted > kMaxCheckerCells ? kMaxCheckerCells : static_cast<int>(wanted);
        }
        // A bound colour input replaces the constant. The pointer leads into the handle's inputs,
        // which do not grow during rendering.
        if (g.refs[1] >= 0)
            colorA = handle.inputs[g.refs[1]].value;
        if (g.refs[2] >= 0)
            colorB = handle.inputs[g.refs[2]].value;
    }
    // Seed and time belong to the graph of the output, not to the generator, so a generator used
    // by a shuffled output follows the graph that output is in.
    const int seed = specials.seedInput >= 0 ? static_cast<int>(handle.inputs[specials.seedInput].value[0]) : 0;
    const float time = specials.timeInput >= 0 ? handle.inputs[specials.timeInput].value[0] : 0.0f;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    switch (g.kind)
    {
    case kGeneratorSolid:
        // Steps over whole texels of four bytes; rowBytes * height is the size of the level.
        for (size_t texel = 0; texel < rowBytes * height; texel += 4)
            std::memcpy(pixels + texel, solid, 4);
        break;
    case kGeneratorChecker:
    {
        // The two colours' bytes once, and each column's cell once: a row
        // is then a choice per texel between two ready texels.
        uint8_t colours[2][4];
        for (int c = 0; c < 4; ++c)
        {
            colours[0][c] = ToByte(colorA[c]);
            colours[1][c] = ToByte(colorB[c]);
        }
        std::vector<uint8_t> columnCells(width);
        // Only the parity of the cell number is needed. With width 8 and 2 cells, columns 0 to 3
        // give 0 and columns 4 to 7 give 1.
        for (uint32_t x = 0; x < width; ++x)
            columnCells[x] = static_cast<uint8_t>((static_cast<uint64_t>(x) * static_cast<uint64_t>(cells) / width) & 1);
        for (uint32_t y = 0; y < height; ++y)
        {
            const uint8_t rowCell =
                static_cast<uint8_t>((static_cast<uint64_t>(y) * static_cast<uint64_t>(cells) / height) & 1);
            uint8_t* row = pixels + static_cast<size_t>(y) * rowBytes;
            // Equal parities pick the first colour and unequal ones the second, which produces the
            // alternating pattern.
            for (uint32_t x = 0; x < width; ++x)
                std::memcpy(row + static_cast<size_t>(x) * 4, colours[columnCells[x] ^ rowCell], 4);
        }
        break;
    }
    case kGeneratorGradient:
        // A gradient runs along x only: the first row, then copies of it.
        for (uint32_t x = 0; x < width; ++x)
        {
            // Dividing by width - 1 puts the second colour exactly on the last column. A single
            // column has no span to divide by and takes the first colour.
            const float t = width > 1 ? static_cast<float>(x) / static_cast<float>(width - 1) : 0.0f;
            for (int c = 0; c < 4; ++c)
                pixels[static_cast<size_t>(x) * 4 + c] = ToByte(g.colorA[c] + (g.colorB[c] - g.colorA[c]) * t);
        }
        for (uint32_t y = 1; y < height; ++y)
            std::memcpy(pixels + static_cast<size_t>(y) * rowBytes, pixels, rowBytes);
        break;
    case kGeneratorNoise:
    {
        std::vector<float> columns(width);
        // The x coordinates are the same in every row, so they are worked out once. Dividing by
        // the side makes `scale` the number of noise units across the image, whatever its
        // resolution.
        for (uint32_t x = 0; x < width; ++x)
            columns[x] = static_cast<float>(x) * g.scale / static_cast<float>(width);
        for (uint32_t y = 0; y < height; ++y)
        {
            const float fy = static_cast<float>(y) * g.scale / static_cast<float>(height);
            uint8_t* texel = pixels + static_cast<size_t>(y) * rowBytes;
            for (uint32_t x = 0; x < width; ++x, texel += 4)
            {
                // Time is the third noise coordinate, so changing it moves smoothly through the
                // pattern instead of picking an unrelated one. The zeros ask for no special
                // wrapping.
                const float n = stb_perlin_noise3_seed(columns[x], fy, time, 0, 0, 0, seed);
                // Noise is centred on zero: 0 maps to mid grey 128, and values beyond -1 or 1 are
                // clamped by ToByte.
                texel[0] = texel[1] = texel[2] = ToByte(n * 0.5f + 0.5f);
                texel[3] = 255;
            }
        }
        break;
    }
    // Handled by the early return at the top.
    case kGeneratorCopy:
        break;
    }
}

// True when two generators of one handle draw the same pixels. UIDs are left out because the
// indices already identify the inputs within a handle. Floats are compared exactly, so a near
// match simply costs another render. A new field that affects the pixels must be added here, or
// channels would wrongly share a render.
bool SameGenerator(const Generator& a, const Generator& b)
{
    if (a.kind != b.kind || a.input != b.input || a.cells != b.cells || a.scale != b.scale)
        return false;
    for (int i = 0; i < 4; ++i)
        if (a.colorA[i] != b.colorA[i] || a.colorB[i] != b.colorB[i])
            return false;
    for (int i = 0; i < 3; ++i)
        if (a.refs[i] != b.refs[i])
            return false;
    return true;
}

// Renders the top level of an output as RGBA8: its generator, or for a
// shuffled output each channel read from its source's generator, remapped
// from [0, 1] to [min, max] when the levels are on.
void RenderLevel0(SubstanceHandle& handle, const KitOutput& output, uint32_t width, uint32_t height, uint8_t* pixels)
{
    const GraphSpecials& specials = handle.graphs[output.graph];
    // A shuffle with levels off whose channels read R, G, B, A in place from one source equals
    // that source, so it can be drawn straight into the target without a temporary.
    bool identity = !output.levels;
    for (int c = 0; c < 4 && identity && output.shuffled; ++c)
        identity = output.channels[c].channel == static_cast<uint32_t>(c) &&
                   SameGenerator(output.channels[c].generator, output.channels[0].generator);
    if (!output.shuffled || identity)
    {
        RenderGenerator(handle, output.shuffled ? output.channels[0].generator : output.generator, specials, width,
                        height, pixels);
        return;
    }
    const size_t bytes = LevelBytes(width, height, kSubstancePixelRGBA8);
    // Channels of one source share its render.
    std::vector<uint8_t> sources[4];
    for (int c = 0; c < 4; ++c)
    {
        const ShuffleChannel& channel = output.channels[c];
        // Finds the first channel with the same generator; landing on c itself means the source is
        // new. For sources A, B, A, A this gives 0, 1, 0, 0, so two renders serve four channels.
        int shared = 0;
        while (shared < c && !SameGenerator(output.channels[shared].generator, channel.generator))
            ++shared;
        std::vector<uint8_t>& source = sources[shared];
        if (shared == c)
        {
            source.resize(bytes);
            RenderGenerator(handle, channel.generator, specials, width, height, source.data());
        }
        // The levels as a table of the 256 source bytes.
        uint8_t mapped[256];
        // With min 0.2 and max 0.8, byte 0 maps to 51 and byte 255 to 204. A min above the max
        // inverts the channel. With levels off the table passes bytes through unchanged.
        for (int v = 0; v < 256; ++v)
            mapped[v] = output.levels ? ToByte(channel.minimum + (channel.maximum - channel.minimum) * (v / 255.0f))
                                      : static_cast<uint8_t>(v);
        // Both pointers start at their channel's byte and then step by whole texels, so this pass
        // writes one channel and leaves the other three.
        const uint8_t* from = source.data() + channel.channel;
        uint8_t* to = pixels + c;
        for (size_t texel = 0; texel < bytes; texel += 4)
            to[texel] = mapped[from[texel]];
    }
}

// Halves an RGBA8 level with a box filter; odd sides repeat their last texel.
void Downsample(const uint8_t* source, uint32_t width, uint32_t height, uint8_t* destination)
{
    // A side of 1 stays 1, so a 4x1 level is followed by 2x1 and then 1x1.
    const uint32_t w = std::max(1u, width >> 1);
    const uint32_t h = std::max(1u, height >> 1);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
        {
            // The limits matter for a side of 1, where both samples fall on the same texel. The
            // sides OutputSize gives are powers of two, so longer sides split evenly.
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
                // Adding 2 before the division rounds to nearest: samples 0, 0, 1, 1 sum to 2 and
                // give 1 instead of 0.
                destination[(static_cast<size_t>(y) * w + x) * 4 + c] = static_cast<uint8_t>((sum + 2) / 4);
            }
        }
}

// Writes the level's blocks row by row, 16 bytes each with alpha and 8 without, which adds up to
// LevelBytes of the matching format. The destination must have that much room.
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
                    // A level smaller than a block, such as 2x2 or 1x1, repeats its last column
                    // and row to fill the sixteen texels the compressor expects.
                    const uint32_t sx = std::min(width - 1, bx + x);
                    const uint32_t sy = std::min(height - 1, by + y);
                    std::memcpy(block + (y * 4 + x) * 4, source + (static_cast<size_t>(sy) * width + sx) * 4, 4);
                }
            stb_compress_dxt_block(destination, block, alpha ? 1 : 0, STB_DXT_NORMAL);
            destination += blockBytes;
        }
}

// Moves the pending budget into force and records it for the control functions. Called at the
// start of a run and after each memory request. Clearing the flag means one setting is applied and
// recorded once.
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
    if (control.appliedBudgets.size() < 1024)
        control.appliedBudgets.push_back(handle.pending.systemMemoryBudget);
}

// Renders one output with its mip chain into a single block and hands it to the handle. Any
// previous image is released on the way, so after a failed allocation the output has no image at
// all.
unsigned int RenderOutput(SubstanceHandle& handle, unsigned int index, size_t userData)
{
    // The outputs do not grow after the handle is parsed, so the reference holds even while
    // callbacks run.
    KitOutput& output = handle.outputs[index];
    uint32_t width = 0;
    uint32_t height = 0;
    OutputSize(handle, output, &width, &height);
    const uint32_t levels = LevelCount(width, height, output.mipmaps);
    const size_t bytes = ChainBytes(width, height, output.format, levels);
    uint8_t* block = nullptr;
    uint32_t w = width;
    uint32_t h = height;
    if (output.format == kSubstancePixelRGBA8)
    {
        // RGBA8 levels are drawn straight into the output's block, each
        // lower level halved from the one before it.
        ReleaseImage(handle, output);
        // The old image was freed just before, so the two large blocks do not exist at the same
        // time.
        block = static_cast<uint8_t*>(KitAllocate(*handle.context, bytes));
        if (!block)
            return kSubstanceErrorOutOfMemory;
        RenderLevel0(handle, output, width, height, block);
        uint8_t* cursor = block;
        // `levels` is at least 1; the loop writes one level fewer, because level 0 is already
        // drawn.
        for (uint32_t l = 0; l + 1 < levels; ++l)
        {
            uint8_t* lower = cursor + LevelBytes(w, h, kSubstancePixelRGBA8);
            Downsample(cursor, w, h, lower);
            cursor = lower;
            w = std::max(1u, w >> 1);
            h = std::max(1u, h >> 1);
        }
    }
    else
    {
        // Compressed formats are built from uncompressed texels, so each level lives in scratch
        // memory, and the next is halved from those exact texels rather than from compressed ones.
        std::vector<uint8_t> level(LevelBytes(width, height, kSubstancePixelRGBA8));
        std::vector<uint8_t> next;
        RenderLevel0(handle, output, width, height, level.data());
        ReleaseImage(handle, output);
        block = static_cast<uint8_t*>(KitAllocate(*handle.context, bytes));
        if (!block)
            return kSubstanceErrorOutOfMemory;
        uint8_t* cursor = block;
        for (uint32_t l = 0; l < levels; ++l)
        {
            CompressLevel(level.data(), w, h, output.format == kSubstancePixelDXT5, cursor);
            cursor += LevelBytes(w, h, output.format);
            if (l + 1 < levels)
            {
                // The swap makes the smaller level current and keeps the larger buffer for reuse
                // as the next target. Width and height change after Downsample, which needs the
                // sizes of its source.
                next.resize(LevelBytes(std::max(1u, w >> 1), std::max(1u, h >> 1), kSubstancePixelRGBA8));
                Downsample(level.data(), w, h, next.data());
                level.swap(next);
                w = std::max(1u, w >> 1);
                h = std::max(1u, h >> 1);
            }
        }
    }
    // Levels are contiguous, so the level 0 size, format and count are enough to locate each of
    // them. Sides of at most 4096 fit the 16-bit fields.
    output.image.buffer = block;
    output.image.level0Width = static_cast<uint16_t>(width);
    output.image.level0Height = static_cast<uint16_t>(height);
    output.image.pixelFormat = static_cast<uint8_t>(output.format);
    output.image.channelsOrder = 0;
    output.image.mipmapCount = static_cast<uint8_t>(levels);
    output.hasImage = true;
    Control().rendered.fetch_add(1);
    // Comes last, with the image complete and owned by the output, so the callback can take it at
    // once through substanceHandleTakeOutputs. The callback runs on the thread that called the
    // run.
    if (handle.context->outputCompleted)
        handle.context->outputCompleted(&handle, index, userData);
    return kSubstanceOk;
}
} // namespace

// Needs an exact version match. Once past the null check, `*context` is null on failure, so
// callers can test the pointer alone. The caller owns the result and frees it with
// substanceContextDestroy.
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

// The host passes each hook as an untyped pointer, so its signature must match the slot. Binding
// null removes a hook.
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
    // Accepted so that hosts binding this slot succeed, though nothing here calls it.
    case kSubstanceCallbackNoOp:
        return kSubstanceOk;
    default:
        return kSubstanceErrorInvalidArgument;
    }
}

// Handles keep a plain pointer to their context and need its release hook to free images, so
// destroy them first.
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

// Checks the header and parses the JSON behind it. The bytes must be 4-byte aligned and are not
// kept, so the caller may free them after the call. The context is kept and must outlive the
// handle.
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
    // A size of 0 means it was not given; the length then comes from the header alone, and the
    // caller has to make sure that many bytes are readable.
    if (size != 0 && size < kSubstanceLinkedHeaderSize)
        return kSubstanceErrorBadPackage;
    uint32_t header[4];
    std::memcpy(header, bytes, sizeof(header));
    if (header[0] != kSubstanceLinkedPackageMagic)
        return kSubstanceErrorBadPackage;
    if (header[1] != kSubstanceLinkedPackageVersion)
        return kSubstanceErrorBadVersion;
    // Counts the header too, so the JSON starts after the header and has the remainder as its
    // length. Bytes past the total are ignored.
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
    // Counted once nothing can fail any more, which keeps the number equal to the handles callers
    // really hold.
    Control().handles.fetch_add(1);
    *handle = created;
    return kSubstanceOk;
}

// Indices run over the visible inputs, so fixed ones cannot be reached. What is reported is the
// default, even after another value was queued.
unsigned int substanceHandleQueryInput(const SubstanceHandle* handle, unsigned int index, SubstanceInputDesc* out)
{
    if (const unsigned int result = Injected(kSubstanceOpQueryInput))
        return result;
    if (!handle || !out)
        return kSubstanceErrorInvalidArgument;
    if (index >= handle->visible.size())
        return kSubstanceErrorIndexOutOfRange;
    const KitInput& input = handle->inputs[handle->visible[index]];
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
    // Follows the current size value, so the answer can change between queries.
    OutputSize(*handle, output, &out->level0Width, &out->level0Height);
    out->format = output.format;
    // The requested count, which may be 0 or more than the size allows; the image itself carries
    // the count actually produced.
    out->mipmapCount = output.mipmaps;
    // 2 is an image ready to take, 1 queued, 0 neither. An output queued again while it still
    // holds an image reports 2.
    out->state = output.hasImage ? 2 : (output.queued ? 1 : 0);
    return kSubstanceOk;
}

// Stores the value at once rather than in sequence with the queued outputs: whatever is rendered
// in the next run sees the latest value, even if the output was queued earlier.
unsigned int substanceHandleQueueInputValue(SubstanceHandle* handle, unsigned int flags, unsigned int inputIndex,
                                            unsigned int type, const void* value, size_t)
{
    if (const unsigned int result = Injected(kSubstanceOpQueueInputValue))
        return result;
    if (!handle)
        return kSubstanceErrorInvalidArgument;
    if (inputIndex >= handle->visible.size())
        return kSubstanceErrorIndexOutOfRange;
    KitInput& input = handle->inputs[handle->visible[inputIndex]];
    if (type != input.type)
        return kSubstanceErrorTypeMismatch;
    // A hint is checked for index and type and counted, but changes nothing; its value may be
    // null.
    if (flags & kSubstanceQueueHint)
    {
        Control().hints.fetch_add(1);
        return kSubstanceOk;
    }
    if (!value)
        return kSubstanceErrorInvalidArgument;
    if (type == kSubstanceInputImage)
    {
        // The pointer itself is stored, so the record and its pixels must stay valid for as long
        // as a run may read this input.
        input.image = static_cast<const SubstanceOutputImage*>(value);
        Control().values.fetch_add(1);
        return kSubstanceOk;
    }
    float next[4] = {0, 0, 0, 0};
    const int count = ComponentCount(type);
    for (int c = 0; c < count; ++c)
    {
        if (IsIntegerType(type))
        {
            // Integers arrive as 32-bit values and are converted to the floats the kit stores.
            // Copying bytes places no alignment demand on the caller's data.
            int32_t component = 0;
            std::memcpy(&component, static_cast<const uint8_t*>(value) + c * 4, 4);
            next[c] = static_cast<float>(component);
        }
        else
            std::memcpy(&next[c], static_cast<const uint8_t*>(value) + c * 4, 4);
    }
    // Tested on the local copy, so a refused value leaves the previous one in place.
    if (!ValueFits(input, next))
        return kSubstanceErrorInvalidArgument;
    std::memcpy(input.value, next, sizeof(next));
    Control().values.fetch_add(1);
    return kSubstanceOk;
}

// Adds outputs to the queue by index or, with the flag, by UID. One bad entry refuses the whole
// call and leaves the queue as it was.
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
            // The number of outputs serves as the not-found mark, as no real index can equal it.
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
    // An output already queued keeps its place. A list of {3, 3} adds 3 once.
    for (const unsigned int index : indices)
        if (!handle->outputs[index].queued)
        {
            handle->outputs[index].queued = true;
            handle->queue.push_back(index);
        }
    return kSubstanceOk;
}

// Applies the budget, asks the host for more memory if the queue needs it, then renders in queue
// order on the calling thread. Callbacks may queue more work or take images while it runs.
unsigned int substanceHandleRun(SubstanceHandle* handle, size_t userData)
{
    if (!handle)
        return kSubstanceErrorInvalidArgument;
    KitControl& control = Control();
    // Counted before the injected result, so a run made to fail is still counted.
    control.runs.fetch_add(1);
    if (const unsigned int result = Injected(kSubstanceOpRun))
        return result;
    // Done before looking at the queue: running with nothing queued is a way to bring a new budget
    // into force.
    ApplyPendingBudget(*handle);
    if (handle->queue.empty())
        return kSubstanceOk;
    size_t need = control.memoryNeed.load();
    if (need == 0)
    {
        for (const unsigned int index : handle->queue)
        {
            const KitOutput& output = handle->outputs[index];
            uint32_t width = 0;
            uint32_t height = 0;
            OutputSize(*handle, output, &width, &height);
            // The estimate adds two uncompressed top levels of working room to the final chain,
            // summed over the queue. One 256x256 RGBA8 output with a single level needs 2 * 262144
            // + 262144 = 786432 bytes.
            need += LevelBytes(width, height, kSubstancePixelRGBA8) * 2 +
                    ChainBytes(width, height, output.format, LevelCount(width, height, output.mipmaps));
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
    // The queue is taken over before rendering, so outputs queued by a callback go into a fresh
    // one and wait for the next run instead of altering the list being walked.
    queue.swap(handle->queue);
    for (const unsigned int index : queue)
    {
        // Cleared before rendering, so the completion callback can queue the same output again.
        handle->outputs[index].queued = false;
        const unsigned int rendered = RenderOutput(*handle, index, userData);
        // The first failure is reported, but the remaining outputs are still rendered.
        if (rendered != kSubstanceOk && result == kSubstanceOk)
            result = rendered;
    }
    return result;
}

// Forgets queued outputs. Input values, finished images and a pending budget are kept.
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

// Stores a copy and returns; the run that follows puts it in force. Several settings before that
// run leave just the last.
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

// Hands one finished image to the caller, who now has to free its buffer with the release function
// matching the allocator. Taking the same output again finds nothing until it is rendered anew.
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
            // The record is cleared without freeing, so neither the next render nor destroying the
            // handle touches a buffer the caller now owns.
            output.image = {};
            output.hasImage = false;
            return kSubstanceOk;
        }
    return kSubstanceErrorNotFound;
}

unsigned int substanceHandleDestroy(SubstanceHandle* handle)
{
    // An injected failure returns before anything is freed, so the handle remains usable and still
    // has to be destroyed.
    if (const unsigned int result = Injected(kSubstanceOpHandleDestroy))
        return result;
    if (!handle)
        return kSubstanceErrorInvalidArgument;
    // Frees the images nobody took. The context's hook is used for this, so the context must still
    // exist.
    for (KitOutput& output : handle->outputs)
        ReleaseImage(*handle, output);
    delete handle;
    Control().handles.fetch_sub(1);
    return kSubstanceOk;
}

// ---------------------------------------------------------------------------
// Linker

struct SubstanceLinkerContext
{
    SubstanceLinkerUIDChangedFunction uidChanged = nullptr;
};

// Collects pushed assemblies until they are linked. The inner handle is used purely as data: it
// has no context, so it must not be passed to functions that render or free images.
struct SubstanceLinkerHandle
{
    SubstanceLinkerContext* context = nullptr;
    // What was pushed so far, as a handle's inputs, outputs and graphs.
    SubstanceHandle link;
    // Parallel to link.graphs; each push extends both by the same number.
    std::vector<std::string> graphNames;
    // UIDs rather than indices, in the order of selection; the document lists outputs in their own
    // order.
    std::vector<uint32_t> selected;
    // Backs the bytes returned by substanceLinkerHandleLink, which stay valid until the next
    // successful link or until this handle is destroyed.
    std::vector<uint32_t> linked;
};

namespace
{
// The memory layout callers use: four of these 16-byte records followed by a 32-bit levels flag.
// Field order and sizes are therefore part of the interface.
struct ShuffleRecord
{
    uint32_t source;
    uint32_t channel;
    float minimum;
    float maximum;
};

// Covers inputs and outputs alike, because they share the UID space. An empty handle gives 0, so
// the first UID drawn from it would be 1.
uint32_t HighestUID(const SubstanceHandle& handle)
{
    uint32_t highest = 0;
    for (const KitInput& input : handle.inputs)
        highest = std::max(highest, input.uid);
    for (const KitOutput& output : handle.outputs)
        highest = std::max(highest, output.uid);
    return highest;
}

bool UIDInUse(const SubstanceHandle& handle, uint32_t uid)
{
    if (FindInputByUID(handle, uid) >= 0)
        return true;
    for (const KitOutput& output : handle.outputs)
        if (output.uid == uid)
            return true;
    return false;
}

int FindOutputByUID(const SubstanceHandle& handle, uint32_t uid)
{
    for (size_t i = 0; i < handle.outputs.size(); ++i)
        if (handle.outputs[i].uid == uid)
            return static_cast<int>(i);
    return -1;
}

// Nine significant digits are enough to read back exactly the same float, so linking does not
// shift values.
void AppendNumber(std::string& out, float value)
{
    char number[32];
    std::snprintf(number, sizeof(number), "%.9g", static_cast<double>(value));
    out += number;
}

void AppendFloats(std::string& out, const float* values, int count)
{
    char number[32];
    out += '[';
    for (int i = 0; i < count; ++i)
    {
        std::snprintf(number, sizeof(number), "%s%.9g", i ? "," : "", static_cast<double>(values[i]));
        out += number;
    }
    out += ']';
}

void AppendString(std::string& out, const std::string& text)
{
    char escaped[8];
    out += '"';
    for (const char c : text)
    {
        // Through a signed char, bytes from 0x80 up would be negative and be taken for control
        // characters.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || u < 0x20)
        {
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", u);
            out += escaped;
        }
        else
            out += c;
    }
    out += '"';
}

// Writes the form ReadGenerator accepts, so a key changed in one must change in the other. Inputs
// are named by UID, because their positions in the linked document can differ from the indices
// held here.
void AppendGenerator(std::string& out, const Generator& g)
{
    static const char* const kKinds[] = {"solid", "checker", "gradient", "noise", "copy"};
    out += "{\"kind\":\"";
    out += kKinds[g.kind];
    out += '"';
    switch (g.kind)
    {
    case kGeneratorSolid:
    case kGeneratorCopy:
        out += ",\"input\":" + std::to_string(g.inputUID);
        break;
    case kGeneratorChecker:
        out += ",\"cells\":" + std::to_string(g.cells) + ",\"colors\":[";
        AppendFloats(out, g.colorA, 4);
        out += ',';
        AppendFloats(out, g.colorB, 4);
        out += ']';
        if (g.refs[0] >= 0)
            out += ",\"cellsInput\":" + std::to_string(g.refUIDs[0]);
        // Slot 1 is bound only along with slot 2, so testing one is enough.
        if (g.refs[1] >= 0)
            out += ",\"colorInputs\":[" + std::to_string(g.refUIDs[1]) + "," + std::to_string(g.refUIDs[2]) + "]";
        break;
    case kGeneratorGradient:
        out += ",\"from\":";
        AppendFloats(out, g.colorA, 4);
        out += ",\"to\":";
        AppendFloats(out, g.colorB, 4);
        break;
    case kGeneratorNoise:
        out += ",\"scale\":";
        AppendNumber(out, g.scale);
        break;
    }
    out += '}';
}

void AppendInput(std::string& out, const KitInput& input)
{
    out += "{\"uid\":" + std::to_string(input.uid) + ",\"identifier\":";
    AppendString(out, input.identifier);
    out += ",\"internalType\":" + std::to_string(input.type) + ",\"default\":";
    // The current value is written as the default. This is how a value fixed in the linker reaches
    // the linked package; an input nobody fixed still holds its original default.
    AppendFloats(out, input.value, 4);
    out += '}';
}

// Writes every graph with its visible inputs, its fixed inputs and those of its outputs that are
// selected. The result must stay readable by ParsePackage.
std::string WriteLinkedDocument(const SubstanceLinkerHandle& linker)
{
    const SubstanceHandle& link = linker.link;
    std::vector<bool> visible(link.inputs.size(), false);
    for (const unsigned int index : link.visible)
        visible[index] = true;
    std::string out = "{\"graphs\":[";
    for (size_t g = 0; g < link.graphs.size(); ++g)
    {
        out += g ? ",{\"name\":" : "{\"name\":";
        AppendString(out, linker.graphNames[g]);
        for (const bool fixedPass : {false, true})
        {
            out += fixedPass ? ",\"fixed\":[" : ",\"inputs\":[";
            bool first = true;
            // The first pass takes inputs that are visible and the second those that are not, so
            // each input of the graph lands in exactly one list.
            for (size_t i = 0; i < link.inputs.size(); ++i)
                if (link.inputs[i].graph == g && visible[i] != fixedPass)
                {
                    if (!first)
                        out += ',';
                    first = false;
                    AppendInput(out, link.inputs[i]);
                }
            out += ']';
        }
        out += ",\"outputs\":[";
        bool first = true;
        for (const KitOutput& output : link.outputs)
        {
            // An output that was not selected is dropped. With no selection the graphs are still
            // written, with empty output lists.
            if (output.graph != g ||
                std::find(linker.selected.begin(), linker.selected.end(), output.uid) == linker.selected.end())
                continue;
            if (!first)
                out += ',';
            first = false;
            out += "{\"uid\":" + std::to_string(output.uid) + ",\"format\":" + std::to_string(output.format) +
                   ",\"mipmaps\":" + std::to_string(output.mipmaps);
            if (!output.shuffled)
            {
                out += ",\"generator\":";
                AppendGenerator(out, output.generator);
            }
            else
            {
                out += ",\"levels\":";
                out += output.levels ? "1" : "0";
                out += ",\"channels\":[";
                for (int c = 0; c < 4; ++c)
                {
                    const ShuffleChannel& channel = output.channels[c];
                    out += c ? ",{\"generator\":" : "{\"generator\":";
                    AppendGenerator(out, channel.generator);
                    out += ",\"channel\":" + std::to_string(channel.channel) + ",\"min\":";
                    AppendNumber(out, channel.minimum);
                    out += ",\"max\":";
                    AppendNumber(out, channel.maximum);
                    out += '}';
                }
                out += ']';
            }
            out += '}';
        }
        out += "]}";
    }
    out += "]}";
    return out;
}

// Checks an assembly's header and reads its graphs, adding one name per graph. Unlike
// substanceHandleInit it needs the real size and no alignment. At least one graph is required. On
// failure `pushed` and `names` may be partly filled.
unsigned int ParseAssembly(SubstanceHandle& pushed, std::vector<std::string>& names, const void* bytes, size_t size)
{
    if (size < kSubstanceLinkedHeaderSize || size > kMaxPackageBytes)
        return kSubstanceErrorBadPackage;
    uint32_t header[4];
    std::memcpy(header, bytes, sizeof(header));
    if (header[0] != kSubstancePackageMagic)
        return kSubstanceErrorBadPackage;
    if (header[1] != kSubstancePackageVersion)
        return kSubstanceErrorBadVersion;
    if (header[2] < kSubstanceLinkedHeaderSize || header[2] > size)
        return kSubstanceErrorBadPackage;
    rapidjson::Document document;
    if (!ParseDocument(document, static_cast<const char*>(bytes) + kSubstanceLinkedHeaderSize,
                       header[2] - kSubstanceLinkedHeaderSize))
        return kSubstanceErrorBadPackage;
    const auto graphs = document.FindMember("graphs");
    if (graphs == document.MemberEnd() || !graphs->value.IsObject() || graphs->value.MemberCount() == 0 ||
        graphs->value.MemberCount() > kMaxGraphs)
        return kSubstanceErrorBadPackage;
    for (const auto& graph : graphs->value.GetObject())
    {
        if (graph.name.GetStringLength() > kMaxNameLength)
            return kSubstanceErrorBadPackage;
        names.emplace_back(graph.name.GetString(), graph.name.GetStringLength());
        if (const unsigned int result = ParseGraph(pushed, graph.value, false))
            return result;
    }
    return kSubstanceOk;
}
} // namespace

unsigned int substanceLinkerContextCreate(SubstanceLinkerContext** context, unsigned int version,
                                          unsigned int engineKind)
{
    if (const unsigned int result = Injected(kSubstanceOpLinkerCreate))
        return result;
    if (!context)
        return kSubstanceErrorInvalidArgument;
    *context = nullptr;
    // Both the version and the engine kind must match exactly.
    if (version != kSubstanceLinkerVersion || engineKind != kSubstanceLinkerEngineKind)
        return kSubstanceErrorBadVersion;
    *context = new SubstanceLinkerContext;
    return kSubstanceOk;
}

unsigned int substanceLinkerContextBindCallback(SubstanceLinkerContext* context, unsigned int index, void* function)
{
    if (!context || index != kSubstanceLinkerCallbackUIDChanged)
        return kSubstanceErrorInvalidArgument;
    context->uidChanged = reinterpret_cast<SubstanceLinkerUIDChangedFunction>(function);
    return kSubstanceOk;
}

// Linker handles read the UID callback through their context when pushing, so it must outlive
// their last push.
unsigned int substanceLinkerContextDestroy(SubstanceLinkerContext* context)
{
    if (!context)
        return kSubstanceErrorInvalidArgument;
    delete context;
    return kSubstanceOk;
}

unsigned int substanceLinkerHandleCreate(SubstanceLinkerHandle** handle, SubstanceLinkerContext* context)
{
    if (!handle)
        return kSubstanceErrorInvalidArgument;
    *handle = nullptr;
    if (!context)
        return kSubstanceErrorInvalidArgument;
    *handle = new SubstanceLinkerHandle;
    (*handle)->context = context;
    return kSubstanceOk;
}

unsigned int substanceLinkerHandleDestroy(SubstanceLinkerHandle* handle)
{
    if (!handle)
        return kSubstanceErrorInvalidArgument;
    delete handle;
    return kSubstanceOk;
}

// Merges an assembly into the link in three stages: parse into a separate handle, renumber
// clashing UIDs there, then append with shifted indices. Whatever can be refused is refused before
// the first append, so a failed push leaves the link as it was.
unsigned int substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* bytes, size_t size)
{
    if (const unsigned int result = Injected(kSubstanceOpLinkerPush))
        return result;
    if (!handle || !bytes)
        return kSubstanceErrorInvalidArgument;
    SubstanceHandle pushed;
    std::vector<std::string> names;
    if (const unsigned int result = ParseAssembly(pushed, names, bytes, size))
        return result;
    SubstanceHandle& link = handle->link;
    // The output limit is doubled here, which leaves room for shuffled outputs beside the pushed
    // ones.
    if (link.graphs.size() + pushed.graphs.size() > kMaxGraphs ||
        link.inputs.size() + pushed.inputs.size() > kMaxInputs ||
        link.outputs.size() + pushed.outputs.size() > kMaxOutputs + kMaxOutputs)
        return kSubstanceErrorBadPackage;
    // Colliding UIDs, inputs first then outputs in document order, take the
    // next UIDs above every UID of the link and of the package.
    uint32_t next = std::max(HighestUID(link), HighestUID(pushed));
    struct Change
    {
        unsigned int kind;
        uint32_t from;
        uint32_t to;
    };
    std::vector<Change> changes;
    for (KitInput& input : pushed.inputs)
        if (UIDInUse(link, input.uid))
        {
            // No UID is left above the highest 32-bit value, and wrapping round would produce one
            // that may be taken.
            if (next == 0xffffffffu)
                return kSubstanceErrorBadPackage;
            // Kind 1 marks an input and kind 0 an output; the UID before and after the change are
            // kept for the callback.
            changes.push_back({1, input.uid, ++next});
            input.uid = next;
        }
    for (KitOutput& output : pushed.outputs)
        if (UIDInUse(link, output.uid))
        {
            if (next == 0xffffffffu)
                return kSubstanceErrorBadPackage;
            changes.push_back({0, output.uid, ++next});
            output.uid = next;
        }
    // Both offsets must be taken before anything is appended, as they are the positions where the
    // pushed items will start.
    const unsigned int inputOffset = static_cast<unsigned int>(link.inputs.size());
    const size_t graphOffset = link.graphs.size();
    for (KitInput& input : pushed.inputs)
    {
        input.graph += graphOffset;
        link.inputs.push_back(std::move(input));
    }
    for (const unsigned int index : pushed.visible)
        link.visible.push_back(index + inputOffset);
    for (GraphSpecials specials : pushed.graphs)
    {
        for (int* index : {&specials.sizeInput, &specials.seedInput, &specials.timeInput})
            if (*index >= 0)
                *index += static_cast<int>(inputOffset);
        link.graphs.push_back(specials);
    }
    for (KitOutput& output : pushed.outputs)
    {
        // Runs after the inputs have been appended, because the generator's UIDs are refreshed
        // from the link and may have been renumbered. With 10 inputs already present, index 2
        // becomes 12.
        output.graph += graphOffset;
        Generator& g = output.generator;
        // Other kinds do not use this index, and shifting it would point at an unrelated input.
        if (g.kind == kGeneratorSolid || g.kind == kGeneratorCopy)
        {
            g.input += inputOffset;
            g.inputUID = link.inputs[g.input].uid;
        }
        for (int slot = 0; slot < 3; ++slot)
            if (g.refs[slot] >= 0)
            {
                g.refs[slot] += static_cast<int>(inputOffset);
                g.refUIDs[slot] = link.inputs[g.refs[slot]].uid;
            }
        link.outputs.push_back(output);
    }
    handle->graphNames.insert(handle->graphNames.end(), names.begin(), names.end());
    Control().pushes.fetch_add(1);
    // Called when the merge is complete, so the host learns of the new UIDs once they can be
    // looked up in the link.
    if (handle->context->uidChanged)
        for (const Change& change : changes)
            handle->context->uidChanged(change.kind, change.from, change.to);
    return kSubstanceOk;
}

// Builds an output whose four channels are picked from existing outputs and gives it a new UID. It
// still has to be selected to appear in the linked package.
unsigned int substanceLinkerHandleAddShuffledOutput(SubstanceLinkerHandle* handle, unsigned int* newUID,
                                                    unsigned int format, unsigned int mipmaps, unsigned int mode,
                                                    const void* channels)
{
    if (const unsigned int result = Injected(kSubstanceOpLinkerShuffle))
        return result;
    if (!handle || !newUID || !channels || mode != 2 || mipmaps > 16)
        return kSubstanceErrorInvalidArgument;
    *newUID = 0;
    if (!IsKitFormat(format))
        return kSubstanceErrorInvalidArgument;
    SubstanceHandle& link = handle->link;
    if (link.outputs.size() >= kMaxOutputs + kMaxOutputs)
        return kSubstanceErrorOutOfMemory;
    ShuffleRecord records[4];
    int32_t levels = 0;
    std::memcpy(records, channels, sizeof(records));
    std::memcpy(&levels, static_cast<const uint8_t*>(channels) + sizeof(records), sizeof(levels));
    KitOutput output;
    output.shuffled = true;
    // Any flag value other than 1 leaves the levels off; the ranges are checked and stored either
    // way.
    output.levels = levels == 1;
    output.format = format;
    output.mipmaps = mipmaps;
    for (int c = 0; c < 4; ++c)
    {
        const int source = FindOutputByUID(link, records[c].source);
        // A source must have a generator of its own, so shuffled outputs cannot be built on one
        // another.
        if (source < 0 || link.outputs[source].shuffled)
            return kSubstanceErrorNotFound;
        if (records[c].channel > 3 || !std::isfinite(records[c].minimum) || !std::isfinite(records[c].maximum))
            return kSubstanceErrorInvalidArgument;
        // The first channel's source decides the graph, and with it the size, seed and time used
        // for all four channels.
        if (c == 0)
            output.graph = link.outputs[source].graph;
        // The generator is copied, so the source output itself need not be selected for linking.
        output.channels[c].generator = link.outputs[source].generator;
        output.channels[c].channel = records[c].channel;
        output.channels[c].minimum = records[c].minimum;
        output.channels[c].maximum = records[c].maximum;
    }
    const uint32_t highest = HighestUID(link);
    if (highest == 0xffffffffu)
        return kSubstanceErrorOutOfMemory;
    output.uid = highest + 1;
    link.outputs.push_back(output);
    *newUID = output.uid;
    return kSubstanceOk;
}

// Gives an input a permanent value and hides it from users of the linked package. Four floats are
// read whatever the type. Fixing the same input again just replaces the value.
unsigned int substanceLinkerHandleFixInputValue(SubstanceLinkerHandle* handle, unsigned int inputUID,
                                                const float* values)
{
    if (const unsigned int result = Injected(kSubstanceOpLinkerFix))
        return result;
    if (!handle || !values)
        return kSubstanceErrorInvalidArgument;
    SubstanceHandle& link = handle->link;
    const int index = FindInputByUID(link, inputUID);
    if (index < 0)
        return kSubstanceErrorNotFound;
    KitInput& input = link.inputs[index];
    if (input.type == kSubstanceInputImage)
        return kSubstanceErrorTypeMismatch;
    float value[4];
    std::memcpy(value, values, sizeof(value));
    if (IsIntegerType(input.type))
        for (float& component : value)
            component = std::trunc(component);
    if (!ValueFits(input, value))
        return kSubstanceErrorInvalidArgument;
    std::memcpy(input.value, value, sizeof(value));
    // Removes the index from the visible list but keeps the input, since generators refer to it by
    // position.
    link.visible.erase(std::remove(link.visible.begin(), link.visible.end(), static_cast<unsigned int>(index)),
                       link.visible.end());
    return kSubstanceOk;
}

unsigned int substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, unsigned int mode, unsigned int uid)
{
    if (const unsigned int result = Injected(kSubstanceOpLinkerSelect))
        return result;
    if (!handle)
        return kSubstanceErrorInvalidArgument;
    // Clearing ignores the UID argument.
    if (mode == Substance_Linker_Select_Clear)
    {
        handle->selected.clear();
        return kSubstanceOk;
    }
    if (mode != Substance_Linker_Select_Select)
        return kSubstanceErrorInvalidArgument;
    if (FindOutputByUID(handle->link, uid) < 0)
        return kSubstanceErrorNotFound;
    // Selecting twice has no further effect, so the list holds no duplicates.
    if (std::find(handle->selected.begin(), handle->selected.end(), uid) == handle->selected.end())
        handle->selected.push_back(uid);
    return kSubstanceOk;
}

// Writes the package and lends it to the caller, who must not free it. The outputs are cleared
// first, so a failure, injected ones included, yields a null pointer and size 0. Linking can be
// repeated after more changes.
unsigned int substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const void** bytes, size_t* size)
{
    if (bytes)
        *bytes = nullptr;
    if (size)
        *size = 0;
    if (const unsigned int result = Injected(kSubstanceOpLinkerLink))
        return result;
    if (!handle || !bytes || !size)
        return kSubstanceErrorInvalidArgument;
    if (handle->link.graphs.empty())
        return kSubstanceErrorNotFound;
    const std::string document = WriteLinkedDocument(*handle);
    if (document.size() + kSubstanceLinkedHeaderSize > kMaxPackageBytes)
        return kSubstanceErrorOutOfMemory;
    // The linker handle keeps the storage, whose length is rounded up to whole words; the size
    // reported to the caller is the exact one without that padding.
    handle->linked = SubstanceKitMakeLinkedPackage(document);
    *bytes = handle->linked.data();
    *size = kSubstanceLinkedHeaderSize + document.size();
    return kSubstanceOk;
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
int SubstanceKitGetPushCount()
{
    return Control().pushes.load();
}
int SubstanceKitGetRenderedCount()
{
    return Control().rendered.load();
}
// Zero restores the estimate made by each run.
void SubstanceKitSetMemoryNeed(size_t bytes)
{
    Control().memoryNeed.store(bytes);
}
// Holds for every later call of the operation, not just the next one; passing 0 lifts it. An
// operation outside the range is ignored.
void SubstanceKitInjectResult(SubstanceKitOperation operation, unsigned int result)
{
    if (operation >= 0 && operation < kSubstanceOpCount)
        Control().injected[operation].store(result);
}
// The return value tells whether a budget was applied since the last reset; if not, `out` receives
// zeros. Passing null just asks that question.
bool SubstanceKitGetAppliedResources(SubstanceHardResources* out)
{
    KitControl& control = Control();
    std::lock_guard<std::mutex> lock(control.appliedLock);
    if (out)
        *out = control.applied;
    return control.hasApplied;
}
// Returns a copy made under the lock, so the caller can read it while other threads run.
std::vector<uint32_t> SubstanceKitGetAppliedBudgets()
{
    KitControl& control = Control();
    std::lock_guard<std::mutex> lock(control.appliedLock);
    return control.appliedBudgets;
}
// The counters are cleared one by one, not as a unit, so call this while no other thread is using
// the kit if the numbers have to be consistent. The count of live handles is deliberately not part
// of it.
void SubstanceKitResetControl()
{
    KitControl& control = Control();
    control.runs = 0;
    control.hints = 0;
    control.values = 0;
    control.pushes = 0;
    control.rendered = 0;
    control.memoryNeed = 0;
    for (auto& injected : control.injected)
        injected = 0;
    std::lock_guard<std::mutex> lock(control.appliedLock);
    control.hasApplied = false;
    control.applied = {};
    control.appliedBudgets.clear();
}

// Builds header and JSON in 32-bit words, which gives the alignment substanceHandleInit demands.
// The length is rounded up, so 21 bytes take 6 words with 3 zero bytes at the end; the header
// still records 21.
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


// The counterpart for assemblies, ready for substanceLinkerHandlePushAssemblyMemory. Plain bytes
// will do, as that path copies the header out, and the vector's size is the exact total.
std::vector<uint8_t> SubstanceKitMakePackage(const std::string& json)
{
    const size_t total = kSubstanceLinkedHeaderSize + json.size();
    std::vector<uint8_t> bytes(total, 0);
    const uint32_t header[4] = {kSubstancePackageMagic, kSubstancePackageVersion, static_cast<uint32_t>(total), 0};
    std::memcpy(bytes.data(), header, sizeof(header));
    std::memcpy(bytes.data() + kSubstanceLinkedHeaderSize, json.data(), json.size());
    return bytes;
}
