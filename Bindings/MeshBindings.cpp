// The internal calls of OrvexEngine.Mesh (its core group, with
// CombineInstanceHelper and StaticBatchingHelper): creation, vertex channels
// set and read through managed arrays, triangles and indices per submesh
// into new arrays or the caller's List<int>, the submesh count, skin and
// bind poses (set, copied out or into the caller's lists), blend shapes,
// bounds, clearing, the recalculations, upload, readability, submesh
// queries, the access errors the managed side prints, the native buffer
// handles, and combining (the instances cross as records naming their
// meshes by instance id, resolved here, loading when needed), over the Mesh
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
#include "Runtime/GfxDevice/GfxDevice.h"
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

// Indexed by the channel number, so the order here has to follow the channel constants. The names
// appear in the ArgumentException texts and in the access errors, and a channel must be checked
// against kVertexChannelCount before it is used as an index.
const char* const kChannelNames[kVertexChannelCount] = {"vertices", "normals", "colors", "uv",
                                                        "uv2",      "uv3",     "uv4",    "tangents"};

// The bytes of one element of a channel array: Color32 for 32-bit colours,
// else `dimension` floats.
uint32_t ChannelElementSize(int32_t channel, int32_t format, int32_t dimension)
{
    // Colours ignore `dimension`: a float colour is four floats, 16 bytes, and a Color32 is four
    // single bytes, 4 bytes.
    if (channel == kVertexChannelColor)
        return format == kVertexFormatFloat ? 16u : 4u;
    // Three dimensions give 12 bytes. The 0 for a dimension outside 1 to 4 is the mark the callers
    // test to refuse the request before touching an array.
    return dimension >= 1 && dimension <= 4 ? uint32_t(dimension) * 4u : 0u;
}

// The managed element class of a channel array, null for an unknown shape.
MonoClass* ChannelElementClass(int32_t channel, int32_t format, int32_t dimension)
{
    // The choice of class has to agree with ChannelElementSize: Color is the 16-byte element and
    // Color32 the 4-byte one. GetAllocArrayFromChannelImpl allocates with this class and then
    // checks the array with that size.
    if (channel == kVertexChannelColor)
        return Scripting::FindEngineClass(format == kVertexFormatFloat ? "Color" : "Color32");
    // One-dimensional channels get no class although ChannelElementSize gives them 4 bytes, so
    // they can go through the array a script passes in but not through the allocating read.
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
    // Checked ahead of the cast to uint64_t below, where -1 would turn into an enormous element
    // count.
    if (count < 0)
    {
        Scripting::RaiseArgumentException("The %s count (%d) is negative", what, count);
        return nullptr;
    }
    // Null is also the answer for an empty request, with no exception raised. Callers therefore
    // treat null as a failure just when the count is not 0, and a null array with a count of 0 is
    // accepted.
    if (count == 0)
        return nullptr;
    // The element size goes along with the count so that the array is measured by what it really
    // holds. A count of 10 with 12-byte elements asks for 120 bytes that the mesh will then read
    // or write directly.
    const void* elements = Bindings::ValueArrayElements(array, uint64_t(count), elementSize);
    if (elements == nullptr)
        Scripting::RaiseArgumentException("The %s array holds fewer than %d elements of %u bytes", what, count,
                                          elementSize);
    return elements;
}

// Copies the native values into a new managed Int32 array, 4 bytes an element. The callers pass
// temporary arrays that die on return, so the copy has to be complete before they leave.
MonoArray* NewIntArray(const dynamic_array<int32_t>& values)
{
    return Bindings::NewValueArrayOf(g_MonoFunctions.mono_get_int32_class(), values.data(), values.size(), 4);
}

// --- creation and channels ----------------------------------------------------------------

void Mesh_Internal_Create(MonoObject* self)
{
    // The mesh is produced with instance id 0, as it is not loaded under an existing id.
    Mesh* mesh =
        static_cast<Mesh*>(Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (mesh == nullptr)
        return;
    // The order matters: the mesh is reset first, then tied to the managed wrapper, and woken
    // last, so that the awake step runs on a mesh that is reset and already connected.
    mesh->Reset();
    Scripting::ConnectScriptingWrapperToObject(self, mesh);
    mesh->AwakeAfterLoad(Bindings::kAwakeFromScript);
}

// Stores a script's array in one vertex channel. The size and channel are settled first, then the
// array is checked, and after that the mesh gets a raw pointer into the managed elements together
// with the count.
void Mesh_SetArrayForChannelImpl(MonoObject* self, int32_t channel, int32_t format, int32_t dimension,
                                 MonoArray* values, int32_t count)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return;
    const uint32_t elementSize = ChannelElementSize(channel, format, dimension);
    // This test must come before kChannelNames[channel] is read below. An unknown channel or
    // dimension returns silently, without an exception.
    if (channel < 0 || channel >= int32_t(kVertexChannelCount) || elementSize == 0)
        return;
    const void* elements = CheckedElements(values, count, elementSize, kChannelNames[channel]);
    // Null with a count of 0 goes on to the mesh as an empty channel; null with another count
    // means CheckedElements has already raised the exception.
    if (elements == nullptr && count != 0)
        return;
    mesh->SetArrayForChannel(channel, format, dimension, elements, uint32_t(count));
}

// Fills an array the script owns. Unlike the setter it takes no count from the script: the array
// has to hold one element per vertex of the mesh as it is now.
void Mesh_GetArrayFromChannelImpl(MonoObject* self, int32_t channel, int32_t format, int32_t dimension,
                                  MonoArray* values)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return;
    const uint32_t elementSize = ChannelElementSize(channel, format, dimension);
    if (channel < 0 || channel >= int32_t(kVertexChannelCount) || elementSize == 0)
        return;
    // CheckedElements answers a const pointer because the setters share it. The cast is needed as
    // the mesh writes into the script's array here. For 24 vertices and a three-float channel the
    // array must have room for 24 elements of 12 bytes.
    void* elements = const_cast<void*>(
        CheckedElements(values, int32_t(mesh->GetVertexCount()), elementSize, kChannelNames[channel]));
    // Null covers both a refused array and a mesh without vertices, and neither leaves anything to
    // copy.
    if (elements != nullptr)
        mesh->GetArrayFromChannel(channel, format, dimension, elements);
}

