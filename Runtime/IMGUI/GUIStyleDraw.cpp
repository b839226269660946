/*
 * Measures and draws styled controls against the current display's GUI state, which must exist.
 * Controls go through `DrawStyle`, which picks one of the style's eight states, then draws the
 * background and, over it, the text and image. `GetGenerator` lays out the text for drawing, size
 * and cursor queries alike, so carets and selections match the drawn glyphs. The clip texture's
 * rect is shared by these draws: it is the visible rect by default, and code that narrows it puts
 * it back before others draw.
 */
#include "Runtime/IMGUI/GUIStyleDraw.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Cameras/GUITexture.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/IMGUI/GUIClipTexture.h"
#include "Runtime/IMGUI/GUIControlIds.h"
#include "Runtime/IMGUI/GUIEventTypes.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/ObjectModel/Interfaces/TextRenderingModuleInterface.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
// Indices into `GUIStyle::states`. Each on-state sits four after its plain one, so adding works:
// `kOnNormal` (4) plus `kHover` (1) is `kOnHover` (5). `GetStyleStateIndex` relies on this.
enum StateIndex
{
    kNormal,
    kHover,
    kActive,
    kFocused,
    kOnNormal,
    kOnHover,
    kOnActive,
    kOnFocused
};

// Kept as instance ids, 0 for none, and looked up at each use, so a destroyed font or skin is
// found missing instead of leaving a dangling pointer.
int32_t s_CurrentDefaultFont = 0;
int32_t s_GameSkin = 0;
int32_t s_BuiltinDefaultFont = 0;

// The type test guards the cast: an id that names some other kind of object gives null, like an id
// of 0 or of a destroyed object.
Texture* TextureOf(int32_t instanceId)
{
    if (instanceId == 0)
        return nullptr;
    Object* object = InstanceIDToObject(instanceId);
    return object != nullptr && object->IsDerivedFrom(Texture::GetTypeStatic()) ? static_cast<Texture*>(object)
                                                                                : nullptr;
}

Texture* BackgroundOf(const GUIStyleState& state)
{
    return TextureOf(state.background.GetInstanceID());
}

bool HasBackground(const GUIStyle& style, int32_t index)
{
    return BackgroundOf(style.states[index]) != nullptr;
}

