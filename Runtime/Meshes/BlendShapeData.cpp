/*
 * Stores a mesh's blend shapes as sparse per-vertex deltas and reads, writes and checks them. Four
 * flat arrays build on each other: a channel names a run of consecutive frames, a frame names a
 * run of delta records, and fullWeights runs parallel to the frames. AddFrame keeps these runs
 * gapless by appending only at the end, and GetFrameVertices expands one frame back into full
 * arrays. The accessors index without range checks, so data from elsewhere should pass
 * FindInconsistency before they are used.
 */
#include "Runtime/Meshes/BlendShapeData.h"

#include <cmath>
#include <cstring>

#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
// A delta has to be longer than this to count; shorter ones are treated as no change.
constexpr float kDeltaEpsilon = 1e-5f;

float Length(const Vector3f& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
} // namespace

template<class TransferFunction>
void BlendShapeVertex::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(vertex, "vertex");
    transfer.Transfer(normal, "normal");
    transfer.Transfer(tangent, "tangent");
    transfer.Transfer(index, "index");
}

template<class TransferFunction>
void MeshBlendShape::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(hasNormals, "hasNormals");
    transfer.Transfer(hasTangents, "hasTangents");
    transfer.Align();
}

template<class TransferFunction>
void MeshBlendShapeChannel::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(nameHash, "nameHash");
    transfer.Transfer(frameIndex, "frameIndex");
    transfer.Transfer(frameCount, "frameCount");
}

// The arrays are transferred as they are, with no check of how they refer to each other;
// FindInconsistency does that separately.
template<class TransferFunction>
void BlendShapeData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(vertices, "vertices");
    transfer.Transfer(shapes, "shapes");
    transfer.Transfer(channels, "channels");
    transfer.Transfer(fullWeights, "fullWeights");
}

// The Transfer templates are defined in this source file, so other translation units can link to
// them only if they are instantiated here.
INSTANTIATE_TEMPLATE_TRANSFER(BlendShapeVertex)
INSTANTIATE_TEMPLATE_TRANSFER(MeshBlendShape)
INSTANTIATE_TEMPLATE_TRANSFER(MeshBlendShapeChannel)
INSTANTIATE_TEMPLATE_TRANSFER(BlendShapeData)

BlendShapeData::BlendShapeData()
    : vertices(kMemGeometry), shapes(kMemGeometry), channels(kMemGeometry), fullWeights(kMemGeometry)
{
}

// Compares the names themselves, case-sensitively, and returns the first match or -1. The stored
// hash is not consulted, and name must not be null.
int32_t BlendShapeData::GetChannelIndex(const char* name) const
{
    for (uint32_t i = 0; i < channels.size(); ++i)
        if (std::strcmp(channels[i].name.c_str(), name) == 0)
            return int32_t(i);
    return -1;
}

// The frame number counts within its channel: for a channel whose frameIndex is 3, frame 1 reads
// fullWeights[4]. Both arguments must be in range.
float BlendShapeData::GetFrameWeight(int32_t channel, int32_t frame) const
{
    return fullWeights[uint32_t(channels[uint32_t(channel)].frameIndex + frame)];
}

// Appends one frame and returns null, or an error text. Both rejections come before the first
// change, so a refused call leaves the data as it was. deltaVertices is required; normals and
// tangents may be null.
const char* BlendShapeData::AddFrame(const char* name, float weight, const Vector3f* deltaVertices,
                                     const Vector3f* deltaNormals, const Vector3f* deltaTangents, uint32_t vertexCount)
{
    int32_t channel = -1;
    uint32_t frame = 0;
    if (!channels.empty())
    {
        const int32_t found = GetChannelIndex(name);
        const MeshBlendShapeChannel& last = channels.back();
        // A channel's frames must be consecutive, so only the last channel can still grow; a frame
        // for an earlier one would land among the frames of its successors.
        if (found >= 0 && uint32_t(found) != channels.size() - 1)
            return "Blend shape name already exists";
        if (found >= 0)
        {
            frame = uint32_t(last.frameIndex + last.frameCount);
            // Weights must rise strictly within a channel. The negated comparison also rejects
            // NaN, and frame - 1 exists because a channel has at least one frame.
            if (!(weight > fullWeights[frame - 1]))
                return "Blend shape frame weight must be greather than previous frame weight";
            channel = found;
        }
        else
            frame = uint32_t(last.frameIndex + last.frameCount);
    }

    // In consistent data frame equals the current frame count, so each array grows by one. The
    // reference taken below stays valid because only vertices grows while it is in use.
    shapes.resize_initialized(frame + 1);
    fullWeights.resize_initialized(frame + 1);
    MeshBlendShape& shape = shapes[frame];
    shape = MeshBlendShape();
    shape.firstVertex = vertices.size();
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        const bool normal = deltaNormals != nullptr && Length(deltaNormals[i]) > kDeltaEpsilon;
        const bool tangent = deltaTangents != nullptr && Length(deltaTangents[i]) > kDeltaEpsilon;
        shape.hasNormals |= normal;
        shape.hasTangents |= tangent;
        // Only vertices that change get a record: a frame that moves 12 of 1000 vertices stores
        // 12. One delta above the threshold is enough, and the record then takes the others
        // unchanged, however short.
        if (Length(deltaVertices[i]) > kDeltaEpsilon || normal || tangent)
        {
            BlendShapeVertex record;
            record.vertex = deltaVertices[i];
            if (deltaNormals != nullptr)
                record.normal = deltaNormals[i];
            if (deltaTangents != nullptr)
                record.tangent = deltaTangents[i];
            record.index = i;
            vertices.push_back(record);
        }
    }
    // The loop appended this frame's records back to back, so the growth of the array is their
    // count.
    shape.vertexCount = vertices.size() - shape.firstVertex;
    fullWeights[frame] = weight;

    if (channel < 0)
    {
        MeshBlendShapeChannel added;
        added.name.AssignText(name, kMemGeometry);
        added.nameHash = ComputeCRC32OfString(name);
        // A new channel starts at the frame just added: after a first channel with frames 0 and 1,
        // it gets frameIndex 2.
        added.frameIndex = int32_t(frame);
        added.frameCount = 1;
        channels.push_back(added);
    }
    else
        channels[uint32_t(channel)].frameCount += 1;
    return nullptr;
}

