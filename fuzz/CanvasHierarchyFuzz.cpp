// Canvases over fuzzed operation sequences on a small hierarchy: game
// objects with and without canvases and canvas renderers are added,
// destroyed (whole or their canvas alone), activated, re-parented (keeping
// their local pose; the world-pose form is the Transform's own target),
// moved within 10000 units, and their
// canvases' override sorting, render modes, cameras, scale factors, plane
// distances and sorting values set to any value (NaN and infinities
// included); then one frame runs: the fitting of orders 26, 77 and 78, the
// batch update, the hand-over to a camera and the overlay draw, on a device
// of exactly sized buffers. Whatever the sequence: nothing crashes under
// the address sanitizer, every canvas the UI render manager lists or a
// canvas holds as nested is alive, no canvas is its own ancestor, and no
// value that is not finite reaches a Transform.
//
// Input: one operation a record of a byte (the operation), a byte (the game
// object it works on, modulo those there are), a byte (a second object or a
// switch) and four bytes (a float or an integer); a short record reads as
// zeros.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIRenderManager.h"
#include "fuzz/CanvasFuzzDevice.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
// Turns each input into a list of edits on a live scene, applies them one by one and then draws a
// single frame. Initialize makes the device, material and quad once, and these globals are shared
// by every input, while the camera and the FuzzScene are built anew for each.
// LLVMFuzzerTestOneInput cuts the bytes into Records, Apply turns each one into a call on an
// object the FuzzScene looks up, and CheckCanvases walks the result before the next record is
// read. The scene has to be gone before the camera is destroyed and the root canvas list is tested
// for being empty. The seed helpers at the end write the same record layout that TakeRecord reads.
FuzzDevice* s_Device = nullptr;
Material* s_Material = nullptr;
Mesh* s_Quad = nullptr;
// Tested before an add, against the objects still alive, so destroying some makes room for new
// ones.
constexpr size_t kMaxObjects = 12;
// At 7 bytes a record this uses up to 672 bytes of input; what follows is ignored.
constexpr size_t kMaxOperations = 96;

// The operation byte is taken modulo kOperationCount, so every byte value names an operation: 20 %
// 17 is 3, kDestroyObject. Inserting or reordering entries changes what stored inputs mean; seeds
// are built from the names and follow once they are written again.
enum Operation : uint8_t
{
    kAddObject,
    kAddCanvas,
    kAddRenderer,
    kDestroyObject,
    kDestroyCanvas,
    kSetActive,
    kSetEnabled,
    kReparent,
    kOverrideSorting,
    kRenderMode,
    kCamera,
    kScaleFactor,
    kPlaneDistance,
    kSortingOrder,
    kSortingLayer,
    kPixelPerfect,
    kMoveObject,
    kOperationCount,
};

// The hook's fixed answer, so that the same input sees the same screen size on any machine.
void ScreenSize(int32_t& width, int32_t& height)
{
    width = 640;
    height = 480;
}

