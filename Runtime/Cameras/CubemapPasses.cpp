/*
 * Draws full-target quads onto the faces and mips of cube render textures, to blur a cube down its
 * mip chain, run a material over it or blend two cubes. A pass opens a CubePassScope for the
 * matrices, then a CubeBlitHelper that sets up the material. For each face the helper's property
 * sheet is filled and DrawCubeFaceQuad binds the face, applies and empties the sheet and emits the
 * quad, so the sheet must be refilled before the next draw. BlendCubemap goes through
 * RenderCubeFacesWithMaterial, while ConvolveCubemap uses FaceDrawer to switch materials and step
 * the depth.
 */
#include "Runtime/Cameras/CubemapPasses.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Runtime/Cameras/Blit.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Shared slots, one for each hidden shader name passed to GetKeptShaderMaterial. Nothing here
// locks them, so the main-thread rule matters.
int32_t s_BlurMaterial = 0;
int32_t s_CopyMaterial = 0;
int32_t s_BlendMaterial = 0;

constexpr int32_t kFilterPoint = 0;
constexpr int32_t kFilterTrilinear = 2;
constexpr uint32_t kClearColor = 1;
// The first quad's depth and the step between faces: 2^-16.
constexpr float kDepthStep = 1.0f / 65536.0f;
// Values of the form 1 - n x 2^-16 between 0.5 and 1 are exact in a float, so repeated steps do
// not drift.
constexpr float kFirstDepth = 1.0f - kDepthStep;

// The direction at the corners A, B, C, D of each face; the quad corner
// (0, 0) takes A, (1, 0) B, (1, 1) C and (0, 1) D.
constexpr float kFaceCorners[6][4][3] = {
    {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}}, {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}, {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}}, {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
};

int32_t Name(const char* text)
{
    return FastPropertyName(text).index;
}

// A null texture leaves the name out of the sheet.
void SetSheetTexture(ShaderPropertySheet& sheet, const char* name, Texture* texture)
{
    if (texture != nullptr)
        sheet.SetTextureId(Name(name), texture->GetTextureID(), texture->GetDimension());
}

// The set-up the three passes share: the full-target orthographic matrices
// with the target's flip, put back (the scope recomputes the frustum planes)
// at the end,
// and the back buffer made active.
class CubePassScope
{
public:
    CubePassScope(GfxDevice& device, const RenderTexture& flipSource) : m_Device(device)
    {
        // The scope must exist before the next line replaces the matrices, or there would be
        // nothing to put back.
        m_Matrices.emplace(device);
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f, device);
        device.SetInvertProjectionMatrix(flipSource.NeedsVerticalFlip());
    }
    ~CubePassScope()
    {
        RenderTexture::SetActive(nullptr);
        m_Matrices.reset();
    }
    // A copy would run the destructor's restore a second time.
    CubePassScope(const CubePassScope&) = delete;
    CubePassScope& operator=(const CubePassScope&) = delete;

private:
    GfxDevice& m_Device;
    std::optional<GfxDeviceMatricesScope> m_Matrices;
};

// One masked face at a time into `target` at `mip`, the depth stepping
// down after every face.
struct FaceDrawer
{
    GfxDevice& device;
    CubeBlitHelper& helper;
    uint32_t faceMask;
    // Runs on across Draw calls: with all six faces, mip 1 uses 1 - 1 x 2^-16 to 1 - 6 x 2^-16 and
    // mip 2 starts at 1 - 7 x 2^-16.
    float depth = kFirstDepth;
    // Width and index of the last face drawn; an empty mask leaves both unchanged. ConvolveCubemap
    // reads them for its result.
    int32_t lastSize = 0;
    int32_t lastFace = -1;

    // `values` fills the sheet before each face.
    template<class Values>
    void Draw(Material* material, RenderTexture* target, int32_t mip, Values values)
    {
        helper.Use(material);
        for (int32_t face = 0; face < 6; ++face)
        {
            if ((faceMask & (1u << face)) == 0)
                continue;
            // Needed for each face, since DrawCubeFaceQuad empties the sheet.
            values(helper.sheet);
            DrawCubeFaceQuad(device, helper, target, mip, face, depth);
            depth -= kDepthStep;
            lastSize = target->GetWidth() >> mip;
            lastFace = face;
        }
    }
};

// The sheet of a copy from `source` at `level`.
auto CopyValues(Texture* source, float level)
{
    // Captures by value because the lambda outlives this call's parameters; the texture itself
    // must live until the draw.
    return [source, level](ShaderPropertySheet& sheet)
    {
        SetSheetTexture(sheet, "_MainTex", source);
        sheet.SetFloat(Name("_Level"), level);
    };
}

