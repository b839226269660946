/*
 * Holds the reader's bounds check and its handling of references and raw byte blocks, built for
 * both byte orders.
 */
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"

#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"

template<bool kSwapBytes>
bool BinaryStreamReaderKind<kSwapBytes>::AcceptCount(uint32_t count, size_t elementBytes)
{
    // The product is taken in 64 bits: 0x40000000 elements of 4 bytes would wrap to 0 in 32 bits
    // and pass.
    if (uint64_t(count) * elementBytes <= m_Cache.GetBytesLeftInRange())
        return true;
    m_Cache.ReportCorruption();
    return false;
}

template<bool kSwapBytes>
void BinaryStreamReaderKind<kSwapBytes>::TransferObjectReference(int32_t& instanceID)
{
    int32_t fileID = 0;
    TransferBasicData(fileID);
    if (HasFlag(kTransferFileReferences))
    {
        int64_t pathID = 0;
        TransferBasicData(pathID);
        instanceID = GetPersistentObjectStore().LocalFileIDToInstanceID(fileID, pathID);
    }
    else
    {
        // The file-id slot holds the instance id itself; the path id is 0.
        instanceID = fileID;
        // Both branches consume 12 bytes, so the next field starts at the same position.
        m_Cache.Skip(sizeof(int64_t));
    }
}

template<bool kSwapBytes>
void BinaryStreamReaderKind<kSwapBytes>::TransferTypelessDataSize(uint32_t& size, const char*, TransferMetaFlags)
{
    TransferBasicData(size);
    // A zero size makes TransferTypelessDataBytes return without reading or aligning.
    if (!AcceptCount(size, 1))
        size = 0;
}

template<bool kSwapBytes>
void BinaryStreamReaderKind<kSwapBytes>::TransferTypelessDataBytes(uint32_t size, void* data)
{
    if (size == 0)
        return;
    if (data != nullptr)
        m_Cache.ReadDirect(data, size);
    else
        m_Cache.Skip(size);
    m_Cache.Align4();
}

// The header declares these two instantiations extern, so the bodies above are emitted here.
template class BinaryStreamReaderKind<false>;
template class BinaryStreamReaderKind<true>;
