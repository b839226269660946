#pragma once

// CompressedMesh: the quantised form in which a mesh stores its vertices,
// indices and skin when its compression level is not 0. Each attribute is a
// packed vector (PackedBitVector.h): positions, all texture coordinate sets
// one after the other, normal and tangent x and y with their sign bits,
// float colours, skin weights as 5-bit values adding up to 31 per vertex with
// their bone indices, and the 16-bit indices. m_UVInfo holds 4 bits per
// texture coordinate set (bit 2 present, bits 0-1 the component count - 1);
// 0 marks older data: set 0 of 2 components, and set 1 as well when m_UV
// holds 4 items per vertex.
//
// The record is only a transport: the mesh's write fills one from its data
// (Compress), its read decodes one into its data (Decompress) and discards
// it. Both work on the parts of the mesh that it covers (MeshCompressionData).
//
// Decoding checks the record first (counts of every attribute against the
// vertex count, every packed vector against its stored bytes); a record that
// fails logs "Corrupt compressed mesh" and leaves the mesh's data as they
// were. Skin weights and bone indices that do not match the vertex count are
// decoded as far as all three reach, with a warning; the vertices they never
// reach keep zero weights.
//
// Threading: one thread at a time, on data nobody else reads.

#include <cstdint>

#include "Runtime/Meshes/BoneWeights.h"
#include "Runtime/Meshes/PackedBitVector.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

// The parts of a mesh that its compressed form holds. Compress reads them;
// Decompress replaces the vertex data (laid out in `streams`), the index
// bytes and, when the record has weights, the skin. Vertex colours are RGBA:
// the mesh swaps them to its device order itself.
struct MeshCompressionData
{
    VertexData* vertexData = nullptr;
    dynamic_array<uint8_t>* indexBuffer = nullptr;
    dynamic_array<BoneWeights4>* skin = nullptr;
    VertexStreamsLayout streams = kVertexStreamsSingle;
};

// Bits per component that a compression level chooses.
struct MeshCompressionBits
{
    int32_t positions = 0;
    int32_t normals = 0;
    int32_t uvs = 0;
    int32_t colors = 0;
};

class CompressedMesh
{
public:
    PackedFloatVector m_Vertices;
    PackedFloatVector m_UV;
    PackedFloatVector m_Normals;
    PackedFloatVector m_Tangents;
    PackedIntVector m_Weights;
    PackedIntVector m_NormalSigns;
    PackedIntVector m_TangentSigns;
    PackedFloatVector m_FloatColors;
    PackedIntVector m_BoneIndices;
    PackedIntVector m_Triangles;
    uint32_t m_UVInfo = 0;

    // Fills every field from the mesh's data with the given bit sizes.
    void Compress(const MeshCompressionData& mesh, const MeshCompressionBits& bits);

    // The counts of the attributes agree with the vertex count.
    bool IsValid() const;
    // Rebuilds the mesh's data; false (with "Corrupt compressed mesh") when
    // the record is not valid, leaving the data untouched.
    bool Decompress(MeshCompressionData& mesh) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    static const char* GetTypeString() { return "CompressedMesh"; }
};
