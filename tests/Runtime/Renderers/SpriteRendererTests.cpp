// The sprite renderer on the Renderer base: its stored form after the
// renderer fields, the cached sprite and its users-list node, the generated
// mesh of sliced and tiled drawing behind its fence, preparation, readiness
// and the render data a draw takes; the size a first sprite sets, the bounds
// of each draw mode, the scale kept across a mode change, the tiling
// message, the material properties and the sprite binding.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Meshes/MeshVertexFormatManager.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/ObjectModel/Interfaces/AnimationBinding.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/SpriteRenderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Support/AnimationModuleRecorder.h"
#include "tests/Support/LogCapture.h"

namespace
{
// The tiling messages the probe components heard.
std::vector<SpriteTilingProperty>& HeardTiling()
{
    // Being function-local and static, the list outlives each test, so SetUp empties it before the
    // next one counts messages.
    static std::vector<SpriteTilingProperty> heard;
    return heard;
}

void RecordTiling(Object*, int32_t, MessageData& data)
{
    // The property is copied out of the message, so a test can inspect it after the send has
    // returned.
    HeardTiling().push_back(*reinterpret_cast<const SpriteTilingProperty*>(data.data));
}

// Two lists own what a test makes: loose objects from Make go into m_Made, and game objects with
// their components into m_Roots. A test that destroys a loose object early has to do it through
// Destroy, or TearDown would free it a second time.
class SpriteRendererTest : public meshtest::MeshFixture
{
protected:
    void SetUp() override
    {
        HeardTiling().clear();
        MeshFixture::SetUp();
    }
    void TearDown() override
    {
        // Game objects go before the loose objects, so their renderers leave the users lists of
        // sprites that still exist. The base fixture is taken down last, mirroring SetUp.
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        for (Object* object : m_Made)
            DestroyAndFreeObject(object);
        m_Made.clear();
        MeshFixture::TearDown();
    }
    void RegisterMessageCallbacks(MessageHandler& handler) override
    {
        MeshFixture::RegisterMessageCallbacks(handler);
        // The callback is bound to the probe's type, which is why MakeOnGameObject adds a
        // MeshUserProbe beside the renderer. A renderer from Make has no such neighbour, and its
        // refreshes are not heard here.
        handler.RegisterMessageCallback(meshtest::MeshUserType(), kOnSpriteTilingPropertyChange, RecordTiling,
                                        kOnSpriteTilingPropertyChange.GetParameterType());
    }
    // A sprite renderer on a game object with a component that hears the
    // tiling messages.
    SpriteRenderer& MakeOnGameObject()
    {
        // The null ends the class list.
        const char* classes[] = {"SpriteRenderer", "MeshUserProbe", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Sprite"), classes);
        m_Roots.push_back(gameObject);
        return *static_cast<SpriteRenderer*>(gameObject->QueryComponentByType(SpriteRenderer::GetTypeStatic()));
    }
    // Only for components on a game object, as from MakeOnGameObject: neither the game object nor
    // the transform is checked for null. A renderer that came from Make cannot be passed.
    static Transform& TransformOf(Component& component)
    {
        return *static_cast<Transform*>(component.GetGameObjectPtr()->QueryTransform());
    }
    // `width` × `height` pixels at `ppu`, no border.
    Sprite* MakeSizedSprite(float width, float height, float ppu, const Vector2f& pivot = Vector2f(0.5f, 0.5f),
                            uint32_t meshType = 0)
    {
        // The size in units is pixels over ppu, so 100 × 50 at 100 gives 1 × 0.5. With a null
        // texture the sprite has a size and a mesh but no texture coordinates to compute.
        Sprite* sprite = Make<Sprite>();
        sprite->CreateFromTexture(nullptr, Rectf(0, 0, width, height), pivot, ppu, 0, meshType, Vector4f(), -1.0f,
                                  false, nullptr);
        return sprite;
    }
    template<class T>
    T* Make()
    {
        T* object =
            static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // Reset puts the defaults in place before a test sees the object; tests below lean on
        // them, such as the threshold of 0.5 and the simple draw mode.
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
        // The object leaves m_Made before it is freed, so TearDown does not meet a dangling
        // pointer. It must have come from Make, since the result of the search is erased
        // unchecked.
        m_Made.erase(std::find(m_Made.begin(), m_Made.end(), object));
        DestroyAndFreeObject(object);
    }
    static std::vector<uint8_t> Write(Object& object)
    {
        // The bytes move from the temporary allocator into a std::vector, which tests can keep,
        // compare with == and patch.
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
    std::vector<GameObject*> m_Roots;
};

// Extents are half sizes: a box 1 wide and 0.5 high has extents 0.5 and 0.25. The small tolerance
// absorbs float rounding in pivot and unit arithmetic.
void ExpectBox(const AABB& box, const Vector3f& centre, const Vector3f& extent, const char* what)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_NEAR(box.m_Center[axis], centre[axis], 1e-6f) << what << " centre " << axis;
        EXPECT_NEAR(box.m_Extent[axis], extent[axis], 1e-6f) << what << " extent " << axis;
    }
}
} // namespace

