#include "Runtime/Cameras/GraphicsSettings.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"

#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

GraphicsSettings::GraphicsSettings(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_AlwaysIncludedShaders(label), m_PreloadedShaders(label)
{
}

ORVEX_IMPLEMENT_CLASS(GraphicsSettings, 30)
IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings)

GraphicsSettings* GetGraphicsSettings()
{
    return GetManagerOfClass<GraphicsSettings>(kGraphicsSettingsSlot);
}
