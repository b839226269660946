// The internal calls of OrvexEngine.Renderer (group kCallsGraphics):
// enabled (through the scene membership rule), isVisible, the two lightmap
// indices (-1 for none; a value outside -1..65535 is logged and stores none),
// shadowCastingMode (masked to 2 bits), receiveShadows, sortingLayerID,
// sortingOrder (kept in 16 bits), sortingLayerName (an unknown name selects
// the default layer), the enclosing sorting group's id and the rank there,
// isPartOfStaticBatch, the two probe usages (2 bits), bounds (those of the
// game object's first renderer, brought up to date first; all zero without
// extent), the rendering transform's two matrices, the two lightmap
// scale-offsets (the baked one of a statically batched renderer with a
// warning), motionVectorGenerationMode (2 bits), the probe anchor, the
// light probe proxy volume and the static batch root (references written
// directly), staticBatchIndex and SetStaticBatchInfo (16 bits each), the
// shared materials and the renderer's own copies of them (material,
// materials), the property block (set from a script block, null clearing
// it; read into one), and the reflection probes that light it, into a
// script's list; and OrvexEngine.RendererExtensions, whose material update
// goes to the realtime GI manager (nothing without one). Calls on a wrapper
// without a native renderer raise NullReferenceException. Main thread.

#include <algorithm>
#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/ManagedValueLists.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/GIModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
using Bindings::GetRef;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

// A getter of the renderer's value, the default without a native renderer.
template<class Value, Value (*Read)(const Renderer&)>
Value RendererValue(MonoObject* self)
{
    // GetRef raises the exception for a wrapper without a native renderer and still returns, so
    // the null test below is what keeps Read from touching a missing object.
    const Renderer* renderer = GetRef<Renderer>(self);
    // Value() is zero or false for the types used here. The script does not get to use it, since
    // the exception is already raised by then.
    return renderer != nullptr ? Read(*renderer) : Value();
}

// Read and Write are template arguments rather than call arguments, so each instantiation is a
// plain function of (self, value) whose address can go into the binding table. A new scalar
// property needs a small Read or Write function and a table entry, with no null handling of its
// own.
template<class Value, void (*Write)(Renderer&, Value)>
void SetRendererValue(MonoObject* self, Value value)
{
    // Without a native renderer the value is dropped; GetRef has raised by then.
    if (Renderer* renderer = GetRef<Renderer>(self))
        Write(*renderer, value);
}

// These small functions give the renderer's members the exact shape that RendererValue and
// SetRendererValue take: a reference in, and a bool or int32_t in or out. Conversions between
// native unsigned or narrow types and the script's int32_t belong here.
bool ReadEnabled(const Renderer& r) { return r.GetEnabled(); }
void WriteEnabled(Renderer& r, bool on) { r.SetEnabled(on); }
bool ReadVisible(const Renderer& r) { return r.IsVisibleInScene(); }
// The last argument picks the lightmap: 0 is the baked one, 1 the realtime one.
int32_t ReadLightmapIndex(const Renderer& r) { return r.GetLightmapIndex(0); }
// The setter takes the index first and the selector second. Both are integers, so swapping them
// would compile and write the wrong lightmap.
void WriteLightmapIndex(Renderer& r, int32_t index) { r.SetLightmapIndex(index, 0); }
int32_t ReadRealtimeLightmapIndex(const Renderer& r) { return r.GetLightmapIndex(1); }
void WriteRealtimeLightmapIndex(Renderer& r, int32_t index) { r.SetLightmapIndex(index, 1); }
int32_t ReadShadowCastingMode(const Renderer& r) { return int32_t(r.GetRecord().GetShadowCastingMode()); }
// The cast keeps the bit pattern and the mask then takes the low two bits: 5 is stored as 1
// (binary 101 to 01), and -1 as 3. No exception is raised for such values.
void WriteShadowCastingMode(Renderer& r, int32_t mode) { r.SetShadowCastingMode(uint32_t(mode)); }
bool ReadReceiveShadows(const Renderer& r) { return r.GetRecord().GetReceiveShadows(); }
// Writes into the record itself, as the two probe usages below do, whereas the shadow casting mode
// goes through a setter of the renderer. Work added to the renderer's setters would therefore not
// run for these three.
void WriteReceiveShadows(Renderer& r, bool on) { r.GetRecord().SetReceiveShadows(on); }
// The id is unsigned natively and signed in scripts. The casts here and in the setter keep all 32
// bits, so an id of 0xFFFFFFFF reads as -1 and writing -1 back selects the same layer.
int32_t ReadSortingLayerID(const Renderer& r) { return int32_t(r.GetSortingLayerID()); }
void WriteSortingLayerID(Renderer& r, int32_t id) { r.SetSortingLayerID(uint32_t(id)); }
int32_t ReadSortingOrder(const Renderer& r) { return r.GetSettings().sortingOrder; }
// Narrowing keeps the low 16 bits, so orders from -32768 to 32767 survive unchanged, while 40000
// becomes 40000 - 65536 = -25536 and sorts before 0.
void WriteSortingOrder(Renderer& r, int32_t order) { r.SetSortingOrder(int16_t(order)); }
bool ReadPartOfStaticBatch(const Renderer& r) { return r.IsPartOfStaticBatch(); }
int32_t ReadSortingGroupID(const Renderer& r) { return int32_t(r.GetSortingGroupID()); }
int32_t ReadSortingGroupOrder(const Renderer& r) { return int32_t(r.GetSortingGroupOrder()); }
int32_t ReadLightProbeUsage(const Renderer& r) { return int32_t(r.GetRecord().GetLightProbeUsage()); }
void WriteLightProbeUsage(Renderer& r, int32_t usage) { r.GetRecord().SetLightProbeUsage(uint32_t(usage)); }
int32_t ReadReflectionProbeUsage(const Renderer& r) { return int32_t(r.GetRecord().GetReflectionProbeUsage()); }
void WriteReflectionProbeUsage(Renderer& r, int32_t usage) { r.GetRecord().SetReflectionProbeUsage(uint32_t(usage)); }

