// The car scene's script on the chassis: the sprung masses once, then
// motor torque 400 on the rear wheels for two seconds and brake torque
// 3000 on every wheel after, logging "step <time> <speed> <rear rpm>
// <front rpm> <ground collider> <rear wheel centre height> <front wheel
// rotation x> <front wheel rotation w>" every fixed step, and a quit after five seconds of game time.
using System;
using OrvexEngine;

namespace Car
{
    public class CarScript : MonoBehaviour
    {
        Rigidbody body;
        WheelCollider[] front = new WheelCollider[2];
        WheelCollider[] rear = new WheelCollider[2];
        bool reported;

        WheelCollider Wheel(string name)
        {
            return (WheelCollider)transform.Find(name).GetComponent("WheelCollider");
        }

        void Start()
        {
            body = (Rigidbody)GetComponent("Rigidbody");
            front[0] = Wheel("FrontLeft");
            front[1] = Wheel("FrontRight");
            rear[0] = Wheel("RearLeft");
            rear[1] = Wheel("RearRight");
            Console.WriteLine("radius " + rear[0].radius.ToString("R"));
            Console.WriteLine("attached " + (rear[0].attachedRigidbody == body));
            // The script surface's rules, on a front wheel put back after.
            front[0].steerAngle = 400.0F;
            Console.WriteLine("steer 400 " + front[0].steerAngle.ToString("R"));
            front[0].steerAngle = 0.000001F;
            Console.WriteLine("steer 1e-6 " + front[0].steerAngle.ToString("R"));
            front[0].ConfigureVehicleSubsteps(5.0F, 0, 1);
            front[0].ConfigureVehicleSubsteps(5.0F, 5, 1);
            front[0].suspensionSpring = front[0].suspensionSpring;
            WheelCollider lifted = (WheelCollider)GameObject.Find("LiftedWheel").GetComponent("WheelCollider");
            WheelGroundHit none;
            Console.WriteLine("lifted " + lifted.isGrounded + " " + lifted.GetGroundHit(out none) + " " +
                              (none.collider == null));
            WheelCollider detached = null;
            try
            {
                Console.WriteLine(detached.rpm);
            }
            catch (NullReferenceException)
            {
                Console.WriteLine("null wheel raises");
            }
        }

        void FixedUpdate()
        {
            if (!reported)
            {
                Console.WriteLine("sprung " + front[0].sprungMass.ToString("R") + " " + front[1].sprungMass.ToString("R") +
                                  " " + rear[0].sprungMass.ToString("R") + " " + rear[1].sprungMass.ToString("R"));
                reported = true;
            }
            bool driving = Time.time < 2.0F;
            foreach (WheelCollider wheel in rear)
                wheel.motorTorque = driving ? 400.0F : 0.0F;
            foreach (WheelCollider wheel in front)
                wheel.brakeTorque = driving ? 0.0F : 3000.0F;
            foreach (WheelCollider wheel in rear)
                wheel.brakeTorque = driving ? 0.0F : 3000.0F;
            Vector3 wheelAt;
            Quaternion wheelTurn;
            rear[0].GetWorldPose(out wheelAt, out wheelTurn);
            Vector3 frontAt;
            Quaternion frontTurn;
            front[0].GetWorldPose(out frontAt, out frontTurn);
            WheelGroundHit hit;
            bool grounded = rear[0].GetGroundHit(out hit) && rear[0].isGrounded;
            Console.WriteLine("step " + Time.time.ToString("R") + " " + body.velocity.z.ToString("R") + " " +
                              rear[0].rpm.ToString("R") + " " + front[0].rpm.ToString("R") + " " +
                              (grounded && hit.collider != null ? hit.collider.gameObject.name : "-") + " " +
                              wheelAt.y.ToString("R") + " " + frontTurn.x.ToString("R") + " " +
                              frontTurn.w.ToString("R"));
            if (Time.time >= 5.0F)
                Application.Quit();
        }
    }
}