ColorRGBAf Multiply(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

// A NaN channel (damaged data) is 0, as one below the range: std::clamp
// would hand NaN on, and NaN has no byte.
uint8_t ToByte(float value)
{
    if (!(value > 0.0f))
        return 0;
    // Rounds to nearest: 0.5 gives 127.5 + 0.5, so 128, and 1 gives 255.5, cut to 255.
    return uint8_t(std::min(value, 1.0f) * 255.0f + 0.5f);
}

ColorRGBA32 ToBytes(const ColorRGBAf& c)
{
    return ColorRGBA32(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
}

// Rects that don't meet give a size of 0, never a negative one: x 0 to 10 against x 20 to 25 gives
// x 20 and width 0.
Rectf Intersect(const Rectf& a, const Rectf& b)
{
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return Rectf(x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0));
}

// Offsets from game data may be huge: their sums are taken in floats.
float Horizontal(const RectOffset& o)
{
    return float(o.left) + float(o.right);
}

float Vertical(const RectOffset& o)
{
    return float(o.top) + float(o.bottom);
}

// The result can have a negative size: a width of 10 with 8 on either side becomes -6. Callers
// have to cope with that.
Rectf Shrink(const Rectf& r, const RectOffset& o)
{
    return Rectf(r.x + float(o.left), r.y + float(o.top), r.width - Horizontal(o), r.height - Vertical(o));
}

// The text of a content laid out by the text module for the rect minus the
// padding; null (no text) without the module or text.
void* GetGenerator(const GUIStyle& style, const ImmediateGuiState& state, const Rectf& rect, const GuiContent& content,
                   const ColorRGBAf& textColor, TextGeneratorInfo& info)
{
    TextRenderingModuleInterface* text = GetTextRenderingModuleInterface();
    // Image position 2 shows the image alone, so its text is neither measured nor drawn.
    if (text == nullptr || content.text.empty() || style.imagePosition == 2)
        return nullptr;
    const Rectf textRect = Shrink(rect, style.padding);
    TextGeneratorRequest request;
    request.text = content.text.data();
    request.length = uint32_t(content.text.size());
    request.font = GetEffectiveFont(style);
    request.alignment = style.alignment;
    if (style.wordWrap)
    {
        request.wrapWidth = textRect.width;
        // With the image beside the text, the lines wrap in what the scaled image leaves over. For
        // a text rect of 100 by 20 and an image of 40 by 40 the scale is 0.5, the image takes 20
        // and the text wraps at 80.
        if (Texture* image = style.imagePosition == 0 ? TextureOf(content.image) : nullptr)
        {
            const float w = float(image->GetDataWidth()), h = float(image->GetDataHeight());
            const float s = std::clamp(std::min(textRect.height / h, textRect.width / w), 0.0f, 1.0f);
            request.wrapWidth = textRect.width - std::floor(s * w);
        }
    }
    request.richText = style.richText;
    const ColorRGBA32 bytes = ToBytes(textColor);
    request.color[0] = bytes.r;
    request.color[1] = bytes.g;
    request.color[2] = bytes.b;
    request.color[3] = bytes.a;
    request.pixelScale = state.pixelsPerPoint * state.clip.GetTextScale();
    request.fontSize = style.fontSize;
    request.fontStyle = style.fontStyle;
    return text->GetTextMeshGenerator(request, info);
}

// The same formula as the text colour in `DrawContent`, but with the normal state's colour, for
// requests that only measure.
ColorRGBAf MeasureColor(const GUIStyle& style, const ImmediateGuiState& state)
{
    ColorRGBAf color = Multiply(Multiply(style.states[kNormal].textColor, state.color), state.contentColor);
    if (!state.enabled)
        color.a *= 0.5f;
    return color;
}

// A size of 0 by 0 stands for no image, either because the style shows text only (position 3) or
// because the texture is missing. The layout code tests for it before dividing by the image size.
Vector2f ImageSize(const GUIStyle& style, const GuiContent& content)
{
    Texture* image = style.imagePosition != 3 ? TextureOf(content.image) : nullptr;
    return image ? Vector2f(float(image->GetDataWidth()), float(image->GetDataHeight())) : Vector2f(0.0f, 0.0f);
}

Vector2f TextSize(const GUIStyle& style, const ImmediateGuiState& state, const Rectf& rect, const GuiContent& content)
{
    TextGeneratorInfo info;
    if (!GetGenerator(style, state, rect, content, MeasureColor(style, state), info))
        return Vector2f(0.0f, 0.0f);
    return Vector2f(info.width, info.height);
}

// Alignments 0 to 8 run row by row from the upper left, so 5 is column 2, row 1. x is the left
// edge, centre or right edge of the rect, not the start of the text, while y is the top of the
// text block. In a rect at y 10 with height 30, a text 10 high in the middle row starts at (10 +
// 30 + 10 - 10) / 2 = 20.
Vector2f TextAnchor(const Rectf& rect, const TextGeneratorInfo& info)
{
    const int32_t a = info.alignment;
    if (a < 0 || a > 8)
        return Vector2f(0.0f, 0.0f);
    const int32_t column = a % 3, row = a / 3;
    float x = column == 0 ? rect.x : column == 1 ? rect.x + rect.width * 0.5f : rect.x + rect.width;
    float y = row == 0   ? rect.y
              : row == 1 ? (rect.y + rect.height + rect.y - info.height) * 0.5f
                         : rect.y + rect.height - info.height;
    if (info.pixelSnap)
    {
        x = std::floor(x + 0.5f);
        y = std::floor(y + 0.5f);
    }
    return Vector2f(x, y);
}

void DrawGuiText(const GUIStyle& style, const Rectf& rect, void* generator, const TextGeneratorInfo& info)
{
    TextRenderingModuleInterface* text = GetTextRenderingModuleInterface();
    Material* material = GetGUIClipTextMaterial();
    if (text == nullptr || material == nullptr || !IsGfxDevice())
        return;
    // White, because the text colour was already given to the generator in its request.
    material->SetColor(GetPropertyNameId("_Color"), Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
    material->SetTexture(GetPropertyNameId("_MainTex"), text->GetFontTexture(GetEffectiveFont(style)));
    GfxDevice& device = GetGfxDevice();
    // The anchor is applied by replacing the view matrix with a plain translation, so the old one
    // is saved here and must be set back after the last pass, or everything drawn later would be
    // moved.
    const Matrix4x4f saved = device.GetViewMatrix();
    const Vector2f anchor = TextAnchor(rect, info);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(anchor.x, anchor.y, 0.0f));
    device.SetViewMatrix(view);
    for (int32_t pass = 0; pass < material->GetPassCount(); ++pass)
        if (material->SetPassFromScript(pass))
            text->DrawGenerator(generator);
    device.SetViewMatrix(saved);
}

void DrawBackground(const GUIStyle& style, const ImmediateGuiState& state, const Rectf& rect, int32_t stateIndex)
{
    // Done even when there is no background to draw, since `DrawContent` counts on the clip
    // texture being at the visible rect.
    state.clip.SetClipTextureRect(state.clip.GetVisibleRect());
    Texture* background = BackgroundOf(style.states[stateIndex]);
    if (background == nullptr)
        return;
    ColorRGBAf tint = Multiply(state.color, state.backgroundColor);
    if (!state.enabled)
        tint.a *= 0.5f;
    // Overflow grows the quad outwards: a rect at x 0, width 100, with 2 on the left and 3 on the
    // right is drawn at x -2 with width 105. Layout and hit tests keep using the rect without it.
    const RectOffset& o = style.overflow;
    const Rectf drawn(rect.x - float(o.left), rect.y - float(o.top), rect.width + Horizontal(o),
                      rect.height + Vertical(o));
    DrawGUITexture(drawn, background, Rectf(0.0f, 0.0f, 1.0f, 1.0f), style.border.left, style.border.right,
                   style.border.top, style.border.bottom, 1.0f, ToBytes(tint), GetGUIClipMaterial(), -1);
}

void DrawContent(const GUIStyle& style, const ImmediateGuiState& state, const Rectf& rect, const GuiContent& content,
                 int32_t stateIndex)
{
    ColorRGBAf tint = Multiply(state.color, state.contentColor);
    ColorRGBAf textColor = Multiply(style.states[stateIndex].textColor, tint);
    // A disabled control is drawn at half alpha, image and text alike.
    if (!state.enabled)
    {
        tint.a *= 0.5f;
        textColor.a *= 0.5f;
    }
    TextGeneratorInfo info;
    void* generator = GetGenerator(style, state, rect, content, textColor, info);
    const Vector2f textSize = generator ? Vector2f(info.width, info.height) : Vector2f(0.0f, 0.0f);
    const Vector2f imageSize = ImageSize(style, content);
    const Rectf contentRect = Shrink(rect, style.padding);
    const GuiContentRects placed =
        CalcContentRects(contentRect, imageSize, textSize, style.imagePosition, style.alignment, style.contentOffset);

    bool clipped = false;
    // Content that fits needs no tighter clip than the visible rect. Content that is too large is
    // cut to the padded rect, which moves along with the content and clip offsets. When nothing of
    // that area is visible the function leaves before touching the clip texture, so there is
    // nothing to put back.
    if (style.textClipping != 0 && (placed.size.x > contentRect.width || placed.size.y > contentRect.height))
    {
        const Vector2f shift = style.contentOffset + style.clipOffset;
        const Rectf moved(contentRect.x + shift.x, contentRect.y + shift.y, contentRect.width, contentRect.height);
        const Rectf area = Intersect(moved, state.clip.GetVisibleRect());
        // (A NaN offset or size gives no area either.)
        if (!(area.width > 0.0f && area.height > 0.0f))
            return;
        state.clip.SetClipTextureRect(area);
        clipped = true;
    }
    // A rect that was not placed keeps a width of 0, which skips its draw. The text comes first,
    // so the image lies over it if they overlap.
    if (placed.text.width != 0.0f && generator)
        DrawGuiText(style, placed.text, generator, info);
    if (placed.image.width != 0.0f)
        if (Texture* image = TextureOf(content.image))
            DrawGUITexture(placed.image, image, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, 1.0f, ToBytes(tint),
                           GetGUIClipMaterial(), -1);
    if (clipped)
        state.clip.SetClipTextureRect(state.clip.GetVisibleRect());
}

// A quad of the built-in white texture in `color`, with the clip material.
void DrawWhite(const Rectf& rect, const ColorRGBAf& color)
{
    if (Texture2D* white = GetWhiteTexture())
        DrawGUITexture(rect, white, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, 1.0f, ToBytes(color),
                       GetGUIClipMaterial(), -1);
}

// The text area of a selection or composition (the rect less the padding,
// cut to the visible rect and moved by the offsets when the style clips);
// the clip texture follows it while `clip` is set.
Rectf SelectionArea(const GUIStyle& style, const ImmediateGuiState& state, const Rectf& rect, bool& clip)
{
    Rectf area = Shrink(rect, style.padding);
    clip = style.textClipping != 0;
    if (clip)
    {
        area = Intersect(area, state.clip.GetVisibleRect());
        const Vector2f shift = style.contentOffset + style.clipOffset;
        area.x += shift.x;
        area.y += shift.y;
        state.clip.SetClipTextureRect(area);
    }
    return area;
}

// Looks at the rect only. Whether the point is also inside the visible area is for the caller to
// test.
bool MouseInside(const ImmediateGuiState& state, const Rectf& rect)
{
    return rect.Contains(state.event->mousePosition.x, state.event->mousePosition.y);
}

// The press, release, drag and space handling of a button-like control.
bool DoButtonLogic(const Rectf& rect, const GuiContent& content, const GUIStyle& style, int32_t id, bool on)
{
    ImmediateGuiState& state = GetImmediateGuiState();
    GuiEventRecord& event = *state.event;
    GlobalGuiState& shared = *state.shared;
    // A click takes two events: a press inside the rect makes the control hot, and the release
    // decides. The type is asked for this control id, so the switch may see something else than
    // the raw event type.
    switch (GetTypeForControl(state, event, id))
    {
    case kGuiMouseDown:
        if (MouseInside(state, rect))
        {
            shared.hotControl = id;
            event.type = kGuiUsed;
        }
        return false;
    case kGuiMouseUp:
        // Only the control that took the press reacts to the release.
        if (shared.hotControl != id)
            return false;
        // Cleared before the inside test, so a release outside the rect cancels the click but
        // still frees the mouse for other controls.
        shared.hotControl = 0;
        event.type = kGuiUsed;
        if (!MouseInside(state, rect))
            return false;
        state.changed = true;
        return true;
    case kGuiMouseDrag:
        // While it is hot the control swallows drags, so nothing behind it reacts to them.
        if (shared.hotControl == id)
            event.type = kGuiUsed;
        return false;
    case kGuiKeyDown:
        // Character 32 is the space: it presses the button at once, without a hot phase, if the
        // control has the keyboard.
        if (event.character == 32 && state.keyboardControl == id)
        {
            event.type = kGuiUsed;
            state.changed = true;
            return true;
        }
        return false;
    case kGuiRepaint:
        DrawStyleWithControlId(style, rect, content, id, on);
        return false;
    default:
        return false;
    }
}

constexpr int32_t kButtonHint = 2001146706;

// Style values come from game data as they are (negative paddings, NaN or
// huge fixed sizes): a measured size is finite and not negative, else 0.
float SaneSize(float value)
{
    return std::isfinite(value) && value > 0.0f ? value : 0.0f;
}
} // namespace

