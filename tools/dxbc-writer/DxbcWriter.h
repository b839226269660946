#pragma once

// The writer of the Direct3D 11 back end's built-in skinning programs: DXBC
// containers of three chunks, the input signature ("ISGN"), the output
// signature ("OSGN") and a shader model 4.0 vertex program ("SHDR"), with
// the container checksum the back end computes for its signatures.
//
// Every program reads stream 0's "POSITION" 0 (float3), "NORMAL" 0 (float3)
// and "TANGENT" 0 (float4), and the skinning stream: one bone "BONEINDEX" 0
// (int), two or four bones "BLENDWEIGHT" 0 and "BLENDINDICES" 0 (two or four
// floats and ints). Bone b's rows are elements 3b..3b+2 of the float4
// buffer t0. It writes "POSITION" 0 (float3), "TEXCOORD" 0 (the normal,
// float3) and "TEXCOORD" 1 (the tangent, float4); a channel outside the mask
// is written as zeros. Rows are blended by the weights as given; nothing is
// normalised.
//
// Threading: pure functions.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dxbcwriter
{
// The channel masks and bone counts of the twelve programs, in program
// order (program = 3 x mask row + bone column).
constexpr uint32_t kSkinningMasks[4] = {0x01, 0x03, 0x83, 0x81};
constexpr int32_t kSkinningBoneCounts[3] = {1, 2, 4};

// The container of the program for (mask, bones); empty for a combination
// not in the table.
std::vector<uint8_t> WriteSkinningProgram(uint32_t channelMask, int32_t boneCount);

// The internal blit's programs: the vertex program passes "POSITION" 0
// (float3, w set to 1) on as the position and "TEXCOORD" 0 (float2) on; the
// pixel program writes the sample of the 2D texture t0 with sampler s0 at
// that coordinate.
std::vector<uint8_t> WriteBlitVertexProgram();
std::vector<uint8_t> WriteBlitPixelProgram();
// The pixel program of the same blit for one-slice views of 2D arrays (and
// cube faces): it samples slice 0 of the 2D-array texture t0.
std::vector<uint8_t> WriteBlitArrayPixelProgram();

// Programs of the Direct3D 12 device's tests (shader model 4.0): the
// vertex program writes element SV_VertexID of the float4 array cb0[3] as
// its position; the pixel program writes cb0[0] as its colour.
std::vector<uint8_t> WriteVertexIdTriangleProgram();
std::vector<uint8_t> WriteConstantColorPixelProgram();

// A shader model 4.0 geometry program that takes triangles and emits each
// as it came (its three "SV_Position" 0 in order, one strip of three).
std::vector<uint8_t> WriteTrianglePassGeometryProgram();

// A shader model 5.0 hull and domain program pair of the triangle domain
// that leaves a triangle as it is: the hull program hands its three
// "SV_Position" 0 control points on with every tessellation factor 1
// (integer partitioning, clockwise triangles); the domain program writes
// the control points weighted by the domain location (x, y, z for points
// 0, 1, 2) as its position.
std::vector<uint8_t> WritePassHullProgram();
std::vector<uint8_t> WritePassDomainProgram();

// A shader model 5.0 compute program of one thread that stores `value` at
// byte 0 of the raw buffer u0.
std::vector<uint8_t> WriteRawStoreComputeProgram(uint32_t value);

// The Direct3D 12 blob form: 1, the five binding counts (shader-resource
// views, constant buffers, samplers, unordered-access views, geometry input
// primitive), then the container.
std::vector<uint8_t> WriteD3D12Blob(const std::vector<uint8_t>& container, const uint8_t counts[5]);

// Writes the checksum of a finished container into bytes 4..19.
void SealContainer(std::vector<uint8_t>& container);

// A sealed container of the chunks (four-character code, data) in order.
std::vector<uint8_t> WriteContainer(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks);
} // namespace dxbcwriter
