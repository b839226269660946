// GUI styles as game data gives them (the stored GUIStyle record, read from
// bytes: negative paddings, huge font sizes, NaN and infinite fixed sizes
// and offsets), measured and drawn with a text module of fixed metrics:
// CalcSize with and without constraints, CalcHeight, CalcMinMaxWidth and
// one Draw of a text content. Whatever the style: every size is finite and
// not negative, and every clip rectangle the drawing sets for its content
// lies inside the visible clip rectangle.

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/IMGUI/GUIClip.h"
#include "Runtime/IMGUI/GUIEventTypes.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/IMGUI/Records/GUIStyle.h"
#include "Runtime/ObjectModel/Interfaces/TextRenderingModuleInterface.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
// Every character 7 wide, a line 11 high.
class FixedTextModule : public TextRenderingModuleInterface
{
public:
    void* GetTextMeshGenerator(const TextGeneratorRequest& request, TextGeneratorInfo& info) override
    {
        info.width = 7.0f * float(request.length);
        info.height = 11.0f;
        info.alignment = request.alignment;
        return this;
    }
    Vector2f GetCursorPosition(void*, const Rectf&, int32_t) override { return Vector2f(); }
    int32_t GetCursorIndex(void*, const Rectf&, const Vector2f&) override { return 0; }
    void ClearTextMeshGeneratorCache() override {}
    int32_t CountCharactersFittingWidth(Object*, const char16_t*, uint32_t, float, int32_t, int32_t) override { return 0; }
    void DrawGenerator(void*) override {}
    float GetFontLineSpacing(Object*) override { return 11.0f; }
    int32_t GetFontSize(Object*) override { return 16; }
    Texture* GetFontTexture(Object*) override { return nullptr; }
};

std::vector<Rectf> g_ClipRects;

// The rectangle a clip-texture matrix (without a transform) was made for.
void RecordClipMatrix(const Matrix4x4f& m)
{
    const float w = 0.875f / m[0], h = 0.875f / m[5];
    g_ClipRects.push_back(Rectf((0.0625f - m[12]) / m[0], (0.0625f - m[13]) / m[5], w, h));
}

bool Sane(float value)
{
    return std::isfinite(value) && value >= 0.0f;
}

GUIStyle ReadStyle(const std::vector<uint8_t>& bytes)
{
    GUIStyle style;
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.resize_uninitialized(uint32_t(bytes.size()));
    if (!bytes.empty())
        std::memcpy(data.data(), bytes.data(), bytes.size());
    MemoryCacheReader backend(data);
    BinaryStreamReader reader(0, nullptr, kMemTempAlloc);
    reader.GetCachedReader().InitRead(backend, 0, data.size());
    reader.Transfer(style, "record");
    reader.GetCachedReader().End();
    return style;
}

std::vector<uint8_t> WriteStyle(GUIStyle& style)
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    MemoryCacheWriter backend(data);
    BinaryStreamWriter writer;
    writer.Init(0).InitWrite(backend);
    writer.Transfer(style, "record");
    writer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(data.begin(), data.end());
}