Object* GetDefaultFont()
{
    // The remembered id is tried first; if its object is gone, the built-in resource is looked up
    // again.
    if (Object* font = s_BuiltinDefaultFont != 0 ? InstanceIDToObject(s_BuiltinDefaultFont) : nullptr)
        return font;
    s_BuiltinDefaultFont = FindBuiltinResourceInstanceID(&Font::GetTypeStatic(), "Arial.ttf", true);
    Object* font = s_BuiltinDefaultFont != 0 ? InstanceIDToObject(s_BuiltinDefaultFont) : nullptr;
    // Said once: every label of every frame asks again.
    static bool s_Reported = false;
    if (font == nullptr && !s_Reported)
    {
        s_Reported = true;
        ORVEX_LOG("Couldn't load default font or font material!");
    }
    return font;
}

// Index 0 is the only skin there is; other indices give null. The id is remembered after the first
// lookup and looked up afresh if the skin has been destroyed.
Object* GetBuiltinGUISkin(int32_t index)
{
    if (index != 0)
        return nullptr;
    if (Object* skin = s_GameSkin != 0 ? InstanceIDToObject(s_GameSkin) : nullptr)
        return skin;
    // The skin's script first: a behaviour read while its script is not
    // loaded yet knows no class and reads none of its fields.
    FindBuiltinResourceInstanceID(&MonoScript::GetTypeStatic(), "GUISkin", true);
    s_GameSkin = FindBuiltinResourceInstanceID(&MonoBehaviour::GetTypeStatic(), "GameSkin/GameSkin.guiskin", true);
    return s_GameSkin != 0 ? InstanceIDToObject(s_GameSkin) : nullptr;
}

