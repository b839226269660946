#pragma once

// Mesa's software device for the Vulkan checks: the loader is pointed at its
// ICD file (ORVEX_LAVAPIPE_ICD, unless VK_ICD_FILENAMES is set), so the other
// installed drivers never take part, and the driver is held loaded for the
// whole run.

#include <string>

// Empty when the machine can make a device, else why it cannot.
std::string VulkanDeviceUnavailableReason();
