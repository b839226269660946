#pragma once

// A VR module that answers every operation neutrally (inactive, nothing to
// do, the default depth format, pauses allowed); test doubles override the
// few answers their case needs.

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/ObjectModel/Interfaces/VRModuleInterface.h"

class NeutralVRModule : public VRModuleInterface
{
public:
    void Shutdown() override {}
    bool IsActive() override { return false; }
    const uint64_t* GetAdapterLuid() override { return nullptr; }
    bool GetDefinitionFlag3() override { return false; }
    bool IsHeadMounted() override { return false; }
    int32_t GetDepthBufferFormat() override { return 2; }
    bool IsStereoDisplay() override { return false; }
    void DeactivateIfActive() override {}
    bool CreateEyeRenderSurface(void*, void*, bool*, void**) override { return false; }
    bool DestroyEyeRenderSurface(void*, void*) override { return false; }
    void InvalidateEyeTextures() override {}
    void LateUpdate() override {}
    void PreUpdate() override {}
    void FixedUpdate() override {}
    void DrawOcclusionMesh(const Rectf&) override {}
    void EndOfFrame() override {}
    void PostPresent() override {}
    void SetPaused(bool) override {}
    void BeginCameraRender(Camera&, bool) override {}
    void BeginEyeRender(Camera&, int32_t, int32_t) override {}
    void EndEyeRender(Camera&, int32_t) override {}
    void EndCameraRender(Camera&) override {}
    bool IsStereoRenderingAllowed() override { return false; }
    Matrix4x4f& GetStereoViewMatrix(Matrix4x4f& out, Camera&, int32_t) override { return out; }
    Matrix4x4f& GetStereoProjectionMatrix(Matrix4x4f& out, Camera&, int32_t) override { return out; }
    void GetStereoCullingMatrices(Camera&, Matrix4x4f&, Matrix4x4f&, float&) override {}
    bool HandlesFramePacing() override { return false; }
    bool HandlesVSync() override { return false; }
    bool GetSinglePassEyeViewport(int32_t, const Rectf&, Rectf&) override { return false; }
    bool UsesStandardSkybox() override { return true; }
    bool HasFieldOfView() override { return false; }
    float GetFieldOfView() override { return 0.0f; }
    float GetAspect(const Rectf&, int32_t, int32_t) override { return 1.0f; }
    bool HasStereoSeparation() override { return false; }
    float GetStereoSeparation() override { return 0.064f; }
    int32_t GetEyeTextureWidth() override { return 0; }
    int32_t GetEyeTextureHeight() override { return 0; }
    bool IsSinglePassStereo() override { return false; }
    intptr_t OnRenderThreadEvent(int32_t, intptr_t) override { return 0; }
    bool IsSplashScreenActive() override { return false; }
    void StartSplashScreen() override {}
    bool KeepsRunningInBackground() override { return false; }
    bool CanChangePauseState(int32_t) override { return true; }
    bool ShowSplashLayer(void*, const float*, const float*) override { return false; }
    void HideSplashLayer() override {}
    const char* GetDeviceName() override { return ""; }
    const char* GetDeviceModel() override { return ""; }
};