// Builds the one mesh that all canvas renderers of the scene share. The index buffer is sized in
// bytes, 6 indices of 2 bytes making 12, and the highest index, 3, has to stay below the 4
// vertices that the submesh declares.
Mesh* MakeQuad()
{
    Mesh* mesh =
        static_cast<Mesh*>(Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    SharedMeshData& data = mesh->GetSharedMeshData();
    data.m_VertexData.Resize(4, (1u << kVertexChannelPosition) | (1u << kVertexChannelColor), 0,
                             kVertexStreamsSingle, kDefaultChannelFormats);
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    data.m_IndexBuffer.resize_initialized(sizeof(indices));
    std::memcpy(data.m_IndexBuffer.data(), indices, sizeof(indices));
    data.m_SubMeshes.clear();
    SubMesh sub;
    sub.indexCount = 6;
    sub.vertexCount = 4;
    data.m_SubMeshes.push_back(sub);
    mesh->SetBounds(AABB(Vector3f(0.5f, 0.5f, 0.0f), Vector3f(0.5f, 0.5f, 0.0f)));
    return mesh;
}

void Initialize()
{
    s_Device = StartCanvasFuzzEngine("Canvas Hierarchy Fuzz");
    ShellScreenHooks screen;
    screen.getScreenSize = &ScreenSize;
    SetShellScreenHooks(screen);
    InitializeUIRenderManager();
    s_Material = Material::CreateMaterial(nullptr, 0);
    s_Quad = MakeQuad();
}

// bits and value are two views of the same four bytes; each operation picks the one it needs, and
// kSortingLayer and kPixelPerfect use both.
struct Record
{
    uint8_t operation;
    uint8_t target;
    uint8_t other;
    uint32_t bits;
    float value;
};

// The order of the Take calls is the record format, and Op has to write the same order. Copying
// the bytes keeps every float pattern reachable: 0x40000000 gives 2.0 and 0x7FC00000 a NaN.
Record TakeRecord(FuzzInput& input)
{
    Record record;
    record.operation = input.Take<uint8_t>();
    record.target = input.Take<uint8_t>();
    record.other = input.Take<uint8_t>();
    record.bits = input.Take<uint32_t>();
    std::memcpy(&record.value, &record.bits, sizeof(float));
    return record;
}

// Dereferences without a test, so it is only for live game objects that have a Transform;
// MakeObject gives each one a RectTransform.
Transform& TransformOf(GameObject& gameObject)
{
    return *static_cast<Transform*>(gameObject.QueryTransform());
}

// Callers test the result for null, as many objects of the scene carry no canvas.
Canvas* CanvasOn(GameObject& gameObject)
{
    return static_cast<Canvas*>(gameObject.QueryComponentByType(Canvas::GetTypeStatic()));
}

// The game objects of the run, by instance id (destroying one destroys its
// subtree, so the list is read back from the map).
class FuzzScene
{
public:
    // Destroys roots only. A child listed before its root is skipped for having a parent, and one
    // listed after it is no longer found. This reaches everything because parents are taken only
    // from this list, so the root of any listed object is listed too. The loop uses Find rather
    // than At, which would replace m_Objects during the iteration.
    ~FuzzScene()
    {
        for (int32_t id : m_Objects)
            if (GameObject* gameObject = Find(id))
            {
                const Transform* parent = TransformOf(*gameObject).GetParent();
                if (parent == nullptr)
                    DestroyObjectHighLevel(gameObject, true);
            }
        // Whatever is left below a destroyed root went with it.
    }
    // Pruning comes first, so the modulo is over live objects and the lookup succeeds: with 3
    // alive, byte 7 gives index 1. The same byte can mean another object after a destruction,
    // since later entries move down. Null is returned only when nothing is left.
    GameObject* At(uint8_t index)
    {
        Prune();
        return m_Objects.empty() ? nullptr : Find(m_Objects[index % m_Objects.size()]);
    }
    void Add(GameObject& gameObject) { m_Objects.push_back(gameObject.GetInstanceID()); }
    size_t Count()
    {
        Prune();
        return m_Objects.size();
    }
    // The reference is to the member itself, which the next call to At, Count or Ids assigns
    // again.
    const std::vector<int32_t>& Ids()
    {
        Prune();
        return m_Objects;
    }

private:
    // An id that is no longer in the map, or that belongs to something other than a game object,
    // gives null.
    static GameObject* Find(int32_t id) { return dynamic_cast<GameObject*>(FindObjectInInstanceIDMap(id)); }
    // Keeps the order of the survivors, so that indices stay predictable for a given input.
    void Prune()
    {
        std::vector<int32_t> alive;
        for (int32_t id : m_Objects)
            if (Find(id) != nullptr)
                alive.push_back(id);
        m_Objects = alive;
    }

    std::vector<int32_t> m_Objects;
};

// Creates one node, links it under the parent if there is one, and lists it in the scene. The
// component names form an array closed by a null pointer, which is why the null is pushed last.
GameObject& MakeObject(FuzzScene& scene, GameObject* parent, bool canvas, bool renderer)
{
    std::vector<const char*> names = {"RectTransform"};
    if (canvas)
        names.push_back("Canvas");
    if (renderer)
        names.push_back("CanvasRenderer");
    names.push_back(nullptr);
    GameObject* gameObject = CreateGameObject(CoreString("Node"), names.data());
    if (parent != nullptr)
        TransformOf(*gameObject).SetParent(&TransformOf(*parent));
    if (renderer)
    {
        CanvasRenderer& element =
            *static_cast<CanvasRenderer*>(gameObject->QueryComponentByType(CanvasRenderer::GetTypeStatic()));
        // The mesh and material give the batch update something to work on; the material count is
        // set before slot 0 is filled.
        element.SetMesh(s_Quad);
        element.SetMaterialCount(1);
        element.SetMaterial(s_Material, 0);
    }
    scene.Add(*gameObject);
    return *gameObject;
}

// Looks up both objects before anything changes. After a destroying case neither pointer is used
// again, and the next record looks its objects up anew. target and other may be the same object,
// or one may lie below the other. Both are null once the scene is empty, which each case has to
// allow for.
void Apply(FuzzScene& scene, const Record& record, int32_t cameraID)
{
    GameObject* target = scene.At(record.target);
    GameObject* other = scene.At(record.other);
    Canvas* canvas = target != nullptr ? CanvasOn(*target) : nullptr;
    switch (record.operation % kOperationCount)
    {
        case kAddObject:
            // Bit 0 puts the new object under the target, bit 1 adds a canvas and bit 2 a
            // renderer; bits of 7 make a child with both. Without a target it becomes a root.
            if (scene.Count() < kMaxObjects)
                MakeObject(scene, (record.bits & 1) ? target : nullptr, (record.bits & 2) != 0, (record.bits & 4) != 0);
            break;
        case kAddCanvas:
            // Adds a canvas only where there is none, so CanvasOn has a single answer for an
            // object.
            if (target != nullptr && canvas == nullptr)
                AddComponentByClassName(*target, "Canvas", nullptr);
            break;
        case kAddRenderer:
            // Makes a new child that carries the renderer, rather than adding the component to the
            // target itself, so it counts against kMaxObjects.
            if (scene.Count() < kMaxObjects)
                MakeObject(scene, target, false, true);
            break;
        case kDestroyObject:
            if (target != nullptr)
                DestroyObjectHighLevel(target, true);
            break;
        case kDestroyCanvas:
            if (canvas != nullptr)
                DestroyObjectHighLevel(canvas, true);
            break;
        case kSetActive:
            if (target != nullptr)
                target->SetActive((record.bits & 1) != 0);
            break;
        case kSetEnabled:
            if (canvas != nullptr)
                canvas->SetEnabled((record.bits & 1) != 0);
            break;
        case kReparent:
            // The condition covers the whole of the && expression: an odd value moves the target
            // under other, an even one makes it a root. other may be the target or one of its
            // descendants, so requests that would close a loop do reach SetParent.
            if (target != nullptr)
                TransformOf(*target).SetParent((record.bits & 1) && other != nullptr ? &TransformOf(*other) : nullptr,
                                               kTransformKeepLocalPose);
            break;
        case kOverrideSorting:
            if (canvas != nullptr)
                canvas->SetOverrideSorting((record.bits & 1) != 0);
            break;
        case kRenderMode:
            if (canvas != nullptr)
                canvas->SetRenderMode(int32_t(record.bits % 4));
            break;
        case kCamera:
            if (canvas != nullptr)
                canvas->SetCamera((record.bits & 1) ? cameraID : 0);
            break;
        case kScaleFactor:
            if (canvas != nullptr)
                canvas->SetScaleFactor(record.value);
            break;
        case kPlaneDistance:
            if (canvas != nullptr)
                canvas->SetPlaneDistance(record.value);
            break;
        case kSortingOrder:
            // Keeps the low 16 bits, so 0x8000 arrives as -32768.
            if (canvas != nullptr)
                canvas->SetSortingOrder(int16_t(record.bits));
            break;
        case kSortingLayer:
            if (canvas != nullptr)
            {
                // One record feeds three setters: bits of 0x100 give layer id 256 and display 1,
                // and the same four bytes read as a float give the grid size.
                canvas->SetSortingLayerID(int32_t(record.bits));
                canvas->SetNormalizedSortingGridSize(record.value);
                canvas->SetTargetDisplay(int32_t(record.bits >> 8));
            }
            break;
        case kPixelPerfect:
            if (canvas != nullptr)
            {
                canvas->SetPixelPerfect((record.bits & 1) != 0);
                canvas->SetOverridePixelPerfect((record.bits & 2) != 0);
                canvas->SetReferencePixelsPerUnit(record.value);
            }
            break;
        case kMoveObject:
            // A NaN compares false with both limits, so the clamp alone would not stop it, and
            // CheckCanvases demands finite positions. A value of 25000 moves the object to (10000,
            // -10000, 0).
            if (target != nullptr && std::isfinite(record.value))
            {
                const float offset = std::clamp(record.value, -10000.0f, 10000.0f);
                TransformOf(*target).SetLocalPosition(Vector3f(offset, -offset, 0.0f));
            }
            break;
    }
}

bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Gathers the live canvases first, then tests the manager's list, the links between canvases and
// the transforms against them. It changes nothing, so it can run after any operation.
void CheckCanvases(FuzzScene& scene)
{
    dynamic_array<Object*> found(kMemTempAlloc);
    Object::FindObjectsOfType(Canvas::GetTypeStatic(), found);
    // Membership is decided by address alone, so a stale pointer is caught before anything is read
    // through it.
    const std::set<const Object*> alive(found.begin(), found.end());
    for (const Canvas* listed : GetUIRenderManager()->GetRootCanvases())
        FUZZ_CHECK(alive.count(listed) == 1);
    for (const Object* object : found)
    {
        const Canvas& canvas = static_cast<const Canvas&>(*object);
        // The left side has to come first: the parent link is read only once the nested canvas is
        // known to be alive.
        for (const Canvas* nested : canvas.GetNestedCanvases())
            FUZZ_CHECK(alive.count(nested) == 1 && nested->GetParentCanvas() == &canvas);
        // Comparing with the starting canvas misses a loop further up. With three canvases linked
        // A to B to C and back to B, the walk from A never meets A again, but the fourth step
        // exceeds the count and fails.
        size_t steps = 0;
        for (const Canvas* up = canvas.GetParentCanvas(); up != nullptr; up = up->GetParentCanvas())
        {
            FUZZ_CHECK(alive.count(up) == 1);
            FUZZ_CHECK(up != &canvas && ++steps <= found.size());
        }
    }
    for (int32_t id : scene.Ids())
    {
        // No null test is needed: Ids has just dropped the dead entries and nothing in this loop
        // destroys an object.
        Transform& transform = TransformOf(*static_cast<GameObject*>(FindObjectInInstanceIDMap(id)));
        const Quaternionf rotation = transform.GetLocalRotation();
        FUZZ_CHECK(IsFinite(transform.GetLocalPosition()) && IsFinite(transform.GetLocalScale()) &&
                   std::isfinite(rotation.x) && std::isfinite(rotation.y) && std::isfinite(rotation.z) &&
                   std::isfinite(rotation.w));
        if (RectTransform* rect = dynamic_cast<RectTransform*>(&transform))
            FUZZ_CHECK(std::isfinite(rect->GetSizeDelta().x) && std::isfinite(rect->GetSizeDelta().y) &&
                       std::isfinite(rect->GetAnchoredPosition().x) && std::isfinite(rect->GetAnchoredPosition().y));
    }
}

// One frame of the canvas hooks, the hand-over to the camera and the overlay.
void RunFrame(Camera& camera)
{
    // The root canvases are fitted both before and after the camera canvases are updated, and the
    // batches are built only after the second fitting.
    UpdateRootCanvasTransforms();
    UpdateCameraCanvases();
    UpdateRootCanvasTransforms();
    GetUIRenderManager()->UpdateCanvasBatches();
    // The hand-over takes a pointer and a count, so this local serves as an array of one id.
    const int32_t cameraID = camera.GetInstanceID();
    PrepareCanvasesForCameras(&cameraID, 1);
    RenderOverlayCanvases(0);
    camera.ClearIntermediateRenderers(0);
}
} // namespace

