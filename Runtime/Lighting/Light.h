#pragma once

// The component that puts a light into a scene, and the light's shared
// render data.
//
// LightRenderData holds everything the renderer needs about one light: the
// stored settings, the values derived from them (final colour, spot-cone
// trigonometry, the shader-ready record, the range of area lights), the
// transform without scale and the cookie snapshot. The Light owns one
// reference and is its only writer; culling takes one more reference per
// visible-light entry. Before every change the Light makes a private copy
// when the record is shared (UnshareLightData), so a record any other holder
// can see never changes.
//
// While active and enabled a Light is linked at the end of the global light
// list (LightManager.h) that culling walks.
//
// Serialized (type tree version 8) after the Behaviour fields; older
// versions are converted on the type-converting read.
//
// Threading: Lights and their records are changed on the main thread only;
// culling and render jobs read records they hold references to. The
// reference count is the only word shared between threads.
//
// Animated properties (binding kind kLightAnimationBindingKind, registered
// by the class start-up when the animation module is present): the four
// colour channels "m_Color.r/g/b/a", "m_Intensity", "m_Range" (reading the
// effective range), "m_SpotAngle", "m_CookieSize" and "m_ColorTemperature"
// (a float in kelvin) run the full refresh after storing; "m_DrawHalo" is a
// true/false value that refreshes the halo only; the four shadow values
// "m_Shadows.m_Strength/m_Bias/m_NormalBias/m_NearPlane" are stored alone.
//
// Persistent id 108.

#include <atomic>
#include <cstdint>

#include "Runtime/Cameras/CommandBuffer.h"
#include "Runtime/Cameras/TextureBindingInfo.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class Texture;
class Light;
class Transform;

inline constexpr char kFlareReferenceTypeName[] = "PPtr<Flare>";
inline constexpr int32_t kLightAnimationBindingKind = 25;
// The layers a light flare's visibility ray passes through (1 and 2).
inline constexpr uint32_t kLightFlareIgnoreLayers = 6u;

enum LightType
{
    kLightSpot = 0,
    kLightDirectional = 1,
    kLightPoint = 2,
    kLightArea = 3,
};

enum LightRenderMode
{
    kLightRenderModeAuto = 0,
    kLightRenderModeImportant = 1,
    kLightRenderModeNotImportant = 2,
};

enum LightBakeMode
{
    kLightBakeRealtime = 0,
    kLightBakeMixed = 1,
    kLightBakeBaked = 2,
};

// Lightmapping mask bits (both 16-bit halves carry the same bits).
enum : int32_t
{
    kLightmappingRealtime = 1,
    kLightmappingBaked = 2,
    kLightmappingMixed = 4,
    kLightmappingShadowMask = 8,
    kLightmappingUnsetMask = 0x10001,
    kLightmappingAlreadyBaked = 0x20002,
};

// "ShadowSettings".
struct LightShadowSettings
{
    int32_t type = 0;
    int32_t resolution = -1;
    int32_t customResolution = -1;
    float strength = 1.0f;
    float bias = 0.05f;
    float normalBias = 0.4f;
    float nearPlane = 0.2f;

