/*
 * Turns a component's text settings into a mesh of its own and gives that mesh to the MeshRenderer
 * on the same game object. Loading on an active object, a changed setting and the global refresh
 * lead to ApplyToMesh, which asks the shared generator cache for the laid-out text, copies it
 * transformed into m_Mesh and passes on the mesh's instance ID. SetupMeshRenderer makes the same
 * link without rebuilding, so a renderer that arrives later still gets the mesh. The generator
 * belongs to the cache and is used only within one ApplyToMesh call.
 */
#include "Runtime/Text/TextMesh.h"

#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Utilities/Utf8.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGeneratorCache.h"

namespace
{
constexpr uint32_t kTextMeshHideFlags = 61;

void HandleDidAddComponent(Object* receiver, int32_t, MessageData&)
{
    // The cast holds because the callback is registered for the TextMesh type; with no renderer
    // present the call simply returns.
    static_cast<TextMesh*>(receiver)->SetupMeshRenderer();
}

MeshRenderer* RendererOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr
               ? static_cast<MeshRenderer*>(gameObject->QueryComponentByType(MeshRenderer::GetTypeStatic()))
               : nullptr;
}
} // namespace

ORVEX_IMPLEMENT_CLASS(TextMesh, 102, .classNamespace = "TextRenderingPrivate",
                      .postInitCallback = TextMesh::PostInitializeClass)
IMPLEMENT_OBJECT_SERIALIZE(TextMesh)

TextMesh::TextMesh(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode), m_Text(kMemString) {}

// Does not free m_Mesh: that is left to CleanupBeforeDestroy, which has to run first.
TextMesh::~TextMesh() = default;

void TextMesh::PostInitializeClass()
{
    // A negative index means the message has no slot to register under.
    if (kOnDidAddComponent.GetMessageIndex() >= 0)
        GetMessageHandler().RegisterMessageCallback(TextMesh::GetTypeStatic(), kOnDidAddComponent,
                                                    HandleDidAddComponent, kOnDidAddComponent.GetParameterType());
}

void TextMesh::Reset()
{
    Super::Reset();
    m_OffsetZ = 0.0f;
    m_CharacterSize = 1.0f;
    m_LineSpacing = 1.0f;
    m_Alignment = 0;
    m_Anchor = 0;
    m_TabSize = 4.0f;
}

template<class TransferFunction>
void TextMesh::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text");
    transfer.Transfer(m_OffsetZ, "m_OffsetZ");
    transfer.Transfer(m_CharacterSize, "m_CharacterSize");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_RichText, "m_RichText");
    // Pads after the one-byte bool so that m_Font starts on an aligned offset; the two int16
    // fields above fill four bytes together and need no padding. The order of these calls is the
    // stored layout and differs from the declaration order in the class.
    transfer.Align();
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Color, "m_Color");
}

void TextMesh::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive())
    {
        // Linking comes first because ApplyToMesh returns before its own SetMesh when there is no
        // font or generator; the renderer then still has the (emptied) mesh.
        SetupMeshRenderer();
        ApplyToMesh();
    }
}

void TextMesh::CleanupBeforeDestroy()
{
    Super::CleanupBeforeDestroy();
    if (m_Mesh != nullptr)
        DestroyAndFreeObject(m_Mesh);
    // Cleared so that a second cleanup cannot destroy the same mesh again.
    m_Mesh = nullptr;
}