FUZZ_INITIALIZER(Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const char* cameraNames[] = {"Transform", "Camera", nullptr};
    // The camera is kept out of the FuzzScene, so no record can destroy or move it, and the id
    // passed to SetCamera stays valid for the whole run.
    GameObject* cameraObject = CreateGameObject(CoreString("Camera"), cameraNames);
    Camera& camera = *static_cast<Camera*>(cameraObject->QueryComponentByType(Camera::GetTypeStatic()));
    {
        // The inner block ends the scene's life, and with it every canvas, while the camera still
        // exists.
        FuzzScene scene;
        // The starting scene has fixed indices that the seeds rely on: 0 is the root canvas with a
        // renderer, 1 the canvas nested in it and 2 the renderer below that. The inner MakeObject
        // call finishes before the outer one, which settles the order of 1 and 2.
        GameObject& root = MakeObject(scene, nullptr, true, true);
        MakeObject(scene, &MakeObject(scene, &root, true, false), false, true);
        for (size_t n = 0; n < kMaxOperations && !input.Empty(); ++n)
        {
            Apply(scene, TakeRecord(input), camera.GetInstanceID());
            // Checking after every record ties a failure to the operation that caused it.
            CheckCanvases(scene);
        }
        RunFrame(camera);
        // Checked once more because the frame itself fits canvases, which may write to their
        // Transforms.
        CheckCanvases(scene);
    }
    DestroyObjectHighLevel(cameraObject, true);
    // The UI render manager outlives the run, so a canvas left in its list would carry over into
    // the next input.
    FUZZ_CHECK(GetUIRenderManager()->GetRootCanvases().empty());
    return 0;
}