Object* GetDefaultGUISkin()
{
    return GetBuiltinGUISkin(0);
}

void SetDefaultFont(Object* font)
{
    s_CurrentDefaultFont = font != nullptr ? font->GetInstanceID() : 0;
}

// Tries the style's own font, then the one given to `SetDefaultFont`, then the built-in one. A
// font that was destroyed counts as unset and the next is tried. The result is null only if the
// built-in font can't be found either.
Object* GetEffectiveFont(const GUIStyle& style)
{
    if (Object* own = style.font.GetInstanceID() != 0 ? InstanceIDToObject(style.font.GetInstanceID()) : nullptr)
        return own;
    if (Object* current = s_CurrentDefaultFont != 0 ? InstanceIDToObject(s_CurrentDefaultFont) : nullptr)
        return current;
    return GetDefaultFont();
}

// Later tests override earlier ones, so pressed wins over focused and focused over hover. A state
// takes part only if it has a background texture: a style with text colours alone always draws as
// normal. With `on` set and a texture at index 5, hovering gives 5.
int32_t GetStyleStateIndex(const GUIStyle& style, const ImmediateGuiState& state, bool isHover, bool isActive, bool on,
                           bool hasKeyboardFocus)
{
    const int32_t base = on ? kOnNormal : kNormal;
    const int32_t hover = base + kHover, active = base + kActive, focused = base + kFocused;
    int32_t candidate = -1;
    if (isHover && HasBackground(style, hover))
        candidate = hover;
    if (hasKeyboardFocus)
    {
        // A focused control without a focused background borrows the hover look, even when the
        // mouse is elsewhere.
        if (HasBackground(style, focused))
            candidate = focused;
        else if (HasBackground(style, hover))
            candidate = hover;
    }
    // Pressed needs the hover as well, so a button loses this look while the mouse is dragged off
    // it.
    if (isActive && isHover && HasBackground(style, active))
        candidate = active;
    if (!on)
    {
        if (!state.enabled)
            candidate = kNormal;
        return candidate >= 0 && HasBackground(style, candidate) ? candidate : kNormal;
    }
    // A disabled control that is on keeps its on look if it has one; otherwise the plain normal
    // state is used.
    if (state.enabled && candidate >= 0 && HasBackground(style, candidate))
        return candidate;
    return HasBackground(style, kOnNormal) ? kOnNormal : kNormal;
}

// A fixed size of 0 means not fixed. Both edges are rounded, not the size, so neighbours still
// touch: x 0.4 with width 10.3 covers 0 to 11, and the next rect, starting at 10.7, starts at 11
// too.
Rectf RoundStyleRect(const GUIStyle& style, const Rectf& rect)
{
    const float width = style.fixedWidth != 0.0f ? style.fixedWidth : rect.width;
    const float height = style.fixedHeight != 0.0f ? style.fixedHeight : rect.height;
    const float x0 = std::floor(rect.x + 0.5f), y0 = std::floor(rect.y + 0.5f);
    return Rectf(x0, y0, std::floor(rect.x + width + 0.5f) - x0, std::floor(rect.y + height + 0.5f) - y0);
}

