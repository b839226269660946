/*
 * Draws glowing halos from a shared list of records. An active Halo component takes a record by
 * handle and copies its position, colour, size and layer into it, again when its transform
 * changes. HaloList::Render filters the records against the current camera and copies the visible
 * ones into chunks; geometry jobs then turn each chunk into strip vertices, and one draw call
 * follows. The jobs work on the copies, so the chunk memory must live until they have finished.
 * Without a camera, the graphics settings or a usable halo material, nothing is drawn.
 */
#include "Runtime/Cameras/Halo.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShadingContext.h"

namespace
{
// Owned by CreateHaloList and DestroyHaloList; users go through GetHaloList and must expect null.
HaloList* s_HaloList = nullptr;

// Position, colour and the first texture coordinate.
static_assert(sizeof(HaloVertex) == 24 && offsetof(HaloVertex, color) == 12 && offsetof(HaloVertex, u) == 16,
              "a halo vertex has the immediate draws' 24-byte layout");

uint8_t UnitToByte(float value)
{
    // Adding 0.5 rounds to the nearest byte: 0.5 gives 128.0 and so 128, while 1.0 gives 255.5,
    // cut to 255. The clamp keeps the cast within a byte.
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// The vertex colour: faded while the halo is nearer than twice its size,
// linearised in the linear colour space, swapped for devices that want BGRA.
uint32_t HaloVertexColor(const HaloRecord& halo)
{
    ColorRGBA32 color = halo.color;
    const float z = halo.viewPosition.z;
    // Render only lets through halos with z <= -size, so the fade runs from nothing at one size
    // away to full strength at two. A halo of size 0 never gets here, which keeps the division
    // below from dividing by zero.
    if (z > -2.0f * halo.size)
    {
        // With size 5 and z = -7.5, a is floor(255 * 0.5 + 0.5) = 128, and a byte of 200 becomes
        // (129 * 200) >> 8 = 100. At z = -5, a is 0 and every byte fades to 0; using a + 1 lets a
        // = 255 keep a byte unchanged.
        const int32_t a = int32_t(std::floor(255.0f * (-z / halo.size - 1.0f) + 0.5f));
        const auto fade = [a](uint8_t byte) { return uint8_t(((a + 1) * int32_t(byte)) >> 8); };
        color = ColorRGBA32(fade(color.r), fade(color.g), fade(color.b), fade(color.a));
    }
    ColorRGBAf value(color.r / 255.0f, color.g / 255.0f, color.b / 255.0f, color.a / 255.0f);
    // The fade above works on the stored gamma bytes; the conversion comes after it, so swapping
    // the two steps would change the falloff.
    value = LinearColorFromGammaIfNeeded(value);
    ColorRGBA32 out(UnitToByte(value.r), UnitToByte(value.g), UnitToByte(value.b), UnitToByte(value.a));
    if (GetGraphicsCaps().usesSwappedVertexColors)
        std::swap(out.r, out.b);
    return out.GetPacked();
}

void HandleHaloTransformChanged(Object* receiver, int32_t, MessageData&)
{
    // The cast holds because PostInitializeClass registers this handler for the Halo type.
    static_cast<Halo*>(receiver)->UpdateHalo();
}

} // namespace

// --- Geometry --------------------------------------------------------------------

void WriteHaloVertices(const HaloRecord& halo, const Vector3f& cameraPosition, bool stereo, HaloVertex* out)
{
    const float s = halo.size;
    Vector3f centre, points[8];
    if (!stereo)
    {
        // These points are already in view space, which is why Render sets an identity view matrix
        // for this case. The camera looks along -z, so adding to z brings the centre nearer to it:
        // about 1 unit for size 3.
        const float x = halo.viewPosition.x, y = halo.viewPosition.y, z = halo.viewPosition.z;
        centre = Vector3f(x, y, z + 0.333f * s);
        const float offsets[8][2] = {{-s, 0.0f}, {-s, -s}, {0.0f, -s}, {s, -s}, {s, 0.0f}, {s, s}, {0.0f, s}, {-s, s}};
        for (int32_t i = 0; i < 8; ++i)
            points[i] = Vector3f(x + offsets[i][0], y + offsets[i][1], z);
    }
    else
    {
        // Axes of a look rotation towards the camera (up y, else x).
        const Vector3f p = halo.position;
        const Vector3f toCamera = cameraPosition - p;
        const float length = Magnitude(toCamera);
        // A camera sitting on the halo gives no direction, so a fixed one stands in and the
        // division by a tiny length is avoided.
        const Vector3f forward = length > 1e-6f ? toCamera / length : Vector3f(0.0f, 0.0f, 1.0f);
        Vector3f right = Cross(Vector3f(0.0f, 1.0f, 0.0f), forward);
        // With the camera straight above or below, the cross product with y is nearly zero and
        // could not be normalised. For forward (0, 1, 0) the x axis gives right = (0, 0, 1)
        // instead.
        if (SqrMagnitude(right) < 1e-10f)
            right = Cross(Vector3f(1.0f, 0.0f, 0.0f), forward);
        right = Normalize(right);
        const Vector3f up = Cross(forward, right);
        const Vector3f R = right * s, U = up * s;
        centre = p - forward * (0.333f * s);
        // World-space corners in the same order as the offsets of the other branch, because both
        // share the texture coordinates below.
        const Vector3f corners[8] = {p - R, p - R - U, p - U, p + R - U, p + R, p + R + U, p + U, p - R + U};
        std::copy(corners, corners + 8, points);
    }
    const uint32_t color = HaloVertexColor(halo);
    const float uv[8][2] = {{0.0f, 0.5f}, {0.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, 0.0f},
                            {1.0f, 0.5f}, {1.0f, 1.0f}, {0.5f, 1.0f}, {0.0f, 1.0f}};
    const HaloVertex c{centre, color, 0.5f, 0.5f};
    int32_t n = 0;
    out[n++] = c;
    // Nine steps for eight points: the last wraps to point 0 and closes the fan. Centre and rim
    // points alternate, so each pair of neighbouring rim points forms a triangle with the centre,
    // and the triangles between them have no area.
    for (int32_t i = 0; i <= 8; ++i)
    {
        const int32_t k = i & 7;
        out[n++] = c;
        out[n++] = HaloVertex{points[k], color, uv[k][0], uv[k][1]};
    }
    // One centre before the loop, 9 * 2 in it and two here make the 21 of kHaloVertexCount. The
    // repeated centres leave only triangles without area between this halo and the next in the
    // strip.
    out[n++] = c;
    out[n++] = c;
}

void HaloGeometryJob(DynamicGeometryRequest* request)
{
    const HaloChunk& chunk = *static_cast<const HaloChunk*>(request->userData);
    HaloVertex* out = reinterpret_cast<HaloVertex*>(request->vertices);
    // Without vertex memory the job writes nothing.
    if (out == nullptr)
        return;
    // Halo i starts at vertex i * 21, so the third begins at 42. Render asked for 21 vertices per
    // halo of the chunk, which makes the writes fit exactly.
    for (int32_t i = 0; i < chunk.count; ++i)
        WriteHaloVertices(chunk.halos[i], chunk.cameraPosition, chunk.stereo, out + i * kHaloVertexCount);
}

// --- The list ----------------------------------------------------------------------

HaloList* GetHaloList()
{
    return s_HaloList;
}

void CreateHaloList()
{
    // A second call keeps the existing list and its records.
    if (s_HaloList == nullptr)
        s_HaloList = ORVEX_NEW(HaloList, kMemRenderer);
}

void DestroyHaloList()
{
    ORVEX_DELETE(s_HaloList, kMemRenderer);
    s_HaloList = nullptr;
}

int32_t HaloList::AddHalo()
{
    HaloRecord record;
    // Handles rise along the list, so they are unique within it, and 0 stays free to mean "no
    // record". The handle of a removed last record is given out again: after 1, 2, 3 and the
    // removal of 3, the next is 3. An owner must therefore forget its handle on removal.
    record.handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    m_Halos.push_back(record);
    return record.handle;
}

void HaloList::UpdateHalo(int32_t handle, const Vector3f& position, ColorRGBA32 color, float size, uint32_t layerBit)
{
    for (HaloRecord& record : m_Halos)
        if (record.handle == handle)
        {
            record.position = position;
            record.color = color;
            record.size = size;
            record.layerBit = layerBit;
            return;
        }
}

void HaloList::RemoveHalo(int32_t handle)
{
    for (size_t i = 0; i < m_Halos.size(); ++i)
        if (m_Halos[i].handle == handle)
        {
            // Erasing shifts the later records, so the loop has to end here.
            m_Halos.erase(m_Halos.begin() + i);
            return;
        }
}

void HaloList::Render(const CullResults& cullResults, ShadingContext& globalProperties, const Matrix4x4f& viewMatrix)
{
    if (m_Halos.empty() || cullResults.replacement.shader != nullptr)
        return;
    GraphicsSettings* settings = GetGraphicsSettings();
    Camera* camera = GetRenderManager().GetCurrentCamera();
    if (settings == nullptr || camera == nullptr)
        return;
    // The material is looked up by id on each call. If it no longer resolves, the call below gets
    // a null slot and can make a new one.
    Material* material = PPtr<Material>::FromInstanceID(m_MaterialID).Resolve();
    SetCustomRenderPathShader(PPtr<Object>::FromInstanceID(settings->m_LightHalo.m_Shader.GetInstanceID()), material,
                              1);
    // The call may have filled the local pointer with a new material, so its id is written back
    // for the next draw.
    m_MaterialID = material != nullptr ? material->GetInstanceID() : 0;
    if (material == nullptr)
        return;

    // The job input: the requests, then at most one chunk per 64 records.
    const size_t maxChunks = (m_Halos.size() + kHaloChunkSize - 1) / kHaloChunkSize;
    const size_t requestBytes = sizeof(DynamicGeometryRequest) * maxChunks;
    // One block holds both arrays, sized for every record being visible: 130 halos give (130 + 63)
    // / 64 = 3 chunks. It is raw memory, so entries are constructed in place as they come into
    // use.
    void* block = ORVEX_MALLOC_ALIGNED(kMemTempJobAlloc, requestBytes + sizeof(HaloChunk) * maxChunks,
                                       alignof(DynamicGeometryRequest));
    DynamicGeometryRequest* requests = static_cast<DynamicGeometryRequest*>(block);
    HaloChunk* chunks = reinterpret_cast<HaloChunk*>(static_cast<uint8_t*>(block) + requestBytes);
    static_assert(sizeof(DynamicGeometryRequest) % alignof(HaloChunk) == 0, "chunks follow the requests aligned");

    const Vector3f cameraPosition = camera->GetCameraToWorldMatrix().GetPosition();
    const bool stereo = camera->GetStereoEnabled();
    const uint32_t cullingMask = camera->GetSettings().cullingMask.m_Bits;
    int32_t chunkCount = 0;
    HaloChunk* current = nullptr;
    for (HaloRecord& record : m_Halos)
    {
        // Written before the record is copied into a chunk, since the jobs read the copy. The
        // stereo case needs it too, for the fade.
        record.viewPosition = viewMatrix.MultiplyPoint3(record.position);
        // A halo of size 5 passes at z = -5 and is dropped at z = -4. The negated test also drops
        // a position that is not a number.
        if (!(record.viewPosition.z <= -record.size) || (cullingMask & record.layerBit) == 0)
            continue;
        // A chunk starts only when a visible halo needs it, so none is empty: 65 visible halos
        // make one of 64 and one of 1.
        if (current == nullptr || current->count == kHaloChunkSize)
        {
            current = new (&chunks[chunkCount]) HaloChunk();
            current->cameraPosition = cameraPosition;
            current->stereo = stereo;
            new (&requests[chunkCount]) DynamicGeometryRequest();
            requests[chunkCount].userData = current;
            requests[chunkCount].stride = sizeof(HaloVertex);
            ++chunkCount;
        }
        current->halos[current->count++] = record;
        // A full chunk asks for 64 * 21 = 1344 vertices.
        requests[chunkCount - 1].vertexCount += kHaloVertexCount;
    }
    if (chunkCount == 0)
    {
        // No job was scheduled yet, so the block can go at once.
        ORVEX_FREE(kMemTempJobAlloc, block);
        return;
    }

    GfxDevice& device = GetGfxDevice();
    DynamicGeometryChunk geometry;
    device.ScheduleDynamicGeometryJobs(&HaloGeometryJob, nullptr, nullptr, requests, chunkCount,
                                       kPrimitiveTriangleStrip, geometry);
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    // Mono vertices are in view space and need no further view transform. Stereo vertices are in
    // world space and keep the view matrix set on the device.
    if (!stereo)
        device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);
    const int32_t channels = material->SetPass(0, globalProperties, 0, 0);
    // The job input is freed below: the writes end here.
    device.FinishDynamicGeometryJobs();
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    // A pass that could not be set or missing geometry skips only the draw; the matrices are still
    // restored and the block freed.
    if (channels >= 0 && geometry.IsValid() && buffer != nullptr)
    {
        // Devices read the vertices through the declaration: without it they
        // would see none of the three channels.
        const VertexChannelsInfo layout = PositionColorTexCoordLayout();
        buffer->DrawChunk(geometry, ChannelAssigns(channels), layout.GetChannelMask(),
                          device.GetVertexDeclaration(layout), nullptr, 0);
    }
    if (!stereo)
        device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    ORVEX_FREE(kMemTempJobAlloc, block);
}

