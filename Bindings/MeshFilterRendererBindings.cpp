// The internal calls of OrvexEngine.MeshFilter and OrvexEngine.MeshRenderer
// (in the graphics group): the filter's shared mesh, its own instanced mesh
// (MeshFilter.mesh), and the renderer's additional vertex streams, over the
// classes of the meshes and rendering libraries. Calls on a wrapper without
// a native component raise NullReferenceException; a mesh argument of
// another class reads as null. Main thread.

#include "Bindings/BindingHelpers.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Renderers/MeshRenderer.h"

namespace
{
using Bindings::GetRef;

// The wrapper yields only an untyped native pointer, so it is read as the base Object first and
// checked against Mesh's type before the downcast. The setters cannot tell a wrong-class argument
// from null: both reach them as nullptr.
Mesh* MeshArgument(MonoObject* wrapper)
{
    Object* object = static_cast<Object*>(Bindings::GetNativePointer(wrapper));
    return object != nullptr && object->IsDerivedFrom(Mesh::GetTypeStatic()) ? static_cast<Mesh*>(object) : nullptr;
}

// Null stays null here, so the getters can pass on whatever they resolved without testing it
// first.
MonoObject* WrapperOf(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

MonoObject* MeshFilter_get_sharedMesh(MonoObject* self)
{
    MeshFilter* filter = GetRef<MeshFilter>(self);
    // The filter holds its shared mesh as a reference that is resolved on each call. A reference
    // that resolves to nothing gives the script null.
    return filter != nullptr ? WrapperOf(filter->GetSharedMesh().Resolve()) : nullptr;
}

void MeshFilter_set_sharedMesh(MonoObject* self, MonoObject* mesh)
{
    if (MeshFilter* filter = GetRef<MeshFilter>(self))
        filter->SetMesh(MeshArgument(mesh));
}

MonoObject* MeshFilter_get_mesh(MonoObject* self)
{
    MeshFilter* filter = GetRef<MeshFilter>(self);
    return filter != nullptr ? WrapperOf(filter->GetInstantiatedMesh()) : nullptr;
}

// Does the same as the sharedMesh setter, down to the SetMesh call. The two script properties
// differ only in their getters.
void MeshFilter_set_mesh(MonoObject* self, MonoObject* mesh)
{
    if (MeshFilter* filter = GetRef<MeshFilter>(self))
        filter->SetMesh(MeshArgument(mesh));
}

MonoObject* MeshRenderer_get_additionalVertexStreams(MonoObject* self)
{
    MeshRenderer* renderer = GetRef<MeshRenderer>(self);
    return renderer != nullptr ? WrapperOf(renderer->GetAdditionalVertexStreams().Resolve()) : nullptr;
}

// PPtr<Object> no longer says that the target is a mesh, so MeshArgument has to filter the class
// before the reference is made.
void MeshRenderer_set_additionalVertexStreams(MonoObject* self, MonoObject* mesh)
{
    if (MeshRenderer* renderer = GetRef<MeshRenderer>(self))
        renderer->SetAdditionalVertexStreams(PPtr<Object>(MeshArgument(mesh)));
}

// Paired by position with kMeshFilterFunctions: index 2 binds get_mesh to MeshFilter_get_mesh. The
// registration receives no count, so both arrays close with nullptr.
const char* const kMeshFilterNames[] = {
    "OrvexEngine.MeshFilter::get_sharedMesh",
    "OrvexEngine.MeshFilter::set_sharedMesh",
    "OrvexEngine.MeshFilter::get_mesh",
    "OrvexEngine.MeshFilter::set_mesh",
    nullptr,
};
const void* const kMeshFilterFunctions[] = {
    reinterpret_cast<const void*>(&MeshFilter_get_sharedMesh),
    reinterpret_cast<const void*>(&MeshFilter_set_sharedMesh),
    reinterpret_cast<const void*>(&MeshFilter_get_mesh),
    reinterpret_cast<const void*>(&MeshFilter_set_mesh),
    nullptr,
};
// Catches an entry added to one array alone, such as five pointers against six. Two swapped
// entries have equal sizes and still compile, so the order must be kept by hand.
static_assert(sizeof(kMeshFilterNames) == sizeof(kMeshFilterFunctions), "one function per name");

const char* const kMeshRendererNames[] = {
    "OrvexEngine.MeshRenderer::get_additionalVertexStreams",
    "OrvexEngine.MeshRenderer::set_additionalVertexStreams",
    nullptr,
};
const void* const kMeshRendererFunctions[] = {
    reinterpret_cast<const void*>(&MeshRenderer_get_additionalVertexStreams),
    reinterpret_cast<const void*>(&MeshRenderer_set_additionalVertexStreams),
    nullptr,
};
static_assert(sizeof(kMeshRendererNames) == sizeof(kMeshRendererFunctions), "one function per name");

void RegisterMeshFilterBindings()
{
    RegisterInternalCallTable(InternalCallTable{kMeshFilterNames, kMeshFilterFunctions});
}

void RegisterMeshRendererBindings()
{
    RegisterInternalCallTable(InternalCallTable{kMeshRendererNames, kMeshRendererFunctions});
}

// Built during static initialization, these two objects hand over the register functions, which
// nothing else here refers to.
const CoreInternalCallRegistration s_MeshFilter(kCallsGraphics, RegisterMeshFilterBindings, "MeshFilter");
const CoreInternalCallRegistration s_MeshRenderer(kCallsGraphics, RegisterMeshRendererBindings, "MeshRenderer");
} // namespace
