// Writes the seed corpora of the fuzz targets with the project's own writers:
//   fuzz-seeds <fuzz folder>
// fills <fuzz folder>/corpus/<target>/ (run once by hand; the output is
// committed). Seeds stay small: each target grows its own corpus when fuzzed.
//
// A target writes its own seeds with the Seed<Target> function at the end of
// its file (SeedSupport.h); this tool runs every fuzz-<target> built beside
// it with --seeds. The seeds below are those not moved into their targets
// yet: a Seed<Target>(const std::filesystem::path& folder) block here moves
// as it stands, its Seed calls becoming FuzzSeed(folder, ...), followed by
// FUZZ_SEEDS(Seed<Target>), and its call line leaves main.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

// Runs every fuzz-<target> in `tools` with --seeds and the fuzz folder, in
// name order; false when one fails.
bool RunTargetSeeds(const std::filesystem::path& tools)
{
    std::vector<std::filesystem::path> targets;
    for (const auto& entry : std::filesystem::directory_iterator(tools))
    {
        const std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.rfind("fuzz-", 0) == 0 && name != "fuzz-seeds" &&
            access(entry.path().c_str(), X_OK) == 0)
            targets.push_back(entry.path());
    }
    std::sort(targets.begin(), targets.end());
    for (const std::filesystem::path& target : targets)
    {
        const std::string root = g_Root.string();
        char* const arguments[] = {const_cast<char*>(target.c_str()), const_cast<char*>("--seeds"),
                                   const_cast<char*>(root.c_str()), nullptr};
        pid_t child = 0;
        int status = 0;
        if (posix_spawn(&child, target.c_str(), nullptr, nullptr, arguments, environ) != 0 ||
            waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            std::fprintf(stderr, "fuzz-seeds: %s --seeds failed\n", target.c_str());
            return false;
        }
    }
    return true;
}

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: fuzz-seeds <fuzz folder>\n");
        return 2;
    }
    g_Root = argv[1];
    fuzzobjects::Initialize();

    for (int which = 0; which < fuzzobjects::kClassCount; ++which)
    {
        const std::string name = kClassNames[which];
        const TypeTree tree = SampleTree(which);
        const std::vector<uint8_t> data = SampleData(which);
        // type_tree: mode byte (bit 0 blob, bit 1 big-endian, bits 2-4 version - 2 = 7 for 9).
        Seed("type_tree", (name + "-blob").c_str(), With(1, fuzztree::WriteBlob(tree, false)));
        Seed("type_tree", (name + "-blob-big").c_str(), With(3, fuzztree::WriteBlob(tree, true)));
        Seed("type_tree", (name + "-recursive").c_str(), With(7 << 2, fuzztree::WriteRecursive(tree, false)));
        Seed("type_tree", (name + "-recursive-big").c_str(), With(2 | (7 << 2), fuzztree::WriteRecursive(tree, true)));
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

    Seed("archive", "staged-lz4", SampleArchive(true, false));
    Seed("archive", "direct-streamed", SampleArchive(false, true));
    SeedBundleLoad();

    // The targets that write their own seeds, beside this tool.
    if (!RunTargetSeeds(std::filesystem::canonical("/proc/self/exe").parent_path()))
        return 1;
    std::printf("seeds written under %s\n", (g_Root / "corpus").c_str());
    return 0;
}
