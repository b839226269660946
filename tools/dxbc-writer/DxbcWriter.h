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

// The Direct3D 12 device's twelve skinning kernels (shader model 5.0
// vertex programs, kernel = format + 4 x bone group: formats 0x01, 0x03,
// 0x83, 0x81, groups 1, 2 and 4 bones). Each reads the mesh's "POSITION" 0,
// "NORMAL" 0 and "TANGENT" 0 where the format has them and the skinning
// stream as the Direct3D 11 programs do, loads bone b's three rows from the
// structured buffer t0 (48 bytes a bone), blends them by the weights as
// given, and stores the skinned vertex at element SV_VertexID of the
// structured buffer u0 (position, then normal, then tangent with its w
// kept, packed: D3D12SkinningKernelStride bytes). It writes no output
// signature. Empty for a combination not in the table.
std::vector<uint8_t> WriteD3D12SkinningKernel(uint32_t channelMask, int32_t boneCount);
uint32_t D3D12SkinningKernelStride(uint32_t channelMask);
// Shader model 5.0 compute programs of 64 threads a group over the
// structured buffer u0 of 4-byte elements: the first stores 3i + 1 into
// element i (i the dispatch thread id's x); the second appends 2i + 5 for
// every thread i (u0 has a counter).
std::vector<uint8_t> WriteStructuredStoreComputeProgram();
std::vector<uint8_t> WriteAppendComputeProgram();
// A shader model 5.0 compute program of 64 threads a group that stores
// 3i + 1 at byte 4i of the raw buffer u0.
std::vector<uint8_t> WriteRawWordsComputeProgram();
// A shader model 5.0 compute program of 64 threads a group that stores the
// red channel of texel (i, 0) of the float4 2D texture t0 (mip 0) into
// element i of the structured buffer u0 of 4-byte elements.
std::vector<uint8_t> WriteTextureLoadComputeProgram();
// A shader model 5.0 compute program of 8 x 8 threads a group that stores
// `color` into texel (x, y) of the float4 2D texture u0 (x and y of the
// dispatch thread id).
std::vector<uint8_t> WriteTextureStoreComputeProgram(const float color[4]);
// The built-in shaders' programs for the Direct3D 12 device (shader model
// 4.0). The vertex programs take "POSITION" 0 (float3, w = 1) through the
// per-draw buffer cb0 ("OrvexPerDraw": the object-to-world matrix in
// registers 0..3, the view-projection in 4..7, each a column) and write
// "SV_Position" 0; the textured one also hands "TEXCOORD" 0 (float2) on,
// scaled and offset by cb1[0] ("OrvexTextureVertex": _MainTex_ST, xy the
// scale, zw the offset) when `scaleOffset`, and "COLOR" 0 (float4) when
// `color`. The pixel programs: a fixed colour; the glyph program writes
// the interpolated "COLOR" 0 with its alpha multiplied by the alpha of the
// sample of t0 with s0 at "TEXCOORD" 0.
std::vector<uint8_t> WriteBuiltinVertexProgram();
std::vector<uint8_t> WriteTexturedVertexProgram(bool scaleOffset, bool color);
std::vector<uint8_t> WriteSolidColorPixelProgram(const float color[4]);
std::vector<uint8_t> WriteGlyphPixelProgram();
// The sample of t0 with s0 at "TEXCOORD" 0 times the interpolated "COLOR" 0,
// times cb0[0] ("OrvexTextureColor": _Color) when `propertyColor`, else
// times 2.
std::vector<uint8_t> WriteTintedTexturePixelProgram(bool propertyColor);

// The lit shader's forward passes without shadows or fog. The vertex
// program reads "POSITION" 0, "NORMAL" 0 and "TEXCOORD" 0 and cb0
// ("OrvexPerDraw": object-to-world in registers 0..3, world-to-object in
// 4..7, the view-projection in 8..11) and cb1 ("OrvexLitVertex":
// _MainTex_ST); it writes the world position ("TEXCOORD" 0), the normal as
// a row times world-to-object ("TEXCOORD" 1) and the scaled and offset
// coordinate ("TEXCOORD" 2). The pixel program gives the albedo (t0 with s0
// times _Color) times the light: cb0 ("OrvexLit") holds _Color,
// _WorldSpaceLightPos0, _LightColor0, the seven spherical-harmonics vectors
// (registers 3..9), _LightShadowData and the world-to-light matrix
// (11..14). A directional light takes the light position as its
// direction; a point light the way from the world position to it, with
// the engine's falloff of the squared light-space distance; the base pass
// adds the ambient of the harmonics at the normal, in gamma space.
enum class LitLight
{
    BaseDirectional,
    AddedDirectional,
    Point,
};
std::vector<uint8_t> WriteLitVertexProgram();
std::vector<uint8_t> WriteLitPixelProgram(LitLight light);
// With fog: cb1 ("OrvexFog") holds orvex_FogColor, orvex_FogParams and the
// view matrix (registers 2..5); the factor f of the view depth d is
// d x params.z + params.w (linear), exp2(-params.y d) or
// exp2(-(params.x d)^2), clamped to 0..1; the base pass blends from the
// fog colour to the lit colour by f, the added lights scale by f.
enum class LitFog
{
    None,
    Linear,
    Exponential,
    ExponentialSquared,
};
std::vector<uint8_t> WriteLitPixelProgram(LitLight light, LitFog fog);

// The Direct3D 12 blob form: 1, the five binding counts (shader-resource
// views, constant buffers, samplers, unordered-access views, geometry input
// primitive), then the container.
std::vector<uint8_t> WriteD3D12Blob(const std::vector<uint8_t>& container, const uint8_t counts[5]);

// Writes the checksum of a finished container into bytes 4..19.
void SealContainer(std::vector<uint8_t>& container);

// A sealed container of the chunks (four-character code, data) in order.
std::vector<uint8_t> WriteContainer(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks);
} // namespace dxbcwriter
