// The test scene's script: at Start one line with its serialized fields
// (six kinds, declared in another order than the description gives them),
// one with the name and colour of each cube's material, one with the lights
// and cameras it finds; after two frames it quits.
using System;
using OrvexEngine;

namespace Scenes
{
    public class Reporter : MonoBehaviour
    {
        public int count = 1;
        public float speed = 1f;
        public string title = "none";
        public bool enabledFlag = false;
        public Vector3 offset = new Vector3(0, 0, 0);
        [SerializeField] Color tint = new Color(0, 0, 0, 0);

        int frames;

        void Start()
        {
            Console.WriteLine("Reporter: fields count=" + count + " speed=" + speed + " title=" + title +
                              " enabledFlag=" + enabledFlag + " offset=(" + offset.x + ", " + offset.y + ", " +
                              offset.z + ") tint=(" + tint.r + ", " + tint.g + ", " + tint.b + ", " + tint.a + ")");
            foreach (string name in new string[] { "Red Cube", "Green Cube", "Blue Cube" })
            {
                GameObject cube = GameObject.Find(name);
                if (cube == null)
                {
                    Console.WriteLine("Reporter: no " + name);
                    continue;
                }
                Material material = ((Renderer)cube.GetComponent(typeof(Renderer))).sharedMaterial;
                Color color = material.GetColor("_Color");
                Console.WriteLine("Reporter: " + name + " material " + material.name + " _Color=(" + color.r + ", " +
                                  color.g + ", " + color.b + ")" + " parent " +
                                  (cube.transform.parent == null ? "none" : cube.transform.parent.name));
            }
            Console.WriteLine("Reporter: cameras " + Camera.allCamerasCount + " point lights " + CountPointLights());
        }

        static int CountPointLights()
        {
            int count = 0;
            foreach (Light light in (Light[])OrvexEngine.Object.FindObjectsOfType(typeof(Light)))
                if (light.type == LightType.Point)
                    count++;
            return count;
        }

        void Update()
        {
            if (++frames == 2)
                Application.Quit();
        }
    }
}
