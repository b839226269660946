// The internal calls of the navigation module (classes of OrvexEngine.AI):
// the build settings' validation report, the navigation data asset (made by
// a script for an agent type; its source bounds, position and rotation),
// the project settings' calls of NavMesh (area costs and names, agent
// types), the queries (positions, raycasts, nearest edges, paths into a
// NavMeshPath with its corners, the triangulation), the crowd's two
// tunables, and the data instances and run-time links. Build settings
// records travel as their 52-byte image. Without project settings the calls
// answer what an empty project would: cost 0, area -1, no agent types;
// without a navigation manager the queries answer the miss form. Also the
// module's one registration, whose internal-call entry registers the six
// tables (Bindings/NavMeshBindings.h). Main thread.

#include "Bindings/NavMeshBindings.h"

#include <cstdint>

#include <algorithm>
#include <iterator>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/NavMeshBuilderBindings.h"
#include "Runtime/AI/AIScriptingClasses.h"
#include "Runtime/AI/NavMeshData.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/AI/NavMeshProjectSettings.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"

using orvex::NavMeshBuildSettings;
using orvex::NavQueryFilter;

namespace
{
using Bindings::GetRef;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::RegisterBindings;

// Decodes the script's struct from its byte image instead of casting the pointer, so the native
// class may lay out its members differently from the managed struct. No length travels with the
// pointer: the caller must hand over a full 52-byte record, and a null pointer is not tested for
// here.
NavMeshBuildSettings ReadSettings(const void* managed)
{
    return NavMeshBuildSettings::FromCanonicalBytes(static_cast<const uint8_t*>(managed));
}

// The inverse of ReadSettings, and the way each settings record in this file gets back to a
// script. The target must have room for the whole 52-byte image, because the write has no size to
// check against.
void WriteSettings(const NavMeshBuildSettings& settings, void* managed)
{
    settings.WriteCanonicalBytes(static_cast<uint8_t*>(managed));
}

// The record, or the defaults with agent type -1 when there is none.
void WriteSettingsOrNone(const NavMeshBuildSettings* settings, void* managed)
{
    NavMeshBuildSettings none;
    none.agentTypeID = -1;
    // The write happens in both cases, so a script's out struct is filled even when nothing was
    // found. A script tells the two apart by the agent type: -1 means no record.
    WriteSettings(settings != nullptr ? *settings : none, managed);
}

// NavMeshBuildSettings.
MonoArray* BuildSettings_ValidationReport(const void* settings, const AABB* bounds)
{
    // The list is scratch memory for this call. NewStringArray turns it into a managed array
    // before it goes out of scope, so no native string is handed to the script.
    dynamic_array<CoreString> report(kMemTempAlloc);
    NavMeshBuildSettings effective;
    // The validation also fills a settings record, which this call needs only as an argument: it
    // is dropped on return and the script receives the messages alone. The script's own settings
    // are read through ReadSettings and are not written back.
    NavMeshBuildSettings::ValidationReport(effective, &report, ReadSettings(settings), Bindings::ReadStruct(bounds));
    return Bindings::NewStringArray(report);
}

// NavMeshData.
void NavMeshData_Internal_Create(MonoObject* self, int32_t agentTypeID)
{
    NavMeshData* data = static_cast<NavMeshData*>(
        Object::Produce(&NavMeshData::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // If no object could be made, the script object is left without a native counterpart, and
    // neither step below may run, since both use the new object.
    if (data == nullptr)
        return;
    // The agent type is set before the wrapper is connected, so the asset already has its type by
    // the time the script object can reach it.
    data->SetAgentTypeID(agentTypeID);
    Scripting::ConnectScriptingWrapperToObject(self, data);
}

void NavMeshData_get_sourceBounds(MonoObject* self, AABB* value)
{
    // The out value is written only when the script object resolves to a native asset. Otherwise
    // the caller's storage keeps what it held, and the position and rotation getters below behave
    // the same way.
    if (NavMeshData* data = GetRef<NavMeshData>(self))
        Bindings::WriteStruct(data->GetSourceBounds(), value);
}
void NavMeshData_get_position(MonoObject* self, Vector3f* value)
{
    if (NavMeshData* data = GetRef<NavMeshData>(self))
        Bindings::WriteStruct(data->GetPosition(), value);
}
void NavMeshData_set_position(MonoObject* self, const Vector3f* value)
{
    // The struct is read only once the asset is known to exist. With no asset the assignment is
    // dropped and nothing is stored for later.
    if (NavMeshData* data = GetRef<NavMeshData>(self))
        data->SetPosition(Bindings::ReadStruct(value));
}
void NavMeshData_get_rotation(MonoObject* self, Quaternionf* value)
{
    if (NavMeshData* data = GetRef<NavMeshData>(self))
        Bindings::WriteStruct(data->GetRotation(), value);
}
void NavMeshData_set_rotation(MonoObject* self, const Quaternionf* value)
{
    if (NavMeshData* data = GetRef<NavMeshData>(self))
        data->SetRotation(Bindings::ReadStruct(value));
}

// NavMesh: the project settings. A negative script index is a large
// unsigned one.
void NavMesh_SetAreaCost(int32_t index, float cost)
{
    // The cast turns index -1 into 4294967295, so a single upper-bound test is enough to reject
    // indices off either end. The getter below has to convert in the same way, or the two would
    // disagree about which indices exist.
    if (NavMeshProjectSettings* settings = GetNavMeshProjectSettings())
        settings->SetAreaCost(uint32_t(index), cost);
}
float NavMesh_GetAreaCost(int32_t index)
{
    NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    return settings != nullptr ? settings->GetAreaCost(uint32_t(index)) : 0.0f;
}
int32_t NavMesh_GetAreaFromName(MonoString* name)
{
    NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    // The converter is a named local so that the text it supplies lives until the lookup has
    // returned. It is built even without project settings, in which case the answer is -1 whatever
    // the name.
    Bindings::StringArgument text(name);
    return settings != nullptr ? settings->GetAreaFromName(text.Get()) : -1;
}
int32_t NavMesh_GetSettingsCount()
{
    NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    return settings != nullptr ? settings->GetSettingsCount() : 0;
}
void NavMesh_GetSettingsByIndex(int32_t index, void* value)
{
    NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    // Two different causes end in the same answer: no project settings, and settings that return
    // null for this index. Both give the default record with agent type -1, so a script can't tell
    // them apart from this call alone. NavMesh_GetSettingsByID follows the same pattern.
    WriteSettingsOrNone(settings != nullptr ? settings->GetSettingsByIndex(index) : nullptr, value);
}
void NavMesh_GetSettingsByID(int32_t agentTypeID, void* value)
{
    NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    WriteSettingsOrNone(settings != nullptr ? settings->GetSettingsByID(agentTypeID) : nullptr, value);
}
MonoString* NavMesh_GetSettingsNameFromID(int32_t agentTypeID)
{
    NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    const CoreString* name = settings != nullptr ? settings->GetSettingsNameFromID(agentTypeID) : nullptr;
    // A missing name becomes an empty string rather than a null pointer, so NewString is given a
    // real string in both cases.
    return Bindings::NewString(name != nullptr ? *name : CoreString());
}
void NavMesh_CreateSettings(void* value)
{
    NavMeshProjectSettings* settings = GetNavMeshProjectSettings();
    // The script receives an image of the new record, not a link to it. Editing the returned
    // struct therefore changes nothing in the project settings.
    WriteSettingsOrNone(settings != nullptr ? &settings->CreateSettings() : nullptr, value);
}
void NavMesh_RemoveSettings(int32_t agentTypeID)
{
    if (NavMeshProjectSettings* settings = GetNavMeshProjectSettings())
        settings->RemoveSettings(agentTypeID);
}

// The query filter of the script calls: every area cost 1.0, then the area
// mask and agent type.
NavQueryFilter FilterOf(int32_t areaMask, int32_t agentTypeID)
{
    NavQueryFilter filter;
    for (float& cost : filter.costPerArea)
        cost = 1.0f;
    filter.allowedFlags = uint32_t(areaMask);
    filter.agentTypeID = agentTypeID;
    return filter;
}

// Queries. Without a manager: the miss form.
template<class Query>
bool RunQuery(NavMeshQueryHit* hit, Query query)
{
    NavMeshQueryHit result = NavMeshQueryHit::Miss();
    NavMeshManager* manager = GetNavMeshManager();
    // The order of the test matters: the manager is dereferenced only on the right of the &&. When
    // it is null the result is still the miss set above.
    const bool found = manager != nullptr && query(*manager, result);
    Bindings::WriteStruct(result, hit);
    return found;
}

bool NavMesh_SamplePositionFilter(const Vector3f* source, NavMeshQueryHit* hit, float maxDistance, int32_t agentTypeID,
                                  int32_t areaMask)
{
    const Vector3f from = Bindings::ReadStruct(source);
    return RunQuery(hit, [&](NavMeshManager& m, NavMeshQueryHit& out)
                    { return m.SamplePosition(out, from, FilterOf(areaMask, agentTypeID), maxDistance); });
}
bool NavMesh_SamplePosition(const Vector3f* source, NavMeshQueryHit* hit, float maxDistance, int32_t areaMask)
{
    // The short form is the filter form with agent type -1, so both share one implementation and a
    // change to the filter form reaches both. The edge and raycast pairs are built the same way.
    return NavMesh_SamplePositionFilter(source, hit, maxDistance, -1, areaMask);
}
bool NavMesh_FindClosestEdgeFilter(const Vector3f* source, NavMeshQueryHit* hit, int32_t agentTypeID, int32_t areaMask)
{
    const Vector3f from = Bindings::ReadStruct(source);
    return RunQuery(hit, [&](NavMeshManager& m, NavMeshQueryHit& out)
                    { return m.FindClosestEdge(out, from, FilterOf(areaMask, agentTypeID)); });
}
bool NavMesh_FindClosestEdge(const Vector3f* source, NavMeshQueryHit* hit, int32_t areaMask)
{
    return NavMesh_FindClosestEdgeFilter(source, hit, -1, areaMask);
}
bool NavMesh_RaycastFilter(const Vector3f* source, const Vector3f* target, NavMeshQueryHit* hit, int32_t agentTypeID,
                           int32_t areaMask)
{
    const Vector3f from = Bindings::ReadStruct(source);
    const Vector3f to = Bindings::ReadStruct(target);
    return RunQuery(hit, [&](NavMeshManager& m, NavMeshQueryHit& out)
                    { return m.Raycast(out, from, to, FilterOf(areaMask, agentTypeID)); });
}
bool NavMesh_Raycast(const Vector3f* source, const Vector3f* target, NavMeshQueryHit* hit, int32_t areaMask)
{
    return NavMesh_RaycastFilter(source, target, hit, -1, areaMask);
}

// A null path raises NullReferenceException "(null)".
NavMeshPath* PathOf(MonoObject* path)
{
    // After raising, the null return is what makes CalculatePath stop and answer false instead of
    // going on with a path that isn't there.
    if (Scripting::RaiseIfNull(path))
        return nullptr;
    return Bindings::GetOwnedRef<NavMeshPath>(path);
}

// Common end of both path calls, which differ only in how they fill the filter's costs. The
// manager writes the route into the native path owned by the script's object, so the bool is only
// a summary and the details are read later through the Path_ calls.
bool CalculatePath(const Vector3f* source, const Vector3f* target, MonoObject* path, const NavQueryFilter& filter)
{
    // The path is resolved before the manager is looked at, so a null path raises its exception
    // even when there is no manager. Swapping the tests would turn that error into a plain false.
    NavMeshPath* native = PathOf(path);
    NavMeshManager* manager = GetNavMeshManager();
    if (native == nullptr || manager == nullptr)
        return false;
    // The manager answers with a number, and only a positive one counts as success. Zero and
    // negative values both become false.
    return manager->CalculatePath(*native, Bindings::ReadStruct(source), Bindings::ReadStruct(target), filter) > 0;
}
bool NavMesh_CalculatePathInternal(const Vector3f* source, const Vector3f* target, int32_t areaMask, MonoObject* path)
{
    NavQueryFilter filter = FilterOf(areaMask, -1);
    // This is the one query here that takes its costs from the project settings. They are read
    // again on each call, so the filter uses the values as they stand at that moment. Without
    // settings the 1.0 costs from FilterOf remain.
    if (const NavMeshProjectSettings* settings = GetNavMeshProjectSettings())
        for (uint32_t i = 0; i < NavMeshProjectSettings::kAreaCount; ++i)
            filter.costPerArea[i] = settings->GetArea(i).cost;
    return CalculatePath(source, target, path, filter);
}
bool NavMesh_CalculatePathFilterInternal(const Vector3f* source, const Vector3f* target, MonoObject* path,
                                         int32_t agentTypeID, int32_t areaMask, MonoArray* costs)
{
    NavQueryFilter filter = FilterOf(areaMask, agentTypeID);
    // A null cost array is allowed and leaves each area at 1.0. The project's own costs are not
    // consulted in this form, so a script that wants them must pass them in.
    if (costs != nullptr)
    {
        // Short arrays are partial overrides and long ones are cut. With 3 elements, areas 0 to 2
        // take the script's costs and the rest stay at 1.0; with 40 elements, the first 32 are
        // read and the other 8 ignored.
        const uintptr_t count = std::min<uintptr_t>(Scripting::GetArrayLength(costs), 32);
        // Elements are read raw with a stride of 4 bytes, so the array has to hold 32-bit floats.
        // Nothing here checks the element type.
        for (uintptr_t i = 0; i < count; ++i)
            filter.costPerArea[i] = *reinterpret_cast<float*>(Scripting::GetArrayElementPtr(costs, i, 4));
    }
    return CalculatePath(source, target, path, filter);
}

void NavMesh_SetAvoidancePredictionTime(float seconds)
{
    // Without a manager the value is dropped, not remembered for a manager made later, and the
    // getter answers 0 meanwhile. The iteration count below works the same way.
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->SetAvoidancePredictionTime(seconds);
}
float NavMesh_GetAvoidancePredictionTime()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetAvoidancePredictionTime() : 0.0f;
}
void NavMesh_SetPathfindingIterationsPerFrame(int32_t iterations)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->SetPathfindingIterationsPerFrame(iterations);
}
int32_t NavMesh_GetPathfindingIterationsPerFrame()
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetPathfindingIterationsPerFrame() : 0;
}

