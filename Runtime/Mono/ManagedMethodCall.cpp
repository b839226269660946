/*
 * Packs typed arguments into a fixed block and runs a managed method with them through the
 * runtime's invoke entry. The Add methods go through Append, which records a kind, a value slot
 * and a pointer; Invoke hands the pointer array straight to the runtime. The typed invokers build
 * on Invoke and unbox its result, while InvokeChecked first compares the call with the method's
 * signature. A failed method lookup still gives a usable call object, whose Invoke runs nothing
 * and returns null.
 */
#include "Runtime/Mono/ManagedMethodCall.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingClasses.h"

namespace
{
// Kinds whose pointer entry is the address of the argument's value slot.
bool IsValueKind(int32_t kind)
{
    // Append and PointValuesAtOwnSlots both rely on this list. A by-value kind left out of it
    // would get the reference passed to Append as its pointer, which is null for values.
    switch (kind)
    {
    case ScriptingArguments::kArgumentBool:
    case ScriptingArguments::kArgumentInt:
    case ScriptingArguments::kArgumentFloat:
    case ScriptingArguments::kArgumentEnum:
    case ScriptingArguments::kArgumentValue64:
    case ScriptingArguments::kArgumentIntPtr:
        return true;
    default:
        return false;
    }
}
} // namespace

// Slots and kinds stay unset until Append writes them, so readers must keep their index below
// GetCount().
ScriptingArguments::ScriptingArguments() : m_Pointers(), m_Count(0) {}

ScriptingArguments::ScriptingArguments(const ScriptingArguments& other)
{
    *this = other;
}

ScriptingArguments& ScriptingArguments::operator=(const ScriptingArguments& other)
{
    std::memcpy(m_Values, other.m_Values, sizeof(m_Values));
    std::memcpy(m_Pointers, other.m_Pointers, sizeof(m_Pointers));
    std::memcpy(m_Kinds, other.m_Kinds, sizeof(m_Kinds));
    m_Count = other.m_Count;
    // Has to come last, since it reads the copied kinds and count. Until then the by-value
    // pointers still lead into `other`; objects, strings and other references keep the copied
    // pointer.
    PointValuesAtOwnSlots();
    return *this;
}

void ScriptingArguments::PointValuesAtOwnSlots()
{
    for (int32_t i = 0; i < m_Count; ++i)
    {
        if (IsValueKind(m_Kinds[i]))
            m_Pointers[i] = &m_Values[i];
    }
}

ScriptingArguments::ValueSlot* ScriptingArguments::Append(int32_t kind, void* reference)
{
    // A full block is refused before anything is written, so the arguments already added stay as
    // they were.
    if (m_Count >= kMaxArguments)
    {
        ORVEX_ERROR("A managed method call takes at most %d arguments", int(kMaxArguments));
        return nullptr;
    }
    ValueSlot* slot = &m_Values[m_Count];
    // Clears all eight bytes, because the smaller kinds write fewer: AddBool fills one and AddInt
    // four.
    slot->value64 = 0;
    m_Kinds[m_Count] = kind;
    // mono_runtime_invoke wants the address of the data for a value type and the object itself for
    // a reference type. The slot's address is taken now and its content is filled in by the caller
    // of Append.
    m_Pointers[m_Count] = IsValueKind(kind) ? static_cast<void*>(slot) : reference;
    ++m_Count;
    return slot;
}

bool ScriptingArguments::AddBool(bool value)
{
    ValueSlot* slot = Append(kArgumentBool, nullptr);
    if (slot != nullptr)
        slot->boolValue = value ? 1 : 0;
    return slot != nullptr;
}

bool ScriptingArguments::AddInt(int32_t value)
{
    ValueSlot* slot = Append(kArgumentInt, nullptr);
    if (slot != nullptr)
        slot->intValue = value;
    return slot != nullptr;
}

bool ScriptingArguments::AddFloat(float value)
{
    ValueSlot* slot = Append(kArgumentFloat, nullptr);
    if (slot != nullptr)
        slot->floatValue = value;
    return slot != nullptr;
}

