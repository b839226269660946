// The internal calls of OrvexEngine.ProceduralMaterial and
// OrvexEngine.ProceduralTexture (the procedural core group): the inputs by
// name (UTF-8 of the managed string; name, then label), caching, rebuilds,
// presets, load-time generation, readability, freezing, the descriptions of
// every input, the generated textures and their pixels, and the procedural
// system's processor usage. A null or destroyed material or texture raises
// NullReferenceException; setters and actions on a frozen material raise the
// frozen InvalidOperationException naming their call. Main thread.

#include <algorithm>
#include <vector>

#include "Bindings/BindingHelpers.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceSystem.h"
#include "Runtime/Procedural/VisibleIf.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
using Bindings::GetRef;
using Bindings::StringArgument;

// Resolves the managed wrapper to its native material. When this answers null the exception is
// already raised, so a caller only has to leave; whatever value it then returns is filler, not a
// result.
ProceduralMaterial* Material(MonoObject* self)
{
    return GetRef<ProceduralMaterial>(self);
}

// A material that may take the call: not null and, for `operation`, not
// frozen (the frozen check raises).
ProceduralMaterial* Unfrozen(MonoObject* self, const char* operation)
{
    // The null test must come first: it keeps ErrorIfFrozen from being called on a null material.
    // Both failures look the same to the caller, which just stops, as the exception has been
    // raised either way.
    ProceduralMaterial* material = Material(self);
    if (material == nullptr || material->ErrorIfFrozen(operation))
        return nullptr;
    return material;
}

bool HasProceduralProperty(MonoObject* self, MonoString* name)
{
    const ProceduralMaterial* material = Material(self);
    // The temporary StringArgument lives until the end of the full expression, so its c_str()
    // pointer holds for the whole call and no longer. The material has to copy the name if it
    // wants to keep it. The && also skips the conversion when there is no material. The other
    // calls by name follow the same pattern.
    return material != nullptr && material->HasProceduralProperty(StringArgument(name).c_str());
}

bool IsPropertyVisible(MonoObject* self, MonoString* name)
{
    const ProceduralMaterial* material = Material(self);
    // The visibility test is a free function over the material, not a method of it. Scripts know
    // this call as IsProceduralPropertyVisible, the name given in kEntries.
    return material != nullptr && IsProceduralPropertyVisible(*material, StringArgument(name).c_str());
}

bool GetProceduralBoolean(MonoObject* self, MonoString* name)
{
    const ProceduralMaterial* material = Material(self);
    return material != nullptr && material->GetProceduralBoolean(StringArgument(name).c_str());
}

void SetProceduralBoolean(MonoObject* self, MonoString* name, bool value)
{
    // No frozen test is made at this level; the call goes straight to the material. Of the setters
    // here, only SetCacheSize and SetAnimationUpdateRate go through Unfrozen.
    if (ProceduralMaterial* material = Material(self))
        material->SetProceduralBoolean(StringArgument(name).c_str(), value);
}

float GetProceduralFloat(MonoObject* self, MonoString* name)
{
    const ProceduralMaterial* material = Material(self);
    return material != nullptr ? material->GetProceduralFloat(StringArgument(name).c_str()) : 0.0f;
}

void SetProceduralFloat(MonoObject* self, MonoString* name, float value)
{
    if (ProceduralMaterial* material = Material(self))
        material->SetProceduralFloat(StringArgument(name).c_str(), value);
}

// Serves both the vector and the color getter in kEntries, since either one is four floats written
// through out. With no material, out keeps whatever the caller had in it.
void GetProceduralVector(MonoObject* self, MonoString* name, float* out)
{
    const ProceduralMaterial* material = Material(self);
    if (material == nullptr)
        return;
    // Starts at zero, so a lookup that writes nothing gives (0, 0, 0, 0) instead of stack
    // leftovers.
    float value[4] = {0, 0, 0, 0};
    material->GetProceduralVector(StringArgument(name).c_str(), value);
    // sizeof is taken of the local array, giving 16 bytes for four floats; sizeof(out) would give
    // only the size of a pointer.
    std::memcpy(out, value, sizeof(value));
}

