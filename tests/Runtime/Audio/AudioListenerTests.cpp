// The listener over the kit in step mode: when it updates (every frame, or
// in fixed steps under a body), what it tells the kit, its filters moved
// into the effects group, and the microphone's devices and recordings on the
// kit's WAV-file record drivers.

#include <sndfile.h>

#include "AudioTestSupport.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Support/Scratch.h"

namespace
{
using namespace audiotest;

// The static is built on first use and keeps one address for the whole run. Registration and
// GetType both hand out that address, so they must reach the same record.
RuntimeTypeRecord& BodyType()
{
    static RuntimeTypeRecord type;
    return type;
}

// The physics body's stand-in, registered by name.
class Body : public Component
{
public:
    Body(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const RuntimeTypeRecord* GetType() const override { return &BodyType(); }
    static Object* Create(MemoryLabel label, ObjectCreationMode mode) { return ORVEX_NEW(Body, label, label, mode); }
};

// Make keeps what it creates in m_Objects, and TearDown destroys those objects, so a test must not
// destroy one itself.
class AudioListenerTest : public AudioFixture
{
protected:
    void RegisterTestClasses(TypeRegistry& registry) override
    {
        // The class lists in the tests ask for the body by this name, so the two strings must stay
        // the same.
        registry.RegisterObjectClass(&BodyType(), &Component::GetTypeStatic(), "Rigidbody", 95401, sizeof(Body),
                                     Body::Create);
    }
    void TearDown() override
    {
        // The objects go before the base TearDown, because their components were created on top of
        // what the base fixture set up.
        for (GameObject* object : m_Objects)
            DestroyObjectHighLevel(object, false);
        m_Objects.clear();
        AudioFixture::TearDown();
    }
    // The list of class names ends with nullptr, which marks its end for the callee. Components
    // are added in list order, and the filter test relies on that.
    GameObject& Make(const char* const* classes)
    {
        GameObject* object = CreateGameObject(CoreString("Ear"), classes);
        m_Objects.push_back(object);
        return *object;
    }
    static Transform& TransformOf(GameObject& object) { return *static_cast<Transform*>(object.QueryTransform()); }
    // Reads back what the kit holds for listener 0, so a test sees what was really sent and not
    // what the manager believes. Forward and up are optional; the kit gets locals in any case.
    FMOD::Vector KitPosition(AudioManager& manager, FMOD::Vector* forward = nullptr, FMOD::Vector* up = nullptr)
    {
        FMOD::Vector position = {}, velocity = {}, f = {}, u = {};
        manager.GetFMODSystem()->get3DListenerAttributes(0, &position, &velocity, &f, &u);
        if (forward != nullptr)
            *forward = f;
        if (up != nullptr)
            *up = u;
        return position;
    }

private:
    std::vector<GameObject*> m_Objects;
};

TEST_F(AudioListenerTest, AStaticListenerUpdatesEveryFrameAndOneUnderABodyInFixedSteps)
{
    AudioManager& manager = StartManager();
    const char* const plain[] = {"Transform", "AudioListener", nullptr};
    GameObject& ear = Make(plain);
    AudioListener* listener = static_cast<AudioListener*>(ear.QueryComponentByType(AudioListener::GetTypeStatic()));
    ASSERT_NE(listener, nullptr);
    EXPECT_EQ(manager.GetCurrentListener(), listener);
    // All three coordinates differ from the kit's starting zeros, so an x of 0 after the fixed
    // step proves that nothing was sent.
    TransformOf(ear).SetPosition(Vector3f(1, 2, 3));
    listener->FixedUpdateHook();
    EXPECT_EQ(KitPosition(manager).x, 0.0f) << "a static listener ignores the fixed step";
    listener->UpdateHook();
    // Mode 2 goes with the update on every frame; mode 1, expected further down, goes with the
    // fixed step.
    EXPECT_EQ(listener->GetVelocityUpdateMode(), 2);
    EXPECT_EQ(KitPosition(manager).z, 3.0f);

    const char* const body[] = {"Transform", "Rigidbody", "AudioListener", nullptr};
    GameObject& moving = Make(body);
    AudioListener* bodyListener =
        static_cast<AudioListener*>(moving.QueryComponentByType(AudioListener::GetTypeStatic()));
    EXPECT_EQ(manager.GetCurrentListener(), bodyListener) << "the last enabled listener is current";
    TransformOf(moving).SetPosition(Vector3f(-4, 0, 0));
    bodyListener->UpdateHook();
    // The kit held x = 1 from the first listener. Reading 0 means that value was replaced by the
    // new listener's starting place, while the move to -4 was not sent by the frame update.
    EXPECT_EQ(KitPosition(manager).x, 0.0f);
    bodyListener->FixedUpdateHook();
    EXPECT_EQ(bodyListener->GetVelocityUpdateMode(), 1);
    EXPECT_EQ(KitPosition(manager).x, -4.0f);
    // Disabling takes the listener out of the manager's list, so the one enabled before it becomes
    // current again.
    bodyListener->SetEnabled(false);
    EXPECT_EQ(manager.GetCurrentListener(), listener);
}

TEST_F(AudioListenerTest, AZeroScaleGivesZeroDirectionsAndTheMatrixIsKept)
{
    AudioManager& manager = StartManager();
    const char* const plain[] = {"Transform", "AudioListener", nullptr};
    GameObject& ear = Make(plain);
    AudioListener* listener = static_cast<AudioListener*>(ear.QueryComponentByType(AudioListener::GetTypeStatic()));
    TransformOf(ear).SetPosition(Vector3f(5, 0, 0));
    // Called directly, so the choice between frame and fixed step plays no part here.
    listener->Update3DAttributes();
    FMOD::Vector forward = {}, up = {};
    KitPosition(manager, &forward, &up);
    EXPECT_EQ(forward.z, 1.0f);
    EXPECT_EQ(up.y, 1.0f);
    // The matrix maps world to local, so an object at x = 5 gives a translation of -5.
    EXPECT_EQ(listener->GetCachedWorldToLocal().GetPosition().x, -5.0f);
    // With zero scale the axes have no length to normalize. The kit must get plain zeros; a NaN
    // from dividing by that length would fail the comparisons below.
    TransformOf(ear).SetLocalScale(Vector3f(0, 0, 0));
    listener->Update3DAttributes();
    KitPosition(manager, &forward, &up);
    EXPECT_EQ(forward.x, 0.0f);
    EXPECT_EQ(forward.z, 0.0f);
    EXPECT_EQ(up.y, 0.0f);
}

TEST_F(AudioListenerTest, TheListenersFiltersMoveIntoTheEffectsGroupAndItsLowPassHearsAtDistanceZero)
{
    AudioManager& manager = StartManager();
    const char* const classes[] = {"Transform", "AudioListener", "AudioLowPassFilter", nullptr};
    GameObject& ear = Make(classes);
    AudioLowPassFilter* lowPass =
        static_cast<AudioLowPassFilter*>(ear.QueryComponentByType(AudioLowPassFilter::GetTypeStatic()));
    ASSERT_NE(lowPass, nullptr);
    // Added after the listener: the add message applied the filters again.
    ASSERT_NE(lowPass->GetDSPIfAny(), nullptr);
    FMOD::DSP* head = nullptr;
    // The head of the group's DSP chain is compared with the filter's own unit, which shows that
    // the filter sits in this group and not on some channel.
    manager.GetChannelGroup_FX_IgnoreVolume()->getDSPHead(&head);
    EXPECT_EQ(head, lowPass->GetDSPIfAny());

    AnimationCurve curve;
    // The curve falls from 0.5 at distance 0 to 0 at distance 1. A listener is at distance 0 from
    // itself, so the first key decides the result.
    const Keyframe keys[] = {Keyframe(0.0f, 0.5f), Keyframe(1.0f, 0.0f)};
    curve.Assign(keys, keys + 2);
    lowPass->SetCustomCutoffCurve(curve);
    static_cast<AudioListener*>(ear.QueryComponentByType(AudioListener::GetTypeStatic()))->Update3DAttributes();
    float cutoff = 0.0f;
    lowPass->GetDSPIfAny()->getParameter(0, &cutoff, nullptr, 0);
    // A curve value from 0 to 1 is spread over 10 to 22000, so 0.5 gives 0.5 * 21990 + 10 = 11005.
    EXPECT_FLOAT_EQ(cutoff, 0.5f * 21990.0f + 10.0f);
}

// A mono 16-bit WAV of a constant for a record driver.
std::string RecordFile(const std::string& folder)
{
    const std::string path = folder + "/mic.wav";
    SF_INFO info = {};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // 44100 samples at 44100 Hz make one second of sound.
    std::vector<float> samples(44100, 0.25f);
    // The count is in frames, which equals the number of samples because the file is mono.
    sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size()));
    // Closing completes the header and flushes the data, so it must happen before a record driver
    // opens the file.
    sf_close(file);
    return path;
}

