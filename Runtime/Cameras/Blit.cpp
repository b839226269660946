/*
 * Draws a texture into a render target by covering the target with one quad, and keeps the hidden
 * materials and the table of pooled textures that go with it. The plain copy picks a cached
 * material by the kind of source and then joins the caller-supplied material in
 * BlitMaterialPasses, which checks the pass, sets up device state, binds the target, fills the
 * material and draws per eye and pass. Most state is put back by scope objects, so the order in
 * which they are declared matters. The material slots and the listener are file-level variables
 * used without a lock, so calls have to stay on one thread. The drawing entry points report to the
 * listener before they check anything, so a reported call may still draw nothing.
 */
#include "Runtime/Cameras/Blit.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/GraphicsHelper.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
BlitListener s_Listener = nullptr;
// A cached material: its instance id (0 while none is kept), and whether its
// missing shader was reported since the shader was last found.
struct CacheSlot
{
    int32_t materialID = 0;
    bool reported = false;
};
// The cached materials, by id: they go with the objects when the object
// model stops, and are made again after.
CacheSlot s_BlitCopyMaterial;
CacheSlot s_BlitCopyArrayMaterial;
CacheSlot s_BlitCopyDepthMaterial;
CacheSlot s_ConvertTextureMaterial;

constexpr uint32_t kAllChannels = 0xF;
// Texture coordinate sets of the device's immediate mode.
constexpr int32_t kImmediateTexCoordSets = 4;
// Global keywords of the single-pass stereo modes 1 and 2.
constexpr int32_t kStereoSideBySideKeyword = 27;
constexpr int32_t kStereoInstancingKeyword = 29;
// Compared with the VR usage of the destination; a texture with another value is blitted as
// non-stereo.
constexpr int32_t kStereoBothEyes = 2;

// Passes the pointers on as they came, so a listener has to expect a null source or destination as
// well as a null material.
void Report(const Texture* source, RenderTexture* destination, const Material* material, int32_t pass, int32_t face)
{
    if (s_Listener != nullptr)
        s_Listener({source, destination, material, pass, face});
}

// A missing shader is looked up again at every call, and reported at the
// first call that misses it: a draw made every frame then says it once, not
// once a frame.
Material* CachedMaterial(CacheSlot& slot, const char* shaderName, const char* failure)
{
    Material* material = GetKeptShaderMaterial(slot.materialID, shaderName);
    if (material == nullptr && !slot.reported)
        ORVEX_ERROR("%s", failure);
    // Written after the test above, so finding the shader arms the report again: missing, missing,
    // found, missing logs at the first and the fourth call.
    slot.reported = material == nullptr;
    return material;
}

// The sign of the vertical texel size carries the orientation of the texture: a negative one tells
// the callers to draw with v reversed. No source counts as not flipped.
bool IsFlipped(const Texture* source)
{
    if (source == nullptr)
        return false;
    float x = 0.0f, y = 0.0f;
    source->GetTexelSize(x, y);
    return y < 0.0f;
}

// The part of the source's device texture that holds its data: the whole of
// it, except for a texture of usage mode 6, whose data fills only the
// data-size corner of a larger device texture.
Rectf SourceRect(const Texture* source)
{
    constexpr int32_t kUsagePaddedToDeviceSize = 6;
    // The size tests keep the divisions below away from zero; a texture without a device size
    // falls back to the whole rectangle.
    if (source == nullptr || source->GetLightmapFormat() != kUsagePaddedToDeviceSize || source->GetGPUWidth() <= 0 ||
        source->GetGPUHeight() <= 0)
        return Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    // Data of 100 x 60 in a device texture of 128 x 64 gives a rectangle 0.78125 wide and 0.9375
    // high, so the quad does not sample the padding.
    return Rectf(0.0f, 0.0f, float(source->GetDataWidth()) / float(source->GetGPUWidth()),
                 float(source->GetDataHeight()) / float(source->GetGPUHeight()));
}

// Asks about the target that is bound at the moment of the call, so a blit has to ask before it
// binds its own destination.
bool ActiveIsMultisampled()
{
    const RenderTexture* active = GetActiveRenderTexture();
    return active != nullptr && active->GetAntiAliasing() > 1;
}

