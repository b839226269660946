// The field commands of script objects' JSON (JsonFieldCommands: the tables of
// transfer kinds 9, read, and 8, write) over arbitrary text, without a
// scripting runtime. The commands of one class layout are compiled here as the
// field walk compiles them (offsets counting the object header, a nested
// object's command followed by its own), from the functions the table
// builders set; native storage of the layout's size stands for the managed
// object, and the one runtime query the builders make (a class's name) is
// answered from the layout's own class records. The layout: a field of every
// type the tables move in place, a struct inline with a struct inside, and a
// class object (made beforehand, so no runtime object is made) holding a
// struct of its own. Strings, arrays, wrappers and references make managed
// objects and are the scripting suites'.
// The input is the text (up to its first zero byte). Properties: no access
// outside the storage (ASan), refused text leaves an error, and what the
// writer renders of the object read parses and reads back into an object that
// renders the same, compact and pretty (the double within the one unit in the
// last place the reader's number conversion may lose, JSONRead.cpp).

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Rect.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Mono/Json/JsonFieldCommands.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Serialization/Json/JSONRead.h"
#include "Runtime/Serialization/Json/JSONWrite.h"
#include "Runtime/Serialization/Json/JsonSerialization.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"
#include "fuzz/FuzzSupport.h"

namespace
{
// A class of the layout; its address is the class handle the commands carry.
struct LayoutClass
{
    const char* name;
};

// The types the tables serve in place, by the serializer's class names, with
// the bytes of one value.
struct ValueType
{
    LayoutClass klass;
    int32_t size;
    TransferMetaFlags metaFlags;
};

ValueType g_ValueTypes[] = {
    {{"Int32"}, 4, 0},
    {{"Boolean"}, 1, kMetaTreatIntegerAsBoolean},
    {{"Single"}, 4, 0},
    {{"Vector3"}, sizeof(Vector3f), 0},
    {{"Vector2"}, sizeof(Vector2f), 0},
    {{"Quaternion"}, sizeof(Quaternionf), 0},
    {{"Color"}, sizeof(ColorRGBAf), 0},
    {{"Bounds"}, sizeof(AABB), 0},
    {{"Byte"}, 1, 0},
    {{"Int16"}, 2, 0},
    {{"Int64"}, 8, 0},
    {{"Char"}, 2, 0},
    {{"Vector4"}, sizeof(Vector4f), 0},
    {{"Rect"}, sizeof(Rectf), 0},
    {{"Matrix4x4"}, sizeof(Matrix4x4f), 0},
    {{"Color32"}, sizeof(ColorRGBA32), 0},
    {{"LayerMask"}, sizeof(BitField), 0},
    {{"PropertyName"}, 4, 0},
    {{"SByte"}, 1, 0},
    {{"UInt16"}, 2, 0},
    {{"UInt32"}, 4, 0},
    {{"UInt64"}, 8, 0},
    {{"Double"}, 8, 0},
};

LayoutClass g_Deep{"Deep"};
LayoutClass g_Inner{"Inner"};
LayoutClass g_Child{"Child"};

MonoClass* Handle(const LayoutClass& klass)
{
    return reinterpret_cast<MonoClass*>(const_cast<LayoutClass*>(&klass));
}

const char* ClassName(MonoClass* klass)
{
    return klass != nullptr ? reinterpret_cast<const LayoutClass*>(klass)->name : nullptr;
}

ValueType& Value(const char* name)
{
    for (ValueType& type : g_ValueTypes)
        if (std::strcmp(type.klass.name, name) == 0)
            return type;
    FuzzFail(__FILE__, __LINE__, name);
}

const int32_t kHeader = static_cast<int32_t>(kMonoObjectHeaderSize);

// The command lists of one kind for the layout, and where the child object's
// slot lies in the root.
class Layout
{
public:
    explicit Layout(const ScriptFieldConverterTable& table) : m_Table(table) {}

    int32_t rootSize = 0;
    int32_t childSize = 0;
    int32_t childSlot = 0;
    int32_t doubleOffset = -1;
    ScriptTransferCommandList commands{kMemDynamicArray};

