// The game script of the joint check: it hangs a bob of the default sphere
// on a hinge joint (limits of plus and minus 45 degrees, 1 m below its
// pivot), turns it out to 40 degrees about the pivot, and hangs a second
// body of 1 kg on a fixed joint that breaks above 5 N. Every fixed step for
// 3 s it prints the hinge angle; the second body's OnJointBreak prints the
// step and the force. It also prints what the joint calls give back (clamped
// records, a boolean of the motor, the force of the hinge, a call on a joint
// without a native component), then "Done".
using System;
using System.Runtime.Serialization;
using OrvexEngine;
using static CheckScripts.CheckScript;

namespace JointCheck
{
    public class BreakListener : MonoBehaviour
    {
        void OnJointBreak(float force)
        {
            Console.WriteLine("break: " + PendulumScript.steps + " " + Join(force));
        }
    }

    public class PendulumScript : MonoBehaviour
    {
        public static int steps;
        const float Arm = 1.0f;
        static readonly Vector3 Pivot = new Vector3(20, 20, 0);
        HingeJoint hinge;
        bool done;

        void Start()
        {
            GameObject bob = new GameObject("Bob");
            bob.transform.position = Pivot + new Vector3(0, -Arm, 0);
            bob.AddComponent("SphereCollider");
            hinge = (HingeJoint)bob.AddComponent("HingeJoint");
            hinge.axis = new Vector3(0, 0, 1);
            hinge.anchor = new Vector3(0, Arm, 0);
            JointLimits limits = hinge.limits;
            limits.min = -45;
            limits.max = 45;
            hinge.limits = limits;
            hinge.useLimits = true;
            // Out to 40 degrees along the circle about the pivot.
            Quaternion turn = Quaternion.AngleAxis(40, new Vector3(0, 0, 1));
            bob.transform.SetPositionAndRotation(Pivot + turn * new Vector3(0, -Arm, 0), turn);
            Print("setup", Join(Arm, Time.fixedDeltaTime, Physics.gravity.y, hinge.angle));

            GameObject weight = new GameObject("Weight");
            weight.transform.position = new Vector3(-20, 20, 0);
            weight.AddComponent("SphereCollider");
            FixedJoint fixedJoint = (FixedJoint)weight.AddComponent("FixedJoint");
            fixedJoint.breakForce = 5;
            weight.AddComponent<BreakListener>();

            PrintCalls();
        }

        void PrintCalls()
        {
            GameObject probe = new GameObject("Probe");
            probe.transform.position = new Vector3(0, 50, 50);
            HingeJoint h = (HingeJoint)probe.AddComponent("HingeJoint");
            JointLimits l = new JointLimits { min = 60, max = -30, contactDistance = -1 };
            h.limits = l;
            Print("limits", Join(h.limits.min, h.limits.max, h.limits.contactDistance, h.limits.bounceMinVelocity));
            JointSpring s = new JointSpring { spring = 2, damper = 1, targetPosition = 270 };
            h.spring = s;
            Print("spring", Join(h.spring.spring, h.spring.damper, h.spring.targetPosition));
            h.motor = new JointMotor { targetVelocity = 90, force = -5, freeSpin = true };
            Print("motor", Join(h.motor.targetVelocity, h.motor.force) + " " + h.motor.freeSpin);
            h.useMotor = true;
            h.useSpring = true;
            Print("switches", h.useMotor + " " + h.useSpring + " " + h.useLimits);
            SpringJoint sj = (SpringJoint)probe.AddComponent("SpringJoint");
            sj.tolerance = 0;
            sj.minDistance = 2;
            sj.maxDistance = 1;
            Print("spring joint", sj.tolerance.ToString("R", System.Globalization.CultureInfo.InvariantCulture) + " " +
                                  Join(sj.minDistance, sj.maxDistance));
            ConfigurableJoint c = (ConfigurableJoint)probe.AddComponent("ConfigurableJoint");
            c.targetRotation = new Quaternion(float.NaN, 0, 0, 1);
            c.xMotion = ConfigurableJointMotion.Limited;
            c.projectionMode = JointProjectionMode.PositionOnly;
            Print("configurable", Join(c.targetRotation.x, c.targetRotation.w) + " " + c.xMotion + " " + c.projectionMode);
            CharacterJoint ch = (CharacterJoint)new GameObject("Arm").AddComponent("CharacterJoint");
            ch.swing1Limit = new SoftJointLimit { limit = 1 };
            ch.swing2Limit = new SoftJointLimit { limit = -10 };
            Print("character", Join(ch.swing1Limit.limit, ch.swing2Limit.limit, ch.lowTwistLimit.limit, ch.highTwistLimit.limit));
            Print("self", Outcome(() => h.connectedBody = (Rigidbody)probe.GetComponent("Rigidbody")) + " " + (h.connectedBody == null));

            HingeJoint none = (HingeJoint)FormatterServices.GetUninitializedObject(typeof(HingeJoint));
            string[] calls = {
                Outcome(() => { var v = none.angle; }), Outcome(() => none.limits = l),
                Outcome(() => { var v = none.currentForce; }), Outcome(() => none.useMotor = true),
                Outcome(() => { var v = none.connectedBody; }),
            };
            Print("calls", string.Join(",", calls));
        }

        void FixedUpdate()
        {
            if (done)
                return;
            ++steps;
            Console.WriteLine("angle: " + steps + " " + hinge.angle.ToString("R", System.Globalization.CultureInfo.InvariantCulture));
            if (steps * Time.fixedDeltaTime >= 3.0f)
            {
                done = true;
                Print("force", Join(hinge.currentForce.magnitude));
                Console.WriteLine("Done");
            }
        }
    }
}
