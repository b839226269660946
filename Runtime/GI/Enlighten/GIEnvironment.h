#pragma once

// The environment the GI kit lights the scene from: six faces of N x N
// linear RGBA float texels (faces +x, -x, +y, -y, +z, -z; rows of texels),
// filled from the render settings' flat or three-colour ambient, the hash
// that decides whether it is sent again, and the spherical-harmonics
// projection of rendered faces.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/Hash128.h"

class Material;
class RenderSettings;
class SphericalHarmonicsL2;

// The three basis vectors of each cube face's view.
extern const Vector3f kGICubeFaceBases[6][3];

// Every texel the sky colour made linear (alpha kept).
void FillFlatEnvironment(int32_t faceSize, float* buffer, const ColorRGBAf& sky);
// Faces 0, 1, 4 and 5 the equator colour, 2 the sky, 3 the ground, each
// through an 8-bit face image.
void FillTrilightEnvironment(int32_t faceSize, float* buffer, const ColorRGBAf& sky, const ColorRGBAf& equator,
                             const ColorRGBAf& ground);
// One face image (N x N; float RGBA texels, or ARGB bytes) into face `face`
// of the buffer: channels scaled, made linear (without `gamma` the value is
// taken as linear, scaled in gamma space), alpha 1.
void ConvertFaceFloat(const float* texels, int32_t faceSize, int32_t face, float* buffer, float scale, bool gamma);
void ConvertFaceBytes(const uint8_t* texels, int32_t faceSize, int32_t face, float* buffer, float scale, bool gamma);

// The nine second-order basis values of a unit direction.
void EvaluateSHBasisL2(const Vector3f& direction, float basis[9]);
// The centre coordinate of texel k of n on a face, in (-1, 1).
float FaceTexelCentre(int32_t k, int32_t n);
// Adds one face's radiance (N x N; float RGBA or ARGB bytes) to `sh`.
void ProjectFaceToSHFloat(const float* texels, int32_t faceSize, const Vector3f& uAxis, const Vector3f& vAxis,
                          const Vector3f& forward, float scale, bool gamma, SphericalHarmonicsL2& sh);
void ProjectFaceToSHBytes(const uint8_t* texels, int32_t faceSize, const Vector3f& uAxis, const Vector3f& vAxis,
                          const Vector3f& forward, float scale, bool gamma, SphericalHarmonicsL2& sh);

// The skybox rendered on the graphics device, face by face along the cube
// bases (90-degree views, the sun's direction as the main light with a
// black colour; a six-sided material with the passes 2, 3, 4, 5, 0, 1 for
// faces 0 to 5, any other drawn whole), each face read back (8-bit) and
// converted into face f of the buffer scaled by the intensity. False
// without a device that renders or a temporary target; the device's
// state is put back.
bool RenderSkyboxEnvironment(Material& material, int32_t faceSize, float* buffer, float intensity);
// The same faces projected into `sh` (added); the ambient probe of the
// skybox clears `sh` first and is false for a null material.
bool RenderSkyboxIntoSH(Material& material, int32_t faceSize, SphericalHarmonicsL2& sh);
bool ComputeAmbientProbeFromSkybox(Material* material, int32_t faceSize, SphericalHarmonicsL2& sh);
// Of the material's saved properties (names with texture scales and
// offsets, floats, colours; the textures themselves are not hashed), its
// lightmap flags and keywords, the colour space and the albedo boost; zero
// for a null material.
Hash128 ComputeMaterialHash(const Material* material);
// Of the sun's direction (in thousandths) and the material's hash.
Hash128 HashSkyboxEnvironment(const Material& material);

// Zero for a black flat sky.
Hash128 HashFlatAmbient(const ColorRGBAf& sky);
Hash128 HashTrilightAmbient(const ColorRGBAf& sky, const ColorRGBAf& equator, const ColorRGBAf& ground);
// Of the ambient mode and its inputs; zero for a black (or non-finite)
// flat sky.
Hash128 ComputeGIEnvironmentHash(const RenderSettings& settings);
