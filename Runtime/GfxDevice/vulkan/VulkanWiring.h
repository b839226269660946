#pragma once

// The Vulkan back end's one wiring entry ("vulkan" in the player's wiring
// list): it registers the Vulkan device factory (renderer 21) with the
// device layer, with the screen code's entry and the program factory
// (InstallVulkanGfxDeviceFactory, GfxDeviceVK.h, called only from here).
// Uninstalling takes them back.
//
// Threading: main thread, before and after any device exists.

void InstallVulkanWiring();
void UninstallVulkanWiring();
