// The player's store over files written to a scratch folder: the path table,
// file-id maps, opening on demand, memory-loaded streams, unloading, the
// queries and their error texts; and reading single objects of a file.

#include <gtest/gtest.h>

#include <set>

#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Runtime/Serialization/Store/ScriptLayoutHooks.h"
#include "Runtime/Serialization/Store/SerializedObjectReader.h"
#include "Support/LogCapture.h"
#include "Support/Scratch.h"
#include "tests/Runtime/Serialization/Store/SerializedFileTestSupport.h"
#include "tests/Runtime/Serialization/Store/StoreTestFixture.h"

namespace
{
// Builds the smallest file the store tests need: a single type record and, for each path id, an
// object of two words, the path id cut to 32 bits and then 0. Path id 2 is stored as the words 2
// and 0. The writer is returned rather than the bytes, so a test can add externals, types or
// script records before writing.
SerializedFileWriter SampleFile(std::initializer_list<int64_t> pathIDs = {1, 2})
{
    SerializedFileWriter writer;
    // Without stored layouts an object is read as the running class lays it out, so the eight
    // bytes of each object have to fit SampleThing.
    writer.typeTrees = false;
    writer.types.push_back(MakeType(1401));
    for (int64_t pathID : pathIDs)
        writer.objects.push_back(MakeObject(pathID, 0, Words({uint32_t(pathID), 0})));
    return writer;
}

// Registering SampleThing is what lets the type records of class 1401 lead to a type. Without it
// the queries for availability and type would have no class to find for the sample objects.
class PlayerStoreTest : public PlayerStoreFixture
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override { SampleThing::RegisterClass(registry); }
    // "level0" with objects 1 and 2 and "shared.assets" (the same objects)
    // as its file id 1, both written; the level's path.
    std::string WriteLevelWithShared(std::string& shared)
    {
        // The shared file comes first because the level stores its path as an external. File id 0
        // means the level itself, and externals count from 1 in the order they were added.
        shared = Write("shared.assets", SampleFile());
        SerializedFileWriter level = SampleFile();
        const uint32_t guid[4] = {};
        level.AddExternal(shared.c_str(), guid);
        return Write("level0", level);
    }
};
} // namespace

TEST_F(PlayerStoreTest, PathsFoldAsciiCaseAndKeepTheirFirstSpelling)
{
    // The flag decides whether an unknown path is added. With true it gets a new stream number;
    // with false the call is a plain lookup that gives -1 for an unknown path and leaves the table
    // as it was.
    const int32_t stream = m_Store->InsertPathName("Assets/Level.Assets", true);
    EXPECT_EQ(stream, m_Store->InsertPathName("assets/level.ASSETS", true));
    EXPECT_STREQ("Assets/Level.Assets", m_Store->PathIDToPathName(stream).c_str());
    const uint32_t streams = m_Store->GetStreamCount();
    EXPECT_EQ(-1, m_Store->InsertPathName("other", false));
    EXPECT_EQ(streams, m_Store->GetStreamCount());
}

