// The game script of the pendulum check: a bob (a Rigidbody2D with a circle
// collider of radius 0.5, mass 1) at (2, 0) hung on a HingeJoint2D whose
// anchor (-2, 0) on the bob is the world origin, where the joint meets the
// ground body. Released from rest it swings down. Every fixed step prints
// the hinge's joint angle and the bob's position ("step n angle x y"), 150
// steps long, then the hinge's connected anchor and "Done".
using System;
using System.Globalization;
using OrvexEngine;

namespace PendulumCheck
{
    public class PendulumScript : MonoBehaviour
    {
        GameObject bob;
        HingeJoint2D hinge;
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
        }

        void FixedUpdate()
        {
            if (step > 150)
                return;
            Vector3 p = bob.transform.position;
            Console.WriteLine("step " + step + " " + F(hinge.jointAngle) + " " + F(p.x) + " " + F(p.y));
            if (step == 150)
            {
                Vector2 anchor = hinge.connectedAnchor;
                Console.WriteLine("connected " + F(anchor.x) + " " + F(anchor.y));
                Console.WriteLine("Done");
            }
            ++step;
        }
    }
}
