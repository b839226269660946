// A game assembly: one script class, one plain class, and a callback that
// records the advertising-identifier answer.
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

    public static class AdvertisingProbe
    {
        public static string lastAnswer = "";

        public static Action<string, bool, string> MakeCallback()
        {
            return (identifier, tracking, error) => { lastAnswer = identifier + "|" + tracking + "|" + error; };
        }

        public static string LastAnswer() { return lastAnswer; }
    }
}