TEST_F(SpriteRendererTest, TheStoredFormFollowsTheRendererFields)
{
    SpriteRenderer* plain = Make<SpriteRenderer>();
    // The renderer's own fields take 12 + 16 + 4 + 4 + 8 + 4 + 4 = 52 bytes, so what remains is
    // the length of the base fields. Measuring it keeps the offsets below right when the base form
    // grows.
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
    // Skipping the 12 bytes of the sprite reference leaves these offsets: colour at 0, flips at 16
    // and 17 with two bytes of padding, draw mode at 20, size at 24, threshold at 32 and tile mode
    // at 36.
    const uint8_t* own = bytes.data() + rendererBytes + 12;
    float floats[4];
    std::memcpy(floats, own, 16);
    EXPECT_EQ(std::vector<float>(floats, floats + 4), (std::vector<float>{1, 0.5f, 0, 0.25f}));
    EXPECT_EQ(own[16], 0);
    EXPECT_EQ(own[17], 1);
    int32_t words[5];
    // Five words from offset 20 reach the tile mode at 20 + 4 × 4 = 36. The three between are the
    // size and the threshold, which are floats and are therefore read again through `tail`.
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
    // Comparing the whole form again also covers the base renderer fields and the padding, which
    // the getters above do not reach.
    EXPECT_EQ(Write(*copy), bytes);

    // A draw mode no drawing knows is reported and read as simple.
    std::vector<uint8_t> corrupt = bytes;
    const int32_t seven = 7;
    // Only the draw mode word is replaced, at 12 bytes of reference plus 20, so the rest of the
    // stored form stays readable.
    std::memcpy(corrupt.data() + rendererBytes + 12 + 20, &seven, 4);
    LogCapture log;
    // The copy still holds the tiled mode from the first read, so finding it simple afterwards
    // shows that the bad value was replaced and not merely skipped.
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
    // A renderer is in at most one sprite's users list: taking the second sprite has to unlink it
    // from the first.
    EXPECT_EQ(first->GetUserCount(), 0u);
    EXPECT_EQ(second->GetUserCount(), 1u);

    // The sprite dies while the renderer still uses it. The cached pointer has to be cleared at
    // that moment, or the next draw would read freed memory.
    Destroy(second);
    EXPECT_EQ(renderer->GetCachedSprite(), nullptr);
    EXPECT_EQ(renderer->GetRenderDataForDrawing(), nullptr);
    EXPECT_FALSE(renderer->IsRenderingDataReady());
    // There is nothing to build without a sprite; the call only has to return.
    renderer->PrepareRenderingData();
    // A renderer going first leaves the sprite's list.
    renderer->SetSprite(first);
    Destroy(renderer);
    // A node left behind would have the sprite walk into a freed renderer when it next visits its
    // users.
    EXPECT_EQ(first->GetUserCount(), 0u);
}

