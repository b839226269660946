/*
 * Builds the Vulkan program blob for a serialized shader out of precompiled SPIR-V modules. A
 * static table maps shader, pass and keywords to a vertex and fragment module, and a process-wide
 * map filled by SetVulkanGameProgram overrides the table by shader name. For each Vulkan vertex
 * record, MakeVulkanBuiltinProgramBlob picks the two modules, reads their uniform blocks and
 * textures straight from the SPIR-V words, encodes both stages and appends two entries to the
 * blob. The records' blob indices must follow that order, so the build stops with an error at the
 * first one that does not. Game modules have to be registered before the build that should use
 * them.
 */
#include "tools/sample/VulkanSamplePrograms.h"
#include "tools/sample/SampleProgramTable.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <utility>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "tools/shaders/ShaderBaker.h"
#include "tools/smolv/SmolvEncoder.h"

namespace
{
// The compiler's modules (glslangValidator --vn).
#include "blitcopy.frag.h"
#include "blitcopy.vert.h"
#include "builtin.vert.h"
#include "clear.frag.h"
#include "cube.vert.h"
#include "cubeblend.frag.h"
#include "cubeblur.frag.h"
#include "cubecopy.frag.h"
#include "deferredfinal.frag.h"
#include "deferredlight.vert.h"
#include "depthonly.frag.h"
#include "error.frag.h"
#include "flare.frag.h"
#include "font.frag.h"
#include "guitexture.frag.h"
#include "guitexture.vert.h"
#include "guitextureclip.frag.h"
#include "guitextureclip.vert.h"
#include "guitextureclipText.frag.h"
#include "halo.frag.h"
#include "kBlitCopySTVertexModule.h"
#include "kDeferredLightDirectionalFragmentModule.h"
#include "kDeferredLightDirectionalHDRFragmentModule.h"
#include "kDeferredLightPointFragmentModule.h"
#include "kDeferredLightPointHDRFragmentModule.h"
#include "kDeferredLightSpotFragmentModule.h"
#include "kDeferredLightSpotHDRFragmentModule.h"
#include "kGUITextureBlitFragmentModule.h"
#include "kLitAddDirectionalFogExp2FragmentModule.h"
#include "kLitAddDirectionalFogExpFragmentModule.h"
#include "kLitAddDirectionalFogFragmentModule.h"
#include "kLitAddDirectionalFragmentModule.h"
#include "kLitAddDirectionalShadowFogExp2FragmentModule.h"
#include "kLitAddDirectionalShadowFogExpFragmentModule.h"
#include "kLitAddDirectionalShadowFogFragmentModule.h"
#include "kLitAddDirectionalShadowFragmentModule.h"
#include "kLitAddPointFogExp2FragmentModule.h"
#include "kLitAddPointFogExpFragmentModule.h"
#include "kLitAddPointFogFragmentModule.h"
#include "kLitAddPointFragmentModule.h"
#include "kLitAddPointShadowFogExp2FragmentModule.h"
#include "kLitAddPointShadowFogExpFragmentModule.h"
#include "kLitAddPointShadowFogFragmentModule.h"
#include "kLitAddPointShadowFragmentModule.h"
#include "kLitAddSpotFogExp2FragmentModule.h"
#include "kLitAddSpotFogExpFragmentModule.h"
#include "kLitAddSpotFogFragmentModule.h"
#include "kLitAddSpotFragmentModule.h"
#include "kLitAddSpotShadowFogExp2FragmentModule.h"
#include "kLitAddSpotShadowFogExpFragmentModule.h"
#include "kLitAddSpotShadowFogFragmentModule.h"
#include "kLitAddSpotShadowFragmentModule.h"
#include "kLitBaseFogExp2FragmentModule.h"
#include "kLitBaseFogExpFragmentModule.h"
#include "kLitBaseFogFragmentModule.h"
#include "kLitBaseFragmentModule.h"
#include "kLitBaseShadowFogExp2FragmentModule.h"
#include "kLitBaseShadowFogExpFragmentModule.h"
#include "kLitBaseShadowFogFragmentModule.h"
#include "kLitBaseShadowFragmentModule.h"
#include "kLitDeferredFragmentModule.h"
#include "kLitDeferredHDRFragmentModule.h"
#include "kLitPrePassBaseFragmentModule.h"
#include "kLitPrePassFinalFragmentModule.h"
#include "kLitPrePassFinalHDRFragmentModule.h"
#include "kPrePassLightDirectionalFragmentModule.h"
#include "kPrePassLightDirectionalHDRFragmentModule.h"
#include "kPrePassLightPointFragmentModule.h"
#include "kPrePassLightPointHDRFragmentModule.h"
#include "kPrePassLightSpotFragmentModule.h"
#include "kPrePassLightSpotHDRFragmentModule.h"
#include "lit.vert.h"
#include "shadowcaster.vert.h"
#include "shadowcube.frag.h"
#include "skybox.frag.h"
#include "texturecolor.frag.h"
#include "gidebugtextureuv.frag.h"
#include "gidebuguv1.vert.h"
#include "meta.frag.h"
#include "meta.vert.h"
#include "texturecolor.vert.h"
#include "kVideoDecodeCompositeFragmentModule.h"
#include "kVideoDecodeRGBAFragmentModule.h"
#include "kVideoDecodeRGBASplitFragmentModule.h"
#include "kVideoDecodeSemiPlanarAlphaFragmentModule.h"
#include "kVideoDecodeSemiPlanarFragmentModule.h"
#include "kVideoDecodeYCbCrAlphaFragmentModule.h"
#include "kVideoDecodeYCbCrFragmentModule.h"
// Their GLSL texts.
#include "SampleGLSLTexts.h"

using Module = SampleStageModule;

// Takes the array by reference so that N, the word count, comes from its type; a plain pointer
// would not compile here. The result only borrows the words and texts, which live as long as the
// included arrays.
template<size_t N>
Module ModuleOfArrays(const uint32_t (&words)[N], const char* glsl, const char* defines)
{
    return {words, N, glsl, defines};
}
// Pastes GLSL and GLDefines onto the array's name, so a module kFoo can be used here only if
// kFooGLSL and kFooGLDefines are declared as well.
#define ModuleOf(name) ModuleOfArrays(name, name##GLSL, name##GLDefines)

// One descriptor of a module: a uniform block (a constant-buffer group of
// the entry) or a sampled texture.
struct Block
{
    // Set and binding repeat the key the block is stored under in ReflectBlocks' map, so that the
    // binding word can be packed from the block alone.
    uint32_t set = 0;
    uint32_t binding = 0;
    // One bit for each stage that declares the descriptor: bit 26 for vertex (stage 0) and bit 27
    // for fragment (stage 1). The bits sit this high because they are later ORed into the same
    // word as the binding and the set.
    uint32_t stages = 0;
    // Non-zero: a texture of this dimension (the engine's: 2 2D, 3 3D,
    // 4 cube).
    uint32_t textureDimension = 0;
    // For a uniform block, its name, members and size; for a texture only the name is filled in.
    BakedEntryGroup group;
};

// Binding kinds of the entry's binding table.
constexpr int32_t kBindingTexture = 0;
// The kind goes into the entry's binding table beside the packed word, and it decides what the
// fourth value holds: a texture passes its dimension there, a constant buffer passes 0.
constexpr int32_t kBindingConstantBuffer = 1;

// SPIR-V's image dimensions 1D, 2D, 3D and cube as the engine's.
uint32_t TextureDimension(uint32_t spirvDim)
{
    // SPIR-V numbers 1D as 0, 2D as 1, 3D as 2 and cube as 3. 1D and the remaining kinds give 0,
    // which ReflectBlocks reports as an error. An accepted texture must not map to 0, since a zero
    // textureDimension marks a uniform block.
    switch (spirvDim)
    {
    case 1:
        return 2;
    case 2:
        return 3;
    case 3:
        return 4;
    default:
        return 0;
    }
}

// A type instruction reduced to its opcode and the operands the reflection needs. The meaning of a
// and b depends on op: an image keeps its sampled type in a and its dimension in b, a sampled
// image keeps its image type in a, and a pointer keeps its storage class in a and its pointee in
// b. Only a struct fills members, with the type ids in declaration order.
struct SpirvType
{
    uint32_t op = 0;
    uint32_t a = 0; // width, component or column type, storage class
    uint32_t b = 0; // component or column count, pointee
    std::vector<uint32_t> members;
};

// SPIR-V packs a string into whole words, ends it with a zero byte and pads the rest. The length
// is capped at count * 4 bytes, so a string without its terminator cannot be read past its
// instruction. Reading the words as bytes relies on a little-endian host.
std::string LiteralString(const uint32_t* words, size_t count)
{
    const char* bytes = reinterpret_cast<const char*>(words);
    return std::string(bytes, strnlen(bytes, count * 4));
}

// A block member's stored description and std140 size: float and int
// scalars and vectors, 4 x 4 float matrices.
bool DescribeMember(const std::map<uint32_t, SpirvType>& types, uint32_t id, BakedEntryParameter& out, int32_t& size)
{
    // Fills in only the shape of the member; its name and offset are the caller's to set, because
    // SPIR-V keeps those on the struct and not on the member's type.
    auto type = types.find(id);
    if (type == types.end())
        return false;
    if (type->second.op == 24) // matrix: four columns of vec4
    {
        auto column = types.find(type->second.a);
        // A matrix type names its column type and its column count, so both the count and the
        // column's own component count must be 4. A 3 x 3 matrix is refused here rather than
        // described with a wrong size.
        if (type->second.b != 4 || column == types.end() || column->second.op != 23 || column->second.b != 4)
            return false;
        out.rows = 4;
        out.columns = 4;
        out.isMatrix = 1;
        // 4 columns of 4 floats at 4 bytes each make 64 bytes.
        size = 64;
        return true;
    }
    // A scalar is handled as a vector of one component. For a vector, the id to check moves on to
    // its component type, so one test below serves both.
    uint32_t components = 1;
    uint32_t scalar = id;
    if (type->second.op == 23)
    {
        components = type->second.b;
        scalar = type->second.a;
    }
    auto base = types.find(scalar);
    // Opcode 21 is an integer and 22 a float, and only 32-bit ones pass. This also turns away
    // nested structs and arrays, whose opcodes are neither. An integer's signedness is not kept in
    // SpirvType, so int and uint members are described alike.
    if (base == types.end() || (base->second.op != 21 && base->second.op != 22) || base->second.a != 32 ||
        components < 1 || components > 4)
        return false;
    // Type 0 stands for float and 1 for integer. A vec3 comes out as 1 row, 3 columns and 12
    // bytes; the padding that may follow it shows up only in the next member's offset.
    out.type = base->second.op == 22 ? 0 : 1;
    out.rows = 1;
    out.columns = int32_t(components);
    size = int32_t(4 * components);
    return true;
}

// The uniform blocks of one stage's module; false for a descriptor of
// another kind or a member the sample's layouts cannot describe.
bool ReflectBlocks(const Module& module, int stage, std::map<std::pair<uint32_t, uint32_t>, Block>& blocks,
                   std::string& error)
{
    // Works in two steps: the first loop collects names, decorations, types and variables by id,
    // and the second resolves each variable through them. Collecting everything first means the
    // lookups do not depend on the order of the instructions.
    std::map<uint32_t, std::string> names;
    std::map<std::pair<uint32_t, uint32_t>, std::string> memberNames;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> memberOffsets;
    std::map<uint32_t, uint32_t> sets, bindings;
    std::map<uint32_t, SpirvType> types;
    std::vector<std::pair<uint32_t, uint32_t>> variables; // pointer type, id
    // A SPIR-V module opens with a header of five words, so the instructions start at word 5.
    for (size_t i = 5; i < module.count;)
    {
        const uint32_t* w = module.words + i;
        // The first word of an instruction holds its length in words in the high half and its
        // opcode in the low half: 0x0004003B is a variable (59) of 4 words. The length counts this
        // first word too.
        const uint32_t length = w[0] >> 16;
        const uint32_t op = w[0] & 0xFFFF;
        // A zero length would keep the loop on the same word forever, and one that runs past the
        // end would let the operand reads below leave the array.
        if (length == 0 || i + length > module.count)
        {
            error = "a damaged module";
            return false;
        }
        // Each length test covers the highest operand its branch reads. Opcodes 5 and 6 name an id
        // and a struct member. Opcode 71 decorates an id, here with its binding (33) or descriptor
        // set (34), and 72 decorates a struct member, here with its byte offset (35).
        if (op == 5 && length >= 3)
            names[w[1]] = LiteralString(w + 2, length - 2);
        else if (op == 6 && length >= 4)
            memberNames[{w[1], w[2]}] = LiteralString(w + 3, length - 3);
        else if (op == 71 && length >= 4 && (w[2] == 33 || w[2] == 34))
            (w[2] == 33 ? bindings : sets)[w[1]] = w[3];
        else if (op == 72 && length >= 5 && w[3] == 35)
            memberOffsets[{w[1], w[2]}] = w[4];
        else if ((op == 21 || op == 22 || op == 27) && length >= 3) // scalars, sampled image
            types[w[1]] = {op, w[2], 0, {}};
        else if (op == 25 && length >= 4) // image: sampled type, dimension
            types[w[1]] = {op, w[2], w[3], {}};
        else if ((op == 23 || op == 24 || op == 32) && length >= 4)
            types[w[1]] = {op, w[2], w[3], {}};
        else if (op == 30 && length >= 2)
            types[w[1]] = {op, 0, 0, std::vector<uint32_t>(w + 2, w + length)};
        else if (op == 59 && length >= 4)
            variables.push_back({w[1], w[2]});
        // Instructions that match no branch, function bodies included, are stepped over by their
        // length alone.
        i += length;
    }
    for (const auto& [pointerType, id] : variables)
    {
        // Stage inputs, outputs and built-ins are variables too, but they carry no set and
        // binding, so they are passed over without an error.
        if (!sets.count(id) || !bindings.count(id))
            continue;
        // The variable's type is a pointer; the type that matters is its pointee, kept in b. Both
        // lookups may fail, so the tests below check each iterator before using it.
        auto pointer = types.find(pointerType);
        auto block = pointer != types.end() ? types.find(pointer->second.b) : types.end();
        // A combined image sampler (uniform constant storage).
        if (pointer != types.end() && pointer->second.a == 0 && block != types.end() && block->second.op == 27)
        {
            // From the sampled image to the image type it wraps, whose b operand is the SPIR-V
            // dimension.
            auto image = types.find(block->second.a);
            const uint32_t dimension =
                image != types.end() && image->second.op == 25 ? TextureDimension(image->second.b) : 0;
            if (dimension == 0)
            {
                error = "texture '" + names[id] + "' is not 2D, 3D or cube";
                return false;
            }
            // Both stages write into the same map, so a descriptor that both declare ends up as
            // one block. Its stage bits add up, while the other fields are taken from the stage
            // reflected last; a slot shared by both stages is therefore expected to declare the
            // same thing in each.
            Block& out = blocks[{sets[id], bindings[id]}];
            out.set = sets[id];
            out.binding = bindings[id];
            out.stages |= 1u << (26 + stage);
            out.textureDimension = dimension;
            out.group = {};
            // A texture is known by the name of its variable, while a uniform block below is known
            // by the name of its struct type.
            out.group.name = names[id];
            continue;
        }
        // Storage class 2 is Uniform and opcode 30 a struct. Separate samplers, storage images and
        // storage-class buffers end here, because the entry's binding table is given only the two
        // kinds above.
        if (pointer == types.end() || pointer->second.a != 2 || block == types.end() || block->second.op != 30)
        {
            error = "descriptor '" + names[id] + "' is not a uniform block or a sampled texture";
            return false;
        }
        Block& out = blocks[{sets[id], bindings[id]}];
        out.set = sets[id];
        out.binding = bindings[id];
        out.stages |= 1u << (26 + stage);
        // Starts the group afresh. Without this, a block used by both stages would have the
        // fragment stage's members appended to the vertex stage's and list each one twice.
        out.group = {};
        out.group.name = names[pointer->second.b];
        int32_t end = 0;
        for (uint32_t m = 0; m < block->second.members.size(); ++m)
        {
            BakedEntryParameter member;
            int32_t size = 0;
            // Set before the checks, so that the error below can name the member.
            member.name = memberNames[{pointer->second.b, m}];
            if (!DescribeMember(types, block->second.members[m], member, size) ||
                !memberOffsets.count({pointer->second.b, m}))
            {
                error = "member '" + member.name + "' of block '" + out.group.name +
                        "' is not a float or int "
                        "scalar, vector or 4 x 4 matrix";
                return false;
            }
            // The index is the member's byte offset within the block. The count test above has
            // already made sure the offset exists; the map's operator[] alone would quietly supply
            // 0 for a missing one.
            member.index = int32_t(memberOffsets[{pointer->second.b, m}]);
            // Takes the maximum because members need not be declared in the order of their
            // offsets.
            end = std::max(end, member.index + size);
            out.group.parameters.push_back(member);
        }
        // Rounds up to a whole number of 16-byte rows: a matrix at offset 0 and a vec3 at 64 end
        // at byte 76, and (76 + 15) / 16 * 16 gives 80. A block without members keeps size 0.
        out.group.size = (end + 15) / 16 * 16;
    }
    return true;
}

// The vertex entry of one variant: its whole program, the channels and
// keywords of its Vulkan vertex record, every stage's blocks and textures.
bool MakeVariantEntries(const SerializedSubProgram& record, const Module& vertex, const Module& fragment,
                        std::vector<std::vector<uint8_t>>& entries, std::string& error)
{
    // Ordered by set and then by binding, which fixes the order of the groups and bindings in the
    // entry whatever order the modules declare them in. Nothing is added to entries until all the
    // steps that can fail are done.
    std::map<std::pair<uint32_t, uint32_t>, Block> blocks;
    if (!ReflectBlocks(vertex, 0, blocks, error) || !ReflectBlocks(fragment, 1, blocks, error))
        return false;
    // Only the first two streams are filled, vertex in 0 and fragment in 1; the other three stay
    // empty.
    std::vector<uint8_t> streams[5];
    if (!SmolvEncode(vertex.words, vertex.count, streams[0]) ||
        !SmolvEncode(fragment.words, fragment.count, streams[1]))
    {
        error = "a module the encoder refuses";
        return false;
    }
    const std::vector<uint8_t> blob = BuildVulkanProgramBlob(0, streams);

    BakedEntry entry;
    entry.programType = kGpuProgramTypeVulkan;
    // Keywords and channels are taken over from the record, so the new entry answers to the same
    // variant and vertex inputs; only the code and its bindings come from the modules.
    entry.keywords = KeywordNames(record.m_KeywordSet);
    entry.code.assign(blob.begin(), blob.end());
    entry.sourceMap = record.m_Channels.m_SourceMap;
    for (const ShaderBindChannel& channel : record.m_Channels.m_Channels)
        entry.channels.push_back({channel.source, channel.target});
    entry.groups.push_back(BakedEntryGroup()); // no loose values
    for (const auto& [key, block] : blocks)
    {
        // Packs the binding into the low 16 bits, the set above it and the stage bits at 26 and
        // 27. Set 1, binding 2, used by both stages, gives 0x0C010002. A binding of 65536 or more,
        // or a set of 1024 or more, would spill into the neighbouring field.
        const int32_t word = int32_t(block.binding | block.set << 16 | block.stages);
        if (block.textureDimension != 0)
        {
            // Sampler index 0 (the high bits), the dimension below.
            entry.bindings.push_back({block.group.name, kBindingTexture, word, block.textureDimension});
            continue;
        }
        // The group and its binding carry the same name, and both are added in the map's order,
        // after the unnamed group pushed first.
        entry.groups.push_back(block.group);
        entry.bindings.push_back({block.group.name, kBindingConstantBuffer, word, 0});
    }
    entries.push_back(WriteBinaryEntry(entry));

    // Each variant takes a second entry with the same type and keywords but no code or bindings.
    // The caller's index check counts it, so dropping it would shift the position of every variant
    // that follows.
    BakedEntry empty;
    empty.programType = kGpuProgramTypeVulkan;
    empty.keywords = entry.keywords;
    entries.push_back(WriteBinaryEntry(empty));
    return true;
}

// The modules of the games' own shaders, by shader name.
std::map<std::string, std::pair<std::vector<uint32_t>, std::vector<uint32_t>>>& GameModules()
{
    // Created on the first call and shared by the registration and the blob build. The build holds
    // pointers into these vectors while it runs, so the map must not be changed during it.
    static std::map<std::string, std::pair<std::vector<uint32_t>, std::vector<uint32_t>>> modules;
    return modules;
}

// A keyword list ("SPOT SHADOWS_DEPTH") in the order the records name
// their keywords: sorted by name.
std::string SortedKeywords(const char* list)
{
    // Lets the table's rows list their keywords in any order: "SPOT SHADOWS_DEPTH" becomes
    // "SHADOWS_DEPTH SPOT". An empty list gives an empty string.
    std::vector<std::string> names;
    for (const char* at = list; *at != 0;)
    {
        const char* end = std::strchr(at, ' ');
        names.emplace_back(at, end != nullptr ? size_t(end - at) : std::strlen(at));
        // Steps past the blank, or after the last name onto the terminating zero, which ends the
        // loop.
        at = end != nullptr ? end + 1 : at + names.back().size();
    }
    std::sort(names.begin(), names.end());
    std::string sorted;
    for (const std::string& name : names)
        sorted += (sorted.empty() ? "" : " ") + name;
    return sorted;
}

// The clear shader and the unlit default shader draw their colour
// property, the hidden shaders their texture, the lit shader's variants
// each its own module; the error shader (and any other) its fixed
// magenta. A pass name or a keyword list left empty matches every pass
// or variant of the shader.
struct Programs
{
    // Compared in full and with case, like the pass name.
    const char* shader;
    const char* pass;
    // Compared only when the row names a pass. There an empty list matches just the variant
    // without keywords: "FORWARD" with "" does not serve "FORWARD" with FOG_EXP, which needs its
    // own row.
    const char* keywords;
    Module vertex;
    Module fragment;
};

const Programs* SampleProgramRows(size_t& count)
{
    // Vertex modules that several rows share, given short names for the table below.
    const Module lit = ModuleOf(kLitVertexModule);
    const Module textureColor = ModuleOf(kTextureColorVertexModule);
    const Module blit = ModuleOf(kBlitCopyVertexModule);
    // Static, so the rows are built on the first call and the returned pointer stays valid until
    // the program ends.
    static const Programs programs[] = {
        {"Hidden/Internal-Clear", "", "", ModuleOf(kBuiltinVertexModule), ModuleOf(kClearFragmentModule)},
        {kDefaultShaderName, "", "", ModuleOf(kBuiltinVertexModule), ModuleOf(kClearFragmentModule)},
        {kUnlitGIShaderName, "", "", ModuleOf(kBuiltinVertexModule), ModuleOf(kClearFragmentModule)},
        {kUnlitGIShaderName, "meta", "", ModuleOf(kMetaVertexModule), ModuleOf(kMetaFragmentModule)},
        {kGUITextureShaderName, "", "", ModuleOf(kGUITextureVertexModule), ModuleOf(kGUITextureFragmentModule)},
        {kGUITextureBlitShaderName, "", "", ModuleOf(kGUITextureClipVertexModule),
         ModuleOf(kGUITextureBlitFragmentModule)},
        {kGUITextureClipShaderName, "", "", ModuleOf(kGUITextureClipVertexModule),
         ModuleOf(kGUITextureClipFragmentModule)},
        {kGUITextureClipTextShaderName, "", "", ModuleOf(kGUITextureClipVertexModule),
         ModuleOf(kGUITextureClipTextFragmentModule)},
        {kBlitCopyShaderName, "", "", ModuleOf(kBlitCopySTVertexModule), ModuleOf(kBlitCopyFragmentModule)},
        {kGIDebugTextureUVShaderName, "", "", ModuleOf(kBlitCopyVertexModule),
         ModuleOf(kGIDebugTextureUVFragmentModule)},
        {kUnlitColorShaderName, "", "", ModuleOf(kBuiltinVertexModule), ModuleOf(kClearFragmentModule)},
        {kGIDebugUV1sAsPositionsShaderName, "", "", ModuleOf(kGIDebugUV1VertexModule),
         ModuleOf(kClearFragmentModule)},
        {kCubeCopyShaderName, "", "", ModuleOf(kCubeVertexModule), ModuleOf(kCubeCopyFragmentModule)},
        {kCubeBlurShaderName, "", "", ModuleOf(kCubeVertexModule), ModuleOf(kCubeBlurFragmentModule)},
        {kCubeBlendShaderName, "", "", ModuleOf(kCubeVertexModule), ModuleOf(kCubeBlendFragmentModule)},
        {kHaloShaderName, "", "", ModuleOf(kGUITextureVertexModule), ModuleOf(kHaloFragmentModule)},
        {kFlareShaderName, "", "", ModuleOf(kGUITextureVertexModule), ModuleOf(kFlareFragmentModule)},
        {kFontShaderName, "", "", ModuleOf(kGUITextureVertexModule), ModuleOf(kFontFragmentModule)},
        {kDeferredShadingShaderName, "deferredlight", "DIRECTIONAL", ModuleOf(kDeferredLightVertexModule),
         ModuleOf(kDeferredLightDirectionalFragmentModule)},
        {kDeferredShadingShaderName, "deferredlight", "DIRECTIONAL ORVEX_HDR_ON", ModuleOf(kDeferredLightVertexModule),
         ModuleOf(kDeferredLightDirectionalHDRFragmentModule)},
        {kDeferredShadingShaderName, "deferredlight", "POINT", ModuleOf(kDeferredLightVertexModule),
         ModuleOf(kDeferredLightPointFragmentModule)},
        {kDeferredShadingShaderName, "deferredlight", "POINT ORVEX_HDR_ON", ModuleOf(kDeferredLightVertexModule),
         ModuleOf(kDeferredLightPointHDRFragmentModule)},
        {kDeferredShadingShaderName, "deferredlight", "SPOT", ModuleOf(kDeferredLightVertexModule),
         ModuleOf(kDeferredLightSpotFragmentModule)},
        {kDeferredShadingShaderName, "deferredlight", "SPOT ORVEX_HDR_ON", ModuleOf(kDeferredLightVertexModule),
         ModuleOf(kDeferredLightSpotHDRFragmentModule)},
        {kDeferredShadingShaderName, "deferredfinal", "", ModuleOf(kBlitCopyVertexModule),
         ModuleOf(kDeferredFinalFragmentModule)},
        {kPrePassLightingShaderName, "prepasslight", "DIRECTIONAL", ModuleOf(kDeferredLightVertexModule),
         ModuleOf(kPrePassLightDirectionalFragmentModule)},
        {kPrePassLightingShaderName, "prepasslight", "POINT", ModuleOf(kDeferredLightVertexModule),
         ModuleOf(kPrePassLightPointFragmentModule)},
        {kPrePassLightingShaderName, "prepasslight", "SPOT", ModuleOf(kDeferredLightVertexModule),
         ModuleOf(kPrePassLightSpotFragmentModule)},
        {kPrePassLightingShaderName, "prepasslighthdr", "DIRECTIONAL", ModuleOf(kDeferredLightVertexModule),
         ModuleOf(kPrePassLightDirectionalHDRFragmentModule)},
        {kPrePassLightingShaderName, "prepasslighthdr", "POINT", ModuleOf(kDeferredLightVertexModule),
         ModuleOf(kPrePassLightPointHDRFragmentModule)},
        {kPrePassLightingShaderName, "prepasslighthdr", "SPOT", ModuleOf(kDeferredLightVertexModule),
         ModuleOf(kPrePassLightSpotHDRFragmentModule)},
        {kLitShaderName, "DEFERRED", "", lit, ModuleOf(kLitDeferredFragmentModule)},
        {kLitShaderName, "PREPASSBASE", "", lit, ModuleOf(kLitPrePassBaseFragmentModule)},
        {kLitShaderName, "PREPASSFINAL", "", lit, ModuleOf(kLitPrePassFinalFragmentModule)},
        {kLitShaderName, "PREPASSFINAL", "ORVEX_HDR_ON", lit, ModuleOf(kLitPrePassFinalHDRFragmentModule)},
        {kLitShaderName, "DEFERRED", "ORVEX_HDR_ON", lit, ModuleOf(kLitDeferredHDRFragmentModule)},
        {kLitShaderName, "FORWARD", "", lit, ModuleOf(kLitBaseFragmentModule)},
        {kLitShaderName, "FORWARD", "SHADOWS_DEPTH", lit, ModuleOf(kLitBaseShadowFragmentModule)},
        {kLitShaderName, "FORWARD", "FOG_LINEAR", lit, ModuleOf(kLitBaseFogFragmentModule)},
        {kLitShaderName, "FORWARD", "SHADOWS_DEPTH FOG_LINEAR", lit, ModuleOf(kLitBaseShadowFogFragmentModule)},
        {kLitShaderName, "FORWARD", "FOG_EXP", lit, ModuleOf(kLitBaseFogExpFragmentModule)},
        {kLitShaderName, "FORWARD", "SHADOWS_DEPTH FOG_EXP", lit, ModuleOf(kLitBaseShadowFogExpFragmentModule)},
        {kLitShaderName, "FORWARD", "FOG_EXP2", lit, ModuleOf(kLitBaseFogExp2FragmentModule)},
        {kLitShaderName, "FORWARD", "SHADOWS_DEPTH FOG_EXP2", lit, ModuleOf(kLitBaseShadowFogExp2FragmentModule)},
        {kLitShaderName, "FORWARD_DELTA", "DIRECTIONAL", lit, ModuleOf(kLitAddDirectionalFragmentModule)},
        {kLitShaderName, "FORWARD_DELTA", "DIRECTIONAL SHADOWS_DEPTH", lit,
         ModuleOf(kLitAddDirectionalShadowFragmentModule)},
        {kLitShaderName, "FORWARD_DELTA", "POINT", lit, ModuleOf(kLitAddPointFragmentModule)},
        {kLitShaderName, "FORWARD_DELTA", "SPOT", lit, ModuleOf(kLitAddSpotFragmentModule)},
        {kLitShaderName, "FORWARD_DELTA", "SPOT SHADOWS_DEPTH", lit, ModuleOf(kLitAddSpotShadowFragmentModule)},
        {kLitShaderName, "FORWARD_DELTA", "DIRECTIONAL FOG_LINEAR", lit, ModuleOf(kLitAddDirectionalFogFragmentModule)},
        {kLitShaderName, "FORWARD_DELTA", "DIRECTIONAL FOG_EXP", lit, ModuleOf(kLitAddDirectionalFogExpFragmentModule)},
        {kLitShaderName, "FORWARD_DELTA", "DIRECTIONAL FOG_EXP2", lit,
         ModuleOf(kLitAddDirectionalFogExp2FragmentModule)},
        {kLitShaderName, "FORWARD_DELTA", "DIRECTIONAL SHADOWS_DEPTH FOG_LINEAR", lit,
         ModuleOf(kLitAddDirectionalShadowFogFragmentModule)},
        {kLitShaderName, "FORWARD_DELTA", "DIRECTIONAL SHADOWS_DEPTH FOG_EXP", lit,
         ModuleOf(kLitAddDirectionalShadowFogExpFragmentModule)},
        {kLitShaderName, "FORWARD_DELTA", "DIRECTIONAL SHADOWS_DEPTH FOG_EXP2", lit,
         ModuleOf(kLitAddDirectionalShadowFogExp2FragmentModule)},
        {kLitShaderName, "FORWARD_DELTA", "POINT FOG_LINEAR", lit, ModuleOf(kLitAddPointFogFragmentModule)},
        {kLitShaderName, "FORWARD_DELTA", "POINT FOG_EXP", lit, ModuleOf(kLitAddPointFogExpFragmentModule)},
        {kLitShaderName, "FORWARD_DELTA", "POINT FOG_EXP2", lit, ModuleOf(kLitAddPointFogExp2FragmentModule)},
        {kLitShaderName, "FORWARD_DELTA", "SPOT FOG_LINEAR", lit, ModuleOf(kLitAddSpotFogFragmentModule)},
        {kLitShaderName, "FORWARD_DELTA", "SPOT FOG_EXP", lit, ModuleOf(kLitAddSpotFogExpFragmentModule)},
        {kLitShaderName, "FORWARD_DELTA", "SPOT FOG_EXP2", lit, ModuleOf(kLitAddSpotFogExp2FragmentModule)},
        {kLitShaderName, "FORWARD_DELTA", "SPOT SHADOWS_DEPTH FOG_LINEAR", lit,
         ModuleOf(kLitAddSpotShadowFogFragmentModule)},
        {kLitShaderName, "FORWARD_DELTA", "SPOT SHADOWS_DEPTH FOG_EXP", lit,
         ModuleOf(kLitAddSpotShadowFogExpFragmentModule)},
        {kLitShaderName, "FORWARD_DELTA", "SPOT SHADOWS_DEPTH FOG_EXP2", lit,
         ModuleOf(kLitAddSpotShadowFogExp2FragmentModule)},
        {kLitShaderName, "FORWARD_DELTA", "POINT SHADOWS_CUBE", lit, ModuleOf(kLitAddPointShadowFragmentModule)},
        {kLitShaderName, "FORWARD_DELTA", "POINT SHADOWS_CUBE FOG_LINEAR", lit,
         ModuleOf(kLitAddPointShadowFogFragmentModule)},
        {kLitShaderName, "FORWARD_DELTA", "POINT SHADOWS_CUBE FOG_EXP", lit,
         ModuleOf(kLitAddPointShadowFogExpFragmentModule)},
        {kLitShaderName, "FORWARD_DELTA", "POINT SHADOWS_CUBE FOG_EXP2", lit,
         ModuleOf(kLitAddPointShadowFogExp2FragmentModule)},
        {kLitShaderName, "SHADOWCASTER", "SHADOWS_CUBE", ModuleOf(kShadowCasterVertexModule),
         ModuleOf(kShadowCubeFragmentModule)},
        {kLitShaderName, "SHADOWCASTER", "", ModuleOf(kShadowCasterVertexModule), ModuleOf(kDepthOnlyFragmentModule)},
        {kSpriteShaderName, "", "", textureColor, ModuleOf(kTextureColorFragmentModule)},
        {kUnlitTransparentShaderName, "", "", textureColor, ModuleOf(kTextureColorFragmentModule)},
        {kUIDefaultShaderName, "", "", textureColor, ModuleOf(kTextureColorFragmentModule)},
        {kSkyboxShaderName, "", "", ModuleOf(kCubeVertexModule), ModuleOf(kSkyboxFragmentModule)},
        {kVideoDecodeBuiltinShaderName, "YCbCr_TO_RGB1", "", blit, ModuleOf(kVideoDecodeYCbCrFragmentModule)},
        {kVideoDecodeBuiltinShaderName, "YCbCrA_TO_RGBAFull", "", blit, ModuleOf(kVideoDecodeYCbCrAlphaFragmentModule)},
        {kVideoDecodeBuiltinShaderName, "YCbCrA_TO_RGBA", "", blit, ModuleOf(kVideoDecodeYCbCrAlphaFragmentModule)},
        {kVideoDecodeBuiltinShaderName, "Flip_RGBA_To_RGBA", "", blit, ModuleOf(kVideoDecodeRGBAFragmentModule)},
        {kVideoDecodeBuiltinShaderName, "Flip_RGBASplit_To_RGBA", "", blit,
         ModuleOf(kVideoDecodeRGBASplitFragmentModule)},
        {kVideoDecodeBuiltinShaderName, "Flip_SemiPlanarYCbCr_To_RGB1", "", blit,
         ModuleOf(kVideoDecodeSemiPlanarFragmentModule)},
        {kVideoDecodeBuiltinShaderName, "Flip_SemiPlanarYCbCrA_To_RGBA", "", blit,
         ModuleOf(kVideoDecodeSemiPlanarAlphaFragmentModule)},
        {kVideoDecodeBuiltinShaderName, "Composite_RGBA_TO_RGBA", "", blit,
         ModuleOf(kVideoDecodeCompositeFragmentModule)},
    };
    count = std::size(programs);
    return programs;
}
} // namespace

