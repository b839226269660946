// The internal calls of OrvexEngine.TerrainData (the terrain module's second
// table): the static limits, the heightmap, details, trees and splat layers.
// A null or destroyed TerrainData raises NullReferenceException without a
// message.
//
// Script arrays are checked before any native operation reads them: the
// natives index by the sizes the script passes, so an array shorter than
// those sizes raises ArgumentException and changes nothing. Prototype arrays
// are converted element by element (a null array empties the list, a null
// element raises "Element %d is null"), their classes' fields read and
// written at the offsets the runtime gives (references through the
// runtime's store); the resolution setters clamp to the limits the static
// calls answer.
//
// Threading: main thread.

#include "Bindings/TerrainBindings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/ModuleScriptingClasses.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Textures/Texture2D.h"

using Bindings::ReadStruct;
using Bindings::WriteStruct;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOf;
using ObjectBindingSupport::NativeObjectOrRaise;
using ObjectBindingSupport::RegisterBindings;

namespace
{
// Works out to 34816. The heightmap resolution setter clamps to it, and
// Internal_GetMaximumResolution answers the same constant, so the limit a script sees and the
// limit applied here cannot drift apart.
constexpr int32_t kMaximumResolution = 2048 * 17;
constexpr int32_t kMinimumDetailResolutionPerPatch = 8;
// Taken from the detail database rather than written out, so the clamp in
// Internal_SetDetailResolution follows the largest patch the database itself declares.
constexpr int32_t kMaximumDetailResolutionPerPatch = DetailDatabase::kMaxPatchSamples;
constexpr int32_t kMaximumDetailPatchCount = 10000;
constexpr const char* kHeightsOutOfBounds = "Trying to access out-of-bounds terrain height information.";
constexpr const char* kAlphamapArguments = "Invalid argument for GetAlphaMaps";
// Both placeholders are %lld, so the arguments have to be cast to long long when the message is
// raised; int64_t is a different type on some platforms, and a variadic call converts nothing.
constexpr const char* kArrayTooShort = "The array holds fewer elements than the sizes given (%lld < %lld).";

// Resolves the wrapper for the calls below. Raising does not leave the native function: control
// comes back here with null, so each caller has to test the result and return a neutral value (0,
// false, null, or an untouched out parameter) while the exception waits for the script.
TerrainData* Self(MonoObject* self)
{
    return NativeObjectOrRaise<TerrainData>(self);
}

// The static limits answer their constant.
template<int32_t Value>
int32_t Limit()
{
    // The limit is a template argument, so each value gets a plain function without parameters
    // whose address fits the table. Two entries with the same value, such as the alphamap and base
    // map minimum, share one instantiation.
    return Value;
}

// The array's first element when it holds at least `count` elements; null
// (with ArgumentException raised) otherwise.
template<class T>
T* CheckedElements(MonoArray* array, int64_t count)
{
    // A null array counts as length 0 in the message, but needs its own test below: with a count
    // of 0 the length comparison alone would let it through. With width 3 and height 2 the count
    // is 6, so an array of 5 raises "(5 < 6)" while 6 or more passes.
    const int64_t length = array != nullptr ? int64_t(Scripting::GetArrayLength(array)) : 0;
    if (array == nullptr || count < 0 || length < count)
    {
        Scripting::RaiseArgumentException(kArrayTooShort, static_cast<long long>(length),
                                          static_cast<long long>(count));
        return nullptr;
    }
    // Points into the managed array itself, with no copy made. Callers hand it to one native
    // operation straight away and do not keep it. For a count of 0 the pointer is not null but has
    // no element to read behind it.
    return reinterpret_cast<T*>(Scripting::GetArrayElementPtr(array, 0, int(sizeof(T))));
}

// Element class of the height and alphamap arrays. Its elements are four-byte floats, which is
// what lets the natives write through a float pointer into the array's storage.
MonoClass* SingleClass()
{
    return Scripting::FindCorlibClass("Single", "System");
}

// Element class of the detail layer arrays; it matches the int32_t pointers the detail database
// fills.
MonoClass* Int32Class()
{
    return Scripting::FindCorlibClass("Int32", "System");
}

// --- managed records ---------------------------------------------------------------------------

template<class T>
T& FieldAt(MonoObject* object, int32_t offset)
{
    // The offset counts in bytes from the start of the managed object. Nothing checks the type: T
    // must have the size and layout of the script field, and the offset must come from a class
    // whose fields were found, which is why the array helpers test prototypesUsable before any
    // conversion.
    return *reinterpret_cast<T*>(reinterpret_cast<char*>(object) + offset);
}

// Turns the native reference into its script wrapper and stores that in the field. The runtime's
// store is needed because a plain pointer write would bypass the garbage collector's record of
// references between heap objects. Value fields hold no references and are assigned directly
// through FieldAt.
template<class T>
void StoreReference(MonoObject* object, int32_t offset, const PPtr<T>& reference)
{
    Scripting::StoreManagedReference(&FieldAt<MonoObject*>(object, offset),
                                     Scripting::ScriptingWrapperForPPtr(reference));
}

// Carries only the instance ID across, so the object itself is not fetched here. T names the type
// of the resulting PPtr; the wrapper's own type is not compared with it.
template<class T>
PPtr<T> ReadReference(MonoObject* object, int32_t offset)
{
    PPtr<T> reference;
    reference.SetInstanceID(Scripting::GetInstanceIDFromWrapper(FieldAt<MonoObject*>(object, offset)));
    return reference;
}

// First of three ToManaged and FromManaged pairs. The record type picks the overload, which lets
// PrototypeArray and PrototypesFromArray serve trees, splats and details with the same code. A
// field added to one direction has to be added to the other, or reading the prototypes and
// assigning them back would lose its value.
void ToManaged(const TerrainScriptingClasses& c, const TreePrototype& in, MonoObject* out)
{
    StoreReference(out, c.treePrefab, in.prefab);
    FieldAt<float>(out, c.treeBendFactor) = in.bendFactor;
}

// The output record is expected to hold its defaults already; just the fields named here are
// overwritten.
void FromManaged(const TerrainScriptingClasses& c, MonoObject* in, TreePrototype& out)
{
    out.prefab = ReadReference<GameObject>(in, c.treePrefab);
    out.bendFactor = FieldAt<float>(in, c.treeBendFactor);
}

// The two textures are references and go through StoreReference; the vectors are value types
// stored inside the managed object, so they are copied whole at their offsets.
void ToManaged(const TerrainScriptingClasses& c, const SplatPrototype& in, MonoObject* out)
{
    StoreReference(out, c.splatTexture, in.texture);
    StoreReference(out, c.splatNormalMap, in.normalMap);
    FieldAt<Vector2f>(out, c.splatTileSize) = in.tileSize;
    FieldAt<Vector2f>(out, c.splatTileOffset) = in.tileOffset;
    FieldAt<Vector4f>(out, c.splatSpecularMetallic) = in.specularMetallic;
    FieldAt<float>(out, c.splatSmoothness) = in.smoothness;
}

// Reads the same six fields ToManaged writes for a splat, the textures again as instance IDs.
void FromManaged(const TerrainScriptingClasses& c, MonoObject* in, SplatPrototype& out)
{
    out.texture = ReadReference<Texture2D>(in, c.splatTexture);
    out.normalMap = ReadReference<Texture2D>(in, c.splatNormalMap);
    out.tileSize = FieldAt<Vector2f>(in, c.splatTileSize);
    out.tileOffset = FieldAt<Vector2f>(in, c.splatTileOffset);
    out.specularMetallic = FieldAt<Vector4f>(in, c.splatSpecularMetallic);
    out.smoothness = FieldAt<float>(in, c.splatSmoothness);
}

// The light-map factor stays the native record's own.
void ToManaged(const TerrainScriptingClasses& c, const DetailPrototype& in, MonoObject* out)
{
    StoreReference(out, c.detailPrototypeObject, in.prototype);
    StoreReference(out, c.detailPrototypeTexture, in.prototypeTexture);
    FieldAt<ColorRGBAf>(out, c.detailHealthyColor) = in.healthyColor;
    FieldAt<ColorRGBAf>(out, c.detailDryColor) = in.dryColor;
    FieldAt<float>(out, c.detailMinWidth) = in.minWidth;
    FieldAt<float>(out, c.detailMaxWidth) = in.maxWidth;
    FieldAt<float>(out, c.detailMinHeight) = in.minHeight;
    FieldAt<float>(out, c.detailMaxHeight) = in.maxHeight;
    FieldAt<float>(out, c.detailNoiseSpread) = in.noiseSpread;
    FieldAt<float>(out, c.detailBendFactor) = in.bendFactor;
    // The render mode and the mesh switch below are both moved as 32-bit integers. The script
    // fields have to be that wide: with a one-byte field, the write would spill into whatever lies
    // next to it in the object.
    FieldAt<int32_t>(out, c.detailRenderMode) = in.renderMode;
    FieldAt<int32_t>(out, c.detailUsePrototypeMesh) = in.usePrototypeMesh;
}

// Reads back the twelve fields the detail ToManaged writes. Anything else in the record keeps the
// value it had before the call.
void FromManaged(const TerrainScriptingClasses& c, MonoObject* in, DetailPrototype& out)
{
    out.prototype = ReadReference<GameObject>(in, c.detailPrototypeObject);
    out.prototypeTexture = ReadReference<Texture2D>(in, c.detailPrototypeTexture);
    out.healthyColor = FieldAt<ColorRGBAf>(in, c.detailHealthyColor);
    out.dryColor = FieldAt<ColorRGBAf>(in, c.detailDryColor);
    out.minWidth = FieldAt<float>(in, c.detailMinWidth);
    out.maxWidth = FieldAt<float>(in, c.detailMaxWidth);
    out.minHeight = FieldAt<float>(in, c.detailMinHeight);
    out.maxHeight = FieldAt<float>(in, c.detailMaxHeight);
    out.noiseSpread = FieldAt<float>(in, c.detailNoiseSpread);
    out.bendFactor = FieldAt<float>(in, c.detailBendFactor);
    out.renderMode = FieldAt<int32_t>(in, c.detailRenderMode);
    out.usePrototypeMesh = FieldAt<int32_t>(in, c.detailUsePrototypeMesh);
}

// A new array of the class with one converted object per record; null when
// the class or its fields are missing.
template<class Record>
MonoArray* PrototypeArray(MonoClass* klass, const dynamic_array<Record>& records)
{
    const TerrainScriptingClasses& classes = GetTerrainScriptingClasses();
    // Without usable classes the offsets mean nothing, so the test comes before any object is
    // made. The script then receives null and no exception is raised here.
    if (klass == nullptr || !classes.prototypesUsable)
        return nullptr;
    // The array and its objects are new on each call. A script that edits them changes its own
    // copies; the database sees the edit when the array is assigned back through the matching
    // setter.
    MonoArray* array = Scripting::NewArray(klass, records.size());
    for (size_t i = 0; i < records.size(); ++i)
    {
        MonoObject* object = Scripting::NewObject(klass);
        ToManaged(classes, records[i], object);
        Scripting::SetArrayElementObject(array, i, object);
    }
    return array;
}

// The records of a script array (empty for null); false (with the
// exception raised) for a null element. Fields the script does not carry
// keep their native defaults.
template<class Record>
bool PrototypesFromArray(MonoArray* array, dynamic_array<Record>& out)
{
    const TerrainScriptingClasses& classes = GetTerrainScriptingClasses();
    // Clearing with null depends on the length of a null array being 0: the loop then does not run
    // and the result is an empty list with true.
    const uintptr_t count = Scripting::GetArrayLength(array);
    // The classes matter only when there is an element to convert, so an empty list is accepted
    // even when they are unusable. With elements present the answer is false without an exception
    // from here, and the setters leave the database as it was.
    if (count != 0 && !classes.prototypesUsable)
        return false;
    // Initialised on purpose: FromManaged does not write every native field, so records from an
    // uninitialised resize would carry leftover memory into the database.
    out.resize_initialized(count);
    for (uintptr_t i = 0; i < count; ++i)
    {
        MonoObject* element = Scripting::GetArrayElementObject(array, i);
        if (element == nullptr)
        {
            // For an array of a prototype, null and another prototype this raises "Element 1 is
            // null". By then the output has three records with only the first converted, so
            // callers must discard it on false, as the setters here do.
            Scripting::RaiseNullExceptionFormatted("Element %d is null", int32_t(i));
            return false;
        }
        FromManaged(classes, element, out[i]);
    }
    return true;
}

// --- the asset and its users ---------------------------------------------------------------------

void TerrainData_Internal_Create(MonoObject* script)
{
    // Does not go through Self, because the script object has no native counterpart yet;
    // connecting the two is what this call is for. When creation gives null, the script object is
    // left unconnected.
    if (TerrainData* data = TerrainData::CreateFromScript())
        Scripting::ConnectScriptingWrapperToObject(script, data);
}

// Only the asset is resolved with the raising lookup. The user goes through NativeObjectOf, and
// its result is handed straight to the asset, here and in AddUser and RemoveUser.
bool TerrainData_HasUser(MonoObject* self, MonoObject* user)
{
    const TerrainData* data = Self(self);
    return data != nullptr && data->HasUser(NativeObjectOf<GameObject>(user));
}

void TerrainData_AddUser(MonoObject* self, MonoObject* user)
{
    if (TerrainData* data = Self(self))
        data->AddUser(NativeObjectOf<GameObject>(user));
}

void TerrainData_RemoveUser(MonoObject* self, MonoObject* user)
{
    if (TerrainData* data = Self(self))
        data->RemoveUser(NativeObjectOf<GameObject>(user));
}

// --- the heightmap -----------------------------------------------------------------------------------

int32_t TerrainData_get_heightmapWidth(MonoObject* self)
{
    // The table registers this function for the heightmap resolution too, so a script reading the
    // resolution gets the width.
    const TerrainData* data = Self(self);
    return data != nullptr ? data->GetHeightmap().GetWidth() : 0;
}

int32_t TerrainData_get_heightmapHeight(MonoObject* self)
{
    const TerrainData* data = Self(self);
    return data != nullptr ? data->GetHeightmap().GetHeight() : 0;
}

// Out-of-range requests are clamped rather than refused: -5 becomes 0 and 40000 becomes 34816. A
// script that needs the resulting size should read the resolution back instead of relying on its
// own number.
void TerrainData_set_heightmapResolution(MonoObject* self, int32_t resolution)
{
    if (TerrainData* data = Self(self))
        data->GetHeightmap().SetResolution(std::clamp(resolution, 0, kMaximumResolution));
}

// Structs travel by address: the script passes storage for the result and WriteStruct fills it.
// When the asset is null or destroyed nothing is written, so the storage keeps what the script put
// there. The other getters with an out parameter follow the same rule.
void TerrainData_get_heightmapScale(MonoObject* self, Vector3f* out)
{
    if (const TerrainData* data = Self(self))
        WriteStruct(data->GetHeightmap().GetScale(), out);
}

void TerrainData_get_size(MonoObject* self, Vector3f* out)
{
    if (const TerrainData* data = Self(self))
        WriteStruct(data->GetHeightmap().GetSize(), out);
}

void TerrainData_set_size(MonoObject* self, const Vector3f* in)
{
    if (TerrainData* data = Self(self))
        data->GetHeightmap().SetSize(ReadStruct(in));
}

void TerrainData_get_bounds(MonoObject* self, AABB* out)
{
    if (const TerrainData* data = Self(self))
    {
        // The bounds come from patch (0, 0) at the level GetLevels() gives, so this reads what the
        // heightmap keeps for that patch and does not scan the samples.
        const Heightmap& heightmap = data->GetHeightmap();
        WriteStruct(heightmap.GetPatchBounds(0, 0, heightmap.GetLevels()), out);
    }
}

float TerrainData_get_thickness(MonoObject* self)
{
    const TerrainData* data = Self(self);
    return data != nullptr ? data->GetHeightmap().GetThickness() : 0.0f;
}

void TerrainData_set_thickness(MonoObject* self, float thickness)
{
    if (TerrainData* data = Self(self))
        data->GetHeightmap().SetThickness(thickness);
}

float TerrainData_GetHeight(MonoObject* self, int32_t x, int32_t y)
{
    const TerrainData* data = Self(self);
    return data != nullptr ? data->GetHeightmap().GetHeight(x, y) : 0.0f;
}

float TerrainData_GetInterpolatedHeight(MonoObject* self, float x, float y)
{
    const TerrainData* data = Self(self);
    return data != nullptr ? data->GetHeightmap().GetInterpolatedHeight(x, y) : 0.0f;
}

// The sign tests come before the object's: they hold on a destroyed asset.
MonoArray* TerrainData_GetHeights(MonoObject* self, int32_t xBase, int32_t yBase, int32_t width, int32_t height)
{
    // The sums are formed in 64 bits: a base of 2147483647 plus a width of 1 would wrap to a
    // negative number in 32 bits, whereas here it stays 2147483648 and is caught by the upper test
    // below.
    if (xBase < 0 || yBase < 0 || int64_t(xBase) + width < 0 || int64_t(yBase) + height < 0 || width < 0 ||
        height < 0)
    {
        Scripting::RaiseArgumentException("%s", kHeightsOutOfBounds);
        return nullptr;
    }
    const TerrainData* data = Self(self);
    if (data == nullptr)
        return nullptr;
    const Heightmap& heightmap = data->GetHeightmap();
    // The end of the range is exclusive, so a sum equal to the size is still inside. On a
    // heightmap 513 wide, a base of 500 with a width of 13 passes and a width of 14 raises. The
    // test precedes the allocation, so a refused request creates no array.
    if (int64_t(xBase) + width > heightmap.GetWidth() || int64_t(yBase) + height > heightmap.GetHeight())
    {
        Scripting::RaiseArgumentException("%s", kHeightsOutOfBounds);
        return nullptr;
    }
    // Rows come first, so the script indexes the result as [y, x]. Managed arrays store the last
    // dimension contiguously, which means the native fill has to write one row of width floats
    // after another.
    MonoArray* array = Scripting::NewArray2D(SingleClass(), uintptr_t(height), uintptr_t(width));
    // A zero width or height is a valid request and gives an empty array, not null; the heightmap
    // is then not read at all.
    if (array != nullptr && width > 0 && height > 0)
        heightmap.GetHeights(xBase, yBase, width, height,
                             reinterpret_cast<float*>(Scripting::GetArrayElementPtr(array, 0, int(sizeof(float)))));
    return array;
}

// DelayLOD is a template argument so that Internal_SetHeights (false) and
// Internal_SetHeightsDelayLOD (true) each get a function with the same script-side parameters.
template<bool DelayLOD>
void TerrainData_SetHeights(MonoObject* self, int32_t xBase, int32_t yBase, int32_t width, int32_t height,
                            MonoArray* heights)
{
    TerrainData* data = Self(self);
    if (data == nullptr)
        return;
    // Negative sizes count as 0, since otherwise -2 by -3 would look like 6 elements. The product
    // is taken in 64 bits because 65536 by 65536 would wrap to 0 in 32 bits and let any array
    // pass. The heightmap still receives the sizes exactly as the script gave them.
    const float* values = CheckedElements<float>(heights, int64_t(std::max(width, 0)) * std::max(height, 0));
    if (values == nullptr)
        return;
    data->GetHeightmap().SetHeights(xBase, yBase, width, height, values, DelayLOD);
    // The tree positions depend on the heights, so they are recalculated after the new samples are
    // in. The delayed variant skips this step, leaving the trees at their earlier positions until
    // a recalculation is asked for, for instance through RecalculateTreePositions.
    if (!DelayLOD)
        data->GetTreeDatabase().RecalculateTreePositions();
}

float TerrainData_GetSteepness(MonoObject* self, float x, float y)
{
    const TerrainData* data = Self(self);
    return data != nullptr ? data->GetHeightmap().GetSteepness(x, y) : 0.0f;
}

void TerrainData_GetInterpolatedNormal(MonoObject* self, float x, float y, Vector3f* out)
{
    if (const TerrainData* data = Self(self))
        WriteStruct(data->GetHeightmap().GetInterpolatedNormal(x, y), out);
}

int32_t TerrainData_GetAdjustedSize(MonoObject* self, int32_t size)
{
    // The adjustment is a static function of the size alone. The asset is looked up only so that a
    // null or destroyed one raises as it does in the other calls.
    return Self(self) != nullptr ? Heightmap::GetAdjustedSize(size) : 0;
}

// --- details ---------------------------------------------------------------------------------------

template<float (DetailDatabase::*Getter)() const>
float GetDetailValue(MonoObject* self)
{
    // The member function is a template argument, so each property gets its own plain function for
    // the table without a hand-written wrapper. SetDetailValue does the same for the setters.
    const TerrainData* data = Self(self);
    return data != nullptr ? (data->GetDetailDatabase().*Getter)() : 0.0f;
}

template<void (DetailDatabase::*Setter)(float)>
void SetDetailValue(MonoObject* self, float value)
{
    if (TerrainData* data = Self(self))
        (data->GetDetailDatabase().*Setter)(value);
}

void TerrainData_get_wavingGrassTint(MonoObject* self, ColorRGBAf* out)
{
    if (const TerrainData* data = Self(self))
        WriteStruct(data->GetDetailDatabase().GetWavingGrassTint(), out);
}

void TerrainData_set_wavingGrassTint(MonoObject* self, const ColorRGBAf* in)
{
    if (TerrainData* data = Self(self))
        data->GetDetailDatabase().SetWavingGrassTint(ReadStruct(in));
}

int32_t TerrainData_get_detailResolution(MonoObject* self)
{
    // Details use one resolution for both directions: the table registers this function for the
    // detail width, the detail height and the resolution.
    const TerrainData* data = Self(self);
    return data != nullptr ? data->GetDetailDatabase().GetResolution() : 0;
}

int32_t TerrainData_get_detailResolutionPerPatch(MonoObject* self)
{
    const TerrainData* data = Self(self);
    return data != nullptr ? data->GetDetailDatabase().GetPatchSamples() : 0;
}

// The first number is a count of patches, not a resolution, and each number is clamped on its own.
// A request for 20000 patches of 4 samples therefore becomes 10000 patches of 8. Zero patches is
// allowed, but the samples never fall below 8.
void TerrainData_Internal_SetDetailResolution(MonoObject* self, int32_t patchCount, int32_t samples)
{
    if (TerrainData* data = Self(self))
        data->GetDetailDatabase().SetDetailResolution(
            std::clamp(patchCount, 0, kMaximumDetailPatchCount),
            std::clamp(samples, kMinimumDetailResolutionPerPatch, kMaximumDetailResolutionPerPatch));
}

void TerrainData_ResetDirtyDetails(MonoObject* self)
{
    if (TerrainData* data = Self(self))
        data->GetDetailDatabase().ResetDirtyDetails();
}

void TerrainData_RefreshPrototypes(MonoObject* self)
{
    TerrainData* data = Self(self);
    if (data == nullptr)
        return;
    // Detail and tree prototypes both refer to game objects, and both databases are refreshed
    // together. Splat prototypes hold only textures and settings and are not touched by this call.
    data->GetDetailDatabase().RefreshPrototypes();
    data->GetTreeDatabase().RefreshPrototypes();
}

MonoArray* TerrainData_get_detailPrototypes(MonoObject* self)
{
    const TerrainData* data = Self(self);
    return data != nullptr ? PrototypeArray(GetTerrainScriptingClasses().detailPrototype,
                                            data->GetDetailDatabase().GetDetailPrototypes())
                           : nullptr;
}

void TerrainData_set_detailPrototypes(MonoObject* self, MonoArray* prototypes)
{
    TerrainData* data = Self(self);
    if (data == nullptr)
        return;
    // Fresh records: what scripts do not carry (the light-map factor) keeps
    // the native default.
    dynamic_array<DetailPrototype> records(kMemTempAlloc);
    // The whole array is converted before the database is touched, so a null element halfway
    // through leaves the existing prototypes in place.
    if (PrototypesFromArray(prototypes, records))
        data->GetDetailDatabase().SetDetailPrototypes(records.data(), int32_t(records.size()));
}

MonoArray* TerrainData_GetSupportedLayers(MonoObject* self, int32_t xBase, int32_t yBase, int32_t width,
                                          int32_t height)
{
    const TerrainData* data = Self(self);
    if (data == nullptr)
        return nullptr;
    const DetailDatabase& details = data->GetDetailDatabase();
    // First of two passes: a null buffer asks only for the number of layers, which sizes the
    // array; the second pass fills it. Both must be given the same rectangle with no change to the
    // details in between, or the count would not fit what is written.
    const int32_t count = details.GetSupportedLayers(xBase, yBase, width, height, nullptr);
    // A negative count is taken as 0, since converted to an unsigned length it would become
    // enormous. The script then gets an empty array.
    MonoArray* array = Scripting::NewArray(Int32Class(), uintptr_t(std::max(count, 0)));
    if (array != nullptr && count > 0)
        details.GetSupportedLayers(xBase, yBase, width, height,
                                   reinterpret_cast<int32_t*>(Scripting::GetArrayElementPtr(array, 0, 4)));
    return array;
}

MonoArray* TerrainData_GetDetailLayer(MonoObject* self, int32_t xBase, int32_t yBase, int32_t width,
                                      int32_t height, int32_t layer)
{
    const TerrainData* data = Self(self);
    if (data == nullptr)
        return nullptr;
    // Tested before the allocation because a negative size turned into an unsigned length would
    // ask for a huge array. Unlike GetHeights, the asset is checked first here, so a destroyed one
    // raises NullReferenceException even with bad sizes.
    if (width < 0 || height < 0)
    {
        Scripting::RaiseArgumentException("Invalid argument for GetDetailLayer");
        return nullptr;
    }
    // Indexed as [y, x] like the heights, with the values of a single layer.
    MonoArray* array = Scripting::NewArray2D(Int32Class(), uintptr_t(height), uintptr_t(width));
    if (array != nullptr && width > 0 && height > 0)
        data->GetDetailDatabase().GetLayer(xBase, yBase, width, height, layer,
                                           reinterpret_cast<int32_t*>(Scripting::GetArrayElementPtr(array, 0, 4)));
    return array;
}

void TerrainData_Internal_SetDetailLayer(MonoObject* self, int32_t xBase, int32_t yBase, int32_t width,
                                         int32_t height, int32_t layer, MonoArray* map)
{
    TerrainData* data = Self(self);
    if (data == nullptr)
        return;
    // Covers one layer only: a rectangle of 4 by 3 needs 12 integers, however many layers the
    // terrain has.
    const int32_t* values = CheckedElements<int32_t>(map, int64_t(std::max(width, 0)) * std::max(height, 0));
    if (values != nullptr)
        data->GetDetailDatabase().SetLayers(xBase, yBase, width, height, layer, values);
}

// --- trees -------------------------------------------------------------------------------------------

bool TreeLayoutUsable()
{
    // Guards the bulk copies in the treeInstances getter and setter. These move raw bytes between
    // the script array and the native list, which works only if the script struct has the same
    // size and field layout as TreeInstance.
    return GetTerrainScriptingClasses().treeInstanceUsable;
}

MonoArray* TerrainData_get_treeInstances(MonoObject* self)
{
    const TerrainData* data = Self(self);
    if (data == nullptr || !TreeLayoutUsable())
        return nullptr;
    const dynamic_array<TreeInstance>& trees = data->GetTreeDatabase().GetInstances();
    // Tree instances are a value type on the script side, so the array holds the structs
    // themselves and not references to them. That allows one memcpy for the whole list, with no
    // object per tree.
    MonoArray* array = Scripting::NewArray(GetTerrainScriptingClasses().treeInstance, trees.size());
    if (array != nullptr && !trees.empty())
        std::memcpy(Scripting::GetArrayElementPtr(array, 0, int(sizeof(TreeInstance))), trees.data(),
                    trees.size() * sizeof(TreeInstance));
    return array;
}

void TerrainData_set_treeInstances(MonoObject* self, MonoArray* trees)
{
    TerrainData* data = Self(self);
    if (data == nullptr)
        return;
    // Null is refused here, whereas the prototype setters take it as an empty list. To remove all
    // trees a script assigns an array of length 0.
    if (trees == nullptr)
    {
        Scripting::RaiseNullException();
        return;
    }
    if (!TreeLayoutUsable())
        return;
    const uintptr_t count = Scripting::GetArrayLength(trees);
    // A mutable reference to the database's own list, which is overwritten in place with no
    // temporary copy. All the tests that can refuse the call therefore have to come before this
    // point.
    dynamic_array<TreeInstance>& instances = data->GetTreeDatabase().GetInstances();
    // Leaving the elements uninitialised is fine because the copy below overwrites each one. With
    // a count of 0 the copy is skipped and the list just becomes empty.
    instances.resize_uninitialized(count);
    if (count != 0)
        std::memcpy(instances.data(), Scripting::GetArrayElementPtr(trees, 0, int(sizeof(TreeInstance))),
                    count * sizeof(TreeInstance));
    // The list was replaced through a reference, which the database has no way to notice. This
    // call tells it, and has to come after the copy so that it works on the new trees.
    data->GetTreeDatabase().UpdateTreeInstances();
}

// The tree of the index, or null with the out-of-range exception naming it.
const TreeInstance* TreeAt(const TerrainData& data, int32_t index)
{
    const dynamic_array<TreeInstance>& trees = data.GetTreeDatabase().GetInstances();
    // The negative test comes first, before the cast to an unsigned type. With three trees,
    // indices 0 to 2 are valid, and both -1 and 3 raise.
    if (index < 0 || size_t(index) >= trees.size())
    {
        Scripting::RaiseOutOfRangeException("index");
        return nullptr;
    }
    // Points into the database's list, so it holds only until that list is resized. Callers use it
    // at once.
    return &trees[size_t(index)];
}

void TerrainData_GetTreeInstance(MonoObject* self, int32_t index, TreeInstance* out)
{
    const TerrainData* data = Self(self);
    if (data == nullptr)
        return;
    // On a bad index TreeAt has already raised, so there is nothing more to do and the script's
    // struct is left unwritten.
    if (const TreeInstance* tree = TreeAt(*data, index))
        WriteStruct(*tree, out);
}

void TerrainData_SetTreeInstance(MonoObject* self, int32_t index, const TreeInstance* in)
{
    TerrainData* data = Self(self);
    if (data == nullptr)
        return;
    const TreeInstance* current = TreeAt(*data, index);
    if (current == nullptr)
        return;
    // Copied from the script's memory first, so the two tests and the store all see the same
    // values.
    const TreeInstance tree = ReadStruct(in);
    // A tree keeps its prototype and its position through this call; only its other fields can
    // change. Passing index 1 for a tree of prototype 0 raises and stores nothing. A script is
    // best served by reading the tree with GetTreeInstance, editing it and sending it back.
    if (tree.index != current->index)
    {
        Scripting::RaiseArgumentException("Cannot change the tree prototype.");
        return;
    }
    if (tree.position != current->position)
    {
        Scripting::RaiseArgumentException("Cannot change the tree position.");
        return;
    }
    data->GetTreeDatabase().SetTreeInstance(index, tree);
}

int32_t TerrainData_get_treeInstanceCount(MonoObject* self)
{
    const TerrainData* data = Self(self);
    return data != nullptr ? data->GetTreeDatabase().GetTreeCount() : 0;
}

MonoArray* TerrainData_get_treePrototypes(MonoObject* self)
{
    const TerrainData* data = Self(self);
    return data != nullptr
               ? PrototypeArray(GetTerrainScriptingClasses().treePrototype, data->GetTreeDatabase().GetPrototypes())
               : nullptr;
}

void TerrainData_set_treePrototypes(MonoObject* self, MonoArray* prototypes)
{
    TerrainData* data = Self(self);
    if (data == nullptr)
        return;
    // Temporary records that live until the function returns. The database is given a bare pointer
    // and a count, valid for the duration of the call only.
    dynamic_array<TreePrototype> records(kMemTempAlloc);
    if (PrototypesFromArray(prototypes, records))
        data->GetTreeDatabase().SetTreePrototypes(records.data(), int32_t(records.size()));
}

void TerrainData_RemoveTreePrototype(MonoObject* self, int32_t index)
{
    if (TerrainData* data = Self(self))
        data->GetTreeDatabase().RemoveTreePrototype(index);
}

void TerrainData_RecalculateTreePositions(MonoObject* self)
{
    if (TerrainData* data = Self(self))
        data->GetTreeDatabase().RecalculateTreePositions();
}

void TerrainData_RemoveDetailPrototype(MonoObject* self, int32_t index)
{
    if (TerrainData* data = Self(self))
        data->GetDetailDatabase().RemoveDetailPrototype(index);
}

bool TerrainData_NeedUpgradeScaledTreePrototypes(MonoObject* self)
{
    const TerrainData* data = Self(self);
    return data != nullptr && data->GetTreeDatabase().NeedUpgradeScaledTreePrototypes();
}

void TerrainData_UpgradeScaledTreePrototype(MonoObject* self)
{
    // Clears the upgrade flag in the tree database and does nothing else; no prototype is
    // converted here.
    if (TerrainData* data = Self(self))
        data->GetTreeDatabase().SetScaledPrototypeUpgradeFlag(false);
}

bool TerrainData_AddTree(MonoObject* self, const TreeInstance* tree)
{
    TerrainData* data = Self(self);
    // False has two sources: a null or destroyed asset, which also raises, and AddTree's own
    // answer, which is passed on without an exception from here.
    return data != nullptr && data->GetTreeDatabase().AddTree(ReadStruct(tree));
}

int32_t TerrainData_RemoveTrees(MonoObject* self, const Vector2f* position, float radius, int32_t prototypeIndex)
{
    TerrainData* data = Self(self);
    if (data == nullptr)
        return 0;
    // The position arrives by address and is split into the two floats the database takes. The
    // return value is the database's own; 0 also stands for a missing asset.
    const Vector2f at = ReadStruct(position);
    return data->GetTreeDatabase().RemoveTrees(at.x, at.y, radius, prototypeIndex);
}

// --- splat layers ------------------------------------------------------------------------------------

int32_t TerrainData_get_alphamapLayers(MonoObject* self)
{
    const TerrainData* data = Self(self);
    return data != nullptr ? data->GetSplatDatabase().GetDepth() : 0;
}

MonoArray* TerrainData_GetAlphamaps(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // As in GetHeights, these tests need no asset, so negative arguments raise ArgumentException
    // even when the terrain data is destroyed.
    if (x < 0 || y < 0 || width < 0 || height < 0)
    {
        Scripting::RaiseArgumentException("%s", kAlphamapArguments);
        return nullptr;
    }
    const TerrainData* data = Self(self);
    if (data == nullptr)
        return nullptr;
    const SplatDatabase& splats = data->GetSplatDatabase();
    // The alphamap textures are read as they are: past the resolution the
    // texture read would leave them.
    if (int64_t(x) + width > splats.GetAlphamapResolution() || int64_t(y) + height > splats.GetAlphamapResolution())
    {
        Scripting::RaiseArgumentException("%s", kAlphamapArguments);
        return nullptr;
    }
    const int32_t layers = splats.GetDepth();
    // Indexed as [y, x, layer], with the layer varying fastest in memory. A rectangle 3 wide and 2
    // high with 4 layers holds 24 floats, the first four being the weights of the first texel.
    // With no layers the result is an empty array, not null.
    MonoArray* array = Scripting::NewArray3D(SingleClass(), uintptr_t(height), uintptr_t(width), uintptr_t(layers));
    if (array != nullptr && width > 0 && height > 0 && layers > 0)
        splats.GetAlphamaps(x, y, width, height,
                            reinterpret_cast<float*>(Scripting::GetArrayElementPtr(array, 0, int(sizeof(float)))));
    return array;
}

float TerrainData_GetAlphamapResolutionInternal(MonoObject* self)
{
    // Gives the same value as get_alphamapResolution, but as a float. The return type is part of
    // the call's signature, so the two script calls cannot share one function.
    const TerrainData* data = Self(self);
    return data != nullptr ? float(data->GetSplatDatabase().GetAlphamapResolution()) : 0.0f;
}

int32_t TerrainData_get_alphamapResolution(MonoObject* self)
{
    const TerrainData* data = Self(self);
    return data != nullptr ? data->GetSplatDatabase().GetAlphamapResolution() : 0;
}

void TerrainData_set_alphamapResolution(MonoObject* self, int32_t resolution)
{
    if (TerrainData* data = Self(self))
        data->GetSplatDatabase().SetAlphamapResolution(
            std::clamp(resolution, SplatDatabase::kMinResolution, SplatDatabase::kMaxResolution));
}

int32_t TerrainData_get_baseMapResolution(MonoObject* self)
{
    const TerrainData* data = Self(self);
    return data != nullptr ? data->GetSplatDatabase().GetBaseMapResolution() : 0;
}

void TerrainData_set_baseMapResolution(MonoObject* self, int32_t resolution)
{
    // The base map is clamped to the same two constants as the alphamap, which is why the table
    // answers the limits of both from SplatDatabase.
    if (TerrainData* data = Self(self))
        data->GetSplatDatabase().SetBaseMapResolution(
            std::clamp(resolution, SplatDatabase::kMinResolution, SplatDatabase::kMaxResolution));
}

void TerrainData_Internal_SetAlphamaps(MonoObject* self, int32_t x, int32_t y, int32_t width, int32_t height,
                                       MonoArray* map)
{
    TerrainData* data = Self(self);
    if (data == nullptr)
        return;
    SplatDatabase& splats = data->GetSplatDatabase();
    // All layers are written together, so the depth is part of the count: 16 by 16 with 4 layers
    // needs 1024 floats, and an array of 1023 raises. Negative sizes count as 0, as in SetHeights.
    const int64_t count = int64_t(std::max(width, 0)) * std::max(height, 0) * splats.GetDepth();
    if (const float* values = CheckedElements<float>(map, count))
        splats.SetAlphamaps(x, y, width, height, values);
}

void TerrainData_RecalculateBasemapIfDirty(MonoObject* self)
{
    if (TerrainData* data = Self(self))
        data->GetSplatDatabase().RecalculateBasemapIfDirty();
}

void TerrainData_SetBasemapDirty(MonoObject* self, uint8_t dirty)
{
    // The flag arrives as a byte, and any value other than 0 counts as true.
    if (TerrainData* data = Self(self))
        data->GetSplatDatabase().SetBasemapDirty(dirty != 0);
}

MonoObject* TerrainData_GetAlphamapTexture(MonoObject* self, int32_t index)
{
    const TerrainData* data = Self(self);
    return data != nullptr ? Scripting::ScriptingWrapperFor(data->GetSplatDatabase().GetAlphamapTexture(index))
                           : nullptr;
}

int32_t TerrainData_get_alphamapTextureCount(MonoObject* self)
{
    // Counts textures, not layers; the number of layers comes from get_alphamapLayers.
    const TerrainData* data = Self(self);
    return data != nullptr ? data->GetSplatDatabase().GetAlphaTextureCount() : 0;
}

MonoArray* TerrainData_get_splatPrototypes(MonoObject* self)
{
    const TerrainData* data = Self(self);
    return data != nullptr ? PrototypeArray(GetTerrainScriptingClasses().splatPrototype,
                                            data->GetSplatDatabase().GetSplatPrototypes())
                           : nullptr;
}

void TerrainData_set_splatPrototypes(MonoObject* self, MonoArray* prototypes)
{
    TerrainData* data = Self(self);
    if (data == nullptr)
        return;
    dynamic_array<SplatPrototype> records(kMemTempAlloc);
    // Replaces the whole list or nothing: if the conversion fails, the database keeps its current
    // splats.
    if (PrototypesFromArray(prototypes, records))
        data->GetSplatDatabase().SetSplatPrototypes(records.data(), int32_t(records.size()));
}
} // namespace