void SetProceduralVector(MonoObject* self, MonoString* name, const float* value)
{
    if (ProceduralMaterial* material = Material(self))
    {
        // The managed value arrives as a bare pointer that must cover four floats. The material is
        // handed this local copy, not the caller's memory.
        float v[4];
        std::memcpy(v, value, sizeof(v));
        material->SetProceduralVector(StringArgument(name).c_str(), v);
    }
}

// Takes the same four floats as SetProceduralVector but needs its own function, because the
// material has a separate color setter. The getters have no such split and share one function.
void SetProceduralColor(MonoObject* self, MonoString* name, const float* value)
{
    if (ProceduralMaterial* material = Material(self))
    {
        float v[4];
        std::memcpy(v, value, sizeof(v));
        material->SetProceduralColor(StringArgument(name).c_str(), v);
    }
}

int32_t GetProceduralEnum(MonoObject* self, MonoString* name)
{
    const ProceduralMaterial* material = Material(self);
    // The filler is -1, not 0, so it cannot be mistaken for the first option's index.
    return material != nullptr ? material->GetProceduralEnum(StringArgument(name).c_str()) : -1;
}

void SetProceduralEnum(MonoObject* self, MonoString* name, int32_t index)
{
    if (ProceduralMaterial* material = Material(self))
        material->SetProceduralEnum(StringArgument(name).c_str(), index);
}

MonoObject* GetProceduralTexture(MonoObject* self, MonoString* name)
{
    const ProceduralMaterial* material = Material(self);
    if (material == nullptr)
        return nullptr;
    Object* texture = material->GetProceduralTexture(StringArgument(name).c_str());
    // A missing texture answers null directly, so a wrapper is only asked for when there is a
    // native object behind it.
    return texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr;
}

void SetProceduralTexture(MonoObject* self, MonoString* name, MonoObject* texture)
{
    ProceduralMaterial* material = Material(self);
    if (material == nullptr)
        return;
    // A null managed texture is passed on as a null native pointer, so it reaches the material's
    // setter instead of being refused here.
    Object* native = texture != nullptr ? static_cast<Object*>(Bindings::GetNativePointer(texture)) : nullptr;
    material->SetProceduralTexture(StringArgument(name).c_str(), native);
}

bool IsProceduralPropertyCached(MonoObject* self, MonoString* name)
{
    const ProceduralMaterial* material = Material(self);
    return material != nullptr && material->IsProceduralPropertyCached(StringArgument(name).c_str());
}

void CacheProceduralProperty(MonoObject* self, MonoString* name, bool value)
{
    if (ProceduralMaterial* material = Material(self))
        material->CacheProceduralProperty(StringArgument(name).c_str(), value);
}

void ClearCache(MonoObject* self)
{
    if (ProceduralMaterial* material = Material(self))
        material->ClearCache();
}

int32_t GetCacheSize(MonoObject* self)
{
    const ProceduralMaterial* material = Material(self);
    return material != nullptr ? material->GetCacheSize() : 4;
}

void SetCacheSize(MonoObject* self, int32_t size)
{
    // The string is the call name that the frozen exception reports. The size is set on the linked
    // data, not on the material itself, so a material without linked data ignores the call and
    // raises nothing.
    if (ProceduralMaterial* material = Unfrozen(self, "cacheSize"))
        if (SubstanceLinkedData* linked = material->GetData().linked)
            linked->SetCacheSize(size);
}

int32_t GetAnimationUpdateRate(MonoObject* self)
{
    const ProceduralMaterial* material = Material(self);
    return material != nullptr ? material->GetAnimationUpdateRate() : 0;
}

void SetAnimationUpdateRate(MonoObject* self, int32_t rate)
{
    if (ProceduralMaterial* material = Unfrozen(self, "animationUpdateRate"))
        material->SetAnimationUpdateRate(rate);
}

void RebuildTextures(MonoObject* self)
{
    if (ProceduralMaterial* material = Material(self))
        material->RebuildTextures();
}

void RebuildTexturesImmediately(MonoObject* self)
{
    if (ProceduralMaterial* material = Material(self))
        material->RebuildTexturesImmediately();
}

bool GetIsProcessing(MonoObject* self)
{
    const ProceduralMaterial* material = Material(self);
    return material != nullptr && material->IsProcessing();
}

bool GetIsCachedDataAvailable(MonoObject* self)
{
    const ProceduralMaterial* material = Material(self);
    return material != nullptr && material->GetData().IsCacheComplete();
}

