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
