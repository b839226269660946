// A game assembly: script classes, one plain class, ScriptableObjects made
// the three ways, a callback that records the advertising-identifier answer
// and the static methods a build marks to run at load.
using System;

namespace OrvexGame
{
    public class Player : OrvexEngine.MonoBehaviour {}

    public class PlainThing {}

    // Counts its hook calls; it defines no FixedUpdate.
    public class Ticker : OrvexEngine.MonoBehaviour
    {
        public static int updates;
        public static int lateUpdates;
        void Update() { updates++; }
        void LateUpdate() { lateUpdates++; }
    }

    public class DerivedTicker : Ticker {}

    public class Thrower : OrvexEngine.MonoBehaviour
    {
        void Update() { throw new InvalidOperationException("thrown from Update"); }
    }

    // Can never be instantiated.
    public abstract class AbstractScript : OrvexEngine.MonoBehaviour {}
    public class GenericScript<T> : OrvexEngine.MonoBehaviour {}
    public class ClosedScript : GenericScript<int> {}

    // A script named like an engine class that is no behaviour.
    public class Behaviour : OrvexEngine.MonoBehaviour {}

    public class Settings : OrvexEngine.ScriptableObject
    {
        public static int constructed;
        public Settings() { constructed++; }
    }

    public class DerivedSettings : Settings {}

    // Fields and methods for the type queries.
    public class EnumHolder
    {
        public System.DayOfWeek day;
        [Obsolete] public int old;
        public int plain;
        public static void Make<T>() {}
        public static string Name(int index, float scale) { return ""; }
        [Obsolete] public static void Old() {}
    }

    [Obsolete("kept for the attribute queries")]
    public class OldThing {}

    public static class ScriptableProbe
    {
        public static object MakeWithNew() { return new Settings(); }
        public static object MakeByName(string name) { return OrvexEngine.ScriptableObject.CreateInstance(name); }
        public static object MakeByType() { return OrvexEngine.ScriptableObject.CreateInstance<DerivedSettings>(); }
        public static void Touch(OrvexEngine.ScriptableObject target) { target.SetDirty(); }
    }

    public static class AdvertisingProbe
    {
        public static string lastAnswer = "";

        public static Action<string, bool, string> MakeCallback()
        {
            return (identifier, tracking, error) => { lastAnswer = identifier + "|" + tracking + "|" + error; };
        }

        public static string LastAnswer() { return lastAnswer; }
    }

    // Load-time methods: each call appends "<class>.<method>;" to calls.
    public static class LoadTime
    {
        public static string calls = "";
    }

    public static class Boot
    {
        static void First() { LoadTime.calls += "Boot.First;"; }
        static void Second() { LoadTime.calls += "Boot.Second;"; }
    }

    public static class Core
    {
        static void Early() { LoadTime.calls += "Core.Early;"; }
        static void Late() { LoadTime.calls += "Core.Late;"; }
    }
}

namespace OrvexGame.Net
{
    public static class Lobby
    {
        static void ThrowNow()
        {
            OrvexGame.LoadTime.calls += "Lobby.ThrowNow;";
            throw new InvalidOperationException("thrown at load");
        }
    }
}
