// The 2D physics scene's script on the disc: its body's stored mass and
// gravity scale once ("body <mass> <gravity scale>"), its position and
// velocity every fixed step through the body's members ("y <y> <vy>"), the
// collisions that start ("collision <other>"); it quits after two seconds.
using System;
using OrvexEngine;

namespace Subsystems
{
    public class Physics2DProbe : MonoBehaviour
    {
        Rigidbody2D body;

        void Start()
        {
            body = GetComponent<Rigidbody2D>();
            Console.WriteLine("body " + body.mass.ToString("R") + " " + body.gravityScale.ToString("R"));
        }

        void OnCollisionEnter2D(Collision2D collision)
        {
            Console.WriteLine("collision " + collision.gameObject.name);
        }

        void FixedUpdate()
        {
            Console.WriteLine("y " + body.position.y.ToString("R") + " " + body.velocity.y.ToString("R"));
            if (Time.time >= 2.0f)
                Application.Quit();
        }
    }
}
