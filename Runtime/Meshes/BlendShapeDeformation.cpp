/*
 * Turns channel weights into frame weights and adds the chosen frames' deltas to a whole vertex
 * buffer or to four sampled vertices. Both routes pick frames through ForEachWeightedFrame, then
 * drop tiny frame weights and clamp large ones in their own callback, so they agree only while the
 * two callbacks do the same. The rest ties animation curves to weights: the binding hashes a
 * channel name, finds that hash in the renderer's current mesh, and reads or writes the weight
 * through s_Access. Two last helpers translate between serialized property paths and channels.
 */
#include "Runtime/Meshes/BlendShapeDeformation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/Interfaces/AnimationBinding.h"
#include "Runtime/ObjectModel/Interfaces/AnimationModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"

namespace
{
constexpr float kWeightEpsilon = 0.0001f;
constexpr char kAttributePrefix[] = "blendShape.";
constexpr char kPropertyPrefix[] = "m_BlendShapeWeights.Array.data[";

// Calls `apply(frame, weight)` for the frames the channel weight selects.
template<class Apply>
void ForEachWeightedFrame(const BlendShapeData& shapes, const float* weights, uint32_t weightCount, Apply apply)
{
    // Weights and channels may differ in number. The surplus on either side is ignored, so a
    // channel without a weight acts as if its weight were 0.
    const uint32_t channels = std::min(weightCount, shapes.channels.size());
    for (uint32_t c = 0; c < channels; ++c)
    {
        const float w = weights[c];
        // Written as a negated "greater than" so that a NaN weight is skipped too, along with
        // small and negative ones.
        if (!(w > kWeightEpsilon))
            continue;
        const MeshBlendShapeChannel& channel = shapes.channels[c];
        // A negative index must be refused before the conversion to unsigned below. The sum is
        // taken in 64 bits so that it cannot wrap past the size check. The same range indexes
        // fullWeights, which therefore needs one entry per frame.
        if (channel.frameCount < 1 || channel.frameIndex < 0 ||
            uint64_t(channel.frameIndex) + uint64_t(channel.frameCount) > shapes.shapes.size())
            continue;
        const uint32_t first = uint32_t(channel.frameIndex);
        const uint32_t n = uint32_t(channel.frameCount);
        const float* f = shapes.fullWeights.data() + first;
        // Below the first full weight the frame fades in from nothing: f[0] = 100 and w = 25 give
        // 0.25. A lone frame is not capped here, so w = 150 gives 1.5 and the callbacks clamp it
        // to 1. A full weight of 0 would divide by zero, so the frame applies fully instead.
        if (n == 1 || w < f[0])
        {
            apply(first, f[0] != 0.0f ? w / f[0] : 1.0f);
            continue;
        }
        bool applied = false;
        for (uint32_t k = 0; k + 1 < n; ++k)
        {
            // Here w is at least f[0], so the first k that passes has w between f[k] and f[k + 1].
            // With full weights 50 and 100, w = 75 gives h = 0.5 and both frames at one half. At w
            // = 50 the second frame gets 0, which the callbacks drop. Strictly increasing weights
            // keep the divisor above zero.
            if (w <= f[k + 1])
            {
                const float h = (w - f[k]) / (f[k + 1] - f[k]);
                apply(first + k, 1.0f - h);
                apply(first + k + 1, h);
                applied = true;
                break;
            }
        }
        if (!applied)
            apply(first + n - 1, 1.0f);
    }
}

// Goes through memcpy because the address is a byte offset into an interleaved vertex, which need
// not be aligned for floats. The attribute must be stored as three 32-bit floats.
inline void AddScaled(uint8_t* at, const Vector3f& delta, float a)
{
    float value[3];
    std::memcpy(value, at, 12);
    value[0] = value[0] + a * delta.x;
    value[1] = value[1] + a * delta.y;
    value[2] = value[2] + a * delta.z;
    std::memcpy(at, value, 12);
}

// The three kernels: position; position and normal; position, normal and
// tangent. Four records at a time, then the rest.
template<bool kNormals, bool kTangents>
void ApplyFrame(const BlendShapeVertex* records, uint32_t count, float a, uint8_t* destination,
                const BlendShapeDeformation& input)
{
    auto one = [&](const BlendShapeVertex& record)
    {
        // Stops a record from writing past the destination buffer; the rest of the frame still
        // applies.
        if (record.index >= input.vertexCount)
            return;
        // The position is taken to sit at offset 0 of the vertex, while normal and tangent use
        // their offsets. Widening to size_t before the multiplication keeps large buffers from
        // wrapping in 32 bits.
        uint8_t* vertex = destination + size_t(record.index) * input.stride;
        AddScaled(vertex, record.vertex, a);
        if constexpr (kNormals)
            AddScaled(vertex + input.normalOffset, record.normal, a);
        // Three components are changed, so a fourth tangent component in the vertex keeps its base
        // value.
        if constexpr (kTangents)
            AddScaled(vertex + input.tangentOffset, record.tangent, a);
    };
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        one(records[i]);
        one(records[i + 1]);
        one(records[i + 2]);
        one(records[i + 3]);
    }
    for (; i < count; ++i)
        one(records[i]);
}

