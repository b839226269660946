// The speech layer's string vector and its iterator under any sequence of
// operations with any indices, over the stand-in runtime's strings (its
// source is linked into the target). Each step is one byte picking the
// operation, one byte the index (cut to a small range around the size) and
// one byte the string from a fixed pool.
// Properties: every result and the contents match a plain vector of texts
// with the same bounds (E_BOUNDS for GetAt and SetAt at or past the size and
// InsertAt past it, E_FAIL for RemoveAt past the end and RemoveAtEnd on an
// empty vector, GetMany E_BOUNDS only from past the size); every string
// handed out is a new one; when the vector and iterator go, the runtime
// holds no string at all.

#include <string>
#include <vector>

#include "Kits/WinRT/WinRTStandIn.h"
#include "Runtime/VR/Speech/HStringVector.h"
#include "Runtime/VR/Speech/WinRTAccess.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"
#include "tests/Support/LinkedWinRTStandIn.h"

namespace
{
const char16_t* const kPool[] = {u"", u"a", u"hello", u"Hello", u"computer lights on", u"\u00e9t\u00e9"};

// The text of a string handed out, which is then deleted.
std::u16string Take(HSTRING item)
{
    uint32_t length = 0;
    const char16_t* text = WindowsGetStringRawBuffer(item, &length);
    std::u16string result(text, length);
    WindowsDeleteString(item);
    return result;
}

void CheckContents(HStringVector* vector, const std::vector<std::u16string>& model)
{
    uint32_t size = 0;
    FUZZ_CHECK(vector->get_Size(&size) == S_OK && size == model.size());
    for (uint32_t i = 0; i < size; ++i)
    {
        HSTRING item = nullptr;
        FUZZ_CHECK(vector->GetAt(i, &item) == S_OK);
        FUZZ_CHECK(Take(item) == model[i]);
    }
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BindLinkedWinRTStandIn();
    const uint64_t liveBefore = winrtStandIn_LiveStrings();
    FuzzInput input(data, size);
    HStringVector* vector = HStringVector::Create();
    IIteratorOfString* iterator = nullptr;
    uint32_t iteratorIndex = 0;
    std::vector<std::u16string> model;
    for (int step = 0; step < 256 && !input.Empty(); ++step)
    {
        const uint8_t op = input.Take<uint8_t>() % 16;
        const uint32_t modelSize = static_cast<uint32_t>(model.size());
        const uint8_t rawIndex = input.Take<uint8_t>();
        // Mostly near the size, sometimes anywhere.
        const uint32_t index = rawIndex >= 0xF0 ? 0xFFFFFFF0u + (rawIndex & 0xF) : rawIndex % (modelSize + 3);
        const char16_t* text = kPool[input.Take<uint8_t>() % (sizeof(kPool) / sizeof(kPool[0]))];
        HStringReference value(text);
        switch (op)
        {
        case 0:
        {
            HSTRING item = nullptr;
            const HRESULT result = vector->GetAt(index, &item);
            FUZZ_CHECK(result == (index < modelSize ? S_OK : E_BOUNDS));
            if (result == S_OK)
                FUZZ_CHECK(Take(item) == model[index]);
            else
                FUZZ_CHECK(item == nullptr);
            break;
        }
        case 1:
            FUZZ_CHECK(vector->SetAt(index, value.Get()) == (index < modelSize ? S_OK : E_BOUNDS));
            if (index < modelSize)
                model[index] = text;
            break;
        case 2:
            FUZZ_CHECK(vector->InsertAt(index, value.Get()) == (index <= modelSize ? S_OK : E_BOUNDS));
            if (index <= modelSize)
                model.insert(model.begin() + index, text);
            break;
        case 3:
            FUZZ_CHECK(vector->RemoveAt(index) == (index < modelSize ? S_OK : E_FAIL));
            if (index < modelSize)
                model.erase(model.begin() + index);
            break;
        case 4:
        case 5:
            FUZZ_CHECK(vector->Append(value.Get()) == S_OK);
            model.push_back(text);
            break;
        case 6:
            FUZZ_CHECK(vector->RemoveAtEnd() == (modelSize != 0 ? S_OK : E_FAIL));
            if (modelSize != 0)
                model.pop_back();
            break;
        case 7:
            FUZZ_CHECK(vector->Clear() == S_OK);
            model.clear();
            break;
        case 8:
        {
            const uint32_t capacity = input.Take<uint8_t>() % 8;
            HSTRING items[8];
            uint32_t actual = 99;
            const HRESULT result = vector->GetMany(index, capacity, items, &actual);
            FUZZ_CHECK(result == (index <= modelSize ? S_OK : E_BOUNDS));
            const uint32_t expected = index <= modelSize ? std::min(capacity, modelSize - index) : 0;
            FUZZ_CHECK(actual == expected);
            for (uint32_t i = 0; i < capacity; ++i)
            {
                if (i < actual)
                    FUZZ_CHECK(Take(items[i]) == model[index + i]);
                else
                    FUZZ_CHECK(items[i] == nullptr);
            }
            break;
        }
        case 9:
        {
            const uint32_t count = index % 4;
            HSTRING items[4] = {value.Get(), value.Get(), value.Get(), value.Get()};
            FUZZ_CHECK(vector->ReplaceAll(count, items) == S_OK);
            model.assign(count, text);
            break;
        }
        case 10:
        {
            uint32_t found = 0;
            bool present = false;
            FUZZ_CHECK(vector->IndexOf(value.Get(), &found, &present) == S_OK);
            size_t expected = 0;
            while (expected < model.size() && model[expected] != text)
                ++expected;
            FUZZ_CHECK(present == (expected < model.size()));
            if (present)
                FUZZ_CHECK(found == expected);
            break;
        }
        case 11:
            if (iterator != nullptr)
                iterator->Release();
            FUZZ_CHECK(vector->First(&iterator) == S_OK);
            iteratorIndex = 0;
            break;
        case 12:
            if (iterator != nullptr)
            {
                bool has = true;
                FUZZ_CHECK(iterator->MoveNext(&has) == S_OK);
                if (iteratorIndex < modelSize)
                    ++iteratorIndex;
                FUZZ_CHECK(has == (iteratorIndex < modelSize));
            }
            break;
        case 13:
            if (iterator != nullptr)
            {
                HSTRING current = nullptr;
                const HRESULT result = iterator->get_Current(&current);
                FUZZ_CHECK(result == (iteratorIndex < modelSize ? S_OK : E_BOUNDS));
                if (result == S_OK)
                    FUZZ_CHECK(Take(current) == model[iteratorIndex]);
                bool has = false;
                FUZZ_CHECK(iterator->get_HasCurrent(&has) == S_OK && has == (iteratorIndex < modelSize));
            }
            break;
        case 14:
            // The vector's last other reference goes; the iterator keeps it.
            if (iterator != nullptr && vector != nullptr)
            {
                vector->Release();
                vector = nullptr;
                IIteratorOfString* kept = iterator;
                iterator = nullptr;
                HSTRING items[2];
                uint32_t actual = 0;
                FUZZ_CHECK(kept->GetMany(2, items, &actual) == (iteratorIndex <= modelSize ? S_OK : E_BOUNDS));
                for (uint32_t i = 0; i < actual; ++i)
                    FUZZ_CHECK(Take(items[i]) == model[iteratorIndex + i]);
                kept->Release();
                vector = HStringVector::Create();
                model.clear();
            }
            break;
        default:
            CheckContents(vector, model);
            break;
        }
        // Live strings: the elements only (nothing handed out is kept).
        uint32_t nonEmpty = 0;
        for (const std::u16string& item : model)
            nonEmpty += item.empty() ? 0 : 1;
        FUZZ_CHECK(winrtStandIn_LiveStrings() == liveBefore + nonEmpty);
    }
    CheckContents(vector, model);
    if (iterator != nullptr)
        iterator->Release();
    vector->Release();
    FUZZ_CHECK(winrtStandIn_LiveStrings() == liveBefore);
    return 0;
}

// The seeds: each operation over a short vector, and the cases of the
// vector's bounds (GetMany from the size and past it, SetAt at the size,
// InsertAt past it, RemoveAt past the end).
namespace
{
void SeedSpeechStringVector(const std::filesystem::path& folder)
{
    // Three appends, then one of every operation.
    std::vector<uint8_t> every = {4, 0, 1, 4, 0, 2, 4, 0, 4};
    for (uint8_t op = 0; op < 16; ++op)
        every.insert(every.end(), {op, 1, 3});
    FuzzSeed(folder, "speech_string_vector", "every-operation", every);
    const std::vector<uint8_t> bounds = {4, 0, 1, 4, 0, 2, 8, 2, 1, 2, 8, 3, 1, 2, 1, 2, 3, 2, 1, 2, 1,
                                         4, 0, 2, 3, 3, 1, 0, 2, 1, 0, 0xF5, 1};
    FuzzSeed(folder, "speech_string_vector", "bounds", bounds);
    const std::vector<uint8_t> iterator = {4, 0, 1, 4, 0, 2, 11, 0, 0, 13, 0, 0, 12, 0, 0, 13, 0, 0,
                                           12, 0, 0, 12, 0, 0, 13, 0, 0, 11, 0, 0, 14, 0, 0};
    FuzzSeed(folder, "speech_string_vector", "iterator", iterator);
}
} // namespace
FUZZ_SEEDS(SeedSpeechStringVector)
