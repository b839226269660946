// Handles on playable graphs, their playables and outputs: a node pointer and
// the node's version, passed to the engine by reference. A handle whose
// object was destroyed answers IsValid false; any other call on it raises.
using System;
using System.Runtime.CompilerServices;

namespace OrvexEngine.Experimental.Director
{
    public enum PlayState
    {
        Paused = 0,
        Playing = 1,
    }

    public enum DirectorUpdateMode
    {
        DSPClock = 0,
        GameTime = 1,
        UnscaledGameTime = 2,
        Manual = 3,
    }

    // What a walk hands to a script playable's callbacks.
    public struct FrameData
    {
        internal ulong m_FrameID;
        internal double m_DeltaTime;
        internal float m_Weight;
        internal float m_EffectiveWeight;
        internal float m_EffectiveSpeed;
        internal int m_Flags;

        public ulong frameId { get { return m_FrameID; } }
        public float deltaTime { get { return (float)m_DeltaTime; } }
        public float weight { get { return m_Weight; } }
        public float effectiveWeight { get { return m_EffectiveWeight; } }
        public float effectiveSpeed { get { return m_EffectiveSpeed; } }
        public bool evaluate { get { return (m_Flags & 1) != 0; } }
        public bool seekOccurred { get { return (m_Flags & 2) != 0; } }
    }

    // The type of the playables the engine makes without a managed instance
    // (PlayableHandle.GetPlayableType answers it).
    public class Playable
    {
    }

    // The base of playables written in script: override the callbacks the
    // playable needs; the engine calls only those a class overrides.
    public class ScriptPlayable : Playable
    {
        public PlayableHandle handle;

        public virtual void PrepareFrame(FrameData info) {}
        public virtual void ProcessFrame(FrameData info, object playerData) {}
        public virtual void OnGraphStart() {}
        public virtual void OnGraphStop() {}
        public virtual void OnDestroy() {}
        public virtual void OnPlayStateChanged(FrameData info, PlayState newState) {}
    }

    public struct PlayableHandle
    {
        internal IntPtr m_Handle;
        internal int m_Version;

        public static PlayableHandle Null
        {
            get { PlayableHandle handle; handle.m_Handle = IntPtr.Zero; handle.m_Version = 10; return handle; }
        }

        public bool IsValid() { return IsValidInternal(ref this); }
        public PlayState playState
        {
            get { return (PlayState)GetPlayStateInternal(ref this); }
            set { SetPlayStateInternal(ref this, (int)value); }
        }
        public double speed { get { return GetSpeedInternal(ref this); } set { SetSpeedInternal(ref this, value); } }
        public double time { get { return GetTimeInternal(ref this); } set { SetTimeInternal(ref this, value); } }
        public double duration
        {
            get { return GetDurationInternal(ref this); }
            set { SetDurationInternal(ref this, value); }
        }
        public bool isDone { get { return InternalGetDone(ref this); } set { InternalSetDone(ref this, value); } }
        public int inputCount
        {
            get { return GetInputCountInternal(ref this); }
            set { SetInputCountInternal(ref this, value); }
        }
        public int outputCount
        {
            get { return GetOutputCountInternal(ref this); }
            set { SetOutputCountInternal(ref this, value); }
        }
        public PlayableGraph graph { get { PlayableGraph g; GetGraphInternal(ref this, out g); return g; } }
        public PlayableHandle GetInput(int index) { PlayableHandle h; GetInputInternal(ref this, index, out h); return h; }
        public PlayableHandle GetOutput(int index) { PlayableHandle h; GetOutputInternal(ref this, index, out h); return h; }
        public void SetInputWeight(int index, float weight) { SetInputWeightFromIndexInternal(ref this, index, weight); }
        public float GetInputWeight(int index) { return GetInputWeightFromIndexInternal(ref this, index); }

