/*
 * Keeps an ordered list of string handles and offers it to COM callers as one object with a
 * vector, a view and an iterable face, plus a separate iterator object. Strings are copied by
 * Duplicate on the way in and on the way out, so neither side deletes the other's handle. The view
 * is the vector itself, and the iterator reads the live vector by index, so both see later changes
 * to the contents.
 */
#include "Runtime/VR/Speech/HStringVector.h"

#include <cstring>

#include "Runtime/VR/Speech/WinRTAccess.h"

namespace
{
// A duplicate of value for keeping; null stays null.
HRESULT Duplicate(HSTRING value, HSTRING* copy)
{
    *copy = nullptr;
    if (value == nullptr)
        return S_OK;
    return WindowsDuplicateString(value, copy);
}

// Compares by content, not by handle. The lengths settle unequal and empty strings first, so a
// null handle equals an empty string; the rest is a byte compare, for example 2 characters as 4
// bytes, which also covers embedded zeros.
bool SameText(HSTRING a, HSTRING b)
{
    uint32_t lengthA = 0;
    uint32_t lengthB = 0;
    const char16_t* textA = WindowsGetStringRawBuffer(a, &lengthA);
    const char16_t* textB = WindowsGetStringRawBuffer(b, &lengthB);
    if (lengthA != lengthB)
        return false;
    if (lengthA == 0)
        return true;
    if (textA == nullptr || textB == nullptr)
        return a == b;
    return std::memcmp(textA, textB, lengthA * sizeof(char16_t)) == 0;
}
} // namespace

const IID HStringVector::kIids[] = {IID_IVectorOfString, IID_IVectorViewOfString, IID_IIterableOfString};
const uint32_t HStringVector::kIidCount = 3;

HStringVector* HStringVector::Create()
{
    return NewEngineComObject<HStringVector>(kMemSpeech);
}

HStringVector::HStringVector() : m_Items(kMemSpeech) {}

HStringVector::~HStringVector()
{
    Clear();
}

void* HStringVector::FindInterface(const IID& iid)
{
    // IInspectable is reached through three bases, so one of them is picked for good to give the
    // object a single identity. The casts matter because each face has its own address and the
    // result is a plain void pointer.
    if (iid == IID_IVectorOfString || iid == IID_IInspectable)
        return static_cast<IVectorOfString*>(this);
    if (iid == IID_IVectorViewOfString)
        return static_cast<IVectorViewOfString*>(this);
    if (iid == IID_IIterableOfString)
        return static_cast<IIterableOfString*>(this);
    return nullptr;
}

bool HStringVector::Reserve(uint32_t capacity)
{
    if (capacity > m_Items.capacity())
        m_Items.reserve(capacity);
    return true;
}

HRESULT HStringVector::GetAt(uint32_t index, HSTRING* item)
{
    if (item == nullptr)
        return E_POINTER;
    *item = nullptr;
    if (index >= m_Items.size())
        return E_BOUNDS;
    // The caller gets a handle of its own and must delete it.
    return Duplicate(m_Items[index], item);
}

HRESULT HStringVector::get_Size(uint32_t* size)
{
    if (size == nullptr)
        return E_POINTER;
    *size = static_cast<uint32_t>(m_Items.size());
    return S_OK;
}

HRESULT HStringVector::GetView(IVectorViewOfString** view)
{
    if (view == nullptr)
        return E_POINTER;
    // The view is this same object, not a snapshot; the added reference belongs to the caller.
    AddRef();
    *view = this;
    return S_OK;
}

HRESULT HStringVector::IndexOf(HSTRING value, uint32_t* index, bool* found)
{
    if (index == nullptr || found == nullptr)
        return E_POINTER;
    *index = 0;
    *found = false;
    for (uint32_t i = 0; i < m_Items.size(); ++i)
    {
        if (SameText(m_Items[i], value))
        {
            *index = i;
            *found = true;
            // The lowest index wins among duplicates; no match is still S_OK, with found false.
            break;
        }
    }
    return S_OK;
}

HRESULT HStringVector::SetAt(uint32_t index, HSTRING item)
{
    if (index >= m_Items.size())
        return E_BOUNDS;
    HSTRING copy = nullptr;
    const HRESULT result = Duplicate(item, &copy);
    if (result < 0)
        return result;
    // The old handle goes only after the copy exists, so a failed copy leaves the element as it
    // was.
    WindowsDeleteString(m_Items[index]);
    m_Items[index] = copy;
    return S_OK;
}

HRESULT HStringVector::InsertAt(uint32_t index, HSTRING item)
{
    const uint32_t size = static_cast<uint32_t>(m_Items.size());
    if (index > size)
        return E_BOUNDS;
    HSTRING copy = nullptr;
    const HRESULT result = Duplicate(item, &copy);
    if (result < 0)
        return result;
    if (size == m_Items.capacity())
    {
        // A full array of 4 grows to 8; with capacity 0 doubling gives 0, so size + 1 makes room
        // for 1.
        const uint32_t doubled = static_cast<uint32_t>(m_Items.capacity()) * 2;
        Reserve(doubled > size + 1 ? doubled : size + 1);
    }
    m_Items.insert(m_Items.begin() + index, copy);
    return S_OK;
}

