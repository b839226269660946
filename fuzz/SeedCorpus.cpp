// Writes the seed corpora of the fuzz targets with the project's own writers:
//   fuzz-seeds <fuzz folder>
// fills <fuzz folder>/corpus/<target>/ (run once by hand; the output is
// committed). Seeds stay small: each target grows its own corpus when fuzzed.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <png.h>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CustomRenderTexture.h"
#include "Runtime/Cameras/Flare.h"
#include "Runtime/Cameras/GUITexture.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/Halo.h"
#include "Runtime/Core/Utilities/CompressionCodec.h"
#include "Runtime/Core/Utilities/EngineVersion.h"
#include "Runtime/Files/Archive/ArchiveStorageWriter.h"
#include "Runtime/Files/FileSystem/FileAccessor.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VulkanPipelineCache.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/OcclusionArea.h"
#include "Runtime/Lighting/OcclusionCulling.h"
#include "Runtime/Lighting/Projector.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Core/BlobRecordStreams.h"
#include "Runtime/Meshes/CompressedMesh.h"
#include "Runtime/Meshes/CompressedRotationCurve.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/PlayerLoop/ResourceManager.h"
#include "Runtime/PlayerLoop/RuntimeInitializeOnLoadManager.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/RenderLoops/Skybox.h"
#include "Runtime/Renderers/LODGroup.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Renderers/SortingGroup.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuilder.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/CubemapArray.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/SparseTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture2DArray.h"
#include "Runtime/Textures/Texture3D.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "fuzz/TypeTreeEncoding.h"
#include "tests/Runtime/Lighting/LightProbeMeshBuilder.h"
#include "tools/crunch-pack/CrunchWriter.h"
#include "tools/serialized/SerializedFileWriter.h"
#include "tools/shaders/ShaderBaker.h"
#include "tools/smolv/SmolvEncoder.h"

