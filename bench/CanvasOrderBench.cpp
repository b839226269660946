#include <benchmark/benchmark.h>

// The canvas's render order and its root fit, each beside its floor.
//
// Render order: a root canvas with 100 nested canvases of 100 canvas
// renderers each (10,000 renderers); every iteration sets the order-dirty
// bit of all 101 canvases and runs Canvas::UpdateRenderOrder on each through
// the root's tree update, as its batch update does (the hierarchy walk that
// collects the records, the nested canvases' sort, the absolute numbering
// of the tree once). Its floor is a plain depth-first walk of the same
// Transform hierarchy that appends every renderer's pointer to an array.
// The two parts the order needs beyond such a walk are timed on their own:
// the nearest-canvas lookup of each renderer (FindComponentInSelfOrParents)
// and the absolute numbering from the root (Canvas::AssignAbsoluteDepths).
// Renderers per second are reported.
//
// Root fit: 1,000 overlay root canvases, already fitted, through
// Canvas::UpdateRootTransform (what orders 26 and 77 cost a frame when
// nothing changed) beside a loop that only reads each root's RectTransform
// values the fit compares. Roots per second are reported.

#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/RectTransform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/UIRenderManager.h"

namespace
{
constexpr int kNestedCanvases = 100;
constexpr int kRenderersPerCanvas = 100;
constexpr int kRenderers = kNestedCanvases * kRenderersPerCanvas;
constexpr int kOverlayRoots = 1000;

void ScreenSize(int32_t& width, int32_t& height)
{
    width = 1920;
    height = 1080;
}

Transform& TransformOf(GameObject& gameObject)
{
    return *static_cast<Transform*>(gameObject.QueryTransform());
}

Canvas& CanvasOf(GameObject& gameObject)
{
    return *static_cast<Canvas*>(gameObject.QueryComponentByType(Canvas::GetTypeStatic()));
}

struct Scene
{
    Canvas* root = nullptr;
    std::vector<Canvas*> canvases;
    std::vector<CanvasRenderer*> renderers;
    std::vector<Canvas*> overlays;

    Scene()
    {
        InitializeCore();
        InitializeObjectModel();
        ShellScreenHooks screen;
        screen.getScreenSize = &ScreenSize;
        SetShellScreenHooks(screen);
        InitializeUIRenderManager();
        const char* canvasClasses[] = {"RectTransform", "Canvas", nullptr};
        const char* elementClasses[] = {"RectTransform", "CanvasRenderer", nullptr};
        GameObject* rootObject = CreateGameObject(CoreString("Root"), canvasClasses);
        root = &CanvasOf(*rootObject);
        canvases.push_back(root);
        for (int c = 0; c < kNestedCanvases; ++c)
        {
            GameObject* nested = CreateGameObject(CoreString("Nested"), canvasClasses);
            TransformOf(*nested).SetParent(&TransformOf(*rootObject), kTransformKeepLocalPose);
            canvases.push_back(&CanvasOf(*nested));
            for (int r = 0; r < kRenderersPerCanvas; ++r)
            {
                GameObject* element = CreateGameObject(CoreString("Element"), elementClasses);
                TransformOf(*element).SetParent(&TransformOf(*nested), kTransformKeepLocalPose);
                renderers.push_back(
                    static_cast<CanvasRenderer*>(element->QueryComponentByType(CanvasRenderer::GetTypeStatic())));
            }
        }
        for (int o = 0; o < kOverlayRoots; ++o)
        {
            Canvas& overlay = CanvasOf(*CreateGameObject(CoreString("Overlay"), canvasClasses));
            overlay.SetRenderMode(int32_t(CanvasRenderMode::Overlay));
            overlay.SetScaleFactor(2.0f);
            overlays.push_back(&overlay);
        }
        // Once, so that the numbering below has its records.
        root->UpdateRenderOrders();
    }
};

Scene& Shared()
{
    static Scene scene;
    return scene;
}

void BM_RenderOrder_Canvas(benchmark::State& state)
{
    Scene& scene = Shared();
    for (auto _ : state)
    {
        for (Canvas* canvas : scene.canvases)
            canvas->rendererList.flags |= kCanvasRebuildRendererList;
        scene.root->UpdateRenderOrders();
    }
    state.SetItemsProcessed(state.iterations() * kRenderers);
}
BENCHMARK(BM_RenderOrder_Canvas)->Unit(benchmark::kMillisecond);

void CollectRenderers(Transform& node, std::vector<CanvasRenderer*>& out)
{
    GameObject& gameObject = *node.GetGameObjectPtr();
    for (uint32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component != nullptr && component->IsDerivedFrom(CanvasRenderer::GetTypeStatic()))
            out.push_back(static_cast<CanvasRenderer*>(component));
    }
    for (uint32_t i = 0; i < node.GetChildrenCount(); ++i)
        CollectRenderers(*node.GetChild(i), out);
}