// Get is a pointer to a const member function, so one body serves both matrices. The result goes
// out through a pointer because a matrix is too large for the scalar getter's return path. When
// there is no native renderer, out is left as the caller passed it.
template<Matrix4x4f (Renderer::*Get)() const>
void Renderer_GetMatrix(MonoObject* self, Matrix4x4f* out)
{
    if (const Renderer* renderer = GetRef<Renderer>(self))
        Bindings::WriteStruct((renderer->*Get)(), out);
}

// The world box of the first renderer of the renderer's game object (the
// renderer itself without one), all zero for a box without extent.
AABB WorldBoundsOf(Renderer& renderer)
{
    // The box belongs to the game object rather than to the renderer asked: with two renderers on
    // one object, both answer the box of the one the component query finds first.
    const GameObject* gameObject = renderer.GetGameObjectPtr();
    Component* first = gameObject != nullptr ? gameObject->QueryComponentByType(Renderer::GetTypeStatic()) : nullptr;
    // The cast down from Component is valid because the query asked for the Renderer type.
    Renderer& source = first != nullptr ? *static_cast<Renderer*>(first) : renderer;
    // Must come before the box is read; otherwise a transform moved since the last update would
    // still give the old world box. It changes the renderer, which is why the parameter is not
    // const.
    source.UpdateTransformInfoNow();
    const AABB bounds = source.GetWorldAABB();
    // All three extents have to be exactly zero. A flat box with extents (5, 0, 5) is returned as
    // it is, while a point at (3, 0, 0) without extent loses its centre too and comes back as all
    // zeros.
    if (bounds.m_Extent.x == 0.0f && bounds.m_Extent.y == 0.0f && bounds.m_Extent.z == 0.0f)
        return AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    return bounds;
}

// Shares WorldBoundsOf with the reflection probe search further down, so a script sees the same
// box that the probes are chosen by.
void Renderer_INTERNAL_get_bounds(MonoObject* self, AABB* out)
{
    if (Renderer* renderer = GetRef<Renderer>(self))
        Bindings::WriteStruct(WorldBoundsOf(*renderer), out);
}

MonoString* Renderer_get_sortingLayerName(MonoObject* self)
{
    const Renderer* renderer = GetRef<Renderer>(self);
    // The null string accompanies the raised exception; it does not stand for an unnamed layer.
    return renderer != nullptr ? Bindings::NewString(renderer->GetSortingLayerName()) : nullptr;
}