bool GetIsLoadTimeGenerated(MonoObject* self)
{
    const ProceduralMaterial* material = Material(self);
    return material != nullptr && material->IsLoadTimeGenerated();
}

void SetIsLoadTimeGenerated(MonoObject* self, bool generated)
{
    if (ProceduralMaterial* material = Material(self))
        material->SetLoadTimeGenerated(generated);
}

int32_t GetLoadingBehavior(MonoObject* self)
{
    const ProceduralMaterial* material = Material(self);
    return material != nullptr ? material->GetLoadingBehavior() : 0;
}

MonoString* GetPreset(MonoObject* self)
{
    const ProceduralMaterial* material = Material(self);
    return material != nullptr ? Bindings::NewString(material->GetPreset()) : nullptr;
}

void SetPreset(MonoObject* self, MonoString* text)
{
    if (ProceduralMaterial* material = Material(self))
    {
        // A named local, unlike the temporaries used for property names, because data() and size()
        // are both read from it and must describe the same converted text.
        const StringArgument preset(text);
        material->SetPreset(preset.Get().data(), preset.Get().size());
    }
}

MonoObject* GetGeneratedTexture(MonoObject* self, MonoString* name)
{
    const ProceduralMaterial* material = Material(self);
    if (material == nullptr)
        return nullptr;
    ProceduralTexture* texture = material->GetGeneratedTexture(StringArgument(name).c_str());
    return texture != nullptr ? Scripting::ScriptingWrapperFor(texture) : nullptr;
}

MonoArray* GetGeneratedTextures(MonoObject* self)
{
    const ProceduralMaterial* material = Material(self);
    if (material == nullptr)
        return nullptr;
    const std::vector<ProceduralTexture*> textures = material->GetGeneratedTextures();
    // Sized by the full list, null entries included, so positions in the managed array match the
    // native list. With three textures of which the second is null, the script gets three elements
    // and the middle one stays null.
    MonoArray* array = Scripting::NewArray(Scripting::FindEngineClass("Texture"), textures.size());
    // Testing the array in the loop condition means a failed allocation runs no turn and falls
    // through to return null.
    for (size_t i = 0; array != nullptr && i < textures.size(); ++i)
        if (textures[i] != nullptr)
            Scripting::SetArrayElementObject(array, i, Scripting::ScriptingWrapperFor(textures[i]));
    return array;
}

bool GetIsReadable(MonoObject* self)
{
    const ProceduralMaterial* material = Material(self);
    return material != nullptr && material->IsReadable();
}

void SetIsReadable(MonoObject* self, bool readable)
{
    if (ProceduralMaterial* material = Material(self))
        material->SetReadable(readable);
}

void FreezeAndReleaseSourceData(MonoObject* self)
{
    if (ProceduralMaterial* material = Material(self))
        material->FreezeAndReleaseSourceData();
}

bool GetIsFrozen(MonoObject* self)
{
    const ProceduralMaterial* material = Material(self);
    return material != nullptr && material->IsFrozen();
}

// Copies the texts into a temporary dynamic_array, the container handed to NewStringArray. An
// empty vector passes on an empty list, not null.
MonoArray* NewLabelArray(const std::vector<CoreString>& texts)
{
    dynamic_array<CoreString> list(kMemTempAlloc);
    for (const CoreString& text : texts)
        list.push_back(text);
    return Bindings::NewStringArray(list);
}

