#include "Runtime/Cameras/FlareManager.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraServices.h"
#include "Runtime/Cameras/Flare.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexChannelsInfo.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/PhysicsModuleInterface.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// --- Visibility ---------------------------------------------------------------------

struct FlareVisibilityItem
{
    Vector3f position;
    Vector3f viewport;
    uint32_t ignoreLayers;
    float fadeSpeed;
    bool directional;
    // The camera's fade of the record; only this job writes it.
    float* fade;
};

struct FlareVisibilityJob
{
    FlareVisibilityItem items[kFlaresPerVisibilityJob];
    int32_t count;
    float farClip;
    float deltaTime;
    Vector3f cameraPosition;
};

// The wanted visibility: 1 inside the screen with nothing in the way, else 0.
float TargetVisibility(const FlareVisibilityJob& job, const FlareVisibilityItem& item)
{
    const Vector3f& v = item.viewport;
    const bool onScreen = v.x > 0.0f && v.x < 1.0f && v.y > 0.0f && v.y < 1.0f;
    if (!onScreen || (!item.directional && !(v.z < job.farClip)))
        return 0.0f;
    PhysicsModuleInterface* physics = GetPhysicsModuleInterface();
    if (physics == nullptr)
        return 1.0f;
    Vector3f direction;
    float distance;
    if (item.directional)
    {
        direction = -item.position;
        distance = kFlareDirectionalRayLength;
    }
    else
    {
        const Vector3f towards = item.position - job.cameraPosition;
        distance = Magnitude(towards);
        direction = distance > 0.0f ? towards / distance : towards;
    }
    const bool hit = physics->Raycast(job.cameraPosition, direction, distance, ~item.ignoreLayers,
                                      kPhysicsTriggersFromSettings, nullptr);
    return hit ? 0.0f : 1.0f;
}

void FlareVisibilityJobFunction(void* userData, unsigned index)
{
    const FlareVisibilityJob& job = static_cast<const FlareVisibilityJob*>(userData)[index];
    for (int32_t i = 0; i < job.count; ++i)
    {
        const FlareVisibilityItem& item = job.items[i];
        const float step = item.fadeSpeed * job.deltaTime;
        const float target = TargetVisibility(job, item);
        float& fade = *item.fade;
        if (target > fade)
            fade = std::min(fade + step, 1.0f);
        else if (target < fade)
            fade = std::max(fade - step * 0.5f, 0.0f);
    }
}

// The frame's delta time while playing, else 1.
float FlareDeltaTime()
{
    float time = 0.0f, sinceLevelLoad = 0.0f, delta = 0.0f, smoothDelta = 0.0f;
    if (!IsPlayModeActiveThisFrame() || !GetCameraShaderTimes(time, sinceLevelLoad, delta, smoothDelta))
        return 1.0f;
    return delta;
}

Vector3f CameraPosition(const Camera& camera)
{
    const GameObject* gameObject = camera.GetGameObjectPtr();
    const Transform* transform =
        gameObject != nullptr ? static_cast<const Transform*>(gameObject->QueryTransform()) : nullptr;
    return transform != nullptr ? transform->GetPosition() : camera.GetCameraToWorldMatrix().GetPosition();
}

// --- Geometry -----------------------------------------------------------------------

struct FlareVertex
{
    Vector3f position;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(FlareVertex) == kFlareVertexStride, "a flare vertex is 24 bytes");

// What one geometry job needs of a visible record: everything copied, so
// the job reads nothing the main thread may change.
struct FlareGeometryItem
{
    Matrix4x4f view;
    Matrix4x4f inverseView;
    float brightness; // record brightness x fade
    ColorRGBAf color;
    int32_t layout;
    float fogDensity;
    float directionalDistance;
    bool directional;
    bool useFog;
    bool stereo;
    bool linearColorSpace;
    bool swapRedBlue;
    Vector3f position;
    float halfTexelX, halfTexelY;
    Vector3f cameraPosition;
    int32_t textureID;
    dynamic_array<FlareElement> elements{kMemTempJobAlloc};
};