void Renderer_set_sortingLayerName(MonoObject* self, MonoString* name)
{
    // The StringArgument temporary lives until the end of the full statement, so the text it hands
    // out stays valid for the whole setter call. Keeping the result of Get() in a variable past
    // this statement would leave it dangling.
    if (Renderer* renderer = GetRef<Renderer>(self))
        renderer->SetSortingLayerName(Bindings::StringArgument(name).Get());
}

// --- Materials: wrappers of the list's entries; an argument of another
// class stores an empty slot.

Material* MaterialArgument(MonoObject* wrapper)
{
    // Uses the plain pointer lookup instead of GetRef, because here a missing material is a legal
    // value meaning an empty slot and not a misuse to raise for.
    Object* object = static_cast<Object*>(Bindings::GetNativePointer(wrapper));
    // The native pointer carries no type information, so the class is tested before the cast.
    // Classes derived from Material pass as well.
    return object != nullptr && object->IsDerivedFrom(Material::GetTypeStatic()) ? static_cast<Material*>(object)
                                                                                  : nullptr;
}

// A Material[] of the entries `Entry` answers for every slot.
template<Material* (*Entry)(Renderer&, int32_t)>
MonoArray* MaterialArray(Renderer& renderer)
{
    // The count is read once, and it sizes both the array and the loop, so the two agree.
    const int32_t count = renderer.GetMaterialCount();
    // The element class is looked up from the native Material type, which makes the result a
    // Material[] on the script side rather than an array of plain objects.
    MonoArray* array = Scripting::NewArray(Scripting::ManagedClassForType(&Material::GetTypeStatic()), uintptr_t(count));
    if (array == nullptr)
        return nullptr;
    // The array has one element per slot, in slot order. An empty slot takes an element too, so an
    // index in the script's array is the renderer's slot index.
    for (int32_t index = 0; index < count; ++index)
        Scripting::SetArrayElementObject(array, uintptr_t(index),
                                         Scripting::ScriptingWrapperFor(Entry(renderer, index)));
    return array;
}

// Does no range check: index has to be from 0 to the material count minus 1. MaterialArray's loop
// keeps to that, and Renderer_get_sharedMaterial tests the count first.
Material* SharedEntry(Renderer& renderer, int32_t index)
{
    return renderer.GetSettings().materials[uint32_t(index)].Resolve();
}
// Has the same signature as SharedEntry, so MaterialArray can take either. The difference is that
// this one may change the renderer, which then holds its own copy in the slot.
Material* InstanceEntry(Renderer& renderer, int32_t index) { return renderer.InstantiateMaterial(index, false); }

MonoObject* Renderer_get_sharedMaterial(MonoObject* self)
{
    Renderer* renderer = GetRef<Renderer>(self);
    // The count test protects SharedEntry's unchecked indexing. A renderer with no slots answers
    // null without an exception.
    return renderer != nullptr && renderer->GetMaterialCount() > 0
               ? Scripting::ScriptingWrapperFor(SharedEntry(*renderer, 0))
               : nullptr;
}

// sharedMaterial and material: slot 0, the list holding at least one entry.
void Renderer_set_sharedMaterial(MonoObject* self, MonoObject* material)
{
    Renderer* renderer = GetRef<Renderer>(self);
    if (renderer == nullptr)
        return;
    // Grows an empty list to one slot so that slot 0 exists before it is written. A longer list
    // keeps its length: with 0 slots the count becomes 1, with 3 it stays 3 and slots 1 and 2 are
    // untouched.
    renderer->SetMaterialCount(std::max(renderer->GetMaterialCount(), 1));
    renderer->SetMaterial(0, MaterialArgument(material));
}

// Answers the materials as assigned and makes no copies, so a script that edits one of them
// affects whatever else uses the same material.
MonoArray* Renderer_get_sharedMaterials(MonoObject* self)
{
    Renderer* renderer = GetRef<Renderer>(self);
    return renderer != nullptr ? MaterialArray<SharedEntry>(*renderer) : nullptr;
}

