/*
 * Writes references and raw byte blocks in the layout the native binary reader takes back.
 */
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"

#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"

void BinaryStreamWriter::TransferObjectReference(int32_t& instanceID)
{
    // Without kTransferFileReferences these values stand: instance id 42 is written as 42 and a
    // 64-bit 0, 12 bytes as in the other mode.
    int32_t fileID = instanceID;
    int64_t pathID = 0;
    if (HasFlag(kTransferFileReferences))
        GetPersistentObjectStore().InstanceIDToFileAndPathID(instanceID, fileID, pathID);
    m_Cache.WriteValue(fileID);
    m_Cache.WriteValue(pathID);
}

void BinaryStreamWriter::TransferTypelessDataSize(uint32_t& size, const char*, TransferMetaFlags)
{
    m_Cache.WriteValue(size);
}

void BinaryStreamWriter::TransferTypelessDataBytes(uint32_t size, void* data)
{
    if (size == 0)
        return;
    m_Cache.WriteBlock(data, size);
    m_Cache.Align4();
}
