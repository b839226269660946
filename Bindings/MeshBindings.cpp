// The internal calls of OrvexEngine.Mesh (its core group, with
// CombineInstanceHelper and StaticBatchingHelper): creation, vertex channels
// set and read through managed arrays, triangles and indices per submesh
// into new arrays or the caller's List<int>, the submesh count, skin and
// bind poses, clearing, the recalculations, upload, readability, submesh
// queries, the access errors the managed side prints, and combining (the
// instances cross as parallel arrays of meshes and values), over the Mesh
// operations of the meshes library. Every count a script passes is checked
// against its array (ManagedValueLists.h) before the mesh reads it; a count
// past the array is refused with an ArgumentException. Calls on a wrapper
// without a native mesh raise NullReferenceException. Main thread.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "Bindings/BindingHelpers.h"
#include "Bindings/ManagedValueLists.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Meshes/CombineMeshes.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
using Bindings::GetRef;

const char* const kChannelNames[kVertexChannelCount] = {"vertices", "normals", "colors", "uv",
                                                        "uv2",      "uv3",     "uv4",    "tangents"};

// The bytes of one element of a channel array: Color32 for 32-bit colours,
// else `dimension` floats.
uint32_t ChannelElementSize(int32_t channel, int32_t format, int32_t dimension)
{
    if (channel == kVertexChannelColor)
        return format == kVertexFormatFloat ? 16u : 4u;
    return dimension >= 1 && dimension <= 4 ? uint32_t(dimension) * 4u : 0u;
}

// The managed element class of a channel array, null for an unknown shape.
MonoClass* ChannelElementClass(int32_t channel, int32_t format, int32_t dimension)
{
    if (channel == kVertexChannelColor)
        return Scripting::FindEngineClass(format == kVertexFormatFloat ? "Color" : "Color32");
    switch (dimension)
    {
    case 2:
        return Scripting::FindEngineClass("Vector2");
    case 3:
        return Scripting::FindEngineClass("Vector3");
    case 4:
        return Scripting::FindEngineClass("Vector4");
    default:
        return nullptr;
    }
}

// The array's first element when it holds `count` elements of the size;
// raises ArgumentException (null returned) otherwise.
const void* CheckedElements(MonoArray* array, int32_t count, uint32_t elementSize, const char* what)
{
    if (count < 0)
    {
        Scripting::RaiseArgumentException("The %s count (%d) is negative", what, count);
        return nullptr;
    }
    if (count == 0)
        return nullptr;
    const void* elements = Bindings::ValueArrayElements(array, uint64_t(count), elementSize);
    if (elements == nullptr)
        Scripting::RaiseArgumentException("The %s array holds fewer than %d elements of %u bytes", what, count,
                                          elementSize);
    return elements;
}

MonoArray* NewIntArray(const dynamic_array<int32_t>& values)
{
    return Bindings::NewValueArrayOf(g_MonoFunctions.mono_get_int32_class(), values.data(), values.size(), 4);
}

// --- creation and channels ----------------------------------------------------------------

void Mesh_Internal_Create(MonoObject* self)
{
    Mesh* mesh =
        static_cast<Mesh*>(Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (mesh == nullptr)
        return;
    mesh->Reset();
    mesh->AwakeAfterLoad(0);
    Scripting::ConnectScriptingWrapperToObject(self, mesh);
}

void Mesh_SetArrayForChannelImpl(MonoObject* self, int32_t channel, int32_t format, int32_t dimension,
                                 MonoArray* values, int32_t count)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return;
    const uint32_t elementSize = ChannelElementSize(channel, format, dimension);
    if (channel < 0 || channel >= int32_t(kVertexChannelCount) || elementSize == 0)
        return;
    const void* elements = CheckedElements(values, count, elementSize, kChannelNames[channel]);
    if (elements == nullptr && count > 0)
        return;
    mesh->SetArrayForChannel(channel, format, dimension, elements, uint32_t(count));
}

