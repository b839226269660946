/*
 * Keeps a script asset's stored names tied to the live managed class they stand for. Names come in
 * through Transfer, Init or SetScriptNames; Rebuild then turns them into a class and swaps the
 * held MonoScriptCache, and GetClass and GetScriptType read only that cache. Changed names
 * therefore have no effect on the class until the next Rebuild. The awake overrides decide which
 * thread runs Rebuild, so that a script awoken on the loading thread is not resolved a second
 * time. The list searches share one helper that resolves each reference as it goes.
 */
#include "Runtime/Mono/MonoScript.h"

#include <cstring>

#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"

ORVEX_IMPLEMENT_CLASS(MonoScript, 115)
IMPLEMENT_OBJECT_SERIALIZE(MonoScript)

namespace
{
// The awake of an object the loading thread has already awoken.
constexpr int32_t kAwakeModeLoadedOnLoadingThread = 2;
// Shares no bit with the loading-thread mode (4 & 2 is 0), so an awake with this value does
// resolve the class.
constexpr int32_t kAwakeModeScriptCreated = 4;

// Only '/' separates folders here; "/data/Managed/Game.dll" gives "Game.dll", a path without a
// slash comes back whole, and one ending in a slash gives an empty string. The result points into
// the argument.
const char* LastPathComponent(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}
} // namespace

template<class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    // The text asset's own fields are not part of a script.
    NamedObject::Transfer(transfer);
    transfer.SetVersion(4);
    const TransferMetaFlags meta = TransferMetaFlags(0x10);
    transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", meta);
    transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", meta);
    transfer.Transfer(m_ClassName, "m_ClassName", meta);
    transfer.Transfer(m_Namespace, "m_Namespace", meta);
    transfer.Transfer(m_AssemblyName, "m_AssemblyName", meta);
    transfer.Transfer(m_IsEditorScript, "m_IsEditorScript", kMetaHideInEditor);
    // Data of version 1 and older names the assembly by an identifier.
    if constexpr (TransferFunction::IsMatchingReader())
    {
        // Runs after the current fields are read, because the conversion overwrites m_AssemblyName
        // and, for the two special identifiers, m_Namespace; read later, the stored fields would
        // undo it.
        if (transfer.IsOldVersion(1))
        {
            transfer.Transfer(m_AssemblyName, "m_AssemblyIdentifier");
            ConvertOldAssemblyIdentifier();
        }
    }
}

// Must run once per load of old data: it does not recognise its own result, so "CSharp" becomes
// "Assembly - CSharp.dll" and a second pass would wrap that name again.
void MonoScript::ConvertOldAssemblyIdentifier()
{
    if (m_AssemblyName == "Orvex Engine Special")
    {
        m_AssemblyName = "OrvexEngine.dll";
        m_Namespace = "OrvexEngine";
    }
    else if (m_AssemblyName == "Orvex Editor Special")
    {
        m_AssemblyName = "OrvexEditor.dll";
        m_Namespace = "OrvexEditor";
    }
    else
    {
        CoreString converted("Assembly - ");
        converted += m_AssemblyName;
        converted += ".dll";
        m_AssemblyName = converted;
    }
}

void MonoScript::CleanupBeforeDestroy()
{
    // The reference is given back while this object is still whole, before the base class starts
    // its own clean-up.
    ReleaseScriptCache();
    Super::CleanupBeforeDestroy();
}

void MonoScript::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Mode 2 has the bit set and skips the resolve, since AwakeAfterLoadOnLoadingThread already
    // did it; mode 4 or 0 resolves here.
    if ((awakeMode & kAwakeModeLoadedOnLoadingThread) == 0)
        Rebuild();
}

void MonoScript::AwakeAfterLoadOnLoadingThread()
{
    Super::AwakeAfterLoadOnLoadingThread();
    Rebuild();
}

void MonoScript::ReleaseScriptCache()
{
    MonoScriptCache::ReleaseHeld(m_ScriptCache);
}

void MonoScript::Rebuild()
{
    // The loading thread resolves scripts too: it joins the root domain.
    if (g_MonoFunctions.mono_get_root_domain != nullptr && g_MonoFunctions.mono_get_root_domain() != nullptr)
        ScopedThreadAttach attach(g_MonoFunctions.mono_get_root_domain());
    // Stays null when nothing can be looked up, and the null is still passed to Acquire. With a
    // manager the lookup is left to it; without one, a class name and a root domain are both
    // needed. The two lookups take their name arguments in opposite orders.
    MonoClass* klass = nullptr;
    if (const MonoManager* manager = GetMonoManagerPtr())
        klass = manager->FindClassInAssembly(m_ClassName.c_str(), m_Namespace.c_str(), m_AssemblyName.c_str());
    else if (!m_ClassName.empty() && g_MonoFunctions.mono_get_root_domain != nullptr &&
             g_MonoFunctions.mono_get_root_domain() != nullptr)
        klass = Scripting::FindClassByAssemblyName(m_AssemblyName.c_str(), m_Namespace.c_str(), m_ClassName.c_str());
    // The old reference goes first, so when this script was the last holder the cache is built
    // afresh even for the same class.
    ReleaseScriptCache();
    m_ScriptCache = MonoScriptCache::Acquire(klass, m_IsEditorScript, this, m_ExecutionOrder);
}

