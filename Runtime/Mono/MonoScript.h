#pragma once

// The engine object that stands for one script class: named after the class
// and holding the managed class itself (not serialized). Stored (version 4,
// after the NamedObject fields): "m_ExecutionOrder", "m_PropertiesHash",
// "m_ClassName", "m_Namespace", "m_AssemblyName" (each string padded to 4
// bytes) and "m_IsEditorScript"; data of version 1 and older names the
// assembly by an identifier that the converting read turns into a file name.
//
// Threading: main thread only.
//
// Persistent id 115.

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

typedef struct _MonoClass MonoClass;

class MonoScript : public NamedObject
{
public:
    DECLARE_OBJECT_SERIALIZE()

    MonoScript(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    ORVEX_DECLARE_CLASS(MonoScript, NamedObject)

    // Takes the class and its name.
    void Init(MonoClass* klass);
    MonoClass* GetClass() const { return m_Class; }

    // The stored names of the class it stands for.
    void SetScriptNames(const char* className, const char* nameSpace, const char* assemblyName);
    const CoreString& GetScriptClassName() const { return m_ClassName; }
    const CoreString& GetNamespace() const { return m_Namespace; }
    const CoreString& GetAssemblyName() const { return m_AssemblyName; }
    int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int32_t order) { m_ExecutionOrder = order; }
    const Hash128& GetPropertiesHash() const { return m_PropertiesHash; }
    void SetPropertiesHash(const Hash128& hash) { m_PropertiesHash = hash; }
    bool IsEditorScript() const { return m_IsEditorScript; }

private:
    // The file name of an old assembly identifier (stored version 1 and older).
    void ConvertOldAssemblyIdentifier();

    MonoClass* m_Class = nullptr;
    int32_t m_ExecutionOrder = 0;
    Hash128 m_PropertiesHash;
    CoreString m_ClassName;
    CoreString m_Namespace;
    CoreString m_AssemblyName;
    bool m_IsEditorScript = false;
};
