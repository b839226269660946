#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/VR/Speech/HStringVector.h"
#include "tests/Runtime/VR/Speech/StandInRuntime.h"

namespace
{
class HStringVectorTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Controls = BindLayer(StandInFolder());
        ASSERT_NE(m_Controls.liveStrings, nullptr);
        m_Vector = HStringVector::Create();
        ASSERT_NE(m_Vector, nullptr);
    }
    // The vector is released first because its elements count as live strings until then. A case
    // that gives up the fixture's reference itself must set m_Vector to null.
    void TearDown() override
    {
        if (m_Vector != nullptr)
            m_Vector->Release();
        // Every element was deleted exactly once.
        EXPECT_EQ(m_Controls.liveStrings(), 0u);
        EXPECT_EQ(m_Controls.createdStrings(), m_Controls.deletedStrings());
        // Repeated here so that a case that ends early cannot leave allocation failing for the
        // next one.
        win32::SetCoTaskMemAllocFailure(false);
        ForgetWinRTFunctionsForTests();
    }

    // Each reference lives for one pass of the loop only, so the vector has to keep its own copy
    // of the string.
    void Fill(std::initializer_list<const char16_t*> texts)
    {
        for (const char16_t* text : texts)
        {
            HStringReference reference(text);
            ASSERT_EQ(m_Vector->Append(reference.Get()), S_OK);
        }
    }

    // A failed read gives a marker text, which a comparison can tell apart from an empty string.
    std::u16string At(uint32_t index)
    {
        HSTRING item = nullptr;
        if (m_Vector->GetAt(index, &item) != S_OK)
            return u"<none>";
        return Take(item);
    }

    // Takes over the string: the characters are copied before the delete, because the buffer
    // belongs to the string. Using the length keeps the copy independent of a terminator.
    static std::u16string Take(HSTRING item)
    {
        uint32_t length = 0;
        const char16_t* text = WindowsGetStringRawBuffer(item, &length);
        std::u16string result(text, length);
        WindowsDeleteString(item);
        return result;
    }

    std::vector<std::u16string> All()
    {
        std::vector<std::u16string> items;
        uint32_t size = 0;
        m_Vector->get_Size(&size);
        for (uint32_t i = 0; i < size; ++i)
            items.push_back(At(i));
        return items;
    }

    StandInControls m_Controls;
    HStringVector* m_Vector = nullptr;
};

