// A game assembly: one script class, one plain class, and a callback that
// records the advertising-identifier answer.
using System;

namespace OrvexGame
{
    public class Player : OrvexEngine.MonoBehaviour {}

    public class PlainThing {}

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