void Mesh_GetArrayFromChannelImpl(MonoObject* self, int32_t channel, int32_t format, int32_t dimension,
                                  MonoArray* values)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return;
    const uint32_t elementSize = ChannelElementSize(channel, format, dimension);
    if (channel < 0 || channel >= int32_t(kVertexChannelCount) || elementSize == 0)
        return;
    void* elements = const_cast<void*>(
        CheckedElements(values, int32_t(mesh->GetVertexCount()), elementSize, kChannelNames[channel]));
    if (elements != nullptr)
        mesh->GetArrayFromChannel(channel, format, dimension, elements);
}

MonoArray* Mesh_GetAllocArrayFromChannelImpl(MonoObject* self, int32_t channel, int32_t format, int32_t dimension)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr || channel < 0 || channel >= int32_t(kVertexChannelCount))
        return nullptr;
    MonoClass* elementClass = ChannelElementClass(channel, format, dimension);
    if (elementClass == nullptr)
        return nullptr;
    const uint32_t count = mesh->GetVertexCount();
    MonoArray* array = Scripting::NewArray(elementClass, count);
    if (array == nullptr || count == 0)
        return array;
    void* elements =
        const_cast<void*>(Bindings::ValueArrayElements(array, count, ChannelElementSize(channel, format, dimension)));
    if (elements != nullptr)
        mesh->GetArrayFromChannel(channel, format, dimension, elements);
    return array;
}

bool Mesh_HasChannel(MonoObject* self, int32_t channel)
{
    Mesh* mesh = GetRef<Mesh>(self);
    return mesh != nullptr && mesh->HasChannelForScripts(channel);
}

// --- indices ------------------------------------------------------------------------------

void Mesh_SetTrianglesImpl(MonoObject* self, int32_t submesh, MonoArray* triangles, int32_t count, bool calculateBounds)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return;
    const void* elements = CheckedElements(triangles, count, 4, "triangles");
    if (elements == nullptr && count > 0)
        return;
    mesh->SetIndicesForSubMesh(static_cast<const int32_t*>(elements), uint32_t(count), submesh, kPrimitiveTriangles,
                               calculateBounds);
}

void Mesh_SetIndicesImpl(MonoObject* self, int32_t submesh, int32_t topology, MonoArray* indices, int32_t count,
                         bool calculateBounds)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return;
    const void* elements = CheckedElements(indices, count, 4, "indices");
    if (elements == nullptr && count > 0)
        return;
    mesh->SetIndicesForSubMesh(static_cast<const int32_t*>(elements), uint32_t(count), submesh, topology,
                               calculateBounds);
}

MonoArray* Mesh_GetTrianglesImpl(MonoObject* self, int32_t submesh)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return nullptr;
    dynamic_array<int32_t> triangles(kMemTempAlloc);
    if (submesh == -1)
        mesh->GetTriangles(triangles);
    else
        mesh->GetTrianglesForSubMesh(triangles, submesh);
    return NewIntArray(triangles);
}

MonoArray* Mesh_GetIndicesImpl(MonoObject* self, int32_t submesh)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return nullptr;
    dynamic_array<int32_t> indices(kMemTempAlloc);
    mesh->GetIndices(indices, submesh);
    return NewIntArray(indices);
}

// Fills a script's List<int> with one submesh's triangles or indices.
void FillIndexList(MonoObject* self, MonoObject* list, int32_t submesh, const char* argument,
                   void (Mesh::*read)(dynamic_array<int32_t>&, int32_t) const)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return;
    if (list == nullptr)
    {
        Scripting::RaiseArgumentNullException(argument);
        return;
    }
    dynamic_array<int32_t> values(kMemTempAlloc);
    (mesh->*read)(values, submesh);
    Bindings::FillValueList(list, values.data(), values.size(), 4);
}

void Mesh_GetTrianglesNonAllocImpl(MonoObject* self, MonoObject* list, int32_t submesh)
{
    FillIndexList(self, list, submesh, "triangles", &Mesh::GetTrianglesForSubMesh);
}

void Mesh_GetIndicesNonAllocImpl(MonoObject* self, MonoObject* list, int32_t submesh)
{
    FillIndexList(self, list, submesh, "indices", &Mesh::GetIndices);
}