// sharedMaterials and materials: the list takes the array's length and
// entries (a null array raises).
void Renderer_set_sharedMaterials(MonoObject* self, MonoArray* materials)
{
    // The renderer is checked before the array, so when both are missing the script gets the
    // exception about the renderer.
    Renderer* renderer = GetRef<Renderer>(self);
    if (renderer == nullptr)
        return;
    // A null array is an error, unlike an array of length 0, which sets the count to 0 and so
    // empties the list.
    if (materials == nullptr)
    {
        Scripting::RaiseNullExceptionFormatted("material array is null");
        return;
    }
    const uintptr_t length = Scripting::GetArrayLength(materials);
    // The clamp keeps a length above INT32_MAX from turning negative in the cast. Setting the
    // count first gives the loop below its slots: going from three materials to an array of two
    // leaves a count of 2, and both slots are then written.
    renderer->SetMaterialCount(int32_t(std::min<uintptr_t>(length, INT32_MAX)));
    // Runs to the renderer's own count, so the slots written are the ones it holds. Null elements
    // and elements of another class end as empty slots through MaterialArgument and do not stop
    // the loop.
    for (int32_t index = 0; index < renderer->GetMaterialCount(); ++index)
        renderer->SetMaterial(index, MaterialArgument(Scripting::GetArrayElementObject(materials, uintptr_t(index))));
}

// A getter with a side effect: the renderer may make its own copy of the material for slot 0.
// Edits to the result then stay with this renderer, unlike edits to what get_sharedMaterial
// answers.
MonoObject* Renderer_get_material(MonoObject* self)
{
    Renderer* renderer = GetRef<Renderer>(self);
    return renderer != nullptr ? Scripting::ScriptingWrapperFor(renderer->InstantiateMaterial(0, false)) : nullptr;
}

// Goes through InstantiateMaterial for every slot, so one read can create as many materials as
// there are slots.
MonoArray* Renderer_get_materials(MonoObject* self)
{
    Renderer* renderer = GetRef<Renderer>(self);
    return renderer != nullptr ? MaterialArray<InstanceEntry>(*renderer) : nullptr;
}

// --- Lightmap scale-offsets, motion vectors, probe and batch references and
// static batching.

template<int32_t Which>
void Renderer_GetLightmapScaleOffset(MonoObject* self, Vector4f* out)
{
    // Which is a compile-time constant, 0 for the baked value and 1 for the realtime one, the same
    // numbering as the lightmap indices use. Both branches have the same type, so a single write
    // serves either.
    if (const Renderer* renderer = GetRef<Renderer>(self))
        Bindings::WriteStruct(Which == 0 ? renderer->GetRecord().lightmapScaleOffset
                                         : renderer->GetRecord().realtimeLightmapScaleOffset,
                              out);
}

// The baked one of a statically batched renderer is stored with a warning:
// the batch has the scale and offset in its lightmap UVs already.
template<int32_t Which>
void Renderer_SetLightmapScaleOffset(MonoObject* self, const Vector4f* in)
{
    Renderer* renderer = GetRef<Renderer>(self);
    if (renderer == nullptr)
        return;
    // The instantiation for the realtime value has Which == 1, so it does not reach the batch test
    // and does not warn.
    if (Which == 0 && renderer->IsPartOfStaticBatch())
        ORVEX_REPORT(kLogModeWarning, renderer->GetInstanceID(),
                     "The renderer %s is a part of a static batch. Setting the lightmap scale and offset will not "
                     "affect the rendering. The scale and offset is already burnt into the lightmapping UVs in the "
                     "static batch.",
                     renderer->GetName());
    // Runs after the warning as well, so a later read gives back what the script wrote even though
    // the batch ignores it.
    renderer->SetLightmapScaleOffsetIfChanged(Which, Bindings::ReadStruct(in));
}

int32_t ReadMotionVectors(const Renderer& r) { return int32_t(r.GetRecord().GetMotionVectorMode()); }
void WriteMotionVectors(Renderer& r, int32_t mode) { r.SetMotionVectorGenerationMode(uint32_t(mode)); }
// Read-only from scripts under this name: the table has a getter but no matching setter. The
// batch's submesh range is written separately by Renderer_SetStaticBatchInfo.
int32_t ReadStaticBatchIndex(const Renderer& r) { return r.GetStaticBatchMeshKey(); }