namespace
{
std::filesystem::path g_Root;

void Seed(const char* target, const char* name, const std::vector<uint8_t>& bytes)
{
    const std::filesystem::path folder = g_Root / "corpus" / target;
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// An input that showed a fault, replayed for ever: regressions/<target>/<name>.
void Regression(const char* target, const char* name, const std::vector<uint8_t>& bytes)
{
    const std::filesystem::path folder = g_Root / "regressions" / target;
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> With(uint8_t head, std::vector<uint8_t> rest)
{
    rest.insert(rest.begin(), head);
    return rest;
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

const char* const kClassNames[] = {"gameobject", "transform", "tagmanager", "preloaddata"};

// A live object of each class with some state, as the player writes it.
std::vector<uint8_t> SampleData(int which)
{
    fuzzobjects::ObjectHolder holder(which);
    if (which == 0)
    {
        GameObject& go = static_cast<GameObject&>(*holder.object);
        go.SetName("Seed Hero");
        go.SetLayer(5);
        go.SetTag(3);
    }
    if (which == 3)
    {
        PreloadData& preload = static_cast<PreloadData&>(*holder.object);
        preload.SetName("Seed Preload");
        const int32_t assets[] = {0, 0};
        preload.SetAssetInstanceIDs(assets, 2);
        const CoreString bundles[] = {CoreString("seed bundle")};
        preload.SetDependencies(bundles, 1);
    }
    return fuzzobjects::Write(*holder.object);
}

// A GameObject (path id 1) and the TagManager (path id 2) in a serialized
// file of the format and byte order; big-endian object data is the native
// data swapped by the record's tree. Below format 13 trees are always stored.
std::vector<uint8_t> SampleFile(int32_t version, bool bigEndian, bool typeTrees)
{
    SerializedFileWriter writer;
    writer.version = version;
    writer.bigEndian = bigEndian;
    writer.typeTrees = typeTrees || version < 13;
    fuzzobjects::ObjectHolder go(0), tags(2);
    static_cast<GameObject&>(*go.object).SetName("Seed Hero");
    writer.AddObject(*go.object, 1);
    writer.AddObject(*tags.object, 2);
    for (WrittenObject& object : writer.objects)
    {
        if (bigEndian)
        {
            TypeTree tree;
            GenerateTypeTreeForObject(*(object.pathID == 1 ? go.object : tags.object), tree, kTransferFileReferences);
            fuzzobjects::TreeSwapper swapper(object.bytes);
            if (!swapper.Run(tree))
                std::fprintf(stderr, "fuzz-seeds: cannot swap object %lld\n", (long long)object.pathID);
            object.bytes = swapper.Result();
        }
        if (version < 16)
            object.type = writer.types[size_t(object.type)].classID;
    }
    return writer.Write();
}

TypeTree SampleTree(int which)
{
    fuzzobjects::ObjectHolder holder(which);
    TypeTree tree;
    GenerateTypeTreeForObject(*holder.object, tree, 0);
    return tree;
}
} // namespace

// An archive written by the player's writer: staged or direct, chunked LZ4
// or one streamed block. Its first node "CAB-seed" (flagged a serialized
// file) holds `serialized` when given, else a piece of text like the rest.
std::vector<uint8_t> SampleArchive(bool staged, bool streamed, const std::vector<uint8_t>* serialized = nullptr)
{
    if (!IsFileSystemCreated())
        CreateFileSystem();
    GetFileSystem()->AcquireMemoryFileSystem();
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "seed archive line " + std::to_string(i) + "\n";
    const size_t first = serialized != nullptr ? serialized->size() : 1000;
    if (serialized != nullptr)
        text.insert(text.begin(), serialized->begin(), serialized->end());
    ArchiveStorageWriter writer;
    writer.Open("mem:/seed.orvex", staged);
    writer.BeginBlock(streamed, streamed ? 0 : 2, 1, streamed ? 0xFFFFFFFFu : 1024);
    writer.AddData(text.data(), text.size());
    writer.AddNode("CAB-seed", 4, 0, first);
    writer.AddNode("CAB-seed.resS", 0, first, text.size() - first);
    writer.Finalize(nullptr);
    FileAccessor file;
    std::vector<uint8_t> bytes;
    if (file.Open("mem:/seed.orvex", kFileOpenRead))
    {
        bytes.resize(size_t(file.Size()));
        uint64_t got = 0;
        file.Read(bytes.size(), bytes.data(), &got);
        bytes.resize(size_t(got));
    }
    GetFileSystem()->ReleaseMemoryFileSystem();
    return bytes;
}

// The settings target's seeds: each manager of "globalgamemanagers" in its
// reset state, and a few with lists filled (the class byte first).
// vertex_data: reader byte (bit 0 swapped), then a stored VertexData: the
// written forms of two layouts, and the older forms of 6 and no records.
std::vector<uint8_t> WrittenVertexData(uint32_t vertexCount, uint32_t channels, const VertexStreamsLayout& streams,
                                       const ChannelFormat formats[kVertexChannelCount])
{
    VertexData data;
    data.Resize(vertexCount, channels, 0, streams, formats);
    for (uint32_t i = 0; i < data.GetDataSize(); ++i)
        data.GetDataPtr()[i] = uint8_t(i * 13);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter backend(bytes);
    BinaryStreamWriter writer;
    writer.Init(0).InitWrite(backend);
    writer.Transfer(data, "m_VertexData");
    writer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void AppendWord(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}

// physics2d_shapes: kinds, point counts and loop flags (bytes), then floats:
// two radii, the points, two transforms (x, y, angle), B's motion (x, y,
// angle) and a ray (p1, p2, maxFraction); see Physics2DShapesFuzz.cpp.
void SeedPhysics2DShapes()
{
    struct Scene
    {
        const char* name;
        std::vector<uint8_t> head;
        std::vector<float> values;
    };
    const Scene scenes[] = {
        {"box-and-circle", {2, 0, 4, 1, 0},
         {0.01f, 0.5f, -1, -1, 1, -1, 1, 1, -1, 1, 0, 0, 0, 0, 0, 3, 0, 0, 0.3f, -4, 0.1f, 0, 0, 0, 5, 0, 1}},
        {"rounded-box-ray", {2, 2, 4, 4, 0},
         {0.11f, 0.01f, -1, -1, 1, -1, 1, 1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1,
          0, 0, 0, 2.5f, 0.5f, 0.2f, -3, 0, 1.5f, -5, 0, 5, 0, 1}},
        {"capsules", {4, 4, 2, 2, 0},
         {0.5f, 0.25f, 0, -1, 0, 1, -1, 0, 1, 0, 0, 0, 0, 3, 0, 1.2f, -4, 0, 0.5f, -5, 0, 5, 0, 1}},
        {"loop-chain-and-circle", {3, 0, 5, 1, 1},
         {0.1f, 0.3f, 0, 0, 4, 0, 4, 3, 2, 5, 0, 3, 2, 2, 0, 0, 0, 0, 1, 1, 0, 3, 0, 0, -1, 1, 6, 1, 1}},
        {"open-chain-short", {3, 2, 1, 3, 0},
         {0.01f, 0.01f, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1}},
        {"circles-three-apart", {0, 0, 1, 1, 0},
         {1, 1, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, -2, 0, 0, -5, 0, 5, 0, 1}},
        {"bullet-through-wall", {2, 0, 4, 1, 0},
         {0.01f, 0.05f, -0.05f, -1, 0.05f, -1, 0.05f, 1, -0.05f, 1, 0, 0, 0, 0, 0, -5, 0.3f, 0, 10, 0, 0,
          -5, 0.3f, 5, 0.3f, 1}},
        {"collinear-and-nan-points", {2, 2, 4, 3, 0},
         {0.01f, 0.01f, 0, 0, 1, 1, 2, 2, 3, 3, 0, 0, NAN, 1, 2, INFINITY, 0, 0, 0, 1e30f, 0, 0, 1, 1, 0,
          0, 0, 1, 1, 1}},
    };
    for (const Scene& scene : scenes)
    {
        std::vector<uint8_t> bytes = scene.head;
        for (float value : scene.values)
        {
            uint8_t raw[sizeof(float)];
            std::memcpy(raw, &value, sizeof(float));
            bytes.insert(bytes.end(), raw, raw + sizeof(float));
        }
        Seed("physics2d_shapes", scene.name, bytes);
    }
}

// polygon_clipper: path count and keep-collinear flag, then per path its
// flags (closed, clip role), point count and int64 x, y pairs; see
// PolygonClipperFuzz.cpp.
void SeedPolygonClipper()
{
    struct Path
    {
        uint8_t flags;
        std::vector<int64_t> xy;
    };
    struct Scene
    {
        const char* name;
        uint8_t head;
        std::vector<Path> paths;
    };
    const int64_t big = int64_t(1) << 40;
    const Scene scenes[] = {
        {"two-squares", 2, {{1, {0, 0, 10, 0, 10, 10, 0, 10}}, {3, {5, 5, 15, 5, 15, 15, 5, 15}}}},
        {"bow-tie", 1, {{1, {0, 0, 10, 10, 10, 0, 0, 10}}}},
        {"tile-map", 4,
         {{1, {0, 0, 1, 0, 1, 1, 0, 1}}, {1, {1, 0, 2, 0, 2, 1, 1, 1}}, {1, {0, 1, 1, 1, 1, 2, 0, 2}},
          {1, {2, 1, 3, 1, 3, 2, 2, 2}}}},
        {"collinear-and-spike-kept", 0x81, {{1, {0, 0, 5, 0, 10, 0, 15, 0, 10, 0, 10, 10, 0, 10}}}},
        {"open-and-flat", 3, {{0, {0, 0, 4, 9}}, {0, {0, 5, 4, 5, 9, 5}}, {1, {0, 5, 4, 5, 9, 5}}}},
        {"full-range", 2, {{1, {-big, -big, big, -big, big, big, -big, big}}, {1, {0, 0, 1, 0, 0, int64_t(1) << 62}}}},
    };
    for (const Scene& scene : scenes)
    {
        std::vector<uint8_t> bytes = {scene.head};
        for (const Path& path : scene.paths)
        {
            bytes.push_back(path.flags);
            bytes.push_back(uint8_t(path.xy.size() / 2));
            for (int64_t value : path.xy)
            {
                uint8_t raw[sizeof(int64_t)];
                std::memcpy(raw, &value, sizeof(int64_t));
                bytes.insert(bytes.end(), raw, raw + sizeof(int64_t));
            }
        }
        Seed("polygon_clipper", scene.name, bytes);
    }
}

void SeedVertexData()
{
    Seed("vertex_data", "single-stream",
         With(0, WrittenVertexData(3, 0x0F, kVertexStreamsSingle, kDefaultChannelFormats)));
    ChannelFormat compact[kVertexChannelCount];
    std::memcpy(compact, kDefaultChannelFormats, sizeof(compact));
    compact[kVertexChannelNormal] = {kVertexFormatSNorm8, 4};
    compact[kVertexChannelTexCoord0] = {kVertexFormatFloat16, 2};
    compact[kVertexChannelTexCoord1] = {kVertexFormatPacked32, 1};
    Seed("vertex_data", "skinned-compact", With(0, WrittenVertexData(5, 0x9F, kVertexStreamsSkinned, compact)));
    Seed("vertex_data", "skinned-compact-swapped", With(1, WrittenVertexData(5, 0x9F, kVertexStreamsSkinned, compact)));
    // Six records: position, a one-component colour, the tangent in record 5.
    std::vector<uint8_t> six;
    AppendWord(six, 0);
    AppendWord(six, 2);
    AppendWord(six, 6);
    const uint8_t records[6][4] = {{0, 0, 0, 3}, {}, {0, 12, 2, 1}, {}, {}, {0, 16, 0, 4}};
    for (const auto& record : records)
        six.insert(six.end(), record, record + 4);
    AppendWord(six, 64);
    six.insert(six.end(), 64, 0x40);
    Seed("vertex_data", "six-records", With(0, six));
    // No records: mask 0x23 (the old tangent bit 5), one vertex of 40 bytes.
    std::vector<uint8_t> none;
    AppendWord(none, 0x23);
    AppendWord(none, 1);
    AppendWord(none, 0);
    AppendWord(none, 40);
    none.insert(none.end(), 40, 0x3F);
    Seed("vertex_data", "no-records", With(0, none));
}

// compressed_mesh: mode byte (bit 0 swapped, bit 1 rotation curve), then the
// stored record: a mesh with every channel and skin compressed with three
// sets of bit sizes, and curves with shared and separate out-slopes.
template<class T>
std::vector<uint8_t> WrittenRecord(T& record)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter backend(bytes);
    BinaryStreamWriter writer;
    writer.Init(0).InitWrite(backend);
    writer.Transfer(record, "m_Record");
    writer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void SeedCompressedMesh()
{
    ChannelFormat formats[kVertexChannelCount];
    std::memcpy(formats, kDefaultChannelFormats, sizeof(formats));
    formats[kVertexChannelTexCoord1] = {kVertexFormatFloat, 3};
    VertexData vertices;
    const uint32_t count = 5;
    vertices.Resize(count, 0xFF & ~(1u << kVertexChannelTexCoord3), 0, kVertexStreamsSkinned, formats);
    for (uint32_t c = 0; c < kVertexChannelCount; ++c)
        for (uint32_t v = 0; v < count; ++v)
        {
            const StridedPointer at = vertices.GetChannelDataPointer(int32_t(c), v);
            if (at.address == nullptr)
                continue;
            const ChannelInfo& info = vertices.GetChannel(c);
            if (info.format == kVertexFormatColor)
                for (uint32_t i = 0; i < 4; ++i)
                    at.address[i] = uint8_t(v * 50 + i * 20);
            else
                for (uint32_t i = 0; i < info.dimension; ++i)
                    reinterpret_cast<float*>(at.address)[i] = 0.3f * float(v) - 0.2f * float(i);
        }
    dynamic_array<uint8_t> indices(kMemTempAlloc);
    for (const uint16_t index : {0, 1, 2, 2, 1, 3, 3, 4, 0})
    {
        indices.push_back(uint8_t(index));
        indices.push_back(0);
    }
    dynamic_array<BoneWeights4> skin(kMemTempAlloc);
    skin.resize_initialized(count);
    skin[0] = {{1, 0, 0, 0}, {2, 0, 0, 0}};
    skin[1] = {{0.5f, 0.5f, 0, 0}, {0, 1, 0, 0}};
    skin[2] = {{0.4f, 0.3f, 0.2f, 0.1f}, {3, 2, 1, 0}};
    skin[3] = {{0.7f, 0.2f, 0.1f, 0}, {1, 4, 2, 0}};
    skin[4] = {{0.25f, 0.25f, 0.25f, 0.25f}, {4, 3, 2, 1}};
    MeshCompressionData mesh;
    mesh.vertexData = &vertices;
    mesh.indexBuffer = &indices;
    mesh.skin = &skin;
    const struct
    {
        const char* name;
        MeshCompressionBits bits;
    } levels[] = {{"mesh-low", {20, 10, 16, 8}}, {"mesh-medium", {16, 8, 10, 6}}, {"mesh-high", {10, 6, 8, 4}}};
    for (const auto& level : levels)
    {
        CompressedMesh compressed;
        compressed.Compress(mesh, level.bits);
        Seed("compressed_mesh", level.name, With(0, WrittenRecord(compressed)));
        if (&level == &levels[0])
            Seed("compressed_mesh", "mesh-low-swapped", With(1, WrittenRecord(compressed)));
    }

    for (const bool separate : {false, true})
    {
        QuaternionCurve curve;
        for (int i = 0; i < 4; ++i)
        {
            const Quaternionf value(0.1f * float(i), 0.0f, 0.0f, 1.0f);
            const Quaternionf in(0.0f, 0.5f, -0.5f * float(i), 0.0f);
            const Quaternionf out = separate ? Quaternionf(1.0f, 0.0f, 0.0f, 0.25f * float(i)) : in;
            curve.AddKey(QuaternionKeyframe(0.4f * float(i), value, in, out));
        }
        CompressedAnimationCurve compressed;
        compressed.CompressQuatCurve(CoreString("Root/Arm"), curve);
        Seed("compressed_mesh", separate ? "curve-out-slopes" : "curve", With(2, WrittenRecord(compressed)));
        if (separate)
            Seed("compressed_mesh", "curve-out-slopes-swapped", With(3, WrittenRecord(compressed)));
    }
}

void SeedSettings()
{
    const RuntimeTypeRecord* const classes[] = {
        &PlayerSettings::GetTypeStatic(),  &BuildSettings::GetTypeStatic(),
        &ResourceManager::GetTypeStatic(), &RuntimeInitializeOnLoadManager::GetTypeStatic(),
        &InputManager::GetTypeStatic(),    &GraphicsSettings::GetTypeStatic(),
        &QualitySettings::GetTypeStatic(), &ScriptMapper::GetTypeStatic()};
    const char* const names[] = {"player", "build",    "resources", "load-methods",
                                 "input",  "graphics", "quality",   "script-mapper"};
    for (uint8_t which = 0; which < 8; ++which)
    {
        Object* object = Object::Produce(classes[which], 0, kMemBaseObject, kObjectCreateRegisterLocked);
        object->Reset();
        if (which == 0)
        {
            // Splash logos: one shorter than its 2-second phase, one longer.
            SplashScreenSettings& splash = static_cast<PlayerSettings&>(*object).m_SplashScreen;
            SplashScreenLogo logo;
            logo.logo = PPtr<Sprite>::FromInstanceID(2);
            logo.duration = 0.5f;
            splash.m_SplashScreenLogos.push_back(logo);
            logo.logo = PPtr<Sprite>::FromInstanceID(4);
            logo.duration = 3.0f;
            splash.m_SplashScreenLogos.push_back(logo);
        }
        else if (which == 1)
        {
            BuildSettings& build = static_cast<BuildSettings&>(*object);
            const CoreString scenes[] = {"Assets/Main.orvex", "Assets/Levels/Boss.orvex"};
            build.SetScenes(scenes, 2);
            build.SetVersion(kPlayerEngineVersion);
            const BuildSettings::ClassHash hashes[] = {{&GameObject::GetTypeStatic(), Hash128(1, 2)}};
            build.SetRuntimeClassHashes(hashes, 1);
        }
        else if (which == 2)
        {
            ResourceManager& resources = static_cast<ResourceManager&>(*object);
            resources.AddEntry("ui/button", PPtr<Object>::FromInstanceID(2));
            const PPtr<Object> dependencies[] = {PPtr<Object>::FromInstanceID(4)};
            resources.AddDependencies(PPtr<Object>::FromInstanceID(2), dependencies, 1);
        }
        else if (which == 3)
        {
            RuntimeInitializeOnLoadManager& methods = static_cast<RuntimeInitializeOnLoadManager&>(*object);
            methods.m_AssemblyNames.push_back("Game.dll");
            methods.m_NamespaceNames.push_back("");
            methods.m_ClassInfos.resize_initialized(1);
            methods.m_ClassInfos[0].m_ClassName = "Boot";
            methods.m_ClassMethodInfos.resize_initialized(1);
            methods.m_ClassMethodInfos[0].m_MethodName = "Start";
            methods.m_BeforeMethodExecutionOrders.push_back(0);
            methods.m_AfterMethodExecutionOrders.push_back(3);
        }
        else if (which == 7)
        {
            NameToObjectMap& shaders = static_cast<ScriptMapper&>(*object).GetShaders();
            shaders.Add(PPtr<Shader>::FromInstanceID(6), CoreString("Legacy Shaders/Diffuse"));
            shaders.Add(PPtr<Shader>::FromInstanceID(2), CoreString("Legacy Shaders/Diffuse"));
            shaders.Add(PPtr<Shader>::FromInstanceID(4), CoreString("Hidden/Internal-Clear"));
        }
        Seed("settings", names[which], With(which, fuzzobjects::Write(*object)));
        DestroyAndFreeObject(object);
    }
}

// The input cluster target's seeds: a fresh manager's record and one with
// keys, joysticks and motion.
void SeedInputCluster()
{
    InputManager* input = static_cast<InputManager*>(
        Object::Produce(&InputManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    input->WriteClusterState(bytes);
    Seed("input_cluster", "fresh", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    input->SetKeyState(569, true);
    input->SetKeyState('a', true);
    input->SetJoystickAxis(3, 1, 0.5f);
    input->SetMouseDelta(1, -2, 0, 3);
    input->GetAxes().resize_initialized(2);
    input->WriteClusterState(bytes);
    Seed("input_cluster", "pressed", std::vector<uint8_t>(bytes.begin(), bytes.end()));
    DestroyAndFreeObject(input);
}

// The scene-objects target's seeds: each class in its reset state and with a
// few fields set, native (class byte) and byte-swapped (bit 7) where the
// class's tree leads the swap.
void SeedSceneObjects()
{
    const RuntimeTypeRecord* const classes[] = {&Camera::GetTypeStatic(),     &Light::GetTypeStatic(),
                                                &MeshFilter::GetTypeStatic(), &MeshRenderer::GetTypeStatic(),
                                                &MonoScript::GetTypeStatic(), &MonoBehaviour::GetTypeStatic(),
                                                &TextAsset::GetTypeStatic(),  &MonoManager::GetTypeStatic()};
    const char* const names[] = {"camera", "light",     "mesh-filter", "mesh-renderer",
                                 "script", "behaviour", "text-asset",  "script-manager"};
    for (uint8_t which = 0; which < 8; ++which)
    {
        Object* object = Object::Produce(classes[which], 0, kMemBaseObject, kObjectCreateRegisterLocked);
        object->Reset();
        if (which == 3)
            static_cast<MeshRenderer&>(*object).GetSettings().materials.push_back(PPtr<Material>::FromInstanceID(0));
        else if (which == 4)
            static_cast<MonoScript&>(*object).SetScriptNames("Spinner", "Sample", "Assembly-CSharp.dll");
        else if (which == 5)
            static_cast<MonoBehaviour&>(*object).SetScriptName("spin");
        else if (which == 6)
            static_cast<TextAsset&>(*object).SetScriptText(CoreString("line one\nline two"), true);
        else if (which == 7)
        {
            dynamic_array<CoreString> names;
            names.push_back(CoreString("OrvexEngine.dll"));
            names.push_back(CoreString());
            names.push_back(CoreString("Assembly-CSharp.dll"));
            static_cast<MonoManager&>(*object).SetAssemblyNames(names);
        }
        const std::vector<uint8_t> native = fuzzobjects::Write(*object);
        Seed("scene_objects", names[which], With(which, native));
        TypeTree tree(kMemTypeTree);
        GenerateTypeTreeForObject(*object, tree, 0);
        fuzzobjects::TreeSwapper swapper(native);
        if (swapper.Run(tree))
            Seed("scene_objects", (std::string(names[which]) + "-big").c_str(),
                 With(uint8_t(which | 0x80), swapper.Result()));
        DestroyAndFreeObject(object);
    }
}

// The bundle target's seeds: the road byte and the chunk seed (see
// BundleLoadFuzz.cpp), then an archive; the bundles hold a serialized file.
void SeedBundleLoad()
{
    const std::vector<uint8_t> file = SampleFile(17, false, false);
    const std::vector<uint8_t> bundle = SampleArchive(true, false, &file);
    const std::vector<uint8_t> streamedBundle = SampleArchive(false, true, &file);
    const std::vector<uint8_t> archive = SampleArchive(true, false);
    const std::vector<uint8_t> streamed = SampleArchive(false, true);
    // Chunk seed 0x135: the download road through the cache, type checks off.
    const auto input = [](uint8_t road, uint32_t seed, const std::vector<uint8_t>& bytes)
    {
        std::vector<uint8_t> out = {road, uint8_t(seed), uint8_t(seed >> 8), uint8_t(seed >> 16), uint8_t(seed >> 24)};
        out.insert(out.end(), bytes.begin(), bytes.end());
        return out;
    };
    Seed("bundle_load", "convert-staged-lz4", input(0, 0x135, archive));
    Seed("bundle_load", "convert-streamed-threaded-to-lz4", input(0 | 8 | 16, 0x135, streamed));
    Seed("bundle_load", "bundle-file", input(1, 0x135, bundle));
    Seed("bundle_load", "bundle-memory-streamed", input(2, 0x135, streamedBundle));
    Seed("bundle_load", "bundle-download-cached", input(3, 0x135, bundle));
    Seed("bundle_load", "bundle-download-memory-folder", input(3, 0x200, streamedBundle));
    Seed("bundle_load", "mount-staged-lz4", input(4, 0, archive));
    Seed("bundle_load", "data-archive-streamed", input(5, 0, streamed));
}

// Little-endian stored values of a scene's objects, as the binary writer
// lays them out.
class StoredBytes
{
public:
    StoredBytes& U8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    StoredBytes& I32(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return *this;
    }
    StoredBytes& F32(float v)
    {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return I32(int32_t(bits));
    }
    // A reference into the same file (file id 0); path id 0 is null.
    StoredBytes& Ref(int64_t pathID)
    {
        I32(0);
        I32(int32_t(uint64_t(pathID)));
        return I32(int32_t(uint64_t(pathID) >> 32));
    }
    StoredBytes& Text(const char* text)
    {
        I32(int32_t(std::strlen(text)));
        bytes.insert(bytes.end(), text, text + std::strlen(text));
        return Align();
    }
    StoredBytes& Align()
    {
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
    std::vector<uint8_t> bytes;
};

// One node of a scene: a game object (path id 2n - 1) and its transform
// (2n) with the children and father as stored.
struct SeedSceneNode
{
    const char* name;
    std::vector<int64_t> children;
    int64_t father;
};

std::vector<uint8_t> GameObjectBytes(const char* name, const std::vector<int64_t>& components)
{
    StoredBytes out;
    out.I32(int32_t(components.size()));
    for (int64_t component : components)
        out.Ref(component);
    out.I32(0).Text(name);
    out.U8(0).U8(0).U8(1).Align();
    return out.bytes;
}

std::vector<uint8_t> TransformBytes(int64_t gameObject, const std::vector<int64_t>& children, int64_t father)
{
    StoredBytes out;
    out.Ref(gameObject);
    out.F32(0).F32(0).F32(0).F32(1);
    out.F32(1).F32(2).F32(3);
    out.F32(1).F32(1).F32(1);
    out.I32(int32_t(children.size()));
    for (int64_t child : children)
        out.Ref(child);
    out.Ref(father);
    return out.bytes;
}

// The store target's input: the way byte, then the file.
std::vector<uint8_t> SceneFile(uint8_t way, const std::vector<SeedSceneNode>& nodes)
{
    SerializedFileWriter writer;
    writer.typeTrees = false;
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        const int64_t go = int64_t(2 * i + 1);
        writer.AddRawObject(go, 1, GameObjectBytes(nodes[i].name, {go + 1}));
        writer.AddRawObject(go + 1, 4, TransformBytes(go, nodes[i].children, nodes[i].father));
    }
    return With(way, writer.Write());
}

// One game object (path id 1) with a transform (2) and each scene component
// class the sample game writes in its reset state (3 on), as the store
// target's input.
std::vector<uint8_t> ComponentsFile(uint8_t way)
{
    const RuntimeTypeRecord* const classes[] = {&Camera::GetTypeStatic(), &Light::GetTypeStatic(),
                                                &MeshFilter::GetTypeStatic(), &MeshRenderer::GetTypeStatic(),
                                                &MonoBehaviour::GetTypeStatic()};
    SerializedFileWriter writer;
    writer.typeTrees = false;
    std::vector<int64_t> components = {2};
    for (size_t i = 0; i < std::size(classes); ++i)
        components.push_back(int64_t(3 + i));
    writer.AddRawObject(1, 1, GameObjectBytes("Everything", components));
    writer.AddRawObject(2, 4, TransformBytes(1, {}, 0));
    for (size_t i = 0; i < std::size(classes); ++i)
    {
        Object* object = Object::Produce(classes[i], 0, kMemBaseObject, kObjectCreateRegisterLocked);
        object->Reset();
        std::vector<uint8_t> bytes = fuzzobjects::Write(*object);
        // The component's first field: its game object, path id 1.
        bytes[4] = 1;
        writer.AddRawObject(int64_t(3 + i), classes[i]->persistentTypeID, bytes);
        DestroyAndFreeObject(object);
    }
    return With(way, writer.Write());
}

// The store target's seeds: a scene of a root with two children and a
// grandchild, loaded each way; and the damaged scenes that crashed and hung
// the awake (a child that resolves to nothing, fathers in a loop).
void SeedStoreLoad()
{
    const std::vector<SeedSceneNode> scene = {
        {"Root", {4, 6}, 0}, {"Child A", {8}, 2}, {"Child B", {}, 2}, {"Grandchild", {}, 4}};
    Seed("store_load", "scene-whole-file", SceneFile(0, scene));
    Seed("store_load", "scene-additive", SceneFile(1, scene));
    Seed("store_load", "scene-single", SceneFile(3, scene));
    Seed("store_load", "scene-components-whole-file", ComponentsFile(0));
    Seed("store_load", "scene-components-additive", ComponentsFile(1));
    const std::vector<SeedSceneNode> unloadable = {{"Root", {4, 99}, 0}, {"Child", {}, 2}};
    Regression("store_load", "transform-child-resolves-to-nothing-whole-file", SceneFile(0, unloadable));
    Regression("store_load", "transform-child-resolves-to-nothing-scene", SceneFile(1, unloadable));
    // A <- B <- A, and a node that is its own father.
    const std::vector<SeedSceneNode> loop = {{"A", {4}, 4}, {"B", {2}, 2}, {"Self", {6}, 6}};
    Regression("store_load", "transform-fathers-in-a-loop-whole-file", SceneFile(0, loop));
    Regression("store_load", "transform-fathers-in-a-loop-scene", SceneFile(1, loop));
}

// The shader target's seeds: the baker's sample with blocks for two
// platforms, for each reader (mode byte 0 binary, 1 converting), and copies
// with one block length wrong.
void SeedShaderAsset()
{
    if (!HasShaderPropertyNameMap())
        FastPropertyName::StaticInitialize();
    // The sample's variants name keywords, made in the keyword table.
    if (ShaderKeywordMap::GetCount() == 0)
        ShaderModule::StaticInitialize();
    SerializedShader form;
    MakeSampleParsedForm(form);
    const BakedBlockTables tables =
        CompressPlatforms({{4, WriteProgramBlob(MakeSampleEntries(4))}, {1, WriteProgramBlob(MakeSampleEntries(1))}});
    const std::vector<uint8_t> sample = WriteShaderObject("Orvex/Sample Lit", form, tables, true);
    Seed("shader_asset", "sample-binary", With(0, sample));
    Seed("shader_asset", "sample-converting", With(1, sample));
    BakedBlockTables longer = tables;
    longer.decompressedLengths[0] += 1;
    Seed("shader_asset", "decoded-length-too-long", With(0, WriteShaderObject("Orvex/Sample Lit", form, longer, true)));
    BakedBlockTables outside = tables;
    outside.compressedLengths[1] += 64;
    Seed("shader_asset", "block-past-the-blob", With(0, WriteShaderObject("Orvex/Sample Lit", form, outside, true)));
}

// gpu_program modes 2 and 3: a program blob's entry table (the index byte,
// then the blob), whole, with an entry reaching past the end, and with a
// count whose table passes the blob; a record's constant-buffer sizes (the
// count byte, then int32 sizes), all usable and one above 65536.
void SeedGpuProgramSizes()
{
    const auto words = [](std::initializer_list<uint32_t> values)
    {
        std::vector<uint8_t> out;
        for (uint32_t value : values)
            for (int b = 0; b < 4; ++b)
                out.push_back(uint8_t(value >> (8 * b)));
        return out;
    };
    std::vector<uint8_t> whole = words({2, 20, 4, 24, 4, 0x11111111, 0x22222222});
    Seed("gpu_program", "entry-table-whole", With(2, With(1, whole)));
    std::vector<uint8_t> past = words({1, 12, 100, 0});
    Seed("gpu_program", "entry-table-entry-past-end", With(2, With(0, past)));
    std::vector<uint8_t> huge = words({0x40000000u, 4, 4});
    Seed("gpu_program", "entry-table-count-past-blob", With(2, With(0, huge)));
    Seed("gpu_program", "constant-buffer-sizes", With(3, With(3, words({0, 100, 65536}))));
    Seed("gpu_program", "constant-buffer-too-large", With(3, With(2, words({16, 65537}))));
}

// texture2d: mode byte (bit 0 converting reader, bit 1 swapped), then a
// stored Texture2D: a mipmapped RGB565 texture for each reader, a DXT1 one,
// an empty one, and a copy whose image size no longer covers its chain.
std::vector<uint8_t> WrittenTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags)
{
    fuzzobjects::TypedObjectHolder<Texture2D> texture;
    if (width > 0)
        texture.object->InitTexture(width, height, format, flags);
    return fuzzobjects::Write(*texture.object);
}

void SeedTexture2D()
{
    const std::vector<uint8_t> mipmapped = WrittenTexture(8, 4, kTexFormatRGB565, kTextureCreateMipMap);
    Seed("texture2d", "rgb565-mips-binary", With(0, mipmapped));
    Seed("texture2d", "rgb565-mips-converting", With(1, mipmapped));
    Seed("texture2d", "rgb565-mips-swapped", With(2, mipmapped));
    Seed("texture2d", "rgb565-mips-converting-swapped", With(3, mipmapped));
    Seed("texture2d", "dxt1", With(0, WrittenTexture(8, 8, kTexFormatDXT1, 0)));
    Seed("texture2d", "empty", With(0, WrittenTexture(0, 0, kTexFormatARGB32, 0)));
    std::vector<uint8_t> belowChain = mipmapped;
    belowChain[12] = 2; // m_CompleteImageSize
    Seed("texture2d", "image-size-below-chain", With(0, belowChain));
}

// texture3d: mode byte (bit 0 converting reader, bit 1 swapped), then a
// stored Texture3D: a mipmapped RGBA32 volume for each reader, an RGB565
// one, an empty one, and a copy whose data size no longer covers its chain.
std::vector<uint8_t> WrittenVolume(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mips)
{
    fuzzobjects::TypedObjectHolder<Texture3D> texture;
    if (width > 0)
        texture.object->InitTexture(width, height, depth, format, mips);
    return fuzzobjects::Write(*texture.object);
}

void SeedTexture3D()
{
    const std::vector<uint8_t> mipmapped = WrittenVolume(4, 2, 2, kTexFormatRGBA32, true);
    Seed("texture3d", "rgba32-mips-binary", With(0, mipmapped));
    Seed("texture3d", "rgba32-mips-converting", With(1, mipmapped));
    Seed("texture3d", "rgba32-mips-swapped", With(2, mipmapped));
    Seed("texture3d", "rgba32-mips-converting-swapped", With(3, mipmapped));
    Seed("texture3d", "rgb565", With(0, WrittenVolume(2, 2, 4, kTexFormatRGB565, false)));
    Seed("texture3d", "empty", With(0, WrittenVolume(0, 0, 0, kTexFormatARGB32, false)));
    std::vector<uint8_t> belowChain = mipmapped;
    belowChain[24] = 8; // m_DataSize, after the empty name and five words
    Seed("texture3d", "data-size-below-chain", With(0, belowChain));
}

// cubemap: mode byte (bit 0 converting reader, bit 1 swapped), then a
// stored Cubemap: a mipmapped RGBA32 cube for each reader, an empty one, and
// copies with three images and with crunched faces.
std::vector<uint8_t> WrittenCube(int32_t size, TextureFormat format, uint32_t flags)
{
    fuzzobjects::TypedObjectHolder<Cubemap> cube;
    if (size > 0)
        cube.object->InitTexture(size, size, format, flags);
    return fuzzobjects::Write(*cube.object);
}

void SeedCubemap()
{
    const std::vector<uint8_t> mipmapped = WrittenCube(4, kTexFormatRGBA32, kTextureCreateMipMap);
    Seed("cubemap", "rgba32-mips-binary", With(0, mipmapped));
    Seed("cubemap", "rgba32-mips-converting", With(1, mipmapped));
    Seed("cubemap", "rgba32-mips-swapped", With(2, mipmapped));
    Seed("cubemap", "rgba32-mips-converting-swapped", With(3, mipmapped));
    Seed("cubemap", "empty", With(0, WrittenCube(0, kTexFormatARGB32, 0)));
    std::vector<uint8_t> plain = WrittenCube(4, kTexFormatRGBA32, 0);
    std::vector<uint8_t> three = plain;
    three[12] = 128; // m_CompleteImageSize, after the empty name and two words
    three[28] = 3;   // m_ImageCount
    Seed("cubemap", "three-images", With(0, three));
    std::vector<uint8_t> crunched = plain;
    crunched[16] = uint8_t(kTexFormatDXT1Crunched); // m_TextureFormat
    Seed("cubemap", "crunched-junk", With(0, crunched));
}

// texture2darray and cubemaparray: mode byte (bit 0 converting reader, bit 1
// swapped), then the stored texture: a mipmapped RGBA32 one for each reader,
// an RGB565 one, an empty one, and a copy whose data size is not whole
// slices or faces.
template<class T>
std::vector<uint8_t> WrittenArray(int32_t width, int32_t height, int32_t count, TextureFormat format, bool mips)
{
    fuzzobjects::TypedObjectHolder<T> texture;
    if (width > 0)
        texture.object->InitTexture(width, height, count, format, mips);
    return fuzzobjects::Write(*texture.object);
}

template<class T>
void SeedArray(const char* target, size_t dataSizeAt)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.supports2DArrayTextures = caps.supportsCubemapArrayTextures = true;
    caps.maxTextureSize = caps.maxCubeMapSize = 4096;
    caps.maxTextureArraySlices = 2048;
    const std::vector<uint8_t> mipmapped = WrittenArray<T>(4, 4, 2, kTexFormatRGBA32, true);
    Seed(target, "rgba32-mips-binary", With(0, mipmapped));
    Seed(target, "rgba32-mips-converting", With(1, mipmapped));
    Seed(target, "rgba32-mips-swapped", With(2, mipmapped));
    Seed(target, "rgba32-mips-converting-swapped", With(3, mipmapped));
    Seed(target, "rgb565", With(0, WrittenArray<T>(2, 2, 1, kTexFormatRGB565, false)));
    Seed(target, "empty", With(0, WrittenArray<T>(0, 0, 0, kTexFormatARGB32, false)));
    std::vector<uint8_t> broken = mipmapped;
    broken[dataSizeAt] += 1;
    Seed(target, "data-size-not-whole", With(0, broken));
}

// sparsetexture: mode byte (bit 0 converting reader, bit 1 swapped), then a
// stored SparseTexture: a 1024 x 512 RGBA32 one of three mips for each
// reader, an empty one, and a copy whose width is out of range.
void SeedSparseTexture()
{
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.supportsSparseTextures = 1;
    caps.supportsTextureFormat[kTexFormatRGBA32] = true;
    std::vector<uint8_t> described;
    {
        fuzzobjects::TypedObjectHolder<SparseTexture> texture;
        texture.object->InitTexture(1024, 512, kTexFormatRGBA32, 3, false);
        described = fuzzobjects::Write(*texture.object);
    }
    Seed("sparsetexture", "rgba32-binary", With(0, described));
    Seed("sparsetexture", "rgba32-converting", With(1, described));
    Seed("sparsetexture", "rgba32-swapped", With(2, described));
    Seed("sparsetexture", "rgba32-converting-swapped", With(3, described));
    {
        fuzzobjects::TypedObjectHolder<SparseTexture> empty;
        Seed("sparsetexture", "empty", With(0, fuzzobjects::Write(*empty.object)));
    }
    std::vector<uint8_t> wide = described;
    wide[7] = 0x7F; // m_Width's high byte, after the empty name
    Seed("sparsetexture", "width-out-of-range", With(0, wide));
    caps.supportsSparseTextures = 0;
}

// A stored object for each reader of a target with a mode byte (bit 0
// converting reader, bit 1 swapped): "<name>-binary", "-converting",
// "-swapped" and "-converting-swapped", the swapped ones written in swapped
// byte order along the object's type tree. Answers the native writing.
std::vector<uint8_t> SeedEachReader(const char* target, const std::string& name, Object& object)
{
    const std::vector<uint8_t> native = fuzzobjects::Write(object);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(object, tree, 0);
    fuzzobjects::TreeSwapper swapper(native);
    const std::vector<uint8_t> swapped = swapper.Run(tree) ? swapper.Result() : native;
    Seed(target, (name + "-binary").c_str(), With(0, native));
    Seed(target, (name + "-converting").c_str(), With(1, native));
    Seed(target, (name + "-swapped").c_str(), With(2, swapped));
    Seed(target, (name + "-converting-swapped").c_str(), With(3, swapped));
    return native;
}

// rendertexture: mode byte (bit 0 converting reader, bit 1 swapped), then a
// stored RenderTexture: a 3D one with mip maps and sRGB for each reader
// (byte-swapped for the swapped ones), a
// default one, and a copy whose dimension is out of range.
void SeedRenderTexture()
{
    std::vector<uint8_t> described;
    {
        fuzzobjects::TypedObjectHolder<RenderTexture> texture;
        texture.object->SetWidth(64);
        texture.object->SetHeight(32);
        texture.object->SetDimension(kTexDim3D);
        texture.object->SetVolumeDepth(8);
        texture.object->SetMipMap(true);
        texture.object->SetSRGBReadWrite(true);
        described = SeedEachReader("rendertexture", "volume", *texture.object);
    }
    {
        fuzzobjects::TypedObjectHolder<RenderTexture> plain;
        Seed("rendertexture", "default", With(0, fuzzobjects::Write(*plain.object)));
    }
    std::vector<uint8_t> flat = described;
    flat[4 + 24 + 16] = 9; // m_Dimension's low byte, after the empty name
    Seed("rendertexture", "dimension-out-of-range", With(0, flat));
}

// lightmapsettings: mode byte (bit 0 converting reader, bit 1 swapped), then
// stored LightmapSettings: two scenes' mappings merged (four systems, two
// atlases, a 2 x 2 terrain) with two lightmaps for each reader (byte-swapped
// for the swapped ones), empty settings, and a copy whose first renderer
// names a system outside the list.
void SeedLightmapSettings()
{
    std::vector<uint8_t> described;
    {
        fuzzobjects::TypedObjectHolder<LightmapSettings> settings;
        EnlightenSceneMapping scene;
        for (int32_t i = 0; i < 2; ++i)
        {
            EnlightenRendererInformation renderer;
            renderer.renderer = PPtr<Object>::FromInstanceID(2 * (i + 1));
            renderer.systemId = i;
            scene.GetRenderers().push_back(renderer);
            EnlightenSystemInformation system;
            system.rendererIndex = uint32_t(i);
            system.rendererSize = 1;
            system.inputSystemHash = Hash128(uint64_t(i + 1), 0);
            scene.GetSystems().push_back(system);
        }
        scene.GetSystemAtlases().push_back(EnlightenSystemAtlasInformation());
        scene.GetTerrainChunks().push_back({0, 2, 1});
        scene.RebuildLookup();
        settings.object->GetSceneMapping().MergeScene(scene, 1);
        settings.object->GetSceneMapping().MergeScene(scene, 2);
        dynamic_array<LightmapData> lightmaps(kMemTempAlloc);
        lightmaps.resize_initialized(2);
        settings.object->SetLightmaps(lightmaps);
        described = SeedEachReader("lightmapsettings", "two-scenes", *settings.object);
    }
    {
        fuzzobjects::TypedObjectHolder<LightmapSettings> empty;
        Seed("lightmapsettings", "empty", With(0, fuzzobjects::Write(*empty.object)));
    }
    std::vector<uint8_t> outside = described;
    outside[4 + 12 + 16] = 9; // the first renderer's systemId, after the count, reference and scale-offset
    Seed("lightmapsettings", "renderer-system-outside", With(0, outside));
}

// render_settings: mode byte (bit 0 converting reader, bit 1 swapped), then
// stored RenderSettings: linear fog with a custom ambient probe for each
// reader (byte-swapped for the swapped ones), the reset settings, and
// settings whose fog density and linear fog range the load corrects.
std::vector<uint8_t> WrittenRenderSettings(RenderSettings& settings)
{
    return fuzzobjects::Write(settings);
}

void SeedRenderSettings()
{
    fuzzobjects::TypedObjectHolder<RenderSettings> holder;
    RenderSettings& settings = *holder.object;
    settings.Reset();
    settings.SetFogEnabled(true);
    settings.SetFogMode(RenderSettings::kFogLinear);
    settings.SetLinearFogStart(2.0f);
    settings.SetLinearFogEnd(80.0f);
    settings.SetAmbientMode(RenderSettings::kAmbientCustom);
    SphericalHarmonicsL2 probe;
    for (int i = 0; i < SphericalHarmonicsL2::kCoeffCount; ++i)
        probe.sh[i] = 0.01f * float(i);
    settings.SetAmbientProbe(probe);
    const std::vector<uint8_t> native = WrittenRenderSettings(settings);
    TypeTree tree;
    GenerateTypeTreeForObject(settings, tree, 0);
    fuzzobjects::TreeSwapper swapper(native);
    swapper.Run(tree);
    Seed("render_settings", "linear-fog", With(0, native));
    Seed("render_settings", "linear-fog-converting", With(1, native));
    Seed("render_settings", "linear-fog-swapped", With(2, swapper.Result()));
    Seed("render_settings", "linear-fog-converting-swapped", With(3, swapper.Result()));
    fuzzobjects::TypedObjectHolder<RenderSettings> reset;
    reset.object->Reset();
    Seed("render_settings", "reset", With(0, WrittenRenderSettings(*reset.object)));
    fuzzobjects::TypedObjectHolder<RenderSettings> outOfRangeHolder;
    RenderSettings& outOfRange = *outOfRangeHolder.object;
    outOfRange.Reset();
    outOfRange.SetFogDensity(2.0f);
    outOfRange.SetLinearFogStart(50.0f);
    outOfRange.SetLinearFogEnd(10.0f);
    Seed("render_settings", "fog-out-of-range", With(1, WrittenRenderSettings(outOfRange)));
}

// customrendertexture: mode byte (bit 0 converting reader, bit 1 swapped),
// then a stored CustomRenderTexture: a double-buffered volume of depth 8
// with two wrapped pixel-space zones (one opening a swap) for each reader
// (byte-swapped for the swapped ones), a default one, and copies with an
// update mode outside its values and a zone depth that is not a number.
void SeedCustomRenderTexture()
{
    std::vector<uint8_t> described;
    {
        fuzzobjects::TypedObjectHolder<CustomRenderTexture> texture;
        CustomRenderTexture& t = *texture.object;
        t.SetWidth(32);
        t.SetHeight(16);
        t.SetDimension(kTexDim3D);
        t.SetVolumeDepth(8);
        t.SetDoubleBuffered(true);
        t.SetWrapUpdateZones(true);
        t.SetUpdateMode(kCustomTextureEveryFrame);
        t.SetUpdatePeriod(0.5f);
        t.SetUpdateZoneSpace(kUpdateZonePixel);
        t.CheckConsistency();
        dynamic_array<UpdateZoneInfo> zones(kMemTempAlloc);
        zones.resize_initialized(2);
        zones[0].updateZoneCenter = Vector3f(1, 15, 4);
        zones[0].updateZoneSize = Vector3f(4, 4, 2);
        zones[1].needSwap = true;
        zones[1].passIndex = 1;
        zones[1].updateZoneCenter = Vector3f(16, 8, 7);
        zones[1].updateZoneSize = Vector3f(8, 8, 6);
        t.SetUpdateZones(zones);
        described = SeedEachReader("customrendertexture", "volume", t);
    }
    {
        fuzzobjects::TypedObjectHolder<CustomRenderTexture> plain;
        Seed("customrendertexture", "default", With(0, fuzzobjects::Write(*plain.object)));
    }
    // From the end: 5 words, 2 zones of 36 bytes, their count, then the
    // four int fields before them (the update mode first).
    const size_t zonesAt = described.size() - 20 - 72;
    std::vector<uint8_t> mode = described;
    mode[zonesAt - 4 - 16] = 9;
    Seed("customrendertexture", "update-mode-outside", With(0, mode));
    std::vector<uint8_t> notANumber = described;
    const uint32_t nan = 0x7FC00000u;
    std::memcpy(&notANumber[zonesAt + 8], &nan, 4); // the first zone's centre z
    Seed("customrendertexture", "zone-not-a-number", With(0, notANumber));
}

// material: mode byte (bit 0 converting reader, bit 1 swapped), then a
// stored Material with a value of each saved kind, a tag, a disabled pass and
// two keywords, for each reader; and a copy whose float count is huge.
std::vector<uint8_t> WrittenMaterial()
{
    if (!HasShaderPropertyNameMap())
        FastPropertyName::StaticInitialize();
    if (ShaderKeywordMap::GetCount() == 0)
        ShaderModule::StaticInitialize();
    fuzzobjects::TypedObjectHolder<Material> material;
    Material& m = *material.object;
    m.SetName("Seed");
    OrvexPropertySheet& saved = m.GetSavedProperties();
    saved.m_Floats[GetPropertyNameId("_Glossiness")] = 0.5f;
    saved.m_Colors[GetPropertyNameId("_Color")] = ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f);
    OrvexTexEnv env;
    env.scale = Vector2f(2.0f, 2.0f);
    saved.m_TexEnvs[GetPropertyNameId("_MainTex")] = env;
    m.SetOverrideTag("RenderType", "Opaque");
    m.SetShaderPassEnabled("ShadowCaster", false);
    m.SetShaderKeywords({CoreString("_EMISSION"), CoreString("_NORMALMAP")});
    return fuzzobjects::Write(m);
}

void SeedMaterial()
{
    const std::vector<uint8_t> material = WrittenMaterial();
    Seed("material", "values-binary", With(0, material));
    Seed("material", "values-converting", With(1, material));
    Seed("material", "values-swapped", With(2, material));
    std::vector<uint8_t> huge = material;
    // The last word is the colour array's count... the arrays end the
    // object: the first count after "_MainTex"'s entry is the floats'.
    const uint8_t name[] = {'_', 'M', 'a', 'i', 'n', 'T', 'e', 'x'};
    for (size_t at = 0; at + sizeof(name) <= huge.size(); ++at)
        if (std::memcmp(&huge[at], name, sizeof(name)) == 0)
        {
            // name, aligned; texture (12 bytes), scale and offset (16).
            const size_t floats = at + sizeof(name) + 12 + 16;
            for (int b = 0; b < 4 && floats + b < huge.size(); ++b)
                huge[floats + size_t(b)] = 0x7F;
            break;
        }
    Seed("material", "float-count-huge", With(0, huge));
}

// shader_variant_collection: mode byte (bit 0 converting reader, bit 1
// swapped), then a stored collection of two shaders with three variants, for
// each reader.
void SeedShaderVariantCollection()
{
    if (ShaderKeywordMap::GetCount() == 0)
        ShaderModule::StaticInitialize();
    fuzzobjects::TypedObjectHolder<ShaderVariantCollection> collection;
    fuzzobjects::TypedObjectHolder<Shader> first;
    fuzzobjects::TypedObjectHolder<Shader> second;
    ShaderKeywordBits shadows;
    shadows.Enable(ShaderKeywordMap::Create("SHADOWS_DEPTH"));
    collection.object->Add(first.object, 8, shadows);
    collection.object->Add(first.object, 0, ShaderKeywordBits());
    collection.object->Add(second.object, 4, KeywordTextsToBits({CoreString("DIRECTIONAL"), CoreString("_EMISSION")}));
    const std::vector<uint8_t> bytes = fuzzobjects::Write(*collection.object);
    Seed("shader_variant_collection", "two-shaders-binary", With(0, bytes));
    Seed("shader_variant_collection", "two-shaders-converting", With(1, bytes));
    Seed("shader_variant_collection", "two-shaders-swapped", With(2, bytes));
}

// compute_shader: mode byte (bit 0 converting reader, bit 1 swapped), then
// a stored compute shader with a variant for the null device (two constant
// buffers, a kernel using both with a texture, a writable entry and a
// buffer, a second kernel without code) and one for Direct3D 11, for each
// reader; and a copy whose first parameter sits past its buffer.
std::vector<uint8_t> WrittenComputeShader(int32_t firstOffset)
{
    if (!HasShaderPropertyNameMap())
        FastPropertyName::StaticInitialize();
    fuzzobjects::TypedObjectHolder<ComputeShader> holder;
    ComputeShader& shader = *holder.object;
    shader.SetName("SeedCompute");
    for (int32_t renderer : {int32_t(kGfxRendererNull), int32_t(kGfxRendererD3D11)})
    {
        ComputeShaderVariant& variant = shader.GetVariants().emplace_back();
        variant.targetRenderer = renderer;
        const std::pair<const char*, int32_t> buffers[] = {{"Globals", 64}, {"PerPass", 32}};
        for (auto [name, size] : buffers)
        {
            ComputeShaderCB& cb = variant.constantBuffers.emplace_back();
            cb.name = GetPropertyNameId(name);
            cb.byteSize = size;
            ComputeShaderParam& matrix = cb.params.emplace_back();
            matrix.name = GetPropertyNameId(size == 64 ? "_Matrix" : "_Weights");
            matrix.offset = size == 64 ? firstOffset : 0;
            matrix.rowCount = size == 64 ? 4 : 1;
            matrix.colCount = 4;
            matrix.arraySize = size == 64 ? 0 : 2;
        }
        ComputeShaderKernel& main = variant.kernels.emplace_back();
        main.name = GetPropertyNameId("CSMain");
        for (const char* name : {"Globals", "PerPass"})
        {
            ComputeShaderResource& cb = main.cbs.emplace_back();
            cb.name = GetPropertyNameId(name);
            cb.bindPoint = int32_t(main.cbs.size()) - 1;
        }
        main.textures.emplace_back().name = GetPropertyNameId("_Source");
        ComputeShaderResource& out = main.outBuffers.emplace_back();
        out.name = GetPropertyNameId("_Result");
        out.counter.bindpoint = 1;
        main.inBuffers.emplace_back().name = GetPropertyNameId("_Input");
        ComputeShaderBuiltinSampler& sampler = main.builtinSamplers.emplace_back();
        sampler.sampler = 3;
        sampler.bindPoint = 2;
        main.code.push_back(0x44);
        main.code.push_back(0x58);
        main.threadGroupSize[0] = 64;
        main.threadGroupSize[1] = 1;
        main.threadGroupSize[2] = 1;
        variant.kernels.emplace_back().name = GetPropertyNameId("Empty");
    }
    return fuzzobjects::Write(shader);
}

void SeedComputeShader()
{
    const std::vector<uint8_t> shader = WrittenComputeShader(0);
    Seed("compute_shader", "two-variants-binary", With(0, shader));
    Seed("compute_shader", "two-variants-converting", With(1, shader));
    Seed("compute_shader", "two-variants-swapped", With(2, shader));
    Seed("compute_shader", "offset-past-buffer", With(0, WrittenComputeShader(60)));
}

// mesh: mode byte (bit 0 converting reader, bit 1 swapped), then a stored
// Mesh: a skinned two-submesh mesh with a blend shape at each compression
// level for the binary reader, the uncompressed one for each other reader, a
// strip mesh, an empty mesh, and copies with a submesh past the index bytes
// and an index past the vertices.
std::vector<uint8_t> WrittenMesh(uint8_t compression, bool strip, uint32_t lastIndex = 3, uint32_t firstByte = 0)
{
    fuzzobjects::TypedObjectHolder<Mesh> holder;
    Mesh& mesh = *holder.object;
    mesh.SetName("SeedMesh");
    mesh.SetMeshCompression(compression);
    SharedMeshData& data = mesh.GetSharedMeshData();
    const uint32_t channels = (1u << kVertexChannelPosition) | (1u << kVertexChannelNormal) |
                              (1u << kVertexChannelColor) | (1u << kVertexChannelTexCoord0);
    data.m_VertexData.Resize(4, channels, kVertexChannelMaskAll & ~channels, kVertexStreamsSingle,
                             kDefaultChannelFormats);
    for (uint32_t v = 0; v < 4; ++v)
    {
        float* position =
            reinterpret_cast<float*>(data.m_VertexData.GetChannelDataPointer(kVertexChannelPosition, v).address);
        position[0] = float(v & 1);
        position[1] = float(v >> 1);
        position[2] = 0.25f * float(v);
        float* normal =
            reinterpret_cast<float*>(data.m_VertexData.GetChannelDataPointer(kVertexChannelNormal, v).address);
        normal[2] = 1.0f;
        uint8_t* color = data.m_VertexData.GetChannelDataPointer(kVertexChannelColor, v).address;
        color[0] = uint8_t(60 * v);
        color[3] = 255;
    }
    const uint16_t indices[6] = {0, 1, 2, 2, 1, uint16_t(lastIndex)};
    data.m_IndexBuffer.resize_uninitialized(12);
    std::memcpy(data.m_IndexBuffer.data(), indices, 12);
    data.m_SubMeshes.resize_initialized(2);
    data.m_SubMeshes[0].firstByte = firstByte;
    data.m_SubMeshes[0].indexCount = strip ? 4 : 3;
    data.m_SubMeshes[0].topology = strip ? kPrimitiveTriangleStrip : kPrimitiveTriangles;
    data.m_SubMeshes[0].vertexCount = 4;
    data.m_SubMeshes[1].firstByte = 6;
    data.m_SubMeshes[1].indexCount = 3;
    data.m_SubMeshes[1].vertexCount = 4;
    data.m_BindPose.resize_initialized(2);
    data.m_Skin.resize_initialized(4);
    for (uint32_t v = 0; v < 4; ++v)
    {
        data.m_Skin[v].weight[0] = 1.0f;
        data.m_Skin[v].boneIndex[0] = int32_t(v & 1);
    }
    const Vector3f deltas[4] = {Vector3f(1, 0, 0), Vector3f(0, 0, 0), Vector3f(0, 0.5f, 0), Vector3f(0, 0, 0)};
    mesh.GetWriteBlendShapeData().AddFrame("open", 100.0f, deltas, nullptr, nullptr, 4);
    mesh.SetBounds(AABB(Vector3f(0.5f, 0.5f, 0.375f), Vector3f(0.5f, 0.5f, 0.375f)));
    return fuzzobjects::Write(mesh);
}

void SeedMesh()
{
    const std::vector<uint8_t> plain = WrittenMesh(0, false);
    Seed("mesh", "skinned-binary", With(0, plain));
    Seed("mesh", "skinned-converting", With(1, plain));
    Seed("mesh", "skinned-swapped", With(2, plain));
    Seed("mesh", "skinned-converting-swapped", With(3, plain));
    Seed("mesh", "compressed-low", With(0, WrittenMesh(1, false)));
    Seed("mesh", "compressed-medium", With(0, WrittenMesh(2, false)));
    Seed("mesh", "compressed-high", With(0, WrittenMesh(3, false)));
    Seed("mesh", "strip", With(0, WrittenMesh(0, true)));
    {
        fuzzobjects::TypedObjectHolder<Mesh> empty;
        Seed("mesh", "empty", With(0, fuzzobjects::Write(*empty.object)));
    }
    Seed("mesh", "index-past-vertices", With(0, WrittenMesh(0, false, 9)));
    Seed("mesh", "submesh-past-indices", With(0, WrittenMesh(0, false, 3, 10)));
}

// sprite: mode byte (bit 0 converting reader, bit 1 swapped), then a stored
// Sprite: its rectangle mesh for each reader, an empty sprite, and copies
// with an index past the vertices and a submesh past the index bytes.
std::vector<uint8_t> WrittenSprite(uint16_t lastIndex = 3, uint32_t indexCount = 6)
{
    fuzzobjects::TypedObjectHolder<Sprite> sprite;
    sprite.object->SetName("SeedSprite");
    sprite.object->SetRect(Rectf(0, 0, 8, 4));
    SpriteRenderData& rd = sprite.object->GetRenderData();
    rd.GenerateRectMesh(Rectf(0, 0, 8, 4), Vector2f(0, 0), 4.0f);
    rd.settingsRaw = SpriteRenderData::kSettingTightMesh | (1u << SpriteRenderData::kSettingRotationShift);
    SharedMeshData* mesh = rd.AcquireUniqueMeshData();
    std::memcpy(mesh->m_IndexBuffer.data() + 10, &lastIndex, 2);
    mesh->m_SubMeshes[0].indexCount = indexCount;
    mesh->Release();
    return fuzzobjects::Write(*sprite.object);
}

void SeedSprite()
{
    const std::vector<uint8_t> quad = WrittenSprite();
    Seed("sprite", "quad-binary", With(0, quad));
    Seed("sprite", "quad-converting", With(1, quad));
    Seed("sprite", "quad-swapped", With(2, quad));
    Seed("sprite", "quad-converting-swapped", With(3, quad));
    {
        fuzzobjects::TypedObjectHolder<Sprite> empty;
        Seed("sprite", "empty", With(0, fuzzobjects::Write(*empty.object)));
    }
    Seed("sprite", "index-past-vertices", With(0, WrittenSprite(4)));
    Seed("sprite", "submesh-past-indices", With(0, WrittenSprite(3, 7)));
}

// occlusion_culling: mode byte (bit 0 converting reader), the data object's
// length (2 bytes), a stored OcclusionCullingData (16 baked words: static
// objects naming table entries 0-3 and beyond, two scenes of two renderers
// and one portal each), then a stored OcclusionCullingSettings for the
// second scene (two renderer and one portal references); and both empty.
class SeedOcclusionModule : public OcclusionModuleInterface
{
public:
    void* LoadOcclusionData(const uint8_t* bytes, size_t size) override
    {
        kept.assign(bytes, bytes + size);
        return kept.data();
    }
    size_t GetOcclusionDataSize(void*) override { return kept.size(); }
    int32_t GetStaticObjectCount(void*) override { return 0; }
    int32_t GetRendererIndex(void*, int32_t) override { return -1; }
    void* CreatePortalState(void*) override { return nullptr; }
    void DestroyPortalState(void*) override {}
    void SetPortalState(void*, void*, int32_t, bool) override {}

    std::vector<uint8_t> kept;
};

std::vector<uint8_t> OcclusionInput(uint8_t mode, const std::vector<uint8_t>& data,
                                    const std::vector<uint8_t>& settings)
{
    std::vector<uint8_t> input{mode, uint8_t(data.size() & 0xFF), uint8_t(data.size() >> 8)};
    input.insert(input.end(), data.begin(), data.end());
    input.insert(input.end(), settings.begin(), settings.end());
    return input;
}

void SeedOcclusionCulling()
{
    SeedOcclusionModule module;
    SetOcclusionModuleInterface(&module);
    std::vector<uint8_t> data;
    std::vector<uint8_t> settings;
    {
        fuzzobjects::TypedObjectHolder<OcclusionCullingData> asset;
        std::vector<uint8_t> baked;
        for (int32_t word : {3, 2, 1, 0, 5, -1, 1 << 30, 2, 0, 1, 2, 3, 4, 5, 4, 5})
            for (int32_t b = 0; b < 4; ++b)
                baked.push_back(uint8_t(uint32_t(word) >> (8 * b)));
        asset.object->SetBakedData(baked.data(), baked.size());
        dynamic_array<OcclusionScene> scenes;
        for (int32_t i = 0; i < 2; ++i)
        {
            OcclusionScene entry;
            entry.indexRenderers = 2 * i;
            entry.sizeRenderers = 2;
            entry.indexPortals = i;
            entry.sizePortals = 1;
            entry.scene = GUID(uint32_t(i + 1), 2, 3, 4);
            scenes.push_back(entry);
        }
        asset.object->SetScenes(scenes);
        data = fuzzobjects::Write(*asset.object);
        fuzzobjects::TypedObjectHolder<OcclusionCullingSettings> scene;
        scene.object->SetSceneGUID(GUID(2, 2, 3, 4));
        scene.object->GetStaticRenderers().push_back(PPtr<Renderer>::FromInstanceID(2));
        scene.object->GetStaticRenderers().push_back(PPtr<Renderer>::FromInstanceID(4));
        scene.object->GetPortals().push_back(PPtr<OcclusionPortal>::FromInstanceID(6));
        settings = fuzzobjects::Write(*scene.object);
    }
    Seed("occlusion_culling", "two-scenes-binary", OcclusionInput(0, data, settings));
    Seed("occlusion_culling", "two-scenes-converting", OcclusionInput(1, data, settings));
    {
        fuzzobjects::TypedObjectHolder<OcclusionCullingData> asset;
        fuzzobjects::TypedObjectHolder<OcclusionCullingSettings> scene;
        Seed("occlusion_culling", "empty",
             OcclusionInput(0, fuzzobjects::Write(*asset.object), fuzzobjects::Write(*scene.object)));
    }
    SetOcclusionModuleInterface(nullptr);
}

// light_probes: mode byte (bit 0 converting reader), the first query's hint,
// then a stored LightProbes: a 3 x 3 x 3 grid mesh with coefficients and
// occlusion for each reader, the same with its first cell naming a
// neighbour far outside the mesh, and an empty one.
std::vector<uint8_t> WrittenGridProbes()
{
    lightprobetest::MeshBuilder mesh;
    lightprobetest::AddGridMesh(mesh, 3, 1.0f);
    dynamic_array<SphericalHarmonicsL2> coefficients;
    dynamic_array<LightProbeOcclusion> occlusion;
    for (int32_t i = 0; i < mesh.data.GetProbeCount(); ++i)
    {
        SphericalHarmonicsL2 sh;
        sh.sh[0] = float(i);
        coefficients.push_back(sh);
        LightProbeOcclusion entry;
        entry.m_ProbeOcclusionLightIndex[0] = i % 3;
        entry.m_Occlusion[0] = 0.5f;
        entry.m_OcclusionMaskChannel[0] = int8_t(i % 4);
        occlusion.push_back(entry);
    }
    fuzzobjects::TypedObjectHolder<LightProbes> probes;
    probes.object->SetName("grid");
    probes.object->SetProbeData(mesh.data, coefficients, occlusion);
    return fuzzobjects::Write(*probes.object);
}

void SeedLightProbes()
{
    const std::vector<uint8_t> grid = WrittenGridProbes();
    Seed("light_probes", "grid-binary", With(0, With(0, grid)));
    Seed("light_probes", "grid-converting", With(1, With(uint8_t(-1), grid)));
    // Name "grid" (4 + 4 bytes), the cell count, four indices: the first
    // cell's neighbors[0].
    std::vector<uint8_t> spoiled = grid;
    const size_t neighbour = 8 + 4 + 16;
    spoiled[neighbour + 3] = 0x7F;
    Seed("light_probes", "neighbour-outside", With(0, With(5, spoiled)));
    fuzzobjects::TypedObjectHolder<LightProbes> empty;
    Seed("light_probes", "empty", With(0, With(0, fuzzobjects::Write(*empty.object))));
}

// sorting_group: mode byte, then a stored SortingGroup (layer and order set)
// for each reader, and a default one.
void SeedSortingGroup()
{
    fuzzobjects::TypedObjectHolder<SortingGroup> group;
    group.object->SetSortingOrder(-7);
    const std::vector<uint8_t> stored = fuzzobjects::Write(*group.object);
    Seed("sorting_group", "ordered-binary", With(0, stored));
    Seed("sorting_group", "ordered-converting", With(1, stored));
    Seed("sorting_group", "ordered-swapped", With(2, stored));
    Seed("sorting_group", "ordered-converting-swapped", With(3, stored));
    fuzzobjects::TypedObjectHolder<SortingGroup> plain;
    Seed("sorting_group", "default", With(0, fuzzobjects::Write(*plain.object)));
}

// gui_texture: mode byte, then a stored GUITexture (colour, inset and
// borders set) for each reader, and a default one.
void SeedGUITexture()
{
    fuzzobjects::TypedObjectHolder<GUITexture> element;
    element.object->SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    element.object->SetPixelInset(Rectf(10.0f, 20.0f, -20.0f, -40.0f));
    const int32_t borders[4] = {1, 2, 3, 4};
    element.object->SetBorders(borders);
    const std::vector<uint8_t> stored = fuzzobjects::Write(*element.object);
    Seed("gui_texture", "inset-binary", With(0, stored));
    Seed("gui_texture", "inset-converting", With(1, stored));
    Seed("gui_texture", "inset-swapped", With(2, stored));
    Seed("gui_texture", "inset-converting-swapped", With(3, stored));
    fuzzobjects::TypedObjectHolder<GUITexture> plain;
    Seed("gui_texture", "default", With(0, fuzzobjects::Write(*plain.object)));
}

// lens_flare: mode byte (bit 2: LensFlare), then a stored Flare (two
// elements, layout 3) for each reader, one with a layout outside the table,
// and a stored LensFlare (directional, brightness 2) for each reader.
void SeedLensFlare()
{
    fuzzobjects::TypedObjectHolder<Flare> flare;
    flare.object->Reset();
    flare.object->SetTextureLayout(3);
    FlareElement element = flare.object->GetElements()[0];
    element.m_ImageIndex = 5;
    element.m_Position = 1.5f;
    element.m_Rotate = true;
    flare.object->GetElements().push_back(element);
    const std::vector<uint8_t> stored = fuzzobjects::Write(*flare.object);
    Seed("lens_flare", "flare-binary", With(0, stored));
    Seed("lens_flare", "flare-converting", With(1, stored));
    Seed("lens_flare", "flare-swapped", With(2, stored));
    Seed("lens_flare", "flare-converting-swapped", With(3, stored));
    flare.object->SetTextureLayout(-7);
    Seed("lens_flare", "flare-bad-layout", With(0, fuzzobjects::Write(*flare.object)));
    fuzzobjects::TypedObjectHolder<LensFlare> lens;
    lens.object->Reset();
    lens.object->SetBrightness(2.0f);
    lens.object->SetDirectional(true);
    const std::vector<uint8_t> lensStored = fuzzobjects::Write(*lens.object);
    for (uint8_t mode = 0; mode < 4; ++mode)
        Seed("lens_flare", (std::string("lens-mode-") + char('0' + mode)).c_str(), With(uint8_t(4 | mode), lensStored));
}

// light_probe_proxy_volume: mode byte, then a stored volume with a custom
// box and a custom resolution out of range (0, 40, 7) for each reader, and
// a default one.
void SeedLightProbeProxyVolume()
{
    fuzzobjects::TypedObjectHolder<LightProbeProxyVolume> volume;
    volume.object->Reset();
    volume.object->SetBoundingBoxMode(kProxyVolumeBoundsCustom);
    volume.object->SetBoundingBoxSize(Vector3f(4.0f, 2.0f, 1.0f));
    volume.object->SetResolutionMode(1);
    volume.object->SetResolutionX(0);
    volume.object->SetResolutionY(40);
    volume.object->SetResolutionZ(7);
    const std::vector<uint8_t> stored = fuzzobjects::Write(*volume.object);
    Seed("light_probe_proxy_volume", "custom-binary", With(0, stored));
    Seed("light_probe_proxy_volume", "custom-converting", With(1, stored));
    Seed("light_probe_proxy_volume", "custom-swapped", With(2, stored));
    Seed("light_probe_proxy_volume", "custom-converting-swapped", With(3, stored));
    fuzzobjects::TypedObjectHolder<LightProbeProxyVolume> plain;
    plain.object->Reset();
    Seed("light_probe_proxy_volume", "default", With(0, fuzzobjects::Write(*plain.object)));
}

// halo: mode byte, then a stored Halo (colour and size set) for each
// reader, and a default one.
void SeedHalo()
{
    fuzzobjects::TypedObjectHolder<Halo> halo;
    halo.object->SetColor(ColorRGBA32(255, 64, 16, 200));
    halo.object->SetSize(2.5f);
    const std::vector<uint8_t> stored = fuzzobjects::Write(*halo.object);
    Seed("halo", "colored-binary", With(0, stored));
    Seed("halo", "colored-converting", With(1, stored));
    Seed("halo", "colored-swapped", With(2, stored));
    Seed("halo", "colored-converting-swapped", With(3, stored));
    fuzzobjects::TypedObjectHolder<Halo> plain;
    plain.object->Reset();
    Seed("halo", "default", With(0, fuzzobjects::Write(*plain.object)));
}

// projector: mode byte, then a stored Projector (orthographic, ignored
// layers set) for each reader, one with both planes at 0 and one with a
// field of view of 0.
void SeedProjector()
{
    fuzzobjects::TypedObjectHolder<Projector> projector;
    projector.object->Reset();
    projector.object->SetOrthographic(true);
    projector.object->SetOrthographicSize(4.0f);
    projector.object->SetIgnoreLayers(0x30u);
    const std::vector<uint8_t> stored = fuzzobjects::Write(*projector.object);
    Seed("projector", "orthographic-binary", With(0, stored));
    Seed("projector", "orthographic-converting", With(1, stored));
    Seed("projector", "orthographic-swapped", With(2, stored));
    Seed("projector", "orthographic-converting-swapped", With(3, stored));
    fuzzobjects::TypedObjectHolder<Projector> flat;
    flat.object->Reset();
    // The planes (0.1, 100) and the field of view (60) as stored by default.
    std::vector<uint8_t> planes = fuzzobjects::Write(*flat.object);
    const float defaults[3] = {0.1f, 100.0f, 60.0f};
    size_t at = 0;
    while (at + sizeof(defaults) <= planes.size() && std::memcmp(&planes[at], defaults, sizeof(defaults)) != 0)
        at += 4;
    if (at + sizeof(defaults) > planes.size())
        return;
    std::vector<uint8_t> narrow = planes;
    const float zero[2] = {0.0f, 0.0f};
    std::memcpy(&planes[at], zero, sizeof(zero));
    Seed("projector", "zero-planes", With(0, planes));
    std::memcpy(&narrow[at + 8], zero, sizeof(float));
    Seed("projector", "zero-field-of-view", With(0, narrow));
}

// skybox: mode byte, then a stored Skybox (disabled, with a material
// reference) for each reader, and one reset.
void SeedSkybox()
{
    fuzzobjects::TypedObjectHolder<Material> material;
    fuzzobjects::TypedObjectHolder<Skybox> skybox;
    skybox.object->SetMaterial(material.object);
    skybox.object->SetEnabled(false);
    const std::vector<uint8_t> stored = fuzzobjects::Write(*skybox.object);
    Seed("skybox", "material-binary", With(0, stored));
    Seed("skybox", "material-converting", With(1, stored));
    Seed("skybox", "material-swapped", With(2, stored));
    Seed("skybox", "material-converting-swapped", With(3, stored));
    fuzzobjects::TypedObjectHolder<Skybox> plain;
    plain.object->Reset();
    Seed("skybox", "default", With(0, fuzzobjects::Write(*plain.object)));
}

// reflection_probe: mode byte, then a stored realtime box-projected probe
// with both texture references dangling for each reader, the reset probe,
// and one with an unknown mode, negative importance and inverted clips.
void SeedReflectionProbe()
{
    fuzzobjects::TypedObjectHolder<ReflectionProbe> probe;
    probe.object->Reset();
    probe.object->SetMode(kReflectionProbeModeRealtime);
    probe.object->SetRefreshMode(kReflectionProbeRefreshEveryFrame);
    probe.object->SetBoxSize(Vector3f(-4.0f, 2.0f, 2.0f));
    probe.object->SetBoxOffset(Vector3f(1.0f, 0.0f, 0.0f));
    probe.object->SetBoxProjection(true);
    const std::vector<uint8_t> stored = fuzzobjects::Write(*probe.object);
    TypeTree tree;
    GenerateTypeTreeForObject(*probe.object, tree, 0);
    fuzzobjects::TreeSwapper swapper(stored);
    swapper.Run(tree);
    Seed("reflection_probe", "realtime-binary", With(0, stored));
    Seed("reflection_probe", "realtime-converting", With(1, stored));
    Seed("reflection_probe", "realtime-swapped", With(2, swapper.Result()));
    Seed("reflection_probe", "realtime-converting-swapped", With(3, swapper.Result()));
    fuzzobjects::TypedObjectHolder<ReflectionProbe> plain;
    plain.object->Reset();
    Seed("reflection_probe", "default", With(0, fuzzobjects::Write(*plain.object)));
    fuzzobjects::TypedObjectHolder<ReflectionProbe> bad;
    bad.object->Reset();
    bad.object->SetMode(9);
    bad.object->SetNearClip(-1.0f);
    bad.object->SetFarClip(-2.0f);
    bad.object->SetResolution(-5);
    Seed("reflection_probe", "out-of-range", With(1, fuzzobjects::Write(*bad.object)));
}

// lod_group: mode byte, then a stored LODGroup (three levels with a
// dangling renderer reference, CrossFade, animated) for each reader, and one
// with ten levels.
void SeedLODGroup()
{
    fuzzobjects::TypedObjectHolder<LODGroup> group;
    group.object->ResetFromContext();
    group.object->SetFadeMode(kLODFadeModeCrossFade);
    group.object->SetAnimateCrossFading(true);
    dynamic_array<LOD> lods(group.object->GetLODs());
    LODRenderer dangling;
    dangling.renderer = PPtr<Renderer>::FromInstanceID(77);
    lods[1].renderers.push_back(dangling);
    group.object->SetLODsNative(lods);
    const std::vector<uint8_t> stored = fuzzobjects::Write(*group.object);
    Seed("lod_group", "three-binary", With(0, stored));
    Seed("lod_group", "three-converting", With(1, stored));
    Seed("lod_group", "three-swapped", With(2, stored));
    Seed("lod_group", "three-converting-swapped", With(3, stored));
    fuzzobjects::TypedObjectHolder<LODGroup> many;
    dynamic_array<LOD> ten(kMemTempAlloc);
    for (int i = 0; i < 10; ++i)
        ten.push_back(LOD(1.0f / float(i + 2), 0.1f));
    many.object->SetLODsNative(ten);
    Seed("lod_group", "ten-levels", With(1, fuzzobjects::Write(*many.object)));
}

// sprite_renderer: mode byte, then a stored SpriteRenderer (tiled, with its
// colour, flip, size and tiling set) for each reader, a default one, and one
// with a draw mode no drawing knows.
std::vector<uint8_t> WrittenSpriteRenderer(int32_t drawMode)
{
    fuzzobjects::TypedObjectHolder<SpriteRenderer> renderer;
    renderer.object->Reset();
    renderer.object->SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    renderer.object->SetFlipX(true);
    renderer.object->SetDrawMode(kSpriteDrawModeTiled);
    renderer.object->SetSize(Vector2f(3.0f, 2.0f));
    renderer.object->SetSpriteTileMode(1);
    std::vector<uint8_t> stored = fuzzobjects::Write(*renderer.object);
    // The draw mode is the tail's fifth word from the end.
    std::memcpy(stored.data() + stored.size() - 20, &drawMode, 4);
    return stored;
}

void SeedSpriteRenderer()
{
    const std::vector<uint8_t> tiled = WrittenSpriteRenderer(kSpriteDrawModeTiled);
    Seed("sprite_renderer", "tiled-binary", With(0, tiled));
    Seed("sprite_renderer", "tiled-converting", With(1, tiled));
    Seed("sprite_renderer", "tiled-swapped", With(2, tiled));
    Seed("sprite_renderer", "tiled-converting-swapped", With(3, tiled));
    fuzzobjects::TypedObjectHolder<SpriteRenderer> plain;
    Seed("sprite_renderer", "default", With(0, fuzzobjects::Write(*plain.object)));
    Seed("sprite_renderer", "unknown-draw-mode", With(0, WrittenSpriteRenderer(7)));
}

// skinned_mesh_renderer: mode byte, then a stored SkinnedMeshRenderer
// (quality, off-screen update, motion vectors off, bounds and weights set)
// for each reader, and a default one.
void SeedSkinnedMeshRenderer()
{
    fuzzobjects::TypedObjectHolder<SkinnedMeshRenderer> renderer;
    renderer.object->Reset();
    renderer.object->SetQuality(4);
    renderer.object->SetUpdateWhenOffscreen(true);
    renderer.object->SetSkinnedMotionVectors(false);
    renderer.object->SetLocalBounds(AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(0.5f, 0.5f, 0.5f)));
    const std::vector<uint8_t> stored = fuzzobjects::Write(*renderer.object);
    Seed("skinned_mesh_renderer", "set-binary", With(0, stored));
    Seed("skinned_mesh_renderer", "set-converting", With(1, stored));
    Seed("skinned_mesh_renderer", "set-swapped", With(2, stored));
    Seed("skinned_mesh_renderer", "set-converting-swapped", With(3, stored));
    fuzzobjects::TypedObjectHolder<SkinnedMeshRenderer> plain;
    Seed("skinned_mesh_renderer", "default", With(0, fuzzobjects::Write(*plain.object)));
}

// expression_parse: every text of the expression suites' golden table (tab-separated, "\n" escaped),
// and the scanner's and parser's own texts.
void SeedExpressions()
{
    std::ifstream golden(g_Root / ".." / "tests/Runtime/GfxDevice/vulkan/expression/data/expressions.golden");
    std::string line;
    for (int number = 1; std::getline(golden, line); ++number)
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::string text = line.substr(0, line.find('\t'));
        for (size_t at; (at = text.find("\\n")) != std::string::npos;)
            text.replace(at, 2, "\n");
        Seed("expression_parse", ("golden-" + std::to_string(number)).c_str(), Bytes(text));
    }
    const char* const kTexts[] = {
        "truex + TRUE",       "__a + _9 - a\r_ b", ".xyzwx a.xyzw.x", "1.5F 0.5f1 1. 99999999999",
        "( float) (float) x", "&&& !== <=> |",     "// note",         "vec2 ivec3 uvec3 bvec4 vec5 return",
        "t > 0.5 && q = 1.0", "u.x = t",           "v.xy 1",          "(float)v.x.x.x;",
    };
    int index = 0;
    for (const char* text : kTexts)
        Seed("expression_parse", ("text-" + std::to_string(index++)).c_str(), Bytes(text));
    Seed("expression_parse", "long-identifier", Bytes(std::string(200, 'q') + " + 1"));
    Seed("expression_parse", "deep-nesting", Bytes(std::string(10000, '(') + "1" + std::string(10000, ')')));
    std::string casts;
    for (int i = 0; i < 300; ++i)
        casts += "(float)";
    Seed("expression_parse", "cast-chain", Bytes(casts + "v.x"));
}

// d3d11_program_blob: (type - 13, feature-level class) then a blob: a
// vertex program with an input signature behind either header form, one
// with the older signature chunk, one without, and the corrupt short forms.
// d3d11_parameter_values: (buffer count - 1, 16-byte units per buffer,
// parameter count, per parameter shape, int32 offset, array size) then the
// packed stream: one 64-byte buffer with an int at 0 and a float4 at 16 (or
// at 60, half outside), its values, and a stream naming a parameter the
// layout lacks.
void SeedD3D11ParameterValues()
{
    auto seed = [](int32_t vectorOffset, uint32_t position)
    {
        std::vector<uint8_t> bytes = {0, 4, 2};
        auto put = [&bytes](uint32_t value)
        {
            const size_t at = bytes.size();
            bytes.resize(at + 4);
            std::memcpy(bytes.data() + at, &value, 4);
        };
        auto putFloat = [&put](float value)
        {
            uint32_t word;
            std::memcpy(&word, &value, 4);
            put(word);
        };
        bytes.push_back(0x0C); // float4
        put(static_cast<uint32_t>(vectorOffset));
        bytes.push_back(0);
        bytes.push_back(0x10); // int
        put(0);
        bytes.push_back(0);
        put(0xFFFF);
        put(0 | 1u << 16);
        putFloat(2.9f);
        put(position | 1u << 16);
        for (float value : {1.0f, 2.0f, 3.0f, 4.0f})
            putFloat(value);
        put(0xFFFF);
        put(0);
        put(0xFFFFFFFFu);
        put(0xFFFFFFFFu);
        return bytes;
    };
    Seed("d3d11_parameter_values", "int-and-vector", seed(16, 1));
    Seed("d3d11_parameter_values", "vector-half-outside", seed(60, 1));
    Seed("d3d11_parameter_values", "unknown-position", seed(16, 7));
}

void SeedD3D11ProgramBlobs()
{
    auto container = [](const std::vector<std::pair<std::string, std::vector<uint8_t>>>& chunks)
    {
        std::vector<uint8_t> bytes(32 + 4 * chunks.size(), 0);
        auto put = [&bytes](size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); };
        std::memcpy(bytes.data(), "DXBC", 4);
        put(20, 1);
        put(28, static_cast<uint32_t>(chunks.size()));
        for (size_t i = 0; i < chunks.size(); ++i)
        {
            put(32 + 4 * i, static_cast<uint32_t>(bytes.size()));
            const size_t at = bytes.size();
            bytes.resize(at + 8 + chunks[i].second.size());
            std::memcpy(bytes.data() + at, chunks[i].first.data(), 4);
            put(at + 4, static_cast<uint32_t>(chunks[i].second.size()));
            std::memcpy(bytes.data() + at + 8, chunks[i].second.data(), chunks[i].second.size());
        }
        put(24, static_cast<uint32_t>(bytes.size()));
        return bytes;
    };
    const std::vector<uint8_t> signature = {1, 0, 0, 0, 8, 0, 0, 0, 'P', 'O', 'S', 0};
    const std::vector<uint8_t> vertex = container({{"ISGN", signature}, {"SHDR", {1, 2, 3, 4}}});
    std::vector<uint8_t> plain = {2, 5, 0};
    plain.insert(plain.end(), vertex.begin(), vertex.end());
    Seed("d3d11_program_blob", "vertex-plain", plain);
    std::vector<uint8_t> headed = {3, 5, 1, 0, 0, 0, 0, 0};
    headed.insert(headed.end(), vertex.begin(), vertex.end());
    Seed("d3d11_program_blob", "vertex-header", headed);
    const std::vector<uint8_t> older = container({{"RDEF", {9}}, {"ISG1", signature}});
    std::vector<uint8_t> olderBlob = {2, 5, 0};
    olderBlob.insert(olderBlob.end(), older.begin(), older.end());
    Seed("d3d11_program_blob", "vertex-isg1", olderBlob);
    const std::vector<uint8_t> pixel = container({{"SHDR", {7}}});
    std::vector<uint8_t> pixelBlob = {4, 4, 0};
    pixelBlob.insert(pixelBlob.end(), pixel.begin(), pixel.end());
    Seed("d3d11_program_blob", "pixel-no-signature", pixelBlob);
    Seed("d3d11_program_blob", "one-zero", {2, 5, 0});
    Seed("d3d11_program_blob", "short-header", {2, 5, 1, 0, 0, 0, 0, 0});
}

void AppendPngBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Writes the rows as a PNG into `out`; the frame of the error jump holds only
// references.
void WritePngRows(std::vector<uint8_t>& out, std::vector<png_bytep>& rows, int32_t width, int bitDepth, int colorType,
                  bool interlaced, const std::vector<png_color>& palette, const std::vector<png_byte>& transparency,
                  double gamma)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return;
    }
    png_set_write_fn(png, &out, AppendPngBytes, nullptr);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(rows.size()), bitDepth, colorType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty())
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
    if (!transparency.empty())
        png_set_tRNS(png, info, transparency.data(), int(transparency.size()), nullptr);
    if (gamma > 0.0)
        png_set_gAMA(png, info, gamma);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
}