bool ScriptingArguments::AddString(const char* text)
{
    // Tested before the string is made, so a full block costs no managed allocation. Append is
    // still called for its error message, and its null makes the result false.
    if (m_Count >= kMaxArguments)
        return Append(kArgumentString, nullptr) != nullptr;
    return Append(kArgumentString, Scripting::NewStringUTF8(text)) != nullptr;
}

bool ScriptingArguments::AddManagedString(MonoString* text)
{
    return Append(kArgumentString, text) != nullptr;
}

bool ScriptingArguments::AddObject(MonoObject* object)
{
    return Append(kArgumentObject, object) != nullptr;
}

bool ScriptingArguments::AddStruct(void* data)
{
    // Only the address is kept, so the caller's data must stay alive and in place until Invoke has
    // returned.
    return Append(kArgumentStruct, data) != nullptr;
}

bool ScriptingArguments::AddArray(MonoArray* array)
{
    return Append(kArgumentArray, array) != nullptr;
}

bool ScriptingArguments::AddEnum(int32_t value)
{
    ValueSlot* slot = Append(kArgumentEnum, nullptr);
    if (slot != nullptr)
        slot->intValue = value;
    return slot != nullptr;
}

bool ScriptingArguments::AddValue64(uint32_t low, uint32_t high)
{
    ValueSlot* slot = Append(kArgumentValue64, nullptr);
    // The high word is widened before the shift, as a 32-bit value cannot be shifted by 32. Low 2
    // and high 1 give 0x0000000100000002.
    if (slot != nullptr)
        slot->value64 = uint64_t(low) | (uint64_t(high) << 32);
    return slot != nullptr;
}

bool ScriptingArguments::AddIntPtr(void* pointer)
{
    ValueSlot* slot = Append(kArgumentIntPtr, nullptr);
    if (slot != nullptr)
        slot->pointer = pointer;
    return slot != nullptr;
}

bool ScriptingArguments::AddOutReference(void* variable)
{
    return Append(kArgumentOutReference, variable) != nullptr;
}

ManagedMethodCall::ManagedMethodCall(const ScriptingMethod& method) : m_Method(method) {}

ManagedMethodCall ManagedMethodCall::ScriptingInvocationOnClass(MonoObject* target, const ScriptingMethod& method)
{
    ManagedMethodCall call(method);
    call.m_Target = target;
    return call;
}

ManagedMethodCall ManagedMethodCall::ForMethodName(MonoObject* object, const char* methodName)
{
    // A null object leaves the method empty: Invoke then returns null quietly, while Validate
    // reports it.
    ScriptingMethod method;
    if (object != nullptr)
        method = Scripting::FindClassMethod(g_MonoFunctions.mono_object_get_class(object), methodName);
    return ScriptingInvocationOnClass(object, method);
}

ManagedMethodCall ManagedMethodCall::ForStaticMethod(const char* assembly, const char* nameSpace, const char* className,
                                                     const char* methodName)
{
    MonoClass* klass = Scripting::FindClassByAssemblyName(assembly, nameSpace, className);
    return ManagedMethodCall(klass != nullptr ? Scripting::FindClassMethod(klass, methodName) : ScriptingMethod());
}

MonoObject* ManagedMethodCall::Invoke(MonoObject** exception)
{
    // Cleared up front, so the caller reads no stale exception even when there is no method to
    // run.
    if (exception != nullptr)
        *exception = nullptr;
    if (!m_Method)
        return nullptr;
    // A local variable receives the exception even if the caller passed null, because
    // mono_runtime_invoke without a place to store it would let the exception propagate through
    // native code.
    MonoObject* thrown = nullptr;
    MonoObject* result =
        g_MonoFunctions.mono_runtime_invoke(m_Method.method, EffectiveTarget(), GetArgumentPointers(), &thrown);
    if (thrown == nullptr)
        return result;
    if (m_LogException)
        Scripting::LogException(thrown, m_Context, nullptr);
    if (exception != nullptr)
        *exception = thrown;
    return nullptr;
}

