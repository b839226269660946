// Terrain components read from bytes. The first byte picks the reader (bit
// 0: the converting reader, led by the class's own tree, or with bit 2 by the
// tree marked version 2; bit 1: swapped byte order); the rest is the
// component's data. Properties: the component written back reads again to
// the same writing; the probe usage keeps two bits. Then the written
// settings go onto a live terrain over a small terrain data, which
// registers, and one camera's terrain pass and tree-node pass run on the
// null device: every patch renderer draws a drawn node of the terrain's own
// tree, at most eight per patch, and the renderer set is the camera's.

#include <cmath>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Terrain/Terrain.h"
#include "Runtime/Terrain/TerrainModule.h"
#include "Runtime/Terrain/TerrainQuadTree.h"
#include "Runtime/Terrain/TerrainRendering.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "fuzz/TerrainStoredForms.h"

namespace
{
TypeTree* s_Tree = nullptr;
// Differs from s_Tree only in its root version, and is chosen by bit 2 of the mode byte.
TypeTree* s_Version2Tree = nullptr;
TerrainModule* s_Module = nullptr;
// Made once in Initialize and attached to the live terrain of each input, so whatever one run
// changes in it is still there for the next.
TerrainData* s_Data = nullptr;

void ScreenSize(int32_t& width, int32_t& height)
{
    width = 320;
    height = 240;
}

TypeTree* MakeVersion2Tree()
{
    fuzzobjects::TypedObjectHolder<Terrain> layout;
    TypeTree* tree = ORVEX_NEW(TypeTree, kMemTypeTree, kMemTypeTree);
    GenerateTypeTreeForObject(*layout.object, *tree, 0);
    // Only the root node's version changes, and the fields keep their generated layout. Bytes
    // written natively therefore still line up with this tree, while the converting reader is told
    // they are version 2.
    tree->GetNode(tree->Root().GetNodeIndex()).m_Version = 2;
    return tree;
}

void Initialize()
{
    fuzzobjects::Initialize();
    // The property name map is global, so it is built only if nothing has made it yet.
    if (!HasShaderPropertyNameMap())
        FastPropertyName::StaticInitialize();
    ShaderModule::StaticInitialize();
    NullGfxDevice* device = new NullGfxDevice;
    SetMainGfxDevice(device);
    SetGfxDeviceForCurrentThread(device);
    ShellScreenHooks screen;
    screen.getScreenSize = &ScreenSize;
    SetShellScreenHooks(screen);
    s_Tree = fuzzobjects::MakeClassTypeTree<Terrain>();
    s_Version2Tree = MakeVersion2Tree();
    s_Module = new TerrainModule;
    SetTerrainModuleInterface(s_Module);
    s_Data = static_cast<TerrainData*>(
        Object::Produce(&TerrainData::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    terrainforms::FillSample(*s_Data, 5);
}

void Read(Terrain& terrain, const std::vector<uint8_t>& bytes, uint8_t mode)
{
    // Bit 2 only selects the tree; the two low bits go on to the reader. Mode 5 (4 + 1) is the
    // converting reader with the version 2 tree in native byte order, and mode 7 adds the swapped
    // order.
    const TypeTree& tree = (mode & 4) != 0 ? *s_Version2Tree : *s_Tree;
    fuzzobjects::ReadByMode(terrain, tree, bytes, mode & 3);
}

// The settings of `source` onto a live component, owners left out of both
// the writing and the read.
void CopyOnto(Terrain& terrain, Terrain& source)
{
    dynamic_array<uint8_t> array(kMemTempAlloc);
    {
        // The block ends the writer and its cache before the array is opened for reading.
        MemoryCacheWriter out(array);
        BinaryStreamWriter writer;
        // The reader below has the same flag. If only one side skipped the owner reference, every
        // field after it would be read from the wrong offset.
        BufferedFileWriter& cursor = writer.Init(kTransferSkipOwnerReference);
        cursor.InitWrite(out);
        source.TransferWrite(writer);
        FUZZ_CHECK(cursor.CompleteWriting());
    }
    MemoryCacheReader backend(array);
    BinaryStreamReader reader(kTransferSkipOwnerReference, nullptr, terrain.GetMemoryLabel());
    reader.GetCachedReader().InitRead(backend, 0, array.size());
    terrain.TransferRead(reader);
    FUZZ_CHECK(!reader.GetCachedReader().HasFailed());
}

void RunCamera(Terrain& terrain)
{
    const char* cameraClasses[] = {"Transform", "Camera", nullptr};
    GameObject* cameraObject = CreateGameObject(CoreString("Camera"), cameraClasses);
    Camera& camera = *static_cast<Camera*>(cameraObject->QueryComponentByType(Camera::GetTypeStatic()));
    static_cast<Transform*>(cameraObject->QueryTransform())->SetPosition(Vector3f(10, 15, 10));
    RenderTerrains(camera, 0xFFFFFFFFu);
    const IntermediateRenderers& renderers = camera.GetIntermediateRenderers();
    // An empty set list is a valid result, for example when the input disabled the component; the
    // camera must then hold no renderers at all.
    if (!terrain.GetRendererSets().empty())
    {
        // Both the terrain and the camera are new in this run and a single pass was made, so a
        // second set could not belong to anything.
        FUZZ_CHECK(terrain.GetRendererSets().size() == 1);
        const TerrainRendererSet& set = terrain.GetRendererSets()[0];
        FUZZ_CHECK(set.cameraID == camera.GetInstanceID());
        size_t drawn = 0;
        for (const QuadTreeNode& node : set.quadTree->GetNodes())
            drawn += node.state == kNodeDrawn ? 1 : 0;
        // An upper bound, not an exact count: with 3 drawn nodes, up to 24 renderers pass.
        FUZZ_CHECK(renderers.GetCount() <= drawn * 8);
        for (size_t i = 0; i < renderers.GetCount(); ++i)
        {
            // The unchecked cast relies on the camera being new, with the terrain pass as the only
            // source of its renderers.
            const auto* renderer = static_cast<const QuadTreeNodeRenderer*>(renderers.GetNodes()[i].renderable);
            FUZZ_CHECK(renderer->tree == set.quadTree && renderer->node->state == kNodeDrawn);
        }
    }
    else
        FUZZ_CHECK(renderers.GetCount() == 0);
    class CountingSink : public TerrainNodeSink
    {
    public:
        void Add(const SceneNode&, const AABB&) override { ++count; }
        int32_t count = 0;
    } sink;
    s_Module->CollectTreeRenderNodes(camera, nullptr, 0, sink);
    FUZZ_CHECK(sink.count == 0);
    // The renderers point into the terrain's quad tree, so they are dropped while both the terrain
    // and the camera still exist.
    camera.GetIntermediateRenderers().ClearFrom(0);
    DestroyObjectHighLevel(cameraObject, true);
}
} // namespace

FUZZ_INITIALIZER(Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const std::vector<uint8_t> stored = input.TakeRest();
    std::vector<uint8_t> native;
    {
        fuzzobjects::TypedObjectHolder<Terrain> first;
        // The result of this read is not checked, because arbitrary bytes may fail. Whatever state
        // the object ends in is written out and becomes the baseline for the steps below.
        Read(*first.object, stored, mode);
        FUZZ_CHECK(first.object->m_ReflectionProbeUsage >= 0 && first.object->m_ReflectionProbeUsage <= 3);
        native = fuzzobjects::Write(*first.object);
    }
    {
        fuzzobjects::TypedObjectHolder<Terrain> again;
        FUZZ_CHECK(fuzzobjects::Read(*again.object, native, false));
        // The comparison is with the first writing, not with the input, which may be short,
        // swapped or in another version's form.
        FUZZ_CHECK(fuzzobjects::Write(*again.object) == native);
    }
    const char* classes[] = {"Transform", "Terrain", nullptr};
    GameObject* gameObject = CreateGameObject(CoreString("Terrain"), classes);
    // Keeps the terrain inactive while its settings and data are put in place, so that Activate
    // below registers it fully set up.
    gameObject->Deactivate(0);
    Terrain& terrain = *GetTerrainComponent(*gameObject);
    {
        fuzzobjects::TypedObjectHolder<Terrain> settings;
        FUZZ_CHECK(fuzzobjects::Read(*settings.object, native, false));
        CopyOnto(terrain, *settings.object);
    }
    terrain.SetTerrainData(PPtr<TerrainData>(s_Data));
    gameObject->Activate();
    // The enabled flag comes from the input, so a terrain that stays unregistered is right when
    // that flag is off.
    FUZZ_CHECK(terrain.IsRegistered() == terrain.GetEnabled());
    FUZZ_CHECK((s_Module->GetActiveTerrain() == &terrain) == terrain.GetEnabled());
    RunCamera(terrain);
    DestroyObjectHighLevel(gameObject, true);
    // The module outlives the input, so a terrain left in its list would dangle into the next run.
    FUZZ_CHECK(s_Module->GetActiveTerrains().empty());
    return 0;
}

void SeedTerrainComponent(const std::filesystem::path& folder)
{
    const char* const target = "terrain_component";
    fuzzobjects::TypedObjectHolder<Terrain> builtin;
    builtin.object->m_HeightmapPixelError = 2.0f;
    builtin.object->m_HeightmapMaximumLOD = 1;
    builtin.object->m_SplatMapDistance = 12.0f;
    // The returned native bytes are used again below with mode 5, which the per-reader seeds are
    // not relied on to cover.
    const std::vector<uint8_t> plain = fuzzobjects::SeedEachReader(folder, target, "builtin", *builtin.object);
    FuzzSeed(folder, target, "builtin-version2-converting", FuzzWith(5, plain));
    fuzzobjects::TypedObjectHolder<Terrain> custom;
    custom.object->SetMaterialType(kTerrainMaterialCustom);
    // The highest value the range check on the probe usage accepts.
    custom.object->m_ReflectionProbeUsage = 3;
    custom.object->SetLightmapIndex(2, 0);
    const std::vector<uint8_t> withTemplate = fuzzobjects::SeedEachReader(folder, target, "custom", *custom.object);
    FuzzSeed(folder, target, "custom-version2-converting", FuzzWith(5, withTemplate));
}
FUZZ_SEEDS(SeedTerrainComponent)