// One managed ProceduralPropertyDescription per input, in input order.
MonoArray* GetProceduralPropertyDescriptions(MonoObject* self)
{
    const ProceduralMaterial* material = Material(self);
    if (material == nullptr)
        return nullptr;
    MonoClass* klass = Scripting::FindEngineClass("ProceduralPropertyDescription");
    if (klass == nullptr)
        return nullptr;
    const std::vector<ProceduralPropertyDescription> descriptions = material->GetProceduralPropertyDescriptions();
    MonoArray* array = Scripting::NewArray(klass, descriptions.size());
    // Looks up where a managed field lies within the object, with -1 for a field the class does
    // not have. The results are signed 64-bit so that -1 stays distinct from a real offset.
    auto offset = [klass](const char* name) -> int64_t {
        MonoClassField* field = Scripting::GetClassField(klass, name);
        return field != nullptr ? int64_t(Scripting::GetFieldOffset(field)) : -1;
    };
    // Looked up once, before the loop, since the offsets are the same for each record of the
    // class. The strings must match the field names of the managed class exactly.
    const int64_t name = offset("name"), label = offset("label"), group = offset("group"), type = offset("type"),
                  hasRange = offset("hasRange"), minimum = offset("minimum"), maximum = offset("maximum"),
                  step = offset("step"), enumOptions = offset("enumOptions"),
                  componentLabels = offset("componentLabels");
    // One missing field is enough to give up filling: writing at offset -1 would land just before
    // the object. The script then gets an array of the right length whose elements are all null.
    for (int64_t at : {name, label, group, type, hasRange, minimum, maximum, step, enumOptions, componentLabels})
        if (at < 0)
            return array;
    for (size_t i = 0; array != nullptr && i < descriptions.size(); ++i)
    {
        MonoObject* record = Scripting::NewObject(klass);
        // A failed allocation ends the fill early. Records stored so far remain, and the elements
        // from i on stay null.
        if (record == nullptr)
            return array;
        // The offsets count from the start of the object, so they are added to the record's own
        // address.
        uint8_t* base = reinterpret_cast<uint8_t*>(record);
        const ProceduralPropertyDescription& d = descriptions[i];
        // References go through StoreManagedReference instead of a plain copy, so that the garbage
        // collector learns of the store. Use this for strings and arrays, and memcpy only for
        // plain numbers.
        auto store = [base](int64_t at, void* value) {
            Scripting::StoreManagedReference(reinterpret_cast<MonoObject**>(base + at),
                                             static_cast<MonoObject*>(value));
        };
        store(name, Bindings::NewString(d.name));
        store(label, Bindings::NewString(d.label));
        store(group, Bindings::NewString(d.group));
        // Copies four bytes, so the managed field has to be a 32-bit value such as an int-based
        // enum. The floats below are copied the same way and need 32-bit fields too.
        std::memcpy(base + type, &d.type, sizeof(int32_t));
        // A managed bool field takes one byte; writing more would spill into whatever field
        // follows it.
        base[hasRange] = d.hasRange ? 1 : 0;
        std::memcpy(base + minimum, &d.minimum, sizeof(float));
        std::memcpy(base + maximum, &d.maximum, sizeof(float));
        std::memcpy(base + step, &d.step, sizeof(float));
        // Each input gets its own array, also when it has no options or labels, as NewLabelArray
        // is called without a test for empty.
        store(enumOptions, NewLabelArray(d.enumOptions));
        store(componentLabels, NewLabelArray(d.componentLabels));
        // Stored last, once the fields are filled, so an element is either null or a complete
        // record.
        Scripting::SetArrayElementObject(array, i, record);
    }
    return array;
}

bool GetIsSupported()
{
    // Answers without looking at a material or at the procedural system, so it holds even when
    // GetSubstanceSystem gives null.
    return true;
}

void StopRebuilds()
{
    // Takes no material: it acts on the one system that GetSubstanceSystem returns. Without a
    // system it does nothing and raises nothing, as do the processor usage calls below.
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->StopRebuilds();
}

int32_t GetSubstanceProcessorUsage()
{
    const SubstanceSystem* system = GetSubstanceSystem();
    // Without a system the answer is 0, which a script cannot tell from a system whose usage is 0.
    return system != nullptr ? system->GetProcessorUsage() : 0;
}

void SetSubstanceProcessorUsage(int32_t usage)
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->SetProcessorUsage(usage);
}

// ---------------------------------------------------------------------------
// ProceduralTexture

int32_t GetProceduralOutputType(MonoObject* self)
{
    ProceduralTexture* texture = GetRef<ProceduralTexture>(self);
    return texture != nullptr ? texture->GetOutputRecord().type : 0;
}

bool GetHasAlpha(MonoObject* self)
{
    ProceduralTexture* texture = GetRef<ProceduralTexture>(self);
    if (texture == nullptr)
        return false;
    // The output record, not the texture's pixel format, decides this. Values 0 and 1 answer true;
    // a value of 2 or -1, for example, answers false.
    const int32_t source = texture->GetOutputRecord().alphaSource;
    return source == 0 || source == 1;
}

bool TextureHasBeenGenerated(MonoObject* self)
{
    const ProceduralTexture* texture = GetRef<ProceduralTexture>(self);
    return texture != nullptr && texture->HasBeenGenerated();
}

