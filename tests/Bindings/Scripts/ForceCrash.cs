// Crashes the player on purpose at its first frame through Application's
// ForceCrash (mode 0: a write through a null pointer).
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
            crash.Invoke(null, new object[] {0});
            Console.WriteLine("ForceCrash: still running");
        }
    }
}
