// Crashes the player on purpose at its first frame through Application's
// ForceCrash: mode 0 (a write through a null pointer) unless FORCE_CRASH_MODE
// names another.
using System;
using System.Reflection;
using OrvexEngine;

namespace ApplicationCheck
{
    public class ForceCrash : MonoBehaviour
    {
        void Start()
        {
            Console.WriteLine("ForceCrash: crashing");
            MethodInfo crash = typeof(Application).GetMethod("ForceCrash", BindingFlags.NonPublic | BindingFlags.Static);
            string mode = Environment.GetEnvironmentVariable("FORCE_CRASH_MODE");
            crash.Invoke(null, new object[] {mode != null ? int.Parse(mode) : 0});
            Console.WriteLine("ForceCrash: still running");
        }
    }
}
