#include <fcntl.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Windows/NScreenBridge.h"
#include "Platform/Windows/ScreenManagerWin.h"
#include "Runtime/Core/Log/LogTestSupport.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "ScreenTestSupport.h"

using namespace screentest;

namespace
{
// The host's side of the block: its own mapping of the same object.
class Host
{
public:
    explicit Host(const std::string& name)
    {
        m_Handle = shm_open(("/" + name).c_str(), O_RDWR, 0);
        if (m_Handle < 0)
            return;
        struct stat info;
        fstat(m_Handle, &info);
        m_Size = static_cast<size_t>(info.st_size);
        m_Mode = info.st_mode & 0777;
        void* view = mmap(nullptr, m_Size, PROT_READ | PROT_WRITE, MAP_SHARED, m_Handle, 0);
        m_View = view == MAP_FAILED ? nullptr : static_cast<uint8_t*>(view);
    }
    ~Host()
    {
        if (m_View != nullptr)
            munmap(m_View, m_Size);
        if (m_Handle >= 0)
            close(m_Handle);
    }
    NScreenHeader& Header() { return *reinterpret_cast<NScreenHeader*>(m_View); }
    uint8_t* Pixels() { return m_View + kNScreenHeaderBytes; }
    bool Mapped() const { return m_View != nullptr; }
    size_t Size() const { return m_Size; }
    mode_t Mode() const { return m_Mode; }

private:
    int m_Handle = -1;
    size_t m_Size = 0;
    mode_t m_Mode = 0;
    uint8_t* m_View = nullptr;
};

class NScreenBridgeTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        m_Input = static_cast<InputManager*>(
            Object::Produce(&InputManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Input->Reset();
        SetManagerInContext(kInputManagerSlot, m_Input);
        UseMonitors({Monitor("\\\\.\\DISPLAY1", 0, 0, 1920, 1080)});
        m_Device.reset(new gfxtest::TestGfxDevice(kGfxRendererNull));
        UseDevice(m_Device.get());
        ScreenManagerWin& manager = *CreateScreenManager();
        manager.SetMainWindow(MakeWindow(ScreenWindow::GetWindowedStyle()));
        ASSERT_TRUE(manager.SetResolution(800, 600, false, 0));
        // Per process: parallel runs never share a block.
        m_Id = static_cast<int32_t>(getpid());
        m_Name = "OrvexRemoteGameNScreen" + std::to_string(m_Id);
    }
    void TearDown() override
    {
        m_Bridge.Close();
        shm_unlink(("/" + m_Name).c_str());
        sem_unlink(("/" + m_Name + ".lock").c_str());
        DestroyScreenManager();
        SetManagerInContext(kInputManagerSlot, nullptr);
        DestroyAndFreeObject(m_Input);
        ScreenFixture::TearDown();
    }
    // The bridge open, the host mapped, asking for the current 800 x 600.
    Host& Connect()
    {
        EXPECT_TRUE(m_Bridge.Open(m_Id));
        m_Host.reset(new Host(m_Name));
        EXPECT_TRUE(m_Host->Mapped());
        NScreenHeader& header = m_Host->Header();
        std::memset(&header, 0, sizeof(header));
        header.requestedWidth = 800;
        header.requestedHeight = 600;
        header.mouseAction = 2;
        std::memset(m_Host->Pixels(), 0x11, kNScreenBlockBytes - kNScreenHeaderBytes);
        return *m_Host;
    }
    int32_t Width() { return GetScreenManager()->GetWidth(); }
    int32_t Height() { return GetScreenManager()->GetHeight(); }

    InputManager* m_Input = nullptr;
    std::unique_ptr<gfxtest::TestGfxDevice> m_Device;
    NScreenBridge m_Bridge;
    std::unique_ptr<Host> m_Host;
    int32_t m_Id = 0;
    std::string m_Name;
};

TEST_F(NScreenBridgeTest, TheBlockIsNamedByTheScreenNumberAndOwnerOnly)
{
    Host& host = Connect();
    EXPECT_EQ(m_Name, m_Bridge.GetSharedMem()->GetName().c_str());
    EXPECT_EQ(3686704u, host.Size());
    EXPECT_EQ(0600u, host.Mode());
    EXPECT_FALSE(m_Bridge.Open(-1));
    EXPECT_EQ(nullptr, m_Bridge.GetSharedMem());
    // A bridge without a block does nothing per frame.
    m_Bridge.Update();
}

TEST_F(NScreenBridgeTest, ANewSizeSwitchesFirstAndTheNextFrameIsCopied)
{
    Host& host = Connect();
    host.Header().requestedWidth = 640;
    host.Header().requestedHeight = 480;
    m_Bridge.Update();
    EXPECT_EQ(640, Width());
    EXPECT_EQ(480, Height());
    EXPECT_EQ(0x11, host.Pixels()[0]) << "no copy in the frame that switched";
    m_Bridge.Update();
    const size_t bytes = 640 * 480 * 4;
    size_t wrong = 0;
    for (size_t i = 0; i < bytes; ++i)
        wrong += host.Pixels()[i] != (i % 4 == 3 ? 255 : 0);
    EXPECT_EQ(0u, wrong);
    EXPECT_EQ(0x11, host.Pixels()[bytes]) << "nothing past the frame";
    // The semaphore is free again for the host.
    sem_t* semaphore = sem_open(("/" + m_Name + ".lock").c_str(), 0);
    ASSERT_NE(semaphore, SEM_FAILED);
    EXPECT_EQ(0, sem_trywait(semaphore));
    sem_post(semaphore);
    sem_close(semaphore);
}

TEST_F(NScreenBridgeTest, KeysMouseAndResetFollowTheHost)
{
    Host& host = Connect();
    NScreenHeader& header = host.Header();
    m_Input->SetKeyState('b', true);
    m_Input->InputEndFrame();
    header.keyEventCount = 3;
    header.keyCodes[0] = 'a';
    header.keyActions[0] = 4;
    header.keyCodes[1] = 'b';
    header.keyActions[1] = 5;
    header.keyCodes[2] = 'c';
    header.keyActions[2] = 7;
    header.mouseButton = 1;
    header.mouseAction = 0;
    header.mouseX = 100;
    header.mouseY = 50;
    m_Bridge.Update();
    EXPECT_TRUE(m_Input->GetKey('a'));
    EXPECT_FALSE(m_Input->GetKey('b'));
    EXPECT_FALSE(m_Input->GetKey('c'));
    EXPECT_TRUE(m_Input->GetKey(324));
    EXPECT_EQ(0, header.keyEventCount);
    EXPECT_EQ(0, header.mouseAction) << "a press stays until the host changes it";
    EXPECT_EQ(100.0f, m_Input->GetMouseX());
    EXPECT_EQ(100.0f, m_Input->GetMouseDelta(0));
    header.mouseX = 110;
    header.mouseY = 40;
    m_Bridge.Update();
    EXPECT_EQ(10.0f, m_Input->GetMouseDelta(0));
    EXPECT_EQ(-10.0f, m_Input->GetMouseDelta(1));

    // A reset releases the keys and puts the default axes back.
    m_Input->GetAxes().clear();
    header.resetInput = 1;
    header.keyEventCount = 2;
    m_Bridge.Update();
    EXPECT_FALSE(m_Input->GetKey('a'));
    EXPECT_EQ(18u, m_Input->GetAxes().size());
    EXPECT_EQ(0, header.resetInput);
    EXPECT_EQ(2, header.mouseAction);
    EXPECT_EQ(0, header.keyEventCount);
}

TEST_F(NScreenBridgeTest, AHostileHostIsClampedOrIgnored)
{
    struct Case
    {
        const char* what;
        void (*write)(NScreenHeader&);
        // The first key pressed afterwards; 0 for none.
        int32_t pressed = 0;
    } cases[] = {
        {"33 key events", [](NScreenHeader& h) { h.keyEventCount = 33; }, 'z'},
        {"a huge count", [](NScreenHeader& h) { h.keyEventCount = 0x7fffffff; }, 'z'},
        {"a negative count", [](NScreenHeader& h) { h.keyEventCount = -4; }},
        {"key codes 0 and 570",
         [](NScreenHeader& h)
         {
             h.keyEventCount = 2;
             h.keyCodes[0] = 0;
             h.keyActions[0] = 4;
             h.keyCodes[1] = 570;
             h.keyActions[1] = 4;
         }},
        {"button 7", [](NScreenHeader& h) { h.mouseButton = 7, h.mouseAction = 0; }},
        {"button -1", [](NScreenHeader& h) { h.mouseButton = -1, h.mouseAction = 0; }},
        {"0 x 0", [](NScreenHeader& h) { h.requestedWidth = 0, h.requestedHeight = 0; }},
        {"4096 x 4096", [](NScreenHeader& h) { h.requestedWidth = 4096, h.requestedHeight = 4096; }},
        {"1281 x 720", [](NScreenHeader& h) { h.requestedWidth = 1281, h.requestedHeight = 720; }},
        {"-640 x 480", [](NScreenHeader& h) { h.requestedWidth = -640, h.requestedHeight = 480; }},
    };
    for (const Case& c : cases)
    {
        Host& host = Connect();
        m_Input->ResetInputAxes();
        c.write(host.Header());
        // The last of the 32 events the clamp keeps.
        if (host.Header().keyEventCount > 32)
        {
            host.Header().keyCodes[31] = 'z';
            host.Header().keyActions[31] = 4;
        }
        m_Bridge.Update();
        EXPECT_EQ(800, Width()) << c.what;
        EXPECT_EQ(600, Height()) << c.what;
        EXPECT_EQ(host.Header().keyEventCount, 0) << c.what;
        EXPECT_FALSE(m_Input->GetKey(330)) << c.what;
        int32_t pressed = 0;
        EXPECT_EQ(c.pressed, m_Input->GetFirstKeyDown(pressed) ? pressed : 0) << c.what;
        const bool copied = host.Pixels()[3] == 255;
        EXPECT_EQ(copied, host.Header().requestedWidth == 800) << c.what;
        EXPECT_EQ(0x11, host.Pixels()[kNScreenBlockBytes - kNScreenHeaderBytes - 1]) << c.what;
        m_Bridge.Close();
    }
}

TEST_F(NScreenBridgeTest, TheOptionOpensTheBridgeAndTheQuitClosesIt)
{
    logtest::ScopedCommandLine commandLine;
    const std::string id = std::to_string(m_Id);
    commandLine.Parse({"", "OrvexPlayer", "-nscreenid", id.c_str()});
    InitializeNScreenModule();
    ASSERT_NE(GetNScreenBridge(), nullptr);
    EXPECT_EQ(m_Id, GetNScreenBridge()->GetScreenId());
    EXPECT_EQ(m_Name, GetNScreenBridge()->GetSharedMem()->GetName().c_str());
    EXPECT_NE(GetPlayerLoopHookTable()[PlayerLoopSlot::NScreenUpdate], nullptr);
    GetGlobalCallbacks().playerQuitting.Invoke();
    EXPECT_EQ(-1, GetNScreenBridge()->GetScreenId());
    CleanupNScreenModule();
    EXPECT_EQ(GetNScreenBridge(), nullptr);
    EXPECT_EQ(GetPlayerLoopHookTable()[PlayerLoopSlot::NScreenUpdate], nullptr);
}
} // namespace
