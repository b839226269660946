// Script classes of the GUI module suite (tests/Bindings/IMGUIBindingsTests.cpp):
// OnGUI methods with and without display targets, and one whose name is
// ambiguous, so that looking it up throws.
using OrvexEngine;

namespace OrvexIMGUIFixture
{
    public class TargetsDisplayOne
    {
        [GUITarget(1)] void OnGUI() {}
    }

    public class TargetsTwoDisplays
    {
        [GUITarget(1, 2)] void OnGUI() {}
    }

    public class TargetsEveryDisplay
    {
        [GUITarget] void OnGUI() {}
    }

    public class NoTarget
    {
        void OnGUI() {}
    }

    public class Ambiguous
    {
        void OnGUI() {}
        void OnGUI(int display) {}
    }
}