// --- Halo ----------------------------------------------------------------------------

ORVEX_IMPLEMENT_CLASS(Halo, 122, .postInitCallback = Halo::PostInitializeClass)
IMPLEMENT_OBJECT_SERIALIZE(Halo)

template<class TransferFunction>
void Halo::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Color, "m_Color");
    transfer.Transfer(m_Size, "m_Size");
}

// The handler joins once the messages are numbered.
void Halo::PostInitializeClass()
{
    // A negative index means the message has no number yet, and nothing is registered.
    if (kOnTransformChanged.GetMessageIndex() >= 0)
        GetMessageHandler().RegisterMessageCallback(Halo::GetTypeStatic(), kOnTransformChanged,
                                                    HandleHaloTransformChanged, &MessageParameterTypes::Int);
}

void Halo::Reset()
{
    Super::Reset();
    m_Color = ColorRGBA32(128, 128, 128, 255);
    m_Size = 5.0f;
}

void Halo::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Pushes the loaded colour and size to the record unless bit 0 of the mode is set. A halo that
    // is not in the list has handle 0, and the call does nothing.
    if ((awakeMode & 1) == 0)
        UpdateHalo();
}

void Halo::AddToManager()
{
    HaloList* list = GetHaloList();
    if (list == nullptr)
        return;
    // The handle must be stored before UpdateHalo, which returns early on 0. Until that call the
    // record holds only default values.
    m_Handle = list->AddHalo();
    UpdateHalo();
}

