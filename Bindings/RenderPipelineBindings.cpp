// The internal calls of the scriptable render loop (group
// kCallsScriptableRenderLoop): the recorders and the submit of
// OrvexEngine.Experimental.Rendering.ScriptableRenderContext, the culling
// calls and shadow routines of CullResults, and the instance-id lookups of
// VisibleLight and VisibleReflectionProbe. (The render pipeline asset that
// turns the loop on is a GraphicsSettings call, GraphicsSettingsBindings.cpp.)
//
// A script keeps the context's handle and the native culling result's
// handle past the pipeline call that made them: every call resolves them
// among the live contexts first and raises InvalidOperationException for
// any other number, so a stale one is never used. A missing camera or
// command buffer raises NullReferenceException.
//
// The records shared with the managed side (CullingParameters, VisibleLight,
// VisibleReflectionProbe, ShadowSplitData, the draw settings, CullResults,
// the context) are
// checked whenever the engine assembly has loaded: each managed size must
// equal the native one.
// Main thread.

#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CommandBuffer.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/ScriptableCulling.h"
#include "Runtime/Cameras/ScriptableRenderContext.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
using Bindings::GetRef;
using Bindings::ReadStruct;
using Bindings::WriteStruct;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOf;
using ObjectBindingSupport::RegisterBindings;

// The script-side culling result: the two arrays and the handle of the
// native result (0 for none).
struct ScriptCullResults
{
    // The field order and sizes mirror the managed struct, since the script's own storage is
    // written through this type. CullResults_Internal_Cull fills both arrays on every successful
    // call, with empty ones when nothing is visible.
    MonoArray* visibleLights;
    MonoArray* visibleReflectionProbes;
    // The number returned by AddCullResults. The script passes it back to the other CullResults
    // calls, where CullResultsOrRaise looks it up again; it is not to be used as a pointer.
    intptr_t cullResults;
};

// Used for finding managed classes and checking their layouts. The registration functions below
// spell the namespace out in full, so a rename has to change both.
constexpr const char* kNamespace = "OrvexEngine.Experimental.Rendering";

// Returns null when the handle names no live context. Every caller tests for that and stops, so
// none depends on the raise itself leaving the function.
ScriptableRenderContext* ContextOrRaise(intptr_t handle)
{
    ScriptableRenderContext* context = ScriptableRenderContext::FromScriptHandle(handle);
    if (context == nullptr)
        Scripting::RaiseInvalidOperationException(
            "The ScriptableRenderContext is not valid: it is used outside the render pipeline call that made it");
    return context;
}

// The context a script's ScriptableRenderContext value (its first word)
// names; the struct's address comes from the runtime, never null.
ScriptableRenderContext* ContextOrRaise(const intptr_t* self)
{
    // A null address is treated as handle 0 and goes through the same lookup, so there is one
    // failure path for both.
    return ContextOrRaise(self != nullptr ? *self : 0);
}

// Takes only the result's handle, without its context, because FindCullResults searches the live
// contexts itself. Callers must test for null here too.
CullResults* CullResultsOrRaise(intptr_t handle)
{
    CullResults* results = ScriptableRenderContext::FindCullResults(handle);
    if (results == nullptr)
        Scripting::RaiseInvalidOperationException(
            "The CullResults are not valid: they are used outside the render pipeline call that made them");
    return results;
}

// --- ScriptableRenderContext ---------------------------------------------------

void Context_Submit(const intptr_t* self)
{
    // All recorder calls follow this pattern: resolve the context first and do nothing more
    // without one.
    if (ScriptableRenderContext* context = ContextOrRaise(self))
        context->Submit();
}

// The context holds one more reference on the buffer until its steps are
// gone, so a script may release its own at once.
void Context_ExecuteCommandBuffer(const intptr_t* self, MonoObject* buffer)
{
    ScriptableRenderContext* context = ContextOrRaise(self);
    if (context == nullptr)
        return;
    // The buffer is looked at only after the context has been accepted. With both arguments bad,
    // the script therefore gets the InvalidOperationException and not the NullReferenceException.
    if (CommandBuffer* native = Bindings::GetOwnedRef<CommandBuffer>(buffer))
        context->ExecuteCommandBuffer(*native);
}

