// The end of play mode with the player's store: a modified preloaded clip
// stored in a file is read again from disk, so the samples its file holds
// come back; a modified clip that does not preload unloads its data.

#include "SoundTestSupport.h"

#include "Runtime/Core/Plugins/AsyncReadManager.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "tests/Runtime/Serialization/Store/SerializedFileTestSupport.h"

namespace soundtest
{
// A clip whose "samples" are one stored word.
class StoredClip : public SampleClip
{
    DECLARE_OBJECT_SERIALIZE()

public:
    StoredClip(MemoryLabel label, ObjectCreationMode mode) : SampleClip(label, mode) {}
    ORVEX_DECLARE_CLASS(StoredClip, SampleClip)

    void UnloadAudioData() override { ++unloaded; }

    int32_t m_Sample = 0;
    int unloaded = 0;
};

template<class TransferFunction>
void StoredClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Sample, "m_Sample");
}
IMPLEMENT_OBJECT_SERIALIZE(StoredClip)
ORVEX_IMPLEMENT_UNLISTED_CLASS(StoredClip, 95272)
} // namespace soundtest

namespace
{
using namespace soundtest;

class SoundExitPlayModeTest : public SoundLayerFixture
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override
    {
        SoundLayerFixture::RegisterTestClasses(registry);
        StoredClip::RegisterClass(registry);
    }
    void SetUp() override
    {
        SoundLayerFixture::SetUp();
        InitializeAsyncReadManager();
        store = CreatePlayerPersistentObjectStore();
    }
    void TearDown() override
    {
        for (StoredClip* clip : m_Stored)
            DestroyAndFreeObject(clip);
        m_Stored.clear();
        DestroyPlayerPersistentObjectStore();
        CleanupAsyncReadManager();
        SoundLayerFixture::TearDown();
    }
    // A clip of a written file whose stored sample is `sample`, with its
    // empty name first.
    StoredClip& StoredInFile(const char* name, int64_t pathID, int32_t sample)
    {
        SerializedFileWriter writer;
        writer.typeTrees = false;
        const int32_t record = RecordOfClass(writer, 95272);
        writer.objects.push_back(MakeObject(pathID, record, Words({0u, static_cast<uint32_t>(sample)})));
        const std::string path = Path(name);
        EXPECT_TRUE(writer.WriteToFile(path.c_str()));
        const int32_t id = store->GetInstanceIDFromPathAndPathID(path.c_str(), pathID);
        StoredClip* clip = static_cast<StoredClip*>(
            Object::Produce(&StoredClip::GetTypeStatic(), id, kMemBaseObject, kObjectCreateRegisterLocked));
        clip->SetIsPersistent(true);
        m_Stored.push_back(clip);
        return *clip;
    }

    PlayerPersistentObjectStore* store = nullptr;

private:
    std::vector<StoredClip*> m_Stored;
};

TEST_F(SoundExitPlayModeTest, APreloadedClipStoredInAFileGetsItsStoredSamplesBack)
{
    StoredClip& preloaded = StoredInFile("clip.assets", 1, 1234);
    preloaded.m_PreloadAudioData = true;
    StoredClip& streamed = StoredInFile("other.assets", 1, 99);
    // Samples written at run time.
    preloaded.m_Sample = -5;
    streamed.m_Sample = -6;
    sounds->RegisterModifiedClip(&preloaded);
    sounds->RegisterModifiedClip(&streamed);

    GetGlobalCallbacks().exitPlayMode.Invoke();
    EXPECT_EQ(preloaded.m_Sample, 1234);
    EXPECT_EQ(preloaded.unloaded, 0);
    EXPECT_EQ(streamed.unloaded, 1);
    EXPECT_EQ(streamed.m_Sample, -6);
    EXPECT_TRUE(sounds->GetModifiedClips().empty());
}
} // namespace