// Stands in while no renderer has installed its access. It lets the code below call through
// s_Access without a null check.
const SkinnedMeshWeightAccess kNoSkinnedMeshAccess = {
    [](Object&) -> Mesh* { return nullptr; },
    [](Object&, uint32_t) -> float { return 0.0f; },
    [](Object&, uint32_t, float) {},
};
const SkinnedMeshWeightAccess* s_Access = &kNoSkinnedMeshAccess;

// The channel of the renderer's mesh with the name hash, else -1.
int32_t FindChannel(Object& renderer, uint32_t nameHash)
{
    const Mesh* mesh = s_Access->getMesh(renderer);
    if (mesh == nullptr)
        return -1;
    const BlendShapeData& shapes = mesh->GetBlendShapeData();
    // The first match wins if two names share a hash. The returned index also serves as the weight
    // index, so a renderer's weights must follow the order of the mesh's channels.
    for (uint32_t c = 0; c < shapes.channels.size(); ++c)
        if (shapes.channels[c].nameHash == nameHash)
            return int32_t(c);
    return -1;
}

// The attribute is the CRC-32 of the channel name; the channel is looked up
// in the target's mesh on every access, as the mesh may change between
// accesses.
class BlendShapeWeightBinding : public AnimationBinding
{
public:
    bool GenerateBinding(const char* attributeName, bool pptrCurve, uint32_t& attribute) const override
    {
        // Cleared first, so a refused name leaves 0 in the output and not an old value.
        attribute = 0;
        const size_t prefix = sizeof(kAttributePrefix) - 1;
        if (pptrCurve || attributeName == nullptr || std::strncmp(attributeName, kAttributePrefix, prefix) != 0)
            return false;
        // Only the part after the prefix is hashed: "blendShape.Smile" yields the CRC-32 of
        // "Smile". FindChannel compares this with the channel's nameHash, so both must come from
        // the same hash function.
        attribute = ComputeCRC32OfString(attributeName + prefix);
        return true;
    }
    const RuntimeTypeRecord* GetValueType(uint32_t) const override { return &MessageParameterTypes::Float; }
    float GetFloatValue(Object* target, uint32_t attribute) const override
    {
        // A missing target, mesh or channel reads as 0, so a curve whose channel has gone from the
        // mesh does no harm.
        const int32_t channel = target != nullptr ? FindChannel(*target, attribute) : -1;
        return channel >= 0 ? s_Access->getWeight(*target, uint32_t(channel)) : 0.0f;
    }
    void SetFloatValue(Object* target, uint32_t attribute, float value) const override
    {
        const int32_t channel = target != nullptr ? FindChannel(*target, attribute) : -1;
        if (channel >= 0)
            s_Access->setWeight(*target, uint32_t(channel), value);
    }
};

BlendShapeWeightBinding* s_Binding = nullptr;
} // namespace

void ApplyBlendShapes(const BlendShapeDeformation& input, uint8_t* destination)
{
    // Without shapes even the base copy is left out, so the destination then keeps its previous
    // content.
    if (input.vertices == nullptr || destination == nullptr || input.shapes == nullptr)
        return;
    // The base must be in place before the first delta, as the frames add to what the destination
    // holds. The two buffers must not overlap.
    std::memcpy(destination, input.vertices, size_t(input.vertexCount) * input.stride);
    const BlendShapeData& shapes = *input.shapes;
    ForEachWeightedFrame(shapes, input.weights, input.weightCount,
                         [&](uint32_t frame, float a)
                         {
                             if (!(a > kWeightEpsilon))
                                 return;
                             // Brings a lone frame driven past its full weight back to 1, for
                             // instance 1.5 at w = 150 and f[0] = 100.
                             a = std::min(a, 1.0f);
                             const MeshBlendShape& shape = shapes.shapes[frame];
                             // The frame's record range is checked before a pointer is formed from
                             // it; the 64-bit sum cannot wrap.
                             if (uint64_t(shape.firstVertex) + shape.vertexCount > shapes.vertices.size())
                                 return;
                             const BlendShapeVertex* records = shapes.vertices.data() + shape.firstVertex;
                             const bool normals = input.hasNormals && shape.hasNormals;
                             // Tangents move only together with normals. A frame with tangent
                             // deltas but no normal deltas changes positions alone.
                             if (normals && input.hasTangents && shape.hasTangents)
                                 ApplyFrame<true, true>(records, shape.vertexCount, a, destination, input);
                             else if (normals)
                                 ApplyFrame<true, false>(records, shape.vertexCount, a, destination, input);
                             else
                                 ApplyFrame<false, false>(records, shape.vertexCount, a, destination, input);
                         });
}

