/*
 * Holds the flare asset's data, cuts its image sheet into rectangles, and keeps the process-wide
 * flare manager in step with the components in the scene. An active LensFlare owns one manager
 * record, known by its handle; setters, loading and transform changes all end in UpdateFlare,
 * which rewrites the record in full. A handle of -1 means no record, and changes are then just
 * stored until activation pushes them. FlareLayer registers its camera in the same manager and
 * remembers it by instance ID.
 */
#include "Runtime/Cameras/Flare.h"

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/FlareManager.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Textures/Texture.h"

// --- Image layouts -----------------------------------------------------------------

FlareImageRect GetFlareImageRect(int32_t layout, uint32_t image, float hx, float hy)
{
    // Small images alternate columns: odd images on the left, even on the
    // right.
    const float column = (image & 1u) != 0 ? 0.0f : 1.0f;
    // The large image fills the lower half, the two medium ones the upper left quarter, and the
    // small ones a grid of 2 columns and 4 rows in the upper right quarter.
    if (layout == 1)
    {
        if (image == 0)
            return {0.0f, 0.0f, 1.0f - hx, 0.5f - hy};
        if (image == 1)
            return {0.0f, 0.5f, 0.5f - hx, 0.75f - hy};
        if (image == 2)
            return {0.0f, 0.75f, 0.5f - hx, 1.0f - hy};
        // Images 0 to 2 have returned by now, so the unsigned subtraction cannot wrap. Image 6 is
        // even, so column 1, and (6 - 3) >> 1 gives row 1: u 0.75 to 1, v 0.625 to 0.75 before the
        // inset.
        const float row = float((image - 3u) >> 1);
        return {0.5f + column * 0.25f + hx, 0.5f + row * 0.125f + hy, 0.5f + (column + 1.0f) * 0.25f - hx,
                0.5f + (row + 1.0f) * 0.125f - hy};
    }
    if (layout >= 2 && layout <= 5)
    {
        // Layout 4 gives 3 cells a side; image 5 is then column 2, row 1, so u runs from 2/3 to 1
        // and v from 1/3 to 2/3 before the inset.
        const uint32_t cells = uint32_t(layout - 1);
        const float g = float(cells);
        const float x = float(image % cells);
        const float y = float(image / cells);
        return {x / g + hx, y / g + hy, (x + 1.0f) / g - hx, (y + 1.0f) / g - hy};
    }
    // Layout 0, and any layout outside the table.
    if (image == 0)
        return {hx, hy, 1.0f - hx, 0.5f - hy};
    // Image 0 has returned, so image - 1 cannot wrap. Image 3 is odd, so column 0, with row 1: u 0
    // to 0.5, v 0.75 to 1 before the inset.
    const float row = float((image - 1u) >> 1);
    return {column * 0.5f + hx, 0.5f + row * 0.25f + hy, (column + 1.0f) * 0.5f - hx, 0.5f + (row + 1.0f) * 0.25f - hy};
}

// --- Flare ---------------------------------------------------------------------------

template<class TransferFunction>
void FlareElement::Transfer(TransferFunction& transfer)
{
    // The names and order of these calls are the stored form. It carries no version, so a renamed
    // or moved field could not be told apart from older data.
    transfer.Transfer(m_ImageIndex, "m_ImageIndex");
    transfer.Transfer(m_Position, "m_Position");
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_UseLightColor, "m_UseLightColor");
    transfer.Transfer(m_Rotate, "m_Rotate");
    transfer.Transfer(m_Zoom, "m_Zoom");
    transfer.Transfer(m_Fade, "m_Fade");
    transfer.Align();
}

ORVEX_IMPLEMENT_CLASS(Flare, 121)
IMPLEMENT_OBJECT_SERIALIZE(Flare)

Flare::Flare(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode), m_Elements(label) {}

Flare::~Flare() = default;

template<class TransferFunction>
void Flare::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_FlareTexture, "m_FlareTexture");
    transfer.Transfer(m_TextureLayout, "m_TextureLayout");
    transfer.Transfer(m_Elements, "m_Elements");
    transfer.Transfer(m_UseFog, "m_UseFog");
    transfer.Align();
}

Texture* Flare::GetTexture() const
{
    return m_FlareTexture.Resolve();
}

void Flare::SetTexture(Texture* texture)
{
    m_FlareTexture = texture;
}

void Flare::Reset()
{
    Super::Reset();
    // Fields not set here keep the FlareElement initialisers: image 0, position 0, no rotation.
    // The list is cleared before the push, so repeated resets still leave one element. The texture
    // reference is not touched here.
    FlareElement element;
    element.m_Size = 0.5f;
    element.m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    element.m_UseLightColor = true;
    element.m_Zoom = true;
    element.m_Fade = true;
    m_Elements.clear();
    m_Elements.push_back(element);
    m_TextureLayout = 0;
    m_UseFog = true;
}

// --- LensFlare -----------------------------------------------------------------------

