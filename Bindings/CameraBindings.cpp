// The internal calls of OrvexEngine.Camera (group kCallsCamera): the
// projection and viewport settings (setters with the camera's own side
// effects: dirty matrices, the implicit aspect, re-sorting by depth, the
// motion-vector rule of depthTextureMode, the VR refusal of fieldOfView), the
// explicit matrices with their resets, the pixel size, the target texture
// (null: the screen) and the active texture, the rendering path in use, the
// coordinate conversions, the per-layer cull distances, and the render
// manager's cameras (main, current, allCamerasCount, GetAllCameras), and the
// renders outside the camera loops (Render, RenderWithShader,
// RenderDontRestore, the cubemap renders).
// Calls on a wrapper without a native camera raise NullReferenceException.
// Registering the calls also installs the cameras' managed hooks: culling
// calls Camera.FireOnPreCull, rendering Camera.FireOnPreRender and
// FireOnPostRender with the camera's wrapper.
// Main thread.

#include <algorithm>
#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/ModuleScriptingClasses.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraServices.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/PlayerLoop/RuntimeUtilities.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
void FireCameraMethod(const ScriptingMethod CameraScriptingClasses::*slot, Camera& camera)
{
    if (!IsMonoLoaded())
        return;
    const ScriptingMethod& method = GetCameraScriptingClasses().*slot;
    if (!method)
        return;
    ManagedMethodCall call(method);
    call.AddObject(Scripting::ScriptingWrapperFor(&camera));
    call.SetContext(camera.GetInstanceID());
    call.Invoke(nullptr);
}

void FireOnPreCull(Camera& camera)
{
    FireCameraMethod(&CameraScriptingClasses::fireOnPreCull, camera);
}

void FireOnPreRender(Camera& camera)
{
    FireCameraMethod(&CameraScriptingClasses::fireOnPreRender, camera);
}

void FireOnPostRender(Camera& camera)
{
    FireCameraMethod(&CameraScriptingClasses::fireOnPostRender, camera);
}

const CameraScriptHooks kCameraScriptHooks = {&FireOnPreCull, &FireOnPreRender, &FireOnPostRender};

using Bindings::GetRef;
using Bindings::ReadStruct;
using Bindings::WriteStruct;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

// A property as a getter and a setter over the camera: `GET` reads from `c`,
// `SET` writes `value` to `c`.
#define ORVEX_CAMERA_PROPERTY(NAME, TYPE, GET, SET)                                                                    \
    {"get_" NAME, BindingFunction(+[](MonoObject* self) -> TYPE {                                                     \
         const Camera* c = GetRef<Camera>(self);                                                                       \
         return c != nullptr ? TYPE(GET) : TYPE();                                                                     \
     })},                                                                                                              \
    {                                                                                                                  \
        "set_" NAME, BindingFunction(+[](MonoObject* self, TYPE value) {                                              \
            if (Camera* c = GetRef<Camera>(self))                                                                      \
                SET;                                                                                                   \
        })                                                                                                             \
    }

// A value-type property passed by address (INTERNAL_get_/INTERNAL_set_).
#define ORVEX_CAMERA_VALUE(NAME, TYPE, GET, SET)                                                                       \
    {"INTERNAL_get_" NAME, BindingFunction(+[](MonoObject* self, TYPE* out) {                                         \
         if (const Camera* c = GetRef<Camera>(self))                                                                   \
             WriteStruct<TYPE>(GET, out);                                                                              \
     })},                                                                                                              \
    {                                                                                                                  \
        "INTERNAL_set_" NAME, BindingFunction(+[](MonoObject* self, const TYPE* in) {                                 \
            if (Camera* c = GetRef<Camera>(self))                                                                      \
            {                                                                                                          \
                const TYPE value = ReadStruct(in);                                                                     \
                SET;                                                                                                   \
            }                                                                                                          \
        })                                                                                                             \
    }

// A point conversion: (self, ref Vector3 in, out Vector3 out).
#define ORVEX_CAMERA_CONVERSION(NAME, METHOD)                                                                          \
    {                                                                                                                  \
        "INTERNAL_CALL_" NAME, BindingFunction(+[](MonoObject* self, const Vector3f* in, Vector3f* out) {             \
            if (const Camera* c = GetRef<Camera>(self))                                                                \
                WriteStruct(c->METHOD(ReadStruct(in)), out);                                                           \
        })                                                                                                             \
    }