// A new NavMeshTriangulation with the three arrays, stored as references.
MonoObject* NavMesh_TriangulateInternal()
{
    const AIScriptingClasses& classes = GetAIScriptingClasses();
    // Without the managed class there is no object to fill, so this is tested before the
    // triangulation is computed.
    if (classes.navMeshTriangulation == nullptr)
        return nullptr;
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<int32_t> indices(kMemTempAlloc), areas(kMemTempAlloc);
    // With no manager the three lists stay empty, yet the call goes on. The script then gets an
    // object made from empty lists, not null.
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->Triangulate(vertices, indices, areas);
    MonoObject* result = Scripting::NewObject(classes.navMeshTriangulation);
    if (result == nullptr)
        return nullptr;
    MonoClass* intClass = Scripting::FindCorlibClass("Int32", "System");
    // The order is vertices, indices, areas and must match the order of triangulationFields,
    // because the loop below pairs array and field by position alone.
    MonoArray* arrays[3] = {
        Bindings::NewValueArray(Scripting::FindEngineClass("Vector3"), vertices.data(), vertices.size()),
        Bindings::NewValueArray(intClass, indices.data(), indices.size()),
        Bindings::NewValueArray(intClass, areas.data(), areas.size()),
    };
    // An offset of 0 marks a field that wasn't found. No real field can have it, since a managed
    // object begins with its header, and writing there would overwrite that header. Such a field
    // is skipped and the others are still filled.
    for (int i = 0; i < 3; ++i)
        if (classes.triangulationFields[i] != 0)
            Scripting::StoreManagedReference(
                reinterpret_cast<MonoObject**>(reinterpret_cast<char*>(result) + classes.triangulationFields[i]),
                reinterpret_cast<MonoObject*>(arrays[i]));
    return result;
}

