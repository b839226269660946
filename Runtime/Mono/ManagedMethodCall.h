#pragma once

// A prepared call of a managed method, filled on the caller's stack: the
// method, the target of an instance method, up to twelve typed arguments in
// parameter order and the instance id of the engine object the call concerns.
// An exception escaping from the method never unwinds native frames: Invoke
// hands it back and, unless logging was switched off, logs it as an exception
// entry with that context.
//
// Threading: on a thread attached to the scripting domain; nothing is shared.

#include <cstdint>

#include "Runtime/Mono/ScriptingApi.h"

typedef struct _MonoArray MonoArray;
typedef struct _MonoMethod MonoMethod;
typedef struct _MonoObject MonoObject;
typedef struct _MonoString MonoString;

class ScriptingArguments
{
public:
    enum
    {
        kMaxArguments = 12,
    };
    // What each argument holds; only kArgumentObject is inspected again.
    enum ArgumentKind
    {
        kArgumentBool = 0,
        kArgumentInt = 1,
        kArgumentFloat = 2,
        kArgumentString = 4,
        kArgumentObject = 5,
        kArgumentStruct = 6,
        kArgumentArray = 7,
        kArgumentEnum = 8,
        kArgumentValue64 = 9,
        kArgumentIntPtr = 10,
        kArgumentOutReference = 12,
    };

    ScriptingArguments();
    // The block's value arguments point into the block itself: a copy points
    // into the copy.
    ScriptingArguments(const ScriptingArguments& other);
    ScriptingArguments& operator=(const ScriptingArguments& other);

    // Each appends one argument; false, with an error logged and nothing
    // added, when the call already has kMaxArguments.
    bool AddBool(bool value);
    bool AddInt(int32_t value);
    bool AddFloat(float value);
    // A new managed string of the UTF-8 text (null gives the empty string).
    bool AddString(const char* text);
    bool AddManagedString(MonoString* text);
    // The reference itself; may be null.
    bool AddObject(MonoObject* object);
    // The caller's value-type data, laid out as the managed struct.
    bool AddStruct(void* data);
    bool AddArray(MonoArray* array);
    bool AddEnum(int32_t value);
    // An 8-byte value (Int64, DateTime, TimeSpan) as its low and high words.
    bool AddValue64(uint32_t low, uint32_t high);
    // A System.IntPtr passed by value.
    bool AddIntPtr(void* pointer);
    // The caller's variable that receives a managed reference (out or ref).
    bool AddOutReference(void* variable);

    int32_t GetCount() const { return m_Count; }
    int32_t GetKind(int32_t index) const { return m_Kinds[index]; }
    void* GetArgument(int32_t index) const { return m_Pointers[index]; }
    // The parameter list the runtime receives; null without arguments.
    void** GetArgumentPointers() { return m_Count > 0 ? m_Pointers : nullptr; }

protected:
    // Drops the arguments past `count`.
    void SetCount(int32_t count) { m_Count = count; }

private:
    union ValueSlot
    {
        uint8_t boolValue;
        int32_t intValue;
        float floatValue;
        uint64_t value64;
        void* pointer;
    };

    // The next argument's slot, or null (error logged) when the block is full.
    ValueSlot* Append(int32_t kind, void* reference);
    void PointValuesAtOwnSlots();

    ValueSlot m_Values[kMaxArguments];
    void* m_Pointers[kMaxArguments];
    int32_t m_Kinds[kMaxArguments];
    int32_t m_Count;
};

class ManagedMethodCall : public ScriptingArguments
{
public:
    // A call of the method without a target (a static method, or a target set
    // afterwards). Logging on, context 0.
    explicit ManagedMethodCall(const ScriptingMethod& method);
    // The method on the given object.
    static ManagedMethodCall ScriptingInvocationOnClass(MonoObject* target, const ScriptingMethod& method);
    // The method of that name (any parameter count, bases included) of the
    // object's class, on the object.
    static ManagedMethodCall ForMethodName(MonoObject* object, const char* methodName);
    // A static method found by assembly file name, namespace and class; a
    // missing class or method leaves the call without a method.
    static ManagedMethodCall ForStaticMethod(const char* assembly, const char* nameSpace, const char* className,
                                             const char* methodName);

    void SetTarget(MonoObject* target) { m_Target = target; }
    // Used as the target when the target is null.
    void SetAlternateTarget(MonoObject* target) { m_AlternateTarget = target; }
    // The instance id of the engine object the call concerns; 0 for none.
    void SetContext(int32_t instanceId) { m_Context = instanceId; }
    void SetLogException(bool log) { m_LogException = log; }
    const ScriptingMethod& GetMethod() const { return m_Method; }
    int32_t GetContext() const { return m_Context; }

    // Runs the method: its result (null for a void method, a boxed object for
    // a value type), or null with the exception stored when one escaped.
    // `exception` may be null when the caller does not want it.
    MonoObject* Invoke(MonoObject** exception);
    // The returned boolean or integer; false or 0 after an exception.
    bool InvokeBool(MonoObject** exception);
    int32_t InvokeInt(MonoObject** exception);
    MonoObject* InvokeObject(MonoObject** exception) { return Invoke(exception); }
    // Validate, then Invoke; null and nothing run when the call is not valid.
    MonoObject* InvokeChecked(MonoObject** exception = nullptr);

    // Whether the arguments fit the method: the parameter count, and every
    // object argument derives from its parameter's class (null is accepted).
    bool CheckArguments(MonoMethod* method) const;
    // Drops the arguments the method has no parameters for; the method's
    // parameter count.
    int32_t TrimArguments();
    // False, with an error of the call's context logged, for a call without a
    // method, an instance method without a target or a static method with
    // one; false silently when CheckArguments fails.
    bool Validate() const;

private:
    MonoObject* EffectiveTarget() const { return m_Target != nullptr ? m_Target : m_AlternateTarget; }

    ScriptingMethod m_Method;
    MonoObject* m_Target = nullptr;
    MonoObject* m_AlternateTarget = nullptr;
    int32_t m_Context = 0;
    bool m_LogException = true;
};
