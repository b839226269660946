/*
 * Fills rename tables with former field names and checks lookups by class, current name and former
 * name. Two tests use tables of their own, one per ownership mode of the constructor flag. The
 * last goes through RegisterSerializedFieldRename into the table shared by the process, where its
 * entry stays.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"

namespace
{
// FindFormerNames returns the first match and sets count to the number of entries that lie next to
// it, so the loop indexes from that pointer. With a count of 0 the pointer is not read.
std::vector<std::string> FormerNames(const SerializedFieldRenameTable& table, const char* className,
                                     const char* newName)
{
    uint32_t count = 0;
    const SerializedFieldRename* first = table.FindFormerNames(className, newName, count);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count; ++i)
        names.push_back(first[i].oldName);
    return names;
}
} // namespace

TEST(SerializedFieldRenameTable, FormerNamesBelongToOneClassAndOneCurrentName)
{
    SerializedFieldRenameTable table(false);
    table.Register("PhysicsManager", "m_SolverVelocityIterations", "m_DefaultSolverVelocityIterations");
    table.Register("PhysicsManager", "m_SolverVelocityIterationCount", "m_DefaultSolverVelocityIterations");
    table.Register("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    // The same three names again add no entry: five calls leave a count of 4.
    table.Register("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold");
    table.Register("Light", "m_Color", "m_ColorFilter");

    EXPECT_EQ(table.GetCount(), 4u);
    EXPECT_TRUE(table.IsFormerName("PhysicsManager", "m_BounceThreshold", "m_BounceTreshold"));
    EXPECT_FALSE(table.IsFormerName("Light", "m_BounceThreshold", "m_BounceTreshold"));
    // A rename works in one direction, so the same two names in swapped roles do not match.
    EXPECT_FALSE(table.IsFormerName("PhysicsManager", "m_BounceTreshold", "m_BounceThreshold"));
    EXPECT_FALSE(table.IsFormerName("physicsmanager", "m_BounceThreshold", "m_BounceTreshold"));
    // The name registered second comes first, which agrees with strcmp order ('C' sorts before
    // 's') and not with the order of the calls.
    EXPECT_EQ(FormerNames(table, "PhysicsManager", "m_DefaultSolverVelocityIterations"),
              (std::vector<std::string>{"m_SolverVelocityIterationCount", "m_SolverVelocityIterations"}));
    EXPECT_TRUE(FormerNames(table, "PhysicsManager", "m_Gravity").empty());

    table.Clear();
    EXPECT_EQ(table.GetCount(), 0u);
    EXPECT_FALSE(table.IsFormerName("Light", "m_ColorFilter", "m_Color"));
}

TEST(SerializedFieldRenameTable, CopyingTableKeepsItsOwnNames)
{
    char className[] = "Camera";
    char oldName[] = "is ortho graphic";
    char newName[] = "orthographic";
    SerializedFieldRenameTable copying(true);
    SerializedFieldRenameTable borrowing(false);
    copying.Register(className, oldName, newName);
    copying.Register(className, oldName, newName);
    borrowing.Register(className, oldName, newName);

    uint32_t count = 0;
    // This and the next check compare addresses, not text: a copied name lies elsewhere, a
    // borrowed one is the caller's own array.
    EXPECT_NE(copying.FindFormerNames("Camera", "orthographic", count)->oldName, oldName);
    EXPECT_EQ(borrowing.FindFormerNames("Camera", "orthographic", count)->oldName, oldName);
    // The new text with its terminator takes 12 bytes of the 17 in the array. The borrowing
    // table's entry now reads as the new text too, so the checks below ask the copying table.
    std::strcpy(oldName, "overwritten");
    EXPECT_TRUE(copying.IsFormerName("Camera", "orthographic", "is ortho graphic"));
    EXPECT_EQ(copying.GetCount(), 1u);
}

TEST(SerializedFieldRenameTable, ProcessTableTakesRegistrations)
{
    RegisterSerializedFieldRename("TestRenameClass", "m_Old", "m_New");
    EXPECT_TRUE(GetSerializedFieldRenameTable().IsFormerName("TestRenameClass", "m_New", "m_Old"));
    EXPECT_EQ(&GetSerializedFieldRenameTable(), &GetSerializedFieldRenameTable());
}