int32_t Mesh_get_subMeshCount(MonoObject* self)
{
    Mesh* mesh = GetRef<Mesh>(self);
    return mesh != nullptr ? int32_t(mesh->GetSubMeshCount()) : 0;
}

void Mesh_set_subMeshCount(MonoObject* self, int32_t count)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return;
    if (count < 0)
    {
        ORVEX_ERROR("subMeshCount can't be set to negative value");
        return;
    }
    mesh->SetSubMeshCount(uint32_t(count), true);
}

// --- skin ---------------------------------------------------------------------------------

void Mesh_set_boneWeights(MonoObject* self, MonoArray* weights)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return;
    const int32_t count = weights != nullptr ? int32_t(Scripting::GetArrayLength(weights)) : 0;
    const void* elements = CheckedElements(weights, count, sizeof(BoneWeights4), "boneWeights");
    if (elements == nullptr && count > 0)
        return;
    mesh->SetBoneWeights(static_cast<const BoneWeights4*>(elements), uint32_t(count));
}

void Mesh_set_bindposes(MonoObject* self, MonoArray* poses)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return;
    const int32_t count = poses != nullptr ? int32_t(Scripting::GetArrayLength(poses)) : 0;
    const void* elements = CheckedElements(poses, count, sizeof(Matrix4x4f), "bindposes");
    if (elements == nullptr && count > 0)
        return;
    mesh->SetBindposes(static_cast<const Matrix4x4f*>(elements), uint32_t(count));
}

// --- whole-mesh operations ----------------------------------------------------------------

void Mesh_Clear(MonoObject* self, bool keepVertexLayout)
{
    if (Mesh* mesh = GetRef<Mesh>(self))
        mesh->Clear(keepVertexLayout);
}

void Mesh_RecalculateBounds(MonoObject* self)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return;
    if (!mesh->IsReadable())
    {
        ORVEX_ERROR("Not allowed to call RecalculateBounds() on mesh '%s'", mesh->GetName());
        return;
    }
    mesh->RecalculateBounds();
}

void Mesh_RecalculateNormals(MonoObject* self)
{
    if (Mesh* mesh = GetRef<Mesh>(self))
        mesh->RecalculateNormals();
}

void Mesh_RecalculateTangents(MonoObject* self)
{
    if (Mesh* mesh = GetRef<Mesh>(self))
        mesh->RecalculateTangents();
}

void Mesh_UploadMeshData(MonoObject* self, bool markNoLongerReadable)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh != nullptr && mesh->IsReadable())
        mesh->UploadAndReleaseCPUData(markNoLongerReadable);
}

bool Mesh_get_isReadable(MonoObject* self)
{
    Mesh* mesh = GetRef<Mesh>(self);
    return mesh != nullptr && mesh->IsReadable();
}

int32_t Mesh_get_vertexCount(MonoObject* self)
{
    Mesh* mesh = GetRef<Mesh>(self);
    return mesh != nullptr ? int32_t(mesh->GetVertexCount()) : 0;
}

void Mesh_INTERNAL_get_bounds(MonoObject* self, AABB* out)
{
    if (Mesh* mesh = GetRef<Mesh>(self))
        Bindings::WriteStruct(mesh->GetBounds(), out);
}

int32_t Mesh_GetTopology(MonoObject* self, int32_t submesh)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return 0;
    if (submesh < 0 || uint32_t(submesh) >= mesh->GetSubMeshCount())
    {
        ORVEX_ERROR("Failed getting topology. Submesh index is out of bounds.");
        return 0;
    }
    return mesh->GetSubMesh(uint32_t(submesh)).topology;
}

// The submesh, or an IndexOutOfRangeException.
const SubMesh* CheckedSubMesh(Mesh& mesh, int32_t submesh)
{
    if (submesh < 0 || uint32_t(submesh) >= mesh.GetSubMeshCount())
    {
        Scripting::RaiseOutOfRangeException("Submesh index (%d) is out of bounds (0-%d)", submesh,
                                            int32_t(mesh.GetSubMeshCount()) - 1);
        return nullptr;
    }
    return &mesh.GetSubMesh(uint32_t(submesh));
}