TEST_F(PlayerStoreTest, ExternalReferencesRegisterWithoutOpeningAndMapFileIds)
{
    std::string shared;
    const std::string levelPath = WriteLevelWithShared(shared);
    // Registered before the level is opened, so the check at the end can show that the level's
    // external joined this entry instead of getting a second stream.
    const int32_t sharedStream = m_Store->InsertPathName(shared.c_str(), true);

    // Asking for a file by path opens it on demand. The lock is held around the call, and the
    // returned pointer is tested before the lock is released.
    m_Store->Lock();
    ASSERT_NE(nullptr, m_Store->GetSerializedFileByPath(levelPath.c_str()));
    m_Store->Unlock();
    EXPECT_FALSE(m_Store->IsStreamLoaded(shared.c_str()));

    // File ids have a meaning only relative to a file, so the level is made the active loading
    // stream before any are mapped. Its number is looked up with false because the path is already
    // in the table.
    m_Store->SetActiveLoadingStream(m_Store->InsertPathName(levelPath.c_str(), false));
    // The shared file holds path ids 1 and 2, yet 5 still gets an instance id. Mapping is
    // bookkeeping on stream and path id, and it needs neither the object nor an open file.
    const int32_t viaFile = m_Store->LocalFileIDToInstanceID(1, 5);
    EXPECT_EQ(m_Store->GetInstanceIDFromPathAndPathID(shared.c_str(), 5), viaFile);
    EXPECT_EQ(m_Store->GetInstanceIDFromPathAndPathID(levelPath.c_str(), 2), m_Store->LocalFileIDToInstanceID(0, 2));
    // Path id 0 is the empty reference and gives instance id 0, even with a valid file id.
    EXPECT_EQ(0, m_Store->LocalFileIDToInstanceID(1, 0));
    // The level has one external, so file id 7 names no file and the reference becomes 0.
    EXPECT_EQ(0, m_Store->LocalFileIDToInstanceID(7, 5));
    // With no active stream even file id 0 has nothing to refer to. The pair (0, 2), which gave an
    // id a moment ago, now gives 0.
    m_Store->SetActiveLoadingStream(-1);
    EXPECT_EQ(0, m_Store->LocalFileIDToInstanceID(0, 2));
    EXPECT_FALSE(m_Store->IsStreamLoaded(shared.c_str()));
    EXPECT_EQ(sharedStream, m_Store->InsertPathName(shared.c_str(), false));

    // Written relative to the level file, the shared file's id is its file id.
    m_Store->SetActiveWritingStream(m_Store->InsertPathName(levelPath.c_str(), false));
    // Both start at -1, a value the call is not expected to give here, so the checks show that it
    // really wrote them.
    int32_t fileID = -1;
    int64_t pathID = -1;
    m_Store->InstanceIDToFileAndPathID(viaFile, fileID, pathID);
    EXPECT_EQ(1, fileID);
    EXPECT_EQ(5, pathID);
}

// A reference read from a file to an object an open file does not hold (a
// damaged path id) is named once with both files; references to objects
// that are there, and into a file that is not open, say nothing.
TEST_F(PlayerStoreTest, AReferenceToAnObjectAnOpenFileLacksIsNamedOnce)
{
    std::string shared;
    const std::string levelPath = WriteLevelWithShared(shared);
    m_Store->Lock();
    ASSERT_NE(nullptr, m_Store->GetSerializedFileByPath(levelPath.c_str()));
    m_Store->Unlock();
    // This fragment is common to every such message, so counting it finds reports whatever files
    // and path ids they name. The full texts are checked per case further down.
    const std::string lacks = "' refers to the object of path id ";
    {
        // The shared file is not open yet: nothing is known of its objects.
        LogCapture logs;
        m_Store->SetActiveLoadingStream(m_Store->InsertPathName(levelPath.c_str(), false));
        EXPECT_NE(0, m_Store->LocalFileIDToInstanceID(1, 5));
        m_Store->SetActiveLoadingStream(-1);
        EXPECT_EQ(0, logs.Count(lacks));
    }
    // Once the shared file is open its object list is known, so the same reference (1, 5) that
    // passed silently above can now be found lacking.
    m_Store->Lock();
    ASSERT_NE(nullptr, m_Store->GetSerializedFileByPath(shared.c_str()));
    m_Store->Unlock();
    struct Case
    {
        int32_t fileID;
        int64_t pathID;
        const char* line; // null: none
    };
    // The order matters, since the store remembers what it has reported. The last two rows repeat
    // earlier references and expect silence; moved to the front, they would be the ones to log.
    const Case cases[] = {
        {0, 2, nullptr},
        {1, 1, nullptr},
        {0, 9, "level0' refers to the object of path id 9 in '"},
        {1, 5, "level0' refers to the object of path id 5 in '"},
        {1, 5, nullptr}, // the same reference again
        {0, 9, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.fileID << " " << c.pathID);
        // A fresh capture for each case keeps the counts apart, so a line logged by an earlier row
        // cannot satisfy a later one.
        LogCapture logs;
        m_Store->SetActiveLoadingStream(m_Store->InsertPathName(levelPath.c_str(), false));
        const int32_t instanceID = m_Store->LocalFileIDToInstanceID(c.fileID, c.pathID);
        m_Store->SetActiveLoadingStream(-1);
        // A reference to a lacking object still gets a nonzero instance id. The report does not
        // change the mapping.
        EXPECT_NE(0, instanceID);
        EXPECT_EQ(c.line != nullptr ? 1 : 0, logs.Count(lacks));
        if (c.line != nullptr)
        {
            EXPECT_EQ(1, logs.Count(c.line));
            // The second name in the message is the file that should hold the object. For file id
            // 0 that is the level again, so (0, 9) names level0 twice, while (1, 5) names level0
            // and then shared.assets.
            EXPECT_EQ(1, logs.Count(std::string(c.fileID == 0 ? "level0" : "shared.assets") +
                                    "', which that file does not hold; the reference is none"));
        }
    }
}