// A reset or other call without arguments.
#define ORVEX_CAMERA_ACTION(NAME, CALL)                                                                                \
    {                                                                                                                  \
        NAME, BindingFunction(+[](MonoObject* self) {                                                                  \
            if (Camera* c = GetRef<Camera>(self))                                                                      \
                c->CALL();                                                                                             \
        })                                                                                                             \
    }

void Camera_INTERNAL_CALL_ScreenPointToRay(MonoObject* self, const Vector3f* position, Ray* out)
{
    if (const Camera* camera = GetRef<Camera>(self))
    {
        const Vector3f p = ReadStruct(position);
        WriteStruct(camera->ScreenPointToRay(Vector2f(p.x, p.y)), out);
    }
}

void Camera_INTERNAL_CALL_ViewportPointToRay(MonoObject* self, const Vector3f* position, Ray* out)
{
    if (const Camera* camera = GetRef<Camera>(self))
    {
        const Vector3f p = ReadStruct(position);
        WriteStruct(camera->ViewportPointToRay(Vector2f(p.x, p.y)), out);
    }
}

int32_t Camera_get_pixelWidth(MonoObject* self)
{
    const Camera* camera = GetRef<Camera>(self);
    return camera != nullptr ? camera->GetRenderRectangle().width : 0;
}

int32_t Camera_get_pixelHeight(MonoObject* self)
{
    const Camera* camera = GetRef<Camera>(self);
    return camera != nullptr ? camera->GetRenderRectangle().height : 0;
}

int32_t Camera_get_actualRenderingPath(MonoObject* self)
{
    const Camera* camera = GetRef<Camera>(self);
    return camera != nullptr ? camera->CalculateRenderingPath() : 0;
}

bool Camera_get_stereoEnabled(MonoObject* self)
{
    const Camera* camera = GetRef<Camera>(self);
    return camera != nullptr && camera->GetStereoEnabled();
}

MonoObject* Camera_get_targetTexture(MonoObject* self)
{
    const Camera* camera = GetRef<Camera>(self);
    return camera != nullptr ? Scripting::ScriptingWrapperFor(camera->GetTargetTexture()) : nullptr;
}

// Null targets the back buffer; a wrapper without a native texture raises.
void Camera_set_targetTexture(MonoObject* self, MonoObject* value)
{
    Camera* camera = GetRef<Camera>(self);
    if (camera == nullptr)
        return;
    RenderTexture* texture = value != nullptr ? GetRef<RenderTexture>(value) : nullptr;
    if (value != nullptr && texture == nullptr)
        return;
    camera->SetTargetTexture(texture);
}

MonoObject* Camera_get_activeTexture(MonoObject* self)
{
    const Camera* camera = GetRef<Camera>(self);
    return camera != nullptr ? Scripting::ScriptingWrapperFor(camera->GetActiveTexture()) : nullptr;
}

MonoArray* Camera_get_layerCullDistances(MonoObject* self)
{
    const Camera* camera = GetRef<Camera>(self);
    if (camera == nullptr)
        return nullptr;
    return Bindings::NewValueArray(g_MonoFunctions.mono_get_single_class(),
                                   camera->GetRuntimeSettings().layerCullDistances, kCameraLayerCount);
}

// The first 32 values are taken; a shorter array leaves the rest.
void Camera_set_layerCullDistances(MonoObject* self, MonoArray* values)
{
    Camera* camera = GetRef<Camera>(self);
    if (camera == nullptr)
        return;
    if (values == nullptr)
    {
        Scripting::RaiseNullException();
        return;
    }
    dynamic_array<float> distances;
    Bindings::CopyArrayArgument(values, distances);
    std::copy_n(distances.begin(), std::min<size_t>(distances.size(), kCameraLayerCount),
                camera->GetRuntimeSettings().layerCullDistances);
}

MonoObject* Camera_get_main()
{
    Component* camera = FindMainCamera();
    return camera != nullptr ? Scripting::ScriptingWrapperFor(camera) : nullptr;
}

MonoObject* Camera_get_current()
{
    Camera* camera = GetCurrentCamera();
    return camera != nullptr ? Scripting::ScriptingWrapperFor(camera) : nullptr;
}

