// Shaders found by name: the ScriptMapper's map with its name index, the
// legacy renames, the hide-flag rule among equal names, what a stream stores,
// and the shader layer's lookup seam pointed at the manager of slot 4.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "tests/Runtime/Shaders/ShaderTestSupport.h"
#include "tests/Support/EngineFixture.h"

namespace
{
// Owns every object the tests create. Objects are listed as they are made and freed in TearDown,
// so a test that fails half-way still leaves none registered for the next one.
class ScriptMapperTest : public EngineFixture
{
protected:
    template<class T>
    T* Make()
    {
        // Registered on creation, which the mapper depends on: its map holds PPtr values, and
        // these find their object by instance id.
        T* object = static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Objects.push_back(object);
        return object;
    }
    Shader* MakeShader(const char* name)
    {
        Shader* shader = Make<Shader>();
        shader->SetName(name);
        return shader;
    }
    void Map(ScriptMapper& mapper, Shader* shader, const char* name = nullptr)
    {
        mapper.GetShaders().Add(PPtr<Shader>(shader), CoreString(name != nullptr ? name : shader->GetName()));
    }
    // Clears the entry before freeing, so TearDown does not free the object a second time. The
    // mapper is not told, and its map keeps the stale pointer.
    void Destroy(Object* object)
    {
        for (Object*& kept : m_Objects)
            if (kept == object)
                kept = nullptr;
        DestroyAndFreeObject(object);
    }
    void TearDown() override
    {
        // Comes first because the manager in the slot may be one of the objects freed below; the
        // slot would otherwise point at freed memory.
        SetManagerInContext(kScriptMapperSlot, nullptr);
        // Goes from the newest to the oldest and skips the entries cleared by Destroy.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (*it != nullptr)
                DestroyAndFreeObject(*it);
        m_Objects.clear();
        EngineFixture::TearDown();
    }

