#pragma once

// The objects the stream targets read (GameObject, Transform, TagManager,
// PreloadData) and
// the passes they run over them: native and swapped binary reads, the
// converting read, the native write, and a byte swap of native data led by
// the class's own type tree.

#include <vector>

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/TagManager.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/SerializedFile/TypeTree.h"
#include "Runtime/Serialization/Store/Loading/PreloadData.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "Runtime/Serialization/Transfer/TypeTreeBuilder.h"
#include "Runtime/Serialization/Transfer/TypeTreeMatchingReader.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace fuzzobjects
{
constexpr int kClassCount = 4;

inline void Initialize()
{
    FuzzInitialize();
    if (!InitializeObjectModel())
        FuzzFail(__FILE__, __LINE__, "the object model does not start");
}

// A fresh object of class `which` (0 GameObject, 1 Transform, 2 TagManager,
// 3 PreloadData).
inline Object* Make(int which)
{
    const RuntimeTypeRecord* type = which == 0   ? &GameObject::GetTypeStatic()
                                    : which == 1 ? &Transform::GetTypeStatic()
                                    : which == 2 ? &TagManager::GetTypeStatic()
                                                 : &PreloadData::GetTypeStatic();
    return Object::Produce(type, 0, kMemBaseObject, kObjectCreateRegisterLocked);
}

struct ObjectHolder
{
    explicit ObjectHolder(int which) : object(Make(which)) {}
    ~ObjectHolder() { DestroyAndFreeObject(object); }
    ObjectHolder(const ObjectHolder&) = delete;
    ObjectHolder& operator=(const ObjectHolder&) = delete;
    Object* object;
};

// A fresh object of class T, destroyed with the holder.
template<class T>
struct TypedObjectHolder
{
    TypedObjectHolder()
        : object(static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked)))
    {
    }
    ~TypedObjectHolder() { DestroyAndFreeObject(object); }
    TypedObjectHolder(const TypedObjectHolder&) = delete;
    TypedObjectHolder& operator=(const TypedObjectHolder&) = delete;
    T* object;
};

// The type tree of class T (made once at a target's start, kept for the run).
template<class T>
TypeTree* MakeClassTypeTree()
{
    TypedObjectHolder<T> layout;
    TypeTree* tree = ORVEX_NEW(TypeTree, kMemTypeTree, kMemTypeTree);
    GenerateTypeTreeForObject(*layout.object, *tree, 0);
    return tree;
}

inline dynamic_array<uint8_t> ToArray(const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> array(kMemTempAlloc);
    array.resize_uninitialized(uint32_t(bytes.size()));
    if (!bytes.empty())
        std::memcpy(array.data(), bytes.data(), bytes.size());
    return array;
}

inline std::vector<uint8_t> Write(Object& object)
{
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    MemoryCacheWriter backend(buffer);
    BinaryStreamWriter writer;
    BufferedFileWriter& cursor = writer.Init(0);
    cursor.InitWrite(backend);
    object.TransferWrite(writer);
    FUZZ_CHECK(cursor.CompleteWriting());
    return std::vector<uint8_t>(buffer.begin(), buffer.end());
}

// Binary read of `bytes` (swapped when asked); true when the cursor did not
// fail.
inline bool Read(Object& object, const std::vector<uint8_t>& bytes, bool swapped)
{
    dynamic_array<uint8_t> array = ToArray(bytes);
    MemoryCacheReader backend(array);
    bool failed;
    if (swapped)
    {
        BinaryStreamReaderSwapped reader(0, nullptr, object.GetMemoryLabel());
        reader.GetCachedReader().InitRead(backend, 0, array.size());
        object.TransferReadSwapped(reader);
        FUZZ_CHECK(reader.GetCachedReader().End() <= array.size() || reader.GetCachedReader().HasFailed());
        failed = reader.GetCachedReader().HasFailed();
    }
    else
    {
        BinaryStreamReader reader(0, nullptr, object.GetMemoryLabel());
        reader.GetCachedReader().InitRead(backend, 0, array.size());
        object.TransferRead(reader);
        FUZZ_CHECK(reader.GetCachedReader().End() <= array.size() || reader.GetCachedReader().HasFailed());
        failed = reader.GetCachedReader().HasFailed();
    }
    return !failed;
}

// Converting read of `bytes` stored under `tree` (in swapped byte order with
// kTransferSwapBytes); true when the cursor did not fail.
inline bool ReadMatching(Object& object, const TypeTree& tree, const std::vector<uint8_t>& bytes, uint32_t flags = 0)
{
    dynamic_array<uint8_t> array = ToArray(bytes);
    MemoryCacheReader backend(array);
    BufferedFileReader cursor;
    cursor.InitRead(backend, 0, array.size());
    TypeTreeMatchingReader reader(tree.Root(), cursor, 0, array.size(), flags, kMemTempAlloc);
    object.TransferMatchingRead(reader);
    cursor.End();
    return !cursor.HasFailed();
}

// The read a target's mode byte picks: bit 0 the converting read led by
// `tree`, bit 1 swapped byte order.
inline void ReadByMode(Object& object, const TypeTree& tree, const std::vector<uint8_t>& bytes, uint8_t mode)
{
    if ((mode & 1) != 0)
        ReadMatching(object, tree, bytes, (mode & 2) != 0 ? uint32_t(kTransferSwapBytes) : 0u);
    else
        Read(object, bytes, (mode & 2) != 0);
}

