#pragma once

// The immediate-mode GUI's style records, in their least form: values with
// their defaults, copy and the stored layout; no drawing yet.
//
// RectOffset: "RectOffset" with "m_Left", "m_Right", "m_Top", "m_Bottom"
// ("int" each). GUIStyleState: "GUIStyleState" with "m_Background"
// ("PPtr<Texture2D>") and "m_TextColor" ("ColorRGBA"). GUIStyle: "GUIStyle"
// with "m_Name", the eight states "m_Normal", "m_Hover", "m_Active",
// "m_Focused", "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused", the
// offsets "m_Border", "m_Margin", "m_Padding", "m_Overflow", "m_Font"
// ("PPtr<Font>"), "m_FontSize", "m_FontStyle", "m_Alignment", the bool pair
// "m_WordWrap", "m_RichText" (padded after the second), "m_TextClipping",
// "m_ImagePosition", "m_ContentOffset" ("Vector2f"), "m_FixedWidth",
// "m_FixedHeight" and the bool pair "m_StretchWidth", "m_StretchHeight".
// The nine references (eight backgrounds, then the font) are the style's
// only references; in JSON they take the instance form {"instanceID": id}.
// The JSON kinds are instantiated for RectOffset and GUIStyle (script fields
// of those types convert to JSON).
//
// Threading: plain values; whoever owns one transfers it.
//
// The engine assembly's AnimationCurve, Gradient, RectOffset and GUIStyle wrap
// a native record that their constructor makes through an internal call; the
// style records are here, in orvex_imgui_records, below the scripting runtime.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

extern const char kTexture2DReferenceTypeName[];
extern const char kFontReferenceTypeName[];

struct RectOffset
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;

    static const char* GetTypeString() { return "RectOffset"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct GUIStyleState
{
    ClassNamedPPtr<kTexture2DReferenceTypeName> background;
    // Black text by default.
    ColorRGBAf textColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);

    static const char* GetTypeString() { return "GUIStyleState"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct GUIStyle
{
    enum
    {
        kStateCount = 8
    };

    CoreString name;
    // Normal, hover, active, focused, then the four "on" states.
    GUIStyleState states[kStateCount];
    RectOffset border;
    RectOffset margin;
    RectOffset padding;
    RectOffset overflow;
    ClassNamedPPtr<kFontReferenceTypeName> font;
    int32_t fontSize = 0;
    int32_t fontStyle = 0;
    int32_t alignment = 0;
    bool wordWrap = false;
    bool richText = true;
    int32_t textClipping = 0;
    int32_t imagePosition = 0;
    Vector2f contentOffset = Vector2f(0.0f, 0.0f);
    float fixedWidth = 0.0f;
    float fixedHeight = 0.0f;
    bool stretchWidth = true;
    bool stretchHeight = false;
    // Added to text and cursor positions like contentOffset; a run-time
    // value, not stored.
    Vector2f clipOffset = Vector2f(0.0f, 0.0f);

    static const char* GetTypeString() { return "GUIStyle"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
