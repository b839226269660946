// The wheel colliders of the scripts: the engine's wheel collider component
// with its suspension, wheel and tire values, the torques and steer angle
// it hands the vehicle of its body, and what the wheel reads back (spin,
// ground contact, its pose). The engine implements the calls natively
// ("OrvexEngine.WheelCollider::<member>").
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    // One tire curve: it rises to the extremum and eases to the asymptote.
    [StructLayout(LayoutKind.Sequential)]
    public struct WheelFrictionCurve
    {
        float m_ExtremumSlip;
        float m_ExtremumValue;
        float m_AsymptoteSlip;
        float m_AsymptoteValue;
        float m_Stiffness;

        public float extremumSlip { get { return m_ExtremumSlip; } set { m_ExtremumSlip = value; } }
        public float extremumValue { get { return m_ExtremumValue; } set { m_ExtremumValue = value; } }
        public float asymptoteSlip { get { return m_AsymptoteSlip; } set { m_AsymptoteSlip = value; } }
        public float asymptoteValue { get { return m_AsymptoteValue; } set { m_AsymptoteValue = value; } }
        public float stiffness { get { return m_Stiffness; } set { m_Stiffness = value; } }
    }

    // What a grounded wheel touches; filled field by field by the engine.
    [StructLayout(LayoutKind.Sequential)]
    public struct WheelGroundHit
    {
        Vector3 m_Point;
        Vector3 m_Normal;
        Vector3 m_ForwardDir;
        Vector3 m_SidewaysDir;
        float m_Force;
        float m_ForwardSlip;
        float m_SidewaysSlip;
        Collider m_Collider;

        public Collider collider { get { return m_Collider; } set { m_Collider = value; } }
        public Vector3 point { get { return m_Point; } set { m_Point = value; } }
        public Vector3 normal { get { return m_Normal; } set { m_Normal = value; } }
        public Vector3 forwardDir { get { return m_ForwardDir; } set { m_ForwardDir = value; } }
        public Vector3 sidewaysDir { get { return m_SidewaysDir; } set { m_SidewaysDir = value; } }
        public float force { get { return m_Force; } set { m_Force = value; } }
        public float forwardSlip { get { return m_ForwardSlip; } set { m_ForwardSlip = value; } }
        public float sidewaysSlip { get { return m_SidewaysSlip; } set { m_SidewaysSlip = value; } }
    }

    public sealed partial class WheelCollider : Collider
    {
        public Vector3 center
        {
            get { Vector3 value; INTERNAL_get_center(out value); return value; }
            set { INTERNAL_set_center(ref value); }
        }
        public extern float radius
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float suspensionDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public JointSpring suspensionSpring
        {
            get { JointSpring value; INTERNAL_get_suspensionSpring(out value); return value; }
            set { INTERNAL_set_suspensionSpring(ref value); }
        }
        public extern float forceAppPointDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float mass
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float wheelDampingRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public WheelFrictionCurve forwardFriction
        {
            get { WheelFrictionCurve value; INTERNAL_get_forwardFriction(out value); return value; }
            set { INTERNAL_set_forwardFriction(ref value); }
        }
        public WheelFrictionCurve sidewaysFriction
        {
            get { WheelFrictionCurve value; INTERNAL_get_sidewaysFriction(out value); return value; }
            set { INTERNAL_set_sidewaysFriction(ref value); }
        }
        public extern float motorTorque
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float brakeTorque
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        // Degrees, within -360..360.
        public extern float steerAngle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool isGrounded
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float rpm
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float sprungMass
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // For every wheel of this wheel's body.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void ConfigureVehicleSubsteps(float speedThreshold, int stepsBelowThreshold,
                                                    int stepsAboveThreshold);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool GetGroundHit(out WheelGroundHit hit);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void GetWorldPose(out Vector3 pos, out Quaternion quat);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_center(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_center(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_suspensionSpring(out JointSpring value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_suspensionSpring(ref JointSpring value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_forwardFriction(out WheelFrictionCurve value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_forwardFriction(ref WheelFrictionCurve value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_sidewaysFriction(out WheelFrictionCurve value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_sidewaysFriction(ref WheelFrictionCurve value);
    }
}
