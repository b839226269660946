/*
 * Ends a data object's life, copying its label first because deletion destroys that member.
 */
#include "Runtime/Files/FileSystem/MemoryFileData.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"

void MemoryFileData::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        MemoryLabel label = m_Label;
        ORVEX_DELETE(this, label);
    }
}
