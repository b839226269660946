#pragma once

// TextMesh (class 102, namespace TextRenderingPrivate): a text shown as a
// mesh in the scene. The component keeps its own Mesh (hidden, made on first
// use, destroyed with the component), fills it from the cached text mesh
// generator of its settings scaled by its character size and the font's
// pixel scale and flipped to y up, and hands it to the game object's
// MeshRenderer, which draws it with the font's material (given to the
// renderer's first slot while that slot is empty). Every setter that changes
// a value rebuilds the mesh; so does an atlas rebuild of any font
// (RefreshAllTextMeshes). A missing font is the built-in "Arial.ttf"; when
// neither resolves the mesh is emptied and the renderer left alone.
//
// Anchors outside 0..8 place the text at offset (0, 0) and alignments outside
// 0..2 leave the lines alone; they are never indices.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"

class Font;
class Mesh;

class TextMesh : public Component
{
public:
    DECLARE_OBJECT_SERIALIZE()

    TextMesh(MemoryLabel label, ObjectCreationMode mode);
    ~TextMesh() override;

    ORVEX_DECLARE_CLASS(TextMesh, Component)

    static void PostInitializeClass();

    void Reset() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;

    // The own mesh, made on first call.
    Mesh* GetMesh();
    // m_Font, else the built-in font.
    Font* GetFont() const;
    // Rebuilds the own mesh from the generator of the settings.
    void ApplyToMesh();
    // Hands the mesh to the MeshRenderer (and the font's material to an
    // empty first slot); nothing on an inactive game object.
    void SetupMeshRenderer();

    const CoreString& GetText() const { return m_Text; }
    PPtr<Font> GetFontReference() const { return m_Font; }
    int32_t GetFontSize() const { return m_FontSize; }
    int32_t GetFontStyle() const { return m_FontStyle; }
    int32_t GetAlignment() const { return m_Alignment; }
    float GetOffsetZ() const { return m_OffsetZ; }
    int32_t GetAnchor() const { return m_Anchor; }
    float GetCharacterSize() const { return m_CharacterSize; }
    float GetLineSpacing() const { return m_LineSpacing; }
    float GetTabSize() const { return m_TabSize; }
    bool GetRichText() const { return m_RichText; }
    ColorRGBA32 GetColor() const { return m_Color; }

    // Each stores and rebuilds only when the value changes.
    void SetText(const CoreString& text);
    void SetFont(PPtr<Font> font);
    void SetFontSize(int32_t size);
    void SetFontStyle(int32_t style);
    void SetAlignment(int32_t alignment);
    void SetOffsetZ(float offset);
    void SetAnchor(int32_t anchor);
    void SetCharacterSize(float size);
    void SetLineSpacing(float spacing);
    void SetTabSize(float size);
    void SetRichText(bool richText);
    void SetColor(ColorRGBA32 color);

private:
    CoreString m_Text;
    PPtr<Font> m_Font;
    float m_OffsetZ = 0.0f;
    int16_t m_Alignment = 0;
    int16_t m_Anchor = 0;
    float m_CharacterSize = 1.0f;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    ColorRGBA32 m_Color = ColorRGBA32(255, 255, 255, 255);
    bool m_RichText = true;
    Mesh* m_Mesh = nullptr;
};

// Rebuilds every live TextMesh (after the generator cache was emptied).
void RefreshAllTextMeshComponents();
