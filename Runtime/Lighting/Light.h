#pragma once

// The component that puts a light into a scene, in its least form: the
// render data's stored settings with their reset values and the serialized
// layout (type tree version 8, after the Behaviour fields). The global light
// list, halos, flares, derived values and copy-on-write sharing of the render
// data come with the lighting module.
//
// Threading: main thread.
//
// Persistent id 108.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

inline constexpr char kTextureReferenceTypeName[] = "PPtr<Texture>";
inline constexpr char kFlareReferenceTypeName[] = "PPtr<Flare>";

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

// The stored settings of a light with their reset values.
struct LightRenderData
{
    int32_t type = 2;
    ColorRGBAf color{1.0f, 1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
    float range = 10.0f;
    float spotAngle = 30.0f;
    float cookieSize = 10.0f;
    LightShadowSettings shadows;
    ClassNamedPPtr<kTextureReferenceTypeName> cookie;
    bool drawHalo = false;
    LightBakingOutput bakingOutput;
    int32_t renderMode = 0;
    BitField cullingMask{0xFFFFFFFFu};
    int32_t lightmapping = 4;
    Vector2f areaSize{1.0f, 1.0f};
    float bounceIntensity = 1.0f;
    float colorTemperature = 6570.0f;
    bool useColorTemperature = false;

    // The reset values; the cookie and the baking output stay.
    void Reset();
};

class Light : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()

    Light(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    ORVEX_DECLARE_CLASS(Light, Behaviour)

    void Reset() override;
    void RegisterActive() override {}
    void UnregisterActive() override {}

    const LightRenderData& GetLightData() const { return m_LightData; }
    LightRenderData& GetLightData() { return m_LightData; }
    ClassNamedPPtr<kFlareReferenceTypeName>& GetFlare() { return m_Flare; }

    // The derived data, recomputed from the stored settings: the final
    // colour in linear space (colour times intensity; with the graphics
    // settings' linear intensity, the linear colour times the colour
    // temperature's tint when the light uses one).
    void RefreshLightData();
    const ColorRGBAf& GetFinalColor() const { return m_FinalColor; }
    // Every light object's RefreshLightData (the graphics settings' light
    // switches changed or were loaded).
    static void RefreshAllLights();

private:
    LightRenderData m_LightData;
    ColorRGBAf m_FinalColor{1.0f, 1.0f, 1.0f, 1.0f};
    ClassNamedPPtr<kFlareReferenceTypeName> m_Flare;
};