TEST_F(SpriteRendererTest, SlicedDrawingBuildsItsOwnMeshAndIsReadyOnlyAfterPreparation)
{
    Sprite* sprite = MakeSprite();
    SpriteRenderer* renderer = Make<SpriteRenderer>();
    renderer->SetSprite(sprite);
    // The size is set after the sprite because a first sprite overwrites it, here with 2 × 2.
    renderer->SetSize(Vector2f(4, 3));
    renderer->SetDrawMode(kSpriteDrawModeSliced);
    EXPECT_TRUE(renderer->UsesGeneratedRenderData());
    EXPECT_FALSE(renderer->IsRenderingDataReady());

    SpriteRenderData* drawn = renderer->GetRenderDataForDrawing();
    ASSERT_EQ(drawn, &renderer->GetGeneratedRenderData());
    const SharedMeshData& mesh = *drawn->GetMeshData();
    // Borders of 50 pixels on each side of 200 leave a middle of 100, so all nine cells of the 3 ×
    // 3 grid have an area: 9 × 4 = 36 vertices and 9 × 6 = 54 indices. The index buffer is counted
    // in bytes, two per index.
    EXPECT_EQ(mesh.m_VertexData.GetVertexCount(), 36u);
    EXPECT_EQ(mesh.m_IndexBuffer.size(), 54u * 2);
    EXPECT_EQ(drawn->texture, sprite->GetRenderData().texture);

    // Emptying the device log first limits the two SetBufferName calls to those of this
    // preparation.
    device.log.clear();
    renderer->PrepareRenderingData();
    EXPECT_TRUE(renderer->IsRenderingDataReady());
    EXPECT_EQ(Calls("SetBufferName").size(), 2u);
    EXPECT_FALSE(sprite->IsRenderingDataReady()) << "the sprite's own data is not built for a sliced draw";

    // A threshold within 1e-6 is no change; a larger one makes a new mesh.
    renderer->SetAdaptiveModeThreshold(0.5f + 5e-7f);
    EXPECT_TRUE(renderer->IsRenderingDataReady());
    // Whether or not the previous value was stored, this one lies at least 1.5e-6 away from it, so
    // the tolerance cannot hide the change.
    renderer->SetAdaptiveModeThreshold(0.5f + 2e-6f);
    EXPECT_FALSE(renderer->IsRenderingDataReady());

    // Back to simple: the sprite's data, prepared through the sprite.
    renderer->SetDrawMode(kSpriteDrawModeSimple);
    EXPECT_EQ(renderer->GetRenderDataForDrawing(), &sprite->GetRenderData());
    renderer->PrepareRenderingData();
    // Preparation creates the sprite's buffers even though its texture coordinates stay dirty;
    // readiness needs both.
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

TEST_F(SpriteRendererTest, AFirstSpriteSetsTheSizeAndTheBoundsFollowTheDrawMode)
{
    SpriteRenderer* renderer = Make<SpriteRenderer>();
    // Shadow casting and receiving are both off on a new sprite renderer.
    EXPECT_EQ(renderer->GetRecord().GetShadowCastingMode(), 0u);
    EXPECT_FALSE(renderer->GetRecord().GetReceiveShadows());
    // The mode is an argument, so bounds can be asked for a mode the renderer is not in. Without a
    // sprite they are empty, with no depth either.
    ExpectBox(renderer->GetSpriteBounds(kSpriteDrawModeSliced), Vector3f(0, 0, 0), Vector3f(0, 0, 0), "no sprite");

    Sprite* first = MakeSizedSprite(100, 50, 100);
    renderer->SetSprite(first);
    EXPECT_EQ(renderer->GetSize(), Vector2f(1.0f, 0.5f));
    // The box keeps a half depth of 0.1 although the sprite is flat.
    ExpectBox(renderer->GetRecord().localBounds, Vector3f(0, 0, 0), Vector3f(0.5f, 0.25f, 0.1f), "simple");
    // This sprite measures 3 × 3 units, so a size taken from it would be plain to see.
    renderer->SetSprite(MakeSizedSprite(300, 300, 100));
    EXPECT_EQ(renderer->GetSize(), Vector2f(1.0f, 0.5f)) << "a second sprite keeps the size";
    // A sprite without a usable pixels-per-unit covers nothing.
    Sprite* flat = MakeSizedSprite(100, 50, 100);
    // The value is zeroed after creation. Dividing 100 pixels by it would give an infinite size,
    // so zero is expected instead.
    flat->SetPixelsToUnits(0.0f);
    SpriteRenderer* onFlat = Make<SpriteRenderer>();
    onFlat->SetSprite(flat);
    EXPECT_EQ(onFlat->GetSize(), Vector2f(0, 0));

    struct Case
    {
        const char* what;
        Vector2f pivot;
        bool flipX;
        Vector3f centre;
    };
    // The centre is (0.5 - pivot) × size. With a corner pivot and a size of 2 × 1 that is (1,
    // 0.5), and mirroring in x negates only the x part. A centred pivot gives zero either way.
    const Case cases[] = {
        {"centred pivot", Vector2f(0.5f, 0.5f), false, Vector3f(0, 0, 0)},
        {"centred pivot, mirrored", Vector2f(0.5f, 0.5f), true, Vector3f(0, 0, 0)},
        {"corner pivot", Vector2f(0, 0), false, Vector3f(1, 0.5f, 0)},
        {"corner pivot, mirrored", Vector2f(0, 0), true, Vector3f(-1, 0.5f, 0)},
    };
    for (const Case& c : cases)
    {
        SpriteRenderer* sliced = Make<SpriteRenderer>();
        sliced->SetSprite(MakeSizedSprite(100, 100, 100, c.pivot));
        sliced->SetSize(Vector2f(2, 1));
        sliced->SetDrawMode(kSpriteDrawModeSliced);
        // The flip comes last, so the bounds have to follow a flip on their own, without a later
        // change of size or mode.
        sliced->SetFlipX(c.flipX);
        ExpectBox(sliced->GetRecord().localBounds, c.centre, Vector3f(1, 0.5f, 0.1f), c.what);
    }
}

TEST_F(SpriteRendererTest, ANewDrawModeKeepsTheDrawnSizeThroughTheScale)
{
    struct Case
    {
        Vector2f size;
        Vector3f scale;
    };
    // A 1 × 1 sprite at scale 2 is drawn 2 units wide, and slicing must keep that. Size 1 needs
    // scale 2 / 1 = 2, while size 4 needs 2 / 4 = 0.5. The z scale is left alone.
    for (const Case& c : {Case{Vector2f(1, 1), Vector3f(2, 2, 1)}, Case{Vector2f(4, 4), Vector3f(0.5f, 0.5f, 1)}})
    {
        SpriteRenderer& renderer = MakeOnGameObject();
        TransformOf(renderer).SetLocalScale(Vector3f(2, 2, 1));
        renderer.SetSprite(MakeSizedSprite(100, 100, 100));
        renderer.SetSize(c.size);
        renderer.SetDrawMode(kSpriteDrawModeSliced);
        EXPECT_EQ(TransformOf(renderer).GetLocalScale(), c.scale) << c.size.x;
        // A new size alone never rescales.
        renderer.SetSize(Vector2f(8, 8));
        EXPECT_EQ(TransformOf(renderer).GetLocalScale(), c.scale) << c.size.x;
    }
}

TEST_F(SpriteRendererTest, TheTilingMessageDescribesEachRefreshButATiledRendererWithoutASprite)
{
    SpriteRenderer& renderer = MakeOnGameObject();
    // Counting starts here, whatever creating the game object may have sent.
    HeardTiling().clear();
    renderer.SetSize(Vector2f(3, 2));
    ASSERT_EQ(HeardTiling().size(), 1u) << "a simple renderer without a sprite tells";
    EXPECT_EQ(HeardTiling()[0].targetSize, Vector2f(0, 0)) << "and carries no sizes";
    // The count stays at one after this call and the next, so neither the mode change nor the
    // resize tells while the sprite is missing.
    renderer.SetDrawMode(kSpriteDrawModeTiled);
    renderer.SetSize(Vector2f(4, 2));
    EXPECT_EQ(HeardTiling().size(), 1u) << "a tiled one without a sprite does not";

    Sprite* sprite = Make<Sprite>();
    // At 100 pixels per unit the sprite is 2 × 1 units and its borders are 0.1, 0.2, 0.3 and 0.4,
    // the units in which the message carries them.
    sprite->CreateFromTexture(nullptr, Rectf(0, 0, 200, 100), Vector2f(0.25f, 0.5f), 100.0f, 0, 0,
                              Vector4f(10, 20, 30, 40), -1.0f, false, nullptr);
    HeardTiling().clear();
    // The size was (4, 2) until now. The first message already carries (2, 1), so the size is
    // taken from the sprite before the message is sent.
    renderer.SetSprite(sprite);
    renderer.SetSize(Vector2f(4, 2));
    renderer.SetSpriteTileMode(1);
    renderer.SetAdaptiveModeThreshold(renderer.GetAdaptiveModeThreshold() + 5e-7f);
    // One message each comes from the sprite, the size and the tile mode; the threshold moved by
    // 5e-7 adds none.
    ASSERT_EQ(HeardTiling().size(), 3u) << "a threshold within 1e-6 does not refresh";
    EXPECT_EQ(HeardTiling()[0].targetSize, Vector2f(2, 1)) << "the first sprite set the size";
    renderer.SetAdaptiveModeThreshold(0.75f);
    ASSERT_EQ(HeardTiling().size(), 4u);
    const SpriteTilingProperty& last = HeardTiling().back();
    EXPECT_EQ(last.border, Vector4f(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(last.pivot, Vector2f(0.25f, 0.5f));
    // The sprite size stays the sprite's own 2 × 1, while the target size is the one the renderer
    // fills. Tile mode 1 arrives as the adaptive flag.
    EXPECT_EQ(last.spriteSize, Vector2f(2, 1));
    EXPECT_EQ(last.targetSize, Vector2f(4, 2));
    EXPECT_EQ(last.drawMode, kSpriteDrawModeTiled);
    EXPECT_EQ(last.adaptive, 1);
    EXPECT_EQ(last.adaptiveThreshold, 0.75f);
}

TEST_F(SpriteRendererTest, TheSpritesTextureFeedsTheBlockAndATightMeshWarnsOnTiling)
{
    Texture2D* texture = Make<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(64, 32, kTexFormatRGBA32, 0));
    Sprite* sprite = Make<Sprite>();
    // The sprite covers the whole texture. Mesh type 1 asks for the tight mesh, which is asserted
    // below before the warning is tested.
    sprite->CreateFromTexture(texture, Rectf(0, 0, 64, 32), Vector2f(0.5f, 0.5f), 32.0f, 0, 1, Vector4f(), -1.0f, false,
                              nullptr);
    SpriteRenderer* renderer = Make<SpriteRenderer>();
    EXPECT_TRUE(renderer->GetShouldSupportTiling()) << "without a sprite";
    renderer->SetSprite(sprite);
    const ShaderPropertySheet* block = renderer->GetPropertyBlock();
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->GetTextureId(FastPropertyName("_MainTex").index), texture->GetTextureID());
    const int32_t texel = block->FindIndex(FastPropertyName("_MainTex_TexelSize").index, kShaderPropertyVector);
    // A missing property gives a negative index, which must not reach GetVectorByIndex.
    ASSERT_GE(texel, 0);
    // The vector holds one over the width, one over the height, then the width and height: 1/64,
    // 1/32, 64, 32.
    EXPECT_EQ(block->GetVectorByIndex(texel), Vector4f(1.0f / 64, 1.0f / 32, 64, 32));

    ASSERT_TRUE(sprite->GetRenderData().IsTightMesh());
    EXPECT_FALSE(renderer->GetShouldSupportTiling());
    LogCapture log;
    // Two mode changes give one warning in total: entering sliced drawing warns, returning to
    // simple does not.
    renderer->SetDrawMode(kSpriteDrawModeSliced);
    renderer->SetDrawMode(kSpriteDrawModeSimple);
    EXPECT_EQ(log.Count("Sprite Tiling might not appear correctly because the Sprite used is not generated with Full "
                        "Rect. To fix this, change the Mesh Type in the Sprite's import setting to Full Rect"),
              1);
    EXPECT_EQ(renderer->GetDrawMode(), kSpriteDrawModeSimple);
}

TEST_F(SpriteRendererTest, TheSpriteBindingTakesReferenceCurvesOfMSpriteOnly)
{
    RecordingAnimationModule animation;
    // A binding left from an earlier registration is released first, so that registering below
    // creates one the recorder can hear.
    SpriteRenderer::ReleaseAnimationBinding();
    SetAnimationModuleInterface(&animation);
    SpriteRenderer::RegisterAnimationBinding();
    // The recorder is a local, so the global interface is cleared as soon as the registration is
    // done and never points at a dead object.
    SetAnimationModuleInterface(nullptr);
    const std::vector<RegisteredAnimationBinding> registered = animation.Of(SpriteRenderer::GetTypeStatic());
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].kind, 23);
    const AnimationBinding& binding = *registered[0].binding;
    uint32_t attribute = 1;
    EXPECT_FALSE(binding.GenerateBinding("m_Sprite", false, attribute)) << "float curves";
    // The attribute name has to match as a whole; a longer name with the same beginning is
    // refused, and so is a null one.
    EXPECT_FALSE(binding.GenerateBinding("m_SpriteX", true, attribute));
    EXPECT_FALSE(binding.GenerateBinding(nullptr, true, attribute));
    ASSERT_TRUE(binding.GenerateBinding("m_Sprite", true, attribute));
    EXPECT_EQ(binding.GetValueType(attribute), &Sprite::GetTypeStatic());

    Sprite* sprite = MakeSizedSprite(100, 50, 100);
    SpriteRenderer* renderer = Make<SpriteRenderer>();
    // Zero is the instance id that stands for no sprite.
    EXPECT_EQ(binding.GetPPtrValue(renderer, attribute), 0);
    binding.SetPPtrValue(renderer, attribute, sprite->GetInstanceID());
    EXPECT_EQ(renderer->GetCachedSprite(), sprite);
    EXPECT_EQ(renderer->GetSize(), Vector2f(1.0f, 0.5f)) << "written through SetSprite";
    EXPECT_EQ(binding.GetPPtrValue(renderer, attribute), sprite->GetInstanceID());
    // The target here is a Sprite, not a SpriteRenderer. Such a target must be left alone, and
    // reading from a null one gives zero.
    binding.SetPPtrValue(sprite, attribute, 0);
    EXPECT_EQ(binding.GetPPtrValue(nullptr, attribute), 0);
    SpriteRenderer::ReleaseAnimationBinding();
}

