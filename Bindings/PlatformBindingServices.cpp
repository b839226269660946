/*
 * Holds one shared record of shell callbacks; setting replaces all of it at once.
 */
#include "Bindings/PlatformBindingServices.h"

namespace
{
PlatformBindingServices s_Services;
} // namespace

void SetPlatformBindingServices(const PlatformBindingServices& services)
{
    s_Services = services;
}

const PlatformBindingServices& GetPlatformBindingServices()
{
    return s_Services;
}