uint32_t Mesh_GetIndexStart(MonoObject* self, int32_t submesh)
{
    Mesh* mesh = GetRef<Mesh>(self);
    const SubMesh* range = mesh != nullptr ? CheckedSubMesh(*mesh, submesh) : nullptr;
    return range != nullptr ? range->firstByte / 2 : 0;
}

uint32_t Mesh_GetIndexCount(MonoObject* self, int32_t submesh)
{
    Mesh* mesh = GetRef<Mesh>(self);
    const SubMesh* range = mesh != nullptr ? CheckedSubMesh(*mesh, submesh) : nullptr;
    return range != nullptr ? range->indexCount : 0;
}

void Mesh_PrintErrorCantAccessMesh(MonoObject* self, int32_t channel)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return;
    const char* name = channel >= 0 && channel < int32_t(kVertexChannelCount) ? kChannelNames[channel] : "vertices";
    ORVEX_ERROR("Not allowed to access %s on mesh '%s' (isReadable is false; Read/Write must be enabled in import "
                "settings)",
                name, mesh->GetName());
}

void Mesh_PrintErrorCantAccessMeshForIndices(MonoObject* self)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return;
    ORVEX_ERROR("Not allowed to access %s on mesh '%s' (isReadable is false; Read/Write must be enabled in import "
                "settings)",
                "triangles/indices", mesh->GetName());
}

void Mesh_PrintErrorBadSubmeshIndexTriangles(MonoObject* self)
{
    if (GetRef<Mesh>(self) != nullptr)
        ORVEX_ERROR("Failed getting triangles. Submesh index is out of bounds.");
}

void Mesh_PrintErrorBadSubmeshIndexIndices(MonoObject* self)
{
    if (GetRef<Mesh>(self) != nullptr)
        ORVEX_ERROR("Failed getting indices. Submesh index is out of bounds.");
}

// --- combining ----------------------------------------------------------------------------

// The mesh of a Mesh[] element; null for a null element or another class.
Mesh* MeshElement(MonoArray* meshes, uintptr_t index)
{
    if (meshes == nullptr || index >= Scripting::GetArrayLength(meshes))
        return nullptr;
    Object* object = static_cast<Object*>(Bindings::GetNativePointer(Scripting::GetArrayElementObject(meshes, index)));
    return object != nullptr && object->IsDerivedFrom(Mesh::GetTypeStatic()) ? static_cast<Mesh*>(object) : nullptr;
}

// Element `index` of a value array of the count checked by the caller; the
// given default for a null array.
template<class T>
T ValueElement(MonoArray* values, uintptr_t index, const T& fallback)
{
    if (values == nullptr)
        return fallback;
    T value;
    std::memcpy(&value, Scripting::GetArrayElementPtr(values, index, int(sizeof(T))), sizeof(T));
    return value;
}

// Every array present holds `count` elements of its type's size.
bool CheckParallelArrays(uintptr_t count, std::initializer_list<std::pair<MonoArray*, uint32_t>> arrays)
{
    for (const auto& [array, size] : arrays)
        if (array != nullptr && Bindings::ValueArrayElements(array, count, size) == nullptr && count != 0)
        {
            Scripting::RaiseArgumentException("The combine instance arrays differ in length");
            return false;
        }
    return true;
}

// The instances of the parallel arrays (meshes, streams, submeshes, vertex
// offsets, transforms, scale-offsets; each but the meshes may be null).
bool ReadInstances(MonoArray* meshes, MonoArray* streams, MonoArray* subMeshes, MonoArray* offsets,
                   MonoArray* transforms, MonoArray* lightmaps, MonoArray* realtime,
                   dynamic_array<CombineInstance>& out)
{
    if (meshes == nullptr)
    {
        Scripting::RaiseArgumentNullException("combine");
        return false;
    }
    const uintptr_t count = Scripting::GetArrayLength(meshes);
    if (streams != nullptr && Scripting::GetArrayLength(streams) != count)
    {
        Scripting::RaiseArgumentException("The combine instance arrays differ in length");
        return false;
    }
    if (!CheckParallelArrays(count, {{subMeshes, 4u},
                                     {offsets, 4u},
                                     {transforms, uint32_t(sizeof(Matrix4x4f))},
                                     {lightmaps, 16u},
                                     {realtime, 16u}}))
        return false;
    const Vector4f identity(1.0f, 1.0f, 0.0f, 0.0f);
    for (uintptr_t i = 0; i < count; ++i)
    {
        CombineInstance instance;
        instance.mesh = MeshElement(meshes, i);
        instance.additionalStreams = MeshElement(streams, i);
        instance.subMeshIndex = ValueElement<int32_t>(subMeshes, i, 0);
        instance.vertexOffset = ValueElement<int32_t>(offsets, i, 0);
        instance.transform = ValueElement<Matrix4x4f>(transforms, i, Matrix4x4f());
        instance.lightmapScaleOffset = ValueElement<Vector4f>(lightmaps, i, identity);
        instance.realtimeLightmapScaleOffset = ValueElement<Vector4f>(realtime, i, identity);
        out.push_back(instance);
    }
    return true;
}

