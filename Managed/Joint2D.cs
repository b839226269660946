// The 2D joints of the scripts: the engine's Joint2D components (distance,
// spring, fixed, friction, relative, target, hinge, slider and wheel joints)
// and the records they pass by address. The records keep the engine's raw
// layouts (plain floats); angles are degrees, as on the engine's side. The
// engine implements the calls natively ("OrvexEngine.<class>::<member>").
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace OrvexEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct JointMotor2D
    {
        float m_MotorSpeed;
        float m_MaximumMotorForce;
        public float motorSpeed { get { return m_MotorSpeed; } set { m_MotorSpeed = value; } }
        public float maxMotorTorque { get { return m_MaximumMotorForce; } set { m_MaximumMotorForce = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct JointAngleLimits2D
    {
        float m_LowerAngle;
        float m_UpperAngle;
        public float min { get { return m_LowerAngle; } set { m_LowerAngle = value; } }
        public float max { get { return m_UpperAngle; } set { m_UpperAngle = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct JointTranslationLimits2D
    {
        float m_LowerTranslation;
        float m_UpperTranslation;
        public float min { get { return m_LowerTranslation; } set { m_LowerTranslation = value; } }
        public float max { get { return m_UpperTranslation; } set { m_UpperTranslation = value; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct JointSuspension2D
    {
        float m_DampingRatio;
        float m_Frequency;
        float m_Angle;
        public float dampingRatio { get { return m_DampingRatio; } set { m_DampingRatio = value; } }
        public float frequency { get { return m_Frequency; } set { m_Frequency = value; } }
        public float angle { get { return m_Angle; } set { m_Angle = value; } }
    }

    public enum JointLimitState2D
    {
        Inactive = 0,
        LowerLimit = 1,
        UpperLimit = 2,
        EqualLimits = 3,
    }

    public partial class Joint2D : Behaviour
    {
        public extern Rigidbody2D connectedBody
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool enableCollision
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float breakForce
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float breakTorque
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Vector2 GetReactionForce(float timeStep)
        {
            Vector2 value;
            Internal_GetReactionForce(timeStep, out value);
            return value;
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Internal_GetReactionForce(float timeStep, out Vector2 value);
        public float GetReactionTorque(float timeStep) { return INTERNAL_CALL_GetReactionTorque(timeStep); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float INTERNAL_CALL_GetReactionTorque(float timeStep);
    }

    public partial class AnchoredJoint2D : Joint2D
    {
        public Vector2 anchor
        {
            get { Vector2 value; INTERNAL_get_anchor(out value); return value; }
            set { INTERNAL_set_anchor(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_anchor(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_anchor(out Vector2 value);
        public Vector2 connectedAnchor
        {
            get { Vector2 value; INTERNAL_get_connectedAnchor(out value); return value; }
            set { INTERNAL_set_connectedAnchor(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_connectedAnchor(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_connectedAnchor(out Vector2 value);
        public extern bool autoConfigureConnectedAnchor
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public sealed partial class SpringJoint2D : AnchoredJoint2D
    {
        public extern bool autoConfigureDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float distance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float dampingRatio
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float frequency
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public sealed partial class DistanceJoint2D : AnchoredJoint2D
    {
        public extern bool autoConfigureDistance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float distance
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool maxDistanceOnly
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public sealed partial class FrictionJoint2D : AnchoredJoint2D
    {
        public extern float maxForce
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float maxTorque
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public sealed partial class HingeJoint2D : AnchoredJoint2D
    {
        public extern bool useMotor
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool useLimits
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public JointMotor2D motor
        {
            get { JointMotor2D value; INTERNAL_get_motor(out value); return value; }
            set { INTERNAL_set_motor(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_motor(ref JointMotor2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_motor(out JointMotor2D value);
        public JointAngleLimits2D limits
        {
            get { JointAngleLimits2D value; INTERNAL_get_limits(out value); return value; }
            set { INTERNAL_set_limits(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_limits(ref JointAngleLimits2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_limits(out JointAngleLimits2D value);
        public extern JointLimitState2D limitState
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float referenceAngle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float jointAngle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float jointSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public float GetMotorTorque(float timeStep) { return INTERNAL_CALL_GetMotorTorque(timeStep); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float INTERNAL_CALL_GetMotorTorque(float timeStep);
    }

    public sealed partial class RelativeJoint2D : Joint2D
    {
        public extern float maxForce
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float maxTorque
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float correctionScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool autoConfigureOffset
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Vector2 linearOffset
        {
            get { Vector2 value; INTERNAL_get_linearOffset(out value); return value; }
            set { INTERNAL_set_linearOffset(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_linearOffset(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_linearOffset(out Vector2 value);
        public extern float angularOffset
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public Vector2 target
        {
            get { Vector2 value; INTERNAL_get_target(out value); return value; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_target(out Vector2 value);
    }

    public sealed partial class SliderJoint2D : AnchoredJoint2D
    {
        public extern bool autoConfigureAngle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float angle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool useMotor
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern bool useLimits
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public JointMotor2D motor
        {
            get { JointMotor2D value; INTERNAL_get_motor(out value); return value; }
            set { INTERNAL_set_motor(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_motor(ref JointMotor2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_motor(out JointMotor2D value);
        public JointTranslationLimits2D limits
        {
            get { JointTranslationLimits2D value; INTERNAL_get_limits(out value); return value; }
            set { INTERNAL_set_limits(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_limits(ref JointTranslationLimits2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_limits(out JointTranslationLimits2D value);
        public extern JointLimitState2D limitState
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float referenceAngle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float jointTranslation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float jointSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public float GetMotorForce(float timeStep) { return INTERNAL_CALL_GetMotorForce(timeStep); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float INTERNAL_CALL_GetMotorForce(float timeStep);
    }

    public sealed partial class TargetJoint2D : Joint2D
    {
        public Vector2 anchor
        {
            get { Vector2 value; INTERNAL_get_anchor(out value); return value; }
            set { INTERNAL_set_anchor(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_anchor(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_anchor(out Vector2 value);
        public Vector2 target
        {
            get { Vector2 value; INTERNAL_get_target(out value); return value; }
            set { INTERNAL_set_target(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_target(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_target(out Vector2 value);
        public extern bool autoConfigureTarget
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float maxForce
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float dampingRatio
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float frequency
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
    }

    public sealed partial class FixedJoint2D : AnchoredJoint2D
    {
        public extern float dampingRatio
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float frequency
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern float referenceAngle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
    }

    public sealed partial class WheelJoint2D : AnchoredJoint2D
    {
        public JointSuspension2D suspension
        {
            get { JointSuspension2D value; INTERNAL_get_suspension(out value); return value; }
            set { INTERNAL_set_suspension(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_suspension(ref JointSuspension2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_suspension(out JointSuspension2D value);
        public extern bool useMotor
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public JointMotor2D motor
        {
            get { JointMotor2D value; INTERNAL_get_motor(out value); return value; }
            set { INTERNAL_set_motor(ref value); }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_set_motor(ref JointMotor2D value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void INTERNAL_get_motor(out JointMotor2D value);
        public extern float jointTranslation
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float jointLinearSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float jointSpeed
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float jointAngle
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public float GetMotorTorque(float timeStep) { return INTERNAL_CALL_GetMotorTorque(timeStep); }
        [MethodImpl(MethodImplOptions.InternalCall)] extern float INTERNAL_CALL_GetMotorTorque(float timeStep);
    }
}