namespace
{
void HandleLensFlareTransformChanged(Object* receiver, int32_t, MessageData&)
{
    // The cast holds because the callback is registered for the LensFlare type.
    LensFlare* flare = static_cast<LensFlare*>(receiver);
    if (flare->GetHandle() != -1)
        flare->UpdateFlare();
}
} // namespace

ORVEX_IMPLEMENT_CLASS(LensFlare, 123, .postInitCallback = LensFlare::PostInitializeClass)
IMPLEMENT_OBJECT_SERIALIZE(LensFlare)

template<class TransferFunction>
void LensFlare::Transfer(TransferFunction& transfer)
{
    // m_Handle is not transferred: it names a record of the running manager and is taken anew on
    // activation.
    Super::Transfer(transfer);
    transfer.Transfer(m_Flare, "m_Flare");
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_Brightness, "m_Brightness");
    transfer.Transfer(m_FadeSpeed, "m_FadeSpeed");
    transfer.Transfer(m_IgnoreLayers, "m_IgnoreLayers");
    transfer.Transfer(m_Directional, "m_Directional");
    transfer.Align();
}

// The handler joins once the messages are numbered.
void LensFlare::PostInitializeClass()
{
    // A negative index means the message has no number yet, and then nothing is registered.
    if (kOnTransformChanged.GetMessageIndex() >= 0)
        GetMessageHandler().RegisterMessageCallback(LensFlare::GetTypeStatic(), kOnTransformChanged,
                                                    HandleLensFlareTransformChanged,
                                                    kOnTransformChanged.GetParameterType());
}

void LensFlare::Reset()
{
    Super::Reset();
    m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f);
    m_Brightness = 1.0f;
    m_FadeSpeed = 3.0f;
    m_IgnoreLayers.m_Bits = 6u;
    m_Directional = false;
}

void LensFlare::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Loading writes the fields without going through the setters, so a component that already has
    // a record must push them again.
    if ((awakeMode & 1) == 0 && m_Handle != -1)
        UpdateFlare();
}

void LensFlare::AddToManager()
{
    // The handle must be stored before UpdateFlare, which does nothing at -1. Each call takes a
    // new record, so RemoveFromManager has to come between two calls.
    m_Handle = GetFlareManager().AddFlare();
    UpdateFlare();
}

void LensFlare::RemoveFromManager()
{
    if (m_Handle != -1)
        GetFlareManager().DeleteFlare(m_Handle);
    m_Handle = -1;
}

void LensFlare::UpdateFlare()
{
    if (m_Handle == -1)
        return;
    // Without a game object the record gets the origin and layer 0. For a directional flare the
    // position argument carries the world direction of the local z axis instead of a point.
    Vector3f position(0.0f, 0.0f, 0.0f);
    uint32_t layer = 0;
    if (GameObject* gameObject = GetGameObjectPtr())
    {
        layer = gameObject->GetLayer();
        if (const Transform* transform = static_cast<const Transform*>(gameObject->QueryTransform()))
            position =
                m_Directional ? transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)) : transform->GetPosition();
    }
    // The layer is sent as a mask bit, in the same form as the ignore mask: layer 2 gives 4, which
    // is within the default mask 6. The modulo keeps the shift below 32, beyond which it would be
    // undefined.
    GetFlareManager().UpdateFlare(m_Handle, m_Flare.Resolve(), position, m_Directional, m_Brightness, m_Color,
                                  m_FadeSpeed, 1u << (layer % 32u), m_IgnoreLayers.m_Bits);
}

void LensFlare::SetFlare(Flare* flare)
{
    m_Flare = flare;
    UpdateFlare();
}

void LensFlare::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    UpdateFlare();
}

void LensFlare::SetBrightness(float brightness)
{
    m_Brightness = brightness;
    UpdateFlare();
}

void LensFlare::SetFadeSpeed(float speed)
{
    m_FadeSpeed = speed;
    UpdateFlare();
}

void LensFlare::SetIgnoreLayers(uint32_t layers)
{
    m_IgnoreLayers.m_Bits = layers;
    UpdateFlare();
}

void LensFlare::SetDirectional(bool directional)
{
    // The flag decides whether the record holds a point or a direction, so UpdateFlare must work
    // out the position again.
    m_Directional = directional;
    UpdateFlare();
}

// --- FlareLayer ----------------------------------------------------------------------

ORVEX_IMPLEMENT_CLASS(FlareLayer, 124)
IMPLEMENT_OBJECT_SERIALIZE(FlareLayer)

template<class TransferFunction>
void FlareLayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

void FlareLayer::AddToManager()
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Camera* camera = gameObject != nullptr
                               ? static_cast<Camera*>(gameObject->QueryComponentByType(Camera::GetTypeStatic()))
                               : nullptr;
    // m_CameraID stays 0 here, so the matching removal leaves the manager alone.
    if (camera == nullptr)
        return;
    m_CameraID = camera->GetInstanceID();
    GetFlareManager().AddCamera(camera);
}

void FlareLayer::RemoveFromManager()
{
    if (m_CameraID != 0)
        GetFlareManager().RemoveCamera(m_CameraID);
    m_CameraID = 0;
}
