#include "Runtime/Text/TextRenderingModule.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/Interfaces/TextRenderingModuleInterface.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshGeneratorCache.h"

namespace
{
Font* AsFont(Object* object)
{
    return dynamic_cast<Font*>(object);
}

class TextRenderingModule : public TextRenderingModuleInterface
{
public:
    void* GetTextMeshGenerator(const TextGeneratorRequest& request, TextGeneratorInfo&) override
    {
        return ::GetTextMeshGenerator(request);
    }
    Vector2f GetCursorPosition(void*, const Rectf&, int32_t) override { return Vector2f(0.0f, 0.0f); }
    int32_t GetCursorIndex(void*, const Rectf&, const Vector2f&) override { return 0; }
    void ClearTextMeshGeneratorCache() override { ::ClearTextMeshGeneratorCache(); }
    int32_t CountCharactersFittingWidth(Object* font, const char16_t* text, uint32_t length, float width,
                                        int32_t fontSize, int32_t fontStyle) override
    {
        Font* target = AsFont(font);
        return target != nullptr ? target->CountCharactersFittingWidth(text, length, width, fontSize, fontStyle) : 0;
    }
    void DrawGenerator(void*) override {}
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