TEST_F(PlayerStoreTest, StreamsLoadFromMemoryOnceUntilUnloaded)
{
    const std::string path = Write("bundle.file", SampleFile());
    // The first argument is the name the store will know the stream by, the second the file its
    // bytes come from. The two need not be alike, and later queries use the name.
    EXPECT_TRUE(m_Store->LoadFileFromStream("archive:/CAB-1/CAB-1", path.c_str(), 0x100));
    EXPECT_TRUE(m_Store->IsStreamFromMemory("archive:/CAB-1/CAB-1"));
    {
        LogCapture logs;
        EXPECT_FALSE(m_Store->LoadFileFromStream("archive:/CAB-1/CAB-1", path.c_str(), 0x100));
        EXPECT_EQ(1, logs.Count("Tryng to load a stream which is already loaded."));
    }
    // Unloading frees the name as well as the data, which is why the same load succeeds again
    // below.
    m_Store->UnloadStream("archive:/CAB-1/CAB-1", false);
    EXPECT_FALSE(m_Store->IsStreamFromMemory("archive:/CAB-1/CAB-1"));
    EXPECT_FALSE(m_Store->IsStreamLoaded("archive:/CAB-1/CAB-1"));
    EXPECT_TRUE(m_Store->LoadFileFromStream("archive:/CAB-1/CAB-1", path.c_str(), 0x100));
    // A name not used before, so the failure comes from the absent source file and not from the
    // check for duplicates.
    EXPECT_FALSE(m_Store->LoadFileFromStream("archive:/CAB-2/CAB-2", (m_Folder + "/missing").c_str(), 0x100));
}

TEST_F(PlayerStoreTest, DownloadedFilesOpenOnlyHarmlessReferences)
{
    // This file exists and is well formed, so a null result for its path below cannot be put down
    // to a missing or broken file.
    const std::string local = Write("local.assets", SampleFile());
    SerializedFileWriter bundle = SampleFile();
    const uint32_t guid[4] = {};
    for (const char* reference : {local.c_str(), "../local.assets", "archive:/CAB-9/CAB-9"})
        bundle.AddExternal(reference, guid);
    const std::string bundlePath = Write("bundle.file", bundle);
    ASSERT_TRUE(m_Store->LoadFileFromStream("archive:/CAB-1/CAB-1", bundlePath.c_str(), 0x100));

    // The store knows these paths from the externals of a stream loaded from memory, and asking
    // for them by path opens nothing.
    m_Store->Lock();
    EXPECT_EQ(nullptr, m_Store->GetSerializedFileByPath(local.c_str()));
    EXPECT_EQ(nullptr, m_Store->GetSerializedFileByPath("../local.assets"));
    m_Store->Unlock();
    // The way through an instance id is closed too: the id can be made, but finding the object
    // would mean opening the file.
    EXPECT_FALSE(m_Store->IsObjectAvailable(m_Store->GetInstanceIDFromPathAndPathID(local.c_str(), 1)));
}

