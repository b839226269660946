/*
 * Tests how the type registry numbers, finds and marks types and runs their callbacks. Most tests
 * fill a fresh TestTypeSet from a class table, call InitializeAllTypes where they need runtime
 * indices, and then query the registry. The numbering gives each type an index and a descendant
 * count that includes itself, so a subtree is one contiguous index range. The largest test checks
 * this both on the records and on a text dump, which is read back and verified without the
 * registry. Registration, lookup by id or name, and callbacks are also tested on sets that were
 * never numbered.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Support/LogCapture.h"
#include "TypeRegistryTestClasses.h"
#include "TypeTreeDump.h"

namespace
{
// One line of the dump, with its fields in the order in which they are written.
struct TreeLine
{
    uint32_t index;
    uint32_t descendants;
    std::string name;
    int32_t id;
};

// Splits each line at whitespace, so it relies on type names without spaces. A file that can't be
// opened gives an empty result, which the caller catches by comparing the line count.
std::vector<TreeLine> ReadTypeTree(const std::string& path)
{
    std::vector<TreeLine> lines;
    std::ifstream file(path);
    std::string text;
    while (std::getline(file, text))
    {
        std::istringstream fields(text);
        TreeLine line;
        fields >> line.index >> line.descendants >> line.name >> line.id;
        lines.push_back(line);
    }
    return lines;
}

// Checks the dump against the numbering rules from its text alone: indices
// count up from 0, every range stays inside its parent's range (the nearest
// earlier line whose range holds it), and siblings appear in name order.
void ExpectWellFormedTree(const std::vector<TreeLine>& lines)
{
    // Holds, for each line, the latest direct child seen so far, or -1 while there is none.
    // Comparing each child with the one before it is enough to prove the whole sibling list
    // sorted.
    std::vector<int> lastChildOf(lines.size(), -1);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        EXPECT_EQ(lines[i].index, i);
        // A type counts itself, so a leaf has 1. A count of 0 would be a range that doesn't even
        // hold its own line.
        ASSERT_GE(lines[i].descendants, 1u) << lines[i].name;
        EXPECT_LE(i + lines[i].descendants, lines.size()) << lines[i].name;
        int parent = -1;
        for (int j = static_cast<int>(i) - 1; j >= 0; --j)
        {
            if (i < lines[j].index + lines[j].descendants)
            {
                parent = j;
                break;
            }
        }
        // A line outside every earlier range is a root; roots are not checked for name order among
        // themselves.
        if (parent < 0)
            continue;
        // Holding the first index is not enough: a range may start inside its parent and still run
        // past the parent's end.
        EXPECT_LE(i + lines[i].descendants, lines[parent].index + lines[parent].descendants)
            << lines[i].name << " leaves the range of " << lines[parent].name;
        if (lastChildOf[parent] >= 0)
        {
            EXPECT_LT(lines[lastChildOf[parent]].name, lines[i].name) << "siblings under " << lines[parent].name;
        }
        lastChildOf[parent] = static_cast<int>(i);
    }
}

// Answers the derivation question by following base pointers, independently of the index ranges,
// so it can serve as the reference for IsDerivedFrom. A type counts as derived from itself, and a
// null record gives false.
bool DerivesByBaseChain(const RuntimeTypeRecord* record, const RuntimeTypeRecord* base)
{
    for (; record != nullptr; record = record->base)
        if (record == base)
            return true;
    return false;
}
} // namespace

TEST(TypeRegistryNumbering, SubtreesAreContiguousAndSiblingsInNameOrderWhateverTheRegistrationOrder)
{
    const std::vector<TestClassDesc>& classes = CoreTestClasses();
    std::vector<int> reversed;
    for (int i = static_cast<int>(classes.size()) - 1; i >= 0; --i)
        reversed.push_back(i);
    // The empty order means table order. The other two register many classes before their bases,
    // which works because a base is given as the address of a record that already exists in the
    // set.
    std::vector<std::vector<int>> orders = {{}, reversed, {7, 3, 15, 0, 8, 1, 12, 2, 9, 4, 11, 10, 5, 14, 6, 13}};

    std::vector<std::string> dumps;
    for (const std::vector<int>& order : orders)
    {
        // Each order gets its own records and registry, so no numbering carries over from the
        // previous round.
        TestTypeSet set;
        set.Register(classes, order);
        RuntimeTypeRecord intType;
        set.Registry().RegisterPseudoType(kPersistentTypeIDInt, &intType, "int", "");
        ASSERT_TRUE(set.Registry().InitializeAllTypes());

        const RuntimeTypeRecord& object = set.Record(0);
        EXPECT_EQ(object.runtimeTypeIndex, 0u);
        // The count includes Object itself, so with 16 classes the tree takes indices 0 to 15 and
        // the pseudo type gets 16.
        EXPECT_EQ(object.descendantCount, classes.size());
        // The pseudo type is a root of its own after the Object tree.
        EXPECT_EQ(intType.runtimeTypeIndex, classes.size());
        EXPECT_EQ(intType.descendantCount, 1u);
        EXPECT_EQ(set.Registry().GetTypeCount(), classes.size() + 1);

        for (size_t c = 0; c < classes.size(); ++c)
        {
            const RuntimeTypeRecord& base = set.Record(c);
            EXPECT_EQ(set.Registry().GetTypeByRuntimeTypeIndex(base.runtimeTypeIndex), &base);
            // Compares all pairs, including each class with itself and pairs in both directions,
            // so a range that is too wide fails as surely as one that is too narrow.
            for (size_t d = 0; d < classes.size(); ++d)
            {
                const RuntimeTypeRecord& record = set.Record(d);
                EXPECT_EQ(record.IsDerivedFrom(base), DerivesByBaseChain(&record, &base))
                    << record.className << " / " << base.className;
            }
        }
        EXPECT_EQ(set.Named("AudioSource").descendantCount, 1u);
        EXPECT_FALSE(intType.IsDerivedFrom(object));

        std::string path = TestTempPath("type-tree.txt");
        // The same path is used for every order and is overwritten each time, so the dump has to
        // be read back within this round.
        ASSERT_TRUE(WriteTypeTree(set.Registry(), path));
        std::vector<TreeLine> lines = ReadTypeTree(path);
        ASSERT_EQ(lines.size(), classes.size() + 1);
        ExpectWellFormedTree(lines);
        // Keeps the raw text as well as the parsed lines, so the comparison below also covers the
        // exact formatting.
        std::ifstream file(path);
        dumps.push_back(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
    }
    EXPECT_EQ(dumps[0], dumps[1]);
    EXPECT_EQ(dumps[0], dumps[2]);
    // Each line is index, descendant count, name and persistent id. Siblings sort by name, but a
    // whole subtree comes before the next sibling: TagManager at 12 belongs to GlobalGameManager,
    // which pushes LevelGameManager to 13.
    EXPECT_EQ(dumps[0], "0 16 Object 0\n"
                        "1 15 EditorExtension 18\n"
                        "2 8 Component 2\n"
                        "3 5 Behaviour 8\n"
                        "4 2 AudioBehaviour 180\n"
                        "5 1 AudioSource 82\n"
                        "6 1 Camera 20\n"
                        "7 1 MonoBehaviour 114\n"
                        "8 2 Transform 4\n"
                        "9 1 RectTransform 224\n"
                        "10 4 GameManager 9\n"
                        "11 2 GlobalGameManager 6\n"
                        "12 1 TagManager 78\n"
                        "13 1 LevelGameManager 3\n"
                        "14 1 GameObject 1\n"
                        "15 1 NamedObject 130\n"
                        "16 1 int 100000\n");
}

TEST(TypeRegistryNumbering, SiblingBaIsNumberedBeforeBbInEitherRegistrationOrder)
{
    const std::vector<TestClassDesc> classes = {{"Root", 0, -1, true}, {"Bb", 1, 0, false}, {"Ba", 2, 0, false}};
    // Covers both sibling orders, and also the root being registered last.
    for (const std::vector<int>& order : std::vector<std::vector<int>>{{0, 1, 2}, {0, 2, 1}, {2, 1, 0}})
    {
        TestTypeSet set;
        set.Register(classes, order);
        ASSERT_TRUE(set.Registry().InitializeAllTypes());
        EXPECT_EQ(set.Named("Ba").runtimeTypeIndex, 1u);
        EXPECT_EQ(set.Named("Bb").runtimeTypeIndex, 2u);
    }
}

// Names compare by character code: 'Z' is 90 and 'a' is 97, so Zeta comes first, although a
// comparison that ignores case would put alpha first.
TEST(TypeRegistryNumbering, ByteOrderPutsUpperCaseBeforeLowerCase)
{
    const std::vector<TestClassDesc> classes = {{"Root", 0, -1, true}, {"alpha", 1, 0, false}, {"Zeta", 2, 0, false}};
    TestTypeSet set;
    set.Register(classes);
    ASSERT_TRUE(set.Registry().InitializeAllTypes());
    EXPECT_LT(set.Named("Zeta").runtimeTypeIndex, set.Named("alpha").runtimeTypeIndex);
}

TEST(TypeRegistryNumbering, MoreTypesThanTheTableHoldsFailLoudlyAndNumberNothing)
{
    struct Case
    {
        size_t typeCount;
        bool succeeds;
    };
    // Tests both sides of the limit: exactly the maximum still succeeds, and one more fails.
    for (Case c : {Case{kMaxRuntimeTypeCount, true}, Case{kMaxRuntimeTypeCount + 1, false}})
    {
        // The class table and the records keep pointers into these strings. The vector is
        // therefore sized once and never grown, and it is declared before the set so that it
        // outlives it.
        std::vector<std::string> names(c.typeCount);
        std::vector<TestClassDesc> classes;
        for (size_t i = 0; i < c.typeCount; ++i)
        {
            names[i] = "Class" + std::to_string(i);
            // Class0 is the abstract root and every other class derives directly from it.
            classes.push_back({names[i].c_str(), static_cast<int32_t>(i), i == 0 ? -1 : 0, i == 0});
        }
        // The default capacity is 64 records, so the set has to be sized for the number of classes
        // registered here.
        TestTypeSet set(c.typeCount);
        set.Register(classes);
        LogCapture log;
        EXPECT_EQ(set.Registry().InitializeAllTypes(), c.succeeds) << c.typeCount;
        EXPECT_EQ(log.Count("Too many types registered"), c.succeeds ? 0 : 1);
        if (c.succeeds)
        {
            EXPECT_EQ(set.Registry().GetTypeCount(), c.typeCount);
            const RuntimeTypeRecord& last = set.Record(c.typeCount - 1);
            EXPECT_EQ(set.Registry().GetTypeByRuntimeTypeIndex(last.runtimeTypeIndex), &last);
        }
        else
        {
            // Failure is all or nothing: no type is counted and the root keeps the unset index.
            // IsDerivedFrom is false even though Class5 has Class0 as its base, because the answer
            // needs the numbering.
            EXPECT_EQ(set.Registry().GetTypeCount(), 0u);
            EXPECT_FALSE(set.Record(5).IsDerivedFrom(set.Record(0)));
            EXPECT_EQ(set.Record(0).runtimeTypeIndex, kRuntimeTypeIndexUnset);
        }
    }
}

TEST(TypeRegistryRegistration, DuplicatePersistentIdLogsOnceAndTheLaterClassOwnsIt)
{
    const std::vector<TestClassDesc> classes = {{"Object", 0, -1, true}, {"First", 5, 0, false}, {"Second", 5, 0, false}};
    TestTypeSet set;
    // Capture starts before Register because the conflict is reported during registration, not at
    // InitializeAllTypes.
    LogCapture log;
    set.Register(classes);
    ASSERT_EQ(log.Get().size(), 1u);
    EXPECT_EQ(log.Get()[0],
              "ClassID 5 (Second) conflicts with that of another class (First). Please resolve the conflict.\n\n");
    // Only the id changes hands. The earlier class stays registered and can still be found by its
    // name.
    EXPECT_EQ(set.Registry().FindTypeByPersistentTypeID(5), &set.Record(2));
    EXPECT_EQ(set.Registry().FindTypeByName("First"), &set.Record(1));
    EXPECT_EQ(set.Registry().FindTypeByName("Second"), &set.Record(2));
}

// A stripped class is still known by its persistent id, but has no entry by name and no runtime
// index. The root's count stays at the 16 table classes, so the stripped one adds nothing to its
// base's range.
TEST(TypeRegistryRegistration, StrippedClassIsNeitherNamedNorNumbered)
{
    TestTypeSet set;
    set.Register(CoreTestClasses());
    RuntimeTypeRecord stripped;
    TypeRegistrationInfo info;
    info.typeTemplate.base = &set.Record(0);
    info.typeTemplate.className = "Stripped";
    info.typeTemplate.persistentTypeID = 999;
    info.typeTemplate.isStripped = true;
    info.runtimeRecord = &stripped;
    set.Registry().RegisterType(info);
    ASSERT_TRUE(set.Registry().InitializeAllTypes());
    EXPECT_EQ(set.Registry().FindTypeByName("Stripped"), nullptr);
    EXPECT_EQ(set.Registry().FindTypeByPersistentTypeID(999), &stripped);
    EXPECT_EQ(stripped.runtimeTypeIndex, kRuntimeTypeIndexUnset);
    EXPECT_EQ(set.Record(0).descendantCount, CoreTestClasses().size());
}

TEST(TypeRegistryRegistration, MarkTypeSetsTheFlagOfARegisteredClassOnly)
{
    TestTypeSet set;
    set.Register(CoreTestClasses());
    // Marking goes by persistent id and needs no numbering; InitializeAllTypes is not called in
    // this test.
    set.Registry().MarkTypeByPersistentID(20);
    EXPECT_TRUE(set.Named("Camera").isMarked);
    EXPECT_FALSE(set.Named("Transform").isMarked);
    // Starting the capture here limits the count to the unknown id, which must log exactly one
    // message.
    LogCapture log;
    set.Registry().MarkTypeByPersistentID(4242);
    EXPECT_EQ(log.Get().size(), 1u);
}

// The result starts with the queried class itself. Behaviour covers indices 3 to 7 in the dump
// above, which gives the five names in that order; the second query drops the abstract Behaviour
// and AudioBehaviour and keeps the order of the rest.
TEST(TypeRegistryLookup, FindAllDerivedClassesInIndexOrderWithOrWithoutAbstractClasses)
{
    TestTypeSet set;
    set.Register(CoreTestClasses());
    ASSERT_TRUE(set.Registry().InitializeAllTypes());
    const RuntimeTypeRecord& behaviour = set.Named("Behaviour");

    std::vector<const RuntimeTypeRecord*> all;
    set.Registry().FindAllDerivedClasses(behaviour, all, kFindAllDerivedClasses);
    std::vector<std::string> allNames;
    for (const RuntimeTypeRecord* record : all)
        allNames.push_back(record->className);
    EXPECT_EQ(allNames,
              (std::vector<std::string>{"Behaviour", "AudioBehaviour", "AudioSource", "Camera", "MonoBehaviour"}));

    std::vector<const RuntimeTypeRecord*> concrete;
    set.Registry().FindAllDerivedClasses(behaviour, concrete, kFindOnlyNonAbstractClasses);
    std::vector<std::string> concreteNames;
    for (const RuntimeTypeRecord* record : concrete)
        concreteNames.push_back(record->className);
    EXPECT_EQ(concreteNames, (std::vector<std::string>{"AudioSource", "Camera", "MonoBehaviour"}));
}

TEST(TypeRegistryLookup, ByIdAndByNameWithAndWithoutCaseFolding)
{
    TestTypeSet set;
    set.Register(CoreTestClasses());
    // Entry 2 of the class table is GameObject, with persistent id 1.
    const RuntimeTypeRecord* gameObject = &set.Record(2);
    struct Case
    {
        const char* name;
        bool caseInsensitive;
        const RuntimeTypeRecord* expected;
    };
    // Folding applies only when asked for, and works whichever case the caller uses. A name that
    // is one letter short must not match as a prefix.
    for (Case c : {Case{"GameObject", false, gameObject}, Case{"gameobject", false, nullptr},
                   Case{"gameobject", true, gameObject}, Case{"GAMEOBJECT", true, gameObject},
                   Case{"GameObjec", true, nullptr}, Case{"Missing", false, nullptr}})
        EXPECT_EQ(set.Registry().FindTypeByName(c.name, c.caseInsensitive), c.expected)
            << c.name << " " << c.caseInsensitive;
    EXPECT_EQ(set.Registry().FindTypeByPersistentTypeID(1), gameObject);
    EXPECT_EQ(set.Registry().FindTypeByPersistentTypeID(7777), nullptr);
    // The highest id is RectTransform's 224, which is not the last table entry, so a registry that
    // kept just the latest id would fail.
    EXPECT_EQ(set.Registry().GetHighestPersistentTypeID(), 224u);
}

TEST(TypeRegistryLookup, UnregisteredIdsShareOnePlaceholderThatMatchesNoClass)
{
    TestTypeSet set;
    set.Register(CoreTestClasses());
    ASSERT_TRUE(set.Registry().InitializeAllTypes());
    // Negative ids get a placeholder just as large unknown ones do.
    for (int32_t id : {31337, -1, -5})
    {
        const RuntimeTypeRecord* first = set.Registry().FindOrCreateUnregisteredType(id);
        const RuntimeTypeRecord* second = set.Registry().FindOrCreateUnregisteredType(id);
        ASSERT_NE(first, nullptr);
        // Repeated requests for an id return the same record, so callers may compare placeholders
        // by pointer.
        EXPECT_EQ(first, second);
        EXPECT_STREQ(first->className, "[UNREGISTERED]");
        EXPECT_EQ(first->persistentTypeID, id);
        EXPECT_EQ(first->factory, nullptr);
        EXPECT_EQ(first->runtimeTypeIndex, kRuntimeTypeIndexUnset);
        EXPECT_FALSE(first->IsDerivedFrom(set.Record(0)));
        EXPECT_FALSE(set.Record(0).IsDerivedFrom(*first));
        // With an unset index a placeholder has no range, so it does not even derive from itself,
        // unlike a numbered class.
        EXPECT_FALSE(first->IsDerivedFrom(*first));
        // Creating a placeholder must not register the id; the plain lookup still reports it as
        // unknown.
        EXPECT_EQ(set.Registry().FindTypeByPersistentTypeID(id), nullptr);
    }
    EXPECT_NE(set.Registry().FindOrCreateUnregisteredType(1000), set.Registry().FindOrCreateUnregisteredType(1001));
    EXPECT_EQ(set.Registry().GetTypeCount(), CoreTestClasses().size());
}

namespace
{
// The callbacks take no arguments, so they report through this shared list, in the order in which
// they run.
std::vector<std::string> s_CallbackRuns;
void InitTen()
{
    s_CallbackRuns.push_back("init 10");
}
void InitTwenty()
{
    s_CallbackRuns.push_back("init 20");
}
void InitThirty()
{
    s_CallbackRuns.push_back("init 30");
}
void PostInitTwenty()
{
    s_CallbackRuns.push_back("post 20");
}
void CleanupTen()
{
    s_CallbackRuns.push_back("cleanup 10");
}
void CleanupThirty()
{
    s_CallbackRuns.push_back("cleanup 30");
}
} // namespace

// Registers ids in the order 30, 15, 10, 20 and expects each phase to run by ascending id. Cleanup
// follows the same direction as init, 10 before 30, and not the reverse.
TEST(TypeRegistryCallbacks, RunInAscendingPersistentIdWhateverTheRegistrationOrder)
{
    RuntimeTypeRecord root;
    RuntimeTypeRecord records[4];
    TypeRegistry registry(&root);
    struct Registration
    {
        int32_t id;
        TypeCallback init, postInit, cleanup;
    };
    const Registration registrations[] = {{30, InitThirty, nullptr, CleanupThirty},
                                          {15, nullptr, nullptr, nullptr},
                                          {10, InitTen, nullptr, CleanupTen},
                                          {20, InitTwenty, PostInitTwenty, nullptr}};
    for (int i = 0; i < 4; ++i)
    {
        TypeRegistrationInfo info;
        info.typeTemplate.base = &root;
        info.typeTemplate.className = "Class";
        info.typeTemplate.persistentTypeID = registrations[i].id;
        info.runtimeRecord = &records[i];
        info.initCallback = registrations[i].init;
        info.postInitCallback = registrations[i].postInit;
        info.cleanupCallback = registrations[i].cleanup;
        registry.RegisterType(info);
    }
    // The list outlives a single test run, so entries from an earlier repetition in the same
    // process must go first.
    s_CallbackRuns.clear();
    registry.CallInitCallbacks();
    registry.CallPostInitCallbacks();
    registry.CallCleanupCallbacks();
    EXPECT_EQ(s_CallbackRuns,
              (std::vector<std::string>{"init 10", "init 20", "init 30", "post 20", "cleanup 10", "cleanup 30"}));
}