// One body for SetupCameraProperties and DrawSkybox, which differ only in the member function that
// records the step.
template<void (ScriptableRenderContext::*Record)(int32_t)>
void Context_CameraCommand(const intptr_t* self, MonoObject* camera)
{
    ScriptableRenderContext* context = ContextOrRaise(self);
    if (context == nullptr)
        return;
    // The context is given the camera's instance id, not its address, so a camera destroyed
    // between recording and submit leaves no dangling pointer in the step.
    if (Camera* native = ObjectBindingSupport::NativeObjectOrRaise<Camera>(camera))
        (context->*Record)(native->GetInstanceID());
}

// The settings are copied as recorded; the culling results' handle in them
// is looked up when the context is submitted.
void Context_DrawRenderers(const intptr_t* self, const DrawRendererSettings* settings)
{
    ScriptableRenderContext* context = ContextOrRaise(self);
    if (context == nullptr)
        return;
    // The script's struct is read once into a local. The context receives the address of that
    // local, which is gone after this call, so DrawRenderers has to take its copy before
    // returning.
    const DrawRendererSettings copy = ReadStruct(settings);
    context->DrawRenderers(&copy);
}

void Context_DrawShadows(const intptr_t* self, const DrawShadowsSettings* settings)
{
    ScriptableRenderContext* context = ContextOrRaise(self);
    if (context == nullptr)
        return;
    // Same rule as in Context_DrawRenderers: the pointer handed on is valid only during the call.
    const DrawShadowsSettings copy = ReadStruct(settings);
    context->DrawShadows(&copy);
}

void DrawRendererSettings_InitializeSortSettings(MonoObject* camera, DrawRendererSortSettings* out)
{
    // Without a native camera the function leaves out untouched.
    Camera* native = ObjectBindingSupport::NativeObjectOrRaise<Camera>(camera);
    if (native == nullptr)
        return;
    // The settings are built in a native local and written out in one piece, so the script's
    // struct is never seen half filled.
    DrawRendererSortSettings sorting;
    InitializeSortSettings(*native, sorting);
    WriteStruct(sorting, out);
}

int32_t ShaderPassName_Init(MonoString* name)
{
    // Interning maps equal names to the same number, so passes can then be matched by comparing
    // integers. The temporary UTF-8 string lives until the end of the full expression, which keeps
    // c_str() valid for the whole Intern call.
    return ShaderTag::Intern(Scripting::StringToUTF8(name).c_str());
}

// --- CullResults ---------------------------------------------------------------

bool CullResults_GetCullingParameters(MonoObject* camera, ScriptCullingParameters* out)
{
    Camera* native = ObjectBindingSupport::NativeObjectOrRaise<Camera>(camera);
    if (native == nullptr)
        return false;
    // Out is an input as well: the script's current values are loaded first, so any field that
    // GetCullingParameters does not set goes back unchanged.
    ScriptCullingParameters parameters = ReadStruct(out);
    // On failure the local copy is dropped and the script's struct stays exactly as it was.
    if (!GetCullingParameters(*native, parameters))
        return false;
    WriteStruct(parameters, out);
    return true;
}

// Null results give an array of length 0, not a null array, so a script can loop over it without a
// test.
MonoArray* MakeVisibleLights(const CullResults* results)
{
    MonoClass* klass = Scripting::FindClass("OrvexEngine.dll", kNamespace, "VisibleLight");
    const int32_t count = results != nullptr ? GetVisibleLightCount(*results) : 0;
    MonoArray* array = Scripting::NewArray(klass, uintptr_t(count));
    // Elements are written straight into the array's storage with the native struct size as the
    // stride. This is correct only while the managed VisibleLight has that same size, which
    // CheckSharedLayouts verifies.
    for (int32_t i = 0; i < count; ++i)
        WriteStruct(GetVisibleLight(*results, i), reinterpret_cast<ScriptVisibleLight*>(Scripting::GetArrayElementPtr(
                                                      array, uintptr_t(i), int(sizeof(ScriptVisibleLight)))));
    return array;
}

MonoArray* MakeVisibleReflectionProbes(CullResults* results, int32_t sortOptions)
{
    MonoClass* klass = Scripting::FindClass("OrvexEngine.dll", kNamespace, "VisibleReflectionProbe");
    const int32_t count = results != nullptr ? GetVisibleReflectionProbeCount(*results) : 0;
    MonoArray* array = Scripting::NewArray(klass, uintptr_t(count));
    // Must come before the sort: a null results always ends here with count 0, and the code below
    // dereferences it.
    if (count == 0)
        return array;
    // The sort fills a list of indices, one per probe, and does not move the probes themselves.
    // With three probes and an order of 2, 0, 1, element 0 of the script's array receives native
    // probe 2.
    std::vector<int32_t> order(static_cast<size_t>(count));
    SortVisibleReflectionProbes(*results, sortOptions, order.data());
    for (int32_t i = 0; i < count; ++i)
        WriteStruct(GetVisibleReflectionProbe(*results, order[size_t(i)]),
                    reinterpret_cast<ScriptVisibleReflectionProbe*>(
                        Scripting::GetArrayElementPtr(array, uintptr_t(i), int(sizeof(ScriptVisibleReflectionProbe)))));
    return array;
}

