#pragma once

// Halos: soft glow billboards around points, drawn by every camera after
// its scene.
//
// One process-wide HaloList holds a record per halo; the Halo component and
// lights with their halo switch on keep one record each, found again by its
// handle. The list is made by the GraphicsSettings class set-up and freed at
// its clean-up (GetHaloList is null outside that time). Drawing gathers the
// records in front of the camera and on its layers into chunks of at most
// 64, writes 21 strip vertices per halo in dynamic geometry jobs of the
// device and draws them all as one triangle strip with the halo shader of
// the graphics settings (built-in record 6). A culling with a replacement
// shader draws no halos.
//
// HaloLayer is a class without behaviour: halos do not depend on it.
//
// Threading: main thread; the geometry jobs read their chunk and write only
// their own vertices, and the draw waits on them.
//
// Halo: persistent id 122, serialized after the Behaviour fields as m_Color
// ("ColorRGBA" version 2 with one packed "unsigned int" "rgba") and m_Size.
// HaloLayer: persistent id 125, the Behaviour fields only.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Behaviour.h"

class CullResults;
struct DynamicGeometryRequest;
class ShadingContext;

struct HaloRecord
{
    Vector3f position{0.0f, 0.0f, 0.0f};
    // Scratch: the view-space position written while drawing.
    Vector3f viewPosition{0.0f, 0.0f, 0.0f};
    ColorRGBA32 color{0, 0, 0, 255};
    float size = 1.0f;
    int32_t handle = 0;
    uint32_t layerBit = 1;
};

// The vertex the geometry jobs write.
struct HaloVertex
{
    Vector3f position;
    uint32_t color;
    float u;
    float v;
};
static_assert(sizeof(HaloVertex) == 24, "halo vertices are 24 bytes");

constexpr int32_t kHaloChunkSize = 64;
constexpr int32_t kHaloVertexCount = 21;

// One geometry job's input: up to 64 halos with the camera they are seen
// from.
struct HaloChunk
{
    Vector3f cameraPosition{0.0f, 0.0f, 0.0f};
    int32_t count = 0;
    bool stereo = false;
    HaloRecord halos[kHaloChunkSize];
};

// The 21 vertices of one halo (see the comment at the top).
void WriteHaloVertices(const HaloRecord& halo, const Vector3f& cameraPosition, bool stereo, HaloVertex* out);
// The geometry job: every halo of the request's chunk.
void HaloGeometryJob(DynamicGeometryRequest* request);

class HaloList
{
public:
    HaloList() = default;
    HaloList(const HaloList&) = delete;
    HaloList& operator=(const HaloList&) = delete;

    // Appends a record (position 0, colour (0, 0, 0, 255), size 1, layer bit
    // 1) whose handle is the last record's plus one (1 for an empty list).
    int32_t AddHalo();
    // The first record with that handle takes the values; none: nothing.
    void UpdateHalo(int32_t handle, const Vector3f& position, ColorRGBA32 color, float size, uint32_t layerBit);
    // The first record with that handle goes (the later ones move down).
    void RemoveHalo(int32_t handle);
    // Draws the halos for the render manager's current camera seen through
    // `viewMatrix` (the camera's or one eye's).
    void Render(const CullResults& cullResults, ShadingContext& globalProperties, const Matrix4x4f& viewMatrix);

    const dynamic_array<HaloRecord>& GetRecords() const { return m_Halos; }

private:
    dynamic_array<HaloRecord> m_Halos{kMemRenderer};
    // The halo shader's material, kept by id (it goes with the objects when
    // the object model stops).
    int32_t m_MaterialID = 0;
};

// Null while the graphics settings class is not set up.
HaloList* GetHaloList();
void CreateHaloList();
void DestroyHaloList();

class Halo : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()

    Halo(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    ORVEX_DECLARE_CLASS(Halo, Behaviour)

    static void PostInitializeClass();

    void Reset() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void RegisterActive() override { AddToManager(); }
    void UnregisterActive() override { RemoveFromManager(); }

    // A record from the list, filled from this halo.
    void AddToManager();
    void RemoveFromManager();
    // The record (if any) follows the transform, colour, size and layer.
    void UpdateHalo();

    ColorRGBA32 GetColor() const { return m_Color; }
    void SetColor(ColorRGBA32 color) { m_Color = color; }
    float GetSize() const { return m_Size; }
    void SetSize(float size) { m_Size = size; }
    int32_t GetHandle() const { return m_Handle; }

private:
    ColorRGBA32 m_Color{128, 128, 128, 255};
    float m_Size = 5.0f;
    int32_t m_Handle = 0;
};

class HaloLayer : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()

    HaloLayer(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    ORVEX_DECLARE_CLASS(HaloLayer, Behaviour)

    void RegisterActive() override {}
    void UnregisterActive() override {}
};
