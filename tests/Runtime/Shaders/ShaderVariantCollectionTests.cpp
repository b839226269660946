// Shader variant collections: adding, removing and finding variants, the
// keyword texts of scripts, and the stored form.

#include <gtest/gtest.h>

#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "ShaderTestSupport.h"

namespace
{
class ShaderVariantCollectionTest : public ShaderFixture
{
protected:
    // The objects are destroyed first, because the base TearDown shuts down the shader module and
    // the object world they belong to.
    void TearDown() override
    {
        for (Object* object : m_Objects)
            DestroyAndFreeObject(object);
        ShaderFixture::TearDown();
    }
    // Produces a registered object of type T and remembers it for TearDown, so a test must not
    // destroy what it gets from here.
    template<class T>
    T* Make()
    {
        T* object =
            static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Objects.push_back(object);
        return object;
    }
    // The result depends on the names and not on their order, as each one just switches on its
    // bit: {"KEY_A", "KEY_B"} equals {"KEY_B", "KEY_A"}.
    static ShaderKeywordBits Bits(std::initializer_list<const char*> names)
    {
        ShaderKeywordBits bits;
        for (const char* name : names)
            bits.Enable(ShaderKeywordMap::Create(name));
        return bits;
    }
    std::vector<Object*> m_Objects;
};

TEST_F(ShaderVariantCollectionTest, AddRemoveAndContainsKeepOneEntryPerVariant)
{
    ShaderVariantCollection* collection = Make<ShaderVariantCollection>();
    Shader* shader = Make<Shader>();
    const ShaderKeywordBits a = Bits({"KEY_A"});
    // Shader, light mode and keywords together identify a variant, so the second identical call is
    // refused and the count stays at 1.
    EXPECT_TRUE(collection->Add(shader, 8, a));
    EXPECT_FALSE(collection->Add(shader, 8, a));
    EXPECT_EQ(collection->GetVariantCount(), 1);
    EXPECT_FALSE(collection->Add(shader, 14, a)) << "light modes end at 13";
    EXPECT_FALSE(collection->Add(nullptr, 0, a));
    EXPECT_EQ(collection->GetVariantCount(), 1);
    EXPECT_TRUE(collection->Contains(shader, 8, a));
    EXPECT_FALSE(collection->Contains(shader, 0, a));
    // Shader and mode match but the keywords do not, so nothing is removed, and the exact call
    // that follows still finds its entry.
    EXPECT_FALSE(collection->Remove(shader, 8, Bits({"KEY_B"})));
    EXPECT_TRUE(collection->Remove(shader, 8, a));
    EXPECT_EQ(collection->GetVariantCount(), 0);
    EXPECT_EQ(collection->GetShaderCount(), 1) << "the emptied shader stays counted";
    collection->Clear();
    EXPECT_EQ(collection->GetShaderCount(), 0);
}

TEST_F(ShaderVariantCollectionTest, ScriptKeywordTextsAreTrimmedOfBlanksAndTabs)
{
    EXPECT_EQ(KeywordTextsToBits({CoreString("  KEY_A\t")}), Bits({"KEY_A"}));
    // A text that is empty once trimmed adds no keyword, so two such texts give the empty set.
    EXPECT_EQ(KeywordTextsToBits({CoreString(""), CoreString(" \t ")}), ShaderKeywordBits());
}

// The stored form as an older writer may have left it: variants out of
// order, one twice.
struct StoredVariant
{
    CoreString keywords{kMemTempAlloc};
    int32_t passType = 0;
    // The type string and the field names here stand for the collection's own stored layout; the
    // matching reader pairs data with fields through them, so they have to agree with it.
    static const char* GetTypeString() { return "VariantInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(keywords, "keywords");
        transfer.Transfer(passType, "passType");
    }
};
struct StoredShaderInfo
{
    // An array can hold repeats and any order, which a real set could not. It is still labelled
    // "set" so that the stored layout looks like the collection's; the "map" below does the same.
    dynamic_array<StoredVariant> variants{kMemTempAlloc};
    static const char* GetTypeString() { return "ShaderInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(variants, "variants", "set", kNoTransferFlags);
    }
};
struct StoredCollection
{
    CoreString m_Name{kMemTempAlloc};
    dynamic_array<std::pair<PPtr<Shader>, StoredShaderInfo>> m_Shaders{kMemTempAlloc};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Name, "m_Name");
        transfer.TransferWithTypeString(m_Shaders, "m_Shaders", "map", kNoTransferFlags);
    }
};

TEST_F(ShaderVariantCollectionTest, AStoredListIsReadSortedWithoutDuplicatesAndWrittenAsKeywordText)
{
    Shader* shader = Make<Shader>();
    StoredCollection old;
    old.m_Name = "Warm";
    auto& info = old.m_Shaders.emplace_back(PPtr<Shader>(shader), StoredShaderInfo()).second;
    // The first and third entries are the same variant, written in another order and with a double
    // blank. Read back, three entries become two: mode 1 without keywords, then mode 8 with both.
    for (auto [text, pass] : {std::pair<const char*, int32_t>{"KEY_B  KEY_A", 8}, {"", 1}, {"KEY_A KEY_B", 8}})
    {
        StoredVariant& variant = info.variants.emplace_back();
        variant.keywords = text;
        variant.passType = pass;
    }
    StoredObject stored(old, "ShaderVariantCollection");
    ShaderVariantCollection* collection = Make<ShaderVariantCollection>();
    stored.Read([&](TypeTreeMatchingReader& reader) { collection->TransferMatchingRead(reader); });
    ASSERT_EQ(collection->GetShaderCount(), 1);
    const auto& variants = collection->GetShaders().begin()->second.variants;
    ASSERT_EQ(variants.size(), 2u);
    EXPECT_EQ(variants[0].passType, 1);
    EXPECT_EQ(variants[1].keywords, Bits({"KEY_A", "KEY_B"}));
    // Reading a list does not count as warming it up.
    EXPECT_FALSE(collection->IsWarmedUp());

    // The other direction: the collection is written and then read into the plain structures,
    // which shows the stored text itself rather than keyword bits.
    StoredObject written(*collection, "ShaderVariantCollection");
    StoredCollection seen;
    written.ReadInto(seen, 0, "ShaderVariantCollection");
    ASSERT_EQ(seen.m_Shaders.size(), 1u);
    EXPECT_EQ(seen.m_Shaders[0].first.GetInstanceID(), shader->GetInstanceID());
    ASSERT_EQ(seen.m_Shaders[0].second.variants.size(), 2u);
    // The text comes out with a single blank between the names, whatever the spacing it was read
    // with.
    EXPECT_EQ(seen.m_Shaders[0].second.variants[1].keywords, CoreString("KEY_A KEY_B"));
}
} // namespace
