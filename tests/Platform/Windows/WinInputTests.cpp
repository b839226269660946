// The window input: key, character and mouse messages into the input
// manager, the frame's hand-over, focus loss, capture counting, coordinate
// conversion, the pen/touch filter, and window messages to GUI events.

#include <gtest/gtest.h>

#include <vector>

#include "Kits/Win32/Win32Input.h"
#include "Kits/Win32/Win32User.h"
#include "Kits/Win32/Win32XInput.h"
#include "Platform/Windows/MainWindow.h"
#include "Platform/Windows/PlayerErrors.h"
#include "Platform/Windows/PlayerMain.h"
#include "Platform/Windows/WinInput.h"
#include "Platform/Windows/WinInputEvents.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/GUIEventManager.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/PlayerLoop/Player/PlayerPause.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Serialization/Store/Loading/LoadingHooks.h"
#include "Support/EngineFixture.h"

namespace
{
using namespace win32;

constexpr intptr_t kReleased = intptr_t(1) << 31;
constexpr intptr_t kExtended = intptr_t(1) << 24;
constexpr intptr_t kAltContext = intptr_t(1) << 29;
constexpr intptr_t kRepeat = intptr_t(1) << 30;

int s_Dispatched = 0;

intptr_t CountingProc(WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    ++s_Dispatched;
    return DefWindowProc(window, message, wParam, lParam);
}

class WinInputTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        ResetUserState();
        ResetKeyStates();
        SetMessageExtraInfo(0);
        ASSERT_NE(RegisterWindowClass("InputTestClass", &CountingProc, 0), 0);
        m_Window = MakeWindow(kWsPopup | kWsVisible);
        GetPlayerShellState().mainWindow = m_Window;
        m_Input = static_cast<InputManager*>(
            Object::Produce(&InputManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kInputManagerSlot, m_Input);
        InitializeInput(m_Window);
        ASSERT_TRUE(IsInputInitialized());
        ActivateInput();
        GetInputEventQueue().Clear();
    }
    void TearDown() override
    {
        ShutdownInput();
        SetManagerInContext(kInputManagerSlot, nullptr);
        DestroyAndFreeObject(m_Input);
        GetInputEventQueue().Clear();
        GetPlayerShellState().mainWindow = nullptr;
        ResetUserState();
        UnregisterWindowClass("InputTestClass");
        EngineFixture::TearDown();
    }
    WindowHandle MakeWindow(uint32_t style)
    {
        CreateWindowDesc desc;
        desc.className = "InputTestClass";
        desc.style = style;
        desc.x = 100;
        desc.y = 50;
        desc.width = 640;
        desc.height = 480;
        return CreateWindowEx(desc, nullptr);
    }
    int32_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam)
    {
        bool handled = false;
        return ProcessInputMessage(m_Window, message, wParam, lParam, handled);
    }
    std::vector<std::pair<int32_t, bool>> Queued()
    {
        std::vector<std::pair<int32_t, bool>> keys;
        for (const RawInputBackend::KeyEvent& key : GetRawInputBackend()->GetQueuedKeys())
            keys.emplace_back(key.keyCode, key.pressed);
        return keys;
    }
    void EndFrame() { m_Input->InputEndFrame(); }

    WindowHandle m_Window = nullptr;
    InputManager* m_Input = nullptr;
};

using Keys = std::vector<std::pair<int32_t, bool>>;

TEST_F(WinInputTest, KeyMessagesQueueTheEngineKeys)
{
    const struct
    {
        const char* what;
        std::vector<std::pair<uint32_t, intptr_t>> messages;
        Keys keys;
    } cases[] = {
        {"AltGr: control with the alt context, then extended alt",
         {{kVkControl, kAltContext}, {kVkMenu, kExtended | kAltContext}},
         {{313, true}, {306, true}, {313, true}, {307, true}}},
        {"AltGr released", {{kVkControl, kAltContext | kReleased}}, {{313, false}, {306, false}}},
        {"print screen is only released: press and release", {{kVkSnapshot, kReleased}}, {{317, true}, {317, false}}},
        {"keypad enter and return", {{kVkReturn, kExtended}, {kVkReturn, 0}}, {{271, true}, {13, true}}},
        {"right control, left alt", {{kVkControl, kExtended}, {kVkMenu, 0}}, {{305, true}, {308, true}}},
        {"letters, digits, F15, the second backslash",
         {{'A', 0}, {'7', 0}, {0x7E, 0}, {0xE2, 0}},
         {{97, true}, {55, true}, {296, true}, {92, true}}},
        {"keys without an entry and codes above 255", {{0x07, 0}, {0x10A, 0}, {0xFF, 0}}, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const auto& [vk, lParam] : c.messages)
            Send((lParam & kReleased) ? uint32_t(kWmKeyUp) : uint32_t(kWmKeyDown), vk, lParam);
        EXPECT_EQ(Queued(), c.keys);
        GetRawInputBackend()->Update(false);
        EndFrame();
    }

    SetKeyStateEntry(kVkRShift, true);
    Send(kWmKeyDown, kVkShift, 0);
    EXPECT_EQ(Queued(), (Keys{{304, false}, {303, true}})) << "both shifts from their physical state";

    Send(kWmSysKeyDown, kVkSnapshot, kReleased);
    UpdateInputFrame();
    EXPECT_TRUE(m_Input->GetKeyDown(317));
    EXPECT_TRUE(m_Input->GetKeyUp(317));
    EXPECT_TRUE(m_Input->GetKey(303));
}

