#include <gtest/gtest.h>

#include "Runtime/Core/Utilities/InitCleanupTable.h"

// A static registration in a library file that nothing references must still
// be in the start-up table: runtime libraries are linked whole.
TEST(LinkRegistration, RegistrationFromUnreferencedLibraryFileSurvivesLinking)
{
    bool found = false;
    for (int32_t i = 0; i < GetInitCleanupEntryCount(); ++i)
        found |= GetInitCleanupEntry(i).order == 12345;
    EXPECT_TRUE(found);
}
