// The physics scene's script on the ball: its rigid body's stored mass and
// drag once ("body <mass> <drag>"), its height every fixed step ("y <y>"),
// the trigger it falls through and the collisions that start
// ("trigger <other>", "collision <other>"); it quits after two seconds.
using System;
using OrvexEngine;

namespace Subsystems
{
    public class PhysicsProbe : MonoBehaviour
    {
        Rigidbody body;

        void Start()
        {
            body = GetComponent<Rigidbody>();
            Console.WriteLine("body " + body.mass.ToString("R") + " " + body.drag.ToString("R"));
        }

        void OnTriggerEnter(Collider other) { Console.WriteLine("trigger " + other.gameObject.name); }

        void OnCollisionEnter(Collision collision) { Console.WriteLine("collision " + collision.gameObject.name); }

        void FixedUpdate()
        {
            Console.WriteLine("y " + body.position.y.ToString("R"));
            if (Time.time >= 2.0f)
                Application.Quit();
        }
    }
}
