#pragma once

// A mesh's blend shapes: named channels of one or more frames, each frame a
// sparse run of per-vertex deltas (position, normal, tangent) that applies
// fully at its weight. Four arrays: the delta records of all frames, frame
// after frame; the frames, channel after channel; the channels in creation
// order; one full weight per frame. Within a channel the weights strictly
// increase; channel names are unique; frames are only added to the last
// channel.
//
// Stored form "BlendShapeData": "vertices", "shapes", "channels",
// "fullWeights". Stored blend shapes are game data: Validate checks every
// frame range and vertex index against the mesh's vertices and drops the
// blend shapes with an error when any fails.
//
// Threading: owned by its mesh (main thread; reads on the loading thread).

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/SharedConstString.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

struct BlendShapeVertex
{
    Vector3f vertex = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f normal = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f tangent = Vector3f(0.0f, 0.0f, 0.0f);
    uint32_t index = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "BlendShapeVertex"; }
};
static_assert(sizeof(BlendShapeVertex) == 40, "a blend shape vertex is 40 bytes");

struct MeshBlendShape
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    bool hasNormals = false;
    bool hasTangents = false;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "MeshBlendShape"; }
};
static_assert(sizeof(MeshBlendShape) == 12, "a blend shape frame is 12 bytes");

struct MeshBlendShapeChannel
{
    SharedConstString name;
    uint32_t nameHash = 0;
    int32_t frameIndex = 0;
    int32_t frameCount = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "MeshBlendShapeChannel"; }
};

class BlendShapeData
{
public:
    BlendShapeData();

    uint32_t GetChannelCount() const { return channels.size(); }
    // The first channel of that exact name, else -1.
    int32_t GetChannelIndex(const char* name) const;
    // The frame's full weight; the caller checks the indices.
    float GetFrameWeight(int32_t channel, int32_t frame) const;

    // Appends a frame of `vertexCount` deltas (normals and tangents may be
    // null). Returns null on success, else the refusal text, leaving the data
    // unchanged.
    const char* AddFrame(const char* name, float weight, const Vector3f* deltaVertices, const Vector3f* deltaNormals,
                         const Vector3f* deltaTangents, uint32_t vertexCount);
    // Writes the frame's deltas into arrays of `vertexCount` entries (zeroed
    // first; normals and tangents may be null).
    void GetFrameVertices(int32_t channel, int32_t frame, Vector3f* deltaVertices, Vector3f* deltaNormals,
                          Vector3f* deltaTangents, uint32_t vertexCount) const;
    void Clear();
    bool IsEmpty() const { return channels.empty() && shapes.empty() && vertices.empty() && fullWeights.empty(); }

    // The reason the stored arrays do not fit a mesh of `vertexCount`
    // vertices, or null when they do.
    const char* FindInconsistency(uint32_t vertexCount) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "BlendShapeData"; }

    dynamic_array<BlendShapeVertex> vertices;
    dynamic_array<MeshBlendShape> shapes;
    dynamic_array<MeshBlendShapeChannel> channels;
    dynamic_array<float> fullWeights;
};
