#pragma once

// The process-wide keeper of lens-flare sources (Flare.h): one record per
// source (LensFlare components and lights with a flare; the handle is the
// record's index, freed slots are reused) and, per camera with an enabled
// FlareLayer, a fade value per record. Each rendered camera first updates
// its fades and then draws every visible source's elements as quads with
// the lens-flare shader of the graphics settings.
//
// Fades: a source is wanted visible when its viewport point lies strictly
// inside (0, 1) in x and y (a point source also nearer than the far clip
// distance) and the physics ray cast from the camera finds nothing in the
// way (no physics module: nothing is). A wanted source fades in at
// fadeSpeed per second, any other fades out at half that. The fade jobs
// take ten records each; delta time is the frame's while playing, else 1.
//
// Drawing: one dynamic-geometry job per visible source (four 24-byte
// vertices per element: position, colour, one texture coordinate), drawn as
// quads with the source's sheet bound as "_FlareTexture"; consecutive
// sources sharing a sheet share one draw. Fog (when the flare asks for it)
// dims by exp(-(density z)^2) at the source's view depth. Stereo cameras
// get world-space quads facing the camera.
//
// Threading: main thread; the fade and geometry jobs are waited for before
// the calls return.

#include <cstdint>
#include <map>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class Camera;
class Flare;

struct FlareRecord
{
    ColorRGBAf color{0.0f, 0.0f, 0.0f, 0.0f};
    // World position; a directional source's forward direction.
    Vector3f position{0.0f, 0.0f, 0.0f};
    // The Flare asset's instance id (0: none).
    int32_t flare = 0;
    uint32_t layerBit = 0xFFFFFFFFu;
    // Layers the visibility ray passes through.
    uint32_t ignoreLayers = 0xFFFFFFFFu;
    float brightness = 0.0f;
    float fadeSpeed = 3.0f;
    bool directional = false;
    bool used = true;
};

// The ray cast a flare's visibility asks (layer mask: every layer but the
// record's ignored ones) gives up at this distance for directional sources.
constexpr float kFlareDirectionalRayLength = 10000.0f;
// Records per visibility job.
constexpr int32_t kFlaresPerVisibilityJob = 10;
// Bytes of one flare vertex: position, 32-bit colour, texture coordinate.
constexpr uint32_t kFlareVertexStride = 24;

class FlareManager
{
public:
    FlareManager();
    ~FlareManager();
    FlareManager(const FlareManager&) = delete;
    FlareManager& operator=(const FlareManager&) = delete;

    // The first free record (else a new default one) becomes used; every
    // camera's fade for it starts at 0.
    int32_t AddFlare();
    // Overwrites the record and marks it used; a null flare stores 0. A
    // handle outside the records is ignored.
    void UpdateFlare(int32_t handle, const Flare* flare, const Vector3f& position, bool directional, float brightness,
                     const ColorRGBAf& color, float fadeSpeed, uint32_t layerBit, uint32_t ignoreLayers);
    // The slot is free for the next AddFlare.
    void DeleteFlare(int32_t handle);

    // The camera's fades are (re)made: one 0 per record. Null does nothing.
    void AddCamera(const Camera* camera);
    void RemoveCamera(int32_t cameraInstanceID);
    void RemoveCamera(const Camera* camera);

    // The current camera's fades follow visibility; nothing for a camera
    // without fades.
    void Update();
    // Update, then draws the current camera's visible flares with `view`.
    void RenderFlares(const Matrix4x4f& view);

    const dynamic_array<FlareRecord>& GetRecords() const { return m_Records; }
    // The camera's fades, null when it has none.
    const dynamic_array<float>* GetFades(int32_t cameraInstanceID) const;

private:
    int32_t m_MaterialID = 0;
    dynamic_array<FlareRecord> m_Records;
    std::map<int32_t, dynamic_array<float>> m_CameraFades;
};

// Created on first use; destroyed at process exit.
FlareManager& GetFlareManager();

// The flares of a camera being rendered: none without an enabled FlareLayer
// on its game object; in stereo (render flags 0x2, 0x100 or 0x200) once per
// eye with that eye's view (active eye 1, then 2, then both), else once
// with the camera's view.
void RenderCameraFlares(Camera& camera, uint32_t renderFlags);

// The flare's linear brightness after fog at view depth z:
// brightness x exp(-(density z)^2).
float FlareFogBrightness(float brightness, float fogDensity, float z);