void SetKeyword(ShadingContext& context, int32_t keyword, bool on)
{
    if (on)
        context.keywords.Enable(keyword);
    else
        context.keywords.Disable(keyword);
}

// The device state one blit keeps: the single-pass stereo mode for a stereo
// or non-stereo destination, the full-target orthographic matrices, and the
// keywords of the mode.
// The quad of a blit spans the target: (0, 1) x (0, 1) under this
// projection and an identity view.
Matrix4x4f BlitProjection()
{
    Matrix4x4f ortho;
    // The depth range starts at -1, behind the eye, so geometry close to depth 0, such as the
    // multi-tap vertices at 0.1, is not clipped.
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    return ortho;
}

void SetBlitMatrices(GfxDevice& device)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetProjectionMatrix(BlitProjection());
    device.SetViewMatrix(identity);
}

// Puts the device into the stereo mode the destination needs for as long as the object lives. For
// a non-stereo destination it overwrites the ordinary view and projection matrices and does not
// restore them itself, so the blits that use it open a GfxDeviceMatricesScope first.
class BlitStereoScope
{
public:
    BlitStereoScope(GfxDevice& device, ShadingContext& context, const RenderTexture* destination)
        : m_Device(device), m_Context(context), m_Previous(device.GetSinglePassStereo())
    {
        // A null destination, the back buffer, counts as non-stereo.
        m_Stereo = destination != nullptr && destination->GetVRUsage() == kStereoBothEyes;
        // Compares on and off, not the mode itself: a stereo destination under mode 1 or 2 keeps
        // that mode. A plain destination under mode 2 switches to 0 and marks the change, while
        // under mode 0 it leaves the device alone.
        if (m_Stereo != (m_Previous != 0))
        {
            m_Device.SetSinglePassStereo(m_Stereo ? GetGraphicsCaps().singlePassStereoMode : 0);
            m_Changed = true;
        }
        const int32_t mode = m_Device.GetSinglePassStereo();
        if (mode == 1)
            SetKeyword(m_Context, kStereoSideBySideKeyword, m_Stereo);
        else if (mode == 2)
            SetKeyword(m_Context, kStereoInstancingKeyword, m_Stereo);
        if (m_Stereo)
        {
            // Has to come before the per-eye matrices are written below. The destructor restores
            // under the same condition, which keeps the two calls paired.
            m_Device.SaveStereoConstants(nullptr);
            const Matrix4x4f ortho = BlitProjection();
            Matrix4x4f identity;
            identity.SetIdentity();
            m_Device.SetWorldMatrix(identity);
            // Both eyes get the same matrices: the quad fills each eye's view completely, so there
            // is no offset between the eyes.
            for (int32_t eye = 0; eye < 2; ++eye)
            {
                m_Device.SetStereoMatrix(eye, kStereoMatrixProjection, ortho);
                m_Device.SetStereoMatrix(eye, kStereoMatrixView, identity);
            }
        }
        else
            SetBlitMatrices(m_Device);
    }
    ~BlitStereoScope()
    {
        if (m_Stereo)
        {
            // The constants go back first, while the blit's own stereo mode is still set; the
            // previous mode follows.
            m_Device.RestoreStereoConstants(nullptr);
            m_Device.SetStereoActiveEye(3);
        }
        if (m_Changed)
            m_Device.SetSinglePassStereo(m_Previous);
        if (m_Previous == 1)
            m_Context.keywords.Enable(kStereoSideBySideKeyword);
        else if (m_Previous == 2)
            m_Context.keywords.Enable(kStereoInstancingKeyword);
    }
    // A copy would run the restoring destructor a second time.
    BlitStereoScope(const BlitStereoScope&) = delete;
    BlitStereoScope& operator=(const BlitStereoScope&) = delete;