TEST_F(WinInputTest, TypedCharactersSkipControlCodes)
{
    for (uintptr_t unit : {uintptr_t('a'), uintptr_t(7), uintptr_t(8), uintptr_t(27), uintptr_t(10), uintptr_t(13),
                           uintptr_t(0xE9), uintptr_t(0x20AC)})
        Send(kWmChar, unit, 0);
    EXPECT_EQ(m_Input->GetInputString(), CoreString("a\b\n\r\xc3\xa9\xe2\x82\xac"));
    EndFrame();
    EXPECT_EQ(m_Input->GetInputString(), CoreString());
}

TEST_F(WinInputTest, TheFrameHandsOverKeysAndScaledRawMotion)
{
    GetRawInputBackend()->AddRawMouseDelta(10, 4, 1, 2);
    GetRawInputBackend()->AddRawMouseDelta(2, 0, 0, 0);
    Send(kWmKeyDown, 'W', 0);
    EXPECT_FALSE(m_Input->GetKey('w')) << "keys wait for the frame";
    UpdateInputFrame();
    EXPECT_TRUE(m_Input->GetKeyDown('w'));
    EXPECT_EQ(m_Input->GetMouseDelta(0), 6.0f);
    EXPECT_EQ(m_Input->GetMouseDelta(1), -2.0f);
    EXPECT_EQ(m_Input->GetMouseDelta(2), 1.0f);
    EXPECT_EQ(m_Input->GetMouseDelta(3), 2.0f);
    EndFrame();
    UpdateInputFrame();
    EXPECT_EQ(m_Input->GetMouseDelta(0), 0.0f) << "the accumulators restart each frame";

    // A text field with keyboard focus eats the frame's keys whole.
    m_Input->SetTextFieldInput(true);
    Send(kWmKeyDown, 'Q', 0);
    UpdateInputFrame();
    m_Input->SetTextFieldInput(false);
    UpdateInputFrame();
    EXPECT_FALSE(m_Input->GetKey('q'));
    m_Input->SetEatKeyPressOnTextFieldFocus(false);
    m_Input->SetTextFieldInput(true);
    Send(kWmKeyDown, 'Q', 0);
    UpdateInputFrame();
    EXPECT_TRUE(m_Input->GetKey('q'));
}

TEST_F(WinInputTest, FocusLossReleasesEveryKeyButtonAndJoystick)
{
    Send(kWmKeyDown, 'A', 0);
    Send(kWmLButtonDown, kMkLButton, 0);
    UpdateInputFrame();
    m_Input->SetJoystickAxis(3, 5, 0.7f);
    m_Input->SetKeyState(JoystickButtonToKeyCode(2, 4), true);
    m_Input->SetKeyState(JoystickButtonToKeyCode(0, 4), true);
    EndFrame();
    Send(kWmKeyDown, 'B', 0);

    DeactivateInput();
    EXPECT_FALSE(m_Input->AnyKey());
    EXPECT_TRUE(m_Input->GetKeyUp('a'));
    EXPECT_EQ(m_Input->GetJoystickAxis(3, 5), 0.0f);
    EXPECT_TRUE(Queued().empty());

    // Inactive: the hand-over waits.
    EndFrame();
    Send(kWmKeyDown, 'C', 0);
    UpdateInputFrame();
    EXPECT_FALSE(m_Input->GetKey('c'));
    EXPECT_EQ(Queued().size(), 1u);
    ActivateInput();
    UpdateInputFrame();
    EXPECT_TRUE(m_Input->GetKeyDown('c')) << "what was gathered stays for later";
}

