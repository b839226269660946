// The sprite renderer on the Renderer base: its stored form after the
// renderer fields, the cached sprite and its users-list node, the generated
// mesh of sliced and tiled drawing behind its fence, preparation, readiness
// and the render data a draw takes.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Meshes/MeshVertexFormatManager.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Support/LogCapture.h"

namespace
{
class SpriteRendererTest : public meshtest::MeshFixture
{
protected:
    void TearDown() override
    {
        for (Object* object : m_Made)
            DestroyAndFreeObject(object);
        m_Made.clear();
        MeshFixture::TearDown();
    }
    template<class T>
    T* Make()
    {
        T* object = static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        object->Reset();
        m_Made.push_back(object);
        return object;
    }
    // 200 × 200 pixels at 100 per unit (2 × 2 units), borders of 50 pixels.
    Sprite* MakeSprite()
    {
        Sprite* sprite = Make<Sprite>();
        sprite->CreateFromTexture(nullptr, Rectf(0, 0, 200, 200), Vector2f(0.5f, 0.5f), 100.0f, 0, 0,
                                  Vector4f(50, 50, 50, 50), -1.0f, false, nullptr);
        return sprite;
    }
    void Destroy(Object* object)
    {
        m_Made.erase(std::find(m_Made.begin(), m_Made.end(), object));
        DestroyAndFreeObject(object);
    }
    static std::vector<uint8_t> Write(Object& object)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToMemory(bytes, object, 0);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
    static void Read(Object& object, const std::vector<uint8_t>& bytes)
    {
        dynamic_array<uint8_t> buffer(kMemTempAlloc);
        for (uint8_t byte : bytes)
            buffer.push_back(byte);
        ReadObjectFromMemory(object, buffer, 0);
    }

    std::vector<Object*> m_Made;
};
} // namespace

TEST_F(SpriteRendererTest, TheStoredFormFollowsTheRendererFields)
{
    SpriteRenderer* plain = Make<SpriteRenderer>();
    const size_t rendererBytes = Write(*plain).size() - (12 + 16 + 4 + 4 + 8 + 4 + 4);

    SpriteRenderer* renderer = Make<SpriteRenderer>();
    renderer->SetColor(ColorRGBAf(1, 0.5f, 0, 0.25f));
    renderer->SetFlipY(true);
    renderer->SetDrawMode(kSpriteDrawModeTiled);
    renderer->SetSize(Vector2f(3, 2));
    renderer->SetAdaptiveModeThreshold(0.25f);
    renderer->SetSpriteTileMode(1);
    const std::vector<uint8_t> bytes = Write(*renderer);
    // The sprite reference (file id, path id), the colour, the two flips
    // aligned, the draw mode, the size, the threshold and the tile mode.
    ASSERT_EQ(bytes.size(), rendererBytes + 52);
    const uint8_t* own = bytes.data() + rendererBytes + 12;
    float floats[4];
    std::memcpy(floats, own, 16);
    EXPECT_EQ(std::vector<float>(floats, floats + 4), (std::vector<float>{1, 0.5f, 0, 0.25f}));
    EXPECT_EQ(own[16], 0);
    EXPECT_EQ(own[17], 1);
    int32_t words[5];
    std::memcpy(words, own + 20, 20);
    EXPECT_EQ(words[0], kSpriteDrawModeTiled);
    float tail[3];
    std::memcpy(tail, own + 24, 12);
    EXPECT_EQ(std::vector<float>(tail, tail + 3), (std::vector<float>{3, 2, 0.25f}));
    EXPECT_EQ(words[4], 1);

    SpriteRenderer* copy = Make<SpriteRenderer>();
    Read(*copy, bytes);
    EXPECT_EQ(copy->GetColor(), ColorRGBAf(1, 0.5f, 0, 0.25f));
    EXPECT_TRUE(copy->GetFlipY() && !copy->GetFlipX());
    EXPECT_EQ(copy->GetDrawMode(), kSpriteDrawModeTiled);
    EXPECT_EQ(copy->GetSize(), Vector2f(3, 2));
    EXPECT_EQ(copy->GetAdaptiveModeThreshold(), 0.25f);
    EXPECT_EQ(copy->GetSpriteTileMode(), 1);
    EXPECT_EQ(Write(*copy), bytes);

    // A draw mode no drawing knows is reported and read as simple.
    std::vector<uint8_t> corrupt = bytes;
    const int32_t seven = 7;
    std::memcpy(corrupt.data() + rendererBytes + 12 + 20, &seven, 4);
    LogCapture log;
    Read(*copy, corrupt);
    EXPECT_EQ(log.Count("corrupt sprite renderer in 'MemoryStream': draw mode 7"), 1);
    EXPECT_EQ(copy->GetDrawMode(), kSpriteDrawModeSimple);
}