TEST_F(PlayerStoreTest, UnloadingUnusedFilesKeepsMemoryStreamsAndDestroyedRecords)
{
    const std::string plain = Write("plain.assets", SampleFile());
    const std::string destroyed = Write("destroyed.assets", SampleFile());
    const std::string memory = Write("memory.file", SampleFile());
    ASSERT_TRUE(m_Store->LoadFileFromStream("archive:/CAB-1/CAB-1", memory.c_str(), 0x100));
    const int32_t plainID = m_Store->GetInstanceIDFromPathAndPathID(plain.c_str(), 1);
    // Besides checking the object, this opens plain.assets, so that there is an unused file to
    // close.
    ASSERT_TRUE(m_Store->IsObjectAvailable(plainID));
    // Forgetting leaves a destroyed record in the open file. Closing the file would lose that
    // record and the object would come back on the next opening, so the file has to stay loaded.
    m_Store->ForgetObject(m_Store->GetInstanceIDFromPathAndPathID(destroyed.c_str(), 1), 1);

    LogCapture logs;
    m_Store->UnloadUnusedSerializedFiles();
    // Three files are open before the call. The plain one is closed; the memory stream and the
    // file with the destroyed record remain, hence 1 unloaded and 2 loaded.
    EXPECT_EQ(1, logs.Count("Unloading 1 Unused Serialized files (Serialized files now loaded: 2)\n"));
    EXPECT_FALSE(m_Store->IsStreamLoaded(plain.c_str()));
    EXPECT_TRUE(m_Store->IsStreamLoaded(destroyed.c_str()));
    EXPECT_TRUE(m_Store->IsStreamLoaded("archive:/CAB-1/CAB-1"));
    // Ids survive, and the closed file opens again on demand.
    EXPECT_TRUE(m_Store->IsObjectAvailable(plainID));
    EXPECT_TRUE(m_Store->IsStreamLoaded(plain.c_str()));
}

TEST_F(PlayerStoreTest, ForgottenObjectsStayUnavailableUntilTheirRecordsAreDropped)
{
    const std::string path = Write("level.assets", SampleFile());
    const int32_t id = m_Store->GetInstanceIDFromPathAndPathID(path.c_str(), 2);
    EXPECT_TRUE(m_Store->IsObjectAvailable(id));
    EXPECT_EQ(&SampleThing::GetTypeStatic(), m_Store->GetTypeFromInstanceID(id));
    m_Store->ForgetObject(id, 1);
    EXPECT_FALSE(m_Store->IsObjectAvailable(id));
    EXPECT_EQ(nullptr, m_Store->GetTypeFromInstanceID(id));
    // The old mapping went with the object, so the same path id gets a new instance id. The object
    // stays unavailable under it too, because the mark sits on the file's record and not on the
    // id.
    const int32_t again = m_Store->GetInstanceIDFromPathAndPathID(path.c_str(), 2);
    EXPECT_NE(id, again);
    EXPECT_FALSE(m_Store->IsObjectAvailable(again));
    dynamic_array<int64_t> pathIDs(kMemTempAlloc);
    m_Store->GetPathIDsInFile(path.c_str(), pathIDs);
    ASSERT_EQ(1u, pathIDs.size());
    EXPECT_EQ(1, pathIDs[0]);

    // Dropping the stream drops its destroyed records. The next query opens the file afresh and
    // finds path id 2 again, and the id made after the forgetting still leads to it.
    m_Store->UnloadStream(path.c_str(), true);
    EXPECT_TRUE(m_Store->IsObjectAvailable(again));
}

