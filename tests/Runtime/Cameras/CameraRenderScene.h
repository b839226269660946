#pragma once

// The scene of the camera-rendering checks from outside ("level0"): an
// off-screen camera rendering into a 128 x 64 render texture, and two screen
// cameras that share one viewport (so one stack), the nearer one clearing
// colour and depth, the farther one depth only. The cameras are written out
// of depth order. The checks read the settings back from the written file
// with their own reader.

#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"
#include "Runtime/Textures/RenderTexture.h"
#include "tests/Support/SerializedFileProbe.h"

// Writes the scene to `path`; false when the file cannot be written.
inline bool WriteCameraRenderScene(const std::string& path)
{
    ProbeSceneWriter scene;
    auto place = [&](Object* object) { scene.Place(object); };

    RenderTexture* target = ProduceProbeObject<RenderTexture>();
    target->SetName("Offscreen Target");
    target->SetWidth(128);
    target->SetHeight(64);
    place(target);

    auto makeCamera = [&](const char* name, float depth, uint32_t clearFlags, const ColorRGBAf& background,
                          const Rectf& viewport, RenderTexture* texture)
    {
        Transform* transform = ProduceProbeObject<Transform>();
        Camera* camera = ProduceProbeObject<Camera>();
        CameraSettings& settings = camera->GetSettings();
        settings.depth = depth;
        settings.clearFlags = clearFlags;
        settings.backGroundColor = background;
        settings.normalizedViewPortRect = viewport;
        settings.hdr = false;
        settings.allowMSAA = false;
        settings.occlusionCulling = false;
        if (texture != nullptr)
            settings.targetTexture = PPtr<RenderTexture>::FromInstanceID(texture->GetInstanceID());
        GameObject* gameObject = ProduceProbeObject<GameObject>();
        gameObject->SetName(name);
        gameObject->SetActiveFlagRecursively(true);
        place(gameObject);
        for (Component* component : {static_cast<Component*>(transform), static_cast<Component*>(camera)})
        {
            gameObject->AddComponentInternal(component);
            place(component);
        }
    };
    // Out of depth order on purpose; the screen cameras share their viewport.
    const Rectf shared(0.125f, 0.25f, 0.5f, 0.625f);
    makeCamera("Screen Far", 1.0f, 3, ColorRGBAf(0.9f, 0.9f, 0.9f, 1.0f), shared, nullptr);
    makeCamera("Screen Near", 0.0f, 2, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f), shared, nullptr);
    makeCamera("Offscreen", 5.0f, 2, ColorRGBAf(0.8f, 0.3f, 0.1f, 0.5f), Rectf(0.0f, 0.0f, 1.0f, 1.0f), target);

    return scene.Write(path);
}