int32_t Camera_get_allCamerasCount()
{
    const RenderManager& manager = GetRenderManager();
    return int32_t(manager.GetOnscreenCameras().size() + manager.GetOffscreenCameras().size());
}

// Fills the array with the on-screen cameras, then the off-screen ones, as
// far as it reaches; answers how many there are.
int32_t Camera_GetAllCameras(MonoArray* cameras)
{
    if (cameras == nullptr)
    {
        Scripting::RaiseNullException();
        return 0;
    }
    const RenderManager& manager = GetRenderManager();
    const uintptr_t length = Scripting::GetArrayLength(cameras);
    uintptr_t index = 0;
    for (const std::vector<int32_t>* list : {&manager.GetOnscreenCameras(), &manager.GetOffscreenCameras()})
        for (int32_t id : *list)
            if (index < length)
                Scripting::SetArrayElementObject(cameras, index++, Scripting::ScriptingWrapperForInstanceID(id));
    return Camera_get_allCamerasCount();
}

// Renders from script: Render, RenderWithShader (a null shader is no
// replacement) and RenderDontRestore.
void Camera_Render(MonoObject* self)
{
    if (Camera* camera = GetRef<Camera>(self))
        camera->RenderFromScript(kRenderFlagSetRenderTarget, nullptr, "");
}

void Camera_RenderWithShader(MonoObject* self, MonoObject* shader, MonoString* tag)
{
    Camera* camera = GetRef<Camera>(self);
    if (camera == nullptr)
        return;
    Bindings::StringArgument text(tag);
    camera->RenderFromScript(kRenderFlagSetRenderTarget, static_cast<Shader*>(Bindings::GetNativePointer(shader)),
                             text.c_str());
}

// Explicit target buffers (RenderBuffer values: the owning texture's
// instance id, 0 for the screen, and the surface); the camera checks them.
void Camera_SetTargetBuffersImpl(MonoObject* self, const CameraRenderBuffer* color, const CameraRenderBuffer* depth)
{
    Camera* camera = GetRef<Camera>(self);
    if (camera == nullptr || color == nullptr || depth == nullptr)
        return;
    const CameraRenderBuffer colorBuffer = ReadStruct(color);
    camera->SetTargetBuffers(1, &colorBuffer, ReadStruct(depth));
}

void Camera_SetTargetBuffersMRTImpl(MonoObject* self, MonoArray* color, const CameraRenderBuffer* depth)
{
    Camera* camera = GetRef<Camera>(self);
    if (camera == nullptr || depth == nullptr)
        return;
    if (color == nullptr)
    {
        Scripting::RaiseArgumentNullException("colorBuffer");
        return;
    }
    dynamic_array<CameraRenderBuffer> buffers(kMemTempAlloc);
    Bindings::CopyArrayArgument(color, buffers);
    if (buffers.empty())
        return;
    camera->SetTargetBuffers(int32_t(buffers.size()), buffers.data(), ReadStruct(depth));
}

// With a camera: it becomes current with its properties, target and
// viewport on the device; with null: no camera is current and the screen is
// the active target.
void Camera_SetupCurrent(MonoObject* current)
{
    if (Camera* camera = static_cast<Camera*>(Bindings::GetNativePointer(current)))
    {
        camera->SetupCurrent();
        return;
    }
    GetRenderManager().SetCurrentCameraOnly(nullptr);
    RenderTexture::SetActive(nullptr);
}

void Camera_RenderDontRestore(MonoObject* self)
{
    if (Camera* camera = GetRef<Camera>(self))
        camera->RenderFromScript(kRenderFlagSetRenderTarget | kRenderFlagDontRestore, nullptr, "");
}

// The target is checked before the camera.
bool RenderToCubemapFromScript(MonoObject* self, MonoObject* target, int32_t faceMask)
{
    Texture* texture = static_cast<Texture*>(Bindings::GetNativePointer(target));
    if (texture == nullptr)
    {
        ORVEX_ERROR("Cubemap must not be null");
        return false;
    }
    Camera* camera = GetRef<Camera>(self);
    return camera != nullptr && camera->RenderToCubemap(texture, faceMask, 0, 0);
}