// A PNG in a layout our encoder never writes: `rowBytes`-byte rows of the
// given depth and colour type, optionally interlaced, with a palette, a
// transparency chunk and a gamma chunk.
std::vector<uint8_t> WritePng(int32_t width, int32_t height, int bitDepth, int colorType, bool interlaced,
                              const std::vector<uint8_t>& pixels, size_t rowBytes,
                              const std::vector<png_color>& palette, const std::vector<png_byte>& transparency,
                              double gamma)
{
    std::vector<uint8_t> out;
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y)
        rows[size_t(y)] = const_cast<png_bytep>(pixels.data() + size_t(y) * rowBytes);
    WritePngRows(out, rows, width, bitDepth, colorType, interlaced, palette, transparency, gamma);
    return out;
}

// png_decode and jpeg_decode: mode byte (bits 0-2 output format, bit 3
// flipped rows, bit 4 rows one byte short), then the file: our encoders'
// files of a small picture, whole and cut short, and PNG layouts that take
// the decoder's other transforms (16-bit grey, a 2-bit palette with
// transparency, interlaced grey with alpha and a gamma chunk).
void SeedImageDecoders()
{
    std::vector<uint8_t> grey16(5 * 3 * 2);
    for (size_t i = 0; i < grey16.size(); ++i)
        grey16[i] = uint8_t(i * 53 + 7);
    Seed("png_decode", "grey16", With(0, WritePng(5, 3, 16, PNG_COLOR_TYPE_GRAY, false, grey16, 10, {}, {}, 0.0)));
    const std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};
    std::vector<uint8_t> indexes = {0x1B, 0xE4, 0x6C, 0x93};
    Seed("png_decode", "palette-trns",
         With(2, WritePng(7, 2, 2, PNG_COLOR_TYPE_PALETTE, false, indexes, 2, palette, {0, 128}, 0.0)));
    std::vector<uint8_t> greyAlpha(9 * 9 * 2);
    for (size_t i = 0; i < greyAlpha.size(); ++i)
        greyAlpha[i] = uint8_t(i * 31);
    Seed("png_decode", "interlaced-grey-alpha-gamma",
         With(1 | 8, WritePng(9, 9, 8, PNG_COLOR_TYPE_GRAY_ALPHA, true, greyAlpha, 18, {}, {}, 0.45455)));

    Image picture(7, 5, kTexFormatRGBA32);
    for (size_t i = 0; i < picture.GetDataSize(); ++i)
        picture.GetData()[i] = uint8_t(i * 37 + 11);
    Image opaque(7, 5, kTexFormatRGB24);
    opaque.BlitImage(picture, kImageBlitCopy);
    std::vector<uint8_t> rgba, rgb, jpeg;
    EncodeImageToPNG(picture, rgba);
    EncodeImageToPNG(opaque, rgb);
    EncodeImageToJPG(picture, jpeg, 75);
    Seed("png_decode", "rgba", With(0, rgba));
    Seed("png_decode", "rgb-to-bgra-flipped", With(2 | 8, rgb));
    Seed("png_decode", "rgba-short-rows", With(1 | 16, rgba));
    Seed("png_decode", "cut", With(0, std::vector<uint8_t>(rgba.begin(), rgba.begin() + long(rgba.size() / 2))));
    for (uint8_t format = 0; format < 5; ++format)
        Seed("jpeg_decode", ("format" + std::to_string(format)).c_str(), With(format | 8, jpeg));
    Seed("jpeg_decode", "short-rows", With(16, jpeg));
    Seed("jpeg_decode", "cut", With(0, std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + long(jpeg.size() * 3 / 4))));
}