// The floor: the same hierarchy walked depth first, every renderer's
// pointer appended.
void BM_RenderOrder_Floor(benchmark::State& state)
{
    Scene& scene = Shared();
    std::vector<CanvasRenderer*> found;
    found.reserve(kRenderers);
    for (auto _ : state)
    {
        found.clear();
        CollectRenderers(*scene.root->GetTransform(), found);
        benchmark::DoNotOptimize(found.data());
    }
    state.SetItemsProcessed(state.iterations() * kRenderers);
}
BENCHMARK(BM_RenderOrder_Floor)->Unit(benchmark::kMillisecond);

// Part of the order: the nearest canvas of every renderer.
void BM_RenderOrder_NearestCanvas(benchmark::State& state)
{
    Scene& scene = Shared();
    for (auto _ : state)
        for (CanvasRenderer* renderer : scene.renderers)
            benchmark::DoNotOptimize(
                FindComponentInSelfOrParents(*renderer->GetGameObjectPtr(), Canvas::GetTypeStatic()));
    state.SetItemsProcessed(state.iterations() * kRenderers);
}
BENCHMARK(BM_RenderOrder_NearestCanvas)->Unit(benchmark::kMillisecond);

// Part of the order: the absolute numbering of the whole tree.
void BM_RenderOrder_Numbering(benchmark::State& state)
{
    Scene& scene = Shared();
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.root->AssignAbsoluteDepths(0));
    state.SetItemsProcessed(state.iterations() * kRenderers);
}
BENCHMARK(BM_RenderOrder_Numbering)->Unit(benchmark::kMillisecond);

void BM_RootFit_Canvas(benchmark::State& state)
{
    Scene& scene = Shared();
    for (auto _ : state)
        for (Canvas* overlay : scene.overlays)
            overlay->UpdateRootTransform(false);
    state.SetItemsProcessed(state.iterations() * kOverlayRoots);
}
BENCHMARK(BM_RootFit_Canvas)->Unit(benchmark::kMicrosecond);

// The floor: the RectTransform values the fit compares, read.
void BM_RootFit_Floor(benchmark::State& state)
{
    Scene& scene = Shared();
    for (auto _ : state)
        for (Canvas* overlay : scene.overlays)
        {
            RectTransform& rect = *static_cast<RectTransform*>(overlay->GetTransform());
            benchmark::DoNotOptimize(rect.GetAnchorMin());
            benchmark::DoNotOptimize(rect.GetAnchorMax());
            benchmark::DoNotOptimize(rect.GetPivot());
            benchmark::DoNotOptimize(rect.GetSizeDelta());
            benchmark::DoNotOptimize(rect.GetAnchoredPosition());
            benchmark::DoNotOptimize(rect.GetParent());
            benchmark::DoNotOptimize(rect.GetLocalPosition());
            benchmark::DoNotOptimize(rect.GetLocalScale());
            benchmark::DoNotOptimize(rect.GetLocalRotation());
        }
    state.SetItemsProcessed(state.iterations() * kOverlayRoots);
}
BENCHMARK(BM_RootFit_Floor)->Unit(benchmark::kMicrosecond);
} // namespace
