// The canvas UI module's registration (kModuleUI) and its four internal-call
// tables; the conventions are in Bindings/UIBindings.h.

#include "Bindings/UIBindings.h"

#include <cstring>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/ManagedValueLists.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/RectTransformUtility.h"
#include "Runtime/UI/UIRenderManager.h"

using Bindings::GetRef;
using ObjectBindingSupport::BindingFunction;

namespace
{
// An engine-object argument: null for a null wrapper, a cleared one or
// another class.
template<class T>
T* ObjectArgument(MonoObject* argument)
{
    // The native pointer is first taken as an Object, which gives dynamic_cast a polymorphic type
    // to test, and a null passes through the cast as null. A Texture wrapper given where a
    // Material is expected therefore acts like no argument, with no exception raised here.
    return dynamic_cast<T*>(static_cast<Object*>(Bindings::GetNativePointer(argument)));
}

// Every engine object this module returns to scripts goes through here, so a missing native object
// reads as null in C# and ScriptingWrapperFor is not called with null.
MonoObject* WrapperOf(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// --- Canvas ------------------------------------------------------------------------------------

// A getter and a setter body over member functions, for each value type.
template<class T, T (Canvas::*Get)() const>
T Canvas_get(MonoObject* self)
{
    // Get is a template argument, so each property becomes a plain function of its own whose
    // address can stand in kCanvasFunctions, with no lookup at call time.
    Canvas* canvas = GetRef<Canvas>(self);
    // T() is zero for the types used here, so without a canvas get_renderMode reads 0 and
    // get_scaleFactor reads 0.0, not 1.0.
    return canvas != nullptr ? (canvas->*Get)() : T();
}

// T has to match the parameter type of the native setter exactly, since a member function pointer
// used as a template argument does not convert. Setters whose managed and native types differ,
// such as Canvas_set_sortingOrder, are written out by hand for that reason.
template<class T, void (Canvas::*Set)(T)>
void Canvas_set(MonoObject* self, T value)
{
    // Without a canvas the value is dropped and the setter returns normally.
    if (Canvas* canvas = GetRef<Canvas>(self))
        (canvas->*Set)(value);
}

// Bools cross as one byte.
template<bool (Canvas::*Get)() const>
bool Canvas_getFlag(MonoObject* self)
{
    // The null test comes before the member call and short-circuits it, so a missing canvas reads
    // as false for each flag.
    Canvas* canvas = GetRef<Canvas>(self);
    return canvas != nullptr && (canvas->*Get)();
}

// The parameter is uint8_t and not bool because a bool holding a byte other than 0 or 1 is
// undefined in C++. The comparison with 0 folds each nonzero byte to true, so both 1 and 2 set the
// flag.
template<void (Canvas::*Set)(bool)>
void Canvas_setFlag(MonoObject* self, uint8_t value)
{
    if (Canvas* canvas = GetRef<Canvas>(self))
        (canvas->*Set)(value != 0);
}

bool Canvas_get_isRootCanvas(MonoObject* self)
{
    Canvas* canvas = GetRef<Canvas>(self);
    return canvas != nullptr && canvas->IsRootCanvas();
}

// A canvas without a world camera and a missing canvas both give null, so a caller cannot tell the
// two apart.
MonoObject* Canvas_get_worldCamera(MonoObject* self)
{
    Canvas* canvas = GetRef<Canvas>(self);
    return canvas != nullptr ? WrapperOf(canvas->GetWorldCamera()) : nullptr;
}

void Canvas_set_worldCamera(MonoObject* self, MonoObject* camera)
{
    if (Canvas* canvas = GetRef<Canvas>(self))
    {
        // A null, destroyed or non-Camera argument becomes null here, and the next line turns that
        // into ID 0. Assigning null from a script therefore clears the camera.
        Camera* native = ObjectArgument<Camera>(camera);
        // The canvas is given the camera's instance ID and not its pointer, so this call leaves it
        // no raw reference to a camera that may later be destroyed.
        canvas->SetCamera(native != nullptr ? native->GetInstanceID() : 0);
    }
}

// Structs cross by pointer: the managed side passes the address of its own Rect for the result.
// Without a canvas nothing is written, and the Rect keeps what the caller had put in it.
void Canvas_INTERNAL_get_pixelRect(MonoObject* self, Rectf* rect)
{
    if (Canvas* canvas = GetRef<Canvas>(self))
        Bindings::WriteStruct(canvas->GetPixelRect(), rect);
}

int32_t Canvas_get_renderOrder(MonoObject* self)
{
    Canvas* canvas = GetRef<Canvas>(self);
    // The order belongs to the UIRenderManager and not to the canvas, so both must exist. A result
    // of 0 can mean a missing manager or canvas as well as a real order of 0.
    UIRenderManager* manager = GetUIRenderManager();
    return canvas != nullptr && manager != nullptr ? manager->GetCanvasRenderOrder(canvas) : 0;
}

// The property is a 32-bit int in C# but 16 bits wide on the native side, hence the casts here and
// in the setter. Reading widens and loses nothing.
int32_t Canvas_get_sortingOrder(MonoObject* self)
{
    Canvas* canvas = GetRef<Canvas>(self);
    return canvas != nullptr ? int32_t(canvas->GetSortingOrder()) : 0;
}

// The cast keeps the low 16 bits, so -32768 to 32767 arrive unchanged, while 40000 would arrive as
// 40000 - 65536 = -25536 and be read back as that.
void Canvas_set_sortingOrder(MonoObject* self, int32_t order)
{
    if (Canvas* canvas = GetRef<Canvas>(self))
        canvas->SetSortingOrder(int16_t(order));
}

// This is the whole-number view of the value that get_normalizedSortingGridSize returns as a
// float. The cast cuts toward zero, so a stored 2.75 reads as 2 here and as 2.75 there.
int32_t Canvas_get_sortingGridNormalizedSize(MonoObject* self)
{
    Canvas* canvas = GetRef<Canvas>(self);
    return canvas != nullptr ? int32_t(canvas->GetNormalizedSortingGridSize()) : 0;
}

// It writes the same native field as set_normalizedSortingGridSize, so the later of the two calls
// wins. An int of 3 is stored as 3.0 and reads back as 3 through either property.
void Canvas_set_sortingGridNormalizedSize(MonoObject* self, int32_t value)
{
    if (Canvas* canvas = GetRef<Canvas>(self))
        canvas->SetNormalizedSortingGridSize(float(value));
}

// The table has no setter for this value: scripts only read it, and change the layer through the
// sorting layer ID or name.
int32_t Canvas_get_cachedSortingLayerValue(MonoObject* self)
{
    Canvas* canvas = GetRef<Canvas>(self);
    return canvas != nullptr ? int32_t(canvas->GetCachedSortingLayerValue()) : 0;
}

MonoString* Canvas_get_sortingLayerName(MonoObject* self)
{
    Canvas* canvas = GetRef<Canvas>(self);
    // A missing canvas gives a null string and not an empty one, so managed callers that use the
    // name directly have to allow for null.
    return canvas != nullptr ? Bindings::NewString(canvas->GetSortingLayerName()) : nullptr;
}

void Canvas_set_sortingLayerName(MonoObject* self, MonoString* name)
{
    if (Canvas* canvas = GetRef<Canvas>(self))
    {
        // StringArgument turns the managed string into native text. It is a local of this block,
        // so the text outlives the setter call that reads it.
        const Bindings::StringArgument text(name);
        canvas->SetSortingLayerName(text.Get());
    }
}

// The wrapper is that of whatever canvas GetRootCanvas names. The flag get_isRootCanvas is asked
// of the canvas separately and is not worked out from this result.
MonoObject* Canvas_get_rootCanvas(MonoObject* self)
{
    Canvas* canvas = GetRef<Canvas>(self);
    return canvas != nullptr ? WrapperOf(canvas->GetRootCanvas()) : nullptr;
}

// A static call in C#, so there is no self argument and no canvas is needed. The function table
// lists it twice, the second time for GetDefaultCanvasTextMaterial.
MonoObject* Canvas_GetDefaultCanvasMaterial()
{
    return WrapperOf(Canvas::GetDefaultCanvasMaterial());
}

// Static like the default material call, and null when the engine has no such material to give.
MonoObject* Canvas_GetETC1SupportedCanvasMaterial()
{
    return WrapperOf(Canvas::GetETC1SupportedCanvasMaterial());
}

// Each name is bound to the function at the same index in kCanvasFunctions, so an entry must be
// added, moved or removed in both arrays together. A table is handed over as two bare pointers
// without a length, so the closing nullptr marks its end and has to stay last.
const char* const kCanvasNames[] = {
    "OrvexEngine.Canvas::get_renderMode",
    "OrvexEngine.Canvas::set_renderMode",
    "OrvexEngine.Canvas::get_isRootCanvas",
    "OrvexEngine.Canvas::get_worldCamera",
    "OrvexEngine.Canvas::set_worldCamera",
    "OrvexEngine.Canvas::INTERNAL_get_pixelRect",
    "OrvexEngine.Canvas::get_scaleFactor",
    "OrvexEngine.Canvas::set_scaleFactor",
    "OrvexEngine.Canvas::get_referencePixelsPerUnit",
    "OrvexEngine.Canvas::set_referencePixelsPerUnit",
    "OrvexEngine.Canvas::get_overridePixelPerfect",
    "OrvexEngine.Canvas::set_overridePixelPerfect",
    "OrvexEngine.Canvas::get_pixelPerfect",
    "OrvexEngine.Canvas::set_pixelPerfect",
    "OrvexEngine.Canvas::get_planeDistance",
    "OrvexEngine.Canvas::set_planeDistance",
    "OrvexEngine.Canvas::get_renderOrder",
    "OrvexEngine.Canvas::get_overrideSorting",
    "OrvexEngine.Canvas::set_overrideSorting",
    "OrvexEngine.Canvas::get_sortingOrder",
    "OrvexEngine.Canvas::set_sortingOrder",
    "OrvexEngine.Canvas::get_targetDisplay",
    "OrvexEngine.Canvas::set_targetDisplay",
    "OrvexEngine.Canvas::get_sortingGridNormalizedSize",
    "OrvexEngine.Canvas::set_sortingGridNormalizedSize",
    "OrvexEngine.Canvas::get_normalizedSortingGridSize",
    "OrvexEngine.Canvas::set_normalizedSortingGridSize",
    "OrvexEngine.Canvas::get_sortingLayerID",
    "OrvexEngine.Canvas::set_sortingLayerID",
    "OrvexEngine.Canvas::get_cachedSortingLayerValue",
    "OrvexEngine.Canvas::get_additionalShaderChannels",
    "OrvexEngine.Canvas::set_additionalShaderChannels",
    "OrvexEngine.Canvas::get_sortingLayerName",
    "OrvexEngine.Canvas::set_sortingLayerName",
    "OrvexEngine.Canvas::get_rootCanvas",
    "OrvexEngine.Canvas::GetDefaultCanvasMaterial",
    "OrvexEngine.Canvas::GetETC1SupportedCanvasMaterial",
    "OrvexEngine.Canvas::GetDefaultCanvasTextMaterial",
    nullptr,
};

// BindingFunction turns each function pointer into the untyped form the table holds, so the
// compiler no longer checks a signature against its managed declaration. The parameter and return
// types above must agree with the C# side by hand.
const void* const kCanvasFunctions[] = {
    BindingFunction(&Canvas_get<int32_t, &Canvas::GetRenderMode>),
    BindingFunction(&Canvas_set<int32_t, &Canvas::SetRenderMode>),
    BindingFunction(&Canvas_get_isRootCanvas),
    BindingFunction(&Canvas_get_worldCamera),
    BindingFunction(&Canvas_set_worldCamera),
    BindingFunction(&Canvas_INTERNAL_get_pixelRect),
    BindingFunction(&Canvas_get<float, &Canvas::GetScaleFactor>),
    BindingFunction(&Canvas_set<float, &Canvas::SetScaleFactor>),
    BindingFunction(&Canvas_get<float, &Canvas::GetReferencePixelsPerUnit>),
    BindingFunction(&Canvas_set<float, &Canvas::SetReferencePixelsPerUnit>),
    BindingFunction(&Canvas_getFlag<&Canvas::GetOverridePixelPerfect>),
    BindingFunction(&Canvas_setFlag<&Canvas::SetOverridePixelPerfect>),
    BindingFunction(&Canvas_getFlag<&Canvas::GetPixelPerfect>),
    BindingFunction(&Canvas_setFlag<&Canvas::SetPixelPerfect>),
    BindingFunction(&Canvas_get<float, &Canvas::GetPlaneDistance>),
    BindingFunction(&Canvas_set<float, &Canvas::SetPlaneDistance>),
    BindingFunction(&Canvas_get_renderOrder),
    BindingFunction(&Canvas_getFlag<&Canvas::GetOverrideSorting>),
    BindingFunction(&Canvas_setFlag<&Canvas::SetOverrideSorting>),
    BindingFunction(&Canvas_get_sortingOrder),
    BindingFunction(&Canvas_set_sortingOrder),
    BindingFunction(&Canvas_get<int32_t, &Canvas::GetTargetDisplay>),
    BindingFunction(&Canvas_set<int32_t, &Canvas::SetTargetDisplay>),
    BindingFunction(&Canvas_get_sortingGridNormalizedSize),
    BindingFunction(&Canvas_set_sortingGridNormalizedSize),
    BindingFunction(&Canvas_get<float, &Canvas::GetNormalizedSortingGridSize>),
    BindingFunction(&Canvas_set<float, &Canvas::SetNormalizedSortingGridSize>),
    BindingFunction(&Canvas_get<int32_t, &Canvas::GetSortingLayerID>),
    BindingFunction(&Canvas_set<int32_t, &Canvas::SetSortingLayerID>),
    BindingFunction(&Canvas_get_cachedSortingLayerValue),
    BindingFunction(&Canvas_get<int32_t, &Canvas::GetAdditionalShaderChannels>),
    BindingFunction(&Canvas_set<int32_t, &Canvas::SetAdditionalShaderChannels>),
    BindingFunction(&Canvas_get_sortingLayerName),
    BindingFunction(&Canvas_set_sortingLayerName),
    BindingFunction(&Canvas_get_rootCanvas),
    BindingFunction(&Canvas_GetDefaultCanvasMaterial),
    BindingFunction(&Canvas_GetETC1SupportedCanvasMaterial),
    // The text material is the default material.
    BindingFunction(&Canvas_GetDefaultCanvasMaterial),
    nullptr,
};
// Both arrays hold 38 entries and the closing null, 39 pointers each. The check catches an entry
// added to one side only, but not two functions swapped: that compiles and binds names to the
// wrong bodies.
static_assert(sizeof(kCanvasNames) == sizeof(kCanvasFunctions), "one function for each name");

// --- CanvasRenderer ----------------------------------------------------------------------------

void CanvasRenderer_INTERNAL_CALL_SetColor(MonoObject* self, const ColorRGBAf* color)
{
    // The color arrives as a pointer to the managed struct and is copied out by ReadStruct, so the
    // renderer is not handed the script's memory.
    if (CanvasRenderer* renderer = GetRef<CanvasRenderer>(self))
        renderer->SetColor(Bindings::ReadStruct(color));
}

void CanvasRenderer_INTERNAL_CALL_GetColor(MonoObject* self, ColorRGBAf* color)
{
    // Without a renderer the caller's color is left untouched, unlike the getters that return by
    // value and fall back to zero.
    if (CanvasRenderer* renderer = GetRef<CanvasRenderer>(self))
        Bindings::WriteStruct(renderer->GetColor(), color);
}

float CanvasRenderer_GetAlpha(MonoObject* self)
{
    CanvasRenderer* renderer = GetRef<CanvasRenderer>(self);
    // The fallback of 0.0 is the fully transparent value, not the opaque 1.0, so a missing
    // renderer reads as invisible.
    return renderer != nullptr ? renderer->GetAlpha() : 0.0f;
}

void CanvasRenderer_SetAlpha(MonoObject* self, float alpha)
{
    if (CanvasRenderer* renderer = GetRef<CanvasRenderer>(self))
        renderer->SetAlpha(alpha);
}

// Masking is the script-side UI's: the renderer keeps no flag.
bool CanvasRenderer_get_isMask(MonoObject*)
{
    // The answer does not depend on self, so even a null or destroyed renderer reads false without
    // a lookup.
    return false;
}

// The value is dropped: after a script sets isMask to true, get_isMask still returns false. Both
// names stay bound so that scripts using the property can resolve the call.
void CanvasRenderer_set_isMask(MonoObject*, uint8_t) {}

void CanvasRenderer_INTERNAL_CALL_EnableRectClipping(MonoObject* self, const Rectf* rect)
{
    if (CanvasRenderer* renderer = GetRef<CanvasRenderer>(self))
    {
        // The rect is passed on as position and size, not as two corners. A rect at (10, 20)
        // measuring 100 by 50 goes in as (10, 20, 100, 50), not as (10, 20, 110, 70).
        const Rectf value = Bindings::ReadStruct(rect);
        renderer->EnableRectClipping(Vector4f(value.x, value.y, value.width, value.height));
    }
}

// Clipping has its own off switch, so an empty rect given to EnableRectClipping is still an enable
// call. Scripts see the state through get_hasRectClipping.
void CanvasRenderer_DisableRectClipping(MonoObject* self)
{
    if (CanvasRenderer* renderer = GetRef<CanvasRenderer>(self))
        renderer->DisableRectClipping();
}

void CanvasRenderer_SetMesh(MonoObject* self, MonoObject* mesh)
{
    // A null mesh, or an object of another class, is still passed on as null, so the call always
    // reaches an existing renderer instead of being skipped.
    if (CanvasRenderer* renderer = GetRef<CanvasRenderer>(self))
        renderer->SetMesh(ObjectArgument<Mesh>(mesh));
}

void CanvasRenderer_SetTexture(MonoObject* self, MonoObject* texture)
{
    if (CanvasRenderer* renderer = GetRef<CanvasRenderer>(self))
        renderer->SetTexture(ObjectArgument<Texture>(texture));
}

// Takes the same path as SetTexture into a separate slot of the renderer, so setting one does not
// go through the other.
void CanvasRenderer_SetAlphaTexture(MonoObject* self, MonoObject* texture)
{
    if (CanvasRenderer* renderer = GetRef<CanvasRenderer>(self))
        renderer->SetAlphaTexture(ObjectArgument<Texture>(texture));
}

// The main and the pop lists share their bodies.
template<void (CanvasRenderer::*Set)(const Material*, int32_t)>
void CanvasRenderer_SetMaterialAt(MonoObject* self, MonoObject* material, int32_t index)
{
    // The material and index are forwarded as given. No count is consulted here, so the accepted
    // range is the renderer's rule, set through the material count or pop material count calls.
    if (CanvasRenderer* renderer = GetRef<CanvasRenderer>(self))
        (renderer->*Set)(ObjectArgument<Material>(material), index);
}

template<Material* (CanvasRenderer::*Get)(int32_t) const>
MonoObject* CanvasRenderer_GetMaterialAt(MonoObject* self, int32_t index)
{
    CanvasRenderer* renderer = GetRef<CanvasRenderer>(self);
    // Null comes back for a missing renderer and for an index where the renderer returns no
    // material.
    return renderer != nullptr ? WrapperOf((renderer->*Get)(index)) : nullptr;
}

// One body serves the two material counts and the two depths. A missing renderer reads 0, which
// for a depth looks the same as a real depth of 0.
template<int32_t (CanvasRenderer::*Get)() const>
int32_t CanvasRenderer_getInt(MonoObject* self)
{
    CanvasRenderer* renderer = GetRef<CanvasRenderer>(self);
    return renderer != nullptr ? (renderer->*Get)() : 0;
}

// Used for the two counts only; the depths have no setter in the table.
template<void (CanvasRenderer::*Set)(int32_t)>
void CanvasRenderer_setInt(MonoObject* self, int32_t value)
{
    if (CanvasRenderer* renderer = GetRef<CanvasRenderer>(self))
        (renderer->*Set)(value);
}

// Also backs the read-only flags hasRectClipping and hasMoved, which have no setter entry in the
// table.
template<bool (CanvasRenderer::*Get)() const>
bool CanvasRenderer_getFlag(MonoObject* self)
{
    CanvasRenderer* renderer = GetRef<CanvasRenderer>(self);
    return renderer != nullptr && (renderer->*Get)();
}

template<void (CanvasRenderer::*Set)(bool)>
void CanvasRenderer_setFlag(MonoObject* self, uint8_t value)
{
    // The byte is folded to true or false before the call, as in Canvas_setFlag.
    if (CanvasRenderer* renderer = GetRef<CanvasRenderer>(self))
        (renderer->*Set)(value != 0);
}

void CanvasRenderer_Clear(MonoObject* self)
{
    if (CanvasRenderer* renderer = GetRef<CanvasRenderer>(self))
        renderer->Clear();
}

// The element sizes of the vertex-stream lists.
constexpr uint32_t kVector2Size = 8;
// These sizes are the stride of the packed buffers and the byte count handed to the managed lists.
// They must equal the size of both the managed element and the matching UIVertex field, because
// the copy functions write sizeof(field) bytes at each stride.
constexpr uint32_t kVector3Size = 12;
constexpr uint32_t kVector4Size = 16;
// A vertex color is four bytes, one a channel, not four floats. A list of ColorRGBAf values would
// not fit this stride.
constexpr uint32_t kColor32Size = 4;
constexpr uint32_t kInt32Size = 4;

// The elements are viewed as UIVertex in place, so the managed UIVertex must have the same layout
// as the native one. `count` is an output, and callers read it only after the call.
const UIVertex* VerticesOf(MonoObject* list, uint32_t& count)
{
    return static_cast<const UIVertex*>(Bindings::ValueListElementsUpTo(list, sizeof(UIVertex), count));
}

// `list` filled with one element a vertex, each copied by `copy`.
void FillChannel(MonoObject* list, const UIVertex* vertices, uint32_t count, uint32_t elementSize,
                 void (*copy)(const UIVertex&, void*))
{
    // The channel is packed here first and handed to the list in one call. Element i starts at i *
    // elementSize, so with 12-byte vectors vertex 3 begins at byte 36.
    dynamic_array<uint8_t> elements(kMemTempAlloc);
    elements.resize_uninitialized(count * elementSize);
    // The buffer starts uninitialized, so every byte must be written here: `copy` has to fill
    // exactly elementSize bytes. Writing fewer would pass on garbage, and writing more would run
    // past the end on the last vertex.
    for (uint32_t i = 0; i < count; ++i)
        copy(vertices[i], elements.data() + size_t(i) * elementSize);
    // This runs for a count of 0 too, so an empty vertex list still passes an empty channel on to
    // the target list.
    Bindings::FillValueList(list, elements.data(), count, elementSize);
}

// Turns one list of whole vertices into six parallel lists, one a channel. The parameter order is
// that of the managed declaration, with colors and UVs ahead of normals, so arguments should be
// matched by name and not by position.
void CanvasRenderer_SplitUIVertexStreamsInternal(MonoObject* verts, MonoObject* positions, MonoObject* colors,
                                                 MonoObject* uv0S, MonoObject* uv1S, MonoObject* normals,
                                                 MonoObject* tangents)
{
    uint32_t count = 0;
    const UIVertex* vertices = VerticesOf(verts, count);
    // Each call pairs a list with an element size and a copy function, and the three must belong
    // together, since neither the compiler nor FillChannel compares the size with the field
    // copied.
    FillChannel(positions, vertices, count, kVector3Size, &CopyUIVertexPosition);
    FillChannel(normals, vertices, count, kVector3Size, &CopyUIVertexNormal);
    FillChannel(colors, vertices, count, kColor32Size, &CopyUIVertexColor);
    FillChannel(uv0S, vertices, count, kVector2Size, &CopyUIVertexUV0);
    FillChannel(uv1S, vertices, count, kVector2Size, &CopyUIVertexUV1);
    FillChannel(tangents, vertices, count, kVector4Size, &CopyUIVertexTangent);
}

void CanvasRenderer_SplitIndiciesStreamsInternal(MonoObject* verts, MonoObject* indices)
{
    uint32_t count = 0;
    // Only the count is wanted, so the returned pointer is ignored.
    VerticesOf(verts, count);
    dynamic_array<int32_t> values(kMemTempAlloc);
    values.resize_uninitialized(count);
    // The split keeps every vertex separate and in order, so the index list is simply 0 to count -
    // 1: four vertices give 0, 1, 2, 3. Fed to CreateUIVertexStreamInternal with the split
    // channels, it yields the vertices in their first order.
    for (uint32_t i = 0; i < count; ++i)
        values[i] = int32_t(i);
    Bindings::FillValueList(indices, values.data(), count, kInt32Size);
}

// The reverse of the split: each index picks one element from all six channels and produces one
// vertex. The output has as many vertices as there are indices, so indices 0, 1, 2, 2, 3, 0 over
// four-element channels give six vertices, with elements 0 and 2 used twice.
void CanvasRenderer_CreateUIVertexStreamInternal(MonoObject* verts, MonoObject* positions, MonoObject* colors,
                                                 MonoObject* uv0S, MonoObject* uv1S, MonoObject* normals,
                                                 MonoObject* tangents, MonoObject* indices)
{
    struct Stream
    {
        const uint8_t* elements;
        uint32_t count;
        uint32_t size;
    };
    // The entries run position, normal, color, uv0, uv1, tangent. The lists array just below and
    // the fixed subscripts in the copy loop rely on this same order; changing it in one place
    // would read a channel with the wrong stride.
    Stream streams[6] = {{nullptr, 0, kVector3Size}, {nullptr, 0, kVector3Size}, {nullptr, 0, kColor32Size},
                         {nullptr, 0, kVector2Size}, {nullptr, 0, kVector2Size}, {nullptr, 0, kVector4Size}};
    MonoObject* lists[6] = {positions, normals, colors, uv0S, uv1S, tangents};
    for (int s = 0; s < 6; ++s)
        streams[s].elements =
            static_cast<const uint8_t*>(Bindings::ValueListElementsUpTo(lists[s], streams[s].size, streams[s].count));
    uint32_t indexCount = 0;
    // The indices are read as signed 32-bit values, so a negative one can arrive and is tested
    // before the cast to unsigned.
    const int32_t* order = static_cast<const int32_t*>(Bindings::ValueListElementsUpTo(indices, kInt32Size, indexCount));
    // Every index inside every stream, before anything is written.
    for (uint32_t i = 0; i < indexCount; ++i)
        for (const Stream& stream : streams)
            if (order[i] < 0 || uint32_t(order[i]) >= stream.count)
            {
                // The shortest channel sets the limit. With five channels of four elements and an
                // empty tangent list, even index 0 ends here. With no indices the test never runs,
                // and the result is an empty vertex list.
                Scripting::RaiseManagedException("System", "IndexOutOfRangeException",
                                                 "Index %d is outside the vertex streams", int(order[i]));
                // Leaving here keeps `verts` as the caller passed it, since it is filled only by
                // the last statement.
                return;
            }
    dynamic_array<UIVertex> vertices(kMemTempAlloc);
    vertices.resize_uninitialized(indexCount);
    for (uint32_t i = 0; i < indexCount; ++i)
    {
        UIVertex& vertex = vertices[i];
        // The array memory is raw, so the vertex is reset before the copies; fields that none of
        // the six channels covers then hold their default and not leftover bytes.
        vertex = UIVertex();
        const size_t k = size_t(order[i]);
        // The channels are byte pointers, so the offset is worked out by hand: index 2 of the
        // positions starts at byte 24. The range test above has already shown that k is inside
        // each channel.
        std::memcpy(&vertex.position, streams[0].elements + k * kVector3Size, kVector3Size);
        std::memcpy(&vertex.normal, streams[1].elements + k * kVector3Size, kVector3Size);
        std::memcpy(&vertex.color, streams[2].elements + k * kColor32Size, kColor32Size);
        std::memcpy(&vertex.uv0, streams[3].elements + k * kVector2Size, kVector2Size);
        std::memcpy(&vertex.uv1, streams[4].elements + k * kVector2Size, kVector2Size);
        std::memcpy(&vertex.tangent, streams[5].elements + k * kVector4Size, kVector4Size);
    }
    // `verts` is filled from the finished buffer in one step, after all reads from the source
    // channels are done.
    Bindings::FillValueList(verts, vertices.data(), indexCount, sizeof(UIVertex));
}

// Names must match the managed declarations letter for letter, including the spelling
// SplitIndiciesStreamsInternal. The pairing by index and the closing null work as for the Canvas
// table.
const char* const kCanvasRendererNames[] = {
    "OrvexEngine.CanvasRenderer::INTERNAL_CALL_SetColor",
    "OrvexEngine.CanvasRenderer::INTERNAL_CALL_GetColor",
    "OrvexEngine.CanvasRenderer::GetAlpha",
    "OrvexEngine.CanvasRenderer::SetAlpha",
    "OrvexEngine.CanvasRenderer::get_isMask",
    "OrvexEngine.CanvasRenderer::set_isMask",
    "OrvexEngine.CanvasRenderer::INTERNAL_CALL_EnableRectClipping",
    "OrvexEngine.CanvasRenderer::DisableRectClipping",
    "OrvexEngine.CanvasRenderer::get_hasRectClipping",
    "OrvexEngine.CanvasRenderer::get_hasPopInstruction",
    "OrvexEngine.CanvasRenderer::set_hasPopInstruction",
    "OrvexEngine.CanvasRenderer::get_materialCount",
    "OrvexEngine.CanvasRenderer::set_materialCount",
    "OrvexEngine.CanvasRenderer::SetMaterial",
    "OrvexEngine.CanvasRenderer::GetMaterial",
    "OrvexEngine.CanvasRenderer::get_popMaterialCount",
    "OrvexEngine.CanvasRenderer::set_popMaterialCount",
    "OrvexEngine.CanvasRenderer::SetPopMaterial",
    "OrvexEngine.CanvasRenderer::GetPopMaterial",
    "OrvexEngine.CanvasRenderer::SetTexture",
    "OrvexEngine.CanvasRenderer::SetAlphaTexture",
    "OrvexEngine.CanvasRenderer::SetMesh",
    "OrvexEngine.CanvasRenderer::Clear",
    "OrvexEngine.CanvasRenderer::SplitUIVertexStreamsInternal",
    "OrvexEngine.CanvasRenderer::SplitIndiciesStreamsInternal",
    "OrvexEngine.CanvasRenderer::CreateUIVertexStreamInternal",
    "OrvexEngine.CanvasRenderer::get_relativeDepth",
    "OrvexEngine.CanvasRenderer::get_cull",
    "OrvexEngine.CanvasRenderer::set_cull",
    "OrvexEngine.CanvasRenderer::get_absoluteDepth",
    "OrvexEngine.CanvasRenderer::get_hasMoved",
    nullptr,
};

// The main and pop material entries are the same templates given different members, so a mix-up
// between them would still compile; check each against its name when editing.
const void* const kCanvasRendererFunctions[] = {
    BindingFunction(&CanvasRenderer_INTERNAL_CALL_SetColor),
    BindingFunction(&CanvasRenderer_INTERNAL_CALL_GetColor),
    BindingFunction(&CanvasRenderer_GetAlpha),
    BindingFunction(&CanvasRenderer_SetAlpha),
    BindingFunction(&CanvasRenderer_get_isMask),
    BindingFunction(&CanvasRenderer_set_isMask),
    BindingFunction(&CanvasRenderer_INTERNAL_CALL_EnableRectClipping),
    BindingFunction(&CanvasRenderer_DisableRectClipping),
    BindingFunction(&CanvasRenderer_getFlag<&CanvasRenderer::HasRectClipping>),
    BindingFunction(&CanvasRenderer_getFlag<&CanvasRenderer::GetHasPopInstruction>),
    BindingFunction(&CanvasRenderer_setFlag<&CanvasRenderer::SetHasPopInstruction>),
    BindingFunction(&CanvasRenderer_getInt<&CanvasRenderer::GetMaterialCount>),
    BindingFunction(&CanvasRenderer_setInt<&CanvasRenderer::SetMaterialCount>),
    BindingFunction(&CanvasRenderer_SetMaterialAt<&CanvasRenderer::SetMaterial>),
    BindingFunction(&CanvasRenderer_GetMaterialAt<&CanvasRenderer::GetMaterial>),
    BindingFunction(&CanvasRenderer_getInt<&CanvasRenderer::GetPopMaterialCount>),
    BindingFunction(&CanvasRenderer_setInt<&CanvasRenderer::SetPopMaterialCount>),
    BindingFunction(&CanvasRenderer_SetMaterialAt<&CanvasRenderer::SetPopMaterial>),
    BindingFunction(&CanvasRenderer_GetMaterialAt<&CanvasRenderer::GetPopMaterial>),
    BindingFunction(&CanvasRenderer_SetTexture),
    BindingFunction(&CanvasRenderer_SetAlphaTexture),
    BindingFunction(&CanvasRenderer_SetMesh),
    BindingFunction(&CanvasRenderer_Clear),
    BindingFunction(&CanvasRenderer_SplitUIVertexStreamsInternal),
    BindingFunction(&CanvasRenderer_SplitIndiciesStreamsInternal),
    BindingFunction(&CanvasRenderer_CreateUIVertexStreamInternal),
    BindingFunction(&CanvasRenderer_getInt<&CanvasRenderer::GetRelativeDepth>),
    BindingFunction(&CanvasRenderer_getFlag<&CanvasRenderer::GetCull>),
    BindingFunction(&CanvasRenderer_setFlag<&CanvasRenderer::SetCull>),
    BindingFunction(&CanvasRenderer_getInt<&CanvasRenderer::GetAbsoluteDepth>),
    BindingFunction(&CanvasRenderer_getFlag<&CanvasRenderer::HasMoved>),
    nullptr,
};
// There are 31 entries and the closing null on each side. Only the lengths are compared, so the
// order remains a matter of care.
static_assert(sizeof(kCanvasRendererNames) == sizeof(kCanvasRendererFunctions), "one function for each name");

// --- CanvasGroup -------------------------------------------------------------------------------

float CanvasGroup_get_alpha(MonoObject* self)
{
    CanvasGroup* group = GetRef<CanvasGroup>(self);
    // The fallback is the transparent 0.0, as for CanvasRenderer_GetAlpha.
    return group != nullptr ? group->GetAlpha() : 0.0f;
}

// The alpha is handed over without a clamp, so any limit to the range 0 to 1 is up to CanvasGroup.
void CanvasGroup_set_alpha(MonoObject* self, float alpha)
{
    if (CanvasGroup* group = GetRef<CanvasGroup>(self))
        group->SetAlpha(alpha);
}

// The three flags: one getter and one setter body each over the member
// functions.
template<bool (CanvasGroup::*Get)() const>
bool CanvasGroup_getFlag(MonoObject* self)
{
    CanvasGroup* group = GetRef<CanvasGroup>(self);
    // A missing group reads false for all three flags, so it appears as not interactable and not
    // blocking raycasts.
    return group != nullptr && (group->*Get)();
}

template<void (CanvasGroup::*Set)(bool)>
void CanvasGroup_setFlag(MonoObject* self, uint8_t value)
{
    // A nonzero byte sets the flag and 0 clears it; with no group the value is dropped.
    if (CanvasGroup* group = GetRef<CanvasGroup>(self))
        (group->*Set)(value != 0);
}

const char* const kCanvasGroupNames[] = {
    "OrvexEngine.CanvasGroup::get_alpha",
    "OrvexEngine.CanvasGroup::set_alpha",
    "OrvexEngine.CanvasGroup::get_interactable",
    "OrvexEngine.CanvasGroup::set_interactable",
    "OrvexEngine.CanvasGroup::get_blocksRaycasts",
    "OrvexEngine.CanvasGroup::set_blocksRaycasts",
    "OrvexEngine.CanvasGroup::get_ignoreParentGroups",
    "OrvexEngine.CanvasGroup::set_ignoreParentGroups",
    nullptr,
};

const void* const kCanvasGroupFunctions[] = {
    BindingFunction(&CanvasGroup_get_alpha),
    BindingFunction(&CanvasGroup_set_alpha),
    BindingFunction(&CanvasGroup_getFlag<&CanvasGroup::GetInteractable>),
    BindingFunction(&CanvasGroup_setFlag<&CanvasGroup::SetInteractable>),
    BindingFunction(&CanvasGroup_getFlag<&CanvasGroup::GetBlocksRaycasts>),
    BindingFunction(&CanvasGroup_setFlag<&CanvasGroup::SetBlocksRaycasts>),
    BindingFunction(&CanvasGroup_getFlag<&CanvasGroup::GetIgnoreParentGroups>),
    BindingFunction(&CanvasGroup_setFlag<&CanvasGroup::SetIgnoreParentGroups>),
    nullptr,
};
// Eight entries and the closing null on each side: the alpha pair and three flag pairs.
static_assert(sizeof(kCanvasGroupNames) == sizeof(kCanvasGroupFunctions), "one function for each name");

// --- RectTransformUtility ----------------------------------------------------------------------

bool RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint(MonoObject* rect, const Vector2f* point,
                                                                      MonoObject* camera)
{
    // A missing rect or camera is passed on as null, and what that means is decided by the native
    // RectangleContainsScreenPoint.
    return RectangleContainsScreenPoint(ObjectArgument<RectTransform>(rect), Bindings::ReadStruct(point),
                                        ObjectArgument<Camera>(camera));
}

// The snap space of `element` in `canvas` when both are given and the canvas
// snaps; null otherwise (nothing snaps).
const PixelSnapSpace* SnapSpaceOf(const Transform* element, const Canvas* canvas, PixelSnapSpace& space)
{
    // The result points at the caller's `space`, so that variable must live as long as the pointer
    // is used; both callers keep it as a local beside the result. The null tests come first, as
    // the canvas is called and the element dereferenced after them.
    return element != nullptr && canvas != nullptr && canvas->GetPixelSnapSpace(*element, space) ? &space : nullptr;
}

void RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint(const Vector2f* point, MonoObject* element,
                                                         MonoObject* canvas, Vector2f* result)
{
    // The space is declared without values and is filled by GetPixelSnapSpace. It may be read only
    // through `snap`, which is null when it was not filled.
    PixelSnapSpace space;
    const PixelSnapSpace* snap = SnapSpaceOf(ObjectArgument<Transform>(element), ObjectArgument<Canvas>(canvas), space);
    // The result is written on every path; without an element or canvas the point goes through
    // PixelAdjustPoint with no snap space.
    Bindings::WriteStruct(PixelAdjustPoint(Bindings::ReadStruct(point), snap), result);
}

void RectTransformUtility_INTERNAL_CALL_PixelAdjustRect(MonoObject* rectTransform, MonoObject* canvas, Rectf* result)
{
    RectTransform* rect = ObjectArgument<RectTransform>(rectTransform);
    // Unlike the point version there is no input to pass through here, since the rect comes from
    // the transform itself. A missing transform gives a zero rect, so the caller's output is still
    // set.
    if (rect == nullptr)
    {
        Bindings::WriteStruct(Rectf(0.0f, 0.0f, 0.0f, 0.0f), result);
        return;
    }
    PixelSnapSpace space;
    // The transform whose rect is adjusted is also the element that defines the snap space, so the
    // two cannot differ here as they could for a free point.
    const PixelSnapSpace* snap = SnapSpaceOf(rect, ObjectArgument<Canvas>(canvas), space);
    Bindings::WriteStruct(PixelAdjustRect(rect->GetRect(), snap), result);
}

const char* const kRectTransformUtilityNames[] = {
    "OrvexEngine.RectTransformUtility::INTERNAL_CALL_RectangleContainsScreenPoint",
    "OrvexEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustPoint",
    "OrvexEngine.RectTransformUtility::INTERNAL_CALL_PixelAdjustRect",
    nullptr,
};

const void* const kRectTransformUtilityFunctions[] = {
    BindingFunction(&RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint),
    BindingFunction(&RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint),
    BindingFunction(&RectTransformUtility_INTERNAL_CALL_PixelAdjustRect),
    nullptr,
};
// Three entries and the closing null on each side.
static_assert(sizeof(kRectTransformUtilityNames) == sizeof(kRectTransformUtilityFunctions),
              "one function for each name");

ModuleEntryPoints UIEntryPoints()
{
    ModuleEntryPoints entries;
    // Only this entry point is filled in. The function is stored and not called here, so no
    // binding is made until the module registry asks for it.
    entries.registerInternalCalls = &RegisterUIInternalCalls;
    return entries;
}

// This object is constructed during static initialization, and that alone announces the module. It
// stands after the four tables, and statics of one source file that need run-time initialization
// are set up in the order they are defined.
const ModuleRegistration s_UIModule(kModuleUI, UIEntryPoints());
} // namespace

// The six copy functions have external linkage, unlike the rest of the bodies, so other sources
// can reuse them. memcpy places no alignment demand on `element`, which suits FillChannel's byte
// buffer.
void CopyUIVertexPosition(const UIVertex& vertex, void* element)
{
    std::memcpy(element, &vertex.position, sizeof(vertex.position));
}

// Writes sizeof(vertex.normal) bytes, which must equal the kVector3Size stride that the split
// passes with it.
void CopyUIVertexNormal(const UIVertex& vertex, void* element)
{
    std::memcpy(element, &vertex.normal, sizeof(vertex.normal));
}

// Copies the raw color bytes with no conversion or change of channel order.
void CopyUIVertexColor(const UIVertex& vertex, void* element)
{
    std::memcpy(element, &vertex.color, sizeof(vertex.color));
}

void CopyUIVertexUV0(const UIVertex& vertex, void* element)
{
    std::memcpy(element, &vertex.uv0, sizeof(vertex.uv0));
}

void CopyUIVertexUV1(const UIVertex& vertex, void* element)
{
    std::memcpy(element, &vertex.uv1, sizeof(vertex.uv1));
}

// The widest channel: it fills the 16 bytes of kVector4Size, so a destination sized for a Vector3
// would be overrun.
void CopyUIVertexTangent(const UIVertex& vertex, void* element)
{
    std::memcpy(element, &vertex.tangent, sizeof(vertex.tangent));
}

// Gives out the tables without registering them, in the order RegisterUIInternalCalls uses. The
// entries point at the static arrays above, so they stay valid after the call and the caller frees
// nothing.
void GetUIBindingTables(InternalCallTable (&tables)[kUIBindingTableCount])
{
    tables[0] = {kCanvasNames, kCanvasFunctions};
    tables[1] = {kCanvasRendererNames, kCanvasRendererFunctions};
    tables[2] = {kCanvasGroupNames, kCanvasGroupFunctions};
    tables[3] = {kRectTransformUtilityNames, kRectTransformUtilityFunctions};
}

// Registers the Canvas table by itself. RegisterUIInternalCalls calls it too, so a caller that
// uses both hands the same table over twice.
void RegisterCanvasInternalCalls()
{
    RegisterInternalCallTable({kCanvasNames, kCanvasFunctions});
}

void RegisterCanvasRendererInternalCalls()
{
    RegisterInternalCallTable({kCanvasRendererNames, kCanvasRendererFunctions});
}

// The entry point stored in s_UIModule, which binds all four tables. A new table has to be added
// here and in GetUIBindingTables, along with kUIBindingTableCount, or the two will no longer
// agree.
void RegisterUIInternalCalls()
{
    RegisterCanvasInternalCalls();
    RegisterCanvasRendererInternalCalls();
    RegisterInternalCallTable({kCanvasGroupNames, kCanvasGroupFunctions});
    RegisterInternalCallTable({kRectTransformUtilityNames, kRectTransformUtilityFunctions});
}