namespace vkmodules
{
// The compiled modules of the Vulkan program suite.
#include "tests/Runtime/GfxDevice/vulkan/VulkanTestModules.inc"
} // namespace vkmodules

// smolv_decode: (form byte: 0 one stream, 1 a program blob), then the bytes:
// the header alone, a module with decorations, loads, stores, shuffles
// (compact and wide) and raw operands, the same cut short, and a blob with a
// vertex and a fragment stage.
void SeedSmolv()
{
    const auto op = [](uint32_t length, uint32_t opcode) { return length << 16 | opcode; };
    const std::vector<uint32_t> module = {
        0x07230203u, 0x00010000u, 0,         20, 0,         op(2, 17),   1,         op(3, 14), 0,  1,
        op(4, 71),   5,           30,        0,  op(5, 72), 6,           0,         35,        16, op(3, 22),
        2,           32,          op(4, 43), 2,  3,         0x3F800000u, op(4, 61), 2,         7,  5,
        op(5, 129),  2,           8,         7,  3,         op(6, 80),   4,         10,        8,  9,
        7,           op(9, 79),   4,         11, 10,        10,          3,         2,         1,  0,
        op(7, 79),   4,           12,        10, 11,        7,           1,         op(3, 62), 5,  12,
        op(5, 65),   13,          14,        5,  3,         op(1, 253),  op(1, 56)};
    std::vector<uint8_t> stream;
    SmolvEncode(module.data(), 5, stream);
    Seed("smolv_decode", "header-only", With(0, stream));
    SmolvEncode(module.data(), module.size(), stream);
    Seed("smolv_decode", "module", With(0, stream));
    Seed("smolv_decode", "module-cut", With(0, std::vector<uint8_t>(stream.begin(), stream.end() - 3)));
    // Compiled fragment stages with uniform blocks (the push-constant rewrite).
    std::vector<uint8_t> block;
    SmolvEncode(vkmodules::kTestBlock80Module, std::size(vkmodules::kTestBlock80Module), block);
    Seed("smolv_decode", "fragment-two-blocks", With(0, block));
    SmolvEncode(vkmodules::kTestBlock132Module, std::size(vkmodules::kTestBlock132Module), block);
    Seed("smolv_decode", "fragment-large-block", With(0, block));
    std::vector<uint8_t> stages[5];
    stages[0] = stream;
    stages[1] = stream;
    Seed("smolv_decode", "blob-two-stages", With(1, BuildVulkanProgramBlob(0, stages)));
    // vk_program_blob: the whole input is the blob: two stages, the header
    // with clip distances and no stage, a stage past the end, one too short.
    std::vector<uint8_t> blob = BuildVulkanProgramBlob(4, stages);
    Seed("vk_program_blob", "two-stages", blob);
    std::vector<uint8_t> noStages(blob.begin(), blob.begin() + 44);
    std::fill(noStages.begin() + 4, noStages.end(), 0);
    Seed("vk_program_blob", "header-only", noStages);
    Seed("vk_program_blob", "stage-past-end", std::vector<uint8_t>(blob.begin(), blob.end() - 1));
    Seed("vk_program_blob", "short", std::vector<uint8_t>(blob.begin(), blob.begin() + 43));

    // vk_pso_cache: a file the target's device record accepts (vendor
    // 0x10005, device 0, UUID bytes 1 to 16), then one change each.
    std::vector<uint8_t> cache(32 + 32 + 40, 0);
    VKEngineCacheHeader engine = {};
    MakeEngineCacheHeader(engine, 72, 7);
    std::memcpy(cache.data(), &engine, sizeof(engine));
    VKDriverCacheHeader driver = {32, 1, 0x10005, 0, {}};
    for (int i = 0; i < 16; ++i)
        driver.uuid[i] = uint8_t(i + 1);
    std::memcpy(cache.data() + 32, &driver, sizeof(driver));
    for (size_t i = 64; i < cache.size(); ++i)
        cache[i] = uint8_t(i);
    Seed("vk_pso_cache", "accepted", cache);
    const auto changed = [&cache](size_t offset, uint32_t value)
    {
        std::vector<uint8_t> copy = cache;
        std::memcpy(copy.data() + offset, &value, 4);
        return copy;
    };
    Seed("vk_pso_cache", "other-build", changed(4, 4));
    Seed("vk_pso_cache", "other-vendor", changed(40, 0x10DE));
    Seed("vk_pso_cache", "size-beyond-file", changed(24, 0xFFFFFFF0u));
    Seed("vk_pso_cache", "truncated", std::vector<uint8_t>(cache.begin(), cache.end() - 1));
}

