#pragma once

// GUIText (class 132, namespace TextRenderingPrivate): the legacy screen-space
// text element, a GUIElement the camera's GUI layer draws after the scene and
// hit-tests. Its transform's position places it as a fraction of the screen;
// the text comes from the cached text mesh generator of its settings and is
// drawn with its material or the font's, one draw per pass. With pixel
// correction the text sits in whole pixels at the font's own pixel size (the
// draw in the camera's pixels, the screen rectangle in the screen's); without
// it the text scales with the screen through an orthographic 0..1
// projection. A missing font or material is the built-in font's; when that is
// missing too, "Couldn't load default font!" or "Couldn't load default font
// material!" is logged and nothing is drawn (an empty rectangle).
//
// RenderGUIElement and GetScreenRect are the element's draw and screen
// rectangle. Anchors outside 0..8 and alignments outside 0..2 are never
// indices.
//
// Threading: main thread.

#include <cstdint>
#include <utility>

#include "Runtime/Cameras/GUIElement.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class Font;
class Material;
class TextMeshGenerator;

class GUIText : public GUIElement
{
public:
    DECLARE_OBJECT_SERIALIZE()

    GUIText(MemoryLabel label, ObjectCreationMode mode);
    ~GUIText() override;

    ORVEX_DECLARE_CLASS(GUIText, GUIElement)

    void Reset() override;
    void RenderGUIElement(const Rectf& cameraRect, ShadingContext& context) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    // Both set or both null.
    std::pair<Font*, Material*> GetFontAndMaterial() const;
    // m_Font, else the built-in font.
    Font* GetFont() const;
    Material* GetMaterial() const { return GetFontAndMaterial().second; }
    void SetMaterial(Material* material);

    const CoreString& GetText() const { return m_Text; }
    void SetText(const CoreString& text) { m_Text = CoreString(text, kMemString); }
    int32_t GetAlignment() const { return m_Alignment; }
    void SetAlignment(int32_t alignment) { m_Alignment = int16_t(alignment); }
    int32_t GetAnchor() const { return m_Anchor; }
    void SetAnchor(int32_t anchor) { m_Anchor = int16_t(anchor); }
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing) { m_LineSpacing = spacing; }
    float GetTabSize() const { return m_TabSize; }
    void SetTabSize(float size) { m_TabSize = size; }
    bool GetPixelCorrect() const { return m_PixelCorrect; }
    void SetPixelCorrect(bool correct) { m_PixelCorrect = correct; }
    bool GetRichText() const { return m_RichText; }
    void SetRichText(bool richText) { m_RichText = richText; }
    Vector2f GetPixelOffset() const { return m_PixelOffset; }
    void SetPixelOffset(Vector2f offset) { m_PixelOffset = offset; }
    int32_t GetFontSize() const { return m_FontSize; }
    void SetFontSize(int32_t size) { m_FontSize = size; }
    int32_t GetFontStyle() const { return m_FontStyle; }
    void SetFontStyle(int32_t style) { m_FontStyle = style; }
    ColorRGBA32 GetColor() const { return m_Color; }
    void SetColor(ColorRGBA32 color) { m_Color = color; }
    PPtr<Font> GetFontReference() const { return m_Font; }
    void SetFont(PPtr<Font> font) { m_Font = font; }
    PPtr<Material> GetMaterialReference() const { return m_Material; }

private:
    TextMeshGenerator* GetGenerator(Font& font) const;
    // The generator's rectangle size and its offset for the rectangle
    // (0, 0, -w, 2h).
    void TextPlacement(const TextMeshGenerator& generator, float& w, float& h, Vector2f& offset) const;

    CoreString m_Text;
    int16_t m_Alignment = 0;
    int16_t m_Anchor = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_PixelCorrect = true;
    bool m_RichText = true;
    Vector2f m_PixelOffset = Vector2f(0.0f, 0.0f);
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color = ColorRGBA32(255, 255, 255, 255);
    PPtr<Font> m_Font;
    PPtr<Material> m_Material;
};
