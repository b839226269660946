#include "Runtime/ObjectModel/EditorExtension.h"

#include "Runtime/ObjectModel/StaticTypeRegistration.h"
#include "Runtime/ObjectModel/TypeRegistry.h"

namespace
{
RuntimeTypeRecord s_EditorExtensionType;

void RegisterEditorExtension(TypeRegistry& registry)
{
    registry.RegisterObjectClass(&s_EditorExtensionType, GetObjectTypeRecord(), "EditorExtension", 18,
                                 static_cast<int32_t>(sizeof(EditorExtension)), nullptr);
}

StaticTypeRegistration s_EditorExtensionRegistration(RegisterEditorExtension);
} // namespace

const RuntimeTypeRecord& EditorExtension::GetTypeStatic()
{
    return s_EditorExtensionType;
}
