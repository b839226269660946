/*
 * Answers attribute questions about a script class by calling static managed helper methods
 * through one shared query. The query turns the class into its System.Type, invokes the named
 * helper and hands back the raw managed result, or null on failure. Each public function then
 * converts that result to native form: a class list, a single class or a number.
 */
#include "Runtime/Mono/ManagedAttributeManager.h"

#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingClasses.h"

namespace
{
// The static query of AttributeHelperEngine with the class's System.Type;
// its result (null without the helper, for a null class or after an
// exception, which is logged).
MonoObject* Query(const char* method, MonoClass* klass)
{
    const CoreScriptingClasses& classes = GetCoreScriptingClasses();
    if (klass == nullptr || classes.engineImage == nullptr)
        return nullptr;
    // Class and method are looked up by name on every call, and nothing is kept between calls; the
    // 1 asks for the overload with a single parameter.
    MonoClass* helper =
        g_MonoFunctions.mono_class_from_name(classes.engineImage, "OrvexEngine", "AttributeHelperEngine");
    MonoMethod* found =
        helper != nullptr ? g_MonoFunctions.mono_class_get_method_from_name(helper, method, 1) : nullptr;
    if (found == nullptr)
        return nullptr;
    MonoObject* type = reinterpret_cast<MonoObject*>(g_MonoFunctions.mono_type_get_object(
        g_MonoFunctions.mono_domain_get(), g_MonoFunctions.mono_class_get_type(klass)));
    ManagedMethodCall call(Scripting::MakeMethod(found));
    call.AddObject(type);
    MonoObject* exception = nullptr;
    MonoObject* result = call.Invoke(&exception);
    return exception == nullptr ? result : nullptr;
}
} // namespace

void ManagedAttributeManager::GetRequiredComponents(MonoClass* klass, dynamic_array<MonoClass*>& out)
{
    MonoArray* types = reinterpret_cast<MonoArray*>(Query("GetRequiredComponents", klass));
    // Elements that yield no class are skipped; what the caller already had in the list stays.
    for (uintptr_t i = 0; i < Scripting::GetArrayLength(types); ++i)
        if (MonoClass* required = Scripting::ClassFromSystemType(Scripting::GetArrayElementObject(types, i)))
            out.push_back(required);
}

MonoClass* ManagedAttributeManager::GetParentTypeDisallowingMultipleInclusion(MonoClass* klass)
{
    return Scripting::ClassFromSystemType(Query("GetParentTypeDisallowingMultipleInclusion", klass));
}

int32_t ManagedAttributeManager::GetDefaultExecutionOrderFor(MonoClass* klass)
{
    MonoObject* order = Query("GetDefaultExecutionOrderFor", klass);
    // The result is a boxed int, so the number is read out of the managed object here. An explicit
    // order of 0 looks the same as none.
    return order != nullptr ? *static_cast<int32_t*>(g_MonoFunctions.mono_object_unbox(order)) : 0;
}