namespace
{
// Writes one 7-byte record with the lowest byte of bits first, so 0x8000 becomes 00 80 00 00.
std::vector<uint8_t> Op(Operation operation, uint8_t target, uint8_t other, uint32_t bits)
{
    std::vector<uint8_t> out = {uint8_t(operation), target, other};
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(bits >> (8 * i)));
    return out;
}

// Stores the float's own bit pattern, which keeps NaN and infinity intact; 2.0 is written as 00 00
// 00 40.
std::vector<uint8_t> FloatOp(Operation operation, uint8_t target, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return Op(operation, target, 0, bits);
}

std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts)
{
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The target's seeds: the frame alone; nested canvases re-parented,
// destroyed and overriding; overlay and camera roots with scale factors and
// plane distances that are no finite numbers.
void SeedCanvasHierarchy(const std::filesystem::path& folder)
{
    FuzzSeed(folder, "canvas_hierarchy", "frame", {});
    // The added object gets index 3, below canvas 1. Re-parenting 1 under 3 then asks for a parent
    // that is its own descendant. After that canvas 1 is destroyed while its object stays, and the
    // root is switched off and on again.
    FuzzSeed(folder, "canvas_hierarchy", "nested",
             Join({Op(kAddObject, 1, 0, 1 | 2 | 4), Op(kOverrideSorting, 3, 0, 1), Op(kReparent, 1, 3, 1),
                   Op(kDestroyCanvas, 1, 0, 0), Op(kSetActive, 0, 0, 0), Op(kSetActive, 0, 0, 1)}));
    // Works on the root canvas, index 0, except for the last record, which gives the nested canvas
    // the lowest 16-bit sorting order, -32768. The NaN distance and the infinite scale come after
    // the camera is assigned, so the frame runs with both in place.
    FuzzSeed(folder, "canvas_hierarchy", "modes",
             Join({Op(kRenderMode, 0, 0, 0), FloatOp(kScaleFactor, 0, 2.0f), Op(kRenderMode, 0, 0, 1),
                   Op(kCamera, 0, 0, 1), FloatOp(kPlaneDistance, 0, std::nanf("")),
                   FloatOp(kScaleFactor, 0, INFINITY), Op(kSortingOrder, 1, 0, 0x8000)}));
}
} // namespace

FUZZ_SEEDS(SeedCanvasHierarchy)
