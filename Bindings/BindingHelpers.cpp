/*
 * Carries values between managed objects and native code for the binding functions: native
 * pointers out of wrappers, strings and string arrays in both directions, and raw value copies
 * into existing arrays. Pointer lookups go through GetNativePointer, and the raising variant adds
 * the exception. A separate check compares managed struct sizes with the native records, which raw
 * copying depends on.
 */
#include "Bindings/BindingHelpers.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/StringFormatting.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Mono/ScriptingWrappers.h"

void* Bindings::GetNativePointer(MonoObject* self)
{
    return Scripting::GetCachedNativePointer(self);
}

void* Bindings::GetNativePointerOrRaise(MonoObject* self, const char* message)
{
    void* native = GetNativePointer(self);
    if (native != nullptr)
        return native;
    // The message is passed as an argument to "%s", so a percent sign in it is printed rather than
    // read as a format.
    if (message != nullptr)
        Scripting::RaiseNullExceptionFormatted("%s", message);
    else
        Scripting::RaiseNullException();
    // Raising returns here, so callers must still test for null.
    return nullptr;
}

MonoString* Bindings::NewString(const CoreString& text)
{
    return Scripting::NewStringWithLength(text.c_str(), uint32_t(text.size()));
}

MonoArray* Bindings::NewStringArray(const dynamic_array<CoreString>& texts)
{
    MonoArray* array = Scripting::NewArray(g_MonoFunctions.mono_get_string_class(), texts.size());
    if (array == nullptr)
        return nullptr;
    for (size_t i = 0; i < texts.size(); ++i)
        Scripting::SetArrayElementObject(array, i, reinterpret_cast<MonoObject*>(NewString(texts[i])));
    return array;
}

void Bindings::ScriptingStringArrayToVector(MonoArray* array, dynamic_array<CoreString>& out)
{
    // Earlier contents of out are dropped, so its indices match the array's.
    out.clear();
    const uintptr_t length = Scripting::GetArrayLength(array);
    for (uintptr_t i = 0; i < length; ++i)
        out.push_back(
            Scripting::StringToUTF8(reinterpret_cast<MonoString*>(Scripting::GetArrayElementObject(array, i))));
}

uintptr_t Bindings::CopyValuesToManagedArray(MonoArray* array, const void* elements, uintptr_t count)
{
    // Elements must be exactly 16 bytes. With 5 values and an array of 3, 48 bytes are copied and
    // 5 is returned.
    constexpr int kElementSize = 16;
    const uintptr_t length = Scripting::GetArrayLength(array);
    const uintptr_t copied = length < count ? length : count;
    if (copied != 0)
        std::memcpy(Scripting::GetArrayElementPtr(array, 0, kElementSize), elements, size_t(copied) * kElementSize);
    return count;
}

void Bindings::CheckManagedLayouts(const char* nameSpace, const ManagedLayout* layouts, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        const ManagedLayout& layout = layouts[i];
        MonoClass* klass = Scripting::FindClass("OrvexEngine.dll", nameSpace, layout.name);
        if (klass == nullptr)
            continue;
        // The instance size includes the object header, which the native record lacks. A mismatch
        // is only logged, and the loop goes on.
        const int32_t managed = Scripting::GetClassInstanceSize(klass) - int32_t(kMonoObjectHeaderSize);
        if (managed != layout.size)
            ORVEX_REPORT_TEXT(
                kLogModeError, 0,
                FormatString("The managed %s is %d bytes, the native record %d", layout.name, managed, layout.size)
                    .c_str());
    }
}
