// What the native script runtime calls in the engine assembly once it is
// loaded: the class library's start-up, and the base of data scripts.
using System;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    // Scripts that are assets rather than components.
    public partial class ScriptableObject : Object {}

    // Text and bytes stored as an asset ("OrvexEngine.TextAsset::get_<name>").
    public partial class TextAsset : Object
    {
        public extern string text { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern byte[] bytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    // Run once after the engine assembly loads.
    static class ClassLibraryInitializer
    {
        public static bool initialized;

        static void Init()
        {
            initialized = true;
            // The scripts' console prints go into the engine's log.
            OrvexLogWriter writer = new OrvexLogWriter();
            Console.SetOut(writer);
            Console.SetError(writer);
        }
    }
}
