// The internal calls of OrvexEngine.Camera (group kCallsCamera): the
// projection and viewport settings (setters with the camera's own side
// effects: dirty matrices, the implicit aspect, re-sorting by depth, the
// motion-vector rule of depthTextureMode, the VR refusal of fieldOfView), the
// explicit matrices with their resets, the pixel size, the target texture
// (null: the screen) and the active texture, the rendering path in use, the
// coordinate conversions, the per-layer cull distances, and the render
// manager's cameras (main, current, allCamerasCount, GetAllCameras), and the
// renders outside the camera loops (Render, RenderWithShader,
// RenderDontRestore, the cubemap renders), the sort settings, the stereo
// eyes' matrices, the frustum corners, the oblique near plane, the buffer
// warnings, copying another camera and the mouse events' ray casts into the
// 3D and 2D physics modules (null while a module is absent).
// Calls on a wrapper without a native camera raise NullReferenceException;
// arrays a script passes are checked before they are read. Exceptions are
// left pending and the call returns at once (engine strings and temporary
// arrays are freed on the way out).
// Registering the calls also installs the cameras' managed hooks: culling
// calls Camera.FireOnPreCull, rendering Camera.FireOnPreRender and
// FireOnPostRender with the camera's wrapper.
// Main thread.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/ModuleScriptingClasses.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraServices.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/Physics2DModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/PhysicsModuleInterface.h"
#include "Runtime/PlayerLoop/RuntimeUtilities.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// The slot is a pointer to a member of the scripting class table, so one body serves all three
// hooks. The method is looked up at each firing, not when the hooks are installed.
void FireCameraMethod(const ScriptingMethod CameraScriptingClasses::*slot, Camera& camera)
{
    // Cameras can render while no scripting runtime is loaded; the hook then does nothing, and the
    // class table is not touched.
    if (!IsMonoLoaded())
        return;
    const ScriptingMethod& method = GetCameraScriptingClasses().*slot;
    // An empty slot means there is no managed method to call, so the event is dropped without an
    // error.
    if (!method)
        return;
    ManagedMethodCall call(method);
    // The wrapper is the managed method's argument. Argument and context must both be set before
    // Invoke, which makes the call.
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

// The members are filled by position: pre-cull, pre-render, post-render. All three functions have
// the same signature, so a swapped pair would compile and fire the wrong event. The record has
// static storage because registration hands out its address.
const CameraScriptHooks kCameraScriptHooks = {&FireOnPreCull, &FireOnPreRender, &FireOnPostRender};

using Bindings::GetRef;
using Bindings::ReadStruct;
using Bindings::WriteStruct;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

// How a setter's argument arrives: a bool as its byte, stored as 0 or 1
// whatever non-zero byte the script passed.
template<class T>
using ArgumentOf = std::conditional_t<std::is_same_v<T, bool>, uint8_t, T>;

// A property as a getter and a setter over the camera: `GET` reads from `c`,
// `SET` writes `value` to `c`.
#define ORVEX_CAMERA_PROPERTY(NAME, TYPE, GET, SET)                                                                    \
    {"get_" NAME, BindingFunction(+[](MonoObject* self) -> TYPE                                                        \
                                  {                                                                                    \
                                      const Camera* c = GetRef<Camera>(self);                                          \
                                      return c != nullptr ? TYPE(GET) : TYPE();                                        \
                                  })},                                                                                 \
    {                                                                                                                  \
        "set_" NAME, BindingFunction(+[](MonoObject* self, ArgumentOf<TYPE> argument)                                  \
                                     {                                                                                 \
                                         const TYPE value = TYPE(argument);                                            \
                                         if (Camera* c = GetRef<Camera>(self))                                         \
                                             SET;                                                                      \
                                     })                                                                                \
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

// Only x and y of the position take part; a script's z is dropped. When GetRef has raised, `out`
// is left unwritten, which does no harm because the exception is pending in the caller.
void Camera_INTERNAL_CALL_ScreenPointToRay(MonoObject* self, const Vector3f* position, Ray* out)
{
    if (const Camera* camera = GetRef<Camera>(self))
    {
        const Vector3f p = ReadStruct(position);
        WriteStruct(camera->ScreenPointToRay(Vector2f(p.x, p.y)), out);
    }
}

// Works as the screen version does, with the position in viewport coordinates; z is dropped here
// too.
void Camera_INTERNAL_CALL_ViewportPointToRay(MonoObject* self, const Vector3f* position, Ray* out)
{
    if (const Camera* camera = GetRef<Camera>(self))
    {
        const Vector3f p = ReadStruct(position);
        WriteStruct(camera->ViewportPointToRay(Vector2f(p.x, p.y)), out);
    }
}

// The width comes from the camera's render rectangle, the same source as get_pixelHeight, so the
// two values fit together. The 0 for a missing camera goes with a pending exception and is no real
// size.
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

// Answers the path the camera calculates at the time of the call, which need not be the value that
// the renderingPath property stores.
int32_t Camera_get_actualRenderingPath(MonoObject* self)
{
    const Camera* camera = GetRef<Camera>(self);
    return camera != nullptr ? camera->CalculateRenderingPath() : 0;
}

bool Camera_get_stereoEnabled(MonoObject* self)
{
    const Camera* camera = GetRef<Camera>(self);
    // The null test comes first, so after GetRef has raised the camera is not touched and the
    // answer is false.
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
    // The camera is checked before the texture. If both wrappers are bad, the exception raised is
    // the camera's and the texture is not looked at.
    Camera* camera = GetRef<Camera>(self);
    if (camera == nullptr)
        return;
    // Null is a valid value here, while GetRef raises for it, so GetRef is asked only for a
    // wrapper that exists.
    RenderTexture* texture = value != nullptr ? GetRef<RenderTexture>(value) : nullptr;
    // A wrapper that yields no texture means GetRef has raised. Without this return the null
    // pointer would go on as a request for the back buffer and change the target although the call
    // failed.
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
    // The script gets a copy. Changing an element of the returned array has no effect on the
    // camera until the whole array is assigned back through the setter.
    return Bindings::NewValueArray(g_MonoFunctions.mono_get_single_class(),
                                   camera->GetRuntimeSettings().layerCullDistances, kCameraLayerCount);
}

// Exactly 32 values, else the engine exception and the distances stay.
void Camera_set_layerCullDistances(MonoObject* self, MonoArray* values)
{
    Camera* camera = GetRef<Camera>(self);
    if (camera == nullptr)
        return;
    // Null is tested apart from the length so that it raises a null exception and not the message
    // about the element count.
    if (values == nullptr)
    {
        Scripting::RaiseNullException();
        return;
    }
    // The length must match exactly: 31 and 33 values are both refused. The copy below takes a
    // fixed count and relies on this test not to read past the array.
    if (Scripting::GetArrayLength(values) != uintptr_t(kCameraLayerCount))
    {
        Scripting::RaiseOrvexException(" Array needs to contain exactly 32 floats for layerCullDistances.");
        return;
    }
    const float* first = reinterpret_cast<const float*>(Scripting::GetArrayElementPtr(values, 0, int(sizeof(float))));
    // The values go straight into the camera's runtime settings, all layers at once. They are
    // stored as given, with no range check on the single distances.
    std::copy_n(first, kCameraLayerCount, camera->GetRuntimeSettings().layerCullDistances);
}

MonoObject* Camera_get_main()
{
    // The search answers a Component, which is enough to find the wrapper. Having no main camera
    // is an ordinary case: the script gets null and no exception.
    Component* camera = FindMainCamera();
    return camera != nullptr ? Scripting::ScriptingWrapperFor(camera) : nullptr;
}

MonoObject* Camera_get_current()
{
    // There is a current camera only while one is set, for example through SetupCurrent; otherwise
    // the script reads null.
    Camera* camera = GetCurrentCamera();
    return camera != nullptr ? Scripting::ScriptingWrapperFor(camera) : nullptr;
}

// Must count the same two lists that FillCameraArray walks, since both callers size or check their
// arrays by this number. With 2 on-screen cameras and 1 off-screen camera it answers 3, and the
// fill writes indices 0 and 1, then 2.
int32_t Camera_get_allCamerasCount()
{
    const RenderManager& manager = GetRenderManager();
    return int32_t(manager.GetOnscreenCameras().size() + manager.GetOffscreenCameras().size());
}

// The wrappers of the on-screen cameras, then the off-screen ones, from
// index 0 on; answers how many were written.
uintptr_t FillCameraArray(MonoArray* cameras)
{
    // The array's length is not tested here. Each caller first makes sure that the array has room
    // for Camera_get_allCamerasCount elements.
    const RenderManager& manager = GetRenderManager();
    uintptr_t index = 0;
    for (const std::vector<int32_t>* list : {&manager.GetOnscreenCameras(), &manager.GetOffscreenCameras()})
        for (int32_t id : *list)
            Scripting::SetArrayElementObject(cameras, index++, Scripting::ScriptingWrapperForInstanceID(id));
    // The index has moved on once per id, so it is also the count, including ids whose wrapper
    // came out as null.
    return index;
}

// Fills the caller's array; one too short for every camera is refused.
int32_t Camera_GetAllCameras(MonoArray* cameras)
{
    // Tested before the length, so that a null array raises a null exception and not the message
    // about its size.
    if (cameras == nullptr)
    {
        Scripting::RaiseNullException();
        return 0;
    }
    // A longer array is accepted. With 3 cameras and 5 elements, indices 0 to 2 are written, 3 and
    // 4 keep what they held and the answer is 3, so scripts can reuse one array and must go by the
    // returned count.
    if (Scripting::GetArrayLength(cameras) < uintptr_t(Camera_get_allCamerasCount()))
    {
        Scripting::RaiseArgumentException("Passed in array to fill with cameras is to small to hold the number of "
                                          "cameras. Use Camera.allCamerasCount to get the needed size.");
        return 0;
    }
    // Nothing is written before both tests have passed, so a refused array keeps its contents.
    return int32_t(FillCameraArray(cameras));
}

MonoArray* Camera_get_allCameras()
{
    // The array is made exactly as long as the count, so FillCameraArray fills it to the end. It
    // is a new array for each read of the property; GetAllCameras is the way to avoid that.
    MonoArray* cameras = Scripting::NewArray(Scripting::FindEngineClass("Camera"), Camera_get_allCamerasCount());
    if (cameras != nullptr)
        FillCameraArray(cameras);
    return cameras;
}

// Renders from script: Render, RenderWithShader (a null shader is no
// replacement) and RenderDontRestore.
void Camera_Render(MonoObject* self)
{
    // Passes no shader and an empty tag, so the camera renders with its own materials. It differs
    // from RenderDontRestore by one flag only.
    if (Camera* camera = GetRef<Camera>(self))
        camera->RenderFromScript(kRenderFlagSetRenderTarget, nullptr, "");
}

void Camera_RenderWithShader(MonoObject* self, MonoObject* shader, MonoString* tag)
{
    // Only the camera must exist. The early return comes before the tag is converted, so no string
    // is made for a call that has already raised.
    Camera* camera = GetRef<Camera>(self);
    if (camera == nullptr)
        return;
    Bindings::StringArgument text(tag);
    // The shader is read with GetNativePointer, which does not raise. A null wrapper and a wrapper
    // whose native shader is gone both arrive as null, which means no replacement.
    camera->RenderFromScript(kRenderFlagSetRenderTarget, static_cast<Shader*>(Bindings::GetNativePointer(shader)),
                             text.c_str());
}

// Explicit target buffers (RenderBuffer values: the owning texture's
// instance id, 0 for the screen, and the surface); the camera checks them.
void Camera_SetTargetBuffersImpl(MonoObject* self, const CameraRenderBuffer* color, const CameraRenderBuffer* depth)
{
    Camera* camera = GetRef<Camera>(self);
    // Null addresses end the call quietly; only a missing camera raises. Both records are needed,
    // so the targets do not change when one of them is absent.
    if (camera == nullptr || color == nullptr || depth == nullptr)
        return;
    const CameraRenderBuffer colorBuffer = ReadStruct(color);
    // One colour buffer is passed as an array of length 1, the form the call for several buffers
    // uses too. The pointer leads to a local copy that lives until this function returns.
    camera->SetTargetBuffers(1, &colorBuffer, ReadStruct(depth));
}

// 1 to 8 colour buffers (a null array is none); any other count logs and
// changes nothing.
void Camera_SetTargetBuffersMRTImpl(MonoObject* self, MonoArray* color, const CameraRenderBuffer* depth)
{
    Camera* camera = GetRef<Camera>(self);
    if (camera == nullptr)
        return;
    // A null array counts as length 0 and so falls into the error branch below, with no null test
    // of its own.
    const uintptr_t count = Scripting::GetArrayLength(color);
    // The limit is tested before the copy, so a refused array costs no temporary memory. A count
    // of 8 goes through; 0 and 9 are logged and the camera keeps its targets.
    if (count < 1 || count > uintptr_t(kCameraMaxTargetColorSurfaces))
    {
        ORVEX_ERROR("Invalid color buffer count for SetTargetBuffers");
        return;
    }
    // The copy uses the temporary allocator and is freed when the function returns, so the pointer
    // given to the camera is good for this call only.
    dynamic_array<CameraRenderBuffer> buffers(kMemTempAlloc);
    Bindings::CopyArrayArgument(color, buffers);
    camera->SetTargetBuffers(int32_t(buffers.size()), buffers.data(), ReadStruct(depth));
}

// With a camera: it becomes current with its properties, target and
// viewport on the device; with null: no camera is current and the screen is
// the active target.
void Camera_SetupCurrent(MonoObject* current)
{
    // GetNativePointer does not raise, since null is a valid request here. A wrapper whose native
    // camera is gone counts as null as well and selects the screen.
    if (Camera* camera = static_cast<Camera*>(Bindings::GetNativePointer(current)))
    {
        camera->SetupCurrent();
        return;
    }
    // Both steps are needed: the first leaves no camera current, the second makes the screen the
    // active target. Clearing only the camera would leave drawing directed at the last active
    // texture.
    GetRenderManager().SetCurrentCameraOnly(nullptr);
    RenderTexture::SetActive(nullptr);
}

// Adds the flag that leaves out the restore after the render, so state set by this camera stays in
// force for what the script draws next.
void Camera_RenderDontRestore(MonoObject* self)
{
    if (Camera* camera = GetRef<Camera>(self))
        camera->RenderFromScript(kRenderFlagSetRenderTarget | kRenderFlagDontRestore, nullptr, "");
}

// The target is checked before the camera.
bool RenderToCubemapFromScript(MonoObject* self, MonoObject* target, int32_t faceMask)
{
    // Read without raising, because a missing target is reported as a logged error and the answer
    // false. With both target and camera missing, the script sees this log line and no exception.
    Texture* texture = static_cast<Texture*>(Bindings::GetNativePointer(target));
    if (texture == nullptr)
    {
        ORVEX_ERROR("Cubemap must not be null");
        return false;
    }
    Camera* camera = GetRef<Camera>(self);
    // The render is tried only with a camera. False can therefore mean that GetRef has raised or
    // that the camera itself could not render to the texture.
    return camera != nullptr && camera->RenderToCubemap(texture, faceMask, 0, 0);
}

// This and the next call differ only in the managed type of the target. Both types are native
// textures, so one body takes either; the names stay apart to match their two managed
// declarations.
bool Camera_Internal_RenderToCubemapRT(MonoObject* self, MonoObject* target, int32_t faceMask)
{
    return RenderToCubemapFromScript(self, target, faceMask);
}

bool Camera_Internal_RenderToCubemapTexture(MonoObject* self, MonoObject* target, int32_t faceMask)
{
    return RenderToCubemapFromScript(self, target, faceMask);
}

// allowHDR and its older name hdr are one field.
bool Camera_get_allowHDR(MonoObject* self)
{
    // Serves get_hdr as well as get_allowHDR, so a value written under one name is read back under
    // the other.
    const Camera* camera = GetRef<Camera>(self);
    return camera != nullptr && camera->GetSettings().hdr;
}

// The argument comes as a byte and is compared with 0, so any non-zero byte is stored as true.
void Camera_set_allowHDR(MonoObject* self, uint8_t value)
{
    if (Camera* camera = GetRef<Camera>(self))
        camera->GetSettings().hdr = value != 0;
}

// The axis is stored normalised; one too short to normalise is +z. Either
// way the camera stops taking the graphics settings' sort.
void Camera_INTERNAL_set_transparencySortAxis(MonoObject* self, const Vector3f* in)
{
    // A missing camera returns before `in` is read, so neither the axis nor the settings flag
    // changes.
    Camera* camera = GetRef<Camera>(self);
    if (camera == nullptr)
        return;
    const Vector3f axis = ReadStruct(in);
    // The squares are summed in double: a component of 1e30 squares to 1e60, which a float cannot
    // hold. For (0, 3, 4) the length is 5 and the stored axis is (0, 0.6, 0.8).
    const float length = float(std::sqrt(double(axis.x) * axis.x + double(axis.y) * axis.y + double(axis.z) * axis.z));
    CameraRuntimeSettings& settings = camera->GetRuntimeSettings();
    // The comparison also sends a NaN length to +z, because NaN is greater than nothing. Scripts
    // read back this stored axis, not the vector they passed.
    settings.transparencySortAxis =
        length > 0.00001f ? Vector3f(axis.x / length, axis.y / length, axis.z / length) : Vector3f(0.0f, 0.0f, 1.0f);
    settings.transparencySortFromSettings = false;
}

// The device's eye while the camera renders in stereo, else 2 (mono).
int32_t Camera_get_stereoActiveEye(MonoObject* self)
{
    const Camera* camera = GetRef<Camera>(self);
    if (camera == nullptr)
        return 0;
    // The device is asked only while the camera is in stereo; otherwise the device's eye has no
    // meaning for this camera. The 0 returned above for a missing camera goes with a pending
    // exception and does not stand for the left eye.
    return camera->GetStereoEnabled() ? GetGfxDevice().GetStereoActiveEye() : 2;
}

int32_t Camera_get_PreviewCullingLayer()
{
    // A fixed number that depends on no camera: the last of the 32 layers, which count from 0.
    return 31;
}

bool Camera_IsFiltered(MonoObject*)
{
    // The argument is not looked at, so the answer is true for a null wrapper too and no exception
    // is raised.
    return true;
}

// A null shader is allowed (no replacement); the tag as UTF-8.
void Camera_SetReplacementShader(MonoObject* self, MonoObject* shader, MonoString* tag)
{
    // Unlike RenderWithShader, this stores the shader and tag in the camera for later renders.
    // INTERNAL_CALL_ResetReplacementShader is the call that takes them away again.
    Camera* camera = GetRef<Camera>(self);
    if (camera == nullptr)
        return;
    Bindings::StringArgument text(tag);
    camera->SetReplacementShader(static_cast<Shader*>(Bindings::GetNativePointer(shader)), text.c_str());
}

// The per-eye matrices (eye 0 left, 1 right).
template<const Matrix4x4f& (Camera::*Get)(int32_t) const>
MonoArray* GetEyeMatrices(MonoObject* self)
{
    // The template argument names the getter, so view and projection matrices share this body.
    // Each instantiation is a function of its own and is registered under its own name.
    const Camera* camera = GetRef<Camera>(self);
    if (camera == nullptr)
        return nullptr;
    // The getters answer references, and the two matrices need not lie side by side in the camera.
    // Copying them into one local array gives NewValueArray the contiguous block it needs, with
    // the left eye at index 0.
    const Matrix4x4f matrices[2] = {(camera->*Get)(0), (camera->*Get)(1)};
    return Bindings::NewValueArray(Scripting::FindEngineClass("Matrix4x4"), matrices, 2);
}

template<const Matrix4x4f& (Camera::*Get)(int32_t) const>
void GetEyeMatrix(MonoObject* self, int32_t eye, Matrix4x4f* out)
{
    // The single-eye form writes into the caller's matrix and makes no managed array. `out` stays
    // unwritten when the camera is missing.
    if (const Camera* camera = GetRef<Camera>(self))
        WriteStruct((camera->*Get)(eye), out);
}

template<void (Camera::*Set)(int32_t, const Matrix4x4f&)>
void SetEyeMatrices(MonoObject* self, const Matrix4x4f* left, const Matrix4x4f* right)
{
    // The left matrix is set first, then the right, as two separate calls of the same setter. With
    // a missing camera neither is read nor stored.
    if (Camera* camera = GetRef<Camera>(self))
    {
        (camera->*Set)(0, ReadStruct(left));
        (camera->*Set)(1, ReadStruct(right));
    }
}

template<void (Camera::*Set)(int32_t, const Matrix4x4f&)>
void SetEyeMatrix(MonoObject* self, int32_t eye, const Matrix4x4f* matrix)
{
    // Sets one eye and does not call the setter for the other, so a script that changes both views
    // needs two calls or SetEyeMatrices.
    if (Camera* camera = GetRef<Camera>(self))
        (camera->*Set)(eye, ReadStruct(matrix));
}

// Four corners into elements 0..3; a shorter array is refused.
void Camera_INTERNAL_CALL_CalculateFrustumCornersInternal(MonoObject* self, const Rectf* viewport, float z, int32_t eye,
                                                          MonoArray* corners)
{
    // The tests run from camera to null array to length, and the first that fails decides the
    // exception. Nothing is written to the array until all three have passed.
    const Camera* camera = GetRef<Camera>(self);
    if (camera == nullptr)
        return;
    // The text is the name of the managed parameter, which the script sees in the exception; it
    // has to follow the managed declaration and not the C++ name.
    if (corners == nullptr)
    {
        Scripting::RaiseArgumentNullException("outCorners");
        return;
    }
    if (Scripting::GetArrayLength(corners) < 4)
    {
        Scripting::RaiseArgumentException("outCorners minimum size is 4");
        return;
    }
    // The corners are calculated into a local array and copied in one block. Four vectors of three
    // floats are 48 bytes, which the length test above guarantees room for; elements from 4 on
    // keep their values.
    Vector3f out[4];
    camera->CalculateFrustumCorners(ReadStruct(viewport), z, eye, out);
    std::memcpy(Scripting::GetArrayElementPtr(corners, 0, int(sizeof(Vector3f))), out, sizeof(out));
}

void Camera_CopyFrom(MonoObject* self, MonoObject* other)
{
    // The two cameras are treated differently: a missing destination raises, a missing source is
    // logged. When both are missing only the exception appears.
    Camera* camera = GetRef<Camera>(self);
    if (camera == nullptr)
        return;
    // This lookup leaves the null case to the caller, so the error below is the script's only sign
    // that nothing was copied.
    const Camera* source = ObjectBindingSupport::NativeObjectOf<Camera>(other);
    if (source == nullptr)
    {
        ORVEX_ERROR("Camera to copy from must not be null");
        return;
    }
    camera->CopyFrom(*source);
}

MonoArray* Camera_GetCameraBufferWarnings(MonoObject* self)
{
    const Camera* camera = GetRef<Camera>(self);
    if (camera == nullptr)
        return nullptr;
    // The warnings are gathered in a temporary list because NewStringArray takes a dynamic_array.
    // Their order is kept, and the list and its strings are freed on return. With no warnings the
    // list is empty and so is the array made from it.
    dynamic_array<CoreString> texts(kMemTempAlloc);
    for (const CoreString& warning : camera->GetCameraBufferWarnings())
        texts.push_back(warning);
    return Bindings::NewStringArray(texts);
}

// The ray of a mouse event as the physics modules take it: false (no cast)
// for a distance below single-precision epsilon or a direction too short to
// normalise; the mask is the culling mask and the event mask without layer 2.
bool PrepareEventRay(const Camera& camera, Ray& ray, float distance, uint32_t& mask)
{
    // Filters out zero and negative distances before any work is done. On a false answer neither
    // `ray` nor `mask` has been changed.
    if (distance < 1.1920929e-7f)
        return false;
    const Vector3f d = ray.m_Direction;
    // The length is worked out in double so that large components do not overflow when squared.
    // The limit is compared in double as well.
    const double length = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
    if (length <= 0.00001)
        return false;
    // The modules get a unit direction, so the distance does not depend on how long a vector the
    // script passed: (0, 0, 2) with distance 10 becomes (0, 0, 1) with distance 10.
    ray.m_Direction = Vector3f(float(d.x / length), float(d.y / length), float(d.z / length));
    // A layer must be in both masks and must not be layer 2, whose bit is 4. With culling mask 7
    // and event mask 6 the common bits are 6, and without bit 4 the result is 2: only layer 1 can
    // be hit.
    mask = camera.GetSettings().cullingMask.m_Bits & camera.GetRuntimeSettings().eventMask & ~(1u << 2);
    return true;
}

// A mouse event's cast into a physics module (null: none installed):
// `cast(ray, distance, mask, hit)` answers whether it hit; the result is the
// game object of the hit's rigid body, else of its collider.
template<class Module, class Hit, class Cast>
MonoObject* EventRaycast(MonoObject* self, const Ray* in, float distance, Module* physics, Cast cast)
{
    // The camera is looked up before the module is tested, so a null wrapper raises even when no
    // physics module is installed. A missing module alone gives null without an exception.
    const Camera* camera = GetRef<Camera>(self);
    if (camera == nullptr || physics == nullptr)
        return nullptr;
    // A local copy, because PrepareEventRay normalises the direction in place; the script's own
    // ray must not change.
    Ray ray = ReadStruct(in);
    uint32_t mask = 0;
    Hit hit;
    // The order matters: the cast runs only after the ray and mask are prepared, and `hit` is read
    // further down only when the cast has answered true.
    if (!PrepareEventRay(*camera, ray, distance, mask) || !cast(*physics, ray, distance, mask, hit))
        return nullptr;
    // The body comes first, so an object built from several child colliders under one rigid body
    // gets the event on the body's game object. A collider without a body stands for itself.
    Component* owner = hit.rigidbody != nullptr ? hit.rigidbody : hit.collider;
    GameObject* gameObject = owner != nullptr ? owner->GetGameObjectPtr() : nullptr;
    // Each stage can end in null: no hit, no owner or no game object. The script reads all of
    // these alike as nothing under the pointer.
    return gameObject != nullptr ? Scripting::ScriptingWrapperFor(gameObject) : nullptr;
}

MonoObject* Camera_INTERNAL_CALL_RaycastTry(MonoObject* self, const Ray* in, float distance)
{
    // The lambda adapts the module's own Raycast to the form EventRaycast calls. This one passes a
    // trigger mode that leaves the choice to the physics settings; the 2D version has no such
    // argument.
    return EventRaycast<PhysicsModuleInterface, PhysicsRaycastHit>(
        self, in, distance, GetPhysicsModuleInterface(),
        [](PhysicsModuleInterface& physics, const Ray& ray, float maxDistance, uint32_t mask, PhysicsRaycastHit& hit) {
            return physics.Raycast(ray.m_Origin, ray.m_Direction, maxDistance, mask, kPhysicsTriggersFromSettings,
                                   &hit);
        });
}

MonoObject* Camera_INTERNAL_CALL_RaycastTry2D(MonoObject* self, const Ray* in, float distance)
{
    // The 2D module takes the same three-dimensional ray and the same mask, but fills its own hit
    // type, by reference and not by pointer. Only the members rigidbody and collider have to exist
    // under the same names in both hit types.
    return EventRaycast<Physics2DModuleInterface, Physics2DRaycastHit>(
        self, in, distance, GetPhysics2DModuleInterface(),
        [](Physics2DModuleInterface& physics, const Ray& ray, float maxDistance, uint32_t mask,
           Physics2DRaycastHit& hit)
        { return physics.Raycast(ray.m_Origin, ray.m_Direction, maxDistance, mask, hit); });
}

// Unlike a test for negative alone, this gives 0 for 0. A clip plane with no x or y part therefore
// picks the middle of that axis in the oblique matrix, not one side.
float Sign(float value)
{
    return value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f);
}

// The camera's projection with its near plane moved onto `clipPlane` (in
// camera space): only the third row changes; the camera keeps its own.
void Camera_INTERNAL_CALL_CalculateObliqueMatrix(MonoObject* self, const Vector4f* clipPlane, Matrix4x4f* out)
{
    const Camera* camera = GetRef<Camera>(self);
    if (camera == nullptr)
        return;
    const Vector4f plane = ReadStruct(clipPlane);
    // A copy to work on; it supplies the unchanged rows of the result. The inverse is taken from
    // it before the third row is overwritten.
    Matrix4x4f projection = camera->GetProjectionMatrix();
    Matrix4x4f inverse;
    InvertMatrix4x4Full(projection, inverse);
    // The point in clip space on the far side of the view volume, in the corner the plane's normal
    // leans towards. For a plane (0.5, -0.2, -1, -3) it is (1, -1, 1, 1).
    const float s[4] = {Sign(plane.x), Sign(plane.y), 1.0f, 1.0f};
    // The same corner taken back into camera space: the inverse projection times s. Multiplying q
    // by the projection gives s again, so its w there is 1.
    float q[4];
    for (int row = 0; row < 4; ++row)
        q[row] = inverse.Get(row, 0) * s[0] + inverse.Get(row, 1) * s[1] + inverse.Get(row, 2) * s[2] +
                 inverse.Get(row, 3) * s[3];
    // Scales the plane so that its product with q is 2. If the product is 4, the scale is 0.5. The
    // new third row then gives q a depth of 2 - 1 = 1, equal to its w, so the corner lies on the
    // far plane.
    const float scale = 2.0f / (plane.x * q[0] + plane.y * q[1] + plane.z * q[2] + plane.w * q[3]);
    const float p[4] = {plane.x, plane.y, plane.z, plane.w};
    // The third row becomes the scaled plane minus the fourth row. For a point on the clip plane
    // the first part is 0, so its depth is -w, the near limit. Row 3 is only read, so the order of
    // the columns does not matter.
    for (int column = 0; column < 4; ++column)
        projection.Get(2, column) = p[column] * scale - projection.Get(3, column);
    WriteStruct(projection, out);
}

void RegisterCameraBindings()
{
    // Each property or value macro gives two entries: "fieldOfView" becomes get_fieldOfView and
    // set_fieldOfView. In its arguments `c` is the camera and `value` the new value. Setters that
    // call a camera method rely on what the method does besides storing, so they must not become
    // plain assignments. Masks cross as int32_t with their bits kept: -1 from a script is all 32
    // layers. stereoSeparation is read through a camera method but written to the field.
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
                              c->SetCullingMask(uint32_t(value))),
        ORVEX_CAMERA_PROPERTY("eventMask", int32_t, c->GetRuntimeSettings().eventMask,
                              c->SetEventMask(uint32_t(value))),
        ORVEX_CAMERA_PROPERTY("clearFlags", int32_t, c->GetSettings().clearFlags, c->SetClearFlags(uint32_t(value))),
        ORVEX_CAMERA_PROPERTY("renderingPath", int32_t, c->GetSettings().renderingPath,
                              c->GetSettings().renderingPath = value),
        {"get_allowHDR", BindingFunction(&Camera_get_allowHDR)},
        {"set_allowHDR", BindingFunction(&Camera_set_allowHDR)},
        {"get_hdr", BindingFunction(&Camera_get_allowHDR)},
        {"set_hdr", BindingFunction(&Camera_set_allowHDR)},
        ORVEX_CAMERA_PROPERTY("forceIntoRenderTexture", bool, c->GetSettings().forceIntoRT,
                              c->GetSettings().forceIntoRT = value),
        ORVEX_CAMERA_PROPERTY("opaqueSortMode", int32_t, c->GetRuntimeSettings().opaqueSortMode,
                              c->GetRuntimeSettings().opaqueSortMode = value),
        ORVEX_CAMERA_PROPERTY("transparencySortMode", int32_t, c->GetRuntimeSettings().transparencySortMode,
                              c->SetTransparencySortMode(value)),
        ORVEX_CAMERA_PROPERTY("useJitteredProjectionMatrixForTransparentRendering", bool,
                              c->GetRuntimeSettings().useJitteredProjectionForTransparent,
                              c->GetRuntimeSettings().useJitteredProjectionForTransparent = value),
        ORVEX_CAMERA_PROPERTY("stereoSeparation", float, c->GetStereoSeparation(),
                              c->GetSettings().stereoSeparation = value),
        ORVEX_CAMERA_PROPERTY("stereoConvergence", float, c->GetSettings().stereoConvergence,
                              c->GetSettings().stereoConvergence = value),
        ORVEX_CAMERA_PROPERTY("cameraType", int32_t, c->GetRuntimeSettings().cameraType,
                              c->GetRuntimeSettings().cameraType = value),
        ORVEX_CAMERA_PROPERTY("stereoMirrorMode", bool, c->GetSettings().stereoMirrorMode,
                              c->GetSettings().stereoMirrorMode = value),
        ORVEX_CAMERA_PROPERTY("stereoTargetEye", int32_t, c->GetSettings().targetEye,
                              c->GetSettings().targetEye = value),
        ORVEX_CAMERA_PROPERTY("clearStencilAfterLightingPass", bool,
                              c->GetRuntimeSettings().clearStencilAfterLightingPass,
                              c->GetRuntimeSettings().clearStencilAfterLightingPass = value),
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
                           c->SetBackgroundColor(value)),
        {"INTERNAL_get_transparencySortAxis",
         BindingFunction(+[](MonoObject* self, Vector3f* out)
                         {
                             // Written out because the setter needs the normalising function above
                             // and does not fit the value macro's pattern of one expression each
                             // way.
                             if (const Camera* c = GetRef<Camera>(self))
                                 WriteStruct(c->GetRuntimeSettings().transparencySortAxis, out);
                         })},
        {"INTERNAL_set_transparencySortAxis", BindingFunction(&Camera_INTERNAL_set_transparencySortAxis)},
        {"INTERNAL_get_cameraToWorldMatrix", BindingFunction(+[](MonoObject* self, Matrix4x4f* out)
                                                             {
                                                                 // Only a getter is registered: scripts change this
                                                                 // matrix through worldToCameraMatrix, not directly.
                                                                 if (const Camera* c = GetRef<Camera>(self))
                                                                     WriteStruct(c->GetCameraToWorldMatrix(), out);
                                                             })},
        {"INTERNAL_get_velocity", BindingFunction(+[](MonoObject* self, Vector3f* out)
                                                  {
                                                      // Read-only for scripts; the value is the one held
                                                      // in the camera's runtime settings, not worked out
                                                      // by this call.
                                                      if (const Camera* c = GetRef<Camera>(self))
                                                          WriteStruct(c->GetRuntimeSettings().velocity, out);
                                                  })},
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
        ORVEX_CAMERA_ACTION("INTERNAL_CALL_ResetAspect", ResetAspect),
        ORVEX_CAMERA_ACTION("INTERNAL_CALL_ResetFieldOfView", ResetFieldOfView),
        ORVEX_CAMERA_ACTION("INTERNAL_CALL_ResetWorldToCameraMatrix", ResetWorldToCameraMatrix),
        ORVEX_CAMERA_ACTION("INTERNAL_CALL_ResetProjectionMatrix", ResetProjectionMatrix),
        ORVEX_CAMERA_ACTION("INTERNAL_CALL_ResetCullingMatrix", ResetCullingMatrix),
        ORVEX_CAMERA_ACTION("ResetTransparencySortSettings", ResetTransparencySortSettings),
        ORVEX_CAMERA_ACTION("INTERNAL_CALL_ResetReplacementShader", ResetReplacementShader),
        ORVEX_CAMERA_ACTION("ResetStereoViewMatrices", ResetStereoViewMatrices),
        ORVEX_CAMERA_ACTION("ResetStereoProjectionMatrices", ResetStereoProjectionMatrices),
        {"GetStereoViewMatrices", BindingFunction(&GetEyeMatrices<&Camera::GetStereoViewMatrix>)},
        {"INTERNAL_CALL_GetStereoViewMatrix", BindingFunction(&GetEyeMatrix<&Camera::GetStereoViewMatrix>)},
        {"INTERNAL_CALL_SetStereoViewMatrices", BindingFunction(&SetEyeMatrices<&Camera::SetStereoViewMatrix>)},
        {"INTERNAL_CALL_SetStereoViewMatrix", BindingFunction(&SetEyeMatrix<&Camera::SetStereoViewMatrix>)},
        {"GetStereoProjectionMatrices", BindingFunction(&GetEyeMatrices<&Camera::GetStereoProjectionMatrix>)},
        {"INTERNAL_CALL_GetStereoProjectionMatrix", BindingFunction(&GetEyeMatrix<&Camera::GetStereoProjectionMatrix>)},
        {"INTERNAL_CALL_SetStereoProjectionMatrices",
         BindingFunction(&SetEyeMatrices<&Camera::SetStereoProjectionMatrix>)},
        {"INTERNAL_CALL_SetStereoProjectionMatrix", BindingFunction(&SetEyeMatrix<&Camera::SetStereoProjectionMatrix>)},
        {"INTERNAL_CALL_CalculateFrustumCornersInternal",
         BindingFunction(&Camera_INTERNAL_CALL_CalculateFrustumCornersInternal)},
        {"INTERNAL_CALL_CalculateObliqueMatrix", BindingFunction(&Camera_INTERNAL_CALL_CalculateObliqueMatrix)},
        {"INTERNAL_CALL_RaycastTry", BindingFunction(&Camera_INTERNAL_CALL_RaycastTry)},
        {"INTERNAL_CALL_RaycastTry2D", BindingFunction(&Camera_INTERNAL_CALL_RaycastTry2D)},
        {"get_stereoActiveEye", BindingFunction(&Camera_get_stereoActiveEye)},
        {"get_allCameras", BindingFunction(&Camera_get_allCameras)},
        {"get_PreviewCullingLayer", BindingFunction(&Camera_get_PreviewCullingLayer)},
        {"IsFiltered", BindingFunction(&Camera_IsFiltered)},
        {"SetReplacementShader", BindingFunction(&Camera_SetReplacementShader)},
        {"CopyFrom", BindingFunction(&Camera_CopyFrom)},
        {"GetCameraBufferWarnings", BindingFunction(&Camera_GetCameraBufferWarnings)},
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
    // The class name is given once here, so the entries hold bare method names. These must match
    // the managed extern names exactly, including the INTERNAL_get_, INTERNAL_set_ and
    // INTERNAL_CALL_ prefixes.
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

// Constructed during static initialisation, it only ties the group to its function. The camera
// hooks are therefore installed when RegisterCameraBindings runs, not at this point.
const CoreInternalCallRegistration s_Camera(kCallsCamera, RegisterCameraBindings, "Camera");
} // namespace