// Expands a frame into arrays of vertexCount entries. deltaVertices is required; the other two may
// be null.
void BlendShapeData::GetFrameVertices(int32_t channel, int32_t frame, Vector3f* deltaVertices, Vector3f* deltaNormals,
                                      Vector3f* deltaTangents, uint32_t vertexCount) const
{
    const Vector3f zero(0.0f, 0.0f, 0.0f);
    // The records cover only changed vertices, so everything is zeroed first; otherwise the rest
    // would keep the caller's old values.
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        deltaVertices[i] = zero;
        if (deltaNormals != nullptr)
            deltaNormals[i] = zero;
        if (deltaTangents != nullptr)
            deltaTangents[i] = zero;
    }
    const MeshBlendShape& shape = shapes[uint32_t(channels[uint32_t(channel)].frameIndex + frame)];
    for (uint32_t r = shape.firstVertex; r < shape.firstVertex + shape.vertexCount; ++r)
    {
        const BlendShapeVertex& record = vertices[r];
        // Keeps a record for a vertex beyond the caller's arrays from writing past their end.
        if (record.index >= vertexCount)
            continue;
        deltaVertices[record.index] = record.vertex;
        // A frame without normals leaves the zeros in place instead of copying a field that no
        // input filled; tangents work the same way.
        if (deltaNormals != nullptr && shape.hasNormals)
            deltaNormals[record.index] = record.normal;
        if (deltaTangents != nullptr && shape.hasTangents)
            deltaTangents[record.index] = record.tangent;
    }
}

// All four arrays are emptied together, because channels index frames and frames index vertices.
void BlendShapeData::Clear()
{
    vertices.clear_dealloc();
    shapes.clear_dealloc();
    channels.clear_dealloc();
    fullWeights.clear_dealloc();
}

// Returns the first problem found as a phrase for a larger message, or null when the arrays fit
// together and suit a mesh of vertexCount vertices.
const char* BlendShapeData::FindInconsistency(uint32_t vertexCount) const
{
    if (fullWeights.size() != shapes.size())
        return "a full weight count that differs from its frames";
    // The channels must cover the frames in order, with no gap or overlap: (index 0, count 2) then
    // (index 2, count 1) fits exactly three frames, while a second index of 1 or 3 is rejected.
    uint64_t nextFrame = 0;
    for (const MeshBlendShapeChannel& channel : channels)
    {
        if (channel.frameCount < 1 || channel.frameIndex < 0 || uint64_t(channel.frameIndex) != nextFrame)
            return "a blend shape channel whose frames do not follow the previous channel's";
        nextFrame = uint64_t(channel.frameIndex) + uint64_t(channel.frameCount);
        if (nextFrame > shapes.size())
            return "a blend shape channel with frames past the last frame";
    }
    // Catches frames left over after the last channel, and frames without any channel at all.
    if (nextFrame != shapes.size())
        return "blend shape frames that belong to no channel";
    for (const MeshBlendShape& shape : shapes)
        if (uint64_t(shape.firstVertex) + shape.vertexCount > vertices.size())
            return "a blend shape frame past its delta records";
    for (const BlendShapeVertex& record : vertices)
        if (record.index >= vertexCount)
            return "a blend shape delta for a vertex the mesh does not have";
    return nullptr;
}
