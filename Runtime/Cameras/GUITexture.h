#pragma once

// GUITexture: a legacy GUI element (GUIElement.h) that draws a texture
// placed by its transform: position and scale are fractions of the camera's
// viewport, the pixel inset moves (x, y) and grows (width, height) the
// rectangle in pixels, and the four borders keep that many texture pixels at
// each edge unstretched. The colour is the quad's vertex colour.
//
// DrawGUITexture is the general routine that draws a texture into a screen
// rectangle (GUI coordinates, y downwards) with borders, colour, material
// and pass; Graphics.DrawTexture, the software cursor and GUITexture share
// it and its hidden material of "Hidden/Internal-GUITexture", made on first
// use (hide flags 61) and forgotten by ResetGUITextureMaterial (the class
// clean-up). A missing shader is reported each time a draw needs it.
//
// Non-power-of-two textures that the device pads to power-of-two sizes are
// drawn with "_MainTex" scaled to the part that holds the image.
//
// Threading: main thread.
//
// Persistent id 131. Serialized (no version) after the Behaviour fields:
// "m_Texture" PPtr<Texture>, "m_Color" ColorRGBA, "m_PixelInset" Rectf, then
// "m_LeftBorder", "m_RightBorder", "m_TopBorder", "m_BottomBorder" (int).

#include <cstdint>

#include "Runtime/Cameras/GUIElement.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/ObjectModel/PPtr.h"

class Material;
class Texture;

class GUITexture : public GUIElement
{
public:
    DECLARE_OBJECT_SERIALIZE()

    GUITexture(MemoryLabel label, ObjectCreationMode mode) : GUIElement(label, mode) {}

    ORVEX_DECLARE_CLASS(GUITexture, GUIElement)

    static void CleanupClass();

    void Reset() override;
    void AwakeAfterLoad(int32_t awakeMode) override;

    void RenderGUIElement(const Rectf& cameraRect, ShadingContext& context) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    Texture* GetTexture() const;
    // Keeps the texture's data size and the master texture limit it is
    // drawn with.
    void SetTexture(Texture* texture);
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color);
    const Rectf& GetPixelInset() const { return m_PixelInset; }
    void SetPixelInset(const Rectf& inset) { m_PixelInset = inset; }
    // Left, right, top, bottom.
    void GetBorders(int32_t out[4]) const;
    void SetBorders(const int32_t borders[4]);

private:
    // The texture's values the element's "_MainTex" scale was computed for.
    void UpdateCachedTextureSize();
    void DrawElement(const Rectf& rect, ShadingContext& context);

    int32_t m_LeftBorder = 0;
    int32_t m_RightBorder = 0;
    int32_t m_TopBorder = 0;
    int32_t m_BottomBorder = 0;
    PPtr<Texture> m_Texture;
    ColorRGBAf m_Color{0.5f, 0.5f, 0.5f, 0.5f};
    Rectf m_PixelInset{0.0f, 0.0f, 0.0f, 0.0f};
    int32_t m_CachedWidth = 0;
    int32_t m_CachedHeight = 0;
    int32_t m_CachedMipSkip = 0;
    Vector2f m_TextureScale{1.0f, 1.0f};
};

// The hidden GUI-texture material, made on first use; null (reported) when
// the shader is missing.
Material* GetGUITextureMaterial();
// Forgets the material and its shader; the next draw makes them again.
// Returns 0.
int32_t ResetGUITextureMaterial();

// The "_MainTex" scale of a texture whose padded device size holds a
// non-power-of-two image of `width` x `height` ((1, 1) when it is not
// padded).
Vector2f GUITextureScale(const Texture& texture, int32_t width, int32_t height);

// Vertex and index counts of one GUI-texture quad: without borders 4 and 6,
// with any border 16 and 54 (nine cells).
constexpr uint32_t kGUIQuadVertices = 4, kGUIQuadIndices = 6;
constexpr uint32_t kGUIBorderedVertices = 16, kGUIBorderedIndices = 54;

// Draws `texture` into `screenRect` (GUI pixels, y downwards) reading
// `sourceRect` of it (0..1), with borders of texture pixels scaled by
// `borderScale`, the 32-bit colour, the material (null: the GUI-texture
// material) and pass (-1: every pass). A null texture and a pass at or beyond
// the material's pass count are refused with an error.
void DrawGUITexture(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder,
                    int32_t rightBorder, int32_t topBorder, int32_t bottomBorder, float borderScale, ColorRGBA32 color,
                    Material* material, int32_t pass);
void DrawGUITextureUnitScale(const Rectf& screenRect, Texture* texture, const Rectf& sourceRect, int32_t leftBorder,
                             int32_t rightBorder, int32_t topBorder, int32_t bottomBorder, ColorRGBA32 color,
                             Material* material, int32_t pass);
void DrawGUITextureFullUV(const Rectf& screenRect, Texture* texture, int32_t leftBorder, int32_t rightBorder,
                          int32_t topBorder, int32_t bottomBorder, ColorRGBA32 color, Material* material, int32_t pass);
void DrawGUITextureDefaultUV(const Rectf& screenRect, Texture* texture, ColorRGBA32 color, Material* material,
                             int32_t pass);
