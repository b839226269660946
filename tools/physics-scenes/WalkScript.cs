// The walk scene's script on the character: SimpleMove (1.5, 0, 0) every
// fixed step, "step <isGrounded> <x> <y>" after each, "hit <nx> <ny> <nz>"
// for every OnControllerColliderHit, and a quit after three seconds of game
// time.
using System;
using OrvexEngine;

namespace Walk
{
    public class WalkScript : MonoBehaviour
    {
        CharacterController controller;

        void Start()
        {
            controller = (CharacterController)GetComponent("CharacterController");
        }

        void FixedUpdate()
        {
            if (controller == null)
                return;
            controller.SimpleMove(new Vector3(1.5F, 0, 0));
            Vector3 p = transform.position;
            Console.WriteLine("step " + (controller.isGrounded ? 1 : 0) + " " + p.x.ToString("R") + " " +
                              p.y.ToString("R"));
            if (Time.time >= 3.0F)
                Application.Quit();
        }

        void OnControllerColliderHit(ControllerColliderHit hit)
        {
            Vector3 n = hit.normal;
            Console.WriteLine("hit " + n.x.ToString("R") + " " + n.y.ToString("R") + " " + n.z.ToString("R"));
        }
    }
}
