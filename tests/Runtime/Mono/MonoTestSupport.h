#pragma once

// What the scripting suites share: the fixture assemblies (opened once in the
// suite's domain), method lookup, managed strings as std::string, a static
// probe's answer and static field access.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/ObjectModel/Object.h"
#include "Support/LogCapture.h"

namespace MonoTestSupport
{
inline MonoImage* OpenImage(const char* path)
{
    MonoAssembly* assembly = g_MonoFunctions.mono_domain_assembly_open(g_MonoFunctions.mono_domain_get(), path);
    return assembly != nullptr ? g_MonoFunctions.mono_assembly_get_image(assembly) : nullptr;
}

// The least engine assembly.
inline MonoImage* EngineImage()
{
    static MonoImage* image = OpenImage(ORVEX_ENGINE_FIXTURE_ASSEMBLY);
    return image;
}

// The game assembly; the engine one it refers to is opened first.
inline MonoImage* GameImage()
{
    static MonoImage* image = EngineImage() != nullptr ? OpenImage(ORVEX_GAME_FIXTURE_ASSEMBLY) : nullptr;
    return image;
}

// The exception probe's assembly.
inline MonoImage* ProbeImage()
{
    static MonoImage* image = OpenImage(ORVEX_EXCEPTION_PROBE_ASSEMBLY);
    return image;
}

// Null when the image, the class or the method is missing.
inline MonoMethod* FindMethod(MonoImage* image, const char* nameSpace, const char* className, const char* method,
                              int parameterCount)
{
    MonoClass* klass = image != nullptr ? g_MonoFunctions.mono_class_from_name(image, nameSpace, className) : nullptr;
    return klass != nullptr ? g_MonoFunctions.mono_class_get_method_from_name(klass, method, parameterCount) : nullptr;
}

// The text of a managed string; "<null>" for null.
inline std::string Text(MonoObject* managedString)
{
    if (managedString == nullptr)
        return "<null>";
    char* utf8 = g_MonoFunctions.mono_string_to_utf8(reinterpret_cast<MonoString*>(managedString));
    std::string text = utf8;
    g_MonoFunctions.mono_free(utf8);
    return text;
}

// The string a static probe of a fixture class answers for the arguments;
// "<missing>" (a failure) when there is no such method, and a failure when
// it throws.
inline std::string ProbeText(MonoImage* image, const char* nameSpace, const char* className, const char* method,
                             std::vector<void*> arguments)
{
    MonoMethod* found = FindMethod(image, nameSpace, className, method, static_cast<int>(arguments.size()));
    EXPECT_NE(found, nullptr) << className << "." << method;
    if (found == nullptr)
        return "<missing>";
    MonoObject* exception = nullptr;
    MonoObject* result = g_MonoFunctions.mono_runtime_invoke(found, nullptr, arguments.data(), &exception);
    EXPECT_EQ(exception, nullptr) << className << "." << method;
    return Text(result);
}

// The captured messages without the stack lines the log appends.
inline std::vector<std::string> Messages(const LogCapture& log)
{
    std::vector<std::string> messages;
    for (const std::string& text : log.Get())
        messages.push_back(text.substr(0, text.find('\n')));
    return messages;
}

// A script manager in its slot that has loaded nothing (the suite's
// assemblies are opened directly); the caller destroys it.
inline MonoManager* MakeMonoManager()
{
    return static_cast<MonoManager*>(
        Object::Produce(&MonoManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
}

// The value of a static field; `missing` when the class has no such field.
template<class T>
T GetStatic(MonoClass* klass, const char* name, T missing = T{})
{
    MonoClassField* field = g_MonoFunctions.mono_class_get_field_from_name(klass, name);
    if (field == nullptr)
        return missing;
    T value = missing;
    g_MonoFunctions.mono_field_static_get_value(
        g_MonoFunctions.mono_class_vtable(g_MonoFunctions.mono_domain_get(), klass), field, &value);
    return value;
}

// A reference field takes the object itself, a value field its address.
inline void SetStatic(MonoClass* klass, const char* name, void* value)
{
    if (MonoClassField* field = g_MonoFunctions.mono_class_get_field_from_name(klass, name))
        g_MonoFunctions.mono_field_static_set_value(
            g_MonoFunctions.mono_class_vtable(g_MonoFunctions.mono_domain_get(), klass), field, value);
}
} // namespace MonoTestSupport
