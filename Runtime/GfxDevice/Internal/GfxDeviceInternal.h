#pragma once

// Shared inside the device layer only: the entries of GfxDeviceHooks.cpp the
// caps and creation code call, and the pieces of GfxDeviceSetup.cpp the
// tests need not see.

#include <cstdint>

void SetRenderLoopCapabilityByte(uint8_t value);