TEST_F(SpriteRendererTest, TheCachedSpriteFollowsTheReferenceAndForgetsADestroyedSprite)
{
    Sprite* first = MakeSprite();
    Sprite* second = MakeSprite();
    SpriteRenderer* renderer = Make<SpriteRenderer>();
    EXPECT_EQ(renderer->GetRenderDataForDrawing(), nullptr);
    renderer->SetSprite(first);
    EXPECT_EQ(renderer->GetCachedSprite(), first);
    EXPECT_EQ(first->GetUserCount(), 1u);
    EXPECT_EQ(renderer->GetRenderDataForDrawing(), &first->GetRenderData()) << "simple mode draws the sprite's data";

    renderer->SetSprite(second);
    EXPECT_EQ(first->GetUserCount(), 0u);
    EXPECT_EQ(second->GetUserCount(), 1u);

    Destroy(second);
    EXPECT_EQ(renderer->GetCachedSprite(), nullptr);
    EXPECT_EQ(renderer->GetRenderDataForDrawing(), nullptr);
    EXPECT_FALSE(renderer->IsRenderingDataReady());
    renderer->PrepareRenderingData();
    // A renderer going first leaves the sprite's list.
    renderer->SetSprite(first);
    Destroy(renderer);
    EXPECT_EQ(first->GetUserCount(), 0u);
}

TEST_F(SpriteRendererTest, SlicedDrawingBuildsItsOwnMeshAndIsReadyOnlyAfterPreparation)
{
    Sprite* sprite = MakeSprite();
    SpriteRenderer* renderer = Make<SpriteRenderer>();
    renderer->SetSprite(sprite);
    renderer->SetSize(Vector2f(4, 3));
    renderer->SetDrawMode(kSpriteDrawModeSliced);
    EXPECT_TRUE(renderer->UsesGeneratedRenderData());
    EXPECT_FALSE(renderer->IsRenderingDataReady());

    SpriteRenderData* drawn = renderer->GetRenderDataForDrawing();
    ASSERT_EQ(drawn, &renderer->GetGeneratedRenderData());
    const SharedMeshData& mesh = *drawn->GetMeshData();
    EXPECT_EQ(mesh.m_VertexData.GetVertexCount(), 36u);
    EXPECT_EQ(mesh.m_IndexBuffer.size(), 54u * 2);
    EXPECT_EQ(drawn->texture, sprite->GetRenderData().texture);

    device.log.clear();
    renderer->PrepareRenderingData();
    EXPECT_TRUE(renderer->IsRenderingDataReady());
    EXPECT_EQ(Calls("SetBufferName").size(), 2u);
    EXPECT_FALSE(sprite->IsRenderingDataReady()) << "the sprite's own data is not built for a sliced draw";

    // A threshold within 1e-6 is no change; a larger one makes a new mesh.
    renderer->SetAdaptiveModeThreshold(0.5f + 5e-7f);
    EXPECT_TRUE(renderer->IsRenderingDataReady());
    renderer->SetAdaptiveModeThreshold(0.5f + 2e-6f);
    EXPECT_FALSE(renderer->IsRenderingDataReady());

    // Back to simple: the sprite's data, prepared through the sprite.
    renderer->SetDrawMode(kSpriteDrawModeSimple);
    EXPECT_EQ(renderer->GetRenderDataForDrawing(), &sprite->GetRenderData());
    renderer->PrepareRenderingData();
    EXPECT_FALSE(sprite->GetRenderData().buffersDirty);
    ASSERT_NE(sprite->GetRenderData().GetGpuBuffers(), nullptr);
    EXPECT_NE(sprite->GetRenderData().GetGpuBuffers()->indexBuffer, nullptr);
    // Without a texture the sprite has no UVs to compute: never ready.
    EXPECT_TRUE(sprite->GetRenderData().uvDirty);
    EXPECT_FALSE(renderer->IsRenderingDataReady());

    // An unknown mode set by a caller draws simple.
    renderer->SetDrawMode(9);
    EXPECT_EQ(renderer->GetDrawMode(), kSpriteDrawModeSimple);
}
