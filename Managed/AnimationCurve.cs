// Keyframed curves: the managed AnimationCurve owns a native curve (its first
// field) from its constructor (Init) to its finalizer (Cleanup); every other
// member reads or edits that curve. Without it a call raises
// NullReferenceException "GetRef"; a key index outside the curve raises
// IndexOutOfRangeException named after the call.
using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    // The native key's layout: time, value, slopes into and out of the key.
    [StructLayout(LayoutKind.Sequential)]
    public struct Keyframe
    {
        float m_Time;
        float m_Value;
        float m_InTangent;
        float m_OutTangent;

        public Keyframe(float time, float value) : this(time, value, 0f, 0f) {}
        public Keyframe(float time, float value, float inTangent, float outTangent)
        {
            m_Time = time;
            m_Value = value;
            m_InTangent = inTangent;
            m_OutTangent = outTangent;
        }

        public float time { get { return m_Time; } set { m_Time = value; } }
        public float value { get { return m_Value; } set { m_Value = value; } }
        public float inTangent { get { return m_InTangent; } set { m_InTangent = value; } }
        public float outTangent { get { return m_OutTangent; } set { m_OutTangent = value; } }
    }

    // What a curve does before its first and after its last key.
    public enum WrapMode
    {
        Once = 1,
        Loop = 2,
        PingPong = 4,
        Default = 0,
        ClampForever = 8,
        Clamp = 1,
    }

    [StructLayout(LayoutKind.Sequential)]
    public sealed class AnimationCurve
    {
        internal IntPtr m_Ptr;

        public AnimationCurve(params Keyframe[] keys) { Init(keys); }
        public AnimationCurve() { Init(null); }
        ~AnimationCurve() { Cleanup(); }

        public Keyframe[] keys { get { return GetKeys(); } set { SetKeys(value); } }
        public Keyframe this[int index] { get { return GetKey_Internal(index); } }
        public extern int length { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern WrapMode preWrapMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public extern WrapMode postWrapMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern float Evaluate(float time);
        // A key with smoothed tangents; -1 when a key at that time exists.
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int AddKey(float time, float value);
        public int AddKey(Keyframe key) { return INTERNAL_CALL_AddKey_Internal(this, ref key); }
        // The key's new index.
        public int MoveKey(int index, Keyframe key) { return INTERNAL_CALL_MoveKey(this, index, ref key); }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void RemoveKey(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SmoothTangents(int index, float weight);

        Keyframe GetKey_Internal(int index)
        {
            Keyframe key;
            INTERNAL_CALL_GetKey_Internal(this, index, out key);
            return key;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Init(Keyframe[] keys);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Cleanup();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetKeys(Keyframe[] keys);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Keyframe[] GetKeys();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_AddKey_Internal(AnimationCurve self, ref Keyframe key);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern int INTERNAL_CALL_MoveKey(AnimationCurve self, int index, ref Keyframe key);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetKey_Internal(AnimationCurve self, int index, out Keyframe key);
    }
}
