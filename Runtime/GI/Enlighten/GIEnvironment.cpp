/*
 * Turns ambient settings into the cube of linear float texels that lights the GI scene, projects
 * face images into spherical harmonics, and hashes the settings so that a change can be noticed. A
 * flat sky is written straight into the buffer, while three-colour ambient passes through ARGB
 * byte images and ConvertFaceBytes. The float and byte projections share one template and differ
 * only in how a texel is read. No state is kept between calls: the caller supplies the buffers and
 * the harmonics that are added to.
 */
#include "Runtime/GI/Enlighten/GIEnvironment.h"

#include <cmath>
#include <vector>

#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Math/SphericalHarmonicsL2.h"
#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/ObjectModel/Object.h"

namespace
{
// Entries 1, 3, 5 and 7 are negative because EvaluateSHBasisL2 negates the same terms; the two
// signs cancel in the product, so change them together.
const float kSHFactors[9] = {0.2820948f, -0.325735f, 0.325735f,  -0.325735f, 0.2731371f,
                             -0.2731371f, 0.0788479f, -0.2731371f, 0.1365685f};

// The hash so far is the seed of the next block, so the order and byte size of the chained values
// are part of the result.
void Chain(Hash128& hash, const void* data, size_t bytes)
{
    SpookyHash128(data, bytes, &hash.hashData.u64[0], &hash.hashData.u64[1]);
}

float ToLinear(float value, float scale, bool gamma)
{
    // Both branches apply the scale in gamma space. A linear value is therefore taken to gamma
    // first, and a scale of 1 gives it back apart from rounding.
    return gamma ? GammaToLinearSpace(value * scale) : GammaToLinearSpace(LinearToGammaSpace(value) * scale);
}

uint8_t ToByte(float value)
{
    // NaN fails both comparisons and becomes 0. Adding a half rounds to nearest: 0.5 gives 127.5 +
    // 0.5 = 128.
    const float clamped = value > 1.0f ? 1.0f : (value > 0.0f ? value : 0.0f);
    return uint8_t(int(clamped * 255.0f + 0.5f));
}

bool Finite(const ColorRGBAf& c)
{
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}

// Texel (r, g, b) of a face image: float RGBA or ARGB bytes.
template<class Read>
void Project(int32_t n, const Vector3f& uAxis, const Vector3f& vAxis, const Vector3f& forward, float scale, bool gamma,
             SphericalHarmonicsL2& sh, Read read)
{
    float accumulator[27] = {};
    float total = 0.0f;
    for (int32_t row = 0; row < n; ++row)
    {
        const float v = FaceTexelCentre(row, n);
        for (int32_t column = 0; column < n; ++column)
        {
            const float u = FaceTexelCentre(column, n);
            const float square = 1.0f + u * u + v * v;
            // Texels near a face's corner cover less solid angle than those at its centre: the
            // weight is 4 at u = v = 0 and nears 4 / 5.196 = 0.77 at the corner.
            const float weight = 4.0f / (square * std::sqrt(square));
            Vector3f direction(forward.x + uAxis.x * u + vAxis.x * v, forward.y + uAxis.y * u + vAxis.y * v,
                               forward.z + uAxis.z * u + vAxis.z * v);
            const float length = std::sqrt(direction.x * direction.x + direction.y * direction.y +
                                           direction.z * direction.z);
            direction = Vector3f(direction.x / length, direction.y / length, direction.z / length);
            float basis[9];
            EvaluateSHBasisL2(direction, basis);
            float colour[3];
            read(size_t(row) * size_t(n) + size_t(column), colour);
            for (int c = 0; c < 3; ++c)
            {
                // The scale comes before the gamma conversion, so it acts on the stored value and
                // not on linear light.
                float value = colour[c] * scale;
                if (gamma)
                    value = GammaToLinearSpace(value);
                for (int i = 0; i < 9; ++i)
                    accumulator[c * 9 + i] += value * weight * basis[i];
            }
            total += weight;
        }
    }
    SphericalHarmonicsL2 local;
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 9; ++i)
            local.sh[c * 9 + i] = accumulator[c * 9 + i] * kSHFactors[i];
    // Dividing by the summed weights makes the result independent of the resolution and gives each
    // face a sixth of the sphere's 4 pi. Six calls, one per face, add up to the whole sphere.
    sh.AddWeighted(local, 4.0f * 3.1415927f / total / 6.0f);
}
} // namespace