void Halo::RemoveFromManager()
{
    if (HaloList* list = GetHaloList())
        list->RemoveHalo(m_Handle);
    // Cleared even without a list, so a later UpdateHalo cannot write to a record that was given
    // the same number.
    m_Handle = 0;
}

// Copies the current state into the record. SetColor and SetSize change only the fields, so the
// drawn halo follows them after the next call of this method.
void Halo::UpdateHalo()
{
    HaloList* list = GetHaloList();
    if (m_Handle == 0 || list == nullptr)
        return;
    // Without a game object the halo sits at the origin on layer 0.
    Vector3f position(0.0f, 0.0f, 0.0f);
    uint32_t layer = 0;
    if (GameObject* gameObject = GetGameObjectPtr())
    {
        layer = gameObject->GetLayer();
        if (const Transform* transform = static_cast<const Transform*>(gameObject->QueryTransform()))
            position = transform->GetPosition();
    }
    // Layer 5 becomes bit 32, which Render tests against the camera's culling mask. The remainder
    // keeps the shift below the width of the type.
    list->UpdateHalo(m_Handle, position, m_Color, m_Size, 1u << (layer % 32));
}

// --- HaloLayer --------------------------------------------------------------------------

ORVEX_IMPLEMENT_CLASS(HaloLayer, 125)
IMPLEMENT_OBJECT_SERIALIZE(HaloLayer)

template<class TransferFunction>
void HaloLayer::Transfer(TransferFunction& transfer)
{
    // Adds no fields of its own to the stored data.
    Super::Transfer(transfer);
}