// A null class leaves all three names empty. The execution order is not touched, and no cache is
// taken here: the caller still has to awake or rebuild the script.
void MonoScript::Init(MonoClass* klass)
{
    const MonoFunctionTable& mono = g_MonoFunctions;
    m_ClassName = klass != nullptr ? mono.mono_class_get_name(klass) : "";
    m_Namespace = klass != nullptr ? mono.mono_class_get_namespace(klass) : "";
    const char* file = klass != nullptr ? mono.mono_image_get_filename(mono.mono_class_get_image(klass)) : nullptr;
    // The image's file name may carry a folder, while lookups go by the bare assembly file name.
    m_AssemblyName = file != nullptr ? LastPathComponent(file) : "";
    SetName(m_ClassName.c_str());
    SetScriptText(CoreString(), true);
    m_IsEditorScript = false;
    m_PropertiesHash = Hash128();
    if (MonoManager* manager = GetMonoManagerPtr())
        manager->AddScript(*this);
}

MonoScript* MonoScript::CreateForClass(MonoClass* klass)
{
    MonoScript* script = static_cast<MonoScript*>(
        Object::Produce(&MonoScript::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (script == nullptr)
        return nullptr;
    // The order matters: Reset comes before Init so that it cannot wipe the names, and the awake
    // comes last because Rebuild looks the class up by those names.
    script->Reset();
    script->Init(klass);
    script->AwakeAfterLoad(kAwakeModeScriptCreated);
    return script;
}

MonoClass* MonoScript::GetClass() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->scriptClass : nullptr;
}

int32_t MonoScript::GetScriptType() const
{
    return m_ScriptCache != nullptr ? m_ScriptCache->scriptType : kScriptTypeNotBuilt;
}

void MonoScript::SetScriptNames(const char* className, const char* nameSpace, const char* assemblyName)
{
    m_ClassName = className;
    m_Namespace = nameSpace;
    m_AssemblyName = assemblyName;
}

CoreString MonoScript::GetScriptFullClassName() const
{
    if (m_Namespace.empty())
        return m_ClassName;
    CoreString name = m_Namespace;
    name += ".";
    name += m_ClassName;
    return name;
}

namespace
{
// Returns at the first match, so list order decides between duplicates. Id 0 is an empty reference
// and is passed over without trying to resolve it.
template<class Matches>
MonoScript* FindFirst(const MonoScript::ScriptList& scripts, Matches matches)
{
    for (const PPtr<MonoScript>& reference : scripts)
    {
        if (reference.GetInstanceID() == 0)
            continue;
        MonoScript* script = reference.Resolve();
        if (script != nullptr && matches(*script))
            return script;
    }
    return nullptr;
}
} // namespace

MonoScript* MonoScript::FindByClassName(const ScriptList& scripts, const char* name)
{
    return FindFirst(scripts, [name](const MonoScript& script) { return script.m_ClassName == name; });
}

MonoScript* MonoScript::FindByNamespaceAndName(const ScriptList& scripts, const char* name, const char* nameSpace)
{
    return FindFirst(scripts, [name, nameSpace](const MonoScript& script)
                     { return script.m_ClassName == name && script.m_Namespace == nameSpace; });
}

// "Game.UI.Panel" is searched as "Panel" in "Game.UI". A name without a dot goes by class name
// alone and so matches in whatever namespace comes first.
MonoScript* MonoScript::FindByFullName(const ScriptList& scripts, const char* name)
{
    const char* dot = std::strrchr(name, '.');
    if (dot == nullptr)
        return FindByClassName(scripts, name);
    const CoreString nameSpace(name, CoreString::size_type(dot - name));
    return FindByNamespaceAndName(scripts, dot + 1, nameSpace.c_str());
}

// Compares resolved classes, not names, so a script that has not been resolved counts as having a
// null class.
MonoScript* MonoScript::FindByClass(const ScriptList& scripts, MonoClass* klass)
{
    return FindFirst(scripts, [klass](const MonoScript& script) { return script.GetClass() == klass; });
}
