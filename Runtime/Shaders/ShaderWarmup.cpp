// Warm-up: drawing a degenerate triangle once with each shader variant that
// will be needed, so that its device programs exist before the game first
// draws with it (ShaderVariantCollection::WarmUp, Shader::WarmupAllShaders).
//
// Every draw is three zero vertices of one shared 60-byte-stride chunk of
// the device's dynamic geometry buffer, under the full-screen orthographic
// matrices, with a copy of the global shading context whose keywords are
// set per variant. Without a chunk (the null device, or a buffer that
// gives none) the passes are still applied, so the programs are made and
// counted, and nothing is drawn.

#include <chrono>
#include <cstring>
#include <set>
#include <vector>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Shaders/ShadingContext.h"

namespace
{
constexpr uint32_t kWarmupStride = 60;
constexpr uint32_t kWarmupVertices = 3;
constexpr uint32_t kWarmupChannels = 0x9F;
constexpr int32_t kLightModeCount = 14;

// Begins the device's frame unless it is inside one, and ends it when the
// scope ends; `valid` false when the device reports an invalid state (the
// frame was ended at once).
class WarmupFrame
{
public:
    explicit WarmupFrame(GfxDevice& device) : m_Device(device)
    {
        if (m_Device.IsInsideFrame())
            return;
        m_Device.BeginFrame();
        m_Began = true;
        if (!m_Device.IsValidState())
        {
            m_Device.EndFrame();
            m_Began = false;
            valid = false;
        }
    }
    ~WarmupFrame()
    {
        if (m_Began)
            m_Device.EndFrame();
    }
    WarmupFrame(const WarmupFrame&) = delete;
    WarmupFrame& operator=(const WarmupFrame&) = delete;

    bool valid = true;

private:
    GfxDevice& m_Device;
    bool m_Began = false;
};

// The chunk, the saved matrices and the local context of one warm-up.
class WarmupDrawer
{
public:
    explicit WarmupDrawer(GfxDevice& device)
    {
        if (const ShadingContext* global = ShadingContext::GetGlobal())
            m_Context.CopyFrom(*global);
        LoadFullScreenOrthoMatrix(-1.0f, 100.0f);
        if (device.GetRenderer() == kGfxRendererNull)
            return;
        m_Buffer = device.GetDynamicGeometryBuffer();
        if (m_Buffer == nullptr ||
            !m_Buffer->GetChunk(kWarmupStride, kWarmupVertices, 0, kPrimitiveTriangleStrip, m_Chunk) ||
            m_Chunk.vertices == nullptr)
        {
            m_Buffer = nullptr;
            return;
        }
        std::memset(m_Chunk.vertices, 0, size_t(kWarmupStride) * kWarmupVertices);
        m_Buffer->ReleaseChunk(m_Chunk, kWarmupVertices, 0);
    }
    WarmupDrawer(const WarmupDrawer&) = delete;
    WarmupDrawer& operator=(const WarmupDrawer&) = delete;