// Sets up three record drivers that read the same WAV file. The configuration must be in place
// before a test calls StartManager, which starts the kit with it.
class MicrophoneTest : public AudioFixture
{
protected:
    void SetUp() override
    {
        AudioFixture::SetUp();
        m_Folder = testsupport::MakeScratchFolder("microphone");
        FMODKitConfig config;
        config.mixMode = kFMODMixStep;
        const std::string file = RecordFile(m_Folder);
        for (uint32_t i = 0; i < 3; ++i)
        {
            FMODRecordDriverConfig driver;
            // Drivers 0 and 1 share a name, so the manager has a duplicate to number; the GUIDs
            // 0x100 to 0x102 still tell all three apart.
            driver.name = i == 2 ? "Line In" : "USB Mic";
            driver.guid = Guid(0x100 + i);
            driver.file = file;
            config.recordDrivers.push_back(driver);
        }
        FMODKitSetConfig(config);
    }
    void TearDown() override
    {
        // The kit is taken down first, since its record drivers read the WAV file in the folder
        // removed next.
        AudioFixture::TearDown();
        testsupport::RemoveTree(m_Folder);
    }
    std::string m_Folder;
};

TEST_F(MicrophoneTest, RepeatedNamesAreNumberedAndUnknownNamesUseThePreferredDevice)
{
    AudioManager& manager = StartManager();
    const dynamic_array<CoreString> names = manager.GetRecordDevices();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "USB Mic");
    EXPECT_EQ(names[1], "USB Mic 1");
    EXPECT_EQ(names[2], "Line In");
    EXPECT_EQ(manager.GetRecordDeviceIndex("USB Mic 1"), 1);
    // With no preferred device set, an unknown name gives index 0. Once the GUID 0x102 is
    // preferred, the same name gives index 2.
    EXPECT_EQ(manager.GetRecordDeviceIndex("nothing"), 0);
    const FMOD::GUID lineIn = Guid(0x102);
    manager.SetPreferredRecordDevice(&lineIn);
    EXPECT_EQ(manager.GetRecordDeviceIndex("nothing"), 2);
    int32_t low = 0, high = 0;
    ASSERT_TRUE(manager.GetRecordDeviceCaps(0, low, high));
    EXPECT_EQ(low, 8000);
    EXPECT_EQ(high, 48000);
}