// Culls, copies the visible lights and probes into new managed arrays, and registers the native
// result with the context so that later calls can find it by handle. With a dead context nothing
// is culled and out is not written.
void CullResults_Internal_Cull(const ScriptCullingParameters* parameters, intptr_t handle, ScriptCullResults* out)
{
    ScriptableRenderContext* context = ContextOrRaise(handle);
    if (context == nullptr)
        return;
    // The copy serves both the cull and the probe sorting below, so the two work from the same
    // values.
    const ScriptCullingParameters copy = ReadStruct(parameters);
    CullResults* results = CullFromScript(copy);
    // Both arrays are complete before anything is stored in out. Null results are accepted by both
    // helpers, which then return empty arrays.
    MonoArray* lights = MakeVisibleLights(results);
    MonoArray* probes = MakeVisibleReflectionProbes(results, copy.reflectionProbeSortOptions);
    // The two array references are stored through the runtime's helper because a plain assignment
    // would bypass the garbage collector's bookkeeping for reference writes. The handle below is
    // an ordinary number and needs no such care.
    Scripting::StoreManagedReference(reinterpret_cast<MonoObject**>(&out->visibleLights),
                                     reinterpret_cast<MonoObject*>(lights));
    Scripting::StoreManagedReference(reinterpret_cast<MonoObject**>(&out->visibleReflectionProbes),
                                     reinterpret_cast<MonoObject*>(probes));
    // Until this line the result is known only to this function. Afterwards CullResultsOrRaise can
    // find it for as long as the context holds it.
    out->cullResults = context->AddCullResults(results);
}

int32_t CullResults_GetLightIndicesCount(intptr_t handle)
{
    CullResults* results = CullResultsOrRaise(handle);
    // 0 stands both for a result without light indices and for a handle that names no live result;
    // only the second raises.
    return results != nullptr ? GetLightIndicesCount(*results) : 0;
}

void CullResults_FillLightIndices(intptr_t handle, MonoObject* buffer)
{
    // The compute buffer is resolved only once the handle has been accepted.
    if (CullResults* results = CullResultsOrRaise(handle))
        FillLightIndices(*results, static_cast<ComputeBuffer*>(Bindings::GetNativePointer(buffer)));
}

bool CullResults_GetShadowCasterBounds(intptr_t handle, int32_t lightIndex, AABB* out)
{
    CullResults* results = CullResultsOrRaise(handle);
    // Starts as an empty box at the origin, because out is written below whether or not bounds are
    // found. A script that ignores a false return reads zeros.
    AABB bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    // The order of the test matters: the results pointer is dereferenced only when it is not null.
    const bool found = results != nullptr && GetShadowCasterBounds(*results, lightIndex, bounds);
    WriteStruct(bounds, out);
    return found;
}

// Runs one shadow routine on a live result and writes its three outputs.
template<class Routine>
bool ShadowOutputs(intptr_t handle, Matrix4x4f* view, Matrix4x4f* projection, ShadowSplitData* split, Routine routine)
{
    CullResults* results = CullResultsOrRaise(handle);
    Matrix4x4f viewMatrix, projectionMatrix;
    ShadowSplitData splitData;
    // Set before the routine runs, so the sphere has a fixed value even if the routine fails or
    // leaves it alone.
    splitData.cullingSphere = Vector4f(0.0f, 0.0f, 0.0f, -std::numeric_limits<float>::infinity());
    // The routine is skipped for a dead handle, but the three writes below still happen. The
    // outputs are therefore meaningful only when this returns true.
    const bool done = results != nullptr && routine(*results, viewMatrix, projectionMatrix, splitData);
    WriteStruct(viewMatrix, view);
    WriteStruct(projectionMatrix, projection);
    WriteStruct(splitData, split);
    return done;
}