    bool IsStereo() const { return m_Stereo; }
    // Eye 0 or 1: the device draws that eye. Side by side, every texture is
    // read from that eye's half: the bound source with the caller's scale and
    // offset halved across, the material's other textures with a scale-offset
    // companion and the camera depth textures with (0.5, 1, x, 0).
    void SetupEye(int32_t eye, Material& material, bool bindMainTex, const Vector2f& scale, const Vector2f& offset)
    {
        // Does nothing for a non-stereo destination, so callers can run the same eye loop with a
        // single turn.
        if (!m_Stereo)
            return;
        // The device's number is one higher than the loop's: eye 0 selects 1 and eye 1 selects 2.
        m_Device.SetStereoActiveEye(eye + 1);
        // Only mode 1 keeps both eyes side by side in one texture; under another mode the texture
        // coordinates stay as they are.
        if (m_Device.GetSinglePassStereo() != 1)
            return;
        // The left edge of the eye's half: 0 for eye 0, 0.5 for eye 1. With a caller scale of (1,
        // 1) and no offset, eye 1 then samples u from 0.5 to 1.
        const float x = float(eye) * 0.5f;
        const int32_t mainTex = FastPropertyName("_MainTex").index;
        if (bindMainTex)
            material.SetTextureOffsetScale(mainTex, Vector2f(scale.x * 0.5f, scale.y),
                                           Vector2f(offset.x + x, offset.y));
        // The names first: setting a scale and offset may grow the sheet.
        std::vector<int32_t> halved;
        const ShaderPropertySheet& sheet = material.GetProperties();
        for (int32_t i = sheet.GetTypeBegin(kShaderPropertyTexture); i < sheet.GetTypeEnd(kShaderPropertyTexture); ++i)
        {
            const int32_t name = sheet.GetNameByIndex(i);
            // The bound source keeps the caller's scale and offset.
            if (bindMainTex && name == mainTex)
                continue;
            int32_t count = 0;
            const auto* value =
                static_cast<const ShaderTextureValue*>(sheet.FindValue(name, kShaderPropertyTexture, count));
            if (value != nullptr && count > 0 && value->scaleOffsetIndex >= 0)
                halved.push_back(name);
        }
        for (int32_t name : halved)
            material.SetTextureOffsetScale(name, Vector2f(0.5f, 1.0f), Vector2f(x, 0.0f));
        static const char* const kDepthScaleOffsets[4] = {"_CameraDepthTexture_ST", "_CameraDepthNormalsTexture_ST",
                                                          "_LastCameraDepthTexture_ST",
                                                          "_LastCameraDepthNormalsTexture_ST"};
        for (const char* name : kDepthScaleOffsets)
            m_Context.values.SetVector(FastPropertyName(name).index, Vector4f(0.5f, 1.0f, x, 0.0f));
    }

private:
    GfxDevice& m_Device;
    ShadingContext& m_Context;
    // The mode found at construction; 0 means that single-pass stereo was off.
    int32_t m_Previous;
    bool m_Stereo = false;
    // Set only when the constructor switched the mode, so the destructor leaves an untouched mode
    // alone.
    bool m_Changed = false;
};

// Draws one pass into the target that is already bound. False means that no quad was issued.
bool DrawWithMaterial(ShadingContext& context, Texture* source, Material& material, int32_t pass)
{
    if (source != nullptr)
        material.SetTexture(FastPropertyName("_MainTex").index, source);
    // A pass without a vertex program (a shader that did not build) has
    // nothing to draw with.
    GfxDevice& device = GetGfxDevice();
    // The quad spans the bound target whatever matrices the caller left (a
    // camera's, after a cube face render).
    GfxDeviceMatricesScope matrices(device);
    SetBlitMatrices(device);
    // SetPass has to be evaluated first: the query after it asks about the programs that SetPass
    // has just put on the device.
    if (material.SetPass(pass, context, 0, 0) == 0 || !device.IsShaderActive(1))
        return false;
    DrawBlitQuad(device, kAllChannels, IsFlipped(source), Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    return true;
}
} // namespace

