// The internal calls of OrvexEngine.ParticleSystemRenderer: its presentation
// settings as stored (render and sort modes keep the low 16 bits; another
// render mode has the vertex layout built again, as a read does), the four
// mesh slots (set_mesh refreshes the mesh cache, SetMeshes only stores the
// references), the trail material in material slot 1 and the active vertex
// stream list (set and read through a List of stream ids, 32-bit values;
// ids are stored by their low byte, at most 39, and an empty list stores
// the position alone). A missing renderer, or a null list, raises
// NullReferenceException without a message. No call waits for the particle
// update job: its geometry job reads its own snapshot of the settings.
// Main thread.

#include "Bindings/ParticleSystemRendererBindings.h"

#include <algorithm>

#include "Bindings/BindingHelpers.h"
#include "Bindings/ManagedValueLists.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Particles/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Shaders/Material.h"

// The calls keep their script names; their own namespace keeps them apart
// from the legacy renderer's calls of the same names when sources are joined.
namespace ParticleSystemRendererCalls
{
namespace
{
using Data = ParticleRendererData;

ParticleSystemRenderer* RendererOf(MonoObject* self)
{
    return Bindings::GetRef<ParticleSystemRenderer>(self);
}

// The instance id behind a wrapper; 0 for null or a destroyed object.
int32_t InstanceIDOf(MonoObject* wrapper)
{
    return Scripting::GetInstanceIDFromWrapper(wrapper);
}

// The wrapper of the object with the id (loaded when needed) when it is a
// T; null otherwise, so that a stored reference to another kind of object
// never reaches a script as a T.
template<class T>
MonoObject* WrapperOf(int32_t id)
{
    MonoObject* wrapper = id != 0 ? Scripting::ScriptingWrapperForInstanceID(id) : nullptr;
    const Object* object = static_cast<const Object*>(Bindings::GetNativePointer(wrapper));
    return object != nullptr && object->IsDerivedFrom(T::GetTypeStatic()) ? wrapper : nullptr;
}

template<class T, T Data::*Field>
T GetField(MonoObject* self)
{
    const ParticleSystemRenderer* renderer = RendererOf(self);
    return renderer != nullptr ? renderer->GetData().*Field : T();
}
template<class T, T Data::*Field>
void SetField(MonoObject* self, T value)
{
    if (ParticleSystemRenderer* renderer = RendererOf(self))
        renderer->GetData().*Field = value;
}
// The modes are 16-bit fields shown to scripts as 32-bit enumerations.
template<uint16_t Data::*Field>
int32_t GetMode(MonoObject* self)
{
    return int32_t(GetField<uint16_t, Field>(self));
}
void set_sortMode(MonoObject* self, int32_t value)
{
    SetField<uint16_t, &Data::m_SortMode>(self, uint16_t(uint32_t(value) & 0xFFFFu));
}
// As when the stored data is read: another render mode needs another vertex
// layout even with the same streams, so the next preparation builds it.
void set_renderMode(MonoObject* self, int32_t value)
{
    ParticleSystemRenderer* renderer = RendererOf(self);
    if (renderer == nullptr)
        return;
    Data& data = renderer->GetData();
    const uint16_t mode = uint16_t(uint32_t(value) & 0xFFFFu);
    if (data.m_RenderMode != mode)
        data.appliedCustomStreams = !data.m_UseCustomVertexStreams;
    data.m_RenderMode = mode;
}
// Through the renderer's sorting query, which answers the stored value.
float get_sortingFudge(MonoObject* self)
{
    const ParticleSystemRenderer* renderer = RendererOf(self);
    return renderer != nullptr ? renderer->GetSortingFudge() : 0.0f;
}
void INTERNAL_get_pivot(MonoObject* self, Vector3f* out)
{
    if (const ParticleSystemRenderer* renderer = RendererOf(self))
        if (!Scripting::RaiseIfNull(out))
            Bindings::WriteStruct(renderer->GetData().m_Pivot, out);
}
void INTERNAL_set_pivot(MonoObject* self, const Vector3f* value)
{
    if (ParticleSystemRenderer* renderer = RendererOf(self))
        if (!Scripting::RaiseIfNull(value))
            renderer->GetData().m_Pivot = Bindings::ReadStruct(value);
}

MonoObject* get_mesh(MonoObject* self)
{
    const ParticleSystemRenderer* renderer = RendererOf(self);
    return renderer != nullptr ? WrapperOf<Mesh>(renderer->GetMeshReference(0).GetInstanceID()) : nullptr;
}
// The mesh is resolved before the renderer is checked.
void set_mesh(MonoObject* self, MonoObject* mesh)
{
    const int32_t id = InstanceIDOf(mesh);
    if (ParticleSystemRenderer* renderer = RendererOf(self))
    {
        renderer->SetMeshReference(0, PPtr<Mesh>::FromInstanceID(id));
        renderer->RefreshMeshCache();
    }
}
int32_t Internal_GetMeshCount(MonoObject* self)
{
    const ParticleSystemRenderer* renderer = RendererOf(self);
    return renderer != nullptr ? renderer->CountSetMeshes() : 0;
}
// The meshes of the set slots in slot order, skipping empty slots and ones
// whose mesh is gone (or that name no mesh), up to the array's length; the
// count.
int32_t GetMeshes(MonoObject* self, MonoArray* meshes)
{
    const ParticleSystemRenderer* renderer = RendererOf(self);
    if (renderer == nullptr || Scripting::RaiseIfNull(meshes))
        return 0;
    const uintptr_t length = Scripting::GetArrayLength(meshes);
    const int32_t count = int32_t(std::min<uintptr_t>(uintptr_t(renderer->CountSetMeshes()), length));
    int32_t stored = 0;
    for (int32_t slot = 0; slot < kMaxParticleMeshes && stored < count; ++slot)
    {
        if (MonoObject* wrapper = WrapperOf<Mesh>(renderer->GetMeshReference(slot).GetInstanceID()))
            Scripting::SetArrayElementObject(meshes, uintptr_t(stored++), wrapper);
    }
    return count;
}
// The first min(size, length, 4) meshes (the whole array for a negative
// size or one past it); the slots after them are cleared. The mesh cache is
// refreshed when the renderer next wakes.
void SetMeshes(MonoObject* self, MonoArray* meshes, int32_t size)
{
    ParticleSystemRenderer* renderer = RendererOf(self);
    if (renderer == nullptr || Scripting::RaiseIfNull(meshes))
        return;
    const uintptr_t length = Scripting::GetArrayLength(meshes);
    uintptr_t count = size >= 0 && uintptr_t(size) <= length ? uintptr_t(size) : length;
    count = std::min<uintptr_t>(count, uintptr_t(kMaxParticleMeshes));
    for (int32_t slot = 0; slot < kMaxParticleMeshes; ++slot)
    {
        MonoObject* mesh =
            uintptr_t(slot) < count ? Scripting::GetArrayElementObject(meshes, uintptr_t(slot)) : nullptr;
        renderer->SetMeshReference(slot, PPtr<Mesh>::FromInstanceID(InstanceIDOf(mesh)));
    }
}

// The trail material is always material slot 1.
MonoObject* get_trailMaterial(MonoObject* self)
{
    const ParticleSystemRenderer* renderer = RendererOf(self);
    if (renderer == nullptr || renderer->GetMaterialCount() < 2)
        return nullptr;
    return WrapperOf<Material>(renderer->GetMaterial(1).GetInstanceID());
}
void set_trailMaterial(MonoObject* self, MonoObject* material)
{
    ParticleSystemRenderer* renderer = RendererOf(self);
    if (renderer == nullptr)
        return;
    if (renderer->GetMaterialCount() < 2)
        renderer->SetMaterialCount(2);
    renderer->SetMaterial(1, static_cast<Object*>(Bindings::GetNativePointer(material)));
}

int32_t get_activeVertexStreamsCount(MonoObject* self)
{
    const ParticleSystemRenderer* renderer = RendererOf(self);
    return renderer != nullptr ? renderer->GetActiveVertexStreamsCount() : 0;
}
void SetActiveVertexStreamsInternal(MonoObject* self, MonoObject* streams)
{
    ParticleSystemRenderer* renderer = RendererOf(self);
    if (renderer == nullptr || Scripting::RaiseIfNull(streams))
        return;
    uint32_t count = 0;
    const int32_t* ids = static_cast<const int32_t*>(Bindings::ValueListElements(streams, sizeof(int32_t), count));
    renderer->SetActiveVertexStreams(ids, ids != nullptr ? int32_t(count) : 0);
}
// The list holds the active streams, one more than stored when the stored
// list lacks the position (the position then ends the list).
void GetActiveVertexStreamsInternal(MonoObject* self, MonoObject* streams)
{
    const ParticleSystemRenderer* renderer = RendererOf(self);
    if (renderer == nullptr || Scripting::RaiseIfNull(streams))
        return;
    int32_t ids[kParticleStreamBufferSize];
    const int32_t count = renderer->GetActiveVertexStreams(ids, kParticleStreamBufferSize);
    Bindings::FillValueList(streams, ids, uint32_t(count), sizeof(int32_t));
}

#define ORVEX_RENDERER_CALL(NAME, FUNCTION)                                                                            \
    {                                                                                                                  \
        "OrvexEngine.ParticleSystemRenderer::" NAME, reinterpret_cast<const void*>(FUNCTION)                           \
    }
#define ORVEX_RENDERER_FLOAT_CALLS(NAME, FIELD)                                                                        \
    ORVEX_RENDERER_CALL("get_" NAME, (&GetField<float, &Data::FIELD>)),                                                \
        ORVEX_RENDERER_CALL("set_" NAME, (&SetField<float, &Data::FIELD>))

const ParticleCallRow kRendererCalls[] = {
    ORVEX_RENDERER_CALL("get_renderMode", &GetMode<&Data::m_RenderMode>),
    ORVEX_RENDERER_CALL("set_renderMode", &set_renderMode),
    ORVEX_RENDERER_CALL("get_sortMode", &GetMode<&Data::m_SortMode>),
    ORVEX_RENDERER_CALL("set_sortMode", &set_sortMode),
    ORVEX_RENDERER_FLOAT_CALLS("minParticleSize", m_MinParticleSize),
    ORVEX_RENDERER_FLOAT_CALLS("maxParticleSize", m_MaxParticleSize),
    ORVEX_RENDERER_FLOAT_CALLS("cameraVelocityScale", m_CameraVelocityScale),
    ORVEX_RENDERER_FLOAT_CALLS("velocityScale", m_VelocityScale),
    ORVEX_RENDERER_FLOAT_CALLS("lengthScale", m_LengthScale),
    ORVEX_RENDERER_CALL("get_sortingFudge", &get_sortingFudge),
    ORVEX_RENDERER_CALL("set_sortingFudge", (&SetField<float, &Data::m_SortingFudge>)),
    ORVEX_RENDERER_FLOAT_CALLS("normalDirection", m_NormalDirection),
    ORVEX_RENDERER_CALL("get_alignment", (&GetField<int32_t, &Data::m_RenderAlignment>)),
    ORVEX_RENDERER_CALL("set_alignment", (&SetField<int32_t, &Data::m_RenderAlignment>)),
    ORVEX_RENDERER_CALL("INTERNAL_get_pivot", &INTERNAL_get_pivot),
    ORVEX_RENDERER_CALL("INTERNAL_set_pivot", &INTERNAL_set_pivot),
    ORVEX_RENDERER_CALL("get_mesh", &get_mesh),
    ORVEX_RENDERER_CALL("set_mesh", &set_mesh),
    ORVEX_RENDERER_CALL("Internal_GetMeshCount", &Internal_GetMeshCount),
    ORVEX_RENDERER_CALL("GetMeshes", &GetMeshes),
    ORVEX_RENDERER_CALL("SetMeshes", &SetMeshes),
    ORVEX_RENDERER_CALL("get_trailMaterial", &get_trailMaterial),
    ORVEX_RENDERER_CALL("set_trailMaterial", &set_trailMaterial),
    ORVEX_RENDERER_CALL("get_activeVertexStreamsCount", &get_activeVertexStreamsCount),
    ORVEX_RENDERER_CALL("SetActiveVertexStreamsInternal", &SetActiveVertexStreamsInternal),
    ORVEX_RENDERER_CALL("GetActiveVertexStreamsInternal", &GetActiveVertexStreamsInternal),
};
} // namespace
} // namespace ParticleSystemRendererCalls

ParticleCallRows GetParticleSystemRendererRows()
{
    return ParticleRows(ParticleSystemRendererCalls::kRendererCalls);
}

// The macros of this file end with it.
#undef ORVEX_RENDERER_CALL
#undef ORVEX_RENDERER_FLOAT_CALLS
