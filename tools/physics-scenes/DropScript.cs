// The drop scene's script on the ball: "OnCollisionEnter <other>" for every
// collision that starts, "y <height>" every fixed step, and a quit after
// two seconds of game time.
using System;
using OrvexEngine;

namespace Drop
{
    public class DropScript : MonoBehaviour
    {
        Rigidbody body;

        void Start()
        {
            body = (Rigidbody)GetComponent("Rigidbody");
        }

        void OnCollisionEnter(Collision collision)
        {
            Console.WriteLine("OnCollisionEnter " + collision.gameObject.name);
        }

        void FixedUpdate()
        {
            if (body == null)
                return;
            Console.WriteLine("y " + body.position.y.ToString("R"));
            if (Time.time >= 2.0F)
                Application.Quit();
        }
    }
}
