#include "Runtime/ObjectModel/EditorExtension.h"

#include "Runtime/ObjectModel/StaticTypeRegistration.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

namespace
{
RuntimeTypeRecord s_EditorExtensionType;

void RegisterEditorExtension(TypeRegistry& registry)
{
    TypeRegistrationInfo info;
    info.typeTemplate.base = GetObjectTypeRecord();
    info.typeTemplate.className = "EditorExtension";
    info.typeTemplate.persistentTypeID = 18;
    info.typeTemplate.size = static_cast<int32_t>(sizeof(EditorExtension));
    info.typeTemplate.isAbstract = true;
    info.runtimeRecord = &s_EditorExtensionType;
    registry.RegisterType(info);
}

StaticTypeRegistration s_EditorExtensionRegistration(RegisterEditorExtension);
} // namespace

const RuntimeTypeRecord& EditorExtension::GetTypeStatic()
{
    return s_EditorExtensionType;
}
