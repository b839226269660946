/*
 * Holds the player's service table as one copied struct, which later calls read.
 */
#include "Runtime/VR/VRServices.h"

namespace
{
VRPlayerServices s_Services;
} // namespace

void SetVRPlayerServices(const VRPlayerServices& services)
{
    s_Services = services;
}

const VRPlayerServices& GetVRPlayerServices()
{
    return s_Services;
}
