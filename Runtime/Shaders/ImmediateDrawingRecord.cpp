#include "Runtime/Shaders/ImmediateDrawingRecord.h"

namespace
{
ImmediateDrawingRecord s_Record;
} // namespace

ImmediateDrawingRecord& GetImmediateDrawingRecord()
{
    return s_Record;
}