// The allocating counterpart of GetArrayFromChannelImpl: it makes an array of the matching engine
// type, sized to the vertex count, and lets the mesh write straight into it.
MonoArray* Mesh_GetAllocArrayFromChannelImpl(MonoObject* self, int32_t channel, int32_t format, int32_t dimension)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr || channel < 0 || channel >= int32_t(kVertexChannelCount))
        return nullptr;
    // A class found here also means that ChannelElementSize gives a size other than 0 below,
    // because the shapes accepted are a subset of the ones it knows.
    MonoClass* elementClass = ChannelElementClass(channel, format, dimension);
    if (elementClass == nullptr)
        return nullptr;
    const uint32_t count = mesh->GetVertexCount();
    MonoArray* array = Scripting::NewArray(elementClass, count);
    // A mesh without vertices yields an empty array rather than null, so the script can read its
    // length.
    if (array == nullptr || count == 0)
        return array;
    void* elements =
        const_cast<void*>(Bindings::ValueArrayElements(array, count, ChannelElementSize(channel, format, dimension)));
    if (elements != nullptr)
        mesh->GetArrayFromChannel(channel, format, dimension, elements);
    return array;
}

// The channel is passed on unchecked; the range is left to the mesh's own query. A missing native
// mesh answers false.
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
    // Indices cross as 32-bit integers, hence the 4. The check covers the array's length and
    // element size, not whether the index values point at existing vertices.
    const void* elements = CheckedElements(triangles, count, 4, "triangles");
    if (elements == nullptr && count != 0)
        return;
    // The mesh takes the submesh ahead of the topology. Both are plain integers to a caller, so
    // swapping them may well compile and write to the wrong submesh.
    mesh->SetIndicesForSubMesh(static_cast<const int32_t*>(elements), uint32_t(count), submesh, kPrimitiveTriangles,
                               calculateBounds);
}

// The general form of SetTrianglesImpl: the same array check and the same mesh call, with the
// topology taken from the script and forwarded as it is.
void Mesh_SetIndicesImpl(MonoObject* self, int32_t submesh, int32_t topology, MonoArray* indices, int32_t count,
                         bool calculateBounds)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return;
    const void* elements = CheckedElements(indices, count, 4, "indices");
    if (elements == nullptr && count != 0)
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
    // A submesh of -1 asks for the triangles of the whole mesh. Other values, negative ones
    // included, go to the per-submesh read.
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
    // There is no whole-mesh case here as there is for triangles: -1 is handed on like a plain
    // submesh number.
    mesh->GetIndices(indices, submesh);
    return NewIntArray(indices);
}

// Fills a script's List<int> with one submesh's triangles or indices.
void FillIndexList(MonoObject* self, MonoObject* list, int32_t submesh, const char* argument,
                   void (Mesh::*read)(dynamic_array<int32_t>&, int32_t) const)
{
    // Shared by the two list getters below, which differ in the member function passed as `read`
    // and in the argument name for the exception. Both members must keep the same const signature
    // to fit this pointer type.
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return;
    // The list is tested before the read, so a null list costs no index copy.
    if (list == nullptr)
    {
        Scripting::RaiseArgumentNullException(argument);
        return;
    }
    // The indices are gathered in a temporary array first because the list is filled in one go
    // from a pointer and a count.
    dynamic_array<int32_t> values(kMemTempAlloc);
    (mesh->*read)(values, submesh);
    Bindings::FillValueList(list, values.data(), values.size(), 4);
}

void Mesh_GetTrianglesNonAllocImpl(MonoObject* self, MonoObject* list, int32_t submesh)
{
    // The string is the parameter name that an ArgumentNullException reports for a null list.
    FillIndexList(self, list, submesh, "triangles", &Mesh::GetTrianglesForSubMesh);
}

void Mesh_GetIndicesNonAllocImpl(MonoObject* self, MonoObject* list, int32_t submesh)
{
    FillIndexList(self, list, submesh, "indices", &Mesh::GetIndices);
}

int32_t Mesh_get_subMeshCount(MonoObject* self)
{
    Mesh* mesh = GetRef<Mesh>(self);
    // The 0 goes with a NullReferenceException already raised by GetRef, so it is not to be read
    // as a mesh with no submeshes. The other getters here use their 0, false or null in the same
    // way.
    return mesh != nullptr ? int32_t(mesh->GetSubMeshCount()) : 0;
}

// A negative count is refused before the object is looked at.
void Mesh_set_subMeshCount(MonoObject* self, int32_t count)
{
    // Without this test the cast below would turn -1 into 4294967295 submeshes. The refusal is a
    // logged error, not an exception, and the mesh keeps its count.
    if (count < 0)
    {
        ORVEX_ERROR("subMeshCount can't be set to negative value");
        return;
    }
    if (Mesh* mesh = GetRef<Mesh>(self))
        mesh->SetSubMeshCount(uint32_t(count), true);
}

// --- skin ---------------------------------------------------------------------------------

void Mesh_set_boneWeights(MonoObject* self, MonoArray* weights)
{
    // Replaces the skin weights with the script's array. The count is the array's own length, so
    // the check that follows can fail on the element size but not on a count that is too large.
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return;
    // A null array counts as empty and reaches the mesh as a null pointer with a count of 0, the
    // same as an array of length 0.
    const int32_t count = weights != nullptr ? int32_t(Scripting::GetArrayLength(weights)) : 0;
    const void* elements = CheckedElements(weights, count, sizeof(BoneWeights4), "boneWeights");
    if (elements == nullptr && count != 0)
        return;
    // The managed elements are read in place as BoneWeights4, so that struct and the managed
    // BoneWeight must have the same size and field order. The size is checked at run time; the
    // order of the fields is not.
    mesh->SetBoneWeights(static_cast<const BoneWeights4*>(elements), uint32_t(count));
}