TEST_F(SpriteRendererTest, ResetFromContextDrawsSimpleAgainWithTheSpritesSize)
{
    SpriteRenderer& renderer = MakeOnGameObject();
    TransformOf(renderer).SetLocalScale(Vector3f(2, 2, 1));
    renderer.SetSprite(MakeSizedSprite(100, 100, 100));
    renderer.SetSize(Vector2f(4, 4));
    renderer.SetDrawMode(kSpriteDrawModeSliced);
    // The drawn width of 1 × 2 = 2 is spread over a size of 4, which gives 0.5.
    ASSERT_EQ(TransformOf(renderer).GetLocalScale(), Vector3f(0.5f, 0.5f, 1));
    // Three material slots make the return to a single one visible.
    renderer.GetSettings().materials.resize_initialized(3);

    // The scale has to be adapted while the size is still 4, since 4 × 0.5 = 2 over the sprite's 1
    // unit gives 2. With the size already reset to 1 it would stay at 0.5.
    renderer.ResetFromContext();
    EXPECT_EQ(renderer.GetMaterialCount(), 1);
    EXPECT_EQ(renderer.GetDrawMode(), kSpriteDrawModeSimple);
    EXPECT_EQ(TransformOf(renderer).GetLocalScale(), Vector3f(2, 2, 1)) << "the scale adapted back";
    EXPECT_EQ(renderer.GetSize(), Vector2f(1, 1));
    ExpectBox(renderer.GetRecord().localBounds, Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.1f), "simple again");
}