TEST_F(HStringVectorTest, OperationsKeepDuplicatesAndCheckIndices)
{
    typedef std::vector<std::u16string> Items;
    HStringReference x(u"x");
    // Each row runs one operation on a fresh a, b, c and gives the result and the contents
    // afterwards. Index 3 equals the size: SetAt refuses it, whereas InsertAt accepts it as an
    // append and refuses only 4. RemoveAt outside the range answers E_FAIL, not E_BOUNDS.
    const struct
    {
        const char* name;
        HRESULT (*run)(HStringVector* vector, HSTRING value);
        HRESULT expected;
        Items after;
    } cases[] = {
        {"SetAt in range", [](HStringVector* v, HSTRING s) { return v->SetAt(1, s); }, S_OK, {u"a", u"x", u"c"}},
        {"SetAt at the size", [](HStringVector* v, HSTRING s) { return v->SetAt(3, s); }, E_BOUNDS,
         {u"a", u"b", u"c"}},
        {"InsertAt front", [](HStringVector* v, HSTRING s) { return v->InsertAt(0, s); }, S_OK,
         {u"x", u"a", u"b", u"c"}},
        {"InsertAt at the size", [](HStringVector* v, HSTRING s) { return v->InsertAt(3, s); }, S_OK,
         {u"a", u"b", u"c", u"x"}},
        {"InsertAt past the size", [](HStringVector* v, HSTRING s) { return v->InsertAt(4, s); }, E_BOUNDS,
         {u"a", u"b", u"c"}},
        {"RemoveAt middle", [](HStringVector* v, HSTRING) { return v->RemoveAt(1); }, S_OK, {u"a", u"c"}},
        {"RemoveAt past the end", [](HStringVector* v, HSTRING) { return v->RemoveAt(3); }, E_FAIL,
         {u"a", u"b", u"c"}},
        {"RemoveAtEnd", [](HStringVector* v, HSTRING) { return v->RemoveAtEnd(); }, S_OK, {u"a", u"b"}},
        {"Clear", [](HStringVector* v, HSTRING) { return v->Clear(); }, S_OK, {}},
        {"ReplaceAll", [](HStringVector* v, HSTRING s)
         {
             // The same handle is passed twice, so each element needs a copy of its own; the
             // counts in TearDown would reveal a shared one.
             HSTRING items[] = {s, s};
             return v->ReplaceAll(2, items);
         },
         S_OK, {u"x", u"x"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Vector->Clear();
        Fill({u"a", u"b", u"c"});
        EXPECT_EQ(c.run(m_Vector, x.Get()), c.expected);
        EXPECT_EQ(All(), c.after);
    }
    m_Vector->Clear();
    // Removing from an empty vector is an error, and a failed GetAt must leave a null string.
    EXPECT_EQ(m_Vector->RemoveAtEnd(), E_FAIL);
    HSTRING item = nullptr;
    EXPECT_EQ(m_Vector->GetAt(0, &item), E_BOUNDS);
    EXPECT_EQ(item, nullptr);
}

TEST_F(HStringVectorTest, GetManyFromTheSizeGivesNothingAndPastItFails)
{
    Fill({u"a", u"b", u"c"});
    // A start equal to the size succeeds with no items, and one past it fails. Start 1 with room
    // for 5 gives b and c, and the three slots left over must be null.
    const struct
    {
        uint32_t start;
        uint32_t capacity;
        HRESULT expected;
        std::vector<std::u16string> items;
    } cases[] = {
        {0, 2, S_OK, {u"a", u"b"}}, {1, 5, S_OK, {u"b", u"c"}}, {3, 2, S_OK, {}},
        {4, 2, E_BOUNDS, {}},       {0, 0, S_OK, {}},
    };
    for (const auto& c : cases)
    {
        HSTRING items[5];
        // Fills the slots with a non-null value, so the null checks below prove that GetMany
        // clears the unused ones, including after E_BOUNDS.
        for (HSTRING& slot : items)
            slot = reinterpret_cast<HSTRING>(&items);
        // No row expects 99, so the count has to be written even when the call fails.
        uint32_t actual = 99;
        EXPECT_EQ(m_Vector->GetMany(c.start, c.capacity, items, &actual), c.expected);
        EXPECT_EQ(actual, c.items.size());
        for (uint32_t i = 0; i < c.capacity; ++i)
        {
            if (i < actual)
                EXPECT_EQ(Take(items[i]), c.items[i]);
            else
                EXPECT_EQ(items[i], nullptr);
        }
    }
}

TEST_F(HStringVectorTest, GrowsByDoublingAndFindsByText)
{
    // Nothing is allocated before the first element. The capacity then goes 1, 2, 4, so the third
    // element leaves one place spare.
    EXPECT_EQ(m_Vector->Capacity(), 0u);
    Fill({u"a"});
    EXPECT_EQ(m_Vector->Capacity(), 1u);
    Fill({u"b"});
    EXPECT_EQ(m_Vector->Capacity(), 2u);
    Fill({u"c"});
    EXPECT_EQ(m_Vector->Capacity(), 4u);
    HStringReference b(u"b");
    // Shares its first letter with a stored string, so a match on the prefix alone would be
    // caught.
    HStringReference missing(u"bb");
    uint32_t index = 9;
    bool found = false;
    EXPECT_EQ(m_Vector->IndexOf(b.Get(), &index, &found), S_OK);
    EXPECT_TRUE(found);
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(m_Vector->IndexOf(missing.Get(), &index, &found), S_OK);
    EXPECT_FALSE(found);
}

TEST_F(HStringVectorTest, TheIteratorWalksAndKeepsItsVectorAlive)
{
    Fill({u"a", u"b"});
    IIteratorOfString* iterator = nullptr;
    ASSERT_EQ(m_Vector->First(&iterator), S_OK);
    // From here on only the iterator holds the vector. The pointer is cleared so that TearDown
    // does not release it again.
    m_Vector->Release();
    m_Vector = nullptr;
    std::u16string walked;
    bool has = false;
    ASSERT_EQ(iterator->get_HasCurrent(&has), S_OK);
    // MoveNext reports whether an element is current after the move: true on reaching b, false
    // after it.
    while (has)
    {
        HSTRING current = nullptr;
        ASSERT_EQ(iterator->get_Current(&current), S_OK);
        walked += Take(current);
        ASSERT_EQ(iterator->MoveNext(&has), S_OK);
    }
    EXPECT_EQ(walked, u"ab");
    HSTRING current = nullptr;
    // At the end, reading fails, but moving on and fetching many both succeed and give nothing.
    EXPECT_EQ(iterator->get_Current(&current), E_BOUNDS);
    EXPECT_EQ(iterator->MoveNext(&has), S_OK);
    EXPECT_FALSE(has);
    HSTRING items[2];
    uint32_t actual = 5;
    EXPECT_EQ(iterator->GetMany(2, items, &actual), S_OK);
    EXPECT_EQ(actual, 0u);
    // The last reference frees the vector with its strings.
    EXPECT_EQ(iterator->Release(), 0u);
}

TEST_F(HStringVectorTest, AnswersItsInterfacesWithOneIdentity)
{
    IUnknown* unknown = nullptr;
    IUnknown* agile = nullptr;
    void* inspectable = nullptr;
    // A non-null start value shows that a refused query sets its output to null.
    void* other = reinterpret_cast<void*>(1);
    ASSERT_EQ(m_Vector->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    ASSERT_EQ(m_Vector->QueryInterface(IID_IAgileObject, reinterpret_cast<void**>(&agile)), S_OK);
    ASSERT_EQ(m_Vector->QueryInterface(IID_IInspectable, &inspectable), S_OK);
    // COM recognises an object by its IUnknown pointer, so queries for it must lead to one
    // address.
    EXPECT_EQ(unknown, agile);
    EXPECT_EQ(inspectable, static_cast<void*>(m_Vector->AsVector()));
    EXPECT_EQ(m_Vector->QueryInterface(IID_IStorageFile, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    // Three queries succeeded and each added a reference. The third is returned through m_Vector,
    // because the inspectable pointer is untyped.
    unknown->Release();
    agile->Release();
    m_Vector->Release();

    uint32_t count = 0;
    IID* iids = nullptr;
    ASSERT_EQ(m_Vector->GetIids(&count, &iids), S_OK);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(iids[0], IID_IVectorOfString);
    EXPECT_EQ(iids[1], IID_IVectorViewOfString);
    EXPECT_EQ(iids[2], IID_IIterableOfString);
    // The array is allocated for the caller, who has to free it.
    win32::CoTaskMemFree(iids);
    win32::SetCoTaskMemAllocFailure(true);
    // Both outputs hold old values, a non-null pointer and a count of 3, and the failed call must
    // reset both.
    iids = reinterpret_cast<IID*>(&count);
    EXPECT_EQ(m_Vector->GetIids(&count, &iids), E_OUTOFMEMORY);
    EXPECT_EQ(iids, nullptr);
    EXPECT_EQ(count, 0u);
    win32::SetCoTaskMemAllocFailure(false);

    HSTRING name = reinterpret_cast<HSTRING>(&count);
    EXPECT_EQ(m_Vector->GetRuntimeClassName(&name), E_NOTIMPL);
    EXPECT_EQ(name, nullptr);
    // Starts at a different level so that the expected BaseTrust must have been written by the
    // call.
    TrustLevel level = FullTrust;
    EXPECT_EQ(m_Vector->GetTrustLevel(&level), S_OK);
    EXPECT_EQ(level, BaseTrust);
    EXPECT_EQ(m_Vector->GetLabel(), kMemSpeech);
}

// An engine object that reports its destruction.
class Probe final : public EngineComObject<Probe, IIterableOfString>
{
public:
    static const IID kIids[];
    static const uint32_t kIidCount;
    explicit Probe(int* destroyed) : m_Destroyed(destroyed) {}
    // Counts in an int outside the object, which can still be read after the object is gone.
    ~Probe() { ++*m_Destroyed; }
    void* FindInterface(const IID&) { return nullptr; }
    HRESULT First(IIteratorOfString**) override { return E_NOTIMPL; }

private:
    int* m_Destroyed;
};
const IID Probe::kIids[] = {IID_IIterableOfString};
// Has to match the length of the array above.
const uint32_t Probe::kIidCount = 1;

TEST(EngineComObject, ReleaseAtZeroDestroysUnderItsLabel)
{
    int destroyed = 0;
    Probe* probe = NewEngineComObject<Probe>(kMemThread, &destroyed);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->GetLabel(), kMemThread);
    // Creation gives the first reference, so the count goes 1, 2, 1, 0, and the destructor may run
    // only at the last step.
    EXPECT_EQ(probe->AddRef(), 2u);
    EXPECT_EQ(probe->Release(), 1u);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(probe->Release(), 0u);
    EXPECT_EQ(destroyed, 1);
}
} // namespace
