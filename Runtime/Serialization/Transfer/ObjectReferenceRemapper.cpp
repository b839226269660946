/*
 * Keeps the stack of accumulated meta flags that the header's visiting templates push and pop in
 * matching pairs around nested fields.
 */
#include "Runtime/Serialization/Transfer/ObjectReferenceRemapper.h"

ObjectReferenceRemapper::ObjectReferenceRemapper(TransferFlags flags, bool writeBack)
    : TransferBase(flags), m_Callback(nullptr), m_WriteBack(writeBack), m_CurrentMetaFlags(0), m_Depth(1),
      m_OverflowDepth(0)
{
    m_MetaFlagStack[0] = 0;
}

void ObjectReferenceRemapper::PushMetaFlag(TransferMetaFlags flags)
{
    if (m_Depth == kMaxMetaFlagDepth)
    {
        ++m_OverflowDepth;
        return;
    }
    m_CurrentMetaFlags |= flags;
    // Stores the accumulated value, so a pop restores the enclosing flags by reading one slot:
    // pushing 0x1 and then 0x40 leaves 0, 0x1, 0x41.
    m_MetaFlagStack[m_Depth++] = m_CurrentMetaFlags;
}

void ObjectReferenceRemapper::PopMetaFlag()
{
    if (m_OverflowDepth > 0)
    {
        --m_OverflowDepth;
        return;
    }
    // The first entry (0) is never popped.
    if (m_Depth > 1)
        --m_Depth;
    m_CurrentMetaFlags = m_MetaFlagStack[m_Depth - 1];
}