// streamed_texture: mode byte, the stored texture's length (two bytes,
// little-endian), a stored Texture2D whose pixels stay in "texture.resS" of
// the data folder at an offset, then that file: an RGBA32 texture
// and a mipmapped DXT1 one whose files hold their pixels, and one whose file
// is cut short.
std::vector<uint8_t> StreamedTextureInput(int32_t side, TextureFormat format, uint32_t flags, uint32_t offset,
                                          size_t fileSize)
{
    fuzzobjects::TypedObjectHolder<Texture2D> texture;
    texture.object->InitTexture(side, side, format, flags | kTextureCreateNative);
    StreamingInfo& stream = texture.object->GetStreamData();
    stream.path = CoreString("texture.resS");
    stream.offset = offset;
    stream.size = texture.object->GetCompleteImageSize();
    const std::vector<uint8_t> stored = fuzzobjects::Write(*texture.object);
    std::vector<uint8_t> input = {uint8_t(stored.size() & 0xFF), uint8_t(stored.size() >> 8)};
    input.insert(input.end(), stored.begin(), stored.end());
    for (size_t i = 0; i < fileSize; ++i)
        input.push_back(uint8_t(i * 13 + 5));
    return input;
}

void SeedStreamedTexture()
{
    Seed("streamed_texture", "rgba32-binary", With(0, StreamedTextureInput(16, kTexFormatRGBA32, 0, 0, 16 * 16 * 4)));
    Seed("streamed_texture", "dxt1-mips-at-offset-converting",
         With(1, StreamedTextureInput(16, kTexFormatDXT1, kTextureCreateMipMap, 64, 64 + 256)));
    Seed("streamed_texture", "rgba32-file-cut-short", With(0, StreamedTextureInput(16, kTexFormatRGBA32, 0, 0, 100)));
}