// The third vector is the opposite of the face's axis: face 0 is +x and holds (-1, 0, 0). A caller
// that needs the direction out through the face has to negate it.
const Vector3f kGICubeFaceBases[6][3] = {
    {Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)},
    {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
    {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)},
    {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)},
};

void FillFlatEnvironment(int32_t faceSize, float* buffer, const ColorRGBAf& sky)
{
    // The colour is not clamped or rounded to bytes here, so a sky brighter than 1 keeps its
    // value, unlike in the three-colour fill.
    const float texel[4] = {GammaToLinearSpace(sky.r), GammaToLinearSpace(sky.g), GammaToLinearSpace(sky.b), sky.a};
    // The buffer must hold four floats for each of these texels: a face size of 16 needs 6 * 256 *
    // 4 = 6144 floats.
    const size_t texels = size_t(6) * size_t(faceSize) * size_t(faceSize);
    for (size_t i = 0; i < texels; ++i)
        for (int c = 0; c < 4; ++c)
            buffer[i * 4 + c] = texel[c];
}

void FillTrilightEnvironment(int32_t faceSize, float* buffer, const ColorRGBAf& sky, const ColorRGBAf& equator,
                             const ColorRGBAf& ground)
{
    const size_t texels = size_t(faceSize) * size_t(faceSize);
    std::vector<uint8_t> image(texels * 4);
    for (int32_t face = 0; face < 6; ++face)
    {
        const ColorRGBAf& colour = face == 2 ? sky : (face == 3 ? ground : equator);
        // Alpha comes first to match the byte order ConvertFaceBytes reads. That function skips it
        // and writes 1, so the colours' alpha has no effect.
        const uint8_t argb[4] = {ToByte(colour.a), ToByte(colour.r), ToByte(colour.g), ToByte(colour.b)};
        for (size_t i = 0; i < texels; ++i)
            for (int c = 0; c < 4; ++c)
                image[i * 4 + c] = argb[c];
        ConvertFaceBytes(image.data(), faceSize, face, buffer, 1.0f / 255.0f, true);
    }
}

void ConvertFaceFloat(const float* texels, int32_t faceSize, int32_t face, float* buffer, float scale, bool gamma)
{
    const size_t count = size_t(faceSize) * size_t(faceSize);
    // Faces lie one after another: with a face size of 4, face 2 starts at float 2 * 16 * 4 = 128.
    float* out = buffer + size_t(face) * count * 4;
    for (size_t i = 0; i < count; ++i)
    {
        for (int c = 0; c < 3; ++c)
            out[i * 4 + c] = ToLinear(texels[i * 4 + c], scale, gamma);
        out[i * 4 + 3] = 1.0f;
    }
}

void ConvertFaceBytes(const uint8_t* texels, int32_t faceSize, int32_t face, float* buffer, float scale, bool gamma)
{
    const size_t count = size_t(faceSize) * size_t(faceSize);
    float* out = buffer + size_t(face) * count * 4;
    for (size_t i = 0; i < count; ++i)
    {
        // The extra 1 steps over the leading alpha byte.
        for (int c = 0; c < 3; ++c)
            out[i * 4 + c] = ToLinear(float(texels[i * 4 + 1 + c]), scale, gamma);
        out[i * 4 + 3] = 1.0f;
    }
}

// The direction must have unit length, since the constant 1/3 in entry 6 holds only then. The
// order and signs must stay in step with kSHFactors.
void EvaluateSHBasisL2(const Vector3f& d, float basis[9])
{
    basis[0] = 0.2820948f;
    basis[1] = -0.4886025f * d.y;
    basis[2] = 0.4886025f * d.z;
    basis[3] = -0.4886025f * d.x;
    basis[4] = 1.0925485f * d.x * d.y;
    basis[5] = -1.0925485f * d.y * d.z;
    basis[6] = 0.9461747f * (d.z * d.z - 1.0f / 3.0f);
    basis[7] = -1.0925485f * d.x * d.z;
    basis[8] = 0.5462742f * (d.x * d.x - d.y * d.y);
}