void DrawStyle(const GUIStyle& style, const Rectf& rect, const GuiContent& content, bool isHover, bool isActive,
               bool on, bool hasKeyboardFocus)
{
    ImmediateGuiState& state = GetImmediateGuiState();
    const Rectf drawn = RoundStyleRect(style, rect);
    const Rectf& visible = state.clip.GetVisibleRect();
    // Skips controls scrolled out above or below, which saves laying out their text. Sideways
    // there is no such test; the clip material handles that.
    if (drawn.y + drawn.height < visible.y || drawn.y > visible.y + visible.height)
        return;
    const bool hover = isHover && state.shared->hoverAllowed;
    const int32_t index = GetStyleStateIndex(style, state, hover, isActive, on, hasKeyboardFocus);
    DrawBackground(style, state, drawn, index);
    DrawContent(style, state, drawn, content, index);
}

void DrawStyleWithControlId(const GUIStyle& style, const Rectf& rect, const GuiContent& content, int32_t controlId,
                            bool on)
{
    ImmediateGuiState& state = GetImmediateGuiState();
    const int32_t hot = state.shared->hotControl;
    const bool insideRect = MouseInside(state, rect);
    const bool insideClip = state.clip.IsMouseInside();
    // Marks that the mouse lies over some control in this state, whether or not another control is
    // hot.
    if (insideRect && insideClip)
        state.mouseUsed = true;
    // While another control holds the mouse this one shows no hover, so dragging across a row of
    // buttons lights none of them.
    const bool isHover = insideRect && insideClip && (hot == 0 || hot == controlId);
    const bool isActive = hot == controlId && state.enabled && insideRect;
    const bool hasKeyboardFocus = state.keyboardControl == controlId && state.enabled && state.hasKeyboardFocus;
    DrawStyle(style, rect, content, isHover, isActive, on, hasKeyboardFocus);
    if (content.tooltip.empty())
        return;
    // The hot control keeps its tooltip even after the mouse has left its rect. A later control
    // that also qualifies replaces the string.
    if ((insideRect && insideClip) || isActive || hot == controlId)
        state.mouseTooltip = std::make_unique<std::u16string>(content.tooltip);
    if (hasKeyboardFocus)
        state.keyboardTooltip = std::make_unique<std::u16string>(content.tooltip);
}

// Image position 0 puts the image left of the text, 1 above it, 2 shows the image alone and 3 the
// text alone. Example for 0 with alignment 4: in a 100 by 20 rect at the origin, an image of 40 by
// 40 and a text of 50 by 16 scale the image to 20 by 20, so the size is 70 by 20. The image lands
// at x 15, and the text at x 36, y 2.
GuiContentRects CalcContentRects(const Rectf& contentRect, Vector2f image, Vector2f text, int32_t imagePosition,
                                 int32_t alignment, Vector2f contentOffset)
{
    GuiContentRects out;
    Vector2f size;
    switch (imagePosition)
    {
    case 0:
        if (image.x > 0.0f)
        {
            // Images shrink to fit and are never enlarged. If the text alone fills the width the
            // scale is 0, and the image then counts as absent in the placement below.
            const float s =
                std::clamp(std::min(contentRect.height / image.y, (contentRect.width - text.x) / image.x), 0.0f, 1.0f);
            image = Vector2f(std::floor(image.x * s), std::floor(image.y * s));
        }
        size = Vector2f(text.x + image.x, std::max(text.y, image.y));
        break;
    case 1:
        if (image.x > 0.0f)
        {
            const float s =
                std::clamp(std::min(contentRect.width / image.x, (contentRect.height - text.y) / image.y), 0.0f, 1.0f);
            image = Vector2f(std::floor(image.x * s), std::floor(image.y * s));
        }
        size = Vector2f(std::max(text.x, image.x), text.y + image.y);
        break;
    case 2:
        if (image.x > 0.0f)
        {
            const float s = std::min(std::min(contentRect.height / image.y, contentRect.width / image.x), 1.0f);
            image = Vector2f(std::floor(image.x * s), std::floor(image.y * s));
        }
        size = image;
        break;
    case 3:
        size = text;
        break;
    default:
        // An unknown image position leaves both rects empty, so nothing is drawn.
        return out;
    }
    out.size = size;
    const bool known = alignment >= 0 && alignment <= 8;
    // The factor is 0, 0.5 or 1 of the free space. The row uses integer division on purpose:
    // alignment 5 gives 1 across and 0.5 down. Unknown alignments act as upper left.
    const float ax = known ? float(alignment % 3) * 0.5f : 0.0f;
    const float ay = known ? float(alignment / 3) * 0.5f : 0.0f;
    const float x0 = std::floor((contentRect.width - size.x) * ax + contentRect.x + contentOffset.x + 0.5f);
    const float y0 = std::floor((contentRect.height - size.y) * ay + contentRect.y + contentOffset.y + 0.5f);
    switch (imagePosition)
    {
    case 0:
        if (image.x > 0.0f)
            out.image = Rectf(x0, (size.y - image.y) * 0.5f + y0, image.x, image.y);
        // Next to an image the text moves one more unit to the right; this gap is not part of
        // `size`.
        if (text.x > 0.0f)
            out.text = Rectf(image.x > 0.0f ? x0 + image.x + 1.0f : x0, (size.y - text.y) * 0.5f + y0, text.x, text.y);
        break;
    case 1:
        if (image.x > 0.0f)
            out.image = Rectf(std::floor((size.x - image.x) * 0.5f + x0), y0, image.x, image.y);
        out.text = Rectf(std::floor((size.x - text.x) * 0.5f + x0), y0 + image.y, text.x, text.y);
        break;
    case 2:
        out.image = Rectf(std::floor((size.x - image.x) * 0.5f + x0), y0, image.x, image.y);
        break;
    default:
        out.text = Rectf(x0, y0, text.x, text.y);
        break;
    }
    return out;
}

