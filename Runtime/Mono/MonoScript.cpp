#include "Runtime/Mono/MonoScript.h"

#include "Runtime/Mono/MonoFunctionTable.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"

ORVEX_IMPLEMENT_CLASS(MonoScript, 115)
IMPLEMENT_OBJECT_SERIALIZE(MonoScript)

void MonoScript::Init(MonoClass* klass)
{
    m_Class = klass;
    SetName(klass != nullptr ? g_MonoFunctions.mono_class_get_name(klass) : "");
}

void MonoScript::SetScriptNames(const char* className, const char* nameSpace, const char* assemblyName)
{
    m_ClassName = className;
    m_Namespace = nameSpace;
    m_AssemblyName = assemblyName;
}

template<class TransferFunction>
void MonoScript::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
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
        if (transfer.IsOldVersion(1))
        {
            transfer.Transfer(m_AssemblyName, "m_AssemblyIdentifier");
            ConvertOldAssemblyIdentifier();
        }
    }
}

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
