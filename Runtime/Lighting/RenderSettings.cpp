#include "Runtime/Lighting/RenderSettings.h"

RenderSettings& GetRenderSettings()
{
    static RenderSettings s_Settings;
    return s_Settings;
}
