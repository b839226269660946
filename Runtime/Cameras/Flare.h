#pragma once

// Lens flares: the Flare asset that describes a chain of camera-facing
// sprites, the LensFlare component that puts a source into the world, and
// the FlareLayer component that makes its camera show flares. The sources
// and the per-camera fades live in the process-wide FlareManager
// (FlareManager.h); a Light with a flare registers there too.
//
// A Flare holds one image sheet and a list of elements placed along the
// line from the source through the screen centre (position 0 at the
// source, 1 at the centre, beyond mirrored through it). The sheet is cut
// into images by the texture layout (FlareImageRect).
//
// Serialized forms (no versions):
// - Flare (persistent id 121): "m_Name", "m_FlareTexture" PPtr<Texture>,
//   "m_TextureLayout" int, "m_Elements" vector of FlareElement,
//   "m_UseFog" bool, aligned.
// - FlareElement: "m_ImageIndex" unsigned int, "m_Position", "m_Size"
//   float, "m_Color" ColorRGBA, "m_UseLightColor", "m_Rotate", "m_Zoom",
//   "m_Fade" bool, aligned.
// - LensFlare (persistent id 123): the Behaviour fields, "m_Flare"
//   PPtr<Flare>, "m_Color" ColorRGBA, "m_Brightness", "m_FadeSpeed" float,
//   "m_IgnoreLayers" BitField, "m_Directional" bool, aligned.
// - FlareLayer (persistent id 124): the Behaviour fields only.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Behaviour.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class Camera;
class Texture;

struct FlareElement
{
    uint32_t m_ImageIndex = 0;
    float m_Position = 0.0f;
    float m_Size = 0.0f;
    ColorRGBAf m_Color{0.0f, 0.0f, 0.0f, 0.0f};
    bool m_UseLightColor = false;
    bool m_Rotate = false;
    bool m_Zoom = false;
    bool m_Fade = true;

    static const char* GetTypeString() { return "FlareElement"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The rectangle (uA, vA)-(uB, vB) of image `image` of a sheet cut by
// `layout`, inset by half a texel (hx, hy), v counted from the bottom.
// Layouts: 0 one large and four small images, 1 one large, two medium and
// eight small, 2..5 square grids of 1, 2 x 2, 3 x 3 and 4 x 4. Any other
// layout (negative included) cuts as layout 0.
struct FlareImageRect
{
    float uA, vA, uB, vB;
};
FlareImageRect GetFlareImageRect(int32_t layout, uint32_t image, float hx, float hy);

class Flare : public NamedObject
{
public:
    DECLARE_OBJECT_SERIALIZE()

    Flare(MemoryLabel label, ObjectCreationMode mode);
    ~Flare() override;

    ORVEX_DECLARE_CLASS(Flare, NamedObject)

    // One element {image 0, position 0, size 0.5, colour (1, 1, 1, 0), light
    // colour, zoom, fade}, layout 0, fog on.
    void Reset() override;

    const dynamic_array<FlareElement>& GetElements() const { return m_Elements; }
    dynamic_array<FlareElement>& GetElements() { return m_Elements; }
    Texture* GetTexture() const;
    void SetTexture(Texture* texture);
    int32_t GetTextureLayout() const { return m_TextureLayout; }
    void SetTextureLayout(int32_t layout) { m_TextureLayout = layout; }
    bool GetUseFog() const { return m_UseFog; }
    void SetUseFog(bool useFog) { m_UseFog = useFog; }

private:
    dynamic_array<FlareElement> m_Elements;
    PPtr<Texture> m_FlareTexture;
    int32_t m_TextureLayout = 0;
    bool m_UseFog = true;
};

class LensFlare : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()

    LensFlare(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    ORVEX_DECLARE_CLASS(LensFlare, Behaviour)

    static void PostInitializeClass();

    // Colour (1, 1, 1, 0), brightness 1, fade speed 3, ignore layers 6
    // (layers 1 and 2), not directional.
    void Reset() override;
    // The Behaviour's awake step; then, unless bit 0 of the mode is set, the
    // record follows the loaded fields.
    void AwakeAfterLoad(int32_t awakeMode) override;
    void RegisterActive() override { AddToManager(); }
    void UnregisterActive() override { RemoveFromManager(); }

    // Takes a record in the flare manager and fills it.
    void AddToManager();
    // Frees the record; the handle becomes -1.
    void RemoveFromManager();
    // Pushes the component into its record: colour, world position (the
    // forward axis when directional), flare, layer bit, ignore layers,
    // brightness, fade speed. Nothing without a record.
    void UpdateFlare();
    int32_t GetHandle() const { return m_Handle; }

    // Each setter stores the value and refreshes the record when it has one.
    Flare* GetFlare() const { return m_Flare.Resolve(); }
    void SetFlare(Flare* flare);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    float GetBrightness() const { return m_Brightness; }
    void SetBrightness(float brightness);
    float GetFadeSpeed() const { return m_FadeSpeed; }
    void SetFadeSpeed(float speed);
    uint32_t GetIgnoreLayers() const { return m_IgnoreLayers.m_Bits; }
    void SetIgnoreLayers(uint32_t layers);
    bool GetDirectional() const { return m_Directional; }
    void SetDirectional(bool directional);

private:
    PPtr<Flare> m_Flare;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 0.0f};
    float m_Brightness = 1.0f;
    float m_FadeSpeed = 3.0f;
    BitField m_IgnoreLayers{6u};
    bool m_Directional = false;
    int32_t m_Handle = -1;
};

class FlareLayer : public Behaviour
{
public:
    DECLARE_OBJECT_SERIALIZE()

    FlareLayer(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    ORVEX_DECLARE_CLASS(FlareLayer, Behaviour)

    void RegisterActive() override { AddToManager(); }
    void UnregisterActive() override { RemoveFromManager(); }
    // Gives the game object's camera a fade array (none without a camera).
    void AddToManager();
    // Drops the fade array of the camera this layer registered.
    void RemoveFromManager();

private:
    // The camera registered, kept so that removal works after the camera
    // went first.
    int32_t m_CameraID = 0;
};
