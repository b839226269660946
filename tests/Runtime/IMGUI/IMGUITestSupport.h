#pragma once

// GUI behaviours and windows as C++ hooks for the immediate-mode GUI suites:
// a behaviour records every call it gets and runs a C++ body in place of
// OnGUI; window functions are C++ functions keyed by window id. The fixture
// makes the manager and the eight states, and takes them down with the entry
// points and the input queue.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/IMGUI/GUIEventTypes.h"
#include "Runtime/IMGUI/GUIManager.h"
#include "Runtime/IMGUI/GUIScriptEntryPoints.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/PlayerLoop/GUIEventManager.h"

struct TestGuiBehaviour
{
    TestGuiBehaviour(std::string behaviourName, std::vector<std::string>* calls, int32_t guiDepth = 1)
        : name(std::move(behaviourName)), log(calls), depth(guiDepth)
    {
        node.behaviour = this;
        node.guiCall = &Call;
        node.getIdList = [](void* b) { return &static_cast<TestGuiBehaviour*>(b)->ids; };
    }
    static bool Call(void* b, int32_t layoutMode, int32_t skinMode, int32_t display)
    {
        return CallBehaviourOnGUI(display, static_cast<TestGuiBehaviour*>(b)->ids, layoutMode, skinMode, 0, &Body, b);
    }
    static void* Body(void* b)
    {
        TestGuiBehaviour& self = *static_cast<TestGuiBehaviour*>(b);
        ImmediateGuiState& state = GetImmediateGuiState();
        if (self.log)
            self.log->push_back(self.name + ":" + std::to_string(state.event->type));
        state.depth = self.depth;
        if (self.onGUI)
            self.onGUI(state);
        return self.throws ? &self : nullptr;
    }

    std::string name;
    std::vector<std::string>* log;
    int32_t depth;
    bool throws = false;
    std::function<void(ImmediateGuiState&)> onGUI;
    GuiControlIdList ids;
    GuiBehaviourNode node;
};

// Window functions by window id.
inline std::map<int32_t, std::function<void(ImmediateGuiState&)>>& TestWindowFunctions()
{
    static std::map<int32_t, std::function<void(ImmediateGuiState&)>> functions;
    return functions;
}

class IMGUIFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CreateGuiManager();
        GetInputEventQueue().Clear();
        GetGuiScriptEntryPoints().callWindowDelegate = [](const GuiWindow& window) -> void*
        {
            auto found = TestWindowFunctions().find(window.id);
            if (found != TestWindowFunctions().end())
                found->second(GetImmediateGuiState());
            return nullptr;
        };
    }
    void TearDown() override
    {
        DestroyGuiManager();
        GetGuiScriptEntryPoints() = GuiScriptEntryPoints();
        GetInputEventQueue().Clear();
        TestWindowFunctions().clear();
        SetGuiClock(nullptr);
    }
    void Add(TestGuiBehaviour& behaviour) { GetGuiManager().AddGuiBehaviour(behaviour.node); }

    static GuiEventRecord MakeEvent(int32_t type, float x = 0.0f, float y = 0.0f, int32_t display = 0)
    {
        GuiEventRecord event;
        event.type = type;
        event.mousePosition = Vector2f(x, y);
        event.displayIndex = display;
        return event;
    }
    // One input event, then its result type.
    static int32_t Send(GuiEventRecord event)
    {
        DoGUIEvent(GetGuiManager(), event, true);
        return event.type;
    }
    static void Repaint(int32_t display = 0) { RepaintGuiForDisplay(display); }

    // A window call with a (C++) function present.
    static Rectf Window(ImmediateGuiState& state, int32_t id, const Rectf& rect, bool modal = false)
    {
        GuiWindowCall call;
        call.windowFunction = &TestWindowFunctions();
        call.isModal = modal;
        call.forceRect = modal;
        return DoWindow(state, id, rect, call);
    }
};