// A limit of 0 means none. Only the image gives way to the limits; the text keeps its measured
// size.
Vector2f CalcStyleSize(const GUIStyle& style, const GuiContent& content, float maxW, float maxH)
{
    if (style.fixedWidth != 0.0f && style.fixedHeight != 0.0f)
        return Vector2f(SaneSize(style.fixedWidth), SaneSize(style.fixedHeight));
    const ImmediateGuiState& state = GetImmediateGuiState();
    const Vector2f text = TextSize(style, state, Rectf(), content);
    Vector2f image = ImageSize(style, content);
    Vector2f size;
    switch (style.imagePosition)
    {
    case 0:
        if (image.x > 0.0f)
        {
            // The height limit is used unless the width limit is broken too and is the tighter
            // one. An image of 100 by 40 beside a text 30 wide, with limits of 40 and 20, has
            // ratios 0.4 and 0.5, so the width decides: 10 remain and the image becomes 10 by 4.
            // With a width limit of 80 the height decides, and it becomes 50 by 20.
            if (maxH > 0.0f && image.y > maxH &&
                !(maxW > 0.0f && text.x + image.x > maxW && maxW / image.x <= maxH / image.y))
                image = Vector2f(maxH / image.y * image.x, maxH);
            else if (maxW > 0.0f && text.x + image.x > maxW)
            {
                const float width = maxW - text.x;
                image = Vector2f(width, image.y * width / image.x);
            }
        }
        size = Vector2f(text.x + image.x, std::max(image.y, text.y));
        break;
    case 1:
        if (image.y > 0.0f)
        {
            // The text's height comes off the limit first: for an image of 40 by 40 over a text 16
            // high with a height limit of 36, the image becomes 20 by 20 and the total is 36.
            if (maxH > 0.0f && text.y + image.y > maxH)
            {
                if (maxW > 0.0f && image.x > maxW && maxW / image.x <= maxH / image.y)
                    image = Vector2f(maxW, image.y * maxW / image.x);
                else
                {
                    const float height = maxH - text.y;
                    image = Vector2f(image.x * height / image.y, height);
                }
            }
            else if (maxW > 0.0f && text.x > maxW)
                image = Vector2f(maxW, image.y * maxW / image.x);
        }
        size = Vector2f(std::max(image.x, text.x), text.y + image.y);
        break;
    case 2:
        size = image;
        break;
    case 3:
        size = text;
        break;
    default:
        break;
    }
    // Empty content still gets the height of one line, so an empty text field doesn't collapse.
    if (text.x == 0.0f && text.y == 0.0f && image.x == 0.0f && image.y == 0.0f && style.imagePosition != 2)
        size.y = GetStyleLineHeight(style);
    // A fixed size replaces the measured one together with its padding; it isn't added to it.
    return Vector2f(SaneSize(style.fixedWidth != 0.0f ? style.fixedWidth : Horizontal(style.padding) + size.x),
                    SaneSize(style.fixedHeight != 0.0f ? style.fixedHeight : Vertical(style.padding) + size.y));
}

float CalcStyleHeight(const GUIStyle& style, const GuiContent& content, float width)
{
    if (style.fixedHeight != 0.0f)
        return SaneSize(style.fixedHeight);
    const ImmediateGuiState& state = GetImmediateGuiState();
    const Vector2f image = ImageSize(style, content);
    // The width is what matters, since it sets where the lines wrap. The height of 1000 only
    // leaves room, so that `GetGenerator` doesn't shrink an ordinary image for lack of height when
    // it works out the wrap width.
    const float text = TextSize(style, state, Rectf(0.0f, 0.0f, width, 1000.0f), content).y;
    float height = 0.0f;
    switch (style.imagePosition)
    {
    case 0:
        height = std::max(image.y, text);
        break;
    case 1:
        height = image.y + text;
        break;
    case 2:
        height = image.y;
        break;
    case 3:
        height = text;
        break;
    default:
        break;
    }
    return SaneSize(float(style.padding.top) + height + float(style.padding.bottom));
}

