#pragma once

// The terrain suites' fixture: the object world with a listener component
// whose game objects record every "OnTerrainChanged" they hear, a physics
// query slot that records what the heightmap asks of it (height fields made,
// released and changed in place), collider links that record their calls,
// and the terrain data and textures a test makes (destroyed before the
// world stops). Every record goes into one event list, so tests can check
// the order of what happened.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/PhysicsQueryModuleInterface.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/GfxDevice/TestGfxDevice.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"
#include "Support/LogCapture.h"
#include "Support/PhysicsQueryStub.h"

namespace terraintest
{
inline std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

inline RuntimeTypeRecord& ListenerType()
{
    static RuntimeTypeRecord type;
    return type;
}

// Hears "OnTerrainChanged" natively; `onMessage` runs inside the delivery.
class TerrainListener : public Component
{
public:
    TerrainListener(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const RuntimeTypeRecord* GetType() const override { return &ListenerType(); }
    static Object* Create(MemoryLabel label, ObjectCreationMode mode)
    {
        return ORVEX_NEW(TerrainListener, label, label, mode);
    }
    static void (*&OnMessage())(int32_t flags)
    {
        static void (*callback)(int32_t) = nullptr;
        return callback;
    }
};

inline void OnTerrainChangedHeard(Object*, int32_t, MessageData& data)
{
    Events().push_back("message " + std::to_string(int32_t(data.data)));
    if (TerrainListener::OnMessage() != nullptr)
        TerrainListener::OnMessage()(int32_t(data.data));
}

// The captured messages without the line ends the log adds.
inline std::vector<std::string> Lines(const LogCapture& log)
{
    std::vector<std::string> lines = log.Get();
    for (std::string& line : lines)
        while (!line.empty() && (line.back() == '\n' || line.back() == ' '))
            line.pop_back();
    return lines;
}

// A collider on a heightmap: each call recorded as "<name> rebuild" or
// "<name> modified".
class RecordingColliderLink : public HeightmapColliderLink
{
public:
    explicit RecordingColliderLink(std::string linkName) : name(std::move(linkName)) {}
    void RebuildShape() override { Events().push_back(name + " rebuild"); }
    void HeightsModified() override { Events().push_back(name + " modified"); }
    std::string name;
};

// The 3D physics query slot as the heightmap uses it (the rest answers
// nothing). Height fields are numbered handles.
class RecordingPhysicsQueries : public PhysicsQueryStub
{
public:
    struct Description
    {
        PhysicsHeightFieldDesc desc;
        std::vector<uint32_t> samples;
    };
    std::vector<Description> created;
    std::vector<Description> modified;
    std::vector<std::pair<int32_t, int32_t>> modifiedAt; // column, row
    int32_t released = 0;
    uintptr_t nextHandle = 0x1000;

    static Description Copy(const PhysicsHeightFieldDesc& desc)
    {
        Description copy{desc, std::vector<uint32_t>(desc.sampleCount)};
        if (desc.samples != nullptr && desc.sampleCount != 0)
            std::memcpy(copy.samples.data(), desc.samples, size_t(desc.sampleCount) * 4);
        copy.desc.samples = nullptr;
        return copy;
    }

    void* CreateHeightField(const PhysicsHeightFieldDesc* desc) override
    {
        created.push_back(Copy(*desc));
        Events().push_back("height field");
        return reinterpret_cast<void*>(nextHandle++);
    }
    bool ModifyHeightFieldSamples(void*, int32_t column, int32_t row, const PhysicsHeightFieldDesc& desc, bool) override
    {
        modified.push_back(Copy(desc));
        modifiedAt.push_back({column, row});
        return true;
    }
    void ReleaseKitObject(void*) override { ++released; }
};

class TerrainFixture : public EngineFixture
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override
    {
        registry.RegisterObjectClass(&ListenerType(), &Component::GetTypeStatic(), "TerrainListener", 1198, 16,
                                     TerrainListener::Create);
    }
    void RegisterMessageCallbacks(MessageHandler& handler) override
    {
        handler.RegisterMessageCallback(ListenerType(), kOnTerrainChanged, OnTerrainChangedHeard,
                                        kOnTerrainChanged.GetParameterType());
    }
    void SetUp() override
    {
        Events().clear();
        TerrainListener::OnMessage() = nullptr;
        EngineFixture::SetUp();
    }
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyAndFreeObject(object);
        m_Objects.clear();
        SetPhysicsQueryModuleInterface(nullptr);
        TerrainListener::OnMessage() = nullptr;
        EngineFixture::TearDown();
    }