bool ManagedMethodCall::InvokeBool(MonoObject** exception)
{
    MonoObject* thrown = nullptr;
    MonoObject* result = Invoke(&thrown);
    if (exception != nullptr)
        *exception = thrown;
    // A void method or a call without a method gives a null result, which cannot be unboxed and
    // reads as false.
    if (thrown != nullptr || result == nullptr)
        return false;
    return *static_cast<const uint8_t*>(g_MonoFunctions.mono_object_unbox(result)) != 0;
}

int32_t ManagedMethodCall::InvokeInt(MonoObject** exception)
{
    MonoObject* thrown = nullptr;
    MonoObject* result = Invoke(&thrown);
    if (exception != nullptr)
        *exception = thrown;
    if (thrown != nullptr || result == nullptr)
        return 0;
    int32_t value = 0;
    // The four bytes are copied from the box without conversion, so the method has to return a
    // 32-bit integer or an enum of that size.
    std::memcpy(&value, g_MonoFunctions.mono_object_unbox(result), sizeof(value));
    return value;
}

MonoObject* ManagedMethodCall::InvokeChecked(MonoObject** exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    if (!Validate())
        return nullptr;
    MonoObject* local = nullptr;
    return Invoke(exception != nullptr ? exception : &local);
}

bool ManagedMethodCall::CheckArguments(MonoMethod* method) const
{
    MonoMethodSignature* signature = method != nullptr ? g_MonoFunctions.mono_method_signature(method) : nullptr;
    if (signature == nullptr || int32_t(g_MonoFunctions.mono_signature_get_param_count(signature)) != GetCount())
        return false;
    void* iterator = nullptr;
    for (int32_t i = 0; i < GetCount(); ++i)
    {
        // Fetched before any argument is skipped, because the iterator must advance once per
        // argument to keep both lists in step.
        MonoType* parameter = g_MonoFunctions.mono_signature_get_params(signature, &iterator);
        // Other kinds are not compared with their parameter: an int passed for a float parameter
        // gets through.
        if (GetKind(i) != kArgumentObject || GetArgument(i) == nullptr || parameter == nullptr)
            continue;
        MonoClass* argumentClass = g_MonoFunctions.mono_object_get_class(static_cast<MonoObject*>(GetArgument(i)));
        MonoClass* parameterClass = g_MonoFunctions.mono_class_from_mono_type(parameter);
        if (parameterClass == nullptr || !g_MonoFunctions.mono_class_is_subclass_of(argumentClass, parameterClass, 0))
            return false;
    }
    return true;
}

int32_t ManagedMethodCall::TrimArguments()
{
    // Without a method the count is 0 and all arguments go. Three arguments for a one-parameter
    // method shrink to one; too few arguments are left alone, and CheckArguments still rejects
    // them.
    const int32_t parameters = m_Method ? Scripting::GetMethodParamCount(m_Method.method) : 0;
    if (parameters < GetCount())
        SetCount(parameters);
    return parameters;
}

bool ManagedMethodCall::Validate() const
{
    if (!m_Method)
    {
        ORVEX_REPORT(kLogModeError, m_Context, "Failed to call function because it was null");
        return false;
    }
    if (!CheckArguments(m_Method.method))
        return false;
    MonoMethodSignature* signature = g_MonoFunctions.mono_method_signature(m_Method.method);
    const bool isInstance = signature != nullptr && g_MonoFunctions.mono_signature_is_instance(signature) != 0;
    const char* name = Scripting::GetMethodName(m_Method.method);
    if (isInstance && EffectiveTarget() == nullptr)
    {
        ORVEX_REPORT(kLogModeError, m_Context, "Failed to call instance function %s because the no object was provided",
                     name);
        return false;
    }
    // The alternate target counts as well, so a static method is refused even when only that one
    // is set.
    if (!isInstance && EffectiveTarget() != nullptr)
    {
        ORVEX_REPORT(kLogModeError, m_Context, "Failed to call static function %s because an object was provided",
                     name);
        return false;
    }
    return true;
}
