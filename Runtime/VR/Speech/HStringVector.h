#pragma once

// The string collection the engine hands to the runtime (the keyword lists
// of phrase recognizers): a vector of owned string handles with its view,
// iterable and iterator faces, made under the "Speech" label.
//
// Every string handed in is duplicated, and every element is deleted
// exactly once: by removal, by being overwritten, by Clear or when the
// vector goes. Indices come from the runtime's side and are checked: GetAt,
// SetAt (at or past the size) and InsertAt (past the size) give E_BOUNDS,
// RemoveAt past the end and RemoveAtEnd on an empty vector E_FAIL, GetMany
// from past the size E_BOUNDS (from the size itself, zero items). An
// iterator holds a counted reference on its vector.
//
// Threading: counts on any thread; the contents on one thread at a time.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/VR/Speech/EngineComObject.h"

class HStringVector final
    : public EngineComObject<HStringVector, IVectorOfString, IVectorViewOfString, IIterableOfString>
{
public:
    static const IID kIids[];
    static const uint32_t kIidCount;

    // A new empty vector under the "Speech" label with one reference, or
    // null when memory runs out.
    static HStringVector* Create();

    HStringVector();
    ~HStringVector();
    void* FindInterface(const IID& iid);

    // Shared by the vector and its view.
    HRESULT GetAt(uint32_t index, HSTRING* item) override;
    HRESULT get_Size(uint32_t* size) override;
    HRESULT IndexOf(HSTRING value, uint32_t* index, bool* found) override;
    HRESULT GetMany(uint32_t start, uint32_t capacity, HSTRING* items, uint32_t* actual) override;

    HRESULT GetView(IVectorViewOfString** view) override;
    HRESULT SetAt(uint32_t index, HSTRING item) override;
    HRESULT InsertAt(uint32_t index, HSTRING item) override;
    HRESULT RemoveAt(uint32_t index) override;
    HRESULT Append(HSTRING item) override;
    HRESULT RemoveAtEnd() override;
    HRESULT Clear() override;
    HRESULT ReplaceAll(uint32_t count, HSTRING* items) override;

    HRESULT First(IIteratorOfString** first) override;

    IVectorOfString* AsVector() { return this; }
    uint32_t Capacity() const { return static_cast<uint32_t>(m_Items.capacity()); }

private:
    // Grows the array to `capacity` handles when it holds fewer.
    bool Reserve(uint32_t capacity);

    dynamic_array<HSTRING> m_Items;
};

class HStringIterator final : public EngineComObject<HStringIterator, IIteratorOfString>
{
public:
    static const IID kIids[];
    static const uint32_t kIidCount;

    explicit HStringIterator(HStringVector* vector);
    ~HStringIterator();
    void* FindInterface(const IID& iid);

    HRESULT get_Current(HSTRING* current) override;
    HRESULT get_HasCurrent(bool* hasCurrent) override;
    HRESULT MoveNext(bool* hasCurrent) override;
    // The vector's GetMany from the current index (the index stays).
    HRESULT GetMany(uint32_t capacity, HSTRING* items, uint32_t* actual) override;

private:
    HStringVector* m_Vector;
    uint32_t m_Index = 0;
};