// The reference fields, written directly; an argument of another class
// stores none.
template<class T>
T* ObjectArgument(MonoObject* wrapper)
{
    // Like MaterialArgument, takes the pointer without raising, so assigning null clears the
    // reference. The class test lets derived classes through and has to precede the cast.
    Object* object = static_cast<Object*>(Bindings::GetNativePointer(wrapper));
    return object != nullptr && object->IsDerivedFrom(T::GetTypeStatic()) ? static_cast<T*>(object) : nullptr;
}

// The field is a template argument, and its type PPtr<T> ties T to it: naming the wrong class for
// a field in the table fails to compile instead of storing a reference of the wrong type.
template<class T, PPtr<T> RendererSettings::*Field>
MonoObject* Renderer_GetReference(MonoObject* self)
{
    Renderer* renderer = GetRef<Renderer>(self);
    // The parentheses are needed, because a member call binds tighter than .* and Resolve() would
    // otherwise apply to Field. A reference that resolves to no object goes to ScriptingWrapperFor
    // as null.
    return renderer != nullptr ? Scripting::ScriptingWrapperFor((renderer->GetSettings().*Field).Resolve()) : nullptr;
}

// The assignment goes straight into the settings and no setter of the renderer runs, so code that
// must react to a changed anchor, proxy volume or batch root cannot rely on being called here.
template<class T, PPtr<T> RendererSettings::*Field>
void Renderer_SetReference(MonoObject* self, MonoObject* value)
{
    if (Renderer* renderer = GetRef<Renderer>(self))
        renderer->GetSettings().*Field = PPtr<T>(ObjectArgument<T>(value));
}

// Both numbers keep their low 16 bits: 65535 is the largest that survives, 65536 becomes 0 and -1
// becomes 65535.
void Renderer_SetStaticBatchInfo(MonoObject* self, int32_t firstSubMesh, int32_t subMeshCount)
{
    if (Renderer* renderer = GetRef<Renderer>(self))
        renderer->SetStaticBatchInfo(uint16_t(firstSubMesh), uint16_t(subMeshCount));
}

// --- The property block ---------------------------------------------------------------

void Renderer_SetPropertyBlock(MonoObject* self, MonoObject* block)
{
    Renderer* renderer = GetRef<Renderer>(self);
    if (renderer == nullptr)
        return;
    ShaderPropertySheet* sheet = static_cast<ShaderPropertySheet*>(Bindings::GetNativePointer(block));
    // A null block and a block whose native sheet is gone both take this path, so either removes
    // the renderer's block instead of raising.
    if (sheet == nullptr)
    {
        renderer->ClearPropertyBlock();
        return;
    }
    // The hash is computed on the script's sheet before the renderer takes from it. In the other
    // order the renderer would take over a sheet whose hash may not match its latest values.
    sheet->ComputeHash();
    renderer->SetPropertyBlockFrom(*sheet);
}

void Renderer_GetPropertyBlock(MonoObject* self, MonoObject* dest)
{
    // The destination is checked before the renderer, the reverse of SetPropertyBlock, and null is
    // an error here because there is nowhere to write the result.
    ShaderPropertySheet* sheet =
        static_cast<ShaderPropertySheet*>(Bindings::GetNativePointerOrRaise(dest, "dest property block is null"));
    if (sheet == nullptr)
        return;
    Renderer* renderer = GetRef<Renderer>(self);
    if (renderer == nullptr)
        return;
    // A renderer without a block clears the destination, so a sheet reused across several
    // renderers does not carry over values from the previous one.
    if (const ShaderPropertySheet* block = renderer->GetPropertyBlock())
        sheet->CopyFrom(*block);
    else
        sheet->Clear(true);
}

// --- The reflection probes that light the renderer, into a script's list.

void Renderer_GetClosestReflectionProbesInternal(MonoObject* self, MonoObject* list)
{
    Renderer* renderer = GetRef<Renderer>(self);
    if (renderer == nullptr)
        return;
    // The script supplies the list and this call fills it, so null cannot mean an empty result and
    // is raised under the script's parameter name.
    if (list == nullptr)
    {
        Scripting::RaiseArgumentNullException("result");
        return;
    }
    // Native scratch storage that is released when the function returns; the script's list gets
    // its contents below.
    dynamic_array<ReflectionProbeBlendInfo> found(kMemTempAlloc);
    if (const ReflectionProbes* probes = GetReflectionProbes())
    {
        // The search takes the same box as get_bounds, so it too may come from the game object's
        // first renderer. The anchor and the usage, however, are those of the renderer asked. An
        // anchor that is not set resolves to null and is passed on as such.
        probes->FindClosestProbes(WorldBoundsOf(*renderer), renderer->GetSettings().probeAnchor.Resolve(),
                                  int32_t(renderer->GetRecord().GetReflectionProbeUsage()), found);
    }
    // Also runs when no probe was found or there is no probe manager, with a count of 0, so the
    // list is handled the same way in each case.
    Bindings::FillReflectionProbeBlendList(list, found.data(), uint32_t(found.size()));
}