    void Build()
    {
        int32_t offset = kHeader;
        for (const ValueType& type : g_ValueTypes)
        {
            const int32_t at = AddValue(commands, offset, FieldName(type.klass.name), type);
            if (std::strcmp(type.klass.name, "Double") == 0)
                doubleOffset = at;
        }
        AddInner(commands, offset, "inner");
        // The child: a class object behind a pointer slot.
        Align(offset, 8);
        childSlot = offset;
        const size_t owner = AddNested(commands, offset, "child", g_Child, false);
        int32_t inChild = kHeader;
        AddValue(commands, inChild, "id", Value("Int64"));
        AddValue(commands, inChild, "tint", Value("Color"));
        AddInner(commands, inChild, "inner");
        CloseNested(commands, owner);
        childSize = inChild;
        rootSize = offset;
    }

private:
    const ScriptFieldConverterTable& m_Table;
    // Stable addresses: the commands keep the names.
    std::deque<std::string> m_Names;

    const char* FieldName(const char* className)
    {
        std::string name = "m_";
        name += className;
        m_Names.push_back(name);
        return m_Names.back().c_str();
    }

    static void Align(int32_t& offset, int32_t alignment) { offset = (offset + alignment - 1) / alignment * alignment; }

    // Returns the field's offset.
    int32_t AddValue(ScriptTransferCommandList& list, int32_t& offset, const char* name, const ValueType& type)
    {
        const ScriptFieldConverter* converter = nullptr;
        for (const ScriptFieldConverter& entry : m_Table.entries)
            converter = entry.klass == Handle(type.klass) ? &entry : converter;
        FUZZ_CHECK(converter != nullptr && converter->single != nullptr);
        Align(offset, type.size >= 8 ? 8 : type.size >= 4 ? 4 : type.size);
        ScriptTransferCommand& command = list.emplace_back();
        command.function = converter->single;
        command.data.name = name;
        command.data.typeName = type.klass.name;
        command.data.fieldClass = Handle(type.klass);
        command.data.offset = offset;
        command.data.metaFlags = converter->metaFlags;
        command.data.isValueType = true;
        offset += type.size;
        return command.data.offset;
    }

    // A nested object's command; its own commands follow until CloseNested.
    size_t AddNested(ScriptTransferCommandList& list, int32_t& offset, const char* name, const LayoutClass& klass,
                     bool isValueType)
    {
        ScriptTransferCommand& command = list.emplace_back();
        command.function = m_Table.nestedObject.single;
        command.data.name = name;
        command.data.typeName = klass.name;
        command.data.fieldClass = Handle(klass);
        command.data.offset = offset;
        command.data.isValueType = isValueType;
        if (!isValueType)
            offset += static_cast<int32_t>(sizeof(void*));
        return list.size() - 1;
    }

    static void CloseNested(ScriptTransferCommandList& list, size_t owner)
    {
        list[owner].data.nestedCommandCount = static_cast<uint32_t>(list.size() - owner - 1);
    }