        public object GetObject() { return GetScriptInstance(ref this); }
        public void SetObject(object instance) { SetScriptInstance(ref this, instance); }
        // The class of the playable's managed instance, else Playable.
        public Type GetPlayableType() { return GetPlayableTypeOf(ref this); }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool IsValidInternal(ref PlayableHandle playable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern object GetScriptInstance(ref PlayableHandle playable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetScriptInstance(ref PlayableHandle playable, object instance);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Type GetPlayableTypeOf(ref PlayableHandle playable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool CanChangeInputsInternal(ref PlayableHandle playable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool CanSetWeightsInternal(ref PlayableHandle playable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool CanDestroyInternal(ref PlayableHandle playable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetPlayStateInternal(ref PlayableHandle playable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetPlayStateInternal(ref PlayableHandle playable, int state);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern double GetSpeedInternal(ref PlayableHandle playable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetSpeedInternal(ref PlayableHandle playable, double speed);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern double GetTimeInternal(ref PlayableHandle playable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetTimeInternal(ref PlayableHandle playable, double time);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern double GetDurationInternal(ref PlayableHandle playable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetDurationInternal(ref PlayableHandle playable, double duration);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool InternalGetDone(ref PlayableHandle playable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalSetDone(ref PlayableHandle playable, bool done);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetInputCountInternal(ref PlayableHandle playable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int GetOutputCountInternal(ref PlayableHandle playable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInputCountInternal(ref PlayableHandle playable, int count);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetOutputCountInternal(ref PlayableHandle playable, int count);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetGraphInternal(ref PlayableHandle playable, out PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetInputInternal(ref PlayableHandle playable, int index, out PlayableHandle input);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void GetOutputInternal(ref PlayableHandle playable, int index, out PlayableHandle output);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInputWeightFromIndexInternal(ref PlayableHandle playable, int index, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float GetInputWeightFromIndexInternal(ref PlayableHandle playable, int index);
    }

    public struct PlayableOutput
    {
        internal IntPtr m_Handle;
        internal int m_Version;

        public bool IsValid() { return IsValidInternal(ref this); }
        public float weight { get { return InternalGetWeight(ref this); } set { InternalSetWeight(ref this, value); } }
        public int sourceInputPort
        {
            get { return InternalGetSourceInputPort(ref this); }
            set { InternalSetSourceInputPort(ref this, value); }
        }
        public PlayableHandle sourcePlayable
        {
            get { PlayableHandle h; INTERNAL_CALL_InternalGetSourcePlayable(ref this, out h); return h; }
            set { INTERNAL_CALL_InternalSetSourcePlayable(ref this, ref value); }
        }

        // The object the script outputs hand to ProcessFrame as player data.
        public object userData
        {
            get { return GetInternalUserData(ref this); }
            set { SetInternalUserData(ref this, value); }
        }
        public OrvexEngine.Object referenceObject
        {
            get { return GetInternalReferenceObject(ref this); }
            set { SetInternalReferenceObject(ref this, value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool IsValidInternal(ref PlayableOutput output);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern object GetInternalUserData(ref PlayableOutput output);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInternalUserData(ref PlayableOutput output, object data);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern OrvexEngine.Object GetInternalReferenceObject(ref PlayableOutput output);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetInternalReferenceObject(ref PlayableOutput output, OrvexEngine.Object reference);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_InternalGetSourcePlayable(ref PlayableOutput output, out PlayableHandle source);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool INTERNAL_CALL_InternalSetSourcePlayable(ref PlayableOutput output, ref PlayableHandle source);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int InternalGetSourceInputPort(ref PlayableOutput output);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalSetSourceInputPort(ref PlayableOutput output, int port);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern float InternalGetWeight(ref PlayableOutput output);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalSetWeight(ref PlayableOutput output, float weight);
    }

    public struct PlayableGraph
    {
        internal IntPtr m_Handle;
        internal int m_Version;

        public static PlayableGraph CreateGraph() { PlayableGraph g; InternalCreate(out g); return g; }
        public bool IsValid() { return IsValidInternal(ref this); }
        public void Destroy() { DestroyInternal(ref this); }
        public bool IsDone() { return InternalIsDone(ref this); }
        public void Play() { InternalPlay(ref this); }
        public void Stop() { InternalStop(ref this); }
        public void Evaluate(float deltaTime) { InternalEvaluate(ref this, deltaTime); }
        public int playableCount { get { return InternalPlayableCount(ref this); } }
        public int scriptOutputCount { get { return internalScriptOutputCount(ref this); } }
        public int rootPlayableCount { get { return InternalRootPlayableCount(ref this); } }
        public PlayableOutput GetScriptOutput(int index)
        {
            PlayableOutput output;
            InternalGetScriptOutput(ref this, index, out output);
            return output;
        }
        public PlayableHandle GetRootPlayable(int index)
        {
            PlayableHandle h;
            INTERNAL_CALL_InternalGetRootPlayable(index, ref this, out h);
            return h;
        }
        public PlayableHandle CreatePlayable()
        {
            PlayableHandle h;
            INTERNAL_CALL_InternalCreatePlayable(ref this, out h);
            return h;
        }
        // A playable whose script object is a new T (its constructor is not
        // run); the object's handle is the playable's.
        public T CreateScriptPlayable<T>() where T : ScriptPlayable
        {
            PlayableHandle h;
            T instance = INTERNAL_CALL_InternalCreateScriptPlayable(ref this, out h, null, typeof(T)) as T;
            if (instance != null)
                instance.handle = h;
            return instance;
        }
        public PlayableOutput CreateScriptOutput(string name)
        {
            PlayableOutput output;
            InternalCreateScriptOutput(ref this, name, out output);
            return output;
        }
        public bool Connect(PlayableHandle source, int sourceOutputPort, PlayableHandle destination, int destinationInputPort)
        {
            return INTERNAL_CALL_ConnectInternal(ref this, ref source, sourceOutputPort, ref destination, destinationInputPort);
        }
        public void Disconnect(PlayableHandle playable, int inputPort) { INTERNAL_CALL_DisconnectInternal(ref this, ref playable, inputPort); }
        public bool DestroyPlayable(PlayableHandle playable) { return INTERNAL_CALL_InternalDestroyPlayable(ref this, ref playable); }
        public bool DestroySubgraph(PlayableHandle playable) { return INTERNAL_CALL_InternalDestroySubgraph(ref this, ref playable); }

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool IsValidInternal(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalCreate(out PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void DestroyInternal(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool InternalIsDone(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalPlay(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalStop(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalEvaluate(ref PlayableGraph graph, float deltaTime);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int InternalPlayableCount(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int internalScriptOutputCount(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool InternalGetScriptOutput(ref PlayableGraph graph, int index, out PlayableOutput output);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern int InternalRootPlayableCount(ref PlayableGraph graph);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_InternalGetRootPlayable(int index, ref PlayableGraph graph, out PlayableHandle root);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool INTERNAL_CALL_InternalCreatePlayable(ref PlayableGraph graph, out PlayableHandle playable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern object INTERNAL_CALL_InternalCreateScriptPlayable(ref PlayableGraph graph, out PlayableHandle playable, object instance, Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool InternalCreateScriptOutput(ref PlayableGraph graph, string name, out PlayableOutput output);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool INTERNAL_CALL_ConnectInternal(ref PlayableGraph graph, ref PlayableHandle source, int sourceOutputPort, ref PlayableHandle destination, int destinationInputPort);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void INTERNAL_CALL_DisconnectInternal(ref PlayableGraph graph, ref PlayableHandle playable, int inputPort);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool INTERNAL_CALL_InternalDestroyPlayable(ref PlayableGraph graph, ref PlayableHandle playable);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool INTERNAL_CALL_InternalDestroySubgraph(ref PlayableGraph graph, ref PlayableHandle playable);
    }
}
