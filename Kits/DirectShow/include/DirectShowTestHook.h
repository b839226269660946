#pragma once

// The capture kit's test hook: virtual capture devices. A registered device
// is listed by the system device enumerator (in registration order) with
// its friendly name, description and device path, and offers the given
// capabilities through its stream configuration.
//
// The frame pattern: frame n (counted from 0 per running graph) of the
// device with pattern seed d holds, for the pixel x of buffer row y (row 0
// is the bottom row, as delivered), the bytes
//   B = (x + n) mod 256, G = (y + 16 d) mod 256, R = (n + d) mod 256, X = 255.
// VirtualFramePixel computes it.
//
// The environment variable "ORVEX_DIRECTSHOW_TEST_CAMERA" (read only by
// RegisterVirtualDevicesFromEnvironment, which the webcam texture class's
// initialisation calls at the player's start-up)
// registers one device "Check Cam" (path "virtual:check-cam") with a
// 160 x 120 capability at 30 frames per second and pattern seed 7 when it is
// set to "1"; it is a test switch that only the webcam check sets.
//
// Threading: main thread, except that the streaming threads read a device's
// controls (pause, resize, unplug), which are atomic.

#include <cstdint>
#include <string>
#include <vector>

#include "DirectShowKit.h"

namespace orvexds
{
struct VirtualCapability
{
    int32_t width = 0;
    int32_t height = 0;
    // 100-ns units per frame.
    LONGLONG minFrameInterval = 333333;
    LONGLONG maxFrameInterval = 333333;
};

struct VirtualDeviceDesc
{
    std::string friendlyName;
    // Empty: no "Description" property.
    std::string description;
    std::string devicePath;
    std::vector<VirtualCapability> capabilities;
    // Raw capability records (each 128 bytes) used instead of
    // `capabilities` when not empty; the fuzz target's way in.
    std::vector<uint8_t> rawCapabilities;
    // The record size GetNumberOfCapabilities announces.
    int32_t recordSize = int32_t(sizeof(VIDEO_STREAM_CONFIG_CAPS));
    // Added to every delivered sample's length (the frame has another size
    // than negotiated).
    int32_t frameSizeMismatch = 0;
    uint32_t patternSeed = 0;
    // A streaming thread per running graph; without it frames arrive only
    // through PumpVirtualDevice.
    bool streamingThread = true;
};

struct VirtualDeviceCounts
{
    int32_t runs = 0;   // IMediaControl::Run of graphs of this device
    int32_t stops = 0;  // IMediaControl::Stop
    int32_t frames = 0; // samples handed to a callback
    int32_t runningGraphs = 0;
};

// Registers a device; answers its id. A device path already registered is
// replaced.
int RegisterVirtualDevice(const VirtualDeviceDesc& desc);
// Removes every device (running graphs stop delivering).
void ClearVirtualDevices();
// Pause: running graphs deliver nothing until resumed.
void PauseVirtualDevice(int id, bool paused);
// Delivered frames get this size from now on (the negotiated size stays).
void ResizeVirtualDevice(int id, int32_t width, int32_t height);
// The device leaves the enumeration; running graphs stop delivering and
// its capture filter can no longer be bound.
void UnplugVirtualDevice(int id);
// Delivers `count` frames to every running graph of the device, on the
// calling thread; answers the frames handed to a callback.
int PumpVirtualDevice(int id, int count = 1);
VirtualDeviceCounts GetVirtualDeviceCounts(int id);
// The byte `channel` (0 B, 1 G, 2 R, 3 X) of pixel x of row y of frame n.
uint8_t VirtualFramePixel(uint32_t seed, int32_t frame, int32_t x, int32_t y, int channel);
// The environment switch above; answers whether it registered the device.
bool RegisterVirtualDevicesFromEnvironment();
} // namespace orvexds