TEST_F(PlayerStoreTest, ForgettingAnObjectWithoutThePersistentBitChangesNothing)
{
    const std::string path = Write("level.assets", SampleFile());
    const int32_t id = m_Store->GetInstanceIDFromPathAndPathID(path.c_str(), 1);
    // The live object takes the instance id the store mapped for path id 1 but was not read from
    // the file, so its persistent bit is clear.
    Object* live = Object::Produce(&SampleThing::GetTypeStatic(), id, kMemBaseObject, kObjectCreateRegisterLocked);
    m_Objects.push_back(live);
    ASSERT_FALSE(live->IsPersistent());
    // With that bit clear the call leaves both the record and the mapping alone. The object stays
    // available, and its id is still listed for the path.
    m_Store->ForgetObject(id, 1);
    EXPECT_TRUE(m_Store->IsObjectAvailable(id));
    std::set<int32_t> loaded;
    m_Store->GetLoadedInstanceIDsAtPath(path.c_str(), loaded);
    // Path id 2 is absent from the set, as no object was made for it.
    EXPECT_EQ(std::set<int32_t>{id}, loaded);
}

TEST_F(PlayerStoreTest, ErrorTextsNameTheFailure)
{
    std::vector<uint8_t> tooNew = SampleFile().Write();
    // Copied before either buffer is changed, so each file carries a single defect and each
    // message has one cause.
    std::vector<uint8_t> invalid = tooNew;
    // Byte 11 belongs to the version in the header, and 18 is above what the store accepts. The
    // version has its own message, apart from that of an invalid file.
    tooNew[11] = 18;
    invalid[16] = 2;
    const std::string newer = m_Folder + "/newer.assets";
    const std::string broken = m_Folder + "/broken.assets";
    ASSERT_TRUE(WriteBytesToFile(tooNew.data(), tooNew.size(), newer.c_str()));
    ASSERT_TRUE(WriteBytesToFile(invalid.data(), invalid.size(), broken.c_str()));
    EXPECT_EQ("Failed to load '" + newer +
                  "' because its serialized file version is higher than what this version of Orvex supports.",
              m_Store->GetSerializedFileErrorMessage(newer.c_str()).c_str());
    // An invalid file: the loader's text, then a line with what the reader
    // found wrong and where.
    EXPECT_EQ("Unknown error occurred while loading '" + broken + "'.\n'" + broken +
                  "': its byte-order flag at offset 16 is 2, expected 0 or 1.",
              m_Store->GetSerializedFileErrorMessage(broken.c_str()).c_str());
    EXPECT_STREQ("", m_Store->GetSerializedFileErrorMessage((m_Folder + "/missing").c_str()).c_str());

    std::vector<uint8_t> cut = SampleFile().Write();
    const size_t whole = cut.size();
    // Cutting the tail leaves the header unchanged, so it still states the full size. For a file
    // of 200 bytes, reading would fail at offset 195 and the message would say that 200 are
    // needed.
    cut.resize(whole - 5);
    const std::string truncated = m_Folder + "/truncated.assets";
    ASSERT_TRUE(WriteBytesToFile(cut.data(), cut.size(), truncated.c_str()));
    EXPECT_EQ("Failed to load '" + truncated + "': the file is truncated; reading failed at offset " +
                  std::to_string(whole - 5) + ", its header needs " + std::to_string(whole) + " bytes.",
              m_Store->GetSerializedFileErrorMessage(truncated.c_str()).c_str());
}