TEST_F(SpriteRendererTest, AnAwakeAfterALoadAdaptsTheScaleToANewDrawModeButAnAddedComponentDoesNot)
{
    Sprite* sprite = MakeSizedSprite(100, 100, 100);
    struct Case
    {
        int32_t awakeMode;
        Vector3f scale;
    };
    // The stored size is 4 and the drawn width 2, so a plain load ends at scale 2 / 4 = 0.5. An
    // added component leaves the scale it finds.
    for (const Case& c : {Case{0, Vector3f(0.5f, 0.5f, 1)}, Case{kAwakeModeAddComponent, Vector3f(2, 2, 1)}})
    {
        SpriteRenderer& renderer = MakeOnGameObject();
        TransformOf(renderer).SetLocalScale(Vector3f(2, 2, 1));
        renderer.SetSprite(sprite);
        // The stored form of the same renderer drawn sliced at (4, 4); the
        // renderer goes back to simple before it reads it.
        renderer.SetSize(Vector2f(4, 4));
        renderer.SetDrawMode(kSpriteDrawModeSliced);
        // The bytes hold the renderer alone, not its transform, so reading them back brings no
        // scale along.
        const std::vector<uint8_t> bytes = Write(renderer);
        renderer.SetDrawMode(kSpriteDrawModeSimple);
        ASSERT_EQ(TransformOf(renderer).GetLocalScale(), Vector3f(2, 2, 1));
        // The applied mode is the one the scale was last adapted to. It must be simple before the
        // read, or the awake would find no change of mode to act on.
        ASSERT_EQ(renderer.GetAppliedDrawMode(), kSpriteDrawModeSimple);

        Read(renderer, bytes);
        renderer.AwakeAfterLoad(c.awakeMode);
        EXPECT_EQ(renderer.GetAppliedDrawMode(), kSpriteDrawModeSliced);
        EXPECT_EQ(renderer.GetSize(), Vector2f(4, 4)) << "a renderer that drew its sprite keeps the stored size";
        EXPECT_EQ(TransformOf(renderer).GetLocalScale(), c.scale) << c.awakeMode;
        // Local bounds come from the size of 4 × 4 alone, so they agree in both cases although the
        // scales differ.
        ExpectBox(renderer.GetRecord().localBounds, Vector3f(0, 0, 0), Vector3f(2, 2, 0.1f), "sliced");
    }
}