void Mesh_set_bindposes(MonoObject* self, MonoArray* poses)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return;
    // As with the bone weights, null is taken as an empty array and passed on with a count of 0.
    const int32_t count = poses != nullptr ? int32_t(Scripting::GetArrayLength(poses)) : 0;
    const void* elements = CheckedElements(poses, count, sizeof(Matrix4x4f), "bindposes");
    if (elements == nullptr && count != 0)
        return;
    mesh->SetBindposes(static_cast<const Matrix4x4f*>(elements), uint32_t(count));
}

// A copy of the skin (one BoneWeight per vertex) or the bind poses; empty
// without.
const dynamic_array<BoneWeights4>& SkinOf(const Mesh& mesh)
{
    // The reference points into the mesh's shared data, so it has to be used up before the mesh is
    // changed. The getters copy from it at once.
    return mesh.GetSharedMeshData().m_Skin;
}

const dynamic_array<Matrix4x4f>& BindposesOf(const Mesh& mesh)
{
    return mesh.GetSharedMeshData().m_BindPose;
}

MonoArray* Mesh_get_boneWeights(MonoObject* self)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return nullptr;
    const dynamic_array<BoneWeights4>& skin = SkinOf(*mesh);
    // The skin is handed out when it has exactly one entry per vertex. With 80 entries on a mesh
    // of 100 vertices the script gets an empty array instead of weights that do not line up with
    // the vertices.
    const uint32_t count = skin.size() == mesh->GetVertexCount() ? skin.size() : 0;
    return Bindings::NewValueArrayOf(Scripting::FindEngineClass("BoneWeight"), skin.data(), count,
                                     sizeof(BoneWeights4));
}

MonoArray* Mesh_get_bindposes(MonoObject* self)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return nullptr;
    // Bind poses go by bone, not by vertex, so there is no comparison with the vertex count here.
    const dynamic_array<Matrix4x4f>& poses = BindposesOf(*mesh);
    return Bindings::NewValueArrayOf(Scripting::FindEngineClass("Matrix4x4"), poses.data(), poses.size(),
                                     sizeof(Matrix4x4f));
}

int32_t Mesh_GetBindposeCount(MonoObject* self)
{
    Mesh* mesh = GetRef<Mesh>(self);
    return mesh != nullptr ? int32_t(BindposesOf(*mesh).size()) : 0;
}

// The list keeps an item array long enough and only changes its count.
void FillList(MonoObject* list, const void* values, uint32_t count, uint32_t elementSize, const char* argument)
{
    // Null is refused here because the list is the place the results go to; there is nothing to
    // fall back on. The index lists go through FillIndexList, which makes the same test itself.
    if (list == nullptr)
    {
        Scripting::RaiseArgumentNullException(argument);
        return;
    }
    Bindings::FillValueList(list, values, count, elementSize);
}

void Mesh_GetBoneWeightsNonAllocImpl(MonoObject* self, MonoObject* list)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return;
    const dynamic_array<BoneWeights4>& skin = SkinOf(*mesh);
    // The same rule as in get_boneWeights, and the two must stay alike: a skin that does not match
    // the vertex count fills the list with 0 entries.
    const uint32_t count = skin.size() == mesh->GetVertexCount() ? skin.size() : 0;
    FillList(list, skin.data(), count, sizeof(BoneWeights4), "boneWeights");
}

void Mesh_GetBindposesNonAllocImpl(MonoObject* self, MonoObject* list)
{
    // The data is copied directly from the mesh's own array into the list, without a temporary
    // array as used for the indices.
    if (Mesh* mesh = GetRef<Mesh>(self))
        FillList(list, BindposesOf(*mesh).data(), BindposesOf(*mesh).size(), sizeof(Matrix4x4f), "bindposes");
}

// --- blend shapes -------------------------------------------------------------------------

int32_t Mesh_get_blendShapeCount(MonoObject* self)
{
    Mesh* mesh = GetRef<Mesh>(self);
    // A channel here is one named blend shape, which may have several frames; this counts the
    // shapes, not the frames.
    return mesh != nullptr ? int32_t(mesh->GetBlendShapeData().GetChannelCount()) : 0;
}

void Mesh_ClearBlendShapes(MonoObject* self)
{
    if (Mesh* mesh = GetRef<Mesh>(self))
        mesh->ClearBlendShapes();
}

// The shape's channel, or an IndexOutOfRangeException (null returned).
const MeshBlendShapeChannel* CheckedShape(const Mesh& mesh, int32_t shapeIndex)
{
    const BlendShapeData& data = mesh.GetBlendShapeData();
    // The cast covers both ends of the range in one comparison: -1 becomes 4294967295 and fails
    // like an index that is too large. With 3 shapes, index 3 is refused and the message gives the
    // range 0-2.
    if (uint32_t(shapeIndex) >= data.GetChannelCount())
    {
        Scripting::RaiseOutOfRangeException("Blend shape index (%d) is out of bounds (0-%d)", shapeIndex,
                                            int32_t(data.GetChannelCount()) - 1);
        return nullptr;
    }
    // The pointer leads into the mesh's blend shape data and is valid until the shapes are
    // changed, so callers use it within the same call.
    return &data.channels[size_t(shapeIndex)];
}

MonoString* Mesh_GetBlendShapeName(MonoObject* self, int32_t shapeIndex)
{
    Mesh* mesh = GetRef<Mesh>(self);
    // Null stands for two failures, a missing mesh and an index out of range, and an exception has
    // been raised in both. The null string below is therefore not a shape without a name.
    const MeshBlendShapeChannel* shape = mesh != nullptr ? CheckedShape(*mesh, shapeIndex) : nullptr;
    return shape != nullptr ? Scripting::NewStringUTF8(shape->name.c_str()) : nullptr;
}