// The level of the blurred chain a resampled mip reads: V = r^1.9 x 2 x
// width (at most 256) between the powers of two u <= V, level
// (log2 u - 1) + (V - u) / u.
float ResampleLevel(float r, int32_t width, int32_t levelSize)
{
    if (levelSize < 2)
        return 7.0f;
    // Example: r = 0.5 and width 128 give v = 68.6, so u = 64, log2u = 6 and the level is 5 + 4.6
    // / 64 = 5.07.
    const float v = std::min(std::pow(r, 1.9f) * 2.0f * float(width), 256.0f);
    // The formula gives exactly -1 at v = 1, so smaller values stay at that end.
    if (v < 1.0f)
        return -1.0f;
    float u = 256.0f;
    int32_t log2u = 8;
    while (u > v)
    {
        u *= 0.5f;
        --log2u;
    }
    return float(log2u - 1) + (v - u) / u;
}
} // namespace

CubeBlitHelper::CubeBlitHelper(Material* initial)
{
    Use(initial);
}

void CubeBlitHelper::Use(Material* other)
{
    // The same material is not set up twice, so its own properties belong before Use, as in
    // BlendCubemap; per-face values go through the sheet.
    if (other == material && material != nullptr)
        return;
    material = other;
    ShadingContext* context = ShadingContext::GetGlobal();
    // With -1, DrawCubeFaceQuad still binds the face and empties the sheet but emits no quad.
    passChannels = material != nullptr && context != nullptr ? material->SetPass(0, *context, 0, 0) : -1;
}