TEST_F(WinInputTest, ButtonsShareOneCaptureAndTheMouseMovesInGamePixels)
{
    Send(kWmLButtonDown, kMkLButton, 0);
    Send(kWmRButtonDblClk, kMkRButton, 0);
    EXPECT_EQ(GetMouseCaptureCount(), 2);
    EXPECT_EQ(GetCapture(), m_Window);
    EXPECT_TRUE(m_Input->GetKey(kMouseButtonKeyCode + 1)) << "a double click presses like a down";
    Send(kWmXButtonDown, 2u << 16, 0);
    Send(kWmXButtonDown, 3u << 16, 0);
    EXPECT_TRUE(m_Input->GetKey(kMouseButtonKeyCode + 4));
    EXPECT_EQ(GetMouseCaptureCount(), 3) << "an unknown X button is ignored";
    Send(kWmXButtonUp, 2u << 16, 0);
    Send(kWmLButtonUp, 0, 0);
    EXPECT_EQ(GetMouseCaptureCount(), 1);
    EXPECT_EQ(GetCapture(), m_Window);
    Send(kWmRButtonUp, 0, 0);
    EXPECT_EQ(GetMouseCaptureCount(), 0);
    EXPECT_EQ(GetCapture(), nullptr);
    Send(kWmMButtonDown, 0, 0);
    Send(kWmCaptureChanged, 0, 0);
    EXPECT_EQ(GetMouseCaptureCount(), 0);

    bool handled = false;
    ProcessInputMessage(m_Window, kWmMouseWheel, 120u << 16, 0, handled);
    EXPECT_TRUE(handled) << "the wheel comes from raw input";

    Send(kWmMouseMove, 0, MakePointParam(10, 20));
    EXPECT_EQ(m_Input->GetMouseX(), 10.0f);
    EXPECT_EQ(m_Input->GetMouseY(), 459.0f);
    SetCursorPos(100 + 30, 50 + 40);
    UpdateInputFrame();
    EXPECT_EQ(m_Input->GetMouseX(), 30.0f) << "the frame reads the cursor";
    EXPECT_EQ(m_Input->GetMouseY(), 439.0f);
}

TEST(ClientToGamePoint, LetterboxScaleRoundingAndFlip)
{
    InputScreenGeometry geometry;
    geometry.width = 800;
    geometry.height = 600;
    const struct
    {
        float letterboxX, letterboxY, scale;
        int32_t clientX, clientY;
        bool clamp;
        float x, y;
    } cases[] = {
        {0, 0, 1, 0, 0, false, 0, 599},
        {0, 0, 1, 10, 20, false, 10, 579},
        {100, 50, 0.5f, 301, 151, false, 101, 548},
        {100, 50, 1, 90, 40, false, -10, 609},
        {0, 0, 1, -1, 700, false, -1, -101},
        {100, 50, 1, 90, 40, true, 0, 600},
        {0, 0, 1, 900, 700, true, 800, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.clientX << "," << c.clientY);
        geometry.letterboxX = c.letterboxX;
        geometry.letterboxY = c.letterboxY;
        geometry.scaleX = geometry.scaleY = c.scale;
        Vector2f point = ClientToGamePoint(c.clientX, c.clientY, c.clamp, geometry);
        EXPECT_EQ(point.x, c.x);
        EXPECT_EQ(point.y, c.y);
    }
}

TEST_F(WinInputTest, PenAndTouchMouseMessagesAreFilteredOnTheMainWindow)
{
    Message inside{m_Window, kWmLButtonDown, 0, MakePointParam(10, 10)};
    Message outside{m_Window, kWmLButtonDown, 0, MakePointParam(700, 10)};
    s_Dispatched = 0;
    EXPECT_TRUE(DispatchPlayerMessage(inside));
    SetMessageExtraInfo(static_cast<intptr_t>(kPenOrTouchSignature | 0x42));
    EXPECT_FALSE(DispatchPlayerMessage(outside)) << "a captionless window drops them all";
    WindowHandle framed = MakeWindow(kWsOverlappedWindow | kWsVisible);
    s_Dispatched = 1;
    GetPlayerShellState().mainWindow = framed;
    EXPECT_FALSE(DispatchPlayerMessage(Message{framed, kWmLButtonDown, 0, MakePointParam(10, 10)}));
    EXPECT_TRUE(DispatchPlayerMessage(Message{framed, kWmLButtonDown, 0, MakePointParam(2000, 10)}));
    EXPECT_TRUE(DispatchPlayerMessage(inside)) << "another window gets them";
    EXPECT_EQ(s_Dispatched, 3);
    GetPlayerShellState().mainWindow = m_Window;
}