bool Camera_Internal_RenderToCubemapRT(MonoObject* self, MonoObject* target, int32_t faceMask)
{
    return RenderToCubemapFromScript(self, target, faceMask);
}

bool Camera_Internal_RenderToCubemapTexture(MonoObject* self, MonoObject* target, int32_t faceMask)
{
    return RenderToCubemapFromScript(self, target, faceMask);
}

void RegisterCameraBindings()
{
    const BindingEntry camera[] = {
        ORVEX_CAMERA_PROPERTY("fieldOfView", float, c->GetFov(), c->SetFov(value)),
        ORVEX_CAMERA_PROPERTY("nearClipPlane", float, c->GetSettings().nearClip, c->SetNear(value)),
        ORVEX_CAMERA_PROPERTY("farClipPlane", float, c->GetSettings().farClip, c->SetFar(value)),
        ORVEX_CAMERA_PROPERTY("orthographic", bool, c->GetSettings().orthographic, c->SetOrthographic(value)),
        ORVEX_CAMERA_PROPERTY("orthographicSize", float, c->GetSettings().orthographicSize,
                              c->SetOrthographicSize(value)),
        ORVEX_CAMERA_PROPERTY("aspect", float, c->GetAspect(), c->SetAspect(value)),
        ORVEX_CAMERA_PROPERTY("depth", float, c->GetSettings().depth, c->SetDepth(value)),
        ORVEX_CAMERA_PROPERTY("cullingMask", int32_t, c->GetSettings().cullingMask.m_Bits,
                              c->GetSettings().cullingMask.m_Bits = uint32_t(value)),
        ORVEX_CAMERA_PROPERTY("eventMask", int32_t, c->GetRuntimeSettings().eventMask,
                              c->GetRuntimeSettings().eventMask = uint32_t(value)),
        ORVEX_CAMERA_PROPERTY("clearFlags", int32_t, c->GetSettings().clearFlags,
                              c->GetSettings().clearFlags = uint32_t(value)),
        ORVEX_CAMERA_PROPERTY("renderingPath", int32_t, c->GetSettings().renderingPath,
                              c->GetSettings().renderingPath = value),
        ORVEX_CAMERA_PROPERTY("allowHDR", bool, c->GetSettings().hdr, c->GetSettings().hdr = value),
        ORVEX_CAMERA_PROPERTY("allowMSAA", bool, c->GetSettings().allowMSAA, c->GetSettings().allowMSAA = value),
        ORVEX_CAMERA_PROPERTY("useOcclusionCulling", bool, c->GetSettings().occlusionCulling,
                              c->GetSettings().occlusionCulling = value),
        ORVEX_CAMERA_PROPERTY("layerCullSpherical", bool, c->GetRuntimeSettings().layerCullSpherical,
                              c->GetRuntimeSettings().layerCullSpherical = value),
        ORVEX_CAMERA_PROPERTY("depthTextureMode", int32_t, c->GetRuntimeSettings().depthTextureMode,
                              c->SetDepthTextureMode(uint32_t(value))),
        ORVEX_CAMERA_PROPERTY("targetDisplay", int32_t, c->GetSettings().targetDisplay, c->SetTargetDisplay(value)),
        ORVEX_CAMERA_VALUE("rect", Rectf, c->GetSettings().normalizedViewPortRect, c->SetNormalizedViewportRect(value)),
        ORVEX_CAMERA_VALUE("pixelRect", Rectf, c->GetPixelRect(), c->SetPixelRect(value)),
        ORVEX_CAMERA_VALUE("backgroundColor", ColorRGBAf, c->GetSettings().backGroundColor,
                           c->GetSettings().backGroundColor = value),
        ORVEX_CAMERA_VALUE("worldToCameraMatrix", Matrix4x4f, c->GetWorldToCameraMatrix(),
                           c->SetWorldToCameraMatrix(value)),
        ORVEX_CAMERA_VALUE("projectionMatrix", Matrix4x4f, c->GetProjectionMatrix(), c->SetProjectionMatrix(value)),
        ORVEX_CAMERA_VALUE("nonJitteredProjectionMatrix", Matrix4x4f, c->GetNonJitteredProjectionMatrix(),
                           c->SetNonJitteredProjectionMatrix(value)),
        ORVEX_CAMERA_VALUE("cullingMatrix", Matrix4x4f, c->GetCullingMatrix(), c->SetCullingMatrix(value)),
        ORVEX_CAMERA_CONVERSION("WorldToScreenPoint", WorldToScreenPoint),
        ORVEX_CAMERA_CONVERSION("ScreenToWorldPoint", ScreenToWorldPoint),
        ORVEX_CAMERA_CONVERSION("WorldToViewportPoint", WorldToViewportPoint),
        ORVEX_CAMERA_CONVERSION("ViewportToWorldPoint", ViewportToWorldPoint),
        ORVEX_CAMERA_CONVERSION("ScreenToViewportPoint", ScreenToViewportPoint),
        ORVEX_CAMERA_CONVERSION("ViewportToScreenPoint", ViewportToScreenPoint),
        ORVEX_CAMERA_ACTION("ResetAspect", ResetAspect),
        ORVEX_CAMERA_ACTION("ResetFieldOfView", ResetFieldOfView),
        ORVEX_CAMERA_ACTION("ResetWorldToCameraMatrix", ResetWorldToCameraMatrix),
        ORVEX_CAMERA_ACTION("ResetProjectionMatrix", ResetProjectionMatrix),
        ORVEX_CAMERA_ACTION("ResetCullingMatrix", ResetCullingMatrix),
        ORVEX_CAMERA_ACTION("ResetTransparencySortSettings", ResetTransparencySortSettings),
        ORVEX_CAMERA_ACTION("ResetReplacementShader", ResetReplacementShader),
        {"INTERNAL_CALL_ScreenPointToRay", BindingFunction(&Camera_INTERNAL_CALL_ScreenPointToRay)},
        {"INTERNAL_CALL_ViewportPointToRay", BindingFunction(&Camera_INTERNAL_CALL_ViewportPointToRay)},
        {"get_pixelWidth", BindingFunction(&Camera_get_pixelWidth)},
        {"get_pixelHeight", BindingFunction(&Camera_get_pixelHeight)},
        {"get_actualRenderingPath", BindingFunction(&Camera_get_actualRenderingPath)},
        {"get_stereoEnabled", BindingFunction(&Camera_get_stereoEnabled)},
        {"get_targetTexture", BindingFunction(&Camera_get_targetTexture)},
        {"set_targetTexture", BindingFunction(&Camera_set_targetTexture)},
        {"get_activeTexture", BindingFunction(&Camera_get_activeTexture)},
        {"get_layerCullDistances", BindingFunction(&Camera_get_layerCullDistances)},
        {"set_layerCullDistances", BindingFunction(&Camera_set_layerCullDistances)},
        {"get_main", BindingFunction(&Camera_get_main)},
        {"get_current", BindingFunction(&Camera_get_current)},
        {"get_allCamerasCount", BindingFunction(&Camera_get_allCamerasCount)},
        {"GetAllCameras", BindingFunction(&Camera_GetAllCameras)},
        {"Render", BindingFunction(&Camera_Render)},
        {"RenderWithShader", BindingFunction(&Camera_RenderWithShader)},
        {"RenderDontRestore", BindingFunction(&Camera_RenderDontRestore)},
        {"SetupCurrent", BindingFunction(&Camera_SetupCurrent)},
        {"SetTargetBuffersImpl", BindingFunction(&Camera_SetTargetBuffersImpl)},
        {"SetTargetBuffersMRTImpl", BindingFunction(&Camera_SetTargetBuffersMRTImpl)},
        {"Internal_RenderToCubemapRT", BindingFunction(&Camera_Internal_RenderToCubemapRT)},
        {"Internal_RenderToCubemapTexture", BindingFunction(&Camera_Internal_RenderToCubemapTexture)},
    };
    RegisterBindings("OrvexEngine.Camera", camera);
    // Not the wiring list's: these managed calls live in the bindings, above
    // the player that holds the list, and exist once the runtime registers
    // its internal calls.
    SetCameraScriptHooks(&kCameraScriptHooks);
}

#undef ORVEX_CAMERA_PROPERTY
#undef ORVEX_CAMERA_VALUE
#undef ORVEX_CAMERA_CONVERSION
#undef ORVEX_CAMERA_ACTION

const CoreInternalCallRegistration s_Camera(kCallsCamera, RegisterCameraBindings, "Camera");
} // namespace
