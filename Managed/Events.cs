// The argument-typed callbacks of the engine's events: the scene manager's
// notifications take them, and scripts use them for events of their own.
namespace OrvexEngine.Events
{
    public delegate void OrvexAction();
    public delegate void OrvexAction<T0>(T0 arg0);
    public delegate void OrvexAction<T0, T1>(T0 arg0, T1 arg1);
    public delegate void OrvexAction<T0, T1, T2>(T0 arg0, T1 arg1, T2 arg2);
    public delegate void OrvexAction<T0, T1, T2, T3>(T0 arg0, T1 arg1, T2 arg2, T3 arg3);
}

namespace OrvexEngine
{
    // The engine's side of an event's listener list: every method of the
    // list (method handles behind the GC handle) is invoked on the target
    // with the arguments; one that throws is logged and the rest still run.
    internal sealed class WeakListenerBindings
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void InvokeCallbacks(object inst, System.Runtime.InteropServices.GCHandle gchandle, object[] parameters);
    }
}
