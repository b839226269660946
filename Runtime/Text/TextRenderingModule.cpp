#include "Runtime/Text/TextRenderingModule.h"

#include "Runtime/Cameras/DrawUtil.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/Interfaces/TextRenderingModuleInterface.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGeneratorCache.h"

namespace
{
constexpr uint32_t kTextMeshChannels =
    (1u << kVertexChannelPosition) | (1u << kVertexChannelColor) | (1u << kVertexChannelTexCoord0);

Font* AsFont(Object* object)
{
    return dynamic_cast<Font*>(object);
}

class TextRenderingModule : public TextRenderingModuleInterface
{
public:
    void* GetTextMeshGenerator(const TextGeneratorRequest& request, TextGeneratorInfo& info) override
    {
        TextMeshGenerator* generator = ::GetTextMeshGenerator(request);
        if (generator == nullptr)
            return nullptr;
        info.width = generator->GetRect().width;
        info.height = generator->GetRect().height;
        info.alignment = generator->GetAnchor();
        info.pixelSnap = generator->IsPixelCorrect();
        return generator;
    }
    Vector2f GetCursorPosition(void* generator, const Rectf& rect, int32_t index) override
    {
        return generator != nullptr ? static_cast<TextMeshGenerator*>(generator)->GetCursorPosition(rect, index)
                                    : Vector2f(0.0f, 0.0f);
    }
    int32_t GetCursorIndex(void* generator, const Rectf& rect, const Vector2f& position) override
    {
        return generator != nullptr ? static_cast<TextMeshGenerator*>(generator)->GetCursorIndex(rect, position) : 0;
    }
    void ClearTextMeshGeneratorCache() override { ::ClearTextMeshGeneratorCache(); }
    int32_t CountCharactersFittingWidth(Object* font, const char16_t* text, uint32_t length, float width,
                                        int32_t fontSize, int32_t fontStyle) override
    {
        Font* target = AsFont(font);
        return target != nullptr ? target->CountCharactersFittingWidth(text, length, width, fontSize, fontStyle) : 0;
    }
    void DrawGenerator(void* generator) override
    {
        Mesh* mesh = generator != nullptr ? static_cast<TextMeshGenerator*>(generator)->GetMesh() : nullptr;
        if (mesh != nullptr && mesh->GetVertexCount() != 0)
            DrawUtil::DrawMeshWholeMesh(kTextMeshChannels, *mesh);
    }
    float GetFontLineSpacing(Object* font) override
    {
        const Font* target = AsFont(font);
        return target != nullptr ? target->GetLineSpacing() : 0.0f;
    }
    int32_t GetFontSize(Object* font) override
    {
        const Font* target = AsFont(font);
        return target != nullptr ? target->GetFontSize() : 0;
    }
    Texture* GetFontTexture(Object* font) override
    {
        const Font* target = AsFont(font);
        return target != nullptr ? target->GetTexture() : nullptr;
    }
};

TextRenderingModule* s_Module = nullptr;
} // namespace

void InitializeTextRenderingModule()
{
    if (s_Module == nullptr)
        s_Module = ORVEX_NEW_ALIGNED(TextRenderingModule, kMemFont, 16);
    SetTextRenderingModuleInterface(s_Module);
}

void CleanupTextRenderingModule()
{
    if (GetTextRenderingModuleInterface() == s_Module)
        SetTextRenderingModuleInterface(nullptr);
    ORVEX_DELETE(s_Module, kMemFont);
    s_Module = nullptr;
    ClearTextMeshGeneratorCache();
}