// A file the data cannot do without is named once with its cause; a missing
// one only where missing matters, an opened one never.
TEST_F(PlayerStoreTest, UnopenedFilesAreReportedOncePerPath)
{
    std::vector<uint8_t> cut = SampleFile().Write();
    cut.resize(cut.size() - 5);
    const std::string truncated = m_Folder + "/truncated.assets";
    ASSERT_TRUE(WriteBytesToFile(cut.data(), cut.size(), truncated.c_str()));
    const std::string missing = m_Folder + "/missing.assets";
    const std::string whole = Write("whole.assets", SampleFile());
    LogCapture logs;
    // The second argument says whether a missing file is a failure. This silent call must not use
    // up the path's one report, as the next call still has to log it.
    EXPECT_FALSE(m_Store->ReportUnopenedFile(missing.c_str(), false));
    EXPECT_TRUE(logs.Get().empty()) << "missing, where that is no failure";
    EXPECT_TRUE(m_Store->ReportUnopenedFile(missing.c_str(), true));
    // The result tells whether the file counts as failed, not whether a line was logged. The
    // repeat returns true again but adds no line.
    EXPECT_TRUE(m_Store->ReportUnopenedFile(missing.c_str(), true));
    // A file that exists but cannot be read is reported even with false; the flag matters for
    // missing files.
    EXPECT_TRUE(m_Store->ReportUnopenedFile(truncated.c_str(), false));
    EXPECT_TRUE(m_Store->ReportUnopenedFile(truncated.c_str(), true));
    EXPECT_FALSE(m_Store->ReportUnopenedFile(whole.c_str(), true));
    // Four calls returned true but there are two failing paths, so two lines. The assertion also
    // guards the indexing below.
    ASSERT_EQ(logs.Get().size(), 2u);
    // Searching backwards from position 0 can match at the start alone, so this tests for a prefix
    // and leaves the rest of the line open.
    EXPECT_EQ(logs.Get()[0].rfind("Failed to load '" + missing + "': the file is missing.", 0), 0u) << logs.Get()[0];
    EXPECT_EQ(logs.Get()[1].rfind("Failed to load '" + truncated + "': the file is truncated;", 0), 0u)
        << logs.Get()[1];
}

TEST_F(PlayerStoreTest, BuiltinResourcesOpenWithTheirOptionInAnyCase)
{
    const std::string path = Write("resources", SampleFile());
    // The remap is entered in lower case and asked for in mixed case. The file on disk has an
    // ordinary name, so the option has to follow from the name asked for, not from the target.
    m_Store->SetPathRemap("library/orvex default resources", path.c_str());
    m_Store->Lock();
    SerializedFile* file = m_Store->GetSerializedFileByPath("Library/ORVEX Default Resources");
    ASSERT_NE(nullptr, file);
    // The flags are read before unlocking, while the file pointer is still covered by the store's
    // lock.
    EXPECT_NE(0u, file->GetFlags() & kSerializedFileBuiltinResources);
    m_Store->Unlock();
}

TEST_F(PlayerStoreTest, PathRemapsKeepTheFirstMappingAndAnEmptyTargetRemovesIt)
{
    m_Store->SetPathRemap("Resources/Extra", "/first");
    // A second mapping for the same path, differing in case alone, is ignored rather than
    // replacing the first.
    m_Store->SetPathRemap("resources/extra", "/second");
    EXPECT_STREQ("/first", m_Store->RemapPath("RESOURCES/EXTRA").c_str());
    m_Store->SetPathRemap("resources/EXTRA", "");
    // Only the loss of the first target is checked; what an unmapped path turns into is left open
    // here.
    EXPECT_STRNE("/first", m_Store->RemapPath("Resources/Extra").c_str());
}