// The vertices and indices alone, into the caller's two out arguments.
void NavMesh_Triangulate(MonoArray** vertices, MonoArray** indices)
{
    dynamic_array<Vector3f> points(kMemTempAlloc);
    // The area list exists only because Triangulate fills all three. This form of the call has
    // nowhere to return it, so it is discarded.
    dynamic_array<int32_t> triangles(kMemTempAlloc), areas(kMemTempAlloc);
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->Triangulate(points, triangles, areas);
    // Both out arguments are written on every path through the call, from empty lists when there
    // is no manager. The pointers themselves must be valid, as neither is tested.
    Scripting::StoreManagedReference(reinterpret_cast<MonoObject**>(vertices),
                                     reinterpret_cast<MonoObject*>(Bindings::NewValueArray(
                                         Scripting::FindEngineClass("Vector3"), points.data(), points.size())));
    Scripting::StoreManagedReference(
        reinterpret_cast<MonoObject**>(indices),
        reinterpret_cast<MonoObject*>(Bindings::NewValueArray(Scripting::FindCorlibClass("Int32", "System"),
                                                              triangles.data(), triangles.size())));
}

// Instances and links.
MonoObject* OwnerObject(int32_t instanceID)
{
    return instanceID != 0 ? Scripting::ScriptingWrapperFor(InstanceIDToObject(instanceID)) : nullptr;
}

