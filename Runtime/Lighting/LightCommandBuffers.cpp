// The command-buffer list of a Light: buffers that run at the light's shadow
// events (before and after its shadow map, its screen-space mask and each
// shadow pass), selected by the mask of the passes they were added for.

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Lighting/Light.h"

bool Light::AddCommandBuffer(int32_t event, CommandBuffer* buffer, uint32_t shadowPassMask)
{
    if (buffer == nullptr)
    {
        ORVEX_REPORT_TEXT(kLogModeError, GetInstanceID(), "null CommandBuffer passed to Light.AddCommandBuffer");
        return false;
    }
    return m_CommandBuffers.Add(event, buffer, shadowPassMask);
}

void Light::RemoveCommandBuffer(int32_t event, CommandBuffer* buffer)
{
    m_CommandBuffers.Remove(event, buffer);
}

void Light::RemoveCommandBuffers(int32_t event)
{
    m_CommandBuffers.RemoveEvent(event);
}

void Light::RemoveAllCommandBuffers()
{
    m_CommandBuffers.RemoveAll();
}

const dynamic_array<CommandBuffer*>& Light::GetCommandBuffers(int32_t event) const
{
    return m_CommandBuffers.GetBuffers(event);
}

void Light::ExecuteCommandBuffers(int32_t event, uint32_t mask, ShadingContext& context, RenderNodeQueue& queue)
{
    m_CommandBuffers.ExecuteEvent(event, mask, context, queue);
}
