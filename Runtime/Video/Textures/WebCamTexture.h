#pragma once

// The webcam texture (class 158): a video texture fed by a capture device of
// the capture manager (Runtime/Video/Platform/WebcamCapture.h), with the
// size and frame rate a script asked for and the device name (empty while
// the default device is meant). Play opens the device and the image takes
// the capture size; every update with a new frame copies it into the ARGB
// image (rows bottom-up as captured) and uploads it. Pause is the base's:
// capture goes on. Destroying a texture that still captures leaves its
// device open until it is stopped or the capture manager goes.
//
// A provider's texture is fed by `SetFrame` instead of a capture device.
//
// Beside it: the device list (the system's capture devices, counted once and
// kept until a refresh asks again, then every registered provider that is
// not listed yet) and the provider registry (a provider registers a name, a
// flag and a creator; a texture asked for under that name is the creator's).
//
// Threading: main thread. Ownership: the texture owns its device name and
// image; the registry copies the provider names.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Video/Textures/BaseVideoTexture.h"

class WebCamTexture : public BaseVideoTexture
{
public:
    WebCamTexture(MemoryLabel label, ObjectCreationMode mode);
    ~WebCamTexture() override;

    ORVEX_DECLARE_CLASS(WebCamTexture, BaseVideoTexture)

    // Opens the device when none is open yet, then plays; a texture whose
    // device fails to open stays stopped.
    void Play() override;
    // Stops the capture device and frees the image.
    void Stop() override;
    // A new captured frame is copied into the image and uploaded; a camera
    // that stopped and could not be restarted stops the texture.
    void Update() override;

    // A capture device runs for the texture (or, for a texture fed by
    // SetFrame, it was played and not stopped).
    virtual bool IsCreated() const { return m_IsCreated || m_FeedRunning; }
    // Further operations of other platforms' cameras: none applies here.
    virtual bool IsDepthRequested(int32_t) const { return false; }
    virtual void ApplyPendingFocus() {}
    virtual Matrix4x4f GetCaptureTransform() const { return Matrix4x4f(); }
    virtual Matrix4x4f GetDisplayTransform() const { return Matrix4x4f(); }

    // Running from Play to Stop (a paused camera still runs).
    bool IsRunning() const { return IsCreated(); }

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
    // The image is kept (so its pixels can be read).
    bool IsReadable() const { return GetKeepImage(); }
    void SetReadable(bool readable) { SetKeepImage(readable); }
    // The open capture device's index, -1 when none is open.
    int32_t GetDeviceIndex() const { return *m_DeviceIndex; }

    // The device index of the listed camera `name` (the first device for an
    // empty name), or -1 with its log.
    static int32_t OpenDevice(const CoreString& name);
    // Opens `deviceName` with the requested size and frame rate; the image
    // takes the capture size.
    void Open();

    // A frame of width x height RGBA32 pixels from a provider (a texture not
    // fed by a capture device) becomes the image; the texture then plays
    // without a capture device.
    void SetFrame(int32_t width, int32_t height, const uint8_t* rgba);

private:
    int32_t m_RequestedWidth = 0;
    int32_t m_RequestedHeight = 0;
    float m_RequestedFPS = 0.0f;
    CoreString m_DeviceName;
    bool m_IsCreated = false;
    int32_t* m_DeviceIndex = nullptr;
    bool m_ExternalFeed = false;
    bool m_FeedRunning = false;
};

// The webcam class's start and end: the capture manager is made and
// destroyed (every device still open is stopped).
void InitializeWebCamTextureClass();
void CleanupWebCamTextureClass();

// One entry of the device list: flags 1 for a system capture device; a
// provider's entry has 1 when its flag is set, else 0.
struct WebCamDeviceEntry
{
    CoreString name;
    int32_t flags = 0;
};

// The system's capture devices: the count is kept; it is taken again when it
// is 0 or `rescan` asks. A name already listed gets " 1", then " 2"... added
// (three cameras named Cam: Cam, Cam 1, Cam 1 2). Flags 1 each.
void EnumerateWebcams(dynamic_array<WebCamDeviceEntry>& list, bool rescan);

// EnumerateWebcams, then the providers not listed yet.
dynamic_array<WebCamDeviceEntry> GetWebCamDevices(bool refresh);

// Where the system's capture devices come from: fills `names` in system
// order. Null restores the capture manager's list.
typedef void (*WebCamSystemDeviceSource)(dynamic_array<CoreString>& names);
void SetWebCamSystemDeviceSource(WebCamSystemDeviceSource source);

typedef WebCamTexture* (*WebCamTextureCreator)();
// A provider under `name`: a later registration of the same name replaces it.
void RegisterWebCamProvider(const char* name, bool flag, WebCamTextureCreator creator);
void UnregisterWebCamProvider(const char* name);
// The texture of the provider that claims `deviceName`; null when none does
// (or its creator makes none).
WebCamTexture* CreateWebCamTextureFromProvider(const char* deviceName);