// Nothing happens, and the renderer is not looked at, without realtime GI.
void RendererExtensions_UpdateGIMaterialsForRenderer(MonoObject* renderer)
{
    // Passes an instance id and not a pointer, with 0 for a null wrapper. GetRef is not used, so
    // this function itself raises nothing for a missing renderer.
    if (GIModuleInterface* gi = GetGIModuleInterface())
        gi->UpdateGIMaterialsForRenderer(renderer != nullptr ? Scripting::GetInstanceIDFromWrapper(renderer) : 0);
}

// Binds each script-side method name to its native function. Functions of different signatures
// share one array, so the compiler does not compare an entry with the script's declaration:
// changing a parameter here means changing the declaration as well. set_material and set_materials
// reuse the shared setters, as the two pairs differ only when read.
void RegisterRendererBindings()
{
    const BindingEntry renderer[] = {
        {"get_enabled", BindingFunction(&RendererValue<bool, ReadEnabled>)},
        {"set_enabled", BindingFunction(&SetRendererValue<bool, WriteEnabled>)},
        {"get_isVisible", BindingFunction(&RendererValue<bool, ReadVisible>)},
        {"get_lightmapIndex", BindingFunction(&RendererValue<int32_t, ReadLightmapIndex>)},
        {"set_lightmapIndex", BindingFunction(&SetRendererValue<int32_t, WriteLightmapIndex>)},
        {"get_realtimeLightmapIndex", BindingFunction(&RendererValue<int32_t, ReadRealtimeLightmapIndex>)},
        {"set_realtimeLightmapIndex", BindingFunction(&SetRendererValue<int32_t, WriteRealtimeLightmapIndex>)},
        {"get_shadowCastingMode", BindingFunction(&RendererValue<int32_t, ReadShadowCastingMode>)},
        {"set_shadowCastingMode", BindingFunction(&SetRendererValue<int32_t, WriteShadowCastingMode>)},
        {"get_receiveShadows", BindingFunction(&RendererValue<bool, ReadReceiveShadows>)},
        {"set_receiveShadows", BindingFunction(&SetRendererValue<bool, WriteReceiveShadows>)},
        {"get_sortingLayerID", BindingFunction(&RendererValue<int32_t, ReadSortingLayerID>)},
        {"set_sortingLayerID", BindingFunction(&SetRendererValue<int32_t, WriteSortingLayerID>)},
        {"get_sortingOrder", BindingFunction(&RendererValue<int32_t, ReadSortingOrder>)},
        {"set_sortingOrder", BindingFunction(&SetRendererValue<int32_t, WriteSortingOrder>)},
        {"get_isPartOfStaticBatch", BindingFunction(&RendererValue<bool, ReadPartOfStaticBatch>)},
        {"get_lightProbeUsage", BindingFunction(&RendererValue<int32_t, ReadLightProbeUsage>)},
        {"set_lightProbeUsage", BindingFunction(&SetRendererValue<int32_t, WriteLightProbeUsage>)},
        {"get_reflectionProbeUsage", BindingFunction(&RendererValue<int32_t, ReadReflectionProbeUsage>)},
        {"set_reflectionProbeUsage", BindingFunction(&SetRendererValue<int32_t, WriteReflectionProbeUsage>)},
        {"get_sortingLayerName", BindingFunction(&Renderer_get_sortingLayerName)},
        {"set_sortingLayerName", BindingFunction(&Renderer_set_sortingLayerName)},
        {"INTERNAL_get_bounds", BindingFunction(&Renderer_INTERNAL_get_bounds)},
        {"INTERNAL_get_localToWorldMatrix", BindingFunction(&Renderer_GetMatrix<&Renderer::GetLocalToWorldMatrix>)},
        {"INTERNAL_get_worldToLocalMatrix", BindingFunction(&Renderer_GetMatrix<&Renderer::GetWorldToLocalMatrix>)},
        {"get_sharedMaterial", BindingFunction(&Renderer_get_sharedMaterial)},
        {"set_sharedMaterial", BindingFunction(&Renderer_set_sharedMaterial)},
        {"get_sharedMaterials", BindingFunction(&Renderer_get_sharedMaterials)},
        {"set_sharedMaterials", BindingFunction(&Renderer_set_sharedMaterials)},
        {"get_material", BindingFunction(&Renderer_get_material)},
        {"set_material", BindingFunction(&Renderer_set_sharedMaterial)},
        {"get_materials", BindingFunction(&Renderer_get_materials)},
        {"set_materials", BindingFunction(&Renderer_set_sharedMaterials)},
        {"INTERNAL_get_lightmapScaleOffset", BindingFunction(&Renderer_GetLightmapScaleOffset<0>)},
        {"INTERNAL_set_lightmapScaleOffset", BindingFunction(&Renderer_SetLightmapScaleOffset<0>)},
        {"INTERNAL_get_realtimeLightmapScaleOffset", BindingFunction(&Renderer_GetLightmapScaleOffset<1>)},
        {"INTERNAL_set_realtimeLightmapScaleOffset", BindingFunction(&Renderer_SetLightmapScaleOffset<1>)},
        {"get_motionVectorGenerationMode", BindingFunction(&RendererValue<int32_t, ReadMotionVectors>)},
        {"set_motionVectorGenerationMode", BindingFunction(&SetRendererValue<int32_t, WriteMotionVectors>)},
        {"get_probeAnchor", BindingFunction(&Renderer_GetReference<Transform, &RendererSettings::probeAnchor>)},
        {"set_probeAnchor", BindingFunction(&Renderer_SetReference<Transform, &RendererSettings::probeAnchor>)},
        {"get_lightProbeProxyVolumeOverride",
         BindingFunction(&Renderer_GetReference<GameObject, &RendererSettings::lightProbeVolumeOverride>)},
        {"set_lightProbeProxyVolumeOverride",
         BindingFunction(&Renderer_SetReference<GameObject, &RendererSettings::lightProbeVolumeOverride>)},
        {"get_staticBatchRootTransform",
         BindingFunction(&Renderer_GetReference<Transform, &RendererSettings::staticBatchRoot>)},
        {"set_staticBatchRootTransform",
         BindingFunction(&Renderer_SetReference<Transform, &RendererSettings::staticBatchRoot>)},
        {"get_staticBatchIndex", BindingFunction(&RendererValue<int32_t, ReadStaticBatchIndex>)},
        {"SetStaticBatchInfo", BindingFunction(&Renderer_SetStaticBatchInfo)},
        {"SetPropertyBlock", BindingFunction(&Renderer_SetPropertyBlock)},
        {"GetPropertyBlock", BindingFunction(&Renderer_GetPropertyBlock)},
        {"get_sortingGroupID", BindingFunction(&RendererValue<int32_t, ReadSortingGroupID>)},
        {"get_sortingGroupOrder", BindingFunction(&RendererValue<int32_t, ReadSortingGroupOrder>)},
        {"GetClosestReflectionProbesInternal", BindingFunction(&Renderer_GetClosestReflectionProbesInternal)},
    };
    RegisterBindings("OrvexEngine.Renderer", renderer);
}

// A separate table because names are registered per script class, and this call belongs to a
// different class from the ones above.
void RegisterRendererExtensionsBindings()
{
    const BindingEntry extensions[] = {
        {"UpdateGIMaterialsForRenderer", BindingFunction(&RendererExtensions_UpdateGIMaterialsForRenderer)},
    };
    RegisterBindings("OrvexEngine.RendererExtensions", extensions);
}

// Constructing this object during static initialization hands over the register function; nothing
// else here refers to it, so removing the object would leave the class's calls unbound.
const CoreInternalCallRegistration s_Renderer(kCallsGraphics, RegisterRendererBindings, "Renderer");
const CoreInternalCallRegistration s_RendererExtensions(kCallsGraphics, RegisterRendererExtensionsBindings,
                                                        "RendererExtensions");
} // namespace