    static const char* GetTypeString() { return "ShadowSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// "LightBakingOutput".
struct LightBakingOutput
{
    int32_t probeOcclusionLightIndex = -1;
    int32_t occlusionMaskChannel = -1;
    int32_t lightmappingMask = 0;

    static const char* GetTypeString() { return "LightBakingOutput"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The light as shaders consume it.
struct GpuLightData
{
    // Spot and point: world position, w 1; directional: forward axis, w 0.
    Vector4f position{0.0f, 0.0f, 0.0f, 1.0f};
    Vector4f spotDirection{0.0f, 0.0f, 1.0f, 1.0f};
    Vector4f color{0.0f, 0.0f, 0.0f, 1.0f};
    float range = 0.0f;
    float attenuation = 0.0f;
    float spotAngle = 0.0f;
    int32_t type = kLightDirectional;
};

struct alignas(16) LightRenderData
{
    // Reference count 1; the settings are those of Reset.
    explicit LightRenderData(MemoryLabel label);
    // A field-by-field copy with a fresh reference count of 1.
    LightRenderData(const LightRenderData& other);
    LightRenderData& operator=(const LightRenderData&) = delete;

    // The defaults; the cookie reference and the baking output stay.
    void Reset();
    // Drops unsuitable cookies and clamps the settings into their ranges.
    void CheckConsistency();
    // Final colour, spot trigonometry, the shader-ready record and the
    // area range.
    void UpdateDerivedData();
    void UpdateGpuLight();
    // World position and rotation of the transform, scale ignored.
    void SetTransformMatrices(const Transform& transform);
    void UpdateCookieTextureInfo();
    void SetCookie(Texture* texture);

    // The area range for area lights, else the range.
    float GetEffectiveRange() const { return m_Type == kLightArea ? m_AreaRange : m_Range; }
    int32_t GetLightmappingMask() const;
    int32_t GetBakeMode() const;
    // The light affects a camera with this culling mask in realtime.
    bool IsRealtimeActive(uint32_t cameraCullingMask) const;
    Vector3f GetWorldPosition() const { return m_LocalToWorld.GetPosition(); }

    std::atomic<int32_t> m_RefCount{1};
    MemoryLabel m_Label;

    int32_t m_OwnerInstanceID = 0;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    BitField m_CullingMask{0xFFFFFFFFu};
    int32_t m_Type = kLightPoint;
    float m_Intensity = 1.0f;
    float m_Range = 10.0f;
    Vector2f m_AreaSize{1.0f, 1.0f};
    float m_SpotAngle = 30.0f;
    float m_CookieSize = 10.0f;
    float m_CotanHalfSpotAngle = 0.0f;
    float m_InvCosHalfSpotAngle = 0.0f;
    int32_t m_RenderMode = kLightRenderModeAuto;
    LightBakingOutput m_BakingOutput;
    int32_t m_Lightmapping = 4;
    bool m_HasCookie = false;
    bool m_DrawHalo = false;
    PPtr<Texture> m_Cookie;
    TextureBindingInfo m_CookieTextureInfo;
    float m_ColorTemperature = 6570.0f;
    bool m_UseColorTemperature = false;
    LightShadowSettings m_Shadows;
    GpuLightData m_GpuLight;
    ColorRGBAf m_FinalColor{1.0f, 1.0f, 1.0f, 1.0f};
    float m_AreaRange = 0.0f;
    Matrix4x4f m_LocalToWorld;
    Matrix4x4f m_WorldToLocal;
    float m_BounceIntensity = 1.0f;

private:
    void ResetSettings();
    void UpdateAreaRange();
};

// One more reference (null stays null).
LightRenderData* AcquireLightRenderData(LightRenderData* data);
// Drops one reference; the last destroys and frees the record under its own
// label.
void ReleaseLightRenderData(LightRenderData* data);

// Node of the global light list (circular, doubly linked, with a head).
struct LightListNode
{
    LightListNode* prev = nullptr;
    LightListNode* next = nullptr;
    Light* light = nullptr;
    bool IsLinked() const { return prev != nullptr; }
};

class Light : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()

    Light(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(Light, Behaviour)

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;
    void RegisterActive() override { AddToManager(); }
    void UnregisterActive() override { RemoveFromManager(); }

    // The record as the Light sees it now; a holder that keeps it past this
    // frame takes a reference (AcquireLightRenderData).
    const LightRenderData& GetLightData() const { return *m_LightData; }
    LightRenderData* GetSharedLightData() const { return m_LightData; }
    // The record made private first, for a caller that changes fields and
    // then runs the full refresh (OnRangeOrAngleChanged).
    LightRenderData& GetWritableLightData();
    ClassNamedPPtr<kFlareReferenceTypeName>& GetFlare() { return m_Flare; }

    // Copy-on-write: a record held elsewhere too is replaced by a private
    // copy (the old one released).
    void UnshareLightData();

    // Joins the end of the global light list (leaving it first when
    // linked), with the transform matrices refreshed.
    void AddToManager();
    void RemoveFromManager();
    bool IsInLightList() const { return m_LightNode.IsLinked(); }
    const LightListNode& GetLightNode() const { return m_LightNode; }
    LightListNode& GetLightNode() { return m_LightNode; }
    // Matrices and derived values from the transform (only while listed).
    void OnTransformChanged();

    // The full refresh: cookie flag, derived values, halo and flare.
    void OnRangeOrAngleChanged();

    void SetType(int32_t type);
    void SetColor(const ColorRGBAf& color);
    void SetIntensity(float intensity);
    void SetRange(float range);
    void SetSpotAngle(float angle);
    void SetCookieSize(float size);
    void SetCookie(Texture* texture);
    // Nothing for the current flare; else stores it (null: none) and, while
    // shown, refreshes the flare.
    void SetFlare(Object* flare);
    void SetShadows(int32_t type);
    void SetAlreadyLightmapped(bool lightmapped);
    void SetBounceIntensity(float intensity);
    void SetColorTemperature(float kelvin);

    // The halo and flare of the light follow its settings. The halo is a
    // record of the halo list (none while the list does not exist) sized by
    // the range (an area light's larger side) times the halo strength. The
    // flare: while shown with a flare, a flare-manager record with the
    // light's shader colour (in gamma space), position (a directional
    // light's forward axis), the render settings' flare strength and fade
    // speed, and ignore layers 6; otherwise no record.
    void UpdateHalo();
    void UpdateFlare();
    int32_t GetFlareHandle() const { return m_FlareHandle; }

    // The final colour of the current record.
    const ColorRGBAf& GetFinalColor() const { return m_LightData->m_FinalColor; }
    // Every light object's full refresh (the graphics settings' light
    // switches changed or were loaded).
    static void RefreshAllLights();

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();
    // The animated-property binding, made and registered when the animation
    // module is present (and none is registered yet); released at clean-up.
    static void RegisterAnimationBinding();
    static void ReleaseAnimationBinding();

    // Command buffers at the light's 6 events (LightCommandBuffers.cpp),
    // each with the mask of the shadow passes it runs in. A null buffer is
    // refused with an error; so are events outside 0..5. The list goes with
    // the light.
    CommandBufferList& GetCommandBufferList() { return m_CommandBuffers; }
    const CommandBufferList& GetCommandBufferList() const { return m_CommandBuffers; }
    bool AddCommandBuffer(int32_t event, CommandBuffer* buffer, uint32_t shadowPassMask = kShadowPassMaskAll);
    void RemoveCommandBuffer(int32_t event, CommandBuffer* buffer);
    void RemoveCommandBuffers(int32_t event);
    void RemoveAllCommandBuffers();
    const dynamic_array<CommandBuffer*>& GetCommandBuffers(int32_t event) const;
    // Runs the buffers of a light event for the shadow passes of `mask`.
    void ExecuteCommandBuffers(int32_t event, uint32_t mask, ShadingContext& context, RenderNodeQueue& queue);

private:
    CommandBufferList m_CommandBuffers{kLightEventCount};
    LightListNode m_LightNode;
    LightRenderData* m_LightData = nullptr;
    ClassNamedPPtr<kFlareReferenceTypeName> m_Flare;
    // The light's record in the halo list, 0 when it has none.
    intptr_t m_HaloHandle = 0;
    int32_t m_FlareHandle = -1;
};
