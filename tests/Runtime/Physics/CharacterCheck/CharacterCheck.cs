// The game script of the character check: a floor mesh on a MeshCollider made
// from script (its calls and refusals), a CharacterController added to a new
// game object (its fitted size, the step offset's clamps), a move onto the
// floor delivering OnControllerColliderHit, and a hit handler that disables
// the character, which ends the delivery. It prints one "name: value" line
// per result, then "Done".
using System;
using OrvexEngine;
using static CheckScripts.CheckScript;

namespace CharacterCheck
{
    // Counts the hits it hears; with `stop` it disables the character at the
    // first one.
    public class HitListener : MonoBehaviour
    {
        public int hits;
        public bool stop;
        public ControllerColliderHit first;

        void OnControllerColliderHit(ControllerColliderHit hit)
        {
            if (hits++ == 0)
                first = hit;
            if (stop)
                hit.controller.enabled = false;
        }
    }

    public class CharacterScript : MonoBehaviour
    {
        bool done;

        static string Text(Vector3 v) { return Join(v.x, v.y, v.z); }

        void Update()
        {
            if (done)
                return;
            done = true;
            Mesh floorMesh = new Mesh();
            floorMesh.vertices = new Vector3[] { new Vector3(-5, 0, -5), new Vector3(5, 0, -5), new Vector3(5, 0, 5),
                                                 new Vector3(-5, 0, 5) };
            floorMesh.triangles = new int[] { 0, 2, 1, 0, 3, 2 };
            GameObject floor = new GameObject("Floor");
            MeshCollider ground = (MeshCollider)floor.AddComponent("MeshCollider");
            ground.sharedMesh = floorMesh;
            ground.isTrigger = true;
            ground.skinWidth = 0;
            Print("mesh collider", ReferenceEquals(ground.sharedMesh, floorMesh) + " " + ground.convex + " " +
                                   ground.isTrigger + " " + ground.inflateMesh + " " + (ground.skinWidth > 0));

            GameObject box = new GameObject("Crate");
            box.transform.position = new Vector3(0.7f, 0.5f, 0);
            ((BoxCollider)box.AddComponent("BoxCollider")).size = new Vector3(1, 1, 1);

            GameObject walker = new GameObject("Walker");
            walker.transform.position = new Vector3(-0.7f, 1.5f, 0);
            CharacterController character = (CharacterController)walker.AddComponent("CharacterController");
            Print("fitted", Join(character.radius, character.height, character.slopeLimit, character.skinWidth));
            character.radius = 0.3f;
            character.stepOffset = -1;
            float negative = character.stepOffset;
            character.stepOffset = 5;
            Print("step offset", Join(negative, character.stepOffset));
            character.stepOffset = 0.3f;
            character.isTrigger = true;
            Print("trigger", character.isTrigger.ToString());

            HitListener listener = (HitListener)walker.AddComponent(typeof(HitListener));
            CollisionFlags flags = character.Move(new Vector3(0, -1, 0));
            Print("move", (int)flags + " " + character.isGrounded + " " + Join(walker.transform.position.y) + " " +
                          (listener.hits >= 1));
            ControllerColliderHit hit = listener.first;
            Print("hit", (hit != null) + " " + (hit != null && ReferenceEquals(hit.controller, character)) + " " +
                         (hit != null ? hit.collider.name + " " + Text(hit.normal) : ""));

            // Against the floor and the crate at once; the first hit disables
            // the character, so no second hit arrives and the move's flags
            // still come back.
            listener.hits = 0;
            listener.stop = true;
            flags = character.Move(new Vector3(0.8f, -0.1f, 0));
            Print("stopped", listener.hits + " " + (int)flags + " " + character.enabled + " " + listener.first.collider.name);
            Print("Done", "");
            Console.WriteLine("Done");
        }
    }
}