int32_t Mesh_GetBlendShapeIndex(MonoObject* self, MonoString* name)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return -1;
    // The converted text belongs to this local, so it must stay alive until the lookup through
    // c_str() is done.
    const Bindings::StringArgument text(name);
    return mesh->GetBlendShapeData().GetChannelIndex(text.c_str());
}

int32_t Mesh_GetBlendShapeFrameCount(MonoObject* self, int32_t shapeIndex)
{
    Mesh* mesh = GetRef<Mesh>(self);
    const MeshBlendShapeChannel* shape = mesh != nullptr ? CheckedShape(*mesh, shapeIndex) : nullptr;
    // The 0 comes with an exception from GetRef or CheckedShape; an existing shape answers its own
    // frame count.
    return shape != nullptr ? shape->frameCount : 0;
}

// The frame of the shape, or an IndexOutOfRangeException (false answered).
bool CheckedFrame(const Mesh& mesh, int32_t shapeIndex, int32_t frameIndex)
{
    // The shape has to be checked first, since the limit for the frame index is read from it. One
    // exception at most is raised: a bad shape returns before the frame is compared.
    const MeshBlendShapeChannel* shape = CheckedShape(mesh, shapeIndex);
    if (shape == nullptr)
        return false;
    // Negative frames are caught by the unsigned comparison, as in CheckedShape. With 2 frames,
    // indices 0 and 1 pass and 2 is refused with the range 0-1.
    if (uint32_t(frameIndex) >= uint32_t(shape->frameCount))
    {
        Scripting::RaiseOutOfRangeException("Blend shape frame index (%d) is out of bounds (0-%d)", frameIndex,
                                            shape->frameCount - 1);
        return false;
    }
    return true;
}

float Mesh_GetBlendShapeFrameWeight(MonoObject* self, int32_t shapeIndex, int32_t frameIndex)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr || !CheckedFrame(*mesh, shapeIndex, frameIndex))
        return 0.0f;
    // Both indices are known to be in range at this point.
    return mesh->GetBlendShapeData().GetFrameWeight(shapeIndex, frameIndex);
}

// The delta arrays of one frame: each one present holds one element per
// vertex (`required` ones must be present); otherwise an ArgumentException
// and false.
bool DeltaArrays(const Mesh& mesh, MonoArray* const (&arrays)[3], bool required, Vector3f* (&out)[3])
{
    // The names follow the order of the arrays, so entry i names arrays[i] in the exceptions. Both
    // parameters are references to arrays of exactly three, which lets the callers pass a braced
    // list.
    static const char* const kMeshCallNames[3] = {"deltaVertices", "deltaNormals", "deltaTangents"};
    const uint32_t count = mesh.GetVertexCount();
    for (int i = 0; i < 3; ++i)
    {
        // Entries are set one at a time. After a false answer the later ones may still be
        // uninitialized, so callers must not use `out` unless the answer is true.
        out[i] = nullptr;
        if (arrays[i] == nullptr)
        {
            // The vertex deltas are needed in every case. Normals and tangents may be left out
            // when `required` is false, and their pointer then stays null.
            if (required || i == 0)
            {
                Scripting::RaiseArgumentNullException(kMeshCallNames[i]);
                return false;
            }
            continue;
        }
        // The length must be exactly the vertex count. For 24 vertices an array of 25 is refused
        // as well, which is stricter than a check for enough room.
        if (Scripting::GetArrayLength(arrays[i]) != count)
        {
            Scripting::RaiseArgumentException("%s holds %llu elements; the mesh has %u vertices", kMeshCallNames[i],
                                              static_cast<unsigned long long>(Scripting::GetArrayLength(arrays[i])),
                                              count);
            return false;
        }
        // On a mesh without vertices the pointers stay null and the answer is still true, so a
        // null entry does not by itself tell that an array was left out.
        out[i] = count != 0 ? static_cast<Vector3f*>(
                                  const_cast<void*>(Bindings::ValueArrayElements(arrays[i], count, sizeof(Vector3f))))
                            : nullptr;
        // The length already matched, so a null pointer here means elements that are not the size
        // of a Vector3f, 12 bytes.
        if (count != 0 && out[i] == nullptr)
        {
            Scripting::RaiseArgumentException("%s is no Vector3 array", kMeshCallNames[i]);
            return false;
        }
    }
    return true;
}

void Mesh_GetBlendShapeFrameVertices(MonoObject* self, int32_t shapeIndex, int32_t frameIndex, MonoArray* deltaVertices,
                                     MonoArray* deltaNormals, MonoArray* deltaTangents)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr || !CheckedFrame(*mesh, shapeIndex, frameIndex))
        return;
    Vector3f* deltas[3];
    // The frame is checked before the arrays, so with both wrong the script sees the
    // IndexOutOfRangeException. `false` lets it pass null for the normals or tangents it does not
    // want.
    if (!DeltaArrays(*mesh, {deltaVertices, deltaNormals, deltaTangents}, false, deltas))
        return;
    // The pointers lead into the script's own arrays, so the deltas are written there directly.
    // The vertex count passed along is the one DeltaArrays checked the lengths against.
    mesh->GetBlendShapeData().GetFrameVertices(shapeIndex, frameIndex, deltas[0], deltas[1], deltas[2],
                                               mesh->GetVertexCount());
}

void Mesh_AddBlendShapeFrame(MonoObject* self, MonoString* shapeName, float frameWeight, MonoArray* deltaVertices,
                             MonoArray* deltaNormals, MonoArray* deltaTangents)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return;
    Vector3f* deltas[3];
    // The same check as for reading, here with the arrays as input: deltaVertices must be present
    // and the other two may be null.
    if (!DeltaArrays(*mesh, {deltaVertices, deltaNormals, deltaTangents}, false, deltas))
        return;
    const Bindings::StringArgument name(shapeName);
    // The mesh answers a text when it refuses the frame and null when it takes it. The refusal is
    // logged with the mesh as its context and no exception is raised, so the script runs on.
    if (const char* refusal = mesh->AddBlendShapeFrame(name.c_str(), frameWeight, deltas[0], deltas[1], deltas[2]))
        ORVEX_REPORT_TEXT(kLogModeError, mesh->GetInstanceID(), refusal);
}