// The passes of a stored-object target: the read by mode, `check` on what
// was kept, the native write, then a native read of that writing, `check`
// again and the same writing once more.
template<class T, class Check>
void ReadCheckAndRewrite(const TypeTree& tree, const std::vector<uint8_t>& bytes, uint8_t mode, Check check)
{
    std::vector<uint8_t> native;
    {
        TypedObjectHolder<T> first;
        ReadByMode(*first.object, tree, bytes, mode);
        check(*first.object);
        native = Write(*first.object);
    }
    TypedObjectHolder<T> again;
    FUZZ_CHECK(Read(*again.object, native, false));
    check(*again.object);
    FUZZ_CHECK(Write(*again.object) == native);
}

// Native data reversed value by value, walking the class's tree: arrays by
// their stored count, leaves by their byte size, padding to 4 after fields
// that align. False when the data does not follow the tree.
class TreeSwapper
{
public:
    explicit TreeSwapper(const std::vector<uint8_t>& native) : m_In(native), m_Out(native) {}

    bool Run(const TypeTree& tree) { return Node(tree.Root()) && m_At == m_In.size(); }
    const std::vector<uint8_t>& Result() const { return m_Out; }

private:
    bool Node(TypeTreeIterator node)
    {
        const TypeTreeNode& record = node.GetNode();
        TypeTreeIterator child = node.Children();
        if (std::strcmp(node.GetTypeName(), "TypelessData") == 0)
            return false;
        if (record.m_IsArray)
        {
            TypeTreeIterator data = child.IsNull() ? child : child.Next();
            if (child.IsNull() || data.IsNull() || m_In.size() - m_At < 4)
                return false;
            int32_t count;
            std::memcpy(&count, m_In.data() + m_At, 4);
            if (!Leaf(4) || count < 0 || size_t(count) > m_In.size())
                return false;
            for (int32_t i = 0; i < count; ++i)
                if (!Node(data))
                    return false;
        }
        else if (child.IsNull())
        {
            if (!Leaf(record.m_ByteSize))
                return false;
        }
        else
        {
            for (; !child.IsNull(); child = child.Next())
                if (!Node(child))
                    return false;
        }
        if (record.m_MetaFlag & kTypeTreeAlignBytesFlag)
            m_At = std::min(m_In.size(), (m_At + 3) & ~size_t(3));
        return true;
    }

    bool Leaf(int32_t size)
    {
        if ((size != 1 && size != 2 && size != 4 && size != 8) || m_In.size() - m_At < size_t(size))
            return false;
        for (int32_t i = 0; i < size; ++i)
            m_Out[m_At + size_t(i)] = m_In[m_At + size_t(size - 1 - i)];
        m_At += size_t(size);
        return true;
    }

    const std::vector<uint8_t>& m_In;
    std::vector<uint8_t> m_Out;
    size_t m_At = 0;
};
// The seeds of an object for each reader of a target with a mode byte (bit
// 0 converting reader, bit 1 swapped): "<name>-binary", "-converting",
// "-swapped" and "-converting-swapped", the swapped ones written in swapped
// byte order along the object's type tree. `modeBits` are added to each
// mode byte (a target's own choice bits above the two reader bits). Answers
// the native writing.
inline std::vector<uint8_t> SeedEachReader(const std::filesystem::path& folder, const char* target,
                                           const std::string& name, Object& object, uint8_t modeBits = 0)
{
    const std::vector<uint8_t> native = Write(object);
    TypeTree tree(kMemTypeTree);
    GenerateTypeTreeForObject(object, tree, 0);
    TreeSwapper swapper(native);
    const std::vector<uint8_t> swapped = swapper.Run(tree) ? swapper.Result() : native;
    FuzzSeed(folder, target, (name + "-binary").c_str(), FuzzWith(uint8_t(modeBits | 0), native));
    FuzzSeed(folder, target, (name + "-converting").c_str(), FuzzWith(uint8_t(modeBits | 1), native));
    FuzzSeed(folder, target, (name + "-swapped").c_str(), FuzzWith(uint8_t(modeBits | 2), swapped));
    FuzzSeed(folder, target, (name + "-converting-swapped").c_str(), FuzzWith(uint8_t(modeBits | 3), swapped));
    return native;
}
// The class's type tree a stored-object target made at start (a name of no
// file's own, so several targets compile in one unit).
template <class T>
TypeTree*& StoredObjectTree()
{
    static TypeTree* tree = nullptr;
    return tree;
}
} // namespace fuzzobjects

// The whole of a stored-object target: the class's type tree made at start,
// then per input the mode byte (bit 0 converting reader, bit 1 swapped) and
// ReadCheckAndRewrite of the rest with CHECK (a function of CLASS&).
#define FUZZ_STORED_OBJECT_TARGET(CLASS, CHECK)                                                                        \
    FUZZ_INITIALIZER((fuzzobjects::Initialize(),                                                                       \
                      fuzzobjects::StoredObjectTree<CLASS>() = fuzzobjects::MakeClassTypeTree<CLASS>()))               \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)                                            \
    {                                                                                                                  \
        FuzzInput input(data, size);                                                                                   \
        const uint8_t mode = input.Take<uint8_t>();                                                                    \
        const std::vector<uint8_t> stored = input.TakeRest();                                                          \
        fuzzobjects::ReadCheckAndRewrite<CLASS>(*fuzzobjects::StoredObjectTree<CLASS>(), stored, mode, CHECK);         \
        return 0;                                                                                                      \
    }