void Mesh_CombineMeshes(MonoObject* targetWrapper, MonoArray* meshes, MonoArray* subMeshes, MonoArray* transforms,
                        MonoArray* lightmaps, MonoArray* realtime, bool mergeSubMeshes, bool useMatrices,
                        bool hasLightmapData)
{
    Mesh* target = GetRef<Mesh>(targetWrapper);
    if (target == nullptr)
        return;
    dynamic_array<CombineInstance> instances(kMemTempAlloc);
    if (!ReadInstances(meshes, nullptr, subMeshes, nullptr, transforms, hasLightmapData ? lightmaps : nullptr,
                       hasLightmapData ? realtime : nullptr, instances))
        return;
    CombineMeshes(instances.data(), instances.size(), *target, mergeSubMeshes, useMatrices);
}

MonoObject* StaticBatchingHelper_InternalCombineVertices(MonoArray* meshes, MonoArray* streams, MonoArray* transforms,
                                                         MonoArray* lightmaps, MonoArray* realtime, MonoString* name)
{
    dynamic_array<CombineInstance> instances(kMemTempAlloc);
    if (!ReadInstances(meshes, streams, nullptr, nullptr, transforms, lightmaps, realtime, instances))
        return nullptr;
    const Bindings::StringArgument text(name);
    Mesh* mesh = StaticBatching::CombineVertices(instances.data(), instances.size(), text.c_str());
    return mesh != nullptr ? Scripting::ScriptingWrapperFor(mesh) : nullptr;
}

void StaticBatchingHelper_InternalCombineIndices(MonoArray* meshes, MonoArray* offsets, MonoArray* subMeshes,
                                                 MonoArray* transforms, MonoObject* combinedWrapper)
{
    Mesh* combined = GetRef<Mesh>(combinedWrapper);
    if (combined == nullptr)
        return;
    dynamic_array<CombineInstance> instances(kMemTempAlloc);
    if (!ReadInstances(meshes, nullptr, subMeshes, offsets, transforms, nullptr, nullptr, instances))
        return;
    StaticBatching::CombineIndices(instances.data(), instances.size(), *combined);
}

const char* const kStaticBatchingNames[] = {
    "OrvexEngine.StaticBatchingHelper::InternalCombineVertices",
    "OrvexEngine.StaticBatchingHelper::InternalCombineIndices",
    nullptr,
};
const void* const kStaticBatchingFunctions[] = {
    reinterpret_cast<const void*>(&StaticBatchingHelper_InternalCombineVertices),
    reinterpret_cast<const void*>(&StaticBatchingHelper_InternalCombineIndices),
    nullptr,
};
static_assert(sizeof(kStaticBatchingNames) == sizeof(kStaticBatchingFunctions), "one function per name");

void RegisterStaticBatchingBindings()
{
    RegisterInternalCallTable(InternalCallTable{kStaticBatchingNames, kStaticBatchingFunctions});
}

const CoreInternalCallRegistration s_StaticBatching(kCallsMesh, RegisterStaticBatchingBindings, "StaticBatchingHelper");

#define MESH_CALL(name) "OrvexEngine.Mesh::" #name
#define MESH_FUNCTION(name) reinterpret_cast<const void*>(&Mesh_##name)

