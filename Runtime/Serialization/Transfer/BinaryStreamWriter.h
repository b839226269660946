#pragma once

// The fast writing kind: values move straight from the object into the cached
// writer's block in native byte order, with no names or per-field lengths.
//
// Usage: Init gives the cached writer to bind (InitWrite); after the routine,
// its CompleteWriting fixes the written size.
//
// Threading: one pass on one thread.

#include <cstdint>

#include "Runtime/Serialization/SerializedFile/CacheWriter.h"
#include "Runtime/Serialization/Transfer/BinaryStreamKind.h"
#include "Runtime/Serialization/Transfer/SerializeTraits.h"
#include "Runtime/Serialization/Transfer/TransferBase.h"

class BinaryStreamWriter : public TransferBase, public BinaryStreamKind<BinaryStreamWriter, BufferedFileWriter>
{
public:
    static constexpr bool IsWriting() { return true; }

    // Sets the flags and clears the user data. The two words (-2 and 0
    // everywhere in the player) are accepted for the callers' sake; nothing
    // reads them, so they are not kept.
    BufferedFileWriter& Init(TransferFlags flags, int32_t /*word0*/ = -2, int32_t /*word1*/ = 0)
    {
        m_Flags = flags;
        m_UserData = nullptr;
        return m_Cache;
    }
    BufferedFileWriter& GetCachedWriter() { return m_Cache; }

    template<class T>
    void TransferBasicData(T& data)
    {
        m_Cache.WriteValue(data);
    }

    template<class C>
    void TransferSTLStyleArray(C& container, TransferMetaFlags meta);

    // File id and path id, converted through the store with
    // kTransferFileReferences; otherwise the instance id and 0.
    void TransferObjectReference(int32_t& instanceID);
    void TransferTypelessDataSize(uint32_t& size, const char* name, TransferMetaFlags meta);
    // The bytes and padding to 4; nothing for size 0, as the readers expect.
    void TransferTypelessDataBytes(uint32_t size, void* data);
};

template<class C>
void BinaryStreamWriter::TransferSTLStyleArray(C& container, TransferMetaFlags)
{
    typedef SerializeTraits<C> Traits;
    typedef typename Traits::value_type Element;
    typedef SerializeTraits<Element> ElementTraits;

    int32_t count = static_cast<int32_t>(Traits::Size(container));
    m_Cache.WriteValue(count);
    if (count == 0)
        return;
    Element* elements = Traits::Data(container);
    if constexpr (ElementTraits::kIsBlockCopyable)
        m_Cache.WriteBlock(elements, size_t(uint32_t(count)) * sizeof(Element));
    else
        for (int32_t i = 0; i < count; ++i)
            ElementTraits::Transfer(elements[i], *this);
}