bool CullResults_ComputeSpotShadowMatricesAndCullingPrimitives(intptr_t handle, int32_t lightIndex, Matrix4x4f* view,
                                                               Matrix4x4f* projection, ShadowSplitData* split)
{
    // The lambda captures lightIndex by reference. That holds because ShadowOutputs runs it before
    // returning and does not keep it.
    return ShadowOutputs(handle, view, projection, split,
                         [&](CullResults& r, Matrix4x4f& v, Matrix4x4f& p, ShadowSplitData& s)
                         { return ComputeSpotShadowMatricesAndCullingPrimitives(r, lightIndex, v, p, s); });
}

bool CullResults_ComputePointShadowMatricesAndCullingPrimitives(intptr_t handle, int32_t lightIndex, int32_t face,
                                                                float fieldOfViewBias, Matrix4x4f* view,
                                                                Matrix4x4f* projection, ShadowSplitData* split)
{
    // Only the routine's own arguments, here the face and the field of view bias, are captured;
    // ShadowOutputs supplies the result and the three outputs.
    return ShadowOutputs(
        handle, view, projection, split,
        [&](CullResults& r, Matrix4x4f& v, Matrix4x4f& p, ShadowSplitData& s)
        { return ComputePointShadowMatricesAndCullingPrimitives(r, lightIndex, face, fieldOfViewBias, v, p, s); });
}

bool CullResults_ComputeDirectionalShadowMatricesAndCullingPrimitives(intptr_t handle, int32_t lightIndex,
                                                                      int32_t cascadeIndex, int32_t cascadeCount,
                                                                      const Vector3f* ratios, int32_t resolution,
                                                                      float nearPlaneOffset, Matrix4x4f* view,
                                                                      Matrix4x4f* projection, ShadowSplitData* split)
{
    // The ratios arrive by pointer and are copied first, so the lambda works with a native value.
    // This read happens before the handle is checked, so the pointer must be valid even when the
    // handle is stale.
    const Vector3f cascadeRatios = ReadStruct(ratios);
    return ShadowOutputs(handle, view, projection, split,
                         [&](CullResults& r, Matrix4x4f& v, Matrix4x4f& p, ShadowSplitData& s)
                         {
                             return ComputeDirectionalShadowMatricesAndCullingPrimitives(
                                 r, lightIndex, cascadeIndex, cascadeCount, cascadeRatios, resolution, nearPlaneOffset,
                                 v, p, s);
                         });
}

// VisibleLight.GetLightObject, VisibleReflectionProbe.GetReflectionProbeObject
// and GetTextureObject: the loaded object of an instance id, or null; an
// object that is not loaded is never loaded for this.
MonoObject* ObjectFromInstanceID(int32_t instanceID)
{
    // Id 0 means no object and skips the lookup. The same function serves all three managed
    // methods, since each passes just an id and no self.
    return instanceID != 0 ? Scripting::ScriptingWrapperFor(FindObjectInInstanceIDMap(instanceID)) : nullptr;
}

// The managed records' sizes against the native ones: a managed layout that
// drifted would be read and written past its end.
void CheckSharedLayouts()
{
    // Each managed class name is paired with the size of its native counterpart. CullResults, for
    // example, is two array references and a handle, 24 bytes with 64-bit pointers. Only total
    // sizes are given, so two swapped fields of equal size would not be noticed.
    // ScriptableRenderContext must stay one word, because ContextOrRaise reads only that word.
    const Bindings::ManagedLayout layouts[] = {
        {"CullingParameters", int32_t(sizeof(ScriptCullingParameters))},
        {"VisibleLight", int32_t(sizeof(ScriptVisibleLight))},
        {"VisibleReflectionProbe", int32_t(sizeof(ScriptVisibleReflectionProbe))},
        {"ShadowSplitData", int32_t(sizeof(ShadowSplitData))},
        {"DrawRendererSortSettings", int32_t(sizeof(DrawRendererSortSettings))},
        {"DrawRendererSettings", int32_t(sizeof(DrawRendererSettings))},
        {"DrawShadowsSettings", int32_t(sizeof(DrawShadowsSettings))},
        {"CullResults", int32_t(sizeof(ScriptCullResults))},
        {"ScriptableRenderContext", int32_t(sizeof(intptr_t))},
    };
    Bindings::CheckManagedLayouts(kNamespace, layouts, std::size(layouts));
}

// RegisterClassCache takes two callbacks. CheckSharedLayouts keeps nothing between calls, so the
// second has no work to do.
void NoLayoutCache() {}