    // The struct Inner inline: two values and the struct Deep inline.
    void AddInner(ScriptTransferCommandList& list, int32_t& offset, const char* name)
    {
        Align(offset, 8);
        const size_t owner = AddNested(list, offset, name, g_Inner, true);
        int32_t inner = kHeader;
        AddValue(list, inner, "count", Value("Int32"));
        AddValue(list, inner, "scale", Value("Single"));
        Align(inner, 8);
        const size_t deepOwner = AddNested(list, inner, "deep", g_Deep, true);
        const int32_t deepStart = inner;
        int32_t deep = kHeader;
        AddValue(list, deep, "point", Value("Vector3"));
        AddValue(list, deep, "flag", Value("Boolean"));
        CloseNested(list, deepOwner);
        inner = deepStart + (deep - kHeader);
        CloseNested(list, owner);
        offset += inner - kHeader;
    }
};

ScriptFieldConverterTable NewTable()
{
    ScriptFieldConverterTable table;
    for (ValueType& type : g_ValueTypes)
    {
        ScriptFieldConverter& converter = table.entries.emplace_back();
        converter.klass = Handle(type.klass);
        converter.metaFlags = type.metaFlags;
    }
    return table;
}

ScriptFieldConverterTable* g_ReadTable = nullptr;
ScriptFieldConverterTable* g_WriteTable = nullptr;
Layout* g_Read = nullptr;
Layout* g_Write = nullptr;

void Initialize()
{
    FuzzInitialize();
    g_MonoFunctions.mono_class_get_name = &ClassName;
    g_ReadTable = new ScriptFieldConverterTable(NewTable());
    g_WriteTable = new ScriptFieldConverterTable(NewTable());
    FUZZ_CHECK(BuildJsonReadCommandTable(kScriptTransferJsonRead, *g_ReadTable));
    FUZZ_CHECK(BuildJsonWriteCommandTable(kScriptTransferJsonWrite, *g_WriteTable));
    g_Read = new Layout(*g_ReadTable);
    g_Write = new Layout(*g_WriteTable);
    g_Read->Build();
    g_Write->Build();
    FUZZ_CHECK(g_Read->commands.size() == g_Write->commands.size() && g_Read->rootSize == g_Write->rootSize &&
               g_Read->doubleOffset >= 0);
}

// The storage of one root object and its child, exactly their sizes.
struct Instance
{
    std::vector<char> root = std::vector<char>(size_t(g_Read->rootSize));
    std::vector<char> child = std::vector<char>(size_t(g_Read->childSize));
    Instance()
    {
        char* childObject = child.data();
        std::memcpy(root.data() + g_Read->childSlot, &childObject, sizeof(childObject));
    }
    ScriptTransferTarget Target()
    {
        ScriptTransferTarget target;
        target.pointer = root.data();
        target.klass = nullptr;
        return target;
    }
};

// Reads `text` into `instance`; false when it is refused.
bool Read(CoreString& text, Instance& instance)
{
    CoreString error;
    JSONRead* reader = JsonSerialization::ParseObject(kNoTransferFlags, text.MutableData(), true, error);
    if (reader == nullptr)
    {
        FUZZ_CHECK(error.size() != 0);
        return false;
    }
    RunScriptTransferCommands(g_Read->commands.data(), g_Read->commands.size(), reader, reader->GetFlags(),
                              instance.Target());
    JsonSerialization::ReleaseReader(reader);
    return true;
}

// The reader's fast number conversion may read a double back one unit in the
// last place off (JSONRead.cpp): within that, `read` takes `original`'s.
void AcceptDoubleWithinOneUnit(const Instance& original, Instance& read)
{
    int64_t a = 0, b = 0;
    std::memcpy(&a, original.root.data() + g_Read->doubleOffset, sizeof(a));
    std::memcpy(&b, read.root.data() + g_Read->doubleOffset, sizeof(b));
    if (a != b && (a < b ? b - a : a - b) == 1)
        std::memcpy(read.root.data() + g_Read->doubleOffset, &a, sizeof(a));
}

std::string Render(Instance& instance, bool pretty)
{
    JSONWrite writer(kTransferSkipOwnerReference);
    RunScriptTransferCommands(g_Write->commands.data(), g_Write->commands.size(), &writer, writer.GetFlags(),
                              instance.Target());
    CoreString text;
    writer.OutputToString(text, pretty);
    return std::string(text.c_str(), text.size());
}
} // namespace

FUZZ_INITIALIZER(Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CoreString text(reinterpret_cast<const char*>(data), CoreString::size_type(size));
    text.Resize(CoreString::size_type(std::strlen(text.c_str())));
    Instance first;
    if (!Read(text, first))
        return 0;
    const std::string rendered = Render(first, false);

    CoreString again(rendered.c_str());
    Instance second;
    FUZZ_CHECK(Read(again, second));
    AcceptDoubleWithinOneUnit(first, second);
    FUZZ_CHECK(Render(second, false) == rendered);

    CoreString pretty(Render(first, true).c_str());
    Instance third;
    FUZZ_CHECK(Read(pretty, third));
    AcceptDoubleWithinOneUnit(first, third);
    FUZZ_CHECK(Render(third, false) == rendered);
    return 0;
}