// --- device buffers -----------------------------------------------------------------------

// The mesh's device buffers (uploaded first when needed); the mesh is
// checked with RaiseIfNull.
bool DrawBuffersOf(MonoObject* self, MeshDrawBuffers& out, Mesh*& mesh)
{
    // `mesh` is written before the null check and serves as a second result. A caller can tell a
    // missing mesh, where it is null and an exception has been raised, from buffers that could not
    // be had.
    mesh = static_cast<Mesh*>(Bindings::GetNativePointer(self));
    if (Scripting::RaiseIfNull(mesh))
        return false;
    // The mask is the mesh's own set of channels, so the buffers asked for cover the channels it
    // has, not those some shader needs.
    return mesh->GetVertexBuffers(out, mesh->GetVertexData().GetChannelMask(), nullptr, false);
}

int32_t Mesh_get_vertexBufferCount(MonoObject* self)
{
    MeshDrawBuffers buffers;
    Mesh* mesh = nullptr;
    DrawBuffersOf(self, buffers, mesh);
    // The bool is not looked at: the count is taken from the local record whatever the outcome,
    // and for a missing mesh the exception is already raised.
    return int32_t(buffers.vertexBufferCount);
}

// Hands a script the graphics API's own handle of one vertex buffer. When the mesh is missing or
// the index is refused, `out` is left unwritten and an exception has been raised.
void Mesh_GetNativeVertexBufferPtr(MonoObject* self, int32_t bufferIndex, void** out)
{
    MeshDrawBuffers buffers;
    Mesh* mesh = nullptr;
    DrawBuffersOf(self, buffers, mesh);
    if (mesh == nullptr)
        return;
    // The negative test comes first so that the cast is made on a valid number. With 2 buffers,
    // index 2 is refused and the message reads [0,2).
    if (bufferIndex < 0 || uint32_t(bufferIndex) >= buffers.vertexBufferCount)
    {
        Scripting::RaiseOrvexException("Invalid buffer index - got %i, should be [0,%i)", bufferIndex,
                                       int32_t(buffers.vertexBufferCount));
        return;
    }
    // The handle comes from the device, so without a device or without a buffer in that slot the
    // script receives a null pointer instead of an exception.
    GfxDevice* device = GetGfxDevicePointer();
    GfxBuffer* buffer = buffers.vertexBuffers[bufferIndex].buffer;
    *out = device != nullptr && buffer != nullptr ? device->GetNativeVertexBufferPtr(buffer) : nullptr;
}

// The same path as for the vertex buffers without an index to check, as a mesh has a single index
// buffer. A mesh with none gives a null handle.
void Mesh_GetNativeIndexBufferPtr(MonoObject* self, void** out)
{
    MeshDrawBuffers buffers;
    Mesh* mesh = nullptr;
    DrawBuffersOf(self, buffers, mesh);
    if (mesh == nullptr)
        return;
    GfxDevice* device = GetGfxDevicePointer();
    *out = device != nullptr && buffers.indexBuffer != nullptr ? device->GetNativeIndexBufferPtr(buffers.indexBuffer)
                                                               : nullptr;
}

// --- whole-mesh operations ----------------------------------------------------------------

void Mesh_Clear(MonoObject* self, bool keepVertexLayout)
{
    // The flag is passed on unchanged: true asks the mesh to keep its vertex layout while its
    // contents go.
    if (Mesh* mesh = GetRef<Mesh>(self))
        mesh->Clear(keepVertexLayout);
}

// A recalculation of a readable mesh; an unreadable one logs the refusal.
template<void (Mesh::*Recalculate)()>
void Mesh_Recalculate(MonoObject* self, const char* what)
{
    // The member function is a template argument, so the three bindings below share one body, and
    // `what` supplies the method name for the log.
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return;
    // Recalculating works on the vertex data held for the CPU, so readability is tested first. The
    // refusal is logged and the mesh is left as it was.
    if (!mesh->IsReadable())
    {
        ORVEX_ERROR("Not allowed to call %s() on mesh '%s'", what, mesh->GetName());
        return;
    }
    (mesh->*Recalculate)();
}

void Mesh_RecalculateBounds(MonoObject* self)
{
    Mesh_Recalculate<&Mesh::RecalculateBounds>(self, "RecalculateBounds");
}

void Mesh_RecalculateNormals(MonoObject* self)
{
    Mesh_Recalculate<&Mesh::RecalculateNormals>(self, "RecalculateNormals");
}

void Mesh_RecalculateTangents(MonoObject* self)
{
    Mesh_Recalculate<&Mesh::RecalculateTangents>(self, "RecalculateTangents");
}

void Mesh_MarkDynamic(MonoObject* self)
{
    // An unreadable mesh is passed over without a message, in contrast to the recalculations.
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh != nullptr && mesh->IsReadable())
        mesh->MarkDynamic();
}

// Meshes are kept as they are.
void Mesh_Optimize(MonoObject* self)
{
    // The result is dropped on purpose: the call is there for GetRef's check, so a wrapper without
    // a native mesh still raises its exception.
    GetRef<Mesh>(self);
}

void Mesh_UploadMeshData(MonoObject* self, bool markNoLongerReadable)
{
    Mesh* mesh = GetRef<Mesh>(self);
    // An unreadable mesh is skipped silently. The flag decides whether the mesh stays readable
    // after the upload.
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
    // The bounds go out through the pointer, not as a return value. Without a native mesh `out` is
    // not written.
    if (Mesh* mesh = GetRef<Mesh>(self))
        Bindings::WriteStruct(mesh->GetBounds(), out);
}