TEST_F(PlayerStoreTest, ScriptRecordsNameTheirScriptClassThroughTheScriptingHooks)
{
    const std::string scripts = Write("scripts.assets", SampleFile());
    SerializedFileWriter level = SampleFile({1, 2});
    level.types.push_back(MakeType(114));
    // The chain runs from object to type to script. The object of path id 2 uses type record 1,
    // whose index 0 picks the script entry {1, 40}: path id 40 in file id 1, which is
    // scripts.assets.
    level.types[1].scriptTypeIndex = 0;
    level.objects[1].type = 1;
    level.scriptTypes.push_back({1, 40});
    const uint32_t guid[4] = {};
    level.AddExternal(scripts.c_str(), guid);
    const std::string levelPath = Write("level.assets", level);

    // The hook captures nothing, so it hands the id it was given back through a static. A static
    // outlives the test body, hence the reset before each run.
    static int32_t s_Asked;
    s_Asked = 0;
    ScriptLayoutHooks hooks;
    hooks.getScriptClassNameOfScript = [](int32_t scriptID, CoreString& name)
    {
        s_Asked = scriptID;
        name = "Game.Door";
        return true;
    };
    SetScriptLayoutHooks(hooks);
    CoreString name;
    // Path id 1 uses the plain type record, which has no script, so there is no class name to
    // give.
    EXPECT_FALSE(m_Store->GetScriptClassNameOfObject(levelPath.c_str(), 1, name));
    EXPECT_TRUE(m_Store->GetScriptClassNameOfObject(levelPath.c_str(), 2, name));
    // The hooks are set for the whole process, not for one store. They are put back to the
    // defaults so that later tests do not call this lambda.
    SetScriptLayoutHooks(ScriptLayoutHooks());
    EXPECT_STREQ("Game.Door", name.c_str());
    // The scripts file has no object 40, yet the hook gets a proper instance id: the reference is
    // mapped like any other and the script object need not exist.
    EXPECT_EQ(m_Store->GetInstanceIDFromPathAndPathID(scripts.c_str(), 40), s_Asked);
}

// Reading single objects.
class SerializedObjectReadTest : public StoreTestFixture
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override { SampleThing::RegisterClass(registry); }

    // Writes one SampleThing with its layout stored in the file. The layout is generated from a
    // live object, so it matches the running class unless the extra field is asked for. That field
    // makes the object 12 bytes (5, 6, 7) instead of 8 and forces a layout difference.
    SerializedFileWriter TreeFile(bool bigEndian, bool extraStoredField)
    {
        SampleThing* model = Make<SampleThing>();
        SerializedFileWriter writer;
        writer.bigEndian = bigEndian;
        writer.types.push_back(MakeType(1401));
        writer.types[0].hasTree = true;
        GenerateTypeTreeForObject(*model, writer.types[0].tree, 0);
        if (extraStoredField)
        {
            // The new node goes under the root after the existing fields, so m_Gone lines up with
            // the third word, 7. Data and layout must agree in order, or the converting read would
            // pick up the wrong words.
            const uint32_t child = writer.types[0].tree.AddChildNode(0).GetNodeIndex();
            writer.types[0].tree.SetTypeName(child, "int");
            writer.types[0].tree.SetFieldName(child, "m_Gone");
            writer.types[0].tree.GetNode(child).m_ByteSize = 4;
        }
        writer.objects.push_back(
            MakeObject(1, 0, extraStoredField ? Words({5, 6, 7}, bigEndian) : Words({5, 6}, bigEndian)));
        return writer;
    }
};

TEST_F(SerializedObjectReadTest, AnAbsentPathIDLeavesTheObjectUntouched)
{
    OpenedFile opened(TreeFile(false, false).Write());
    SampleThing* object = Make<SampleThing>();
    object->m_A = 42;
    // A marker address that is compared and never followed. It shows that the read leaves the
    // caller's tree pointer alone when the path id is absent.
    const TypeTree* tree = reinterpret_cast<const TypeTree*>(1);
    bool converted = true;
    ReadSerializedObject(*opened.file, 9, true, true, &tree, &converted, *object);
    EXPECT_EQ(42, object->m_A);
    // The flag started as true, so the call does clear it even though nothing was read.
    EXPECT_FALSE(converted);
    EXPECT_EQ(reinterpret_cast<const TypeTree*>(1), tree);
}