// Adds to the values already in the arrays, so the caller fills in the base positions and normals
// first.
void SampleBlendShapes(const BlendShapeData& shapes, const float* weights, uint32_t weightCount,
                       const uint32_t indices[4], float positions[3][4], float (*normals)[4])
{
    ForEachWeightedFrame(shapes, weights, weightCount,
                         [&](uint32_t frame, float a)
                         {
                             if (!(a > kWeightEpsilon))
                                 return;
                             a = std::min(a, 1.0f);
                             const MeshBlendShape& shape = shapes.shapes[frame];
                             if (uint64_t(shape.firstVertex) + shape.vertexCount > shapes.vertices.size())
                                 return;
                             const BlendShapeVertex* first = shapes.vertices.data() + shape.firstVertex;
                             const BlendShapeVertex* last = first + shape.vertexCount;
                             for (int lane = 0; lane < 4; ++lane)
                             {
                                 // The binary search needs the frame's records sorted by ascending
                                 // vertex index, which ApplyFrame does not. If an index occurs
                                 // twice, only its first record counts here.
                                 const BlendShapeVertex* found =
                                     std::lower_bound(first, last, indices[lane],
                                                      [](const BlendShapeVertex& record, uint32_t index)
                                                      { return record.index < index; });
                                 // Frames are sparse: a vertex without a record is not moved by
                                 // this frame, and its lane stays as it is.
                                 if (found == last || found->index != indices[lane])
                                     continue;
                                 positions[0][lane] += a * found->vertex.x;
                                 positions[1][lane] += a * found->vertex.y;
                                 positions[2][lane] += a * found->vertex.z;
                                 if (normals != nullptr && shape.hasNormals)
                                 {
                                     normals[0][lane] += a * found->normal.x;
                                     normals[1][lane] += a * found->normal.y;
                                     normals[2][lane] += a * found->normal.z;
                                 }
                             }
                         });
}

void SetSkinnedMeshWeightAccess(const SkinnedMeshWeightAccess* access)
{
    // Only the pointer is kept, so the caller's table must outlive its use here.
    s_Access = access != nullptr ? access : &kNoSkinnedMeshAccess;
}

const SkinnedMeshWeightAccess& GetSkinnedMeshWeightAccess()
{
    return *s_Access;
}

void RegisterBlendShapeWeightBinding(const RuntimeTypeRecord& rendererType)
{
    RegisterClassAnimationBinding(s_Binding, rendererType, kBlendShapeWeightBindingKind);
}

void UnregisterBlendShapeWeightBinding()
{
    ReleaseClassAnimationBinding(s_Binding);
}

AnimationBinding* GetBlendShapeWeightBinding()
{
    return s_Binding;
}

CoreString BlendShapeAttributeFromPropertyPath(const Mesh* mesh, const char* propertyPath)
{
    const size_t prefix = sizeof(kPropertyPrefix) - 1;
    if (mesh == nullptr || propertyPath == nullptr || std::strncmp(propertyPath, kPropertyPrefix, prefix) != 0)
        return CoreString();
    const char* digits = propertyPath + prefix;
    // strtoul would accept leading spaces and a sign, and would turn "-1" into a huge number.
    // Requiring a digit first rules these out.
    if (*digits < '0' || *digits > '9')
        return CoreString();
    char* end = nullptr;
    const unsigned long index = std::strtoul(digits, &end, 10);
    const BlendShapeData& shapes = mesh->GetBlendShapeData();
    // Compared at full width before the narrowing below. A number too large for strtoul comes back
    // as the largest unsigned long and is refused here as well.
    if (index >= shapes.channels.size())
        return CoreString();
    CoreString attribute(kAttributePrefix);
    attribute.Append(shapes.channels[uint32_t(index)].name.c_str());
    return attribute;
}

CoreString BlendShapeWeightPropertyPath(uint32_t channel)
{
    return FormatString("%s%u]", kPropertyPrefix, channel);
}