bool CalcStyleMinMaxWidth(const GUIStyle& style, const GuiContent& content, float& minWidth, float& maxWidth)
{
    if (style.fixedWidth != 0.0f)
    {
        minWidth = maxWidth = SaneSize(style.fixedWidth);
        return true;
    }
    TextRenderingModuleInterface* module = GetTextRenderingModuleInterface();
    // On false the two outputs are left untouched, so the caller has to check the result before
    // reading them.
    if (module == nullptr)
        return false;
    const ImmediateGuiState& state = GetImmediateGuiState();
    float low = 0.0f, high = 0.0f;
    if (!content.text.empty() && style.imagePosition != 2)
    {
        TextGeneratorRequest request;
        request.text = content.text.data();
        request.length = uint32_t(content.text.size());
        request.font = GetEffectiveFont(style);
        request.alignment = style.alignment;
        request.richText = style.richText;
        request.pixelScale = state.pixelsPerPoint;
        request.fontSize = style.fontSize;
        request.fontStyle = style.fontStyle;
        TextGeneratorInfo info;
        if (module->GetTextMeshGenerator(request, info))
            low = high = info.width;
        // Wrapped text can be squeezed, so its minimum is 32 at most while the maximum stays the
        // full line. A text 200 wide with padding 4 on both sides gives 40 and 208.
        if (style.wordWrap)
            low = std::min(low, 32.0f);
    }
    const Vector2f image = ImageSize(style, content);
    // Beside the text the image adds its width to both bounds; above it, the wider of the two
    // counts.
    if (style.imagePosition == 0)
    {
        low += image.x;
        high += image.x;
    }
    else if (style.imagePosition == 1)
    {
        low = std::max(low, image.x);
        high = std::max(high, image.x);
    }
    else if (style.imagePosition == 2)
        low = high = image.x;
    const float padding = Horizontal(style.padding);
    minWidth = SaneSize(low + padding);
    maxWidth = SaneSize(high + padding);
    return true;
}

float GetStyleLineHeight(const GUIStyle& style)
{
    TextRenderingModuleInterface* module = GetTextRenderingModuleInterface();
    Object* font = module ? GetEffectiveFont(style) : nullptr;
    if (font == nullptr)
        return 0.0f;
    const float spacing = module->GetFontLineSpacing(font);
    const int32_t fontSize = module->GetFontSize(font);
    // The font's spacing belongs to the font's own size, so another style size scales it: 18 at
    // size 16 becomes 36 for a style size of 32. Style sizes count up to 500, and a font size of 0
    // skips the division.
    if (style.fontSize != 0 && fontSize != 0)
        return spacing * float(std::min(style.fontSize, 500)) / float(fontSize);
    return spacing;
}

Vector2f GetStyleCursorPixelPosition(const GUIStyle& style, const Rectf& rect, const GuiContent& content, int32_t index)
{
    const ImmediateGuiState& state = GetImmediateGuiState();
    TextGeneratorInfo info;
    void* generator = GetGenerator(style, state, rect, content, MeasureColor(style, state), info);
    if (generator == nullptr)
        return Vector2f(0.0f, 0.0f);
    // A generator exists only if the module does, so the interface needs no second null test. The
    // result includes both offsets; callers that draw take `clipOffset` off again.
    return GetTextRenderingModuleInterface()->GetCursorPosition(generator, Shrink(rect, style.padding), index) +
           style.contentOffset + style.clipOffset;
}

int32_t GetStyleCursorStringIndex(const GUIStyle& style, const Rectf& rect, const GuiContent& content,
                                  const Vector2f& position)
{
    const ImmediateGuiState& state = GetImmediateGuiState();
    TextGeneratorInfo info;
    void* generator = GetGenerator(style, state, rect, content, MeasureColor(style, state), info);
    if (generator == nullptr)
        return 0;
    // The reverse of the cursor position: the offsets added there are taken off the point here, so
    // that a click finds the character drawn under it.
    return GetTextRenderingModuleInterface()->GetCursorIndex(generator, Shrink(rect, style.padding),
                                                             position - (style.contentOffset + style.clipOffset));
}

int32_t GetStyleCharactersFittingWidth(const GUIStyle& style, const std::u16string& text, float width)
{
    TextRenderingModuleInterface* module = GetTextRenderingModuleInterface();
    if (module == nullptr)
        return 0;
    return module->CountCharactersFittingWidth(GetEffectiveFont(style), text.data(), uint32_t(text.size()),
                                        width - Horizontal(style.padding), style.fontSize, style.fontStyle);
}

void DrawStyleCursor(const GUIStyle& style, const Rectf& rect, const GuiContent& content, int32_t index,
                     const ColorRGBAf& cursorColor)
{
    const ImmediateGuiState& state = GetImmediateGuiState();
    if (!state.enabled)
        return;
    const Vector2f p = GetStyleCursorPixelPosition(style, rect, content, index) - style.clipOffset;
    DrawWhite(Rectf(p.x, p.y, 1.0f, GetStyleLineHeight(style)), Multiply(state.color, cursorColor));
}