// time_manager, rect_transform, occlusion_area: mode byte, then the stored
// object with values of its own for each reader, and a default one.
void SeedStoredClasses()
{
    fuzzobjects::TypedObjectHolder<TimeManager> time;
    time.object->SetFixedDeltaTime(0.0125f);
    time.object->SetMaximumDeltaTime(0.25f);
    time.object->SetMaximumParticleDeltaTime(0.05f);
    time.object->SetTimeScale(0.5f);
    SeedEachReader("time_manager", "set", *time.object);
    fuzzobjects::TypedObjectHolder<TimeManager> plainTime;
    Seed("time_manager", "default", With(0, fuzzobjects::Write(*plainTime.object)));

    fuzzobjects::TypedObjectHolder<RectTransform> rect;
    rect.object->SetAnchorMin(Vector2f(0.25f, 0.0f));
    rect.object->SetAnchorMax(Vector2f(0.75f, 1.0f));
    rect.object->SetAnchoredPosition(Vector2f(12.0f, -4.0f));
    rect.object->SetSizeDelta(Vector2f(100.0f, 30.0f));
    rect.object->SetPivot(Vector2f(0.5f, 0.0f));
    SeedEachReader("rect_transform", "laid-out", *rect.object);
    fuzzobjects::TypedObjectHolder<RectTransform> plainRect;
    Seed("rect_transform", "default", With(0, fuzzobjects::Write(*plainRect.object)));

    fuzzobjects::TypedObjectHolder<OcclusionArea> area;
    area.object->SetSize(Vector3f(8.0f, 2.0f, 3.0f));
    area.object->SetCenter(Vector3f(-1.0f, 0.5f, 4.0f));
    SeedEachReader("occlusion_area", "box", *area.object);
    fuzzobjects::TypedObjectHolder<OcclusionArea> plainArea;
    Seed("occlusion_area", "default", With(0, fuzzobjects::Write(*plainArea.object)));
}