void Mesh_INTERNAL_set_bounds(MonoObject* self, const AABB* value)
{
    if (Mesh* mesh = GetRef<Mesh>(self))
        mesh->SetBounds(Bindings::ReadStruct(value));
}

int32_t Mesh_GetTopology(MonoObject* self, int32_t submesh)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return 0;
    // A negative submesh becomes a huge unsigned number and fails here too. This query logs an
    // error and answers 0, while GetIndexStart and GetIndexCount raise an exception for the same
    // mistake.
    if (uint32_t(submesh) >= mesh->GetSubMeshCount())
    {
        ORVEX_ERROR("Failed getting topology. Submesh index is out of bounds.");
        return 0;
    }
    return mesh->GetSubMesh(uint32_t(submesh)).topology;
}

// The submesh, or an IndexOutOfRangeException.
const SubMesh* CheckedSubMesh(Mesh& mesh, int32_t submesh)
{
    // One unsigned comparison catches negative and too large numbers. With 2 submeshes, index 2 is
    // refused and the message gives 0-1.
    if (uint32_t(submesh) >= mesh.GetSubMeshCount())
    {
        Scripting::RaiseOutOfRangeException("Submesh index (%d) is out of bounds (0-%d)", submesh,
                                            int32_t(mesh.GetSubMeshCount()) - 1);
        return nullptr;
    }
    // The pointer leads into the mesh, so it holds until the submeshes change; both callers read
    // one field and drop it.
    return &mesh.GetSubMesh(uint32_t(submesh));
}

uint32_t Mesh_GetIndexStart(MonoObject* self, int32_t submesh)
{
    Mesh* mesh = GetRef<Mesh>(self);
    const SubMesh* range = mesh != nullptr ? CheckedSubMesh(*mesh, submesh) : nullptr;
    // The submesh stores its start as a byte offset, and the division by 2 turns it into a count
    // of 16-bit indices: firstByte 36 gives index 18.
    return range != nullptr ? range->firstByte / 2 : 0;
}

uint32_t Mesh_GetIndexCount(MonoObject* self, int32_t submesh)
{
    Mesh* mesh = GetRef<Mesh>(self);
    const SubMesh* range = mesh != nullptr ? CheckedSubMesh(*mesh, submesh) : nullptr;
    // This field is already counted in indices, so it needs no division, unlike firstByte.
    return range != nullptr ? range->indexCount : 0;
}

void Mesh_PrintErrorCantAccessMesh(MonoObject* self, int32_t channel)
{
    Mesh* mesh = GetRef<Mesh>(self);
    if (mesh == nullptr)
        return;
    // A channel outside the table falls back to "vertices", which keeps the lookup within bounds
    // and still gives a usable message.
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
    // The text is the same as for the channels with a fixed name in place of the channel's, so the
    // two messages should be changed together.
    ORVEX_ERROR("Not allowed to access %s on mesh '%s' (isReadable is false; Read/Write must be enabled in import "
                "settings)",
                "triangles/indices", mesh->GetName());
}

// These two accept a destroyed mesh: the error then has no context.
int32_t ContextOf(MonoObject* self)
{
    // Takes the raw pointer instead of GetRef, which would raise a NullReferenceException in place
    // of the error to be printed. Id 0 stands for no object.
    const Object* object = static_cast<const Object*>(Bindings::GetNativePointer(self));
    return object != nullptr ? object->GetInstanceID() : 0;
}

void Mesh_PrintErrorBadSubmeshIndexTriangles(MonoObject* self)
{
    ORVEX_REPORT_TEXT(kLogModeError, ContextOf(self), "Failed getting triangles. Submesh index is out of bounds.");
}

void Mesh_PrintErrorBadSubmeshIndexIndices(MonoObject* self)
{
    ORVEX_REPORT_TEXT(kLogModeError, ContextOf(self), "Failed getting indices. Submesh index is out of bounds.");
}

// --- combining ----------------------------------------------------------------------------

// The managed records: a CombineInstance (104 bytes, the mesh by instance
// id first) and static batching's records of a mesh instance and of one of
// its submeshes.
struct ScriptCombineInstance
{
    // The fields are read straight from the managed array, so their order and sizes must match the
    // managed struct: two ints (8 bytes), the matrix (64) and two vectors (16 each) make 104. The
    // assertion below guards the total, not the order.
    int32_t meshInstanceID;
    int32_t subMeshIndex;
    Matrix4x4f transform;
    Vector4f lightmapScaleOffset;
    Vector4f realtimeLightmapScaleOffset;
};
static_assert(sizeof(ScriptCombineInstance) == 104, "the managed CombineInstance is 104 bytes");

// One mesh to be placed in a static batch: three ints, the matrix and two vectors, 108 bytes.
// rendererInstanceID is not read here, but it has to stay because it holds the later fields at
// their offsets; without it the matrix would begin at byte 8 instead of 12.
struct ScriptMeshInstance
{
    int32_t meshInstanceID;
    int32_t rendererInstanceID;
    int32_t additionalVertexStreamsMeshInstanceID;
    Matrix4x4f transform;
    Vector4f lightmapScaleOffset;
    Vector4f realtimeLightmapScaleOffset;
};

// One submesh of a batch: four ints and the matrix, 80 bytes. gameObjectInstanceID is not read
// here and keeps the place of the fields behind it.
struct ScriptSubMeshInstance
{
    int32_t meshInstanceID;
    int32_t vertexOffset;
    int32_t gameObjectInstanceID;
    int32_t subMeshIndex;
    Matrix4x4f transform;
};

// The mesh of an instance id: the live object, else the one the store
// loads; null for 0 and for an object of another class.
Mesh* ResolveMesh(int32_t instanceID)
{
    // The lookup is skipped for 0, the id of no object.
    Object* object = instanceID != 0 ? InstanceIDToObject(instanceID) : nullptr;
    // The class is tested before the cast, as the id comes from a script and may name an object of
    // another type.
    return object != nullptr && object->IsDerivedFrom(Mesh::GetTypeStatic()) ? static_cast<Mesh*>(object) : nullptr;
}

