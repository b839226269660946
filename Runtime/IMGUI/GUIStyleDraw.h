#pragma once

// Drawing and measuring with a GUI style (Records/GUIStyle.h), and the three
// built-in controls on top of it: the state a control shows (hover, active,
// focused, the "on" states, the disabled GUI), the background with its
// nine-slice borders and overflow, the content (image and text placed by the
// image position and alignment, clipped to the content rectangle when the
// style clips), the sizes a layout asks for, and the label, button and
// toggle. Everything acts on the current GUI state (GUIState.h) and its clip
// stack. Backgrounds and images go through the GUI texture drawing with the
// GUI clip material; text goes through the text rendering module
// (TextRenderingModuleInterface.h): without it nothing of the text is drawn
// and every text measures (0, 0).
//
// Threading: main thread.

#include <cstdint>
#include <string>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/IMGUI/Records/GUIStyle.h"

class Object;
struct ImmediateGuiState;

// A control's content: text, tooltip and the instance id of an image
// texture (0 for none).
struct GuiContent
{
    std::u16string text;
    std::u16string tooltip;
    int32_t image = 0;
};

// The font a style's text uses: its own, else the one SetDefaultFont gave,
// else the built-in default font (null, logged, when there is none).
Object* GetEffectiveFont(const GUIStyle& style);
// The skin's font (null clears it).
void SetDefaultFont(Object* font);
// The built-in "Arial.ttf", loaded on first use and again once it is gone;
// "Couldn't load default font or font material!" the first time it cannot
// be found.
Object* GetDefaultFont();

// The built-in skin table's entry (index 0, the game skin
// "GameSkin/GameSkin.guiskin" of the built-in resources, loaded on first use
// and again once it is gone, after its script "GUISkin" so that its styles
// are read; null for another index or when it is missing), and the default
// skin, which is that game skin.
Object* GetBuiltinGUISkin(int32_t index);
Object* GetDefaultGUISkin();

// The state a control draws with (index into GUIStyle::states).
int32_t GetStyleStateIndex(const GUIStyle& style, const ImmediateGuiState& state, bool isHover, bool isActive, bool on,
                           bool hasKeyboardFocus);
// The rectangle a style draws: its fixed sizes, then rounded to pixels.
Rectf RoundStyleRect(const GUIStyle& style, const Rectf& rect);

void DrawStyle(const GUIStyle& style, const Rectf& rect, const GuiContent& content, bool isHover, bool isActive,
               bool on, bool hasKeyboardFocus);
void DrawStyleWithControlId(const GUIStyle& style, const Rectf& rect, const GuiContent& content, int32_t controlId,
                            bool on);

// Where the image and the text of a content land inside its content
// rectangle, and the content's size.
struct GuiContentRects
{
    Rectf image;
    Rectf text;
    Vector2f size;
};
GuiContentRects CalcContentRects(const Rectf& contentRect, Vector2f imageSize, Vector2f textSize, int32_t imagePosition,
                                 int32_t alignment, Vector2f contentOffset);

// Measured sizes are finite and not negative (0 in place of a NaN, infinite
// or negative result of the style's values).
Vector2f CalcStyleSize(const GUIStyle& style, const GuiContent& content, float maxWidth = 0.0f, float maxHeight = 0.0f);
float CalcStyleHeight(const GUIStyle& style, const GuiContent& content, float width);
// (minimum, maximum); false (nothing written) without a text rendering module.
bool CalcStyleMinMaxWidth(const GUIStyle& style, const GuiContent& content, float& minWidth, float& maxWidth);
float GetStyleLineHeight(const GUIStyle& style);

// Text fields: the cursor's pixel position of a character index and the
// index nearest a position (0 without text), how many characters of a text
// fit a width, the cursor, and the style drawn with a selection (or an
// input-method composition, underlined) under its text.
Vector2f GetStyleCursorPixelPosition(const GUIStyle& style, const Rectf& rect, const GuiContent& content,
                                     int32_t index);
int32_t GetStyleCursorStringIndex(const GUIStyle& style, const Rectf& rect, const GuiContent& content,
                                  const Vector2f& position);
int32_t GetStyleCharactersFittingWidth(const GUIStyle& style, const std::u16string& text, float width);
void DrawStyleCursor(const GUIStyle& style, const Rectf& rect, const GuiContent& content, int32_t index,
                     const ColorRGBAf& cursorColor);
struct GuiTextSelection
{
    int32_t firstIndex = 0;
    int32_t lastIndex = 0;
    ColorRGBAf cursorColor;
    ColorRGBAf selectionColor;
    bool asComposition = false;
};
void DrawStyleWithTextSelection(const GUIStyle& style, const Rectf& rect, const GuiContent& content, bool isHover,
                                bool isActive, bool on, bool hasKeyboardFocus, const GuiTextSelection& selection);

// The built-in controls.
void DoLabel(const Rectf& rect, const GuiContent& content, const GUIStyle& style);
bool DoButton(const Rectf& rect, const GuiContent& content, const GUIStyle& style);
bool DoToggle(const Rectf& rect, int32_t controlId, bool value, const GuiContent& content, const GUIStyle& style);