    // Applies the pass for the keywords and draws the chunk; false when the
    // pass answered -1.
    bool Draw(ShaderPass& pass, Shader& shader, const ShaderKeywordBits& keywords)
    {
        m_Context.keywords = keywords;
        const int32_t channels =
            pass.ApplyPass(0, shader.GetRuntimeShader()->GetDefaultProperties(), m_Context, &shader, nullptr, nullptr);
        if (channels == -1)
            return false;
        if (m_Buffer != nullptr)
        {
            VertexDeclaration* declaration = nullptr;
            if (GetGfxDeviceHooks().warmupVertexDeclaration != nullptr)
                declaration = GetGfxDeviceHooks().warmupVertexDeclaration(uint32_t(channels));
            m_Buffer->DrawChunk(m_Chunk, ChannelAssigns(channels), kWarmupChannels, declaration, nullptr, 0);
        }
        return true;
    }

private:
    GfxDeviceMatricesScope m_Matrices;
    ShadingContext m_Context;
    DynamicGeometryBuffer* m_Buffer = nullptr;
    DynamicGeometryChunk m_Chunk;
};

// The first pass of the light mode in the first sub-shader within the
// global maximum LOD that has one.
ShaderPass* FindWarmupPass(const RuntimeShader& runtime, int32_t passType)
{
    if (passType < 0 || passType >= kLightModeCount)
        return nullptr;
    const int32_t maximumLOD = Shader::GetGlobalMaximumLOD();
    for (int32_t s = 0; s < runtime.GetSubShaderCount(); ++s)
    {
        const SubShader& subShader = *runtime.GetSubShader(s);
        if (subShader.lod > maximumLOD)
            continue;
        // A pass without a light-mode tag has the mode "ALWAYS" (0).
        for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
            if (subShader.GetPass(p)->lightMode == passType)
                return subShader.GetPass(p);
    }
    return nullptr;
}

struct WarmupAllState
{
    std::set<const ShaderPass*> passesDone;
    std::set<const ShaderProgram*> programsDone;
};

// The combinations one pass adds: each variant of its vertex or fragment
// program, whichever has more (the fragment one on a tie), once per call.
int32_t WarmupPass(WarmupDrawer& drawer, WarmupAllState& state, ShaderPass& pass, Shader& shader)
{
    if (pass.type != kPassTypeNormal || !state.passesDone.insert(&pass).second)
        return 0;
    ShaderProgram* vertex = pass.GetProgram(1);
    ShaderProgram* fragment = pass.GetProgram(2);
    ShaderProgram* program = fragment;
    if (fragment == nullptr || (vertex != nullptr && vertex->GetVariantCount() > fragment->GetVariantCount()))
        program = vertex;
    if (program == nullptr)
        return 1;
    if (!state.programsDone.insert(program).second)
        return 0;
    int32_t drawn = 0;
    for (uint32_t i = 0; i < program->GetVariantCount(); ++i)
        drawn += drawer.Draw(pass, shader, program->GetVariantKeywords(i)) ? 1 : 0;
    return drawn;
}
} // namespace

void ShaderVariantCollection::WarmUp()
{
    // Set first: a collection that cannot draw still counts as warmed up.
    if (m_WarmedUp)
        return;
    m_WarmedUp = true;
    if (m_Shaders.empty() || !IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    WarmupFrame frame(device);
    if (!frame.valid)
        return;
    WarmupDrawer drawer(device);
    for (const auto& entry : m_Shaders)
    {
        Shader* shader = PPtr<Shader>::FromInstanceID(entry.first);
        if (shader == nullptr || shader->GetRuntimeShader() == nullptr)
            continue;
        for (const ShaderVariantInfo& variant : entry.second.variants)
        {
            ShaderPass* pass = FindWarmupPass(*shader->GetRuntimeShader(), variant.passType);
            if (pass != nullptr && pass->type == kPassTypeNormal)
                drawer.Draw(*pass, *shader, variant.keywords);
        }
    }
}

void Shader::WarmupAllShaders()
{
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    WarmupFrame frame(device);
    if (!frame.valid)
        return;
    const auto start = std::chrono::steady_clock::now();
    WarmupDrawer drawer(device);
    WarmupAllState state;
    std::vector<Object*> shaders;
    Object::FindObjectsOfType(Shader::GetTypeStatic(), shaders, true);
    int32_t shaderCount = 0;
    int32_t combinations = 0;
    for (Object* object : shaders)
    {
        Shader* shader = static_cast<Shader*>(object);
        RuntimeShader* runtime = shader->GetRuntimeShader();
        if (runtime == nullptr)
            continue;
        ++shaderCount;
        for (int32_t s = 0; s < runtime->GetSubShaderCount(); ++s)
        {
            const SubShader& subShader = *runtime->GetSubShader(s);
            for (int32_t p = 0; p < subShader.GetPassCount(); ++p)
                combinations += WarmupPass(drawer, state, *subShader.GetPass(p), *shader);
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ConsolePrintf("Shader warmup: %i shaders %i combinations %.3fs\n", shaderCount, combinations, seconds);
}
