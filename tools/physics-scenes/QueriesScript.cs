// The queries scene's script on the camera: at Start the ray ahead of the
// camera ("hit <name> <distance>"), the number of colliders along it, the
// colliders a sphere around the first box overlaps; then every fixed step
// for one second "lifted <height>" of the body its constant force pushes up,
// and a quit.
using System;
using OrvexEngine;

namespace Queries
{
    public class QueriesScript : MonoBehaviour
    {
        Rigidbody lifted;
        int steps;

        void Start()
        {
            Vector3 eye = transform.position;
            RaycastHit hit;
            if (Physics.Raycast(eye, Vector3.forward, out hit))
                Console.WriteLine("hit " + hit.collider.gameObject.name + " " + hit.distance.ToString("R"));
            Console.WriteLine("all " + Physics.RaycastAll(eye, Vector3.forward).Length);
            Collider[] near = Physics.OverlapSphere(new Vector3(0, 1, -5), 1.0F);
            string[] names = new string[near.Length];
            for (int i = 0; i < near.Length; ++i)
                names[i] = near[i].gameObject.name;
            Array.Sort(names, StringComparer.Ordinal);
            Console.WriteLine("overlap " + string.Join(",", names));
            foreach (OrvexEngine.Object found in FindObjectsOfType(typeof(Rigidbody)))
                lifted = (Rigidbody)found;
        }

        void FixedUpdate()
        {
            if (lifted == null)
                return;
            Console.WriteLine("lifted " + lifted.position.y.ToString("R"));
            if (++steps == 51)
                Application.Quit();
        }
    }
}