TEST_F(WinInputTest, WindowMessagesBecomeGuiEvents)
{
    const struct
    {
        const char* what;
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
        float mouseX;
        int32_t type;
        int32_t button;
        int32_t clickCount;
        int32_t keyCode;
        int32_t character;
        int32_t functionKey;
        float deltaX, deltaY;
    } cases[] = {
        {"move", kWmMouseMove, 0, 0, 5, 2, 0, 0, 0, 0, 0, 4, 0},
        {"move without change", kWmMouseMove, 0, 0, 5, 11, 0, 0, 0, 0, 0, 0, 0},
        {"right and middle drag", kWmMouseMove, kMkRButton | kMkMButton, 0, 9, 3, 3, 0, 0, 0, 0, 4, 0},
        {"wheel", kWmMouseWheel, uintptr_t(uint16_t(-240)) << 16, 0, 50, 6, 0, 0, 0, 0, 0, 0, 6},
        {"horizontal wheel", kWmMouseHWheel, 120u << 16, 0, 50, 6, 0, 0, 0, 0, 0, 3, 0},
        {"left down", kWmLButtonDown, 0, 0, 9, 0, 0, 1, 0, 0, 0, 0, 0},
        {"left double click", kWmLButtonDblClk, 0, 0, 9, 0, 0, 2, 0, 0, 0, 0, 0},
        {"middle up", kWmMButtonUp, 0, 0, 9, 1, 2, 1, 0, 0, 0, 0, 0},
        {"right control (0xA3 counts as a function key)", kWmKeyDown, kVkControl, kExtended, 9, 4, 0, 0, 305, 0, 0x40,
         0, 0},
        {"F5", kWmKeyDown, 0x74, 0, 9, 4, 0, 0, 286, 0, 0x40, 0, 0},
        {"semicolon", kWmKeyUp, 0xBA, 0, 9, 5, 0, 0, 59, 0, 0, 0, 0},
        {"backspace", kWmKeyDown, kVkBack, 0, 9, 4, 0, 0, 8, 0, 0x40, 0, 0},
        {"home", kWmKeyDown, 0x24, 0, 9, 4, 0, 0, 278, 0, 0x40, 0, 0},
        {"unmapped key", kWmKeyDown, 0x07, 0, 9, 11, 0, 0, 0, 0, 0, 0, 0},
        {"return as a character", kWmChar, 13, 0, 9, 4, 0, 0, 0, 10, 0, 0, 0},
        {"delete character", kWmChar, 127, 0, 9, 11, 0, 0, 0, 0, 0, 0, 0},
        {"escape character", kWmChar, 27, 0, 9, 11, 0, 0, 0, 0, 0, 0, 0},
        {"tab character", kWmChar, 9, 0, 9, 4, 0, 0, 0, 9, 0, 0, 0},
        {"other message", kWmSize, 0, 0, 9, 11, 0, 0, 0, 0, 0, 0, 0},
    };
    InputScreenGeometry geometry;
    ASSERT_TRUE(GetInputScreenGeometry(geometry));
    m_Input->SetMousePosition(1, 100);
    ConvertMessageToInputEvent(kWmMouseMove, 0, 0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Input->SetMousePosition(c.mouseX, 100);
        GuiEventRecord event = ConvertMessageToInputEvent(c.message, c.wParam, c.lParam);
        EXPECT_EQ(event.type, c.type);
        if (event.type == GuiEventRecord::kIgnore)
            continue;
        EXPECT_EQ(event.button, c.button);
        EXPECT_EQ(event.clickCount, c.clickCount);
        EXPECT_EQ(event.keyCode, c.keyCode);
        EXPECT_EQ(event.character, c.character);
        EXPECT_EQ(event.modifiers & 0x40, c.functionKey);
        EXPECT_EQ(event.delta.x, c.deltaX);
        EXPECT_EQ(event.delta.y, c.deltaY);
        EXPECT_EQ(event.mousePosition.y, geometry.height - 100.0f);
    }

    SetKeyStateEntry(kVkShift, true);
    SetKeyStateEntry(kVkRWin, true);
    SetKeyStateEntry(kVkCapital, true);
    GuiEventRecord repeat = ConvertMessageToInputEvent(kWmKeyDown, 'A', kRepeat);
    EXPECT_EQ(repeat.modifiers, GuiEventRecord::kShift | GuiEventRecord::kCommand | GuiEventRecord::kCapsLock);
    EXPECT_TRUE(repeat.isRepeat);
    EXPECT_EQ(ConvertMessageToInputEvent(kWmChar, 'a', kReleased).type, GuiEventRecord::kIgnore);

    QueueInputEventFromMessage(m_Window, kWmSize, 0, 0);
    QueueInputEventFromMessage(m_Window, kWmKeyDown, 'A', 0);
    EXPECT_EQ(GetInputEventQueue().GetCount(), 1) << "ignore events are not queued";
}

