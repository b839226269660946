// The engine assembly: the classes the engine binds to and the sample's
// scripts derive from. The scripting work grows it; games ship their own.
// HasNativeObject and RectTransform's recording of its driven-properties
// call are looked up by the scripting suites on these classes.
using System;

namespace OrvexEngine
{
    public class Object
    {
        // The native object; the engine writes it right after the header.
#pragma warning disable 649
        IntPtr m_CachedPtr;
#pragma warning restore 649

        public bool HasNativeObject() { return m_CachedPtr != IntPtr.Zero; }
    }

    public class Component : Object {}
    public class Behaviour : Component {}
    public class MonoBehaviour : Behaviour {}
    public class GameObject : Object {}
    public class Transform : Component {}

    public class RectTransform : Transform
    {
        // What the engine's calls delivered.
        public static int reapplyCount;
        public static RectTransform lastDriven;

        static void SendReapplyDrivenProperties(RectTransform driven)
        {
            ++reapplyCount;
            lastDriven = driven;
        }
    }

    // The exception the engine raises for its own failures in script calls.
    public class OrvexException : Exception
    {
        public OrvexException() {}
        public OrvexException(string message) : base(message) {}
    }
}
