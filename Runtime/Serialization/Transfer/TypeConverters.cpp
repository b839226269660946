#include "Runtime/Serialization/Transfer/TypeConverters.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/Serialization/Transfer/TypeTreeMatchingReader.h"

namespace
{
struct ConverterEntry
{
    const char* storedType;
    const char* destinationType;
    TypeConverter converter;
};

// Sorted by (stored type, destination type), byte order.
typedef dynamic_array<ConverterEntry> ConverterTable;
ConverterTable* g_Converters = nullptr;

void CreateTypeConverterTable(void*)
{
    if (g_Converters == nullptr)
        g_Converters = ORVEX_NEW(ConverterTable, kMemSerialization, kMemSerialization);
}

void DestroyTypeConverterTable(void*)
{
    ORVEX_DELETE(g_Converters, kMemSerialization);
    g_Converters = nullptr;
}

StaticRegistration s_ConverterTableRegistration("TypeConverters", CreateTypeConverterTable, DestroyTypeConverterTable);

ConverterTable& GetConverterTable()
{
    CreateTypeConverterTable(nullptr);
    return *g_Converters;
}

int ComparePair(const ConverterEntry& entry, const char* storedType, const char* destinationType)
{
    const int result = std::strcmp(entry.storedType, storedType);
    return result != 0 ? result : std::strcmp(entry.destinationType, destinationType);
}

uint32_t LowerBound(const ConverterTable& table, const char* storedType, const char* destinationType)
{
    const ConverterEntry key = {storedType, destinationType, nullptr};
    const ConverterEntry* at =
        std::lower_bound(table.begin(), table.end(), key,
                         [](const ConverterEntry& entry, const ConverterEntry& wanted)
                         { return ComparePair(entry, wanted.storedType, wanted.destinationType) < 0; });
    return static_cast<uint32_t>(at - table.begin());
}

// The language's conversion: between integers the stored value widened by its
// own signedness, then cut to the destination's width (a narrowing keeps the
// low bits; a stored "bool" is its byte, unchanged); into and between
// floating-point types the nearest value.
template<class Stored, class Destination>
bool ConvertNumber(void* destination, TypeTreeMatchingReader& reader)
{
    Stored stored;
    reader.TransferBasicData(stored);
    const Destination value = static_cast<Destination>(stored);
    std::memcpy(destination, &value, sizeof(value));
    return true;
}

template<class Stored>
bool ConvertToBool(void* destination, TypeTreeMatchingReader& reader)
{
    Stored stored;
    reader.TransferBasicData(stored);
    const uint8_t value = stored != 0 ? 1 : 0;
    std::memcpy(destination, &value, sizeof(value));
    return true;
}

// Every integer destination of one stored integer type, and "bool".
template<class Stored>
void RegisterIntegerRow(const char* storedType, TypeConverter toBool)
{
    RegisterTypeConverter(storedType, "UInt64", ConvertNumber<Stored, uint64_t>);
    RegisterTypeConverter(storedType, "SInt64", ConvertNumber<Stored, int64_t>);
    RegisterTypeConverter(storedType, "int", ConvertNumber<Stored, int32_t>);
    RegisterTypeConverter(storedType, "unsigned int", ConvertNumber<Stored, uint32_t>);
    RegisterTypeConverter(storedType, "UInt16", ConvertNumber<Stored, uint16_t>);
    RegisterTypeConverter(storedType, "SInt16", ConvertNumber<Stored, int16_t>);
    RegisterTypeConverter(storedType, "UInt8", ConvertNumber<Stored, uint8_t>);
    RegisterTypeConverter(storedType, "SInt8", ConvertNumber<Stored, int8_t>);
    RegisterTypeConverter(storedType, "bool", toBool);
}
} // namespace

void RegisterTypeConverter(const char* storedType, const char* destinationType, TypeConverter converter)
{
    ConverterTable& table = GetConverterTable();
    const uint32_t at = LowerBound(table, storedType, destinationType);
    if (at < table.size() && ComparePair(table[at], storedType, destinationType) == 0)
    {
        table[at].converter = converter;
        return;
    }
    table.insert(table.begin() + at, ConverterEntry{storedType, destinationType, converter});
}

TypeConverter FindTypeConverter(const char* storedType, const char* destinationType)
{
    if (g_Converters == nullptr)
        return nullptr;
    const ConverterTable& table = *g_Converters;
    const uint32_t at = LowerBound(table, storedType, destinationType);
    if (at < table.size() && ComparePair(table[at], storedType, destinationType) == 0)
        return table[at].converter;
    return nullptr;
}

void ClearTypeConverters()
{
    if (g_Converters != nullptr)
        g_Converters->clear_dealloc();
}

uint32_t GetTypeConverterCount()
{
    return g_Converters != nullptr ? g_Converters->size() : 0;
}

void RegisterNumericTypeConverters()
{
    RegisterIntegerRow<uint64_t>("UInt64", ConvertToBool<uint64_t>);
    RegisterIntegerRow<int32_t>("int", ConvertToBool<int32_t>);
    RegisterIntegerRow<uint32_t>("unsigned int", ConvertToBool<uint32_t>);
    RegisterIntegerRow<uint16_t>("UInt16", ConvertToBool<uint16_t>);
    RegisterIntegerRow<int16_t>("SInt16", ConvertToBool<int16_t>);
    RegisterIntegerRow<uint8_t>("UInt8", ConvertToBool<uint8_t>);
    RegisterIntegerRow<int8_t>("SInt8", ConvertToBool<int8_t>);
    // A stored boolean is copied as its byte into the integers; into "bool"
    // any byte but 0 is true.
    RegisterIntegerRow<uint8_t>("bool", ConvertToBool<uint8_t>);
    RegisterTypeConverter("int", "float", ConvertNumber<int32_t, float>);
    RegisterTypeConverter("float", "double", ConvertNumber<float, double>);
    RegisterTypeConverter("double", "float", ConvertNumber<double, float>);
}