TEST_F(WinInputTest, WindowSystemEventsReachTheInputManager)
{
    XInputTranslator translator;
    auto feed = [&](uint32_t keyCode, uint32_t keySym, bool pressed, const char* text)
    {
        XKeyEvent event;
        event.keyCode = keyCode;
        event.keySym = keySym;
        event.pressed = pressed;
        event.text = text;
        MessageBatch batch;
        translator.TranslateKey(m_Window, event, batch);
        for (size_t i = 0; i < batch.count; ++i)
            Send(batch.messages[i].message, batch.messages[i].wParam, batch.messages[i].lParam);
    };
    // "abc" typed: key codes of a, b, c on a US keyboard.
    const struct
    {
        uint32_t keyCode;
        char letter;
    } typed[] = {{38, 'a'}, {56, 'b'}, {54, 'c'}};
    for (const auto& key : typed)
    {
        const char text[2] = {key.letter, '\0'};
        feed(key.keyCode, static_cast<uint32_t>(key.letter), true, text);
        feed(key.keyCode, static_cast<uint32_t>(key.letter), false, nullptr);
    }
    feed(108, kXKeysymIsoLevel3Shift, true, nullptr);
    feed(107, 0xFF61, true, nullptr);
    EXPECT_EQ(Queued(), (Keys{{97, true},
                              {97, false},
                              {98, true},
                              {98, false},
                              {99, true},
                              {99, false},
                              {313, true},
                              {306, true},
                              {313, true},
                              {307, true}}))
        << "print screen's press alone sends nothing";
    feed(107, 0xFF61, false, nullptr);
    UpdateInputFrame();
    EXPECT_EQ(m_Input->GetInputString(), CoreString("abc"));
    EXPECT_TRUE(m_Input->GetKeyDown('a'));
    EXPECT_TRUE(m_Input->GetKeyUp('c'));
    EXPECT_TRUE(m_Input->GetKey(313));
    EXPECT_TRUE(m_Input->GetKeyDown(317));
}

TEST_F(WinInputTest, TheWindowServicesReachTheInputLayer)
{
    PlayerWindowServices saved = GetPlayerWindowServices();
    PlayerLoopEnvironmentHooks savedHooks = GetPlayerLoopEnvironmentHooks();
    const LoadingHooks savedLoading = GetLoadingHooks();
    InstallInputServices();
    const PlayerWindowServices& services = GetPlayerWindowServices();
    EXPECT_EQ(services.sendApplicationFocus, &SendApplicationFocus) << "focus messages come from the pause rules";
    intptr_t result = -1;
    EXPECT_FALSE(services.processInputMessage(m_Window, kWmKeyDown, 'Z', 0, &result));
    EXPECT_EQ(GetInputEventQueue().GetCount(), 1) << "the GUI event follows the backend";
    services.updateInputFrame();
    EXPECT_TRUE(m_Input->GetKey('z'));
    m_Input->InputEndFrame();
    services.activateInput(false);
    EXPECT_FALSE(m_Input->GetKey('z'));
    services.activateInput(true);
    m_Input->SetKeyState('z', true);
    GetPlayerLoopEnvironmentHooks().resetInputState();
    EXPECT_FALSE(m_Input->AnyKey());
    // A single scene load resets the input through the same layer.
    ASSERT_NE(GetLoadingHooks().resetInputState, nullptr);
    m_Input->SetKeyState('z', true);
    GetLoadingHooks().resetInputState();
    EXPECT_FALSE(m_Input->AnyKey());
    SetPlayerWindowServices(saved);
    SetPlayerLoopEnvironmentHooks(savedHooks);
    SetLoadingHooks(savedLoading);
}
} // namespace