void SeedAnimationRecords(const std::filesystem::path& folder);

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: fuzz-seeds <fuzz folder>\n");
        return 2;
    }
    g_Root = argv[1];
    fuzzobjects::Initialize();
    SeedD3D11ParameterValues();
    SeedSettings();
    SeedInputCluster();
    SeedSceneObjects();
    SeedStoreLoad();
    SeedVertexData();
    SeedCompressedMesh();
    SeedMesh();
    SeedSprite();
    SeedShaderAsset();
    SeedGpuProgramSizes();
    SeedTexture2D();
    SeedTexture3D();
    SeedCubemap();
    SeedArray<Texture2DArray>("texture2darray", 24);
    SeedArray<CubemapArray>("cubemaparray", 20);
    SeedSparseTexture();
    SeedRenderTexture();
    SeedLightmapSettings();
    SeedRenderSettings();
    SeedCustomRenderTexture();
    SeedSortingGroup();
    SeedGUITexture();
    SeedLensFlare();
    SeedLightProbeProxyVolume();
    SeedHalo();
    SeedSkybox();
    SeedReflectionProbe();
    SeedOcclusionCulling();
    SeedLightProbes();
    SeedProjector();
    SeedLODGroup();
    SeedSpriteRenderer();
    SeedSkinnedMeshRenderer();
    SeedMaterial();
    SeedShaderVariantCollection();
    SeedComputeShader();
    SeedExpressions();
    SeedD3D11ProgramBlobs();
    SeedImageDecoders();
    SeedSmolv();
    SeedStoredClasses();
    SeedStreamedTexture();

    for (int which = 0; which < fuzzobjects::kClassCount; ++which)
    {
        const std::string name = kClassNames[which];
        const TypeTree tree = SampleTree(which);
        const std::vector<uint8_t> data = SampleData(which);
        // typetree: mode byte (bit 0 blob, bit 1 big-endian, bits 2-4 version - 2 = 7 for 9).
        Seed("typetree", (name + "-blob").c_str(), With(1, fuzztree::WriteBlob(tree, false)));
        Seed("typetree", (name + "-blob-big").c_str(), With(3, fuzztree::WriteBlob(tree, true)));
        Seed("typetree", (name + "-recursive").c_str(), With(7 << 2, fuzztree::WriteRecursive(tree, false)));
        Seed("typetree", (name + "-recursive-big").c_str(), With(2 | (7 << 2), fuzztree::WriteRecursive(tree, true)));
        Seed("stream_objects", name.c_str(), With(uint8_t(which), data));
        Seed("matching_reader", name.c_str(), With(uint8_t(which), data));
        std::vector<uint8_t> withTree = fuzztree::WriteBlob(tree, false);
        const uint16_t length = uint16_t(withTree.size());
        withTree.insert(withTree.begin(), {uint8_t(length & 0xFF), uint8_t(length >> 8)});
        withTree.insert(withTree.end(), data.begin(), data.end());
        Seed("matching_reader", (name + "-stored-tree").c_str(), With(uint8_t(which | 4), withTree));
    }

    for (const int32_t version : {9, 14, 17})
        for (const bool bigEndian : {false, true})
            for (const bool typeTrees : {true, false})
            {
                if (!typeTrees && version < 13)
                    continue;
                const std::string name = "format" + std::to_string(version) + (bigEndian ? "-big" : "-little") +
                                         (typeTrees ? "-trees" : "-no-trees");
                Seed("serialized_file", name.c_str(), SampleFile(version, bigEndian, typeTrees));
            }

    // vulkan_base64: capacity byte, then an escaped parameter name.
    Seed("vulkan_base64", "groups", With(64, Bytes("TWFuTWE=")));
    Seed("vulkan_base64", "spaced", With(64, Bytes("T W\nF\tu*TQ")));
    Seed("vulkan_base64", "short-room", With(4, Bytes("TWFuTWE")));

    Seed("utf", "ascii", With(0, Bytes("Assets/Scenes/Main.scene")));
    Seed("utf", "mixed", With(8, Bytes("na\xC3\xAFve \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBD")));
    Seed("utf", "utf16", With(1, {'A', 0, 0xE9, 0, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE}));

    Seed("text", "path",
         With(0, Bytes("\x10"
                       "Assets/Data.bytes"
                       "\x05"
                       "x.txt")));
    Seed("text", "version",
         With(1, Bytes("\x08"
                       "5.6.0f3"
                       "\x07"
                       "2017.1b")));
    Seed("text", "numbers",
         With(2, Bytes("12345678-1234\x04\xde\xad\xbe\xef\x05"
                       "+1.5e")));

    // compression: mode (bit 0 LZMA, bit 1 encode first), capacity, chunk, data.
    const std::vector<uint8_t> plain = Bytes("serialized data serialized data serialized data 0123456789");
    std::vector<uint8_t> head = {0, 0x00, 0x01, 16};
    for (uint8_t mode : {2, 3})
    {
        head[0] = mode;
        std::vector<uint8_t> seed = head;
        seed.insert(seed.end(), plain.begin(), plain.end());
        Seed("compression", mode == 2 ? "lz4-plain" : "lzma-plain", seed);
    }
    Compressor* lz4 = CreateCompressor(kCompressionLz4, kMemTempAlloc);
    std::vector<uint8_t> packed(lz4->GetMaxCompressedSize(plain.size()));
    size_t packedSize = packed.size();
    lz4->Compress(plain.data(), plain.size(), packed.data(), &packedSize);
    packed.resize(packedSize);
    DestroyCodec(lz4, kMemTempAlloc);
    head[0] = 0;
    packed.insert(packed.begin(), head.begin(), head.end());
    Seed("compression", "lz4-packed", packed);

    // memfs: op byte, path pick, operands (see MemoryFileSystemFuzz.cpp).
    Seed("archive", "staged-lz4", SampleArchive(true, false));
    Seed("archive", "direct-streamed", SampleArchive(false, true));
    SeedBundleLoad();
    SeedPhysics2DShapes();
    SeedPolygonClipper();
    Seed("memfs", "write-read-move-list", {0, 0, 5, 'h', 'e', 'l', 'l', 'o', 1, 4, 2, 0, 1, 2, 'X', 'Y',
                                           3, 0, 8, 7,   0,   6,   0,   1,   1, 1, 7, 0, 5, 1, 7,   0});
    Seed("memfs", "hold-readers-then-writer",
         {0, 2, 3, 'a', 'b', 'c', 8, 2, 0, 0, 8, 2, 0, 1, 9, 0, 0, 9, 0, 1, 8, 2, 1, 2, 9, 0, 2, 1, 2, 4, 3, 4, 3});
    // app_info: the text of the data folder's "app.info".
    Seed("app_info", "two-lines", Bytes("Company\nGame\n"));
    Seed("app_info", "crlf", Bytes("Orvex Technologies\r\nMy Game"));
    Seed("app_info", "parent-step", Bytes("Company\n../../etc\n"));
    // crunch: mode 0 (a stream decrunched as its header says: mip count, face
    // pick, stream) and mode 1 (a description packed and decrunched).
    for (const CrunchPackOptions& options : {CrunchPackOptions{0, 0, 4, 4, 3, 1}, CrunchPackOptions{2, 1, 8, 8, 2, 6},
                                             CrunchPackOptions{1, 0, 13, 7, 4, 1}})
    {
        std::vector<uint8_t> blocks(CrunchBlockDataSize(options));
        for (size_t i = 0; i < blocks.size(); ++i)
            blocks[i] = uint8_t(i * 37 + 11);
        std::vector<uint8_t> stream;
        PackCrunchedTexture(options, blocks.data(), blocks.size(), stream);
        stream.insert(stream.begin(), {0, uint8_t(options.levels), uint8_t(options.faces == 6 ? 0 : 2)});
        const std::string name = "stream-" + std::to_string(options.width) + "x" + std::to_string(options.height) +
                                 "-" + std::to_string(options.faces);
        Seed("crunch", name.c_str(), stream);
    }
    Seed("crunch", "pack-dxt5-lz4-cube", {1, 2, 1, 16, 8, 5, 1, 7, 0, 'b', 'l', 'o', 'c', 'k', 's'});
    Seed("crunch", "not-a-stream", With(0, With(1, With(2, Bytes("DDS |not a crunched stream")))));
    // texture_blocks: source format, destination format, width, height,
    // pitch and height slack (signed bytes), then the blocks.
    const auto blocksAfter = [](std::vector<uint8_t> head, size_t count, uint8_t first)
    {
        for (size_t i = 0; i < count; ++i)
            head.push_back(i % 16 == 0 ? first : uint8_t(i * 37 + 11));
        return head;
    };
    Seed("texture_blocks", "bc7-8x8", blocksAfter({25, 4, 8, 8, 0, 0}, 64, 0x40));
    Seed("texture_blocks", "bc6h-half-5x3", blocksAfter({24, 17, 5, 3, 2, 1}, 32, 0x03));
    Seed("texture_blocks", "bc6h-reserved-float", blocksAfter({24, 20, 4, 4, 0, 0}, 16, 0x13));
    Seed("texture_blocks", "dxt1-short-destination", blocksAfter({10, 4, 8, 8, 0, 0xFF}, 32, 0x00));
    Seed("texture_blocks", "crunched-refused", {28, 4, 4, 4, 0, 0});
    // texture_pixels: format, width, height, short-data flag, rectangle x, y,
    // w, h, wrap flag, then the image bytes and the written colours.
    const auto pixelsAfter = [](std::vector<uint8_t> head, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            head.push_back(uint8_t(i * 53 + 7));
        return head;
    };
    Seed("texture_pixels", "rgba32-inner-rect", pixelsAfter({4, 5, 3, 0, 1, 1, 3, 2, 0}, 60 + 96));
    Seed("texture_pixels", "dxt5-unaligned-rect", pixelsAfter({12, 10, 7, 0, 3, 2, 6, 5, 1}, 96));
    Seed("texture_pixels", "bc6h-edge", pixelsAfter({24, 6, 6, 0, 5, 5, 1, 1, 0}, 64));
    Seed("texture_pixels", "rgb565-short-data", pixelsAfter({7, 4, 4, 1, 0, 0, 2, 2, 0}, 32 + 64));
    Seed("texture_pixels", "half-out-of-bounds", pixelsAfter({17, 3, 3, 0, 0xFF, 0, 4, 1, 1}, 72 + 64));
    SeedAnimationRecords(g_Root / "corpus" / "animation_records");
    std::printf("seeds written under %s\n", (g_Root / "corpus").c_str());
    return 0;
}

