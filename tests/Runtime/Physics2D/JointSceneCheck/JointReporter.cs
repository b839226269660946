// The joint scene's script: at Start one line with the hinge's and the
// distance joint's stored values as the data folder holds them; every fixed
// step one line with the hinge's joint angle and the weight's distance from
// the pivot; after 100 steps it quits.
using System;
using System.Globalization;
using OrvexEngine;

namespace Joints
{
    public class JointReporter : MonoBehaviour
    {
        HingeJoint2D hinge;
        GameObject weight;
        int step;

        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        void Start()
        {
            hinge = (HingeJoint2D)GameObject.Find("Bob").GetComponent(typeof(HingeJoint2D));
            weight = GameObject.Find("Weight");
            DistanceJoint2D rope = (DistanceJoint2D)weight.GetComponent(typeof(DistanceJoint2D));
            Console.WriteLine("JointReporter: hinge connected " + hinge.connectedBody.gameObject.name + " limits " +
                              F(hinge.limits.min) + " " + F(hinge.limits.max) + " useLimits " + hinge.useLimits +
                              " breakTorque " + F(hinge.breakTorque) + " anchor " + F(hinge.anchor.x) + " " +
                              F(hinge.anchor.y));
            Console.WriteLine("JointReporter: rope connected " + rope.connectedBody.gameObject.name + " distance " +
                              F(rope.distance) + " maxDistanceOnly " + rope.maxDistanceOnly + " auto " +
                              rope.autoConfigureDistance);
        }

        void FixedUpdate()
        {
            // The quit ends the frame: a busy machine's long frame runs more
            // fixed steps after the hundredth, which report nothing.
            if (hinge == null || step >= 100)
                return;
            Vector3 p = weight.transform.position;
            float reach = (float)Math.Sqrt(p.x * p.x + p.y * p.y);
            Console.WriteLine("JointReporter: step " + step + " angle " + F(hinge.jointAngle) + " reach " + F(reach));
            if (++step == 100)
                Application.Quit();
        }
    }
}