    template<class T>
    T* Make()
    {
        Object* object = Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
        m_Objects.push_back(object);
        return static_cast<T*>(object);
    }
    // Destroyed by the test itself from here on.
    void Forget(Object* object)
    {
        for (size_t i = 0; i < m_Objects.size(); ++i)
            if (m_Objects[i] == object)
                m_Objects.erase(m_Objects.begin() + long(i));
    }

    // A terrain data with a heightmap of `resolution` and world size.
    TerrainData* MakeTerrain(int32_t resolution = 33, const Vector3f& size = Vector3f(32, 10, 32))
    {
        TerrainData* terrain = Make<TerrainData>();
        terrain->GetHeightmap().SetResolution(resolution);
        terrain->GetHeightmap().SetSize(size);
        return terrain;
    }
    // A tree's mesh: bounds centre (0, 5, 0), extent (2, 5, 3).
    Mesh* TreeMesh()
    {
        Mesh* mesh = CreateMeshObject(4, kMemBaseObject);
        m_Objects.push_back(mesh);
        const Vector3f positions[3] = {{-2, 0, -3}, {2, 10, 3}, {0, 5, 0}};
        mesh->SetVertices(positions, 3);
        const int32_t triangle[3] = {0, 1, 2};
        mesh->SetIndicesForSubMesh(triangle, 3, -1, 0, true);
        return mesh;
    }
    // A game object with a listener, registered as a user of `terrain`.
    GameObject* MakeUser(TerrainData& terrain)
    {
        GameObject* gameObject = Make<GameObject>();
        auto* listener =
            static_cast<Component*>(Object::Produce(&ListenerType(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Objects.push_back(listener);
        gameObject->AddComponentInternal(listener);
        gameObject->Activate();
        terrain.AddUser(gameObject);
        return gameObject;
    }
    // A readable RGBA32 texture of `width` x `height`, every texel from
    // `texel(x, y)`.
    template<class Texel>
    Texture2D* MakeTexture(int32_t width, int32_t height, Texel texel, TextureFormat format = kTexFormatRGBA32,
                           bool mips = false)
    {
        Texture2D* texture = Make<Texture2D>();
        texture->Reset();
        texture->InitTexture(width, height, format, mips ? uint32_t(kTextureCreateMipMap) : 0u);
        std::vector<ColorRGBA32> texels;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                texels.push_back(texel(x, y));
        texture->SetAllPixels32(0, texels.data(), int64_t(texels.size()));
        if (mips)
            texture->RebuildMipMap();
        return texture;
    }

    // `data` with two sine ridges over its heightmap.
    static TerrainData* MakeSineHeights(TerrainData* data)
    {
        Heightmap& heightmap = data->GetHeightmap();
        const int32_t n = heightmap.GetWidth();
        std::vector<float> heights(size_t(n) * size_t(n));
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n; ++x)
                heights[size_t(y) * n + x] = 0.5f + 0.25f * std::sin(x * 0.2f) + 0.2f * std::sin(y * 0.13f);
        heightmap.SetHeights(0, 0, n, n, heights.data(), false);
        return data;
    }

    // The recording physics slot, for the test's whole run.
    RecordingPhysicsQueries& InstallPhysics()
    {
        SetPhysicsQueryModuleInterface(&m_Physics);
        return m_Physics;
    }

    std::vector<Object*> m_Objects;
    RecordingPhysicsQueries m_Physics;
};

// The terrain fixture with shader names and keywords, and the suite's own
// shaders found by name: AddShader makes a built shader of one pass with the
// given properties (texture properties start with "_Control", "_Splat",
// "_Normal", "_MainTex", "_MetallicTex" or "_SpecularTex", colours with
// "_Spec", the rest are floats) and role dependencies ("AddPassShader=name").
class TerrainShaderFixture : public TerrainFixture
{
protected:
    void SetUp() override
    {
        m_PreviousDevice = GetMainGfxDevice();
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
        TerrainFixture::SetUp();
        m_Names = std::make_unique<shadertest::ScopedPropertyNames>();
        m_ShaderModule = std::make_unique<shadertest::ScopedShaderModule>();
        Shaders().clear();
        SetShaderLookupByName(&Lookup);
    }
    void TearDown() override
    {
        std::vector<Object*> materials;
        Object::FindObjectsOfType(Material::GetTypeStatic(), materials);
        for (Object* material : materials)
            DestroyAndFreeObject(material);
        for (auto& [name, shader] : Shaders())
            DestroyAndFreeObject(shader);
        Shaders().clear();
        SetShaderLookupByName(nullptr);
        m_ShaderModule.reset();
        m_Names.reset();
        TerrainFixture::TearDown();
        SetGfxDeviceForCurrentThread(m_PreviousDevice);
        SetMainGfxDevice(m_PreviousDevice);
    }

    static std::map<std::string, Shader*>& Shaders()
    {
        static std::map<std::string, Shader*> shaders;
        return shaders;
    }
    static Shader* Lookup(const char* name)
    {
        auto found = Shaders().find(name);
        return found != Shaders().end() ? found->second : nullptr;
    }
    static int32_t PropertyType(const std::string& name)
    {
        for (const char* prefix : {"_Control", "_Splat", "_Normal", "_MainTex", "_MetallicTex", "_SpecularTex"})
            if (name.rfind(prefix, 0) == 0)
                return kSerializedPropertyTexture;
        return name.rfind("_Spec", 0) == 0 ? kSerializedPropertyColor : kSerializedPropertyFloat;
    }
    Shader* AddShader(const char* name, const std::vector<std::string>& properties,
                      const std::vector<std::pair<std::string, std::string>>& dependencies = {})
    {
        Shader* shader = shadertest::ProduceReadShader(name);
        SerializedShader& form = *shader->GetParsedForm();
        shadertest::AddPass(form.m_SubShaders.emplace_back(), "Pass");
        for (const std::string& property : properties)
        {
            SerializedProperty& record = form.m_PropInfo.m_Props.emplace_back();
            record.m_Name = property.c_str();
            record.m_Type = PropertyType(property);
        }
        for (const auto& [role, target] : dependencies)
        {
            SerializedShaderDependency& dependency = form.m_Dependencies.emplace_back();
            dependency.from = role.c_str();
            dependency.to = target.c_str();
        }
        testing::internal::CaptureStdout();
        shader->AwakeAfterLoad(0);
        testing::internal::GetCapturedStdout();
        Shaders()[name] = shader;
        return shader;
    }
    // The standard set: first pass, add pass and "Diffuse".
    void AddStandardShaders()
    {
        std::vector<std::string> layers = {"_Control"};
        for (const char* kind : {"_Splat", "_Normal", "_Metallic", "_Smoothness"})
            for (int32_t j = 0; j < 4; ++j)
                layers.push_back(kind + std::to_string(j));
        AddShader("Hidden/TerrainEngine/Splatmap/Standard-AddPass", layers);
        AddShader("Nature/Terrain/Standard", layers);
        AddShader("Diffuse", {"_MainTex", "_MetallicTex", "_SpecularTex"});
    }

    // The null renderer's recording device: the suite's shader programs are
    // made for it.
    gfxtest::TestGfxDevice device{kGfxRendererNull};
    GfxDevice* m_PreviousDevice = nullptr;
    std::unique_ptr<shadertest::ScopedPropertyNames> m_Names;
    std::unique_ptr<shadertest::ScopedShaderModule> m_ShaderModule;
};
} // namespace terraintest