uint8_t ToByte(float value)
{
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

uint32_t PackVertexColor(const ColorRGBAf& color, bool linear, bool swapRedBlue)
{
    ColorRGBA32 bytes(ToByte(color.r), ToByte(color.g), ToByte(color.b), ToByte(color.a));
    if (linear)
    {
        bytes.r = ToByte(GammaToLinearSpace(bytes.r / 255.0f));
        bytes.g = ToByte(GammaToLinearSpace(bytes.g / 255.0f));
        bytes.b = ToByte(GammaToLinearSpace(bytes.b / 255.0f));
    }
    if (swapRedBlue)
        std::swap(bytes.r, bytes.b);
    return bytes.GetPacked();
}

// The quad's two axes facing the camera from `centre`; false when no basis
// can be made with either hint.
bool CameraFacingAxes(const Vector3f& centre, const FlareGeometryItem& item, bool rotate, Vector3f& right, Vector3f& up)
{
    const Vector3f cameraUp = item.inverseView.GetAxisY();
    const Vector3f forward = item.cameraPosition - centre;
    Matrix3x3f basis;
    if (!LookRotationToMatrix(forward, rotate ? Vector3f(0.0f, 1.0f, 0.0f) : cameraUp, basis) &&
        !LookRotationToMatrix(forward, rotate ? Vector3f(1.0f, 0.0f, 0.0f) : cameraUp, basis))
        return false;
    right = Vector3f(basis.Get(0, 0), basis.Get(1, 0), basis.Get(2, 0));
    up = Vector3f(basis.Get(0, 1), basis.Get(1, 1), basis.Get(2, 1));
    return true;
}

void FlareGeometryJob(DynamicGeometryRequest* request)
{
    const FlareGeometryItem& item = *static_cast<const FlareGeometryItem*>(request->userData);
    FlareVertex* out = reinterpret_cast<FlareVertex*>(request->vertices);
    if (out == nullptr)
        return;
    const Vector3f source = item.directional ? item.view.MultiplyVector3(-item.position * item.directionalDistance)
                                             : item.view.MultiplyPoint3(item.position);
    const float x = source.x, y = source.y, z = source.z;
    float dx = 1.0f, dy = 0.0f;
    const float length = std::sqrt(x * x + y * y);
    if (length > 1e-5f)
    {
        dx = x / length;
        dy = y / length;
    }
    float b = item.brightness;
    if (item.useFog)
        b = FlareFogBrightness(b, item.fogDensity, z);
    const float f = LinearToGammaSpace(b);

    const uint32_t count = request->vertexCount / 4;
    for (uint32_t e = 0; e < count && e < item.elements.size(); ++e)
    {
        const FlareElement& element = item.elements[e];
        FlareImageRect rect = GetFlareImageRect(item.layout, element.m_ImageIndex, item.halfTexelX, item.halfTexelY);
        rect.vA = 1.0f - rect.vA;
        rect.vB = 1.0f - rect.vB;
        // z is the signed view depth, negative in front of the camera.
        float t = element.m_Size * z * 0.01f;
        if (element.m_Zoom)
            t *= b;
        float m = t, o = t;
        if (element.m_Rotate)
        {
            m = dx * t * 1.4f;
            o = dy * t * 1.4f;
        }
        const float cx = (1.0f - element.m_Position) * x;
        const float cy = (1.0f - element.m_Position) * y;

        ColorRGBAf color = element.m_Color;
        if (element.m_UseLightColor)
        {
            color = ColorRGBAf(color.r * item.color.r, color.g * item.color.g, color.b * item.color.b,
                               color.a * item.color.a);
            if (element.m_Fade)
                color = ColorRGBAf(color.r * f, color.g * f, color.b * f, color.a * f);
        }
        else
            color = ColorRGBAf(color.r * f, color.g * f, color.b * f, color.a * f);
        const uint32_t packed = PackVertexColor(color, item.linearColorSpace, item.swapRedBlue);

        FlareVertex* quad = out + e * 4;
        if (!item.stereo)
        {
            quad[0] = {Vector3f(cx - m, cy - o, z), packed, rect.uB, 1.0f - rect.vA};
            quad[1] = {Vector3f(cx + o, cy - m, z), packed, rect.uA, 1.0f - rect.vA};
            quad[2] = {Vector3f(cx + m, cy + o, z), packed, rect.uA, 1.0f - rect.vB};
            quad[3] = {Vector3f(cx - o, cy + m, z), packed, rect.uB, 1.0f - rect.vB};
            continue;
        }
        const Vector3f c = item.inverseView.MultiplyPoint3(Vector3f(cx, cy, z));
        Vector3f right(1.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
        CameraFacingAxes(c, item, element.m_Rotate, right, up);
        quad[0] = {c - right * m - up * o, packed, rect.uA, 1.0f - rect.vA};
        quad[1] = {c + right * o - up * m, packed, rect.uB, 1.0f - rect.vA};
        quad[2] = {c + right * m + up * o, packed, rect.uB, 1.0f - rect.vB};
        quad[3] = {c - right * o + up * m, packed, rect.uA, 1.0f - rect.vB};
    }
}

// One draw of quads: `vertexCount` vertices from `firstVertex` of the chunk.
void DrawFlareQuads(DynamicGeometryBuffer& buffer, const DynamicGeometryChunk& chunk, uint32_t channels,
                    uint32_t firstVertex, uint32_t vertexCount)
{
    if (vertexCount == 0)
        return;
    DrawBufferRange range;
    range.topology = kPrimitiveQuads;
    range.firstVertex = firstVertex;
    range.vertexCount = vertexCount;
    // Emulated quads are drawn as six indices per four vertices.
    range.firstIndexByte = firstVertex / 4 * 6 * uint32_t(sizeof(uint16_t));
    range.indexCount = vertexCount / 4 * 6;
    const VertexChannelsInfo layout = PositionColorTexCoordLayout();
    buffer.DrawChunk(chunk, channels, layout.GetChannelMask(), GetGfxDevice().GetVertexDeclaration(layout), &range, 1);
}
} // namespace

float FlareFogBrightness(float brightness, float fogDensity, float z)
{
    const float d = fogDensity * z;
    return brightness * std::exp(-(d * d));
}

// --- The manager ---------------------------------------------------------------------

FlareManager::FlareManager() : m_Records(kMemRenderer) {}

FlareManager::~FlareManager() = default;

FlareManager& GetFlareManager()
{
    static FlareManager manager;
    return manager;
}

int32_t FlareManager::AddFlare()
{
    for (size_t i = 0; i < m_Records.size(); ++i)
    {
        if (m_Records[i].used)
            continue;
        m_Records[i].used = true;
        for (auto& [camera, fades] : m_CameraFades)
            if (i < fades.size())
                fades[i] = 0.0f;
        return int32_t(i);
    }
    m_Records.push_back(FlareRecord());
    for (auto& [camera, fades] : m_CameraFades)
    {
        fades.resize_with_value(m_Records.size(), 0.0f);
    }
    return int32_t(m_Records.size() - 1);
}

void FlareManager::UpdateFlare(int32_t handle, const Flare* flare, const Vector3f& position, bool directional,
                               float brightness, const ColorRGBAf& color, float fadeSpeed, uint32_t layerBit,
                               uint32_t ignoreLayers)
{
    if (handle < 0 || size_t(handle) >= m_Records.size())
        return;
    FlareRecord& record = m_Records[size_t(handle)];
    record.color = color;
    record.position = position;
    record.flare = flare != nullptr ? flare->GetInstanceID() : 0;
    record.layerBit = layerBit;
    record.ignoreLayers = ignoreLayers;
    record.brightness = brightness;
    record.fadeSpeed = fadeSpeed;
    record.directional = directional;
    record.used = true;
}

void FlareManager::DeleteFlare(int32_t handle)
{
    if (handle >= 0 && size_t(handle) < m_Records.size())
        m_Records[size_t(handle)].used = false;
}

void FlareManager::AddCamera(const Camera* camera)
{
    if (camera == nullptr)
        return;
    auto found = m_CameraFades.find(camera->GetInstanceID());
    if (found == m_CameraFades.end())
        found = m_CameraFades.emplace(camera->GetInstanceID(), dynamic_array<float>(kMemRenderer)).first;
    dynamic_array<float>& fades = found->second;
    fades.clear_dealloc();
    fades.resize_with_value(m_Records.size(), 0.0f);
}

void FlareManager::RemoveCamera(int32_t cameraInstanceID)
{
    m_CameraFades.erase(cameraInstanceID);
}

void FlareManager::RemoveCamera(const Camera* camera)
{
    if (camera != nullptr)
        RemoveCamera(camera->GetInstanceID());
}

const dynamic_array<float>* FlareManager::GetFades(int32_t cameraInstanceID) const
{
    const auto found = m_CameraFades.find(cameraInstanceID);
    return found != m_CameraFades.end() ? &found->second : nullptr;
}

void FlareManager::Update()
{
    Camera* camera = GetCurrentCamera();
    if (camera == nullptr)
        return;
    const auto found = m_CameraFades.find(camera->GetInstanceID());
    if (found == m_CameraFades.end())
        return;
    dynamic_array<float>& fades = found->second;
    // Every record has its fade, whatever was added since.
    if (fades.size() < m_Records.size())
        fades.resize_with_value(m_Records.size(), 0.0f);

    const Vector3f cameraPosition = CameraPosition(*camera);
    const float farClip = camera->GetSettings().farClip;
    const float deltaTime = FlareDeltaTime();
    dynamic_array<FlareVisibilityJob> jobs(kMemTempJobAlloc);
    jobs.reserve((m_Records.size() + kFlaresPerVisibilityJob - 1) / kFlaresPerVisibilityJob);
    for (size_t i = 0; i < m_Records.size(); ++i)
    {
        const FlareRecord& record = m_Records[i];
        if (!record.used)
            continue;
        if (jobs.empty() || jobs.back().count == kFlaresPerVisibilityJob)
        {
            FlareVisibilityJob job;
            job.count = 0;
            job.farClip = farClip;
            job.deltaTime = deltaTime;
            job.cameraPosition = cameraPosition;
            jobs.push_back(job);
        }
        FlareVisibilityJob& job = jobs.back();
        FlareVisibilityItem& item = job.items[job.count++];
        item.position = record.position;
        item.viewport =
            camera->WorldToViewportPoint(record.directional ? cameraPosition + record.position : record.position);
        item.ignoreLayers = record.ignoreLayers;
        item.fadeSpeed = record.fadeSpeed;
        item.directional = record.directional;
        item.fade = &fades[i];
    }
    if (jobs.empty())
        return;
    if (IsJobSystemCreated())
    {
        JobFence fence;
        ScheduleJobForEach(fence, &FlareVisibilityJobFunction, jobs.data(), int(jobs.size()), nullptr);
        SyncFence(fence);
    }
    else
        for (size_t j = 0; j < jobs.size(); ++j)
            FlareVisibilityJobFunction(jobs.data(), unsigned(j));
}

void FlareManager::RenderFlares(const Matrix4x4f& view)
{
    GraphicsSettings* settings = GetGraphicsSettings();
    if (settings == nullptr)
        return;
    // The material is kept by id: it may be destroyed with the objects.
    Material* material = PPtr<Material>::FromInstanceID(m_MaterialID).Resolve();
    const BuiltinShaderSettings& shader = settings->GetBuiltinShaderSetting(kBuiltinShaderLensFlare);
    SetCustomRenderPathShader(PPtr<Object>::FromInstanceID(shader.m_Shader.GetInstanceID()), material, 1);
    m_MaterialID = material != nullptr ? material->GetInstanceID() : 0;
    if (material == nullptr || material->GetShader() == nullptr)
        return;

    Camera* camera = GetCurrentCamera();
    if (camera == nullptr)
        return;
    const RenderSettings* renderSettings = GetRenderSettings();
    const float fogDensity =
        renderSettings != nullptr && renderSettings->GetFogEnabled() ? renderSettings->GetFogDensity() : 0.0f;
    const float directionalDistance = 2.0f * camera->GetSettings().nearClip;

    Update();
    if (m_Records.empty())
        return;
    const dynamic_array<float>* fades = GetFades(camera->GetInstanceID());
    if (fades == nullptr)
        return;

    // The visible records, in record order, each with its own job input.
    dynamic_array<FlareGeometryItem> items(kMemTempJobAlloc);
    items.reserve(m_Records.size());
    Matrix4x4f inverseView;
    InvertMatrix4x4Full(view, inverseView);
    const bool stereo = camera->GetStereoEnabled();
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    const bool swapRedBlue = GetGraphicsCaps().usesSwappedVertexColors;
    for (size_t i = 0; i < m_Records.size() && i < fades->size(); ++i)
    {
        const FlareRecord& record = m_Records[i];
        const float fade = (*fades)[i];
        if (!record.used || !(fade > 0.0f))
            continue;
        const Flare* flare = PPtr<Flare>::FromInstanceID(record.flare).Resolve();
        const Texture* texture = flare != nullptr ? flare->GetTexture() : nullptr;
        if (texture == nullptr || flare->GetElements().empty())
            continue;
        FlareGeometryItem& item = items.emplace_back();
        item.view = view;
        item.inverseView = inverseView;
        item.brightness = record.brightness * fade;
        item.color = record.color;
        item.layout = flare->GetTextureLayout();
        item.fogDensity = fogDensity;
        item.directionalDistance = directionalDistance;
        item.directional = record.directional;
        item.useFog = flare->GetUseFog();
        item.stereo = stereo;
        item.linearColorSpace = linear;
        item.swapRedBlue = swapRedBlue;
        item.position = record.position;
        float texelX = 1.0f, texelY = 1.0f;
        texture->GetTexelSize(texelX, texelY);
        item.halfTexelX = texelX * 0.5f;
        item.halfTexelY = texelY * 0.5f;
        item.cameraPosition = CameraPosition(*camera);
        item.textureID = texture->GetInstanceID();
        item.elements = flare->GetElements();
    }
    if (items.empty())
        return;

    GfxDevice& device = GetGfxDevice();
    DynamicGeometryBuffer* buffer = device.GetDynamicGeometryBuffer();
    if (buffer == nullptr)
        return;
    dynamic_array<DynamicGeometryRequest> requests(kMemTempJobAlloc);
    requests.resize_initialized(items.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        requests[i].vertexCount = uint32_t(items[i].elements.size() * 4);
        requests[i].stride = kFlareVertexStride;
        requests[i].userData = &items[i];
    }
    DynamicGeometryChunk chunk;
    device.ScheduleDynamicGeometryJobs(&FlareGeometryJob, nullptr, nullptr, requests.data(), int32_t(requests.size()),
                                       kPrimitiveQuads, chunk);
    // The job inputs are ours: the writes end here, before they go.
    device.FinishDynamicGeometryJobs();
    if (!chunk.IsValid())
        return;

    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    if (!stereo)
        device.SetViewMatrix(Matrix4x4f());
    device.SetWorldMatrix(Matrix4x4f());

    ShadingContext* context = ShadingContext::GetGlobal();
    const int32_t flareTexture = FastPropertyName("_FlareTexture").index;
    int32_t channels = -1;
    int32_t boundTexture = 0;
    uint32_t pendingFirst = 0, pendingCount = 0, nextVertex = 0;
    for (size_t i = 0; i < items.size(); ++i)
    {
        const Texture* texture = PPtr<Texture>::FromInstanceID(items[i].textureID).Resolve();
        if (i == 0 || items[i].textureID != boundTexture)
        {
            if (channels >= 0)
                DrawFlareQuads(*buffer, chunk, uint32_t(channels), pendingFirst, pendingCount);
            pendingFirst = nextVertex;
            pendingCount = 0;
            boundTexture = items[i].textureID;
            if (texture != nullptr)
                Shader::SetGlobalTexture(flareTexture, texture->GetTextureID(), texture->GetDimension());
            channels = context != nullptr ? material->SetPass(0, *context, 0, 0) : -1;
        }
        pendingCount += requests[i].vertexCount;
        nextVertex += requests[i].vertexCount;
    }
    if (channels >= 0)
        DrawFlareQuads(*buffer, chunk, uint32_t(channels), pendingFirst, pendingCount);

    if (!stereo)
        device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}

void RenderCameraFlares(Camera& camera, uint32_t renderFlags)
{
    const GameObject* gameObject = camera.GetGameObjectPtr();
    const FlareLayer* layer =
        gameObject != nullptr ? static_cast<FlareLayer*>(gameObject->QueryComponentByType(FlareLayer::GetTypeStatic()))
                              : nullptr;
    if (layer == nullptr || !layer->GetEnabled())
        return;
    FlareManager& manager = GetFlareManager();
    constexpr uint32_t kStereoFlags =
        kRenderFlagSinglePassStereo | kRenderFlagStereoInstancing | kRenderFlagStereoMultiview;
    if ((renderFlags & kStereoFlags) == 0)
    {
        manager.RenderFlares(camera.GetWorldToCameraMatrix());
        return;
    }
    GfxDevice& device = GetGfxDevice();
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        device.SetStereoActiveEye(eye + 1);
        manager.RenderFlares(camera.GetStereoViewMatrix(eye));
    }
    device.SetStereoActiveEye(3);
}
