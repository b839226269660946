// One Layout and one Repaint pass of a GUI behaviour over 1,000 controls,
// each a control id, a clip push and pop and a window bounds update, through
// the dispatcher (target: at most 4x the floor). The floor beside it: a plain
// loop over the same 1,000 rectangles that intersects each with its parent
// and counts ids. What the passes add per control is the id list's hint
// match, the clip level's matrix product, inversion and mouse test, and the
// behaviour call's begin and end around all of them.
//
// CalcSize and Draw of 1,000 buttons with a text module of fixed metrics,
// beside a floor that adds the same paddings to the same rectangles (target:
// CalcSize at most 4x the floor). Draw's time per button is stated beside
// the floor: its device calls (the background quad, the text's material
// pass) are the style's own; without a device here it measures the state
// choice, rounding, content rectangles and the text request.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/IMGUI/GUIEventTypes.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/ObjectModel/Interfaces/TextRenderingModuleInterface.h"

namespace
{
constexpr int32_t kControls = 1000;

std::vector<Rectf> MakeRects()
{
    std::vector<Rectf> rects;
    for (int32_t i = 0; i < kControls; ++i)
        rects.emplace_back(float((i * 37) % 700), float((i * 53) % 500), 40.0f + float(i % 7), 18.0f);
    return rects;
}

const std::vector<Rectf> s_Rects = MakeRects();
GuiControlIdList s_Ids;
int64_t s_Count = 0;

void* Controls(void*)
{
    ImmediateGuiState& state = GetImmediateGuiState();
    GuiEventRecord& event = *state.event;
    DoWindow(state, 1, s_Rects[0], GuiWindowCall());
    for (const Rectf& rect : s_Rects)
    {
        s_Count += GetControlID(state, 1, kGuiFocusKeyboard);
        state.clip.Push(event, rect, Vector2f(), Vector2f(), false);
        state.clip.Pop(event);
        MoveWindow(state, 1, rect);
    }
    return nullptr;
}

bool Call(void*, int32_t layoutMode, int32_t skinMode, int32_t display)
{
    return CallBehaviourOnGUI(display, s_Ids, layoutMode, skinMode, 0, &Controls, nullptr);
}

void BM_GuiLayoutAndRepaint(benchmark::State& state)
{
    InitializeCore();
    CreateGuiManager();
    GuiBehaviourNode node;
    node.guiCall = &Call;
    node.getIdList = [](void*) { return &s_Ids; };
    GetGuiManager().AddGuiBehaviour(node);
    for (auto _ : state)
    {
        // The repaint runs its own layout pass first.
        RepaintGuiForDisplay(0);
        benchmark::DoNotOptimize(s_Count);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kControls * 2);
    node.Unlink();
    DestroyGuiManager();
}
BENCHMARK(BM_GuiLayoutAndRepaint)->Unit(benchmark::kMicrosecond);

// The floor: each rectangle intersected with its parent, ids counted, twice
// (the two passes).
void BM_GuiFloor(benchmark::State& state)
{
    const Rectf parent(-10000.0f, -10000.0f, 40000.0f, 40000.0f);
    for (auto _ : state)
    {
        int64_t ids = 0;
        float area = 0.0f;
        for (int pass = 0; pass < 2; ++pass)
            for (const Rectf& r : s_Rects)
            {
                const float left = std::max(r.x, parent.x);
                const float top = std::max(r.y, parent.y);
                const float right = std::min(r.GetXMax(), parent.GetXMax());
                const float bottom = std::min(r.GetYMax(), parent.GetYMax());
                area += std::max(right - left, 0.0f) * std::max(bottom - top, 0.0f);
                ++ids;
            }
        benchmark::DoNotOptimize(ids);
        benchmark::DoNotOptimize(area);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kControls * 2);
}
BENCHMARK(BM_GuiFloor)->Unit(benchmark::kMicrosecond);

// Every character 8 wide, a line 14 high.
class FixedTextModule : public TextRenderingModuleInterface
{
public:
    void* GetTextMeshGenerator(const TextGeneratorRequest& request, TextGeneratorInfo& info) override
    {
        info.width = 8.0f * float(request.length);
        info.height = 14.0f;
        info.alignment = request.alignment;
        return this;
    }
    Vector2f GetCursorPosition(void*, const Rectf&, int32_t) override { return Vector2f(); }
    int32_t GetCursorIndex(void*, const Rectf&, const Vector2f&) override { return 0; }
    void ClearTextMeshGeneratorCache() override {}
    int32_t CountCharactersFittingWidth(Object*, const char16_t*, uint32_t, float, int32_t, int32_t) override { return 0; }
    void DrawGenerator(void*) override {}
    float GetFontLineSpacing(Object*) override { return 14.0f; }
    int32_t GetFontSize(Object*) override { return 14; }
    Texture* GetFontTexture(Object*) override { return nullptr; }
};

GUIStyle ButtonStyle()
{
    GUIStyle style;
    style.padding = RectOffset{6, 6, 3, 3};
    style.alignment = 4;
    return style;
}

GuiContent ButtonContent()
{
    GuiContent content;
    content.text = u"Button";
    return content;
}

// The style calls with the GUI state and the text module in place.
template<class Body>
void WithButtons(benchmark::State& state, Body body)
{
    InitializeCore();
    CreateGuiManager();
    static FixedTextModule s_Text;
    SetTextRenderingModuleInterface(&s_Text);
    ImmediateGuiState& gui = GetImmediateGuiState();
    gui.event->type = kGuiRepaint;
    gui.clip.BeginOnGUI(*gui.event, 1.0f);
    const GUIStyle style = ButtonStyle();
    const GuiContent content = ButtonContent();
    for (auto _ : state)
        for (const Rectf& rect : s_Rects)
            body(style, content, rect);
    state.SetItemsProcessed(int64_t(state.iterations()) * kControls);
    gui.clip.EndOnGUI(*gui.event);
    SetTextRenderingModuleInterface(nullptr);
    DestroyGuiManager();
}

void BM_GuiButtonCalcSize(benchmark::State& state)
{
    WithButtons(state, [](const GUIStyle& style, const GuiContent& content, const Rectf&)
                { benchmark::DoNotOptimize(CalcStyleSize(style, content)); });
}
BENCHMARK(BM_GuiButtonCalcSize)->Unit(benchmark::kMicrosecond);

void BM_GuiButtonDraw(benchmark::State& state)
{
    WithButtons(state, [](const GUIStyle& style, const GuiContent& content, const Rectf& rect)
                { DrawStyle(style, rect, content, false, false, false, false); });
}
BENCHMARK(BM_GuiButtonDraw)->Unit(benchmark::kMicrosecond);

// The floor: the paddings added to each rectangle's size.
void BM_GuiButtonFloor(benchmark::State& state)
{
    const GUIStyle style = ButtonStyle();
    for (auto _ : state)
        for (const Rectf& r : s_Rects)
        {
            Vector2f size(r.width + float(style.padding.left) + float(style.padding.right),
                          r.height + float(style.padding.top) + float(style.padding.bottom));
            benchmark::DoNotOptimize(size);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kControls);
}
BENCHMARK(BM_GuiButtonFloor)->Unit(benchmark::kMicrosecond);
} // namespace