Material* GetKeptShaderMaterial(int32_t& keptID, const char* shaderName)
{
    // The id may have gone to another material since (ids are handed out
    // again after the object model restarts): only one of the shader counts.
    if (Material* material = PPtr<Material>::FromInstanceID(keptID).Resolve())
    {
        const Shader* shader = material->GetShader();
        if (shader != nullptr && std::strcmp(shader->GetName(), shaderName) == 0)
            return material;
    }
    Shader* shader = FindShaderByName(shaderName);
    Material* material = shader != nullptr ? Material::CreateMaterial(shader, kHideAndDontSave) : nullptr;
    // Replaces an id that no longer fits, and resets it to 0 when no material could be made, so an
    // old id does not survive a failed lookup.
    keptID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

// Each variant has its own slot, so a missing shader of one does not silence the report for the
// other.
Material* GetBlitCopyMaterial(bool fromTextureArray)
{
    if (fromTextureArray)
        return CachedMaterial(s_BlitCopyArrayMaterial, "Hidden/VR/BlitCopyFromTexArray",
                              "Unable to use Blit from Texture Array. Shader is not yet initialized!");
    return CachedMaterial(s_BlitCopyMaterial, "Hidden/BlitCopy", "Unable to use Blit. Shader is not yet initialized!");
}

Material* GetBlitCopyDepthMaterial()
{
    return CachedMaterial(s_BlitCopyDepthMaterial, "Hidden/BlitCopyDepth",
                          "Unable to use Blit. Shader is not yet initialized!");
}

Material* GetConvertTextureMaterial()
{
    return CachedMaterial(s_ConvertTextureMaterial, "Hidden/ConvertTexture",
                          "Unable to use Blit. Shader is not yet initialized!");
}

// Resetting a slot clears its reported flag too, so a shader that is still missing after a restart
// is logged once more.
void ForgetBlitMaterials(void*)
{
    // The materials themselves go with the objects; only the cache lets go.
    s_BlitCopyMaterial = CacheSlot();
    s_BlitCopyArrayMaterial = CacheSlot();
    s_BlitCopyDepthMaterial = CacheSlot();
    s_ConvertTextureMaterial = CacheSlot();
}

namespace
{
// Registers a clean-up only. Nothing has to be prepared at start-up, because the slots fill on
// first use.
const StaticRegistration s_BlitMaterials("BlitMaterials", nullptr, ForgetBlitMaterials);
} // namespace

void SetBlitListener(BlitListener listener)
{
    s_Listener = listener;
}

// Picks the surfaces and makes them active; without a device it returns without a message.
void SetBlitTarget(RenderTexture* destination, uint32_t flags, int32_t face)
{
    GfxDevice* device = GetGfxDevicePointer();
    if (device == nullptr)
        return;
    RenderTexture* target = GetCreatedRenderTexture(destination);
    // Colour and depth are chosen by the same test, so a destination that could not be created
    // does not end up mixed with a back-buffer surface.
    RenderSurfaceHandle color = target != nullptr ? target->GetColorSurface() : device->GetBackBufferColorSurface();
    RenderSurfaceHandle depth = target != nullptr ? target->GetDepthSurface() : device->GetBackBufferDepthSurface();
    // The slice follows from the dimension alone, so a caller that needs one particular slice
    // binds it itself and uses BlitWithMaterialToBoundTarget.
    const int32_t slice = target != nullptr && target->GetDimension() == kTexDim2DArray ? -1 : 0;
    RenderTexture::SetActiveSurfaces(1, &color, depth, target, 0, face, slice, flags);
}

void BlitToCurrentTarget(Texture* source, RenderTexture* destination)
{
    Report(source, destination, nullptr, 0, -1);
    if (source == nullptr)
    {
        // Nothing to copy from: the current target is grabbed. Without a
        // destination there is nothing to do.
        if (destination == nullptr)
            return;
        Rectf rect(0.0f, 0.0f, float(destination->GetGPUWidth()), float(destination->GetGPUHeight()));
        if (const Camera* camera = GetCurrentCamera())
            rect = camera->GetRenderTargetRect();
        // The camera's rectangle is in floats and may have fractional edges, while the grab works
        // on whole pixels.
        const RectInt whole = RectfRoundToRectInt(rect);
        destination->GrabPixels(whole.x, whole.y, whole.width, whole.height);
        return;
    }
    const RenderTexture* sourceTarget = dynamic_cast<const RenderTexture*>(source);
    // The depth test comes first, so a depth render texture takes the depth material whatever its
    // dimension is. Sources that are not render textures are sorted by dimension only.
    Material* material = sourceTarget != nullptr && sourceTarget->IsDepthTexture()
                             ? GetBlitCopyDepthMaterial()
                             : GetBlitCopyMaterial(source->GetDimension() == kTexDim2DArray);
    ShadingContext* context = ShadingContext::GetGlobal();
    // Needs no message for a missing material, as the getter has already logged it.
    if (material == nullptr || context == nullptr)
        return;
    // The value 3 is kBlitBindTarget (1) plus kBlitBindMainTex (2); a material without the
    // property gets 1, which binds the target alone.
    const uint32_t flags = material->HasProperty(FastPropertyName("_MainTex").index) ? 3u : 1u;
    // Calls the common body directly, because going through BlitWithMaterial would report this
    // blit to the listener a second time.
    BlitMaterialPasses(*context, source, destination, *material, -1, flags, -1, Vector2f(1.0f, 1.0f),
                       Vector2f(0.0f, 0.0f));
}

bool BlitWithMaterial(ShadingContext& context, Texture* source, RenderTexture* destination, Material& material,
                      int32_t pass, uint32_t flags, int32_t face, const Vector2f& scale, const Vector2f& offset)
{
    Report(source, destination, &material, pass, face);
    // Adds the flag from the material's own properties, so a caller may pass just kBlitBindTarget:
    // 1 becomes 3 for a material that has "_MainTex".
    if ((flags & kBlitBindMainTex) == 0 && material.HasProperty(FastPropertyName("_MainTex").index))
        flags |= kBlitBindMainTex;
    return BlitMaterialPasses(context, source, destination, material, pass, flags, face, scale, offset);
}

// Does not report to the listener; that is left to the callers. The result is true when at least
// one pass was drawn for at least one eye.
bool BlitMaterialPasses(ShadingContext& context, Texture* source, RenderTexture* destination, Material& material,
                        int32_t pass, uint32_t flags, int32_t face, const Vector2f& scale, const Vector2f& offset)
{
    GfxDevice* current = GetGfxDevicePointer();
    if (current == nullptr)
        return false;
    GfxDevice& device = *current;
    const int32_t passCount = material.GetPassCount();
    // Stands before the first state change, which is how a refused pass leaves the device as it
    // was. With 3 passes, -1 and 0 to 2 are accepted, while -2 and 3 are refused.
    if (pass != -1 && (pass < 0 || pass >= passCount))
    {
        ORVEX_REPORT(kLogModeError, material.GetInstanceID(),
                     "Invalid pass number (%d) for Graphics.Blit (Material \"%s\" with %d passes)", pass,
                     material.GetName(), passCount);
        return false;
    }
    // The passes run from first up to, but not including, last. With 3 passes, -1 gives 0 to 3 and
    // pass 1 gives 1 to 2. A material without passes gives an empty range under -1, and the result
    // is false.
    const int32_t first = pass == -1 ? 0 : pass;
    const int32_t last = pass == -1 ? passCount : pass + 1;

    // Declared before the stereo scope and so destroyed after it: the caller's matrices come back
    // once the stereo state has been undone.
    GfxDeviceMatricesScope matrices(device);
    const bool wireframe = device.GetWireframe();
    // In wireframe the quad would show only its edges. The old setting is put back by hand at the
    // end, so a return added in between would leave it switched off.
    device.SetWireframe(false);
    bool drawn = false;
    {
        BlitStereoScope stereo(device, context, destination);
        uint32_t binding = 0;
        bool bind = (flags & kBlitBindTarget) != 0;
        // Asked before SetBlitTarget replaces the active target. The resolve request travels with
        // the binding, so a multisampled target forces a bind even when the flags do not ask for
        // one.
        if (ActiveIsMultisampled())
        {
            binding = kRTResolveEvenIfBound;
            bind = true;
        }
        if (device.HasRandomWriteTargets())
            bind = true;
        // When neither the flags nor the two cases above ask for a bind, the quad goes into
        // whatever is bound already and the face has no effect.
        if (bind)
        {
            SetBlitTarget(destination, binding, face);
            // A copy to the screen while a camera renders there lands in
            // that camera's part of the window (its stack's intermediate
            // holds only that part), not over the cameras drawn before.
            if (destination == nullptr)
                if (const Camera* camera = GetCurrentCamera(); camera != nullptr && camera->GetTargetTexture() == nullptr)
                    device.SetViewport(camera->GetPixelRect());
        }
        const bool flip = IsFlipped(source);
        const Rectf rect = SourceRect(source);
        const MaterialSharedData* shared = material.PeekSharedData();
        // Applies the material's own keywords while its passes run; a material without shared data
        // supplies an empty set. As the later declaration it ends before the stereo scope does.
        ShadingContextKeywordScope keywords(shared != nullptr ? shared->keywords : ShaderKeywordBits(), context);
        const bool bindMainTex = (flags & kBlitBindMainTex) != 0;
        const int32_t mainTex = FastPropertyName("_MainTex").index;
        if (bindMainTex)
        {
            material.SetTexture(mainTex, source);
            // Side by side, SetupEye overwrites this for each eye. It starts from the caller's
            // values each time, so eye 1 does not halve what eye 0 has already halved.
            material.SetTextureOffsetScale(mainTex, scale, offset);
        }
        // Mode 2 serves both eyes in a single turn. For a material with 2 passes, a stereo
        // destination in mode 1 takes up to 4 quads and in mode 2 up to 2, the same as a plain
        // destination.
        const int32_t eyes = stereo.IsStereo() && device.GetSinglePassStereo() != 2 ? 2 : 1;
        for (int32_t eye = 0; eye < eyes; ++eye)
        {
            if (device.GetSinglePassStereo() != 2)
                stereo.SetupEye(eye, material, bindMainTex, scale, offset);
            for (int32_t p = first; p < last; ++p)
            {
                // A pass that cannot be set is skipped, and the ones after it still run.
                if (material.SetPass(p, context, 0, 0) == 0 || !device.IsShaderActive(1))
                    continue;
                DrawBlitQuad(device, kAllChannels, flip, rect);
                drawn = true;
            }
        }
    }
    device.SetWireframe(wireframe);
    return drawn;
}

// The caller has bound the target, so the reported face is read back from the device. The device
// is used by reference without a null test here, so it has to exist before the call.
bool BlitWithMaterialToBoundTarget(ShadingContext& context, Texture* source, Material& material, int32_t pass)
{
    Report(source, GetActiveRenderTexture(), &material, pass, GetGfxDevice().GetActiveFace());
    return DrawWithMaterial(context, source, material, pass);
}

void BlitMultiTap(ShadingContext& context, Texture* source, RenderTexture* destination, Material& material,
                  int32_t tapCount, const Vector2f* offsets, int32_t face)
{
    Report(source, destination, &material, -1, face);
    GfxDevice* current = GetGfxDevicePointer();
    // No taps: nothing to sample with.
    if (current == nullptr || tapCount <= 0 || offsets == nullptr)
        return;
    GfxDevice& device = *current;
    // Taps beyond the fourth are dropped: a call with 6 offsets samples with the first 4.
    const int32_t taps = std::min(tapCount, kImmediateTexCoordSets);
    // The flags argument is evaluated before the call, so the multisample test still sees the
    // previous target.
    SetBlitTarget(destination, ActiveIsMultisampled() ? uint32_t(kRTResolveEvenIfBound) : 0u, face);
    const int32_t mainTex = FastPropertyName("_MainTex").index;
    // Remembers whether this call set the texture, so that the end of the function clears only its
    // own binding and not one the material brought along.
    const bool boundMainTex = source != nullptr && material.HasProperty(mainTex);
    if (boundMainTex)
        material.SetTexture(mainTex, source);
    const bool flip = IsFlipped(source);
    float texelX = 0.0f, texelY = 0.0f;
    // Without a usable source size the texel size stays 0, so the taps of a corner all fall on the
    // corner itself.
    if (source != nullptr && source->GetGPUWidth() > 0 && source->GetGPUHeight() > 0)
    {
        // Turns offsets in texels into texture coordinates: 1.5 texels on a source 256 wide move u
        // by 0.005859375.
        texelX = 1.0f / float(source->GetGPUWidth());
        texelY = 1.0f / float(source->GetGPUHeight());
    }
    {
        GfxDeviceMatricesScope matrices(device);
        BlitStereoScope stereo(device, context, destination);
        const int32_t eyes = stereo.IsStereo() ? 2 : 1;
        const int32_t passCount = material.GetPassCount();
        const int32_t blurOffsets = FastPropertyName("_BlurOffsets").index;
        for (int32_t eye = 0; eye < eyes; ++eye)
        {
            stereo.SetupEye(eye, material, boundMainTex, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
            for (int32_t p = 0; p < passCount; ++p)
            {
                const float vBottom = flip ? 1.0f : 0.0f;
                const float vTop = flip ? 0.0f : 1.0f;
                // Only the first offset goes into this vector, with the v of the bottom edge in
                // its last component: 0 normally, 1 for a flipped source. It is set ahead of
                // SetPass so that the pass is set up with the new value.
                material.SetColor(blurOffsets, Vector4f(offsets[0].x, offsets[0].y, 0.0f, vBottom));
                if (material.SetPass(p, context, 0, 0) == 0)
                    continue;
                device.ImmediateBegin(kPrimitiveQuads, int32_t(kAllChannels));
                device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
                // The corners run around the edge of the quad, as the quad primitive expects.
                // Listing them row by row would fold the shape over itself.
                const float corners[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}};
                for (const auto& corner : corners)
                {
                    const float u = corner[0];
                    const float v = corner[1] == 0.0f ? vBottom : vTop;
                    for (int32_t j = 0; j < taps; ++j)
                    {
                        // In a flipped source v runs the other way, so the vertical offset changes
                        // sign to keep the tap on the same side of the image. With an offset of 2
                        // texels on a source 100 high, the bottom corner samples at 1 - 0.02 =
                        // 0.98.
                        const float dy = flip ? -offsets[j].y : offsets[j].y;
                        device.ImmediateTexCoord(j, u + offsets[j].x * texelX, v + dy * texelY, 0.0f);
                    }
                    // The vertex call comes after the texture coordinates because, in immediate
                    // mode, it emits the vertex with the values set so far.
                    device.ImmediateVertex(corner[0], corner[1], 0.1f);
                }
                device.ImmediateEnd();
            }
        }
    }
    // The material outlives this call, so the source is taken out again and the material does not
    // hold on to a texture that may soon be released.
    if (boundMainTex)
        material.SetTexture(mainTex, nullptr);
}

RenderTexture* GetBuiltinRenderTexture(BuiltinRenderTextureTable& table, int32_t type, int32_t width, int32_t height,
                                       int32_t depthFormat, int32_t colorFormat, uint32_t flags,
                                       int32_t readWriteMode, int32_t vrUsage, int32_t antiAliasing)
{
    if (type == kBuiltinRenderTextureActive)
        return GetActiveRenderTexture();
    // The active type was answered above, so 0 and 2 to 19 reach the table. A type outside it
    // gives null without a warning.
    if (type < 0 || type >= kBuiltinRenderTextureCount)
        return nullptr;
    // A reference to the slot, so the assignment below fills the table itself.
    RenderTexture*& entry = table.entries[type];
    // A filled entry is returned without comparing size or formats: the first request for a type
    // decides them until the table is released.
    if (entry != nullptr)
        return entry;
    entry = GetRenderBufferManager().GetTempBuffer(width, height, depthFormat, colorFormat, flags, readWriteMode,
                                                   vrUsage, antiAliasing);
    if (entry == nullptr)
        ORVEX_WARNING("Failed to create temporary builtin render texture (type %i size %ix%i color format %i depth "
                      "format %i)",
                      type, width, height, colorFormat, depthFormat);
    return entry;
}

void ReleaseBuiltinRenderTextures(BuiltinRenderTextureTable& table)
{
    RenderBufferManager& pool = GetRenderBufferManager();
    for (RenderTexture*& entry : table.entries)
    {
        pool.ReleaseTempBuffer(entry);
        // The pool may hand the texture to another user from now on. With the slot empty, the next
        // request takes a new one instead of sharing it.
        entry = nullptr;
    }
}
