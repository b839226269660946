#pragma once

// VRSplashScreen: what a head-mounted display shows before the first scene,
// where the ordinary start-up splash cannot be seen. A small scene of its
// own: the camera "camera" and the root "SplashRootObject" with a textured
// "Quad" in front of the viewer; the quad follows the gaze with a slow,
// capped catch-up and never rolls. A runtime with a compositor layer shows
// the image there (VRDevice::ShowSplashLayer) and the splash camera renders
// to no eye.
//
// Life: constructed by VRDevice::StartSplashScreen (the runtime's factory or
// the default parameters) -> the first Update builds the content, starts the
// timer and, asynchronously, the first scene's load with its activation held
// back -> shown for `duration` and, asynchronously, until the load reached
// state 1 -> hidden (the root deactivated) until the load is done -> over:
// Update answers false and the device deletes it. Synchronously the scene is
// loaded after the splash, once the splash's own root objects are destroyed.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"

class AsyncOperation;
class GameObject;
class Texture;

struct VRSplashParameters
{
    // 1: the quad follows the gaze; any other value: fixed.
    int32_t followHead = 1;
    uint8_t loadAsync = 1;
    float duration = 4.5f;
    ColorRGBAf backgroundColor = ColorRGBAf(0.302f, 0.302f, 0.302f, 1.0f);
    float distance = 1.0f;
    Vector3f cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
};

class VRSplashScreen
{
public:
    explicit VRSplashScreen(const VRSplashParameters& parameters);
    virtual ~VRSplashScreen();

    // Advances the splash; false once it is over.
    bool Update();

    // The splash's clock: seconds since start-up (the time manager's real
    // time, or its clock before there is a time manager).
    static double Now();
    // The quad's width and height factors for a texture of this size: the
    // longer side 1, the shorter one its share.
    static void AspectFactors(int32_t width, int32_t height, float& widthFactor, float& heightFactor);
    // One follow step's blend from the angle between the gaze and the quad
    // (degrees) over `dt` seconds; updates `blend` and `speed`.
    static void AdvanceFollowBlend(float angle, double dt, float& blend, float& speed);

    GameObject* GetCamera() const { return m_Camera; }
    GameObject* GetRoot() const { return m_Root; }
    GameObject* GetQuad() const { return m_Quad; }
    bool IsShowing() const { return m_Showing != 0; }
    float GetBlend() const { return m_Blend; }

private:
    // The texture of the splash: the player settings' VR splash image when it
    // is a texture, else the built-in cube image; null without either.
    static Texture* FindSplashTexture();
    void BuildContent();
    void FollowStep(double now);
    void End();

    GameObject* m_Camera = nullptr;
    GameObject* m_Root = nullptr;
    AsyncOperation* m_LoadOperation = nullptr;
    uint8_t m_Started = 0;
    uint8_t m_Showing = 1;
    uint8_t m_LoadAsync = 0;
    double m_StartTime = 0.0;
    double m_Duration = 0.0;
    float m_Distance = 1.0f;
    uint8_t m_FollowHead = 0;
    uint8_t m_FollowInitialised = 0;
    float m_Blend = 0.0f;
    float m_BlendSpeed = 0.0f;
    double m_LastFollowTime = 0.0;
    // Beside the splash's record: the quad, and the material and mesh copy
    // it made (destroyed with the splash: by then the quad went with its
    // scene).
    GameObject* m_Quad = nullptr;
    int32_t m_MaterialId = 0;
    int32_t m_MeshId = 0;
};

// The default splash of a device without a runtime factory (and of the
// runtimes that make the default one): the parameters above with the
// follow setting of the device definition.
VRSplashParameters DefaultVRSplashParameters(bool definitionFixesSplash);
