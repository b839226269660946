// The internal calls of OrvexEngine.TextAsset and OrvexEngine.
// PropertyNameUtils (their core groups): an asset's stored text as a string
// or as its bytes (zero bytes included), and a property name's id.
//
// Threading: main thread.

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/TextAsset.h"

namespace
{
MonoString* GetText(MonoObject* self)
{
    TextAsset* asset = Bindings::GetRef<TextAsset>(self);
    return asset != nullptr ? Bindings::NewString(asset->GetText()) : nullptr;
}

MonoArray* GetBytes(MonoObject* self)
{
    TextAsset* asset = Bindings::GetRef<TextAsset>(self);
    if (asset == nullptr)
        return nullptr;
    const CoreString& text = asset->GetText();
    return Bindings::NewValueArray(Scripting::FindCorlibClass("Byte", "System"),
                                   reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

const char* const kTextAssetNames[] = {
    "OrvexEngine.TextAsset::get_text",
    "OrvexEngine.TextAsset::get_bytes",
    nullptr,
};
const void* const kTextAssetFunctions[] = {
    reinterpret_cast<const void*>(&GetText),
    reinterpret_cast<const void*>(&GetBytes),
    nullptr,
};
static_assert(sizeof(kTextAssetNames) == sizeof(kTextAssetFunctions), "one function per name");

// The id is the CRC-32 of the name's UTF-8 bytes; 0 for null.
void PropertyNameFromString(MonoString* name, int32_t* result)
{
    const uint32_t id =
        name != nullptr
            ? ScriptingStringCRC32(reinterpret_cast<const uint16_t*>(g_MonoFunctions.mono_string_chars(name)),
                                   static_cast<size_t>(g_MonoFunctions.mono_string_length(name)))
            : 0;
    *result = static_cast<int32_t>(id);
}

const char* const kPropertyNameNames[] = {
    "OrvexEngine.PropertyNameUtils::PropertyNameFromString_Injected",
    nullptr,
};
const void* const kPropertyNameFunctions[] = {
    reinterpret_cast<const void*>(&PropertyNameFromString),
    nullptr,
};

void RegisterTextAssetBindings()
{
    RegisterInternalCallTable(InternalCallTable{kTextAssetNames, kTextAssetFunctions});
}

void RegisterPropertyNameBindings()
{
    RegisterInternalCallTable(InternalCallTable{kPropertyNameNames, kPropertyNameFunctions});
}

const CoreInternalCallRegistration s_TextAsset(kCallsTextAsset, RegisterTextAssetBindings);
const CoreInternalCallRegistration s_PropertyNameUtils(kCallsPropertyNameUtils, RegisterPropertyNameBindings);
} // namespace