void RegisterScriptableRenderContextBindings()
{
    // Checked each time the engine assembly has loaded.
    Scripting::RegisterClassCache(&CheckSharedLayouts, &NoLayoutCache);
    using C = ScriptableRenderContext;
    // Both camera entries come from the same template and differ only in the recorder passed to
    // it.
    const BindingEntry entries[] = {
        {"Submit", BindingFunction(&Context_Submit)},
        {"DrawRenderers", BindingFunction(&Context_DrawRenderers)},
        {"DrawShadows", BindingFunction(&Context_DrawShadows)},
        {"ExecuteCommandBuffer", BindingFunction(&Context_ExecuteCommandBuffer)},
        {"SetupCameraProperties", BindingFunction(&Context_CameraCommand<&C::SetupCameraProperties>)},
        {"DrawSkybox", BindingFunction(&Context_CameraCommand<&C::DrawSkybox>)},
    };
    RegisterBindings("OrvexEngine.Experimental.Rendering.ScriptableRenderContext", entries);
    // DrawRendererSettings and ShaderPassName have no registration object of their own; they are
    // registered here together with the context.
    const BindingEntry drawSettings[] = {
        {"InitializeSortSettings", BindingFunction(&DrawRendererSettings_InitializeSortSettings)},
    };
    RegisterBindings("OrvexEngine.Experimental.Rendering.DrawRendererSettings", drawSettings);
    const BindingEntry passName[] = {{"Init", BindingFunction(&ShaderPassName_Init)}};
    RegisterBindings("OrvexEngine.Experimental.Rendering.ShaderPassName", passName);
}

void RegisterVisibleLightBindings()
{
    // ObjectFromInstanceID is registered under a different name for each class that uses it, so a
    // change to it affects lights and probes alike.
    const BindingEntry entries[] = {{"GetLightObject", BindingFunction(&ObjectFromInstanceID)}};
    RegisterBindings("OrvexEngine.Experimental.Rendering.VisibleLight", entries);
}

void RegisterVisibleReflectionProbeBindings()
{
    // Two names share one function: the caller chooses which id to pass, the probe's or the
    // texture's.
    const BindingEntry entries[] = {
        {"GetReflectionProbeObject", BindingFunction(&ObjectFromInstanceID)},
        {"GetTextureObject", BindingFunction(&ObjectFromInstanceID)},
    };
    RegisterBindings("OrvexEngine.Experimental.Rendering.VisibleReflectionProbe", entries);
}

void RegisterCullResultsBindings()
{
    // The names must match the managed declarations letter for letter, so the INTERNAL_CALL_
    // prefix and the _Internal suffix are part of the key and not decoration.
    const BindingEntry entries[] = {
        {"GetCullingParameters_Internal", BindingFunction(&CullResults_GetCullingParameters)},
        {"INTERNAL_CALL_Internal_Cull", BindingFunction(&CullResults_Internal_Cull)},
        {"GetLightIndicesCount", BindingFunction(&CullResults_GetLightIndicesCount)},
        {"FillLightIndices", BindingFunction(&CullResults_FillLightIndices)},
        {"GetShadowCasterBounds", BindingFunction(&CullResults_GetShadowCasterBounds)},
        {"ComputeSpotShadowMatricesAndCullingPrimitives",
         BindingFunction(&CullResults_ComputeSpotShadowMatricesAndCullingPrimitives)},
        {"ComputePointShadowMatricesAndCullingPrimitives",
         BindingFunction(&CullResults_ComputePointShadowMatricesAndCullingPrimitives)},
        {"INTERNAL_CALL_ComputeDirectionalShadowMatricesAndCullingPrimitives",
         BindingFunction(&CullResults_ComputeDirectionalShadowMatricesAndCullingPrimitives)},
    };
    RegisterBindings("OrvexEngine.Experimental.Rendering.CullResults", entries);
}

// This and the three objects after it use the same group, so the whole render loop interface
// belongs together. Each passes its own registration function; a new class needs either another
// such object or a place in an existing function.
const CoreInternalCallRegistration s_Context(kCallsScriptableRenderLoop, RegisterScriptableRenderContextBindings,
                                             "Experimental.Rendering.ScriptableRenderContext");
const CoreInternalCallRegistration s_VisibleLight(kCallsScriptableRenderLoop, RegisterVisibleLightBindings,
                                                  "Experimental.Rendering.VisibleLight");
const CoreInternalCallRegistration s_VisibleProbe(kCallsScriptableRenderLoop, RegisterVisibleReflectionProbeBindings,
                                                  "Experimental.Rendering.VisibleReflectionProbe");
const CoreInternalCallRegistration s_CullResults(kCallsScriptableRenderLoop, RegisterCullResultsBindings,
                                                 "Experimental.Rendering.CullResults");
} // namespace