MonoObject* GetProceduralMaterial(MonoObject* self)
{
    const ProceduralTexture* texture = GetRef<ProceduralTexture>(self);
    if (texture == nullptr)
        return nullptr;
    // A texture may have no material, and the script then gets null with no exception, unlike a
    // call on a null texture.
    ProceduralMaterial* material = texture->GetProceduralMaterial();
    return material != nullptr ? Scripting::ScriptingWrapperFor(material) : nullptr;
}

int32_t GetTextureFormat(MonoObject* self)
{
    const ProceduralTexture* texture = GetRef<ProceduralTexture>(self);
    return texture != nullptr ? texture->GetScriptFormat() : 0;
}

MonoArray* TextureGetPixels32(MonoObject* self)
{
    const ProceduralTexture* texture = GetRef<ProceduralTexture>(self);
    if (texture == nullptr)
        return nullptr;
    // Each side is raised to at least 1, so a texture whose data is 0 by 0 yields an array of one
    // element rather than an empty one.
    const int32_t width = std::max(1, texture->GetDataWidth());
    const int32_t height = std::max(1, texture->GetDataHeight());
    // Both sides are widened before the multiplication, so the product is not computed in 32-bit
    // int on a 64-bit build. A 256 by 128 texture gives 32768 elements.
    const uintptr_t count = uintptr_t(width) * uintptr_t(height);
    MonoArray* out = Scripting::NewArray(Scripting::FindEngineClass("Color32"), count);
    // The pixels are written straight into the managed array, with no buffer in between. The 4 is
    // the size of one Color32 element, and the last argument is the room in bytes: 32768 elements
    // make 131072.
    if (out != nullptr && count != 0)
        texture->GetPixels32(reinterpret_cast<uint8_t*>(Scripting::GetArrayElementPtr(out, 0, 4)), count * 4);
    return out;
}

// One row of the tables below: the full managed name of a call and the native function behind it.
struct Entry
{
    const char* name;
    // The type is erased here, so the compiler cannot compare a function with its managed
    // declaration. Parameters and return type must be kept in step by hand on both sides.
    const void* function;
};

