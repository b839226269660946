#pragma once

// The asset that names one script class by assembly file name, namespace and
// class name. Resolving it (awake after load, the loading thread's awake,
// Rebuild) looks the class up through the MonoManager's loaded assemblies and
// takes the class's shared MonoScriptCache: a missing or unusable class still
// gets a cache, whose script type is the error code. The script holds one
// cache reference from its first resolve until it is destroyed or resolved
// again (the old one is released first).
//
// Stored (version 4, after the NamedObject fields; the text asset's fields
// are not part of it): "m_ExecutionOrder", "m_PropertiesHash",
// "m_ClassName", "m_Namespace", "m_AssemblyName" (each string padded to 4
// bytes) and "m_IsEditorScript". Data of version 1 and older names the
// assembly by an identifier ("m_AssemblyIdentifier" where present):
// "Orvex Engine Special" becomes "OrvexEngine.dll" in namespace
// "OrvexEngine", "Orvex Editor Special" "OrvexEditor.dll" in "OrvexEditor",
// any other X "Assembly - X.dll".
//
// The list lookups walk a script list (the MonoManager's) in order, skip ids
// that neither live nor load, and answer the first match or null.
//
// Threading: main thread; the loading-thread awake runs on the loading
// thread.
//
// Persistent id 115.

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/ObjectModel/PPtr.h"

typedef struct _MonoClass MonoClass;
struct MonoScriptCache;

class MonoScript : public TextAsset
{
public:
    DECLARE_OBJECT_SERIALIZE()

    MonoScript(MemoryLabel label, ObjectCreationMode mode) : TextAsset(label, mode) {}

    ORVEX_DECLARE_CLASS(MonoScript, TextAsset)

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void AwakeAfterLoadOnLoadingThread() override;

    // Fills the names from a loaded class, empties the text and enters the
    // script into the MonoManager's list.
    void Init(MonoClass* klass);
    // A new run-time script for a class that no asset names: label
    // BaseObject, reset, Init, awoken with mode 4 (which resolves it).
    static MonoScript* CreateForClass(MonoClass* klass);
    // Resolves the class and replaces the cache.
    void Rebuild();

    MonoClass* GetClass() const;
    // The cache's script type; -1 without a cache.
    int32_t GetScriptType() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }

    // The stored names of the class it stands for.
    void SetScriptNames(const char* className, const char* nameSpace, const char* assemblyName);
    const CoreString& GetScriptClassName() const override { return m_ClassName; }
    // "Namespace.Class", or the class name without a namespace.
    CoreString GetScriptFullClassName() const;
    const CoreString& GetNamespace() const { return m_Namespace; }
    const CoreString& GetAssemblyName() const { return m_AssemblyName; }
    int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int32_t order) { m_ExecutionOrder = order; }
    const Hash128& GetPropertiesHash() const { return m_PropertiesHash; }
    void SetPropertiesHash(const Hash128& hash) { m_PropertiesHash = hash; }
    bool IsEditorScript() const { return m_IsEditorScript; }

    typedef dynamic_array<PPtr<MonoScript>> ScriptList;
    static MonoScript* FindByClassName(const ScriptList& scripts, const char* name);
    static MonoScript* FindByNamespaceAndName(const ScriptList& scripts, const char* name, const char* nameSpace);
    // Split at the last '.' into namespace and class name, when there is one.
    static MonoScript* FindByFullName(const ScriptList& scripts, const char* name);
    static MonoScript* FindByClass(const ScriptList& scripts, MonoClass* klass);

private:
    // The file name of an old assembly identifier (stored version 1 and older).
    void ConvertOldAssemblyIdentifier();
    void ReleaseScriptCache();

    int32_t m_ExecutionOrder = 0;
    Hash128 m_PropertiesHash;
    MonoScriptCache* m_ScriptCache = nullptr;
    CoreString m_ClassName;
    CoreString m_Namespace;
    CoreString m_AssemblyName;
    bool m_IsEditorScript = false;
};