float FaceTexelCentre(int32_t k, int32_t n)
{
    // Texel centres sit half a texel inside the edges: n = 4 gives -0.75, -0.25, 0.25 and 0.75. n
    // must be at least 2, because the step divides by n - 1.
    const float inverse = 1.0f / float(n);
    return (inverse - 1.0f) + float(k) * 2.0f * (1.0f - inverse) / float(n - 1);
}

void ProjectFaceToSHFloat(const float* texels, int32_t faceSize, const Vector3f& uAxis, const Vector3f& vAxis,
                          const Vector3f& forward, float scale, bool gamma, SphericalHarmonicsL2& sh)
{
    Project(faceSize, uAxis, vAxis, forward, scale, gamma, sh, [texels](size_t i, float colour[3]) {
        for (int c = 0; c < 3; ++c)
            colour[c] = texels[i * 4 + c];
    });
}

void ProjectFaceToSHBytes(const uint8_t* texels, int32_t faceSize, const Vector3f& uAxis, const Vector3f& vAxis,
                          const Vector3f& forward, float scale, bool gamma, SphericalHarmonicsL2& sh)
{
    // Bytes arrive as 0 to 255, so the caller's scale has to include the 1/255 that brings them to
    // the unit range.
    Project(faceSize, uAxis, vAxis, forward, scale, gamma, sh, [texels](size_t i, float colour[3]) {
        for (int c = 0; c < 3; ++c)
            colour[c] = float(texels[i * 4 + 1 + c]);
    });
}

Hash128 HashFlatAmbient(const ColorRGBAf& sky)
{
    Hash128 hash;
    // Alpha is not looked at: a black sky gives the zero hash whatever its alpha, though alpha
    // does count for other colours.
    if (sky.r == 0.0f && sky.g == 0.0f && sky.b == 0.0f)
        return hash;
    const float linear[4] = {GammaToLinearSpace(sky.r), GammaToLinearSpace(sky.g), GammaToLinearSpace(sky.b), sky.a};
    Chain(hash, linear, sizeof(linear));
    return hash;
}

Hash128 HashTrilightAmbient(const ColorRGBAf& sky, const ColorRGBAf& equator, const ColorRGBAf& ground)
{
    Hash128 hash;
    // The order separates swapped colours, such as sky and ground. Alpha is left out, as the fill
    // does not use it, and three black colours get no special case.
    for (const ColorRGBAf* colour : {&sky, &equator, &ground})
    {
        const float linear[3] = {GammaToLinearSpace(colour->r), GammaToLinearSpace(colour->g),
                                 GammaToLinearSpace(colour->b)};
        Chain(hash, linear, sizeof(linear));
    }
    return hash;
}

Hash128 ComputeGIEnvironmentHash(const RenderSettings& settings)
{
    const int32_t mode = settings.GetAmbientMode();
    const ColorRGBAf& sky = settings.GetAmbientSkyColor();
    Hash128 hash;
    // Mode 0 without a skybox material falls through to the last branch and is hashed as a flat
    // sky.
    if (mode == 0 && settings.GetSkyboxMaterial() != nullptr)
    {
        hash = HashSkyboxEnvironment(*settings.GetSkyboxMaterial());
        const float intensity = settings.GetAmbientIntensity();
        Chain(hash, &intensity, 4);
    }
    else if (mode == 1)
    {
        // One non-finite channel in any of the three colours, alpha included, gives the zero hash.
        if (!Finite(sky) || !Finite(settings.GetAmbientEquatorColor()) || !Finite(settings.GetAmbientGroundColor()))
            return Hash128();
        hash = HashTrilightAmbient(sky, settings.GetAmbientEquatorColor(), settings.GetAmbientGroundColor());
    }
    else
    {
        // A non-finite colour is kept from the kit: the environment goes.
        if (!Finite(sky))
            return Hash128();
        hash = HashFlatAmbient(sky);
        // This return has to come before the mode and version are chained, or black would no
        // longer give the zero hash that stands for no environment.
        if (hash == Hash128())
            return hash;
    }
    Chain(hash, &mode, 4);
    // Part of every hash that gets this far, so a new value makes earlier hashes stop matching.
    const int32_t version = 201512230;
    Chain(hash, &version, 4);
    return hash;
}