TEST_F(SerializedObjectReadTest, MatchingLayoutsReadWithTheBinaryReaderInEitherByteOrder)
{
    // The two files differ in byte order alone. Big-endian data still counts as a matching layout:
    // the values are swapped while reading, and no conversion by field is reported.
    for (bool bigEndian : {false, true})
    {
        OpenedFile opened(TreeFile(bigEndian, false).Write());
        ASSERT_EQ(kSerializedFileOpened, opened.result);
        SampleThing* object = Make<SampleThing>();
        bool converted = true;
        const TypeTree* tree = nullptr;
        LogCapture logs;
        ReadSerializedObject(*opened.file, 1, true, true, &tree, &converted, *object);
        EXPECT_FALSE(converted) << bigEndian;
        EXPECT_EQ(5, object->m_A);
        EXPECT_EQ(6, object->m_B);
        EXPECT_TRUE(object->IsPersistent());
        // The tree handed back is the one kept in the file's type record, not a copy, so it must
        // not be used after the file is gone.
        EXPECT_EQ(opened.file->GetTypeRecords()[0].storedTree, tree);
        EXPECT_EQ(0, opened.file->GetTypeRecords()[0].layoutState);
        EXPECT_TRUE(logs.Get().empty());
    }
}

TEST_F(SerializedObjectReadTest, ShortNativeReadsAreReportedShortConvertingReadsAreNot)
{
    {
        OpenedFile opened(TreeFile(false, true).Write());
        SampleThing* object = Make<SampleThing>();
        bool converted = false;
        LogCapture logs;
        ReadSerializedObject(*opened.file, 1, true, false, nullptr, &converted, *object);
        // The stored layout has m_Gone, which the class lacks, so the fields are matched one by
        // one. 5 and 6 land in m_A and m_B, and 7 is dropped without a message because the stored
        // tree accounts for it.
        EXPECT_TRUE(converted);
        EXPECT_EQ(1, opened.file->GetTypeRecords()[0].layoutState);
        EXPECT_EQ(5, object->m_A);
        EXPECT_EQ(6, object->m_B);
        EXPECT_TRUE(logs.Get().empty());
    }
    // The same 12 bytes of object data, but with no stored layout to compare against. The read
    // follows the class, takes 8 bytes and can notice the difference only by the count.
    SerializedFileWriter noTrees = TreeFile(false, true);
    noTrees.typeTrees = false;
    OpenedFile opened(noTrees.Write());
    SampleThing* object = Make<SampleThing>();
    LogCapture logs;
    ReadSerializedObject(*opened.file, 1, true, false, nullptr, nullptr, *object);
    EXPECT_EQ(1, logs.Count("Mismatched serialization in the builtin class 'SampleThing'. (Read 8 bytes but expected "
                            "12 bytes)"));
}

TEST_F(SerializedObjectReadTest, BuiltinResourceObjectsGetHideFlags3F)
{
    OpenedFile opened(TreeFile(false, false).Write(), kSerializedFileBuiltinResources);
    SampleThing* object = Make<SampleThing>();
    // A bit outside 0x3F is set first to tell replacing from merging. Merged flags would give
    // 0x7F; the expected 0x3F shows that the old value is overwritten.
    object->SetHideFlags(0x40);
    ReadSerializedObject(*opened.file, 1, true, true, nullptr, nullptr, *object);
    EXPECT_EQ(0x3Fu, object->GetHideFlags());
}

TEST_F(SerializedObjectReadTest, TypeQueriesSkipClassesWithoutAFactory)
{
    SerializedFileWriter writer = SampleFile({1, 2, 3});
    // Class 9999 is not registered by this fixture. The second object is moved to it, so path id 2
    // has a record in the file but no type that could produce it.
    writer.types.push_back(MakeType(9999));
    writer.objects[1].type = 1;
    OpenedFile opened(writer.Write());
    ASSERT_EQ(kSerializedFileOpened, opened.result);
    EXPECT_EQ(&SampleThing::GetTypeStatic(), GetTypeOfSerializedObject(*opened.file, 1));
    EXPECT_EQ(nullptr, GetTypeOfSerializedObject(*opened.file, 2));
    dynamic_array<int64_t> pathIDs(kMemTempAlloc);
    GetProducibleObjectPathIDs(*opened.file, pathIDs);
    // The object that cannot be produced is left out without ending the listing: path id 3, which
    // comes after it, is still found.
    ASSERT_EQ(2u, pathIDs.size());
    EXPECT_EQ(1, pathIDs[0]);
    EXPECT_EQ(3, pathIDs[1]);
}