void DrawCubeFaceQuad(GfxDevice& device, CubeBlitHelper& pass, RenderTexture* target, int32_t mip, int32_t face,
                      float depth)
{
    RenderTexture::SetActive(target, mip, face, 0, 0);
    if (GetGraphicsCaps().clearEachNewRenderTarget)
    {
        const float color[4] = {1.0f, 0.0f, 0.0f, 0.0f};
        device.Clear(kClearColor, color, 1.0f, 0);
    }
    device.ApplyPropertySheet(pass.sheet);
    // Comes after the apply and before the early return, so values never leak into the next face,
    // even when this one is not drawn.
    pass.sheet.Clear(true);
    if (pass.passChannels < 0 || face < 0 || face >= 6)
        return;
    const float(&corners)[4][3] = kFaceCorners[face];
    // Quad corners (0, 0), (0, 1), (1, 1), (1, 0) take A, D, C, B.
    const float positions[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
    // Example: for face 0, i = 1 is position (0, 1) with corner 3, D, so its direction is (1, -1,
    // 1).
    const int32_t cornerOf[4] = {0, 3, 2, 1};
    device.ImmediateBegin(kPrimitiveQuads, pass.passChannels);
    for (int32_t i = 0; i < 4; ++i)
    {
        const float* direction = corners[cornerOf[i]];
        device.ImmediateTexCoord(0, direction[0], direction[1], direction[2]);
        device.ImmediateVertex(positions[i][0], positions[i][1], depth);
    }
    device.ImmediateEnd();
}

int32_t ConvolveCubemap(RenderTexture* target, RenderTexture* scratch, bool skipLevelCopy, uint32_t faceMask,
                        int32_t minMip, int32_t maxMip, bool resample)
{
    if (target == nullptr || scratch == nullptr)
        return -1;
    Material* copy = GetKeptShaderMaterial(s_CopyMaterial, "Hidden/CubeCopy");
    Material* blur = GetKeptShaderMaterial(s_BlurMaterial, "Hidden/CubeBlur");
    if (copy == nullptr || blur == nullptr)
        return -1;

    target->SetFilterMode(kFilterPoint);
    scratch->SetFilterMode(kFilterPoint);
    GfxDevice& device = GetGfxDevice();
    const bool openedFrame = !device.IsInsideFrame();
    if (openedFrame)
        device.BeginFrame();
    int32_t result = 0;
    {
        // The inner block ends the scope before EndFrame, so the matrices are restored inside the
        // frame. The flip is taken once from scratch and holds for draws into both cubes.
        CubePassScope scope(device, *scratch);
        CubeBlitHelper helper(blur);
        FaceDrawer drawer{device, helper, faceMask};
        const int32_t width = target->GetWidth();
        const uint32_t low = uint32_t(minMip), high = uint32_t(maxMip);

        // The blur chain: odd levels into the scratch cube, even ones back
        // into the target, each from the level above.
        bool reachedOne = false;
        // One over the width of the mip being drawn: width 128 starts at 1/64 for mip 1 and
        // doubles to 1/32 for mip 2. The doubling sits in the loop header, so skipped mips keep it
        // in step.
        float texel = width > 1 ? 1.0f / float(width >> 1) : 1.0f;
        for (int32_t mip = 1; (width >> mip) >= 1; ++mip, texel *= 2.0f)
        {
            if (uint32_t(mip) > high)
                continue;
            // Width 8 without limits: mip 1 goes to scratch from target level 0, mip 2 to target
            // from scratch level 1, mip 3 to scratch from target level 2. With two distinct cubes,
            // no draw samples the one it renders into.
            const bool odd = (mip & 1) != 0;
            if (uint32_t(mip) >= low)
                drawer.Draw(blur, odd ? scratch : target, mip,
                            [&](ShaderPropertySheet& sheet)
                            {
                                sheet.SetFloat(Name("_Texel"), texel);
                                sheet.SetFloat(Name("_Scale"), 1.0f);
                                sheet.SetFloat(Name("_Radius"), 3.0f);
                                sheet.SetFloat(Name("_Level"), float(mip - 1));
                                SetSheetTexture(sheet, "_MainTex", odd ? target : scratch);
                            });
            else if (mip == minMip - 1 && target != scratch && odd && !skipLevelCopy)
                drawer.Draw(copy, scratch, mip, CopyValues(target, float(mip)));
            // Stays false when maxMip cuts the chain short, because the skip above bypasses this
            // line.
            reachedOne = (width >> mip) == 1;
        }

        if (resample && reachedOne)
        {
            // The scratch cube takes the whole blurred chain, then every
            // level of the target is resampled from it.
            for (int32_t level = 0; (width >> level) >= 1; ++level)
                if (uint32_t(level) < low || (level & 1) == 0)
                    drawer.Draw(copy, scratch, level, CopyValues(target, float(level)));
            // ResampleLevel returns fractional levels, which need filtering between two mips.
            scratch->SetFilterMode(kFilterTrilinear);
            float r = 1.0f / 6.0f;
            // r is mip / 6, so it reaches 1 at mip 6. Mip 0 is left as it was.
            for (int32_t mip = 1; (width >> mip) >= 1; ++mip, r += 1.0f / 6.0f)
                drawer.Draw(copy, target, mip, CopyValues(scratch, ResampleLevel(r, width, width >> mip)));
            result = int32_t((faceMask >> 5) & 1u);
        }
        else if (target != scratch)
        {
            // The odd levels blurred into the scratch cube come back.
            drawer.lastSize = 0;
            // Forgets the blur draws, so that the copies back alone decide the result.
            drawer.lastFace = -1;
            // Width 128 without limits copies levels 1, 3, 5 and 7, of sizes 64, 16, 4 and 1.
            for (int32_t level = 1; (width >> level) >= 1; level += 2)
            {
                if (uint32_t(level) >= low && uint32_t(level) <= high)
                    drawer.Draw(copy, target, level, CopyValues(scratch, float(level)));
                if ((width >> level) < 4)
                    break;
            }
            result = drawer.lastSize == 1 && drawer.lastFace >= 0 && (faceMask & 0x20u) != 0 ? 1 : 0;
        }
        if (result == 1)
            target->SetFilterMode(kFilterTrilinear);
    }
    // Closes only a frame opened here; a caller's frame stays open.
    if (openedFrame)
        device.EndFrame();
    return result;
}

bool RenderCubeFacesWithMaterial(Material* material, uint32_t faceMask, RenderTexture* target)
{
    if (material == nullptr || target == nullptr)
        return false;
    GfxDevice& device = GetGfxDevice();
    CubePassScope scope(device, *target);
    CubeBlitHelper helper(material);
    // With automatic generation the lower mips are not drawn here, so the loop stops after mip 0.
    const bool allMips = target->GetMipMap() && !target->GetAutoGenerateMips();
    for (int32_t mip = 0; (target->GetWidth() >> mip) > 0; ++mip)
    {
        for (int32_t face = 0; face < 6; ++face)
        {
            if ((faceMask & (1u << face)) == 0)
                continue;
            helper.sheet.SetFloat(Name("_Level"), float(mip));
            // The depth can stay the same, as each draw binds a different face or mip.
            DrawCubeFaceQuad(device, helper, target, mip, face, kFirstDepth);
        }
        if (!allMips)
            break;
    }
    return false;
}

bool BlendCubemap(Texture* textureA, Texture* textureB, float blend, RenderTexture* target)
{
    Material* material = GetKeptShaderMaterial(s_BlendMaterial, "Hidden/CubeBlend");
    if (material == nullptr)
        return false;
    // Set before the helper is built, because its constructor runs SetPass on this material.
    material->SetTexture(Name("_TexA"), textureA);
    material->SetTexture(Name("_TexB"), textureB);
    material->SetFloat(Name("_value"), std::clamp(blend, 0.0f, 1.0f));
    RenderCubeFacesWithMaterial(material, kCubeFaceMaskAll, target);
    return true;
}
