#pragma once

// The component that defines one view of the scene, in its least form: the
// stored settings with their reset values and the serialized layout (class
// version 2, after the Behaviour fields), the camera being rendered (the
// render manager's current camera), and the pixel rectangles and target
// colour format that the shader layer's grab passes read through
// ShaderCameraHooks (filled by InstallRendererHooks). The target is the
// device's active render target, and the implicit view matrix. The other
// matrices, culling, rendering and the render manager's camera list come
// with the render loops.
//
// Threading: main thread.
//
// Persistent id 20.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"

inline constexpr char kRenderTextureReferenceTypeName[] = "PPtr<RenderTexture>";

// The stored settings with their reset values.
struct CameraSettings
{
    uint32_t clearFlags = 1;
    ColorRGBAf backGroundColor{49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f};
    Rectf normalizedViewPortRect{0.0f, 0.0f, 1.0f, 1.0f};
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float fieldOfView = 60.0f;
    bool orthographic = false;
    float orthographicSize = 5.0f;
    float depth = 0.0f;
    BitField cullingMask{0xFFFFFFFFu};
    int32_t renderingPath = -1;
    ClassNamedPPtr<kRenderTextureReferenceTypeName> targetTexture;
    int32_t targetDisplay = 0;
    int32_t targetEye = 3;
    bool hdr = true;
    bool allowMSAA = true;
    bool forceIntoRT = false;
    bool occlusionCulling = true;
    float stereoConvergence = 10.0f;
    float stereoSeparation = 0.022f;
    bool stereoMirrorMode = false;
};

class Camera : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()

    Camera(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    ORVEX_DECLARE_CLASS(Camera, Behaviour)

    // The settings' reset values.
    void Reset() override;
    void RegisterActive() override {}
    void UnregisterActive() override {}

    const CameraSettings& GetSettings() const { return m_Settings; }
    CameraSettings& GetSettings() { return m_Settings; }

    // The normalized viewport over the target, clipped to it, in pixels.
    Rectf GetPixelRect(bool clipToTarget = true) const;
    // The whole target in pixels.
    Rectf GetRenderTargetRect() const;
    // 7 (the device's default HDR format) with hdr, else 0 (ARGB32).
    int32_t GetTargetColorFormat(bool hdr) const;
    // The view matrix, in its implicit form: Scale(1, 1, -1) times the
    // transform's world-to-local matrix without scale (the scale alone for a
    // camera without a transform in a hierarchy).
    Matrix4x4f GetWorldToCameraMatrix() const;

    void CleanupBeforeDestroy() override;

private:
    CameraSettings m_Settings;
};

// The camera being rendered, or null; a destroyed camera is forgotten.
Camera* GetCurrentCamera();
void SetCurrentCamera(Camera* camera);

// Fills the shader layer's ShaderCameraHooks from the cameras.
void InstallCameraShaderHooks();