void FindSamplePrograms(const char* shader, const char* passName, const std::string& keywords,
                        SampleStageModule& vertex, SampleStageModule& fragment)
{
    size_t count = 0;
    const Programs* programs = SampleProgramRows(count);
    // The fallback is set first and overwritten by a match, so a lit variant that has no row, such
    // as FORWARD_DELTA with POINT and SHADOWS_DEPTH, keeps the error fragment.
    vertex = ModuleOf(kBuiltinVertexModule);
    fragment = ModuleOf(kErrorFragmentModule);
    // Runs through the whole table, so the last matching row wins. This is how the "meta" row of
    // the unlit GI shader replaces that shader's general row, which matches every pass; the
    // general row has to stay in front of it.
    for (size_t i = 0; i < count; ++i)
    {
        const Programs& candidate = programs[i];
        // The keywords must arrive already sorted and separated by single blanks, since only the
        // row's side is sorted here.
        if (std::strcmp(shader, candidate.shader) == 0 &&
            (*candidate.pass == 0 ||
             (std::strcmp(passName, candidate.pass) == 0 && keywords == SortedKeywords(candidate.keywords))))
        {
            vertex = candidate.vertex;
            fragment = candidate.fragment;
        }
    }
}

// The strings passed to visit belong to the static table or are literals and outlive the call, but
// the two modules of the last visit are temporaries, so a visitor that wants to keep a module must
// copy the struct.
void ForEachSampleProgram(void (*visit)(void* user, const char* shader, const char* pass, const char* keywords,
                                        const SampleStageModule& vertex, const SampleStageModule& fragment),
                          void* user)
{
    size_t count = 0;
    const Programs* programs = SampleProgramRows(count);
    for (size_t i = 0; i < count; ++i)
        visit(user, programs[i].shader, programs[i].pass, programs[i].keywords, programs[i].vertex,
              programs[i].fragment);
    // The stages a form without a row of its own takes.
    visit(user, "", "", "", ModuleOf(kBuiltinVertexModule), ModuleOf(kErrorFragmentModule));
}

