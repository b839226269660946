// The game script of the three-room check: on the camera in room A, it
// renders that camera each frame into a 256 x 256 render texture, reads it
// back into "frame-<n>.png" in the game's folder, and in the next frame
// prints "visible <name> <isVisible>" for every renderer. Frames 1-2: door
// open, occlusion on; frame 3 turns occlusion off; frame 5 closes the door
// (its cube active, the portal closed); frame 7 turns occlusion on again;
// frame 9 quits.
using System;
using System.IO;
using OrvexEngine;

namespace OcclusionRoomsCheck
{
    public class OcclusionRooms : MonoBehaviour
    {
        Camera view;
        RenderTexture target;
        Texture2D readBack;
        GameObject door;
        OcclusionPortal portal;
        Renderer[] renderers;
        int frame;

        void Start()
        {
            view = (Camera)GetComponent("Camera");
            view.enabled = false;
            target = new RenderTexture(256, 256, 24);
            target.Create();
            readBack = new Texture2D(256, 256);
            GameObject portalObject = GameObject.Find("portal BC");
            portal = (OcclusionPortal)portalObject.GetComponent("OcclusionPortal");
            door = portalObject.transform.Find("door BC").gameObject;
            OrvexEngine.Object[] found = OrvexEngine.Object.FindObjectsOfType(typeof(MeshRenderer));
            renderers = new Renderer[found.Length + 1];
            for (int i = 0; i < found.Length; i++)
                renderers[i] = (Renderer)found[i];
            renderers[found.Length] = (Renderer)door.GetComponent("MeshRenderer");
            Vector3 forward = transform.forward;
            Console.WriteLine("forward " + forward.x.ToString("F5") + " " + forward.y.ToString("F5") + " " +
                              forward.z.ToString("F5") + " fov " + view.fieldOfView.ToString("F3") + " near " +
                              view.nearClipPlane.ToString("F3"));
        }

        void Update()
        {
            frame++;
            if (frame > 1)
            {
                foreach (Renderer r in renderers)
                    Console.WriteLine("visible " + (frame - 1) + " " + r.gameObject.name + " " + r.isVisible);
            }
            if (frame == 9)
            {
                Console.WriteLine("done");
                Application.Quit();
                return;
            }
            if (frame == 1 || frame == 7)
                view.useOcclusionCulling = true;
            if (frame == 3)
                view.useOcclusionCulling = false;
            if (frame == 5)
            {
                door.SetActive(true);
                portal.open = false;
            }
            view.targetTexture = target;
            view.Render();
            RenderTexture.active = target;
            readBack.ReadPixels(new Rect(0, 0, 256, 256), 0, 0, false);
            readBack.Apply();
            RenderTexture.active = null;
            File.WriteAllBytes("frame-" + frame + ".png", readBack.EncodeToPNG());
            Console.WriteLine("frame " + frame + " occlusion " + view.useOcclusionCulling + " door " + portal.open);
        }
    }
}
