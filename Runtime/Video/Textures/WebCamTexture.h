#pragma once

// The webcam texture (class 158): a video texture fed by a capture device,
// with the size and frame rate a script asked for, the device name (empty
// while the default device is meant), whether a new frame arrived this
// frame, whether its pixels may be read, and whether it runs. Capture itself
// is not built: a webcam texture keeps its state and shows the frames handed
// to it (`SetFrame`).
//
// Beside it: the device list (the system's capture devices, counted once and
// kept until a refresh asks again, then every registered provider that is
// not listed yet) and the provider registry (a provider registers a name, a
// flag and a creator; a texture asked for under that name is the creator's).
//
// Threading: main thread. Ownership: the texture owns its device name and
// image; the registry copies the provider names.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Video/Textures/BaseVideoTexture.h"

class WebCamTexture : public BaseVideoTexture
{
public:
    WebCamTexture(MemoryLabel label, ObjectCreationMode mode);
    ~WebCamTexture() override;

    ORVEX_DECLARE_CLASS(WebCamTexture, BaseVideoTexture)

    void Play() override;
    void Pause() override;
    void Stop() override;
    // Frames arrive through SetFrame; the list's update has nothing to do.
    void Update() override {}
    // Running from Play to Stop (a paused camera still runs).
    bool IsRunning() const { return m_IsRunning; }

    int32_t GetRequestedWidth() const { return m_RequestedWidth; }
    void SetRequestedWidth(int32_t width) { m_RequestedWidth = width; }
    int32_t GetRequestedHeight() const { return m_RequestedHeight; }
    void SetRequestedHeight(int32_t height) { m_RequestedHeight = height; }
    float GetRequestedFPS() const { return m_RequestedFPS; }
    void SetRequestedFPS(float fps) { m_RequestedFPS = fps; }
    const CoreString& GetDevice() const { return m_DeviceName; }
    void SetDevice(const char* name) { m_DeviceName = name; }
    // The stored name, else the first listed device's, else
    // "no camera available.".
    CoreString GetDeviceName() const;
    bool DidUpdateThisFrame() const { return m_DidUpdateThisFrame; }
    void SetDidUpdateThisFrame(bool updated) { m_DidUpdateThisFrame = updated; }
    bool IsReadable() const { return m_IsReadable; }
    void SetReadable(bool readable) { m_IsReadable = readable; }

    // A captured frame of width x height RGBA32 pixels becomes the current
    // image (and the new-frame flag is set).
    void SetFrame(int32_t width, int32_t height, const uint8_t* rgba);

private:
    CoreString m_DeviceName;
    int32_t m_RequestedWidth = 0;
    int32_t m_RequestedHeight = 0;
    float m_RequestedFPS = 0.0f;
    bool m_DidUpdateThisFrame = false;
    bool m_IsReadable = false;
    bool m_IsRunning = false;
};

// One entry of the device list: flags 1 for a system capture device; a
// provider's entry has 1 when its flag is set, else 0.
struct WebCamDeviceEntry
{
    CoreString name;
    int32_t flags = 0;
};

// The system's capture devices, in system order (none on this platform
// unless a source is installed); the count is taken on the first call and
// again on every call with `refresh`. Then the providers not listed yet.
dynamic_array<WebCamDeviceEntry> GetWebCamDevices(bool refresh);

// Where the system's capture devices come from: fills `names` in system
// order. Null restores the platform's (none).
typedef void (*WebCamSystemDeviceSource)(dynamic_array<CoreString>& names);
void SetWebCamSystemDeviceSource(WebCamSystemDeviceSource source);

typedef WebCamTexture* (*WebCamTextureCreator)();
// A provider under `name`: a later registration of the same name replaces it.
void RegisterWebCamProvider(const char* name, bool flag, WebCamTextureCreator creator);
void UnregisterWebCamProvider(const char* name);
// The texture of the provider that claims `deviceName`; null when none does
// (or its creator makes none).
WebCamTexture* CreateWebCamTextureFromProvider(const char* deviceName);