HRESULT HStringVector::RemoveAt(uint32_t index)
{
    if (index >= m_Items.size())
        return E_FAIL;
    WindowsDeleteString(m_Items[index]);
    m_Items.erase(m_Items.begin() + index);
    return S_OK;
}

HRESULT HStringVector::Append(HSTRING item)
{
    HSTRING copy = nullptr;
    const HRESULT result = Duplicate(item, &copy);
    if (result < 0)
        return result;
    if (m_Items.size() == m_Items.capacity())
    {
        const uint32_t doubled = static_cast<uint32_t>(m_Items.capacity()) * 2;
        Reserve(doubled > 1 ? doubled : 1);
    }
    m_Items.push_back(copy);
    return S_OK;
}

HRESULT HStringVector::RemoveAtEnd()
{
    if (m_Items.empty())
        return E_FAIL;
    WindowsDeleteString(m_Items.back());
    m_Items.pop_back();
    return S_OK;
}

HRESULT HStringVector::Clear()
{
    // The array holds bare handles, so they are deleted one by one before it is emptied.
    for (HSTRING item : m_Items)
        WindowsDeleteString(item);
    m_Items.clear_dealloc();
    return S_OK;
}

HRESULT HStringVector::GetMany(uint32_t start, uint32_t capacity, HSTRING* items, uint32_t* actual)
{
    if (actual == nullptr || (items == nullptr && capacity != 0))
        return E_POINTER;
    *actual = 0;
    for (uint32_t i = 0; i < capacity; ++i)
        items[i] = nullptr;
    const uint32_t size = static_cast<uint32_t>(m_Items.size());
    if (start > size)
        return E_BOUNDS;
    // start is at most size here, so the subtraction cannot wrap. With 5 items, start 3 and
    // capacity 4, count is 2 and the last two slots stay null.
    const uint32_t count = capacity < size - start ? capacity : size - start;
    for (uint32_t i = 0; i < count; ++i)
    {
        const HRESULT result = Duplicate(m_Items[start + i], &items[i]);
        if (result < 0)
        {
            // Nothing half-made is handed out.
            for (uint32_t j = 0; j < i; ++j)
            {
                WindowsDeleteString(items[j]);
                items[j] = nullptr;
            }
            return result;
        }
    }
    *actual = count;
    return S_OK;
}

HRESULT HStringVector::ReplaceAll(uint32_t count, HSTRING* items)
{
    if (items == nullptr && count != 0)
        return E_POINTER;
    // The old contents go first; if a later duplicate fails, the items appended before it stay in
    // the vector.
    Clear();
    Reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const HRESULT result = Append(items[i]);
        if (result < 0)
            return result;
    }
    return S_OK;
}

HRESULT HStringVector::First(IIteratorOfString** first)
{
    if (first == nullptr)
        return E_POINTER;
    HStringIterator* iterator = NewEngineComObject<HStringIterator>(GetLabel(), this);
    *first = iterator;
    return iterator != nullptr ? S_OK : E_OUTOFMEMORY;
}

const IID HStringIterator::kIids[] = {IID_IIteratorOfString};
const uint32_t HStringIterator::kIidCount = 1;

HStringIterator::HStringIterator(HStringVector* vector) : m_Vector(vector)
{
    // The reference keeps the vector alive as long as the iterator, even when the caller has
    // released the vector.
    m_Vector->AddRef();
}

HStringIterator::~HStringIterator()
{
    m_Vector->Release();
}

void* HStringIterator::FindInterface(const IID& iid)
{
    if (iid == IID_IIteratorOfString || iid == IID_IInspectable)
        return static_cast<IIteratorOfString*>(this);
    return nullptr;
}

HRESULT HStringIterator::get_Current(HSTRING* current)
{
    return m_Vector->GetAt(m_Index, current);
}

HRESULT HStringIterator::get_HasCurrent(bool* hasCurrent)
{
    if (hasCurrent == nullptr)
        return E_POINTER;
    uint32_t size = 0;
    m_Vector->get_Size(&size);
    *hasCurrent = m_Index < size;
    return S_OK;
}

HRESULT HStringIterator::MoveNext(bool* hasCurrent)
{
    if (hasCurrent == nullptr)
        return E_POINTER;
    uint32_t size = 0;
    m_Vector->get_Size(&size);
    *hasCurrent = false;
    // The index stops at the size: with 2 items the first call gives true at index 1, the second
    // false at index 2, and further calls stay there.
    if (m_Index < size)
    {
        ++m_Index;
        *hasCurrent = m_Index < size;
    }
    return S_OK;
}

HRESULT HStringIterator::GetMany(uint32_t capacity, HSTRING* items, uint32_t* actual)
{
    // If the vector has shrunk below m_Index, this gives E_BOUNDS.
    return m_Vector->GetMany(m_Index, capacity, items, actual);
}
