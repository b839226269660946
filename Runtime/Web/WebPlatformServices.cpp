#include "Runtime/Web/WebPlatformServices.h"

namespace
{
const WebPlatformServices kNoServices;
const WebPlatformServices* s_Services = &kNoServices;
} // namespace

void SetWebPlatformServices(const WebPlatformServices* services)
{
    s_Services = services != nullptr ? services : &kNoServices;
}

const WebPlatformServices& GetWebPlatformServices()
{
    return *s_Services;
}
