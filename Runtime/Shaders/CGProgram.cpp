/*
 * Registers the class under persistent id 109; the constructor makes both extra texts empty.
 */
#include "Runtime/Shaders/CGProgram.h"

ORVEX_IMPLEMENT_CLASS(CGProgram, 109)

CGProgram::CGProgram(MemoryLabel label, ObjectCreationMode mode)
    : TextAsset(label, mode), m_Source(kMemString), m_ClassName(kMemString)
{
}