int32_t NavMesh_AddNavMeshDataInternal(MonoObject* data)
{
    NavMeshManager* manager = GetNavMeshManager();
    // The null test comes before GetRef, so a null argument quietly yields 0 instead of going
    // through the reference lookup. A result of 0 here means nothing was added; the transformed
    // form below answers likewise.
    NavMeshData* native = data != nullptr ? GetRef<NavMeshData>(data) : nullptr;
    return manager != nullptr && native != nullptr ? manager->AddNavMeshData(native) : 0;
}
int32_t NavMesh_AddNavMeshDataTransformedInternal(MonoObject* data, const Vector3f* position,
                                                  const Quaternionf* rotation)
{
    NavMeshManager* manager = GetNavMeshManager();
    NavMeshData* native = data != nullptr ? GetRef<NavMeshData>(data) : nullptr;
    // Position and rotation are read only in the branch where both the manager and the asset
    // exist, so their pointers are not touched when the call answers 0.
    return manager != nullptr && native != nullptr
               ? manager->AddNavMeshDataTransformed(native, Bindings::ReadStruct(position),
                                                    Bindings::ReadStruct(rotation))
               : 0;
}
void NavMesh_RemoveNavMeshDataInternal(int32_t handle)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RemoveNavMeshData(handle);
}
bool NavMesh_IsValidNavMeshDataHandle(int32_t handle)
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr && manager->IsValidNavMeshDataHandle(handle);
}
// The setter takes the owner as an instance ID while the getter below returns the object itself,
// translated by OwnerObject. The link owner calls further down have the same asymmetry.
bool NavMesh_InternalSetOwner(int32_t handle, int32_t owner)
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr && manager->SetNavMeshDataOwner(handle, owner);
}
MonoObject* NavMesh_InternalGetOwner(int32_t handle)
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? OwnerObject(manager->GetNavMeshDataOwner(handle)) : nullptr;
}
int32_t NavMesh_AddLinkInternal(const RuntimeLinkDescription* link, const Vector3f* position,
                                const Quaternionf* rotation)
{
    NavMeshManager* manager = GetNavMeshManager();
    // The script's link struct is read through the pointer as a RuntimeLinkDescription, so the two
    // declarations must keep the same fields in the same order and sizes. A change to one needs
    // the same change to the other.
    return manager != nullptr ? manager->AddLink(Bindings::ReadStruct(link), Bindings::ReadStruct(position),
                                                 Bindings::ReadStruct(rotation))
                              : 0;
}
void NavMesh_RemoveLinkInternal(int32_t handle)
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RemoveLink(handle);
}
bool NavMesh_IsValidLinkHandle(int32_t handle)
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr && manager->IsValidLinkHandle(handle);
}
bool NavMesh_InternalSetLinkOwner(int32_t handle, int32_t owner)
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr && manager->SetLinkOwner(handle, owner);
}
MonoObject* NavMesh_InternalGetLinkOwner(int32_t handle)
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? OwnerObject(manager->GetLinkOwner(handle)) : nullptr;
}
// Kept for old scripts: they do nothing.
void NavMesh_DoNothing() {}