// The input: maximum width and height, a width, a text, then the style.
std::vector<uint8_t> Seed(float maxWidth, float maxHeight, float width, const std::string& text, GUIStyle style)
{
    std::vector<uint8_t> bytes;
    for (float value : {maxWidth, maxHeight, width})
    {
        uint8_t raw[4];
        std::memcpy(raw, &value, 4);
        bytes.insert(bytes.end(), raw, raw + 4);
    }
    bytes.push_back(uint8_t(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    const std::vector<uint8_t> stored = WriteStyle(style);
    bytes.insert(bytes.end(), stored.begin(), stored.end());
    return bytes;
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static FixedTextModule s_Text;
    FuzzInput input(data, size);
    const float maxWidth = input.Take<float>();
    const float maxHeight = input.Take<float>();
    const float width = input.Take<float>();
    GuiContent content;
    const uint8_t length = input.Take<uint8_t>();
    for (uint8_t i = 0; i < length && input.Remaining() > 0; ++i)
        content.text.push_back(char16_t(input.Take<uint8_t>()));
    const GUIStyle style = ReadStyle(input.TakeRest());

    CreateGuiManager();
    SetTextRenderingModuleInterface(&s_Text);
    GuiClipRepaintTarget target;
    target.setClipTextureMatrix = &RecordClipMatrix;
    SetGuiClipRepaintTarget(target);
    ImmediateGuiState& state = GetImmediateGuiState();
    state.event->type = kGuiRepaint;
    state.clip.BeginOnGUI(*state.event, 1.0f);

    for (const Vector2f size : {CalcStyleSize(style, content), CalcStyleSize(style, content, maxWidth, maxHeight)})
        FUZZ_CHECK(Sane(size.x) && Sane(size.y));
    FUZZ_CHECK(Sane(CalcStyleHeight(style, content, width)));
    float minWidth = 0.0f, maxWidthOut = 0.0f;
    if (CalcStyleMinMaxWidth(style, content, minWidth, maxWidthOut))
        FUZZ_CHECK(Sane(minWidth) && Sane(maxWidthOut));

    g_ClipRects.clear();
    const Rectf visible = state.clip.GetVisibleRect();
    DrawStyle(style, Rectf(10.0f, 10.0f, width, 20.0f), content, false, false, false, false);
    for (const Rectf& r : g_ClipRects)
    {
        const float slack = 1e-3f * (std::fabs(visible.width) + std::fabs(visible.height));
        FUZZ_CHECK(std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height));
        FUZZ_CHECK(r.x >= visible.x - slack && r.y >= visible.y - slack &&
                   r.x + r.width <= visible.x + visible.width + slack &&
                   r.y + r.height <= visible.y + visible.height + slack);
    }

    state.clip.EndOnGUI(*state.event);
    SetGuiClipRepaintTarget(GuiClipRepaintTarget());
    SetTextRenderingModuleInterface(nullptr);
    DestroyGuiManager();
    return 0;
}

// A plain style; negative paddings; NaN fixed sizes; a huge font size with
// word wrap; a clipping style whose text is wider than its rect.
void SeedImguiStyles(const std::filesystem::path& folder)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    GUIStyle plain;
    FuzzSeed(folder, "imgui_styles", "plain", Seed(0, 0, 100, "label", plain));
    GUIStyle negative;
    negative.padding = RectOffset{-50, -60, -70, -80};
    negative.overflow = RectOffset{-5, 5, -5, 5};
    FuzzSeed(folder, "imgui_styles", "negative_padding", Seed(20, 10, -30, "x", negative));
    GUIStyle fixed;
    fixed.fixedWidth = nan;
    fixed.fixedHeight = std::numeric_limits<float>::infinity();
    fixed.contentOffset = Vector2f(nan, 3e38f);
    FuzzSeed(folder, "imgui_styles", "nan_fixed_sizes", Seed(nan, 3e38f, nan, "nan", fixed));
    GUIStyle huge;
    huge.fontSize = 1 << 30;
    huge.wordWrap = true;
    huge.imagePosition = 1;
    FuzzSeed(folder, "imgui_styles", "huge_font", Seed(1, 1, 1, "a long line of text", huge));
    GUIStyle clipping;
    clipping.textClipping = 1;
    clipping.alignment = 8;
    clipping.padding = RectOffset{2, 2, 2, 2};
    FuzzSeed(folder, "imgui_styles", "clipped_text", Seed(0, 0, 30, "wider than its rectangle", clipping));
    // A NaN text colour, once converted to bytes through std::clamp.
    GUIStyle nanColour;
    nanColour.states[0].textColor = ColorRGBAf(nan, 0.5f, nan, nan);
    FuzzRegression(folder, "imgui_styles", "nan-text-colour-converted-to-a-byte", Seed(0, 0, 100, "label", nanColour));
}
FUZZ_SEEDS(SeedImguiStyles)