// Adjacent string literals join at compile time, so ORVEX_PM("ClearCache", ClearCache) gives the
// name "OrvexEngine.ProceduralMaterial::ClearCache". NAME must therefore be a literal, not a
// variable.
#define ORVEX_PM(NAME, FUNCTION) {"OrvexEngine.ProceduralMaterial::" NAME, reinterpret_cast<const void*>(&FUNCTION)}
#define ORVEX_PT(NAME, FUNCTION) {"OrvexEngine.ProceduralTexture::" NAME, reinterpret_cast<const void*>(&FUNCTION)}
// Property accessors are listed under their get_ and set_ names. The INTERNAL_CALL_ rows are those
// whose vector or color travels through a pointer. The color getter row points at
// GetProceduralVector on purpose, as the four floats are read the same way.
const Entry kEntries[] = {
    ORVEX_PM("HasProceduralProperty", HasProceduralProperty),
    ORVEX_PM("IsProceduralPropertyVisible", IsPropertyVisible),
    ORVEX_PM("GetProceduralBoolean", GetProceduralBoolean),
    ORVEX_PM("SetProceduralBoolean", SetProceduralBoolean),
    ORVEX_PM("GetProceduralFloat", GetProceduralFloat),
    ORVEX_PM("SetProceduralFloat", SetProceduralFloat),
    ORVEX_PM("INTERNAL_CALL_GetProceduralVector", GetProceduralVector),
    ORVEX_PM("INTERNAL_CALL_SetProceduralVector", SetProceduralVector),
    ORVEX_PM("INTERNAL_CALL_GetProceduralColor", GetProceduralVector),
    ORVEX_PM("INTERNAL_CALL_SetProceduralColor", SetProceduralColor),
    ORVEX_PM("GetProceduralEnum", GetProceduralEnum),
    ORVEX_PM("SetProceduralEnum", SetProceduralEnum),
    ORVEX_PM("GetProceduralTexture", GetProceduralTexture),
    ORVEX_PM("SetProceduralTexture", SetProceduralTexture),
    ORVEX_PM("IsProceduralPropertyCached", IsProceduralPropertyCached),
    ORVEX_PM("CacheProceduralProperty", CacheProceduralProperty),
    ORVEX_PM("ClearCache", ClearCache),
    ORVEX_PM("get_cacheSize", GetCacheSize),
    ORVEX_PM("set_cacheSize", SetCacheSize),
    ORVEX_PM("get_animationUpdateRate", GetAnimationUpdateRate),
    ORVEX_PM("set_animationUpdateRate", SetAnimationUpdateRate),
    ORVEX_PM("RebuildTextures", RebuildTextures),
    ORVEX_PM("RebuildTexturesImmediately", RebuildTexturesImmediately),
    ORVEX_PM("get_isProcessing", GetIsProcessing),
    ORVEX_PM("get_isCachedDataAvailable", GetIsCachedDataAvailable),
    ORVEX_PM("get_isLoadTimeGenerated", GetIsLoadTimeGenerated),
    ORVEX_PM("set_isLoadTimeGenerated", SetIsLoadTimeGenerated),
    ORVEX_PM("get_loadingBehavior", GetLoadingBehavior),
    ORVEX_PM("get_preset", GetPreset),
    ORVEX_PM("set_preset", SetPreset),
    ORVEX_PM("GetGeneratedTexture", GetGeneratedTexture),
    ORVEX_PM("GetGeneratedTextures", GetGeneratedTextures),
    ORVEX_PM("get_isReadable", GetIsReadable),
    ORVEX_PM("set_isReadable", SetIsReadable),
    ORVEX_PM("FreezeAndReleaseSourceData", FreezeAndReleaseSourceData),
    ORVEX_PM("get_isFrozen", GetIsFrozen),
    ORVEX_PM("GetProceduralPropertyDescriptions", GetProceduralPropertyDescriptions),
    ORVEX_PM("get_isSupported", GetIsSupported),
    ORVEX_PM("StopRebuilds", StopRebuilds),
    ORVEX_PM("get_substanceProcessorUsage", GetSubstanceProcessorUsage),
    ORVEX_PM("set_substanceProcessorUsage", SetSubstanceProcessorUsage),
};
const Entry kTextureEntries[] = {
    ORVEX_PT("GetProceduralOutputType", GetProceduralOutputType),
    ORVEX_PT("get_hasAlpha", GetHasAlpha),
    ORVEX_PT("HasBeenGenerated", TextureHasBeenGenerated),
    ORVEX_PT("GetProceduralMaterial", GetProceduralMaterial),
    ORVEX_PT("get_format", GetTextureFormat),
    ORVEX_PT("GetPixels32", TextureGetPixels32),
};
#undef ORVEX_PM
#undef ORVEX_PT
// Splits a table of pairs into the two parallel arrays that InternalCallTable takes. Count is
// deduced from the array argument, so adding a row to a table needs no other change here.
template<size_t Count>
void RegisterEntries(const Entry (&entries)[Count])
{
    // One slot more than there are rows, for the closing null. The six rows of kTextureEntries
    // give seven slots, with the null in slot 6.
    const char* names[Count + 1];
    const void* functions[Count + 1];
    for (size_t i = 0; i < Count; ++i)
    {
        names[i] = entries[i].name;
        functions[i] = entries[i].function;
    }
    // The null ends the list, since the table is handed over as bare pointers with no count. Both
    // arrays are closed at the same index to stay parallel.
    names[Count] = nullptr;
    functions[Count] = nullptr;
    // The two arrays are locals, so the pointers in the table are good only until this function
    // returns. The names and functions they point to are static and outlive it.
    RegisterInternalCallTable(InternalCallTable{names, functions});
}

void RegisterProceduralMaterialBindings()
{
    RegisterEntries(kEntries);
}

void RegisterProceduralTextureBindings()
{
    RegisterEntries(kTextureEntries);
}

// Constructed during static initialization. This registration and the next use the same
// kCallsProceduralMaterial value and differ in their function and their string, so each class
// registers its own table.
const CoreInternalCallRegistration s_ProceduralMaterial(kCallsProceduralMaterial, RegisterProceduralMaterialBindings,
                                                        "ProceduralMaterial");
const CoreInternalCallRegistration s_ProceduralTexture(kCallsProceduralMaterial, RegisterProceduralTextureBindings,
                                                       "ProceduralTexture");
} // namespace