// NavMeshPath: the native path in the wrapper's first field. The managed
// side takes the pointer out atomically before it frees it, so Dispose and
// the finaliser never free it twice.
void Path_ctor(MonoObject* self)
{
    if (self == nullptr)
    {
        Scripting::RaiseNullException();
        return;
    }
    // From here the script object owns the native path. It is allocated under the kMemAI label,
    // and Path_DestroyNavMeshPath has to release it under the same one.
    Scripting::SetCachedNativePointer(self, ORVEX_NEW(NavMeshPath, kMemAI));
}
// Takes the bare pointer and not the script object, because by now the managed side has already
// removed it from the wrapper. Null is accepted and does nothing.
void Path_DestroyNavMeshPath(void* pointer)
{
    if (pointer != nullptr)
        ORVEX_DELETE(static_cast<NavMeshPath*>(pointer), kMemAI);
}
int32_t Path_GetCornersNonAlloc(MonoObject* self, MonoArray* results)
{
    NavMeshPath* path = Bindings::GetOwnedRef<NavMeshPath>(self);
    // The path is tested before the array, so without a native path the answer is 0 even if the
    // array is null as well, and no argument exception is raised.
    if (path == nullptr)
        return 0;
    if (results == nullptr)
    {
        Scripting::RaiseArgumentNullException("results");
        return 0;
    }
    const uintptr_t length = Scripting::GetArrayLength(results);
    // An empty array has no element 0 to point to, so this return must come before the element
    // lookup below.
    if (length == 0)
        return 0;
    const int max = int(std::min<uintptr_t>(length, 0x7FFFFFFF));
    // Corners are written straight into the script's array without a copy in between. The stride
    // of 12 is three 4-byte floats, the size of a Vector3f. The array's length is passed as the
    // limit, so an array of 5 offers room for 5 corners and elements past the returned count are
    // not part of the answer.
    return path->CalculateCorners(reinterpret_cast<Vector3f*>(Scripting::GetArrayElementPtr(results, 0, 12)), max);
}
MonoArray* Path_CalculateCornersInternal(MonoObject* self)
{
    NavMeshPath* path = Bindings::GetOwnedRef<NavMeshPath>(self);
    if (path == nullptr)
        return nullptr;
    dynamic_array<Vector3f> corners(kMemTempAlloc);
    // Room for a corner at each crossing between neighbouring polygons plus both ends. A path over
    // 4 polygons has 3 crossings, which makes 5 corners at most against 6 slots. The capacity is
    // passed on as the limit as well.
    corners.resize_uninitialized(path->polygons.size() + 2);
    const int count = path->CalculateCorners(corners.data(), int(corners.size()));
    // Only the first count entries go into the managed array. The buffer was not initialised, so
    // anything past count is garbage and must not be copied. The count must not be negative, as
    // the cast would make it huge.
    return Bindings::NewValueArray(Scripting::FindEngineClass("Vector3"), corners.data(), uintptr_t(count));
}
void Path_ClearCornersInternal(MonoObject* self)
{
    // Only the polygon list is emptied, while the status field is left alone, so Path_get_status
    // goes on answering the previous value.
    if (NavMeshPath* path = Bindings::GetOwnedRef<NavMeshPath>(self))
        path->polygons.resize_uninitialized(0);
}
int32_t Path_get_status(MonoObject* self)
{
    NavMeshPath* path = Bindings::GetOwnedRef<NavMeshPath>(self);
    // An object without a native path reports itself as invalid, the same value a script has to
    // handle for a failed path anyway.
    return path != nullptr ? path->status : int32_t(NavMeshPath::kInvalid);
}

