// The internal calls of OrvexEngine.LineRenderer and OrvexEngine.TrailRenderer
// (in the graphics group): the shape both share (widths, colours, the width
// curve and the colour gradient as copies, corner and cap counts, alignment,
// texture mode; every change copies a record a running geometry job still
// reads), the line's positions (the count also under its older name
// numPositions) and flags, and the trail's lifetime, distance,
// auto-destruction and Clear. Calls on a wrapper without a native component
// raise NullReferenceException; a null curve, gradient or array raises too.
// A NaN colour channel is taken as 0.
// Main thread.

#include <cmath>

#include "Bindings/BindingHelpers.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Gradient.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/TrailRenderer.h"

namespace
{
using Bindings::GetRef;

// --- The shape ---------------------------------------------------------------------

template<class T>
float get_startWidth(MonoObject* self)
{
    // Readers use GetParameters and leave the shared record alone; taking write access here could
    // cost a copy of the record for a mere read.
    T* r = GetRef<T>(self);
    return r != nullptr ? r->GetParameters().GetStartWidth() : 0.0f;
}
// The pattern of the shape setters: find the component, then change the record through
// GetParametersForWrite. That call is where a record still read by a geometry job is replaced by a
// copy, so a write that went round it would change data under the running job.
template<class T>
void set_startWidth(MonoObject* self, float value)
{
    if (T* r = GetRef<T>(self))
        r->GetParametersForWrite().SetStartWidth(value);
}
template<class T>
float get_endWidth(MonoObject* self)
{
    // The end width is asked from the record in the same way as the start width, through a
    // function and not a plain field.
    T* r = GetRef<T>(self);
    return r != nullptr ? r->GetParameters().GetEndWidth() : 0.0f;
}
template<class T>
void set_endWidth(MonoObject* self, float value)
{
    if (T* r = GetRef<T>(self))
        r->GetParametersForWrite().SetEndWidth(value);
}
// Unlike the start and end widths, the multiplier is a plain field of the record, so it is read
// and written directly.
template<class T>
float get_widthMultiplier(MonoObject* self)
{
    T* r = GetRef<T>(self);
    return r != nullptr ? r->GetParameters().widthMultiplier : 0.0f;
}
template<class T>
void set_widthMultiplier(MonoObject* self, float value)
{
    if (T* r = GetRef<T>(self))
        r->GetParametersForWrite().widthMultiplier = value;
}

// The four integer fields, stored as given (consistency checks clamp).
template<class T, int32_t LineParameters::*Field>
int32_t GetIntField(MonoObject* self)
{
    // The field is a template argument, so one body serves numCornerVertices, numCapVertices,
    // alignment and textureMode. Another int32_t field of LineParameters needs only two new table
    // entries.
    T* r = GetRef<T>(self);
    return r != nullptr ? r->GetParameters().*Field : 0;
}
// No range check happens here: a script that sets numCapVertices to -3 has -3 stored in the record
// until a consistency check runs.
template<class T, int32_t LineParameters::*Field>
void SetIntField(MonoObject* self, int32_t value)
{
    if (T* r = GetRef<T>(self))
        r->GetParametersForWrite().*Field = value;
}

// The colour goes back through out, which stays untouched when there is no component.
template<class T>
void get_startColor(MonoObject* self, ColorRGBAf* out)
{
    if (T* r = GetRef<T>(self))
        Bindings::WriteStruct(r->GetParameters().GetStartColor(), out);
}
// A script's colour with NaN channels as 0, so that the byte quantisation
// only ever converts numbers in 0..1.
ColorRGBAf ColorArgument(const ColorRGBAf* value)
{
    // A local copy, so replacing channels never alters the script's own colour. Only NaN is
    // replaced: (NaN, 0.5, 2, 1) becomes (0, 0.5, 2, 1), and the 2 is passed on as it is.
    ColorRGBAf colour = Bindings::ReadStruct(value);
    // The list holds pointers, so the loop writes into colour itself; a list of the float values
    // would change only copies. NaN has to be caught by isnan because comparisons with it are
    // false, which lets it slip through many clamps, and converting it to an integer is undefined
    // in C++.
    for (float* channel : {&colour.r, &colour.g, &colour.b, &colour.a})
        if (std::isnan(*channel))
            *channel = 0.0f;
    return colour;
}

// The argument is filtered by ColorArgument before SetStartColor sees it, so no NaN gets into the
// record by this way.
template<class T>
void set_startColor(MonoObject* self, const ColorRGBAf* value)
{
    if (T* r = GetRef<T>(self))
        r->GetParametersForWrite().SetStartColor(ColorArgument(value));
}
template<class T>
void get_endColor(MonoObject* self, ColorRGBAf* out)
{
    if (T* r = GetRef<T>(self))
        Bindings::WriteStruct(r->GetParameters().GetEndColor(), out);
}
// Takes the same path as the start colour, NaN filter included.
template<class T>
void set_endColor(MonoObject* self, const ColorRGBAf* value)
{
    if (T* r = GetRef<T>(self))
        r->GetParametersForWrite().SetEndColor(ColorArgument(value));
}

// The managed class that owns a native value of each kind.
template<class Value>
const char* OwningClassName();
// The primary template has no body, so GetOwnedCopy for a further Value type links only once a
// specialisation with its managed class name is added here.
template<>
const char* OwningClassName<AnimationCurve>()
{
    return "AnimationCurve";
}
template<>
const char* OwningClassName<Gradient>()
{
    return "Gradient";
}

// A copy of the record's field, owned by a new managed object of its class
// (its constructor not run, as if it had made the copy itself): a change of
// the returned object changes nothing until it is assigned back.
template<class T, class Value, Value LineParameters::*Field>
MonoObject* GetOwnedCopy(MonoObject* self)
{
    // Each read makes a new managed object and a new native copy, so two reads of the same
    // property give two independent objects. Scripts that read it often pay for both allocations
    // every time.
    T* r = GetRef<T>(self);
    if (r == nullptr)
        return nullptr;
    // The wrapper is created before the native copy: if this fails, there is nothing native to
    // free on the early return.
    MonoObject* wrapper = Scripting::NewObject(Scripting::FindEngineClass(OwningClassName<Value>()));
    if (wrapper == nullptr)
        return nullptr;
    // Allocated under kMemMono because the managed object is to own it. Until
    // SetCachedNativePointer has run, nothing but this local pointer refers to the copy, so an
    // early return added in between would leak it.
    Value* copy = ORVEX_NEW(Value, kMemMono);
    *copy = r->GetParameters().*Field;
    // Ownership passes to the wrapper here; this function must not delete the copy afterwards.
    Scripting::SetCachedNativePointer(wrapper, copy);
    return wrapper;
}

template<class T>
void set_widthCurve(MonoObject* self, MonoObject* curve)
{
    T* r = GetRef<T>(self);
    if (r == nullptr)
        return;
    // Looked up before write access is taken, so a refused curve leaves the record unchanged and
    // causes no copy of it.
    AnimationCurve* source = static_cast<AnimationCurve*>(Bindings::GetNativePointer(curve));
    if (source == nullptr)
    {
        Scripting::RaiseManagedException("System", "NullReferenceException", "Setting a NULL widthCurve is not valid");
        // The return keeps the null source from being read below, whatever the raise does with the
        // control flow.
        return;
    }
    LineParameters& params = r->GetParametersForWrite();
    // The curve is copied by value. The record keeps no link to the script's object, so later
    // changes to that object do not reach the renderer until it is assigned again.
    params.widthCurve = *source;
    // Must follow the assignment: whatever the curve had cached belongs to other keys, and
    // clearing it earlier would leave the newly assigned state uncleared.
    params.widthCurve.InvalidateCache();
}
template<class T>
void set_colorGradient(MonoObject* self, MonoObject* gradient)
{
    T* r = GetRef<T>(self);
    if (r == nullptr)
        return;
    // The same order as in set_widthCurve: the gradient is checked first, and only then is the
    // record opened for writing.
    Gradient* source = static_cast<Gradient*>(Bindings::GetNativePointer(gradient));
    if (source == nullptr)
    {
        Scripting::RaiseManagedException("System", "NullReferenceException",
                                         "Setting a NULL colorGradient is not valid");
        return;
    }
    // Also a copy by value, but without the cache step that the width curve needs.
    r->GetParametersForWrite().colorGradient = *source;
}

// --- Positions -----------------------------------------------------------------------

template<class T>
int32_t get_positionCount(MonoObject* self)
{
    // One function behind two managed names, get_positionCount and get_numPositions, so both give
    // the same number.
    T* r = GetRef<T>(self);
    return r != nullptr ? r->GetPositionCount() : 0;
}
template<class T>
void GetPosition(MonoObject* self, int32_t index, Vector3f* out)
{
    // The index is passed on unchanged, and the position comes back through out.
    if (T* r = GetRef<T>(self))
        Bindings::WriteStruct(r->GetPosition(index), out);
}
// Fills the caller's array in place, without a temporary buffer. The array's length is the
// capacity given to the renderer, and the return value is whatever count the renderer reports.
// SetPositions on the line goes the other way and does use a temporary copy.
template<class T>
int32_t GetPositions(MonoObject* self, MonoArray* positions)
{
    T* r = GetRef<T>(self);
    if (r == nullptr)
        return 0;
    if (positions == nullptr)
    {
        Scripting::RaiseArgumentException("positions is null");
        return 0;
    }
    const uintptr_t length = Scripting::GetArrayLength(positions);
    // The renderer takes an int32_t. A plain cast of a length of 3000000000 would give
    // -1294967296; the cap turns it into 2147483647 instead.
    const int32_t capped = length > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(length);
    // An empty array has no element 0 to take the address of, so the renderer then gets a null
    // pointer together with a capacity of 0. The 12 is the element size in bytes and has to agree
    // with Vector3f, as the renderer writes the elements through that type.
    Vector3f* at = capped > 0 ? reinterpret_cast<Vector3f*>(Scripting::GetArrayElementPtr(positions, 0, 12)) : nullptr;
    return r->GetPositions(at, capped);
}

// Only the line has a setter for the count; the trail's table offers the count for reading only.
// The older name set_numPositions leads here too.
void LineRenderer_set_positionCount(MonoObject* self, int32_t count)
{
    if (LineRenderer* r = GetRef<LineRenderer>(self))
        r->SetPositionCount(count);
}
// Index and value go to the renderer itself, not through the LineParameters record, so
// GetParametersForWrite plays no part.
void LineRenderer_SetPosition(MonoObject* self, int32_t index, const Vector3f* value)
{
    if (LineRenderer* r = GetRef<LineRenderer>(self))
        r->SetPosition(index, Bindings::ReadStruct(value));
}
void LineRenderer_SetPositions(MonoObject* self, MonoArray* positions)
{
    LineRenderer* r = GetRef<LineRenderer>(self);
    if (r == nullptr)
        return;
    if (positions == nullptr)
    {
        Scripting::RaiseArgumentException("positions is null");
        return;
    }
    // The positions are first copied out of the managed array into temporary native memory. This
    // buffer is freed when the function returns, so the pointer given to the renderer is good only
    // for the length of that call.
    dynamic_array<Vector3f> copied(kMemTempAlloc);
    Bindings::CopyArrayArgument(positions, copied);
    // The same cap as in GetPositions: a size above 2147483647 would turn negative in the int32_t,
    // so positions past that number are left out.
    r->SetPositions(copied.data(), int32_t(copied.size() > 0x7FFFFFFF ? 0x7FFFFFFF : copied.size()));
}
bool LineRenderer_get_useWorldSpace(MonoObject* self)
{
    LineRenderer* r = GetRef<LineRenderer>(self);
    // The null test comes first and short-circuits, so a missing component reads as false.
    return r != nullptr && r->GetUseWorldSpace();
}
// World space and loop are set on the renderer itself and are not part of the shape that lines and
// trails share, which is why they are missing from the macro below.
void LineRenderer_set_useWorldSpace(MonoObject* self, bool value)
{
    if (LineRenderer* r = GetRef<LineRenderer>(self))
        r->SetUseWorldSpace(value);
}
bool LineRenderer_get_loop(MonoObject* self)
{
    LineRenderer* r = GetRef<LineRenderer>(self);
    return r != nullptr && r->GetLoop();
}
void LineRenderer_set_loop(MonoObject* self, bool value)
{
    if (LineRenderer* r = GetRef<LineRenderer>(self))
        r->SetLoop(value);
}

// --- The trail's own -------------------------------------------------------------------

float TrailRenderer_get_time(MonoObject* self)
{
    // The trail's own settings are kept by the renderer and not in LineParameters, so these calls
    // use its accessors directly and never open the shape record.
    TrailRenderer* r = GetRef<TrailRenderer>(self);
    return r != nullptr ? r->GetTime() : 0.0f;
}
void TrailRenderer_set_time(MonoObject* self, float value)
{
    // The time is handed over as the script gave it; this layer applies no limit.
    if (TrailRenderer* r = GetRef<TrailRenderer>(self))
        r->SetTime(value);
}
float TrailRenderer_get_minVertexDistance(MonoObject* self)
{
    TrailRenderer* r = GetRef<TrailRenderer>(self);
    return r != nullptr ? r->GetMinVertexDistance() : 0.0f;
}
void TrailRenderer_set_minVertexDistance(MonoObject* self, float value)
{
    // Like the time, the distance is forwarded without a check of its own.
    if (TrailRenderer* r = GetRef<TrailRenderer>(self))
        r->SetMinVertexDistance(value);
}
bool TrailRenderer_get_autodestruct(MonoObject* self)
{
    TrailRenderer* r = GetRef<TrailRenderer>(self);
    return r != nullptr && r->GetAutodestruct();
}
void TrailRenderer_set_autodestruct(MonoObject* self, bool value)
{
    if (TrailRenderer* r = GetRef<TrailRenderer>(self))
        r->SetAutodestruct(value);
}
// Forwards to the renderer and changes none of the shape settings from here.
void TrailRenderer_Clear(MonoObject* self)
{
    if (TrailRenderer* r = GetRef<TrailRenderer>(self))
        r->Clear();
}

// The 26 entries both classes share. CLASS must be a string literal, because it is joined with its
// neighbours at compile time: "OrvexEngine." "LineRenderer" "::get_loop" would become one name. T
// is the matching C++ class and instantiates the templates above. The last entry has no comma
// after it, so the place of use supplies one.
#define ORVEX_LINE_SHAPE_CALLS(CLASS, T)                                                                          \
    {"OrvexEngine." CLASS "::get_startWidth", reinterpret_cast<const void*>(&get_startWidth<T>)},                    \
        {"OrvexEngine." CLASS "::set_startWidth", reinterpret_cast<const void*>(&set_startWidth<T>)},                \
        {"OrvexEngine." CLASS "::get_endWidth", reinterpret_cast<const void*>(&get_endWidth<T>)},                    \
        {"OrvexEngine." CLASS "::set_endWidth", reinterpret_cast<const void*>(&set_endWidth<T>)},                    \
        {"OrvexEngine." CLASS "::get_widthMultiplier", reinterpret_cast<const void*>(&get_widthMultiplier<T>)},      \
        {"OrvexEngine." CLASS "::set_widthMultiplier", reinterpret_cast<const void*>(&set_widthMultiplier<T>)},      \
        {"OrvexEngine." CLASS "::get_numCornerVertices",                                                            \
         reinterpret_cast<const void*>(&GetIntField<T, &LineParameters::numCornerVertices>)},                        \
        {"OrvexEngine." CLASS "::set_numCornerVertices",                                                            \
         reinterpret_cast<const void*>(&SetIntField<T, &LineParameters::numCornerVertices>)},                        \
        {"OrvexEngine." CLASS "::get_numCapVertices",                                                               \
         reinterpret_cast<const void*>(&GetIntField<T, &LineParameters::numCapVertices>)},                           \
        {"OrvexEngine." CLASS "::set_numCapVertices",                                                               \
         reinterpret_cast<const void*>(&SetIntField<T, &LineParameters::numCapVertices>)},                           \
        {"OrvexEngine." CLASS "::get_alignment",                                                                    \
         reinterpret_cast<const void*>(&GetIntField<T, &LineParameters::alignment>)},                                \
        {"OrvexEngine." CLASS "::set_alignment",                                                                    \
         reinterpret_cast<const void*>(&SetIntField<T, &LineParameters::alignment>)},                                \
        {"OrvexEngine." CLASS "::get_textureMode",                                                                  \
         reinterpret_cast<const void*>(&GetIntField<T, &LineParameters::textureMode>)},                              \
        {"OrvexEngine." CLASS "::set_textureMode",                                                                  \
         reinterpret_cast<const void*>(&SetIntField<T, &LineParameters::textureMode>)},                              \
        {"OrvexEngine." CLASS "::INTERNAL_get_startColor", reinterpret_cast<const void*>(&get_startColor<T>)},       \
        {"OrvexEngine." CLASS "::INTERNAL_set_startColor", reinterpret_cast<const void*>(&set_startColor<T>)},       \
        {"OrvexEngine." CLASS "::INTERNAL_get_endColor", reinterpret_cast<const void*>(&get_endColor<T>)},           \
        {"OrvexEngine." CLASS "::INTERNAL_set_endColor", reinterpret_cast<const void*>(&set_endColor<T>)},           \
        {"OrvexEngine." CLASS "::get_widthCurve",                                                                   \
         reinterpret_cast<const void*>(&GetOwnedCopy<T, AnimationCurve, &LineParameters::widthCurve>)},              \
        {"OrvexEngine." CLASS "::set_widthCurve", reinterpret_cast<const void*>(&set_widthCurve<T>)},                \
        {"OrvexEngine." CLASS "::get_colorGradient",                                                                \
         reinterpret_cast<const void*>(&GetOwnedCopy<T, Gradient, &LineParameters::colorGradient>)},                 \
        {"OrvexEngine." CLASS "::set_colorGradient", reinterpret_cast<const void*>(&set_colorGradient<T>)},          \
        {"OrvexEngine." CLASS "::get_positionCount", reinterpret_cast<const void*>(&get_positionCount<T>)},          \
        {"OrvexEngine." CLASS "::get_numPositions", reinterpret_cast<const void*>(&get_positionCount<T>)},           \
        {"OrvexEngine." CLASS "::INTERNAL_CALL_GetPosition", reinterpret_cast<const void*>(&GetPosition<T>)},        \
    {                                                                                                                \
        "OrvexEngine." CLASS "::GetPositions", reinterpret_cast<const void*>(&GetPositions<T>)                       \
    }

// Name and function stand side by side here so that an entry cannot lose its partner; CallTable
// later splits them into two parallel arrays.
struct NamedCall
{
    const char* name;
    // The cast to const void* drops the signature, so the compiler cannot check it against the
    // managed declaration. Whoever changes a function's parameters has to change the managed side
    // along with it.
    const void* function;
};

// The names are complete, class and method, unlike those of a table that gives its class once.
// With the 26 shared entries and 8 of its own, this table has 34.
const NamedCall kLineCalls[] = {
    ORVEX_LINE_SHAPE_CALLS("LineRenderer", LineRenderer),
    {"OrvexEngine.LineRenderer::set_positionCount", reinterpret_cast<const void*>(&LineRenderer_set_positionCount)},
    {"OrvexEngine.LineRenderer::set_numPositions", reinterpret_cast<const void*>(&LineRenderer_set_positionCount)},
    {"OrvexEngine.LineRenderer::INTERNAL_CALL_SetPosition", reinterpret_cast<const void*>(&LineRenderer_SetPosition)},
    {"OrvexEngine.LineRenderer::SetPositions", reinterpret_cast<const void*>(&LineRenderer_SetPositions)},
    {"OrvexEngine.LineRenderer::get_useWorldSpace", reinterpret_cast<const void*>(&LineRenderer_get_useWorldSpace)},
    {"OrvexEngine.LineRenderer::set_useWorldSpace", reinterpret_cast<const void*>(&LineRenderer_set_useWorldSpace)},
    {"OrvexEngine.LineRenderer::get_loop", reinterpret_cast<const void*>(&LineRenderer_get_loop)},
    {"OrvexEngine.LineRenderer::set_loop", reinterpret_cast<const void*>(&LineRenderer_set_loop)},
};

// The 26 shared entries and 7 for the trail alone, 33 in all. There is no setter for positions
// among them.
const NamedCall kTrailCalls[] = {
    ORVEX_LINE_SHAPE_CALLS("TrailRenderer", TrailRenderer),
    {"OrvexEngine.TrailRenderer::get_time", reinterpret_cast<const void*>(&TrailRenderer_get_time)},
    {"OrvexEngine.TrailRenderer::set_time", reinterpret_cast<const void*>(&TrailRenderer_set_time)},
    {"OrvexEngine.TrailRenderer::get_minVertexDistance",
     reinterpret_cast<const void*>(&TrailRenderer_get_minVertexDistance)},
    {"OrvexEngine.TrailRenderer::set_minVertexDistance",
     reinterpret_cast<const void*>(&TrailRenderer_set_minVertexDistance)},
    {"OrvexEngine.TrailRenderer::get_autodestruct", reinterpret_cast<const void*>(&TrailRenderer_get_autodestruct)},
    {"OrvexEngine.TrailRenderer::set_autodestruct", reinterpret_cast<const void*>(&TrailRenderer_set_autodestruct)},
    {"OrvexEngine.TrailRenderer::Clear", reinterpret_cast<const void*>(&TrailRenderer_Clear)},
};

// The table form the registration takes: names and functions, null-ended.
template<size_t N>
struct CallTable
{
    // One slot more than there are calls, for the closing null: the 34 line calls need arrays of
    // 35.
    const char* names[N + 1];
    const void* functions[N + 1];
    // Taking the array by reference keeps its length in the type, so N is deduced from the
    // argument and an entry added to a table needs no count changed by hand.
    explicit CallTable(const NamedCall (&calls)[N])
    {
        for (size_t i = 0; i < N; ++i)
        {
            names[i] = calls[i].name;
            functions[i] = calls[i].function;
        }
        // The registration is given two bare pointers and no count, so these nulls are what marks
        // the end. Both arrays end at the same index.
        names[N] = nullptr;
        functions[N] = nullptr;
    }
};

void RegisterLineRendererBindings()
{
    // Static because only pointers to its arrays are handed over: they stay valid after this
    // function returns. It is built on the first call.
    static const CallTable table(kLineCalls);
    RegisterInternalCallTable(InternalCallTable{table.names, table.functions});
}

void RegisterTrailRendererBindings()
{
    // A separate object of another type, since N differs (33 here, 34 for the line).
    static const CallTable table(kTrailCalls);
    RegisterInternalCallTable(InternalCallTable{table.names, table.functions});
}

// The two classes register separately in the same group. Within one source file such objects are
// constructed in the order of their definitions, so the line's comes before the trail's.
const CoreInternalCallRegistration s_LineRenderer(kCallsGraphics, RegisterLineRendererBindings, "LineRenderer");
const CoreInternalCallRegistration s_TrailRenderer(kCallsGraphics, RegisterTrailRendererBindings, "TrailRenderer");
} // namespace

// The macros of this file end with it.
#undef ORVEX_LINE_SHAPE_CALLS