TEST_F(MicrophoneTest, ARecordingMakesAMonoClipOfTheRequestedLength)
{
    AudioManager& manager = StartManager();
    LogCapture log;
    // Zero is the failure answer, since a started recording returns a nonzero instance ID. The
    // length is checked here with a valid rate, then the rate with a valid length.
    EXPECT_EQ(manager.StartMicrophone(0, false, 0, 44100), 0);
    EXPECT_EQ(manager.StartMicrophone(0, false, 1, 0), 0);
    EXPECT_EQ(log.Count("Length of the recording must be greater than zero (0)"), 1);
    EXPECT_EQ(log.Count("Frequency must be greater than zero (0)"), 1);
    // A length the kit's description cannot hold is refused.
    EXPECT_EQ(manager.StartMicrophone(0, false, 0x7FFFFFFF, 48000), 0);
    // 0x7FFFFFFF seconds at 48000 Hz and 2 bytes a sample is about 2 * 10^14 bytes, far beyond 32
    // bits. The message carries the result code of the failed creation.
    EXPECT_EQ(log.Count("Failed to create sound clip for recording. result=37"), 1);

    const int32_t id = manager.StartMicrophone(0, true, 10, 44100);
    ASSERT_NE(id, 0);
    AudioClip* clip = static_cast<AudioClip*>(InstanceIDToObject(id));
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip->GetName(), "Microphone");
    EXPECT_TRUE(manager.IsRecording(0));
    // 10 s at 44100 Hz, 16 bits: 882000 bytes, 441000 samples (once the
    // sound layer has taken the sound in).
    GetSoundManager()->Update();
    EXPECT_EQ(clip->GetSampleCount(), 441000u);
    EXPECT_EQ(clip->GetChannelCount(), 1);
    // In step mode the mix moves when it is told to, so the record position needs this step to
    // leave 0.
    FMODKitStep(manager.GetFMODSystem(), 4096);
    EXPECT_GT(manager.GetRecordPosition(0), 0);
    EXPECT_TRUE(manager.StopRecording(0));
    EXPECT_FALSE(manager.IsRecording(0));
    // The test frees the clip itself, after the recording into it has stopped.
    DestroyAndFreeObject(clip);
}
} // namespace