void RegisterDataAndNavMeshInternalCalls()
{
    // The names must match the managed method declarations exactly, as the runtime finds an
    // internal call by name, and each function's parameters must match too. In these tables the
    // INTERNAL_ prefix goes with calls that pass structs by pointer.
    static const BindingEntry data[] = {
        {"Internal_Create", BindingFunction(&NavMeshData_Internal_Create)},
        {"INTERNAL_get_sourceBounds", BindingFunction(&NavMeshData_get_sourceBounds)},
        {"INTERNAL_get_position", BindingFunction(&NavMeshData_get_position)},
        {"INTERNAL_set_position", BindingFunction(&NavMeshData_set_position)},
        {"INTERNAL_get_rotation", BindingFunction(&NavMeshData_get_rotation)},
        {"INTERNAL_set_rotation", BindingFunction(&NavMeshData_set_rotation)},
    };
    RegisterBindings("OrvexEngine.AI.NavMeshData", data);
    // Several names lead to one function: the Layer names share the code of the Area names, and
    // AddOffMeshLinks and RestoreNavMesh both lead to the empty function. Dropping such an entry
    // would leave a script that still calls the name without a target.
    static const BindingEntry navMesh[] = {
        {"INTERNAL_CALL_Raycast", BindingFunction(&NavMesh_Raycast)},
        {"INTERNAL_CALL_RaycastFilter", BindingFunction(&NavMesh_RaycastFilter)},
        {"INTERNAL_CALL_FindClosestEdge", BindingFunction(&NavMesh_FindClosestEdge)},
        {"INTERNAL_CALL_FindClosestEdgeFilter", BindingFunction(&NavMesh_FindClosestEdgeFilter)},
        {"INTERNAL_CALL_SamplePosition", BindingFunction(&NavMesh_SamplePosition)},
        {"INTERNAL_CALL_SamplePositionFilter", BindingFunction(&NavMesh_SamplePositionFilter)},
        {"INTERNAL_CALL_CalculatePathInternal", BindingFunction(&NavMesh_CalculatePathInternal)},
        {"INTERNAL_CALL_CalculatePathFilterInternal", BindingFunction(&NavMesh_CalculatePathFilterInternal)},
        {"SetAreaCost", BindingFunction(&NavMesh_SetAreaCost)},
        {"SetLayerCost", BindingFunction(&NavMesh_SetAreaCost)},
        {"GetAreaCost", BindingFunction(&NavMesh_GetAreaCost)},
        {"GetLayerCost", BindingFunction(&NavMesh_GetAreaCost)},
        {"GetAreaFromName", BindingFunction(&NavMesh_GetAreaFromName)},
        {"GetNavMeshLayerFromName", BindingFunction(&NavMesh_GetAreaFromName)},
        {"TriangulateInternal", BindingFunction(&NavMesh_TriangulateInternal)},
        {"Triangulate", BindingFunction(&NavMesh_Triangulate)},
        {"AddOffMeshLinks", BindingFunction(&NavMesh_DoNothing)},
        {"RestoreNavMesh", BindingFunction(&NavMesh_DoNothing)},
        {"SetAvoidancePredictionTime", BindingFunction(&NavMesh_SetAvoidancePredictionTime)},
        {"GetAvoidancePredictionTime", BindingFunction(&NavMesh_GetAvoidancePredictionTime)},
        {"SetPathfindingIterationsPerFrame", BindingFunction(&NavMesh_SetPathfindingIterationsPerFrame)},
        {"GetPathfindingIterationsPerFrame", BindingFunction(&NavMesh_GetPathfindingIterationsPerFrame)},
        {"IsValidNavMeshDataHandle", BindingFunction(&NavMesh_IsValidNavMeshDataHandle)},
        {"IsValidLinkHandle", BindingFunction(&NavMesh_IsValidLinkHandle)},
        {"InternalGetOwner", BindingFunction(&NavMesh_InternalGetOwner)},
        {"InternalSetOwner", BindingFunction(&NavMesh_InternalSetOwner)},
        {"InternalGetLinkOwner", BindingFunction(&NavMesh_InternalGetLinkOwner)},
        {"InternalSetLinkOwner", BindingFunction(&NavMesh_InternalSetLinkOwner)},
        {"AddNavMeshDataInternal", BindingFunction(&NavMesh_AddNavMeshDataInternal)},
        {"INTERNAL_CALL_AddNavMeshDataTransformedInternal",
         BindingFunction(&NavMesh_AddNavMeshDataTransformedInternal)},
        {"RemoveNavMeshDataInternal", BindingFunction(&NavMesh_RemoveNavMeshDataInternal)},
        {"INTERNAL_CALL_AddLinkInternal", BindingFunction(&NavMesh_AddLinkInternal)},
        {"RemoveLinkInternal", BindingFunction(&NavMesh_RemoveLinkInternal)},
        {"INTERNAL_CALL_CreateSettings", BindingFunction(&NavMesh_CreateSettings)},
        {"RemoveSettings", BindingFunction(&NavMesh_RemoveSettings)},
        {"INTERNAL_CALL_GetSettingsByID", BindingFunction(&NavMesh_GetSettingsByID)},
        {"GetSettingsCount", BindingFunction(&NavMesh_GetSettingsCount)},
        {"INTERNAL_CALL_GetSettingsByIndex", BindingFunction(&NavMesh_GetSettingsByIndex)},
        {"GetSettingsNameFromID", BindingFunction(&NavMesh_GetSettingsNameFromID)},
    };
    // Counts both tables together: 6 entries for the data asset and 39 for NavMesh. Adding or
    // removing a call in either stops the build until the number is changed too. The path and
    // build settings tables are not covered.
    static_assert(std::size(data) + std::size(navMesh) == 45, "the navigation mesh's table has 45 calls");
    RegisterBindings("OrvexEngine.AI.NavMesh", navMesh);
}