void RegisterTerrainDataInternalCalls()
{
    using D = DetailDatabase;
    // Each string is the name of a script method and must match it exactly. Functions of many
    // signatures share this one entry type, so the compiler cannot check a function against its
    // script declaration; a changed parameter has to be changed on both sides. Entries with the
    // INTERNAL_ prefix in capitals pass a struct by address, and AddTree does so as well.
    const BindingEntry entries[] = {
        {"Internal_GetMaximumResolution", BindingFunction(&Limit<kMaximumResolution>)},
        {"Internal_GetMinimumDetailResolutionPerPatch", BindingFunction(&Limit<kMinimumDetailResolutionPerPatch>)},
        {"Internal_GetMaximumDetailResolutionPerPatch", BindingFunction(&Limit<kMaximumDetailResolutionPerPatch>)},
        {"Internal_GetMaximumDetailPatchCount", BindingFunction(&Limit<kMaximumDetailPatchCount>)},
        {"Internal_GetMinimumAlphamapResolution", BindingFunction(&Limit<SplatDatabase::kMinResolution>)},
        {"Internal_GetMaximumAlphamapResolution", BindingFunction(&Limit<SplatDatabase::kMaxResolution>)},
        {"Internal_GetMinimumBaseMapResolution", BindingFunction(&Limit<SplatDatabase::kMinResolution>)},
        {"Internal_GetMaximumBaseMapResolution", BindingFunction(&Limit<SplatDatabase::kMaxResolution>)},
        {"Internal_Create", BindingFunction(&TerrainData_Internal_Create)},
        {"HasUser", BindingFunction(&TerrainData_HasUser)},
        {"AddUser", BindingFunction(&TerrainData_AddUser)},
        {"RemoveUser", BindingFunction(&TerrainData_RemoveUser)},
        {"get_heightmapWidth", BindingFunction(&TerrainData_get_heightmapWidth)},
        {"get_heightmapHeight", BindingFunction(&TerrainData_get_heightmapHeight)},
        {"get_Internal_heightmapResolution", BindingFunction(&TerrainData_get_heightmapWidth)},
        {"set_Internal_heightmapResolution", BindingFunction(&TerrainData_set_heightmapResolution)},
        {"INTERNAL_get_heightmapScale", BindingFunction(&TerrainData_get_heightmapScale)},
        {"INTERNAL_get_size", BindingFunction(&TerrainData_get_size)},
        {"INTERNAL_set_size", BindingFunction(&TerrainData_set_size)},
        {"INTERNAL_get_bounds", BindingFunction(&TerrainData_get_bounds)},
        {"get_thickness", BindingFunction(&TerrainData_get_thickness)},
        {"set_thickness", BindingFunction(&TerrainData_set_thickness)},
        {"GetHeight", BindingFunction(&TerrainData_GetHeight)},
        {"GetInterpolatedHeight", BindingFunction(&TerrainData_GetInterpolatedHeight)},
        {"GetHeights", BindingFunction(&TerrainData_GetHeights)},
        {"Internal_SetHeights", BindingFunction(&TerrainData_SetHeights<false>)},
        {"Internal_SetHeightsDelayLOD", BindingFunction(&TerrainData_SetHeights<true>)},
        {"GetSteepness", BindingFunction(&TerrainData_GetSteepness)},
        {"INTERNAL_CALL_GetInterpolatedNormal", BindingFunction(&TerrainData_GetInterpolatedNormal)},
        {"GetAdjustedSize", BindingFunction(&TerrainData_GetAdjustedSize)},
        {"get_wavingGrassStrength", BindingFunction(&GetDetailValue<&D::GetWavingGrassStrength>)},
        {"set_wavingGrassStrength", BindingFunction(&SetDetailValue<&D::SetWavingGrassStrength>)},
        {"get_wavingGrassAmount", BindingFunction(&GetDetailValue<&D::GetWavingGrassAmount>)},
        {"set_wavingGrassAmount", BindingFunction(&SetDetailValue<&D::SetWavingGrassAmount>)},
        {"get_wavingGrassSpeed", BindingFunction(&GetDetailValue<&D::GetWavingGrassSpeed>)},
        {"set_wavingGrassSpeed", BindingFunction(&SetDetailValue<&D::SetWavingGrassSpeed>)},
        {"INTERNAL_get_wavingGrassTint", BindingFunction(&TerrainData_get_wavingGrassTint)},
        {"INTERNAL_set_wavingGrassTint", BindingFunction(&TerrainData_set_wavingGrassTint)},
        {"get_detailWidth", BindingFunction(&TerrainData_get_detailResolution)},
        {"get_detailHeight", BindingFunction(&TerrainData_get_detailResolution)},
        {"Internal_SetDetailResolution", BindingFunction(&TerrainData_Internal_SetDetailResolution)},
        {"get_detailResolution", BindingFunction(&TerrainData_get_detailResolution)},
        {"get_detailResolutionPerPatch", BindingFunction(&TerrainData_get_detailResolutionPerPatch)},
        {"ResetDirtyDetails", BindingFunction(&TerrainData_ResetDirtyDetails)},
        {"RefreshPrototypes", BindingFunction(&TerrainData_RefreshPrototypes)},
        {"get_detailPrototypes", BindingFunction(&TerrainData_get_detailPrototypes)},
        {"set_detailPrototypes", BindingFunction(&TerrainData_set_detailPrototypes)},
        {"GetSupportedLayers", BindingFunction(&TerrainData_GetSupportedLayers)},
        {"GetDetailLayer", BindingFunction(&TerrainData_GetDetailLayer)},
        {"Internal_SetDetailLayer", BindingFunction(&TerrainData_Internal_SetDetailLayer)},
        {"get_treeInstances", BindingFunction(&TerrainData_get_treeInstances)},
        {"set_treeInstances", BindingFunction(&TerrainData_set_treeInstances)},
        {"INTERNAL_CALL_GetTreeInstance", BindingFunction(&TerrainData_GetTreeInstance)},
        {"INTERNAL_CALL_SetTreeInstance", BindingFunction(&TerrainData_SetTreeInstance)},
        {"get_treeInstanceCount", BindingFunction(&TerrainData_get_treeInstanceCount)},
        {"get_treePrototypes", BindingFunction(&TerrainData_get_treePrototypes)},
        {"set_treePrototypes", BindingFunction(&TerrainData_set_treePrototypes)},
        {"RemoveTreePrototype", BindingFunction(&TerrainData_RemoveTreePrototype)},
        {"RecalculateTreePositions", BindingFunction(&TerrainData_RecalculateTreePositions)},
        {"RemoveDetailPrototype", BindingFunction(&TerrainData_RemoveDetailPrototype)},
        {"NeedUpgradeScaledTreePrototypes", BindingFunction(&TerrainData_NeedUpgradeScaledTreePrototypes)},
        {"UpgradeScaledTreePrototype", BindingFunction(&TerrainData_UpgradeScaledTreePrototype)},
        {"get_alphamapLayers", BindingFunction(&TerrainData_get_alphamapLayers)},
        {"GetAlphamaps", BindingFunction(&TerrainData_GetAlphamaps)},
        {"GetAlphamapResolutionInternal", BindingFunction(&TerrainData_GetAlphamapResolutionInternal)},
        {"get_Internal_alphamapResolution", BindingFunction(&TerrainData_get_alphamapResolution)},
        {"set_Internal_alphamapResolution", BindingFunction(&TerrainData_set_alphamapResolution)},
        {"get_Internal_baseMapResolution", BindingFunction(&TerrainData_get_baseMapResolution)},
        {"set_Internal_baseMapResolution", BindingFunction(&TerrainData_set_baseMapResolution)},
        {"Internal_SetAlphamaps", BindingFunction(&TerrainData_Internal_SetAlphamaps)},
        {"RecalculateBasemapIfDirty", BindingFunction(&TerrainData_RecalculateBasemapIfDirty)},
        {"SetBasemapDirty", BindingFunction(&TerrainData_SetBasemapDirty)},
        {"GetAlphamapTexture", BindingFunction(&TerrainData_GetAlphamapTexture)},
        {"get_alphamapTextureCount", BindingFunction(&TerrainData_get_alphamapTextureCount)},
        {"get_splatPrototypes", BindingFunction(&TerrainData_get_splatPrototypes)},
        {"set_splatPrototypes", BindingFunction(&TerrainData_set_splatPrototypes)},
        {"AddTree", BindingFunction(&TerrainData_AddTree)},
        {"INTERNAL_CALL_RemoveTrees", BindingFunction(&TerrainData_RemoveTrees)},
    };
    // Catches an entry dropped or added by accident at compile time. It checks the number only,
    // not the names, and a deliberate change to the table has to update both the number and the
    // message.
    static_assert(sizeof(entries) / sizeof(entries[0]) == 78, "the TerrainData table holds 78 calls");
    // The class is named with its namespace. The table's length is not passed separately, and the
    // array is local, so it exists only until this function returns.
    RegisterBindings("OrvexEngine.TerrainData", entries);
}