// The records of a managed array of T (null raises ArgumentNullException,
// another element size ArgumentException); each becomes one instance.
template<class T, class Convert>
bool ReadRecords(MonoArray* records, const char* argument, dynamic_array<CombineInstance>& out, Convert convert)
{
    // Unlike the setters for weights and bind poses, null is not taken as an empty array here.
    if (records == nullptr)
    {
        Scripting::RaiseArgumentNullException(argument);
        return false;
    }
    const uint64_t count = Scripting::GetArrayLength(records);
    // The whole length is asked for, so null with a count other than 0 points at the size of the
    // elements. This is the run-time check that T still matches the managed record. An empty array
    // may give null and is accepted.
    const T* values = static_cast<const T*>(Bindings::ValueArrayElements(records, count, sizeof(T)));
    if (values == nullptr && count != 0)
    {
        Scripting::RaiseArgumentException("%s holds records of another size", argument);
        return false;
    }
    // The instances are initialized before the conversion because the converters fill just some of
    // the fields; the others keep their initial values.
    out.resize_initialized(size_t(count));
    for (size_t i = 0; i < size_t(count); ++i)
        convert(values[i], out[i]);
    return true;
}

// Without lightmap data the records' scale-offsets are never read.
void Mesh_CombineMeshes(MonoObject* targetWrapper, MonoArray* combine, bool mergeSubMeshes, bool useMatrices,
                        bool hasLightmapData)
{
    Mesh* target = GetRef<Mesh>(targetWrapper);
    if (target == nullptr)
        return;
    dynamic_array<CombineInstance> instances(kMemTempAlloc);
    // T is named explicitly and the converter's type is deduced. The converter captures
    // hasLightmapData by reference, which is fine as it runs within this call.
    if (!ReadRecords<ScriptCombineInstance>(combine, "combine", instances,
                                            [&](const ScriptCombineInstance& record, CombineInstance& instance)
                                            {
                                                // An id that resolves to no mesh leaves a null here.
                                                // The instance is kept in the array, so the
                                                // combining code receives it with a null mesh.
                                                instance.mesh = ResolveMesh(record.meshInstanceID);
                                                instance.subMeshIndex = record.subMeshIndex;
                                                instance.transform = record.transform;
                                                // This return leaves the converter for the current
                                                // record, not the binding; the remaining records are
                                                // still converted.
                                                if (!hasLightmapData)
                                                    return;
                                                instance.lightmapScaleOffset = record.lightmapScaleOffset;
                                                instance.realtimeLightmapScaleOffset =
                                                    record.realtimeLightmapScaleOffset;
                                            }))
        return;
    // By now the ids are resolved and the combining code sees native instances. The temporary
    // array lives until this call returns.
    CombineMeshes(instances.data(), instances.size(), *target, mergeSubMeshes, useMatrices);
}

// First half of static batching: merges the vertices of the listed meshes into one new mesh and
// returns its wrapper. InternalCombineIndices takes a combined mesh as its target.
MonoObject* StaticBatchingHelper_InternalCombineVertices(MonoArray* meshes, MonoString* name)
{
    dynamic_array<CombineInstance> instances(kMemTempAlloc);
    if (!ReadRecords<ScriptMeshInstance>(meshes, "meshes", instances,
                                         [](const ScriptMeshInstance& record, CombineInstance& instance)
                                         {
                                             instance.mesh = ResolveMesh(record.meshInstanceID);
                                             // The additional streams are optional: id 0 resolves
                                             // to null, which says that the instance has none.
                                             instance.additionalStreams =
                                                 ResolveMesh(record.additionalVertexStreamsMeshInstanceID);
                                             instance.transform = record.transform;
                                             instance.lightmapScaleOffset = record.lightmapScaleOffset;
                                             instance.realtimeLightmapScaleOffset = record.realtimeLightmapScaleOffset;
                                         }))
        return nullptr;
    const Bindings::StringArgument text(name);
    Mesh* mesh = StaticBatching::CombineVertices(instances.data(), instances.size(), text.c_str());
    // Null means that no combined mesh was made, and the script gets null in turn.
    return mesh != nullptr ? Scripting::ScriptingWrapperFor(mesh) : nullptr;
}

void StaticBatchingHelper_InternalCombineIndices(MonoArray* submeshes, MonoObject* combinedWrapper)
{
    // Takes the raw pointer, so a missing combined mesh raises no exception. The records are read
    // all the same, and a null or wrongly sized array is reported even then.
    Mesh* combined = static_cast<Mesh*>(Bindings::GetNativePointer(combinedWrapper));
    dynamic_array<CombineInstance> instances(kMemTempAlloc);
    if (!ReadRecords<ScriptSubMeshInstance>(submeshes, "submeshes", instances,
                                            [](const ScriptSubMeshInstance& record, CombineInstance& instance)
                                            {
                                                instance.mesh = ResolveMesh(record.meshInstanceID);
                                                // The vertex offset is carried by these records
                                                // alone; in the other two conversions that field
                                                // keeps its initial value. The lightmap
                                                // scale-offsets are left alone here, since these
                                                // records have none.
                                                instance.vertexOffset = record.vertexOffset;
                                                instance.subMeshIndex = record.subMeshIndex;
                                                instance.transform = record.transform;
                                            }))
        return;
    // Without a target the call ends quietly after the records have been checked.
    if (combined != nullptr)
        StaticBatching::CombineIndices(instances.data(), instances.size(), *combined);
}

// Null for 0, else the wrapper of the mesh the id names (loaded when
// needed); an object of another class answers null too, as the managed
// result is a Mesh.
MonoObject* CombineInstanceHelper_GetMesh(int32_t instanceID)
{
    Mesh* mesh = ResolveMesh(instanceID);
    return mesh != nullptr ? Scripting::ScriptingWrapperFor(mesh) : nullptr;
}