Mesh* TextMesh::GetMesh()
{
    if (m_Mesh == nullptr)
    {
        m_Mesh = static_cast<Mesh*>(
            Object::Produce(&Mesh::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // A mesh produced in code is not loaded from data, so its reset and awake steps are run by
        // hand before use.
        m_Mesh->Reset();
        m_Mesh->AwakeAfterLoad(4);
        m_Mesh->SetHideFlags(kTextMeshHideFlags);
    }
    return m_Mesh;
}

Font* TextMesh::GetFont() const
{
    if (Font* font = m_Font.Resolve())
        return font;
    return GetBuiltinDefaultFont();
}

void TextMesh::ApplyToMesh()
{
    Mesh* mesh = GetMesh();
    Font* font = GetFont();
    if (font == nullptr)
    {
        // Neither the font nor the built-in one: no text.
        mesh->Clear(false);
        return;
    }
    TextMeshSettings s;
    s.font = font;
    s.anchor = m_Anchor;
    s.alignment = m_Alignment;
    s.wrapWidth = 0.0f;
    s.tabSize = m_TabSize;
    s.lineSpacing = m_LineSpacing;
    s.richText = m_RichText;
    s.pixelCorrect = false;
    s.color = m_Color;
    // Kept at 1 because size is applied through k below. Character size and z offset are thus not
    // part of the cache key, and changing them can reuse the same generator.
    s.pixelsPerUnit = 1.0f;
    s.fontSize = m_FontSize;
    s.fontStyle = m_FontStyle;
    TextMeshGenerator* generator = GetTextMeshGeneratorOfUTF8(m_Text.c_str(), m_Text.size(), s);
    if (generator == nullptr || generator->GetMesh() == nullptr)
    {
        mesh->Clear(false);
        return;
    }
    const float w = generator->GetRect().width, h = generator->GetRect().height;
    // The odd rectangle turns the anchor into a shift of the text itself. With w = 10 and h = 4,
    // anchor 4 (middle centre) gives x = -10 * 0.5 = -5 and y = (8 - 4) * 0.5 = 2; anchor 8 gives
    // (-10, 4).
    Vector2f offset = generator->GetRawTextOffset(Rectf(0.0f, 0.0f, -w, 2.0f * h));
    // Moves the origin by the alignment's share of the width: with w = 10, right alignment under
    // anchor 2 gives -10 + 10 = 0.
    if (m_Alignment == 1)
        offset.x += w * 0.5f;
    else if (m_Alignment == 2)
        offset.x += w;
    const float k = m_CharacterSize * font->GetImpl().pixelScale;
    Matrix4x4f translation, scale, matrix;
    translation.SetTranslate(Vector3f(k * offset.x, k * offset.y, m_OffsetZ));
    scale.SetScale(Vector3f(k, -k, k));
    // The offset already contains k, so the scale has to act first and the translation second; the
    // other order would scale the offset twice.
    MultiplyMatrices4x4(&translation, &scale, &matrix);
    mesh->CopyTransformed(*generator->GetMesh(), matrix);
    // The bounds go through the same matrix as the vertices, so both stay in step, including the y
    // flip.
    mesh->SetBounds(TransformAABB(generator->GetMesh()->GetBounds(), matrix));
    if (MeshRenderer* renderer = RendererOf(*this))
        renderer->SetMesh(mesh->GetInstanceID());
}

void TextMesh::SetupMeshRenderer()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    MeshRenderer* renderer = RendererOf(*this);
    if (renderer == nullptr)
        return;
    renderer->SetMesh(GetMesh()->GetInstanceID());
    // The count is tested before slot 0 is read, and a material that resolves is left in place.
    if (renderer->GetMaterialCount() > 0 && renderer->GetMaterial(0).Resolve() == nullptr)
        if (Font* font = GetFont())
            renderer->SetMaterial(0, font->GetMaterial());
}

void TextMesh::SetText(const CoreString& text)
{
    if (m_Text == text)
        return;
    m_Text = CoreString(text, kMemString);
    ApplyToMesh();
}

// Comparison is exact, also for floats; an unchanged value costs no cache lookup.
#define TEXT_MESH_SETTER(Name, Type, field)                                                                            \
    void TextMesh::Set##Name(Type value)                                                                               \
    {                                                                                                                  \
        if (field == value)                                                                                            \
            return;                                                                                                    \
        field = value;                                                                                                 \
        ApplyToMesh();                                                                                                 \
    }

TEXT_MESH_SETTER(FontSize, int32_t, m_FontSize)
TEXT_MESH_SETTER(FontStyle, int32_t, m_FontStyle)
TEXT_MESH_SETTER(OffsetZ, float, m_OffsetZ)
TEXT_MESH_SETTER(CharacterSize, float, m_CharacterSize)
TEXT_MESH_SETTER(LineSpacing, float, m_LineSpacing)
TEXT_MESH_SETTER(TabSize, float, m_TabSize)
TEXT_MESH_SETTER(RichText, bool, m_RichText)
TEXT_MESH_SETTER(Color, ColorRGBA32, m_Color)
#undef TEXT_MESH_SETTER

void TextMesh::SetAlignment(int32_t alignment)
{
    // Narrowed before comparing, as it is when stored: 65537 becomes 1 and equals a stored 1.
    // Comparing the wide value would rebuild on every such call.
    if (m_Alignment == int16_t(alignment))
        return;
    m_Alignment = int16_t(alignment);
    ApplyToMesh();
}

void TextMesh::SetAnchor(int32_t anchor)
{
    if (m_Anchor == int16_t(anchor))
        return;
    m_Anchor = int16_t(anchor);
    ApplyToMesh();
}

void TextMesh::SetFont(PPtr<Font> font)
{
    // Compares instance IDs, so neither font has to be resolved to detect a change.
    if (m_Font.GetInstanceID() == font.GetInstanceID())
        return;
    m_Font = font;
    ApplyToMesh();
}

void RefreshAllTextMeshComponents()
{
    // Collected before the loop because ApplyToMesh may create Mesh objects. Components on
    // inactive game objects are rebuilt too, as ApplyToMesh does not test for activity.
    std::vector<Object*> meshes;
    Object::FindObjectsOfType(TextMesh::GetTypeStatic(), meshes);
    for (Object* object : meshes)
        static_cast<TextMesh*>(object)->ApplyToMesh();
}