// animation_records: the record byte (record index << 2 | reader: 0 native,
// 1 swapped, 2 matching, 3 matching over swapped data), then the record as
// the project's writer writes it (swapped seeds reversed along the record's
// own type tree).
template<class T>
static void SeedAnimationRecord(const std::filesystem::path& folder, const char* name, uint8_t index, T& record,
                                BlobAllocator& arena)
{
    const dynamic_array<uint8_t> written = WriteBlobRecord(record, arena);
    const std::vector<uint8_t> native(written.begin(), written.end());
    TypeTree tree;
    BuildBlobRecordTypeTree<T>(tree);
    fuzzobjects::TreeSwapper swapper(native);
    const bool swapped = swapper.Run(tree);
    for (uint8_t mode = 0; mode < 4; ++mode)
    {
        if ((mode & 1) != 0 && !swapped)
            continue;
        std::vector<uint8_t> bytes{uint8_t(index << 2 | mode)};
        const std::vector<uint8_t>& body = (mode & 1) != 0 ? swapper.Result() : native;
        bytes.insert(bytes.end(), body.begin(), body.end());
        const std::filesystem::path path = folder / (std::string(name) + "-" + std::to_string(mode));
        std::filesystem::create_directories(folder);
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
}

void SeedAnimationRecords(const std::filesystem::path& folder)
{
    BlobAllocator arena;
    HandPose hand;
    for (uint32_t i = 0; i < HandPose::kDoFCount; ++i)
        hand.m_DoFArray[i] = 0.25f * float(i);
    SeedAnimationRecord(folder, "hand-pose", 1, hand, arena);
    HumanPose pose;
    pose.m_TDoFArray[7] = math::float3(1.0f, 2.0f, 3.0f);
    SeedAnimationRecord(folder, "human-pose", 2, pose, arena);

    ValueArray values;
    BlobArray::Allocate(&arena, values.m_PositionCount, values.m_PositionValues, 2);
    BlobArray::Allocate(&arena, values.m_BoolCount, values.m_BoolValues, 5);
    values.m_BoolValues[1] = true;
    BlobArray::Allocate(&arena, values.m_IntCount, values.m_IntValues, 3);
    SeedAnimationRecord(folder, "value-array", 6, values, arena);

    GenericBinding binding;
    binding.path = 0xded10611u;
    binding.typeID = 4;
    binding.isPPtrCurve = 1;
    SeedAnimationRecord(folder, "generic-binding", 8, binding, arena);

    DenseClip dense;
    dense.m_FrameCount = 3;
    dense.m_CurveCount = 2;
    dense.m_SampleRate = 30.0f;
    BlobArray::Allocate(&arena, dense.m_SampleCount, dense.m_SampleArray, 6);
    SeedAnimationRecord(folder, "dense-clip", 11, dense, arena);

    TransitionConstant transition;
    BlobArray::Allocate(&arena, transition.m_ConditionConstantCount, transition.m_ConditionConstantArray, 2);
    SeedAnimationRecord(folder, "transition-null-condition", 16, transition, arena);

    LayerConstant layer;
    BlobArray::AllocateRecord(&arena, layer.m_SkeletonMask);
    SeedAnimationRecord(folder, "layer", 18, layer, arena);

    Blend2dDataConstant blend;
    BlobArray::Allocate(&arena, blend.m_ChildNeighborListCount, blend.m_ChildNeighborListArray, 2);
    BlobArray::Allocate(&arena, blend.m_ChildNeighborListArray[1].m_NeighborCount,
                        blend.m_ChildNeighborListArray[1].m_NeighborArray, 3);
    SeedAnimationRecord(folder, "blend-2d", 21, blend, arena);

    ClipMuscleConstant* clip = arena.Construct<ClipMuscleConstant>();
    clip->m_StopTime = 2.0f;
    clip->m_LoopTime = true;
    BlobArray::Allocate(&arena, clip->m_ValueArrayDeltaCount, clip->m_ValueArrayDelta, 4);
    Clip* curves = BlobArray::AllocateRecord(&arena, clip->m_Clip);
    BlobArray::Allocate(&arena, curves->m_DenseClip.m_SampleCount, curves->m_DenseClip.m_SampleArray, 8);
    BlobArray::Allocate(&arena, curves->m_StreamedClip.m_DataCount, curves->m_StreamedClip.data, 4);
    SeedAnimationRecord(folder, "clip-muscle-constant", 24, *clip, arena);

    AvatarConstant* avatar = arena.Construct<AvatarConstant>();
    Skeleton* skeleton = BlobArray::AllocateRecord(&arena, avatar->m_AvatarSkeleton);
    BlobArray::Allocate(&arena, skeleton->m_NodeCount, skeleton->m_Node, 3);
    BlobArray::Allocate(&arena, skeleton->m_IDCount, skeleton->m_ID, 3);
    BlobArray::Allocate(&arena, avatar->m_HumanSkeletonIndexCount, avatar->m_HumanSkeletonIndexArray, 2);
    SeedAnimationRecord(folder, "avatar", 25, *avatar, arena);

    // A dense clip whose sample count passes the stream's end.
    std::vector<uint8_t> damaged{
        uint8_t(11 << 2), 3, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0xF0, 0x41, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0x80, 0x3F};
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "dense-clip-count-past-end", std::ios::binary)
        .write(reinterpret_cast<const char*>(damaged.data()), long(damaged.size()));
}