// Names and functions are two parallel lists, paired by position and each closed by a null. A new
// call goes at the same position in both, ahead of the nulls.
const char* const kStaticBatchingNames[] = {
    "OrvexEngine.StaticBatchingHelper::InternalCombineVertices",
    "OrvexEngine.StaticBatchingHelper::InternalCombineIndices",
    nullptr,
};
// The cast drops the signatures, so the compiler cannot compare them with the managed
// declarations. A changed parameter list must be changed on both sides by hand.
const void* const kStaticBatchingFunctions[] = {
    reinterpret_cast<const void*>(&StaticBatchingHelper_InternalCombineVertices),
    reinterpret_cast<const void*>(&StaticBatchingHelper_InternalCombineIndices),
    nullptr,
};
const char* const kCombineInstanceNames[] = {
    "OrvexEngine.CombineInstanceHelper::GetMesh",
    nullptr,
};
const void* const kCombineInstanceFunctions[] = {
    reinterpret_cast<const void*>(&CombineInstanceHelper_GetMesh),
    nullptr,
};
// Both arrays hold plain pointers, so equal sizes mean equally many entries. Two entries in the
// wrong order still pass.
static_assert(sizeof(kStaticBatchingNames) == sizeof(kStaticBatchingFunctions), "one function per name");

void RegisterStaticBatchingBindings()
{
    RegisterInternalCallTable(InternalCallTable{kStaticBatchingNames, kStaticBatchingFunctions});
}

void RegisterCombineInstanceBindings()
{
    RegisterInternalCallTable(InternalCallTable{kCombineInstanceNames, kCombineInstanceFunctions});
}

// A namespace-scope object, constructed during static initialization, that hands over the
// registering function with its group and name. Nothing else in the file calls that function.
const CoreInternalCallRegistration s_CombineInstance(kCallsMesh, RegisterCombineInstanceBindings,
                                                     "CombineInstanceHelper");
const CoreInternalCallRegistration s_StaticBatching(kCallsMesh, RegisterStaticBatchingBindings, "StaticBatchingHelper");

// The # turns the method name into text behind the class prefix, and the ## below pastes the same
// name onto Mesh_. A binding listed through both macros must therefore be called Mesh_ plus its
// managed name.
#define MESH_CALL(name) "OrvexEngine.Mesh::" #name
#define MESH_FUNCTION(name) reinterpret_cast<const void*>(&Mesh_##name)

// Paired by position with kMeshFunctions. Some entries differ in name on purpose: get_canAccess
// shares the isReadable function, the two INTERNAL_CALL_ names lead to functions without that
// prefix, and ResizeList and ExtractArrayFromList go to the shared list helpers.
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
    MESH_CALL(INTERNAL_set_bounds),
    MESH_CALL(MarkDynamic),
    MESH_CALL(Optimize),
    MESH_CALL(get_blendShapeCount),
    MESH_CALL(ClearBlendShapes),
    MESH_CALL(GetBlendShapeName),
    MESH_CALL(GetBlendShapeIndex),
    MESH_CALL(GetBlendShapeFrameCount),
    MESH_CALL(GetBlendShapeFrameWeight),
    MESH_CALL(GetBlendShapeFrameVertices),
    MESH_CALL(AddBlendShapeFrame),
    MESH_CALL(get_boneWeights),
    MESH_CALL(GetBoneWeightsNonAllocImpl),
    MESH_CALL(get_bindposes),
    MESH_CALL(GetBindposeCount),
    MESH_CALL(GetBindposesNonAllocImpl),
    MESH_CALL(get_vertexBufferCount),
    MESH_CALL(INTERNAL_CALL_GetNativeVertexBufferPtr),
    MESH_CALL(INTERNAL_CALL_GetNativeIndexBufferPtr),
    MESH_CALL(ResizeList),
    MESH_CALL(ExtractArrayFromList),
    nullptr,
};
// The order must follow kMeshNames entry by entry. Leaving out the repeated isReadable entry would
// shift the functions after it by one, so that get_vertexCount would run the bounds getter.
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
    MESH_FUNCTION(INTERNAL_set_bounds),
    MESH_FUNCTION(MarkDynamic),
    MESH_FUNCTION(Optimize),
    MESH_FUNCTION(get_blendShapeCount),
    MESH_FUNCTION(ClearBlendShapes),
    MESH_FUNCTION(GetBlendShapeName),
    MESH_FUNCTION(GetBlendShapeIndex),
    MESH_FUNCTION(GetBlendShapeFrameCount),
    MESH_FUNCTION(GetBlendShapeFrameWeight),
    MESH_FUNCTION(GetBlendShapeFrameVertices),
    MESH_FUNCTION(AddBlendShapeFrame),
    MESH_FUNCTION(get_boneWeights),
    MESH_FUNCTION(GetBoneWeightsNonAllocImpl),
    MESH_FUNCTION(get_bindposes),
    MESH_FUNCTION(GetBindposeCount),
    MESH_FUNCTION(GetBindposesNonAllocImpl),
    MESH_FUNCTION(get_vertexBufferCount),
    MESH_FUNCTION(GetNativeVertexBufferPtr),
    MESH_FUNCTION(GetNativeIndexBufferPtr),
    reinterpret_cast<const void*>(&Bindings::ResizeList),
    reinterpret_cast<const void*>(&Bindings::ExtractArrayFromList),
    nullptr,
};
// Catches an entry added to one list and forgotten in the other, but not two entries that were
// swapped.
static_assert(sizeof(kMeshNames) == sizeof(kMeshFunctions), "one function per name");

void RegisterMeshBindings()
{
    RegisterInternalCallTable(InternalCallTable{kMeshNames, kMeshFunctions});
}

// Joins the same group as the two registrations above, so the three tables belong to kCallsMesh
// together.
const CoreInternalCallRegistration s_Mesh(kCallsMesh, RegisterMeshBindings, "Mesh");
} // namespace

// The macros of this file end with it.
#undef MESH_CALL
#undef MESH_FUNCTION