    shadertest::ScopedPropertyNames m_Names;
    std::vector<Object*> m_Objects;
};

TEST_F(ScriptMapperTest, FindsByNameThenByTheCurrentNameOfAnOldBuiltinName)
{
    ScriptMapper* mapper = Make<ScriptMapper>();
    Shader* diffuse = MakeShader("Legacy Shaders/Diffuse");
    Shader* fast = MakeShader("Legacy Shaders/Diffuse Fast");
    // Exists from the start but is not mapped until the end, so the table shows that a shader
    // outside the map is not found by name.
    Shader* own = MakeShader("Diffuse");
    Map(*mapper, diffuse);
    Map(*mapper, fast);

    struct Case
    {
        const char* name;
        Shader* expected;
    };
    // Old names lead to the current ones, and the leading space in " Diffuse (fast)" is part of
    // the old name. Otherwise a name must match exactly: other case or a trailing space finds
    // nothing.
    const Case cases[] = {
        {"Legacy Shaders/Diffuse", diffuse},
        {"Diffuse", diffuse},
        {" Diffuse (fast)", fast},
        {"Diffuse Fast", fast},
        {"diffuse", nullptr},
        {"Legacy Shaders/Diffuse ", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mapper->FindShader(c.name), c.expected) << "\"" << c.name << "\"";

    Map(*mapper, own);
    EXPECT_EQ(mapper->FindShader("Diffuse"), own) << "a mapped name goes before the rename table";
}

TEST_F(ScriptMapperTest, OfEqualNamesTheLastWithoutTheFullHideFlagsWins)
{
    ScriptMapper* mapper = Make<ScriptMapper>();
    // The map is in instance-id order, which the name index keeps among
    // equal names: "first" is the one of the lower id.
    Shader* a = MakeShader("Same");
    Shader* b = MakeShader("Same");
    Shader* first = a->GetInstanceID() < b->GetInstanceID() ? a : b;
    Shader* second = first == a ? b : a;
    // Added in the opposite order of their ids, so that the result cannot come from the order of
    // insertion.
    Map(*mapper, second);
    Map(*mapper, first);
    // A name that sorts just before and one that begins with it.
    Map(*mapper, MakeShader("Sam"));
    Map(*mapper, MakeShader("Same2"));
    EXPECT_EQ(mapper->FindShader("Same"), second);

    second->SetHideFlags(61);
    EXPECT_EQ(mapper->FindShader("Same"), first);
    // In bits 61 is 111101 and 29 is 011101: 29 lacks only the 32, and still the shader counts as
    // visible. A test for any common bit would hide it.
    second->SetHideFlags(29);
    EXPECT_EQ(mapper->FindShader("Same"), second) << "only the full set 61 hides";

    first->SetHideFlags(61);
    second->SetHideFlags(61);
    EXPECT_EQ(mapper->FindShader("Same"), first) << "all hidden: the first one";

    // The remaining shader still has the full flags, so it is found as the first of those left.
    // When it is destroyed too, both map entries resolve to nothing and the result is null.
    Destroy(first);
    EXPECT_EQ(mapper->FindShader("Same"), second) << "a destroyed shader is skipped";
    Destroy(second);
    EXPECT_EQ(mapper->FindShader("Same"), nullptr);
}

TEST_F(ScriptMapperTest, AReadRebuildsTheNameIndexAndTheScanSkipsTheMapUnlessPreloading)
{
    ScriptMapper* written = Make<ScriptMapper>();
    Shader* a = MakeShader("A");
    Shader* b = MakeShader("B");
    Map(*written, b);
    Map(*written, a);

    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToMemory(bytes, *written, 0);
    // Nothing is mapped into this one by hand. Finding "A" and "B" through it proves that reading
    // built the index, and the stored ids lead back to the same live shaders.
    ScriptMapper* read = Make<ScriptMapper>();
    ReadObjectFromMemory(*read, bytes, 0);
    ASSERT_EQ(read->GetShaders().GetEntries().size(), 2u);
    EXPECT_LT(read->GetShaders().GetEntries()[0].first.GetInstanceID(),
              read->GetShaders().GetEntries()[1].first.GetInstanceID())
        << "stored in instance-id order";
    EXPECT_EQ(read->FindShader("A"), a);
    EXPECT_EQ(read->FindShader("B"), b);
    EXPECT_FALSE(read->GetPreloadShaders());

    dynamic_array<uint8_t> scanned(kMemTempAlloc);
    // The flag takes one byte and is padded to four. Leaving the map out keeps the scan from
    // treating every mapped shader as used.
    WriteObjectToMemory(scanned, *written, kTransferUnusedAssetScan);
    EXPECT_EQ(scanned.size(), 4u) << "only m_PreloadShaders, padded";
    written->SetPreloadShaders(true);
    // Writes into the array of the first scan. The equal size shows that the map is included now
    // and that old content is replaced, not appended to.
    WriteObjectToMemory(scanned, *written, kTransferUnusedAssetScan);
    EXPECT_EQ(scanned.size(), bytes.size());
}

TEST_F(ScriptMapperTest, TheShaderLayersLookupAsksTheManagerOfSlot4)
{
    Shader* found = MakeShader("Legacy Shaders/Diffuse");
    // Connects the shader layer's lookup to the mapper. It may run before a manager exists, since
    // the slot is read at each lookup.
    ScriptMapper::InitializeClass();
    dynamic_array<PPtr<Shader>> dependencies(kMemTempAlloc);
    EXPECT_EQ(FindShaderForDependency("Diffuse", dependencies, false), nullptr) << "no manager loaded";

    ScriptMapper* mapper = Make<ScriptMapper>();
    Map(*mapper, found);
    SetManagerInContext(kScriptMapperSlot, mapper);
    EXPECT_EQ(GetScriptMapper(), mapper);
    // Goes through the rename table as well, as "Diffuse" is mapped only under its current name.
    // The single dependency shows that the failed lookup before added none.
    EXPECT_EQ(FindShaderForDependency("Diffuse", dependencies, false), found);
    ASSERT_EQ(dependencies.size(), 1u);
    EXPECT_EQ(dependencies[0].GetInstanceID(), found->GetInstanceID());
}
} // namespace