void RegisterPathInternalCalls()
{
    static const BindingEntry path[] = {
        {".ctor", BindingFunction(&Path_ctor)},
        {"DestroyNavMeshPath", BindingFunction(&Path_DestroyNavMeshPath)},
        {"GetCornersNonAlloc", BindingFunction(&Path_GetCornersNonAlloc)},
        {"CalculateCornersInternal", BindingFunction(&Path_CalculateCornersInternal)},
        {"ClearCornersInternal", BindingFunction(&Path_ClearCornersInternal)},
        {"get_status", BindingFunction(&Path_get_status)},
    };
    RegisterBindings("OrvexEngine.AI.NavMeshPath", path);
}
} // namespace

// The only function here outside the unnamed namespace. It registers the tables built in this file
// and calls the registration functions for agents, obstacles, off-mesh links and the builder, so a
// new table of the module has to be hooked in here to be registered at all.
void RegisterAIInternalCalls()
{
    RegisterDataAndNavMeshInternalCalls();
    RegisterPathInternalCalls();
    RegisterNavMeshAgentInternalCalls();
    RegisterNavMeshObstacleInternalCalls();
    RegisterOffMeshLinkInternalCalls();
    static const BindingEntry buildSettings[] = {
        {"INTERNAL_CALL_InternalValidationReport", BindingFunction(&BuildSettings_ValidationReport)},
    };
    RegisterBindings("OrvexEngine.AI.NavMeshBuildSettings", buildSettings);
    RegisterNavMeshBuilderInternalCalls();
}

namespace
{
// The navigation module: its classes register as one ordered block of the
// static class list (RegisterAIModuleClasses, Runtime/AI/AIWiring.h:
// NavMeshProjectSettings, NavMeshData, NavMeshAgent, NavMeshSettings,
// OffMeshLink, NavMeshObstacle); its internal-call entry is the six tables,
// its initialise and clean-up entries the empty function.
ModuleEntryPoints NavigationEntryPoints()
{
    ModuleEntryPoints entries;
    // Only this entry is set. The others keep the values that ModuleEntryPoints gives them by
    // default.
    entries.registerInternalCalls = &RegisterAIInternalCalls;
    return entries;
}

// The constructor runs during static initialisation, before main. All it passes on is the module's
// identity and its function pointers; the tables are not registered until RegisterAIInternalCalls
// is called through its entry.
const ModuleRegistration s_NavigationModule(kModuleNavigation, NavigationEntryPoints());
} // namespace
