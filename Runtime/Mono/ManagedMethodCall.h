#pragma once

// A prepared call of a managed method: the arguments are appended in order,
// then Invoke runs the method. An exception escaping from the method is
// handed back to the caller; a call prepared with exception logging also
// logs it (with no context object).
//
// Threading: main thread, on a thread attached to the scripting domain.

#include <cstdint>

typedef struct _MonoMethod MonoMethod;
typedef struct _MonoObject MonoObject;

class ScriptingArguments
{
public:
    enum
    {
        kMaxArguments = 8,
    };

    // Each appends one argument; false, with an error logged, when the call
    // already has kMaxArguments.
    bool AddObject(MonoObject* object);
    // A new managed string of the UTF-8 text (null stays a null string).
    bool AddString(const char* text);
    bool AddBool(uint8_t value);

    int32_t GetCount() const { return m_Count; }
    void** GetArguments() { return m_Count > 0 ? m_Arguments : nullptr; }

private:
    bool HasRoom();

    void* m_Arguments[kMaxArguments] = {};
    // Booleans (one byte in managed code) are passed by address; they live
    // here.
    uint8_t m_Bools[kMaxArguments] = {};
    int32_t m_Count = 0;
};

class ManagedMethodCall
{
public:
    // `target` is the object of an instance method, null for a static one.
    ManagedMethodCall(MonoMethod* method, MonoObject* target, bool logException);

    ScriptingArguments& Arguments() { return m_Arguments; }
    // The method's result; null without a method or when an exception
    // escaped, which is then stored in `exception` when given.
    MonoObject* Invoke(MonoObject** exception = nullptr);

private:
    MonoMethod* m_Method;
    MonoObject* m_Target;
    bool m_LogException;
    ScriptingArguments m_Arguments;
};