// Registering a name again replaces its earlier modules. The words are moved in, and the map owns
// them from then on.
void SetVulkanGameProgram(const std::string& shaderName, std::vector<uint32_t> vertex, std::vector<uint32_t> fragment)
{
    GameModules()[shaderName] = {std::move(vertex), std::move(fragment)};
}

std::vector<uint32_t> BuiltinVulkanVertexModule()
{
    return std::vector<uint32_t>(std::begin(kBuiltinVertexModule), std::end(kBuiltinVertexModule));
}

std::vector<uint8_t> MakeVulkanBuiltinProgramBlob(const SerializedShader& form, std::string* error)
{
    // Looked up once, since all the records of the form share its name.
    auto game = GameModules().find(form.m_Name.c_str());
    std::vector<std::vector<uint8_t>> entries;
    std::string why;
    for (const SerializedSubShader& subShader : form.m_SubShaders)
        for (const SerializedPass& pass : subShader.m_Passes)
            for (const SerializedSubProgram& record : pass.m_Programs[1].m_SubPrograms)
            {
                // Records for other program types are skipped before the index check, so they take
                // up no place in the blob being built.
                if (record.m_GpuProgramType != kGpuProgramTypeVulkan)
                    continue;
                std::string keywords;
                // Joined in the order KeywordNames gives, which has to be the sorted one for the
                // table's rows to match.
                for (const std::string& keyword : KeywordNames(record.m_KeywordSet))
                    keywords += (keywords.empty() ? "" : " ") + keyword;
                Module vertex;
                Module fragment;
                FindSamplePrograms(form.m_Name.c_str(), pass.m_State.m_Name.c_str(), keywords, vertex, fragment);
                // A game's own shader: its two stages for every variant.
                if (game != GameModules().end())
                {
                    // Borrows the registered words and replaces whatever the table chose. The GLSL
                    // text is left null, as this path reads only the SPIR-V.
                    vertex = {game->second.first.data(), game->second.first.size()};
                    fragment = {game->second.second.data(), game->second.second.size()};
                }
                // Each variant before this one added two entries, so the Vulkan records must carry
                // the indices 0, 2, 4 and so on in the order they are visited.
                if (record.m_BlobIndex != entries.size())
                    why = "a Vulkan vertex record out of the blob's order";
                // A reason set just above skips the entry building, so both kinds of failure leave
                // through the same exit.
                if (!why.empty() || !MakeVariantEntries(record, vertex, fragment, entries, why))
                {
                    // The error is optional and written only on failure. The caller then gets an
                    // empty result, and the entries gathered so far are dropped.
                    if (error != nullptr)
                        *error = why;
                    return {};
                }
            }
    // Also reached when the form has no Vulkan vertex record; the list is then empty and no error
    // is set.
    return WriteProgramBlob(entries);
}
