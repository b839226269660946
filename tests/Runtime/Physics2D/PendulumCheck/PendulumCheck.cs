// The game script of the pendulum check: a bob (a Rigidbody2D with a circle
// collider of radius 0.5, mass 1) at (2, 0) hung on a HingeJoint2D whose
// anchor (-2, 0) on the bob is the world origin, where the joint meets the
// ground body. Released from rest it swings down. Every fixed step prints
// the hinge's joint angle and the bob's position ("step n angle x y"), 150
// steps long, then the hinge's connected anchor and "Done". A second body,
// "Breaker", hangs on a hinge with a break force of 0.1, which its weight
// exceeds at once; a script of its own logs the "OnJointBreak2D" it hears
// ("broke <class> on <game object>"), and every step prints whether the
// broken joint is still there ("breaker joint <True|False>").
using System;
using System.Globalization;
using OrvexEngine;

namespace PendulumCheck
{
    public class PendulumScript : MonoBehaviour
    {
        GameObject bob;
        HingeJoint2D hinge;
        GameObject breaker;
        int step;

        static string F(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        void Start()
        {
            bob = new GameObject("Bob");
            bob.transform.position = new Vector3(2.0f, 0.0f, 0.0f);
            bob.AddComponent<Rigidbody2D>();
            bob.AddComponent<CircleCollider2D>();
            hinge = bob.AddComponent<HingeJoint2D>();
            hinge.anchor = new Vector2(-2.0f, 0.0f);

            breaker = new GameObject("Breaker");
            breaker.transform.position = new Vector3(-3.0f, 0.0f, 0.0f);
            breaker.AddComponent<Rigidbody2D>();
            breaker.AddComponent<HingeJoint2D>().breakForce = 0.1f;
            breaker.AddComponent<BreakListener>();
        }

        void FixedUpdate()
        {
            if (step > 150)
                return;
            Vector3 p = bob.transform.position;
            Console.WriteLine("step " + step + " " + F(hinge.jointAngle) + " " + F(p.x) + " " + F(p.y));
            Console.WriteLine("breaker joint " + (breaker.GetComponent(typeof(HingeJoint2D)) != null));
            if (step == 150)
            {
                Vector2 anchor = hinge.connectedAnchor;
                Console.WriteLine("connected " + F(anchor.x) + " " + F(anchor.y));
                Console.WriteLine("Done");
            }
            ++step;
        }
    }

    public class BreakListener : MonoBehaviour
    {
        void OnJointBreak2D(Joint2D joint)
        {
            Console.WriteLine("broke " + joint.GetType().Name + " on " + joint.gameObject.name);
        }
    }
}
