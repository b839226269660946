// The game script of the falling-box check: a static ground box (a box
// collider scaled to 20 x 1 with its top at y = 0) and a 1 x 1 box with a
// Rigidbody2D dropped from y = 5. Every fixed step prints the box's height
// as its transform has it ("step n y"), 100 steps long, then "Done".
using System;
using System.Globalization;
using OrvexEngine;

namespace FallingBoxCheck
{
    public class FallingBoxScript : MonoBehaviour
    {
        GameObject box;
        int step;

        void Start()
        {
            GameObject ground = new GameObject("Ground");
            ground.transform.position = new Vector3(0.0f, -0.5f, 0.0f);
            ground.transform.localScale = new Vector3(20.0f, 1.0f, 1.0f);
            ground.AddComponent<BoxCollider2D>();

            box = new GameObject("Box");
            box.transform.position = new Vector3(0.0f, 5.0f, 0.0f);
            box.AddComponent<Rigidbody2D>();
            box.AddComponent<BoxCollider2D>();
        }

        void FixedUpdate()
        {
            if (step > 100)
                return;
            Console.WriteLine("step " + step + " " + box.transform.position.y.ToString("R", CultureInfo.InvariantCulture));
            if (step == 100)
                Console.WriteLine("Done");
            ++step;
        }
    }
}
