#include <gtest/gtest.h>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/CoreStartup.h"

namespace
{
// A failed ORVEX_ASSERT fails the running test at the assert's file and line.
// Only the engine's own assert bit counts: a script's assertion is data.
void FailTestOnAssert(const LogEntry& entry)
{
    if (entry.mode & kLogModeAssert)
        ADD_FAILURE_AT(entry.file, entry.line) << entry.message;
}
} // namespace

int main(int argc, char** argv)
{
    InitializeCore();
    testing::InitGoogleTest(&argc, argv);
    SetLogEntryListener(&FailTestOnAssert);
    return RUN_ALL_TESTS();
}
