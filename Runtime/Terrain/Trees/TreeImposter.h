#pragma once

// The imposter atlas of a terrain's trees: one render texture holding a
// picture of every prototype as seen from the current camera's pitch and
// yaw, drawn by a hidden orthographic camera. The billboard batches sample
// it. The atlas is redrawn only when the camera's pitch or yaw moved by at
// least 0.1 degree since the last drawing (a roll never redraws).
//
// Layout: cells of height 256 laid left to right, one per prototype record
// (of any kind: only mesh trees are drawn into theirs), each as wide as
// min(aspect, 1) x 256 of a total width Σ rounded to a power of two (at
// most 2048). A record whose aspect is not finite or not positive (a bound
// of zero width or height) lays out as aspect 1.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class Camera;
class GameObject;
class RenderTexture;
class TreeDatabase;
struct TreePrototypeRenderRecord;

constexpr int32_t kTreeImposterCellHeight = 256;
constexpr int32_t kTreeImposterMaximumWidth = 2048;

// The atlas width for the records' aspects and each record's rectangle in
// normalised texture coordinates.
int32_t LayoutTreeImposterAtlas(const float* aspects, int32_t count, dynamic_array<Rectf>& outRects);

// p = 1 - cos a and q = max(smoothstep((|a| - 40) / 50), 0.1) (0 below 40)
// for a pitch of `degrees` (wrapped so that it is at most 90).
void ComputeTreeImposterPitchTerms(float degrees, float& outP, float& outQ);

class TreeImposter
{
public:
    TreeImposter() = default;
    ~TreeImposter() { Destroy(); }
    TreeImposter(const TreeImposter&) = delete;
    TreeImposter& operator=(const TreeImposter&) = delete;

    void Create(TreeDatabase& database);
    // Redraws when needed; true when the current texture changed (never
    // after creation: the renderer binds it once).
    bool Update(const Camera& camera);
    void GetPitchTerms(float& outP, float& outQ) const;
    void Destroy();

    RenderTexture* GetTexture() const { return m_Textures[m_Current]; }
    Camera* GetCamera() const { return m_Camera; }
    const dynamic_array<Rectf>& GetAreas() const { return m_Areas; }
    int32_t GetAtlasWidth() const { return m_Width; }
    // The imposter camera's camera-to-world matrix at the last drawing: its
    // first three columns are its right, up and negated forward axes.
    const Matrix4x4f& GetCameraToWorld() const { return m_CameraToWorld; }
    // How many times the atlas was drawn.
    int32_t GetRedrawCount() const { return m_Redraws; }

private:
    void Redraw(float pitch, float yaw);
    void DrawPrototype(const TreePrototypeRenderRecord& record, const Rectf& area);

    TreeDatabase* m_Database = nullptr;
    dynamic_array<Rectf> m_Areas;
    GameObject* m_CameraObject = nullptr;
    Camera* m_Camera = nullptr;
    // Only the second slot is made; it stays the current one.
    RenderTexture* m_Textures[2] = {nullptr, nullptr};
    // Their instance ids: the engine's clean-up may destroy the hidden
    // objects before the imposter, which then finds them gone.
    int32_t m_CameraObjectID = 0;
    int32_t m_TextureIDs[2] = {0, 0};
    uint8_t m_Current = 1;
    float m_Pitch = 0.0f;
    float m_Yaw = 0.0f;
    bool m_Drawn = false;
    int32_t m_Width = 0;
    int32_t m_Redraws = 0;
    Matrix4x4f m_CameraToWorld;
};