// The quads are drawn between background and content, so the text stays readable on top of the
// highlight. They appear only while the control has the keyboard and is enabled; otherwise this
// draws the same as a plain style.
void DrawStyleWithTextSelection(const GUIStyle& style, const Rectf& rect, const GuiContent& content, bool isHover,
                                bool isActive, bool on, bool hasKeyboardFocus, const GuiTextSelection& selection)
{
    ImmediateGuiState& state = GetImmediateGuiState();
    const Rectf drawn = RoundStyleRect(style, rect);
    const int32_t index = GetStyleStateIndex(style, state, isHover, isActive, on, hasKeyboardFocus);
    DrawBackground(style, state, drawn, index);
    if (hasKeyboardFocus && state.enabled)
    {
        int32_t first = selection.firstIndex, last = selection.lastIndex;
        const float h = GetStyleLineHeight(style);
        bool clip = false;
        const Rectf area = SelectionArea(style, state, drawn, clip);
        auto position = [&](int32_t i)
        { return GetStyleCursorPixelPosition(style, drawn, content, i) - style.clipOffset; };
        if (selection.asComposition)
        {
            // The composition underlined from its first to its last index.
            ColorRGBAf color = Multiply(Multiply(style.states[index].textColor, state.color), state.contentColor);
            // At a line height of 20 the underline is 1 thick, as 0.6 is below the minimum, and
            // starts at 19 - 1 = 18 below the top of the line.
            const float thickness = std::max(h * 0.03f, 1.0f);
            const float offset = h * 0.95f - thickness;
            Vector2f p1 = position(std::min(first, last));
            const Vector2f p2 = position(std::max(first, last));
            int32_t lines = 0;
            // Underlines whole lines until the start is on the end's line; the 0.01 absorbs float
            // error. The count bounds the loop, since a line height of 0 would never move `p1`
            // down.
            while (p2.y - 0.01f > p1.y && lines++ < 4096)
            {
                DrawWhite(Rectf(p1.x, p1.y + offset, area.x + area.width - p1.x + 1.0f, thickness), color);
                p1 = Vector2f(area.x, p1.y + std::ceil(h));
            }
            DrawWhite(Rectf(p1.x, p1.y + offset, p2.x - p1.x + 1.0f, thickness), color);
            // Makes the range empty, so the branch below draws a caret at the last index instead
            // of a highlight over the composition.
            first = last = selection.lastIndex;
        }
        if (first == last)
        {
            Vector2f p = position(first);
            // A caret behind the last character that would fall on or past the right edge moves
            // one unit left to stay visible.
            if (size_t(first) == content.text.size() && p.x >= drawn.x + drawn.width)
                p.x -= 1.0f;
            DrawWhite(Rectf(p.x, p.y, 1.0f, h), Multiply(state.color, selection.cursorColor));
        }
        else
        {
            const ColorRGBAf color = Multiply(state.color, selection.selectionColor);
            const Vector2f p1 = position(std::min(first, last));
            const Vector2f p2 = position(std::max(first, last));
            if (p1.y == p2.y)
                DrawWhite(Rectf(p1.x, p1.y, p2.x - p1.x + 1.0f, h), color);
            else
            {
                // A selection over several lines takes up to three quads: the first line to the
                // right edge, the full-width lines between, and the last line up to its end. With
                // a line height of 20 and ends at y 0 and 60, the middle one starts at 20 and is
                // 40 high; for two adjacent lines its height is 0.
                DrawWhite(Rectf(p1.x, p1.y, area.x + area.width - p1.x, h), color);
                DrawWhite(Rectf(area.x, p1.y + h, area.width, p2.y - p1.y - h), color);
                // A selection that ends right at the start of a line marks nothing on that line.
                if (p2.x != area.x)
                    DrawWhite(Rectf(area.x, p2.y, p2.x - area.x + 1.0f, h), color);
            }
        }
        // Put back before the content is drawn, because `DrawContent` may choose its own area and
        // otherwise expects the visible rect.
        if (clip)
            state.clip.SetClipTextureRect(state.clip.GetVisibleRect());
    }
    DrawContent(style, state, drawn, content, index);
}

// A label takes no control id and never reacts to input, so events other than repaint leave it at
// once. It passes no hover to `DrawStyle`, and its tooltip needs the mouse inside both the rect
// and the visible area.
void DoLabel(const Rectf& rect, const GuiContent& content, const GUIStyle& style)
{
    ImmediateGuiState& state = GetImmediateGuiState();
    if (state.event->type != kGuiRepaint)
        return;
    DrawStyle(style, rect, content, false, false, false, false);
    if (!content.tooltip.empty() && MouseInside(state, rect) &&
        state.clip.GetVisibleRect().Contains(state.event->mousePosition.x, state.event->mousePosition.y))
        state.mouseTooltip = std::make_unique<std::u16string>(content.tooltip);
}

bool DoButton(const Rectf& rect, const GuiContent& content, const GUIStyle& style)
{
    ImmediateGuiState& state = GetImmediateGuiState();
    // Within a GUI call the id comes from the current list, matched by the hint. Without a list
    // there is nothing to match against, so a permanent id is taken.
    const int32_t id = state.currentIdList ? GetControlID(state, kButtonHint, 0) : GetPermanentControlID();
    return DoButtonLogic(rect, content, style, id, false);
}

// Holds no value itself: a click returns the opposite of `value`, and the caller must store it and
// pass it in next time. `value` also selects the on-states when drawing.
bool DoToggle(const Rectf& rect, int32_t controlId, bool value, const GuiContent& content, const GUIStyle& style)
{
    return DoButtonLogic(rect, content, style, controlId, value) ? !value : value;
}
