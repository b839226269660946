// The flag scene's script on the cloth: the script surface's defaults and
// refusals once at the start, then every 0.5 s of game time the box of the
// cloth's particles ("box <time> <min xyz> <max xyz>"), and a quit after
// four seconds. Game time runs at 60 frames a second whatever the machine's
// load (Time.captureFramerate): the cloth steps by the frame's time, so the
// run is the same 240 frames on a quiet machine and on a busy one.
using System;
using OrvexEngine;

namespace Flag
{
    public class FlagScript : MonoBehaviour
    {
        Cloth cloth;
        float next = 0.5F;

        void Start()
        {
            Time.captureFramerate = 60;
            cloth = (Cloth)GetComponent("Cloth");
            Console.WriteLine("solverFrequency " + cloth.solverFrequency);
            Console.WriteLine("useContinuousCollision " + cloth.useContinuousCollision.ToString("R"));
            Console.WriteLine("coefficients " + cloth.coefficients.Length);
            cloth.coefficients = new ClothSkinningCoefficient[3];
            // The sphere pairs and capsules round trip through the script
            // surface (a pair holds two references).
            SphereCollider a = new GameObject("BallA").AddComponent<SphereCollider>();
            SphereCollider b = new GameObject("BallB").AddComponent<SphereCollider>();
            a.transform.position = new Vector3(5, 0, 0);
            b.transform.position = new Vector3(6, 0, 0);
            cloth.sphereColliders = new ClothSphereColliderPair[] { new ClothSphereColliderPair(a, b),
                                                                    new ClothSphereColliderPair(null, b) };
            ClothSphereColliderPair[] pairs = cloth.sphereColliders;
            Console.WriteLine("pairs " + pairs.Length + " " + pairs[0].first.name + " " + pairs[0].second.name + " " +
                              (pairs[1].first == null) + " " + pairs[1].second.name);
            CapsuleCollider c = new GameObject("Pole").AddComponent<CapsuleCollider>();
            c.transform.position = new Vector3(-5, 0, 0);
            cloth.capsuleColliders = new CapsuleCollider[] { c, null };
            CapsuleCollider[] capsules = cloth.capsuleColliders;
            Console.WriteLine("capsules " + capsules.Length + " " + capsules[0].name + " " + (capsules[1] == null));
            try
            {
                cloth.capsuleColliders = null;
            }
            catch (NullReferenceException e)
            {
                Console.WriteLine("refused " + e.Message);
            }
            try
            {
                cloth.sphereColliders = null;
            }
            catch (NullReferenceException e)
            {
                Console.WriteLine("refused " + e.Message);
            }
        }

        void Update()
        {
            if (Time.time >= next)
            {
                next += 0.5F;
                Vector3[] v = cloth.vertices;
                Vector3 min = v[0], max = v[0];
                foreach (Vector3 p in v)
                {
                    min = Vector3.Min(min, p);
                    max = Vector3.Max(max, p);
                }
                Console.WriteLine("box " + Time.time.ToString("R") + " " + min.x.ToString("R") + " " +
                                  min.y.ToString("R") + " " + min.z.ToString("R") + " " + max.x.ToString("R") + " " +
                                  max.y.ToString("R") + " " + max.z.ToString("R"));
            }
            if (Time.time >= 4.0F)
                Application.Quit();
        }
    }
}