const char* const kMeshNames[] = {
    MESH_CALL(Internal_Create),
    MESH_CALL(SetArrayForChannelImpl),
    MESH_CALL(GetArrayFromChannelImpl),
    MESH_CALL(GetAllocArrayFromChannelImpl),
    MESH_CALL(HasChannel),
    MESH_CALL(SetTrianglesImpl),
    MESH_CALL(SetIndicesImpl),
    MESH_CALL(GetTrianglesImpl),
    MESH_CALL(GetIndicesImpl),
    MESH_CALL(GetTrianglesNonAllocImpl),
    MESH_CALL(GetIndicesNonAllocImpl),
    MESH_CALL(get_subMeshCount),
    MESH_CALL(set_subMeshCount),
    MESH_CALL(set_boneWeights),
    MESH_CALL(set_bindposes),
    MESH_CALL(Clear),
    MESH_CALL(RecalculateBounds),
    MESH_CALL(RecalculateNormals),
    MESH_CALL(RecalculateTangents),
    MESH_CALL(UploadMeshData),
    MESH_CALL(get_isReadable),
    MESH_CALL(get_canAccess),
    MESH_CALL(get_vertexCount),
    MESH_CALL(INTERNAL_get_bounds),
    MESH_CALL(GetTopology),
    MESH_CALL(GetIndexStart),
    MESH_CALL(GetIndexCount),
    MESH_CALL(PrintErrorCantAccessMesh),
    MESH_CALL(PrintErrorCantAccessMeshForIndices),
    MESH_CALL(PrintErrorBadSubmeshIndexTriangles),
    MESH_CALL(PrintErrorBadSubmeshIndexIndices),
    MESH_CALL(CombineMeshes),
    nullptr,
};
const void* const kMeshFunctions[] = {
    MESH_FUNCTION(Internal_Create),
    MESH_FUNCTION(SetArrayForChannelImpl),
    MESH_FUNCTION(GetArrayFromChannelImpl),
    MESH_FUNCTION(GetAllocArrayFromChannelImpl),
    MESH_FUNCTION(HasChannel),
    MESH_FUNCTION(SetTrianglesImpl),
    MESH_FUNCTION(SetIndicesImpl),
    MESH_FUNCTION(GetTrianglesImpl),
    MESH_FUNCTION(GetIndicesImpl),
    MESH_FUNCTION(GetTrianglesNonAllocImpl),
    MESH_FUNCTION(GetIndicesNonAllocImpl),
    MESH_FUNCTION(get_subMeshCount),
    MESH_FUNCTION(set_subMeshCount),
    MESH_FUNCTION(set_boneWeights),
    MESH_FUNCTION(set_bindposes),
    MESH_FUNCTION(Clear),
    MESH_FUNCTION(RecalculateBounds),
    MESH_FUNCTION(RecalculateNormals),
    MESH_FUNCTION(RecalculateTangents),
    MESH_FUNCTION(UploadMeshData),
    MESH_FUNCTION(get_isReadable),
    // canAccess reports the same flag as isReadable.
    MESH_FUNCTION(get_isReadable),
    MESH_FUNCTION(get_vertexCount),
    MESH_FUNCTION(INTERNAL_get_bounds),
    MESH_FUNCTION(GetTopology),
    MESH_FUNCTION(GetIndexStart),
    MESH_FUNCTION(GetIndexCount),
    MESH_FUNCTION(PrintErrorCantAccessMesh),
    MESH_FUNCTION(PrintErrorCantAccessMeshForIndices),
    MESH_FUNCTION(PrintErrorBadSubmeshIndexTriangles),
    MESH_FUNCTION(PrintErrorBadSubmeshIndexIndices),
    MESH_FUNCTION(CombineMeshes),
    nullptr,
};
static_assert(sizeof(kMeshNames) == sizeof(kMeshFunctions), "one function per name");

void RegisterMeshBindings()
{
    RegisterInternalCallTable(InternalCallTable{kMeshNames, kMeshFunctions});
}

const CoreInternalCallRegistration s_Mesh(kCallsMesh, RegisterMeshBindings, "Mesh");
} // namespace
