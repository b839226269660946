// The game script of the camera check: it finds the sample's camera, reads
// its stored settings, sets the projection and reads the matrices back, asks
// for motion vectors without depth, converts a point in the camera's plane,
// renders into a texture and back to the screen, lists the registered
// cameras, hands the camera to onPreCull, onPreRender and onPostRender through
// the engine's FireOnPreCull, FireOnPreRender and FireOnPostRender, calls on
// a wrapper without a native camera, renders the camera from script
// (counting its culls through onPreCull), makes it current with SetupCurrent
// and asks for cubemap renders; then it sets the sort axis, reads the
// camera-to-world matrix, the velocity and the stereo matrices, asks for the
// frustum corners and an oblique projection, tries refused arrays and casts
// a mouse-event ray without a physics module. It prints one
// "name: value" line per result, then "Done".
using System;
using System.Globalization;
using System.Reflection;
using System.Runtime.Serialization;
using OrvexEngine;
using static CheckScripts.CheckScript;

namespace CameraCheck
{
    public class CameraScript : MonoBehaviour
    {
        // Round-trip texts of the values, space-separated.
        static string Exact(params float[] values)
        {
            string[] texts = new string[values.Length];
            for (int i = 0; i < values.Length; ++i)
                texts[i] = values[i].ToString("R", CultureInfo.InvariantCulture);
            return string.Join(" ", texts);
        }

        // Row by row.
        static float[] Elements(Matrix4x4 m)
        {
            return new float[] { m.m00, m.m01, m.m02, m.m03, m.m10, m.m11, m.m12, m.m13,
                                 m.m20, m.m21, m.m22, m.m23, m.m30, m.m31, m.m32, m.m33 };
        }

        void Start()
        {
            Camera cam = (Camera)GameObject.Find("Main Camera").GetComponent("Camera");
            Print("stored", Join(cam.fieldOfView, cam.nearClipPlane, cam.farClipPlane, cam.depth));
            Print("main", Camera.main == cam);
            Print("current", Camera.current != null);
            Print("count", Camera.allCamerasCount);
            Print("listed", Camera.allCameras.Length == 1 && Camera.allCameras[0] == cam);

            Matrix4x4 view = cam.worldToCameraMatrix;
            Print("view", Join(view.m03, view.m13, view.m23, view.m22));
            cam.aspect = 2.0f;
            cam.fieldOfView = 90.0f;
            Matrix4x4 projection = cam.projectionMatrix;
            Print("projection", Join(projection.m00, projection.m11));
            cam.orthographic = true;
            cam.orthographicSize = 2.0f;
            Print("orthographic", Join(cam.projectionMatrix.m00, cam.projectionMatrix.m11));
            cam.orthographic = false;

            cam.depthTextureMode = DepthTextureMode.MotionVectors;
            Print("depth texture", (int)cam.depthTextureMode);

            cam.rect = new Rect(0.25f, 0.0f, 0.5f, 1.0f);
            Rect rect = cam.rect;
            Print("rect", Join(rect.x, rect.y, rect.width, rect.height));

            float[] distances = cam.layerCullDistances;
            distances[3] = 5.0f;
            cam.layerCullDistances = distances;
            Print("distances", cam.layerCullDistances.Length + " " + cam.layerCullDistances[3]);

            Vector3 inPlane = cam.WorldToScreenPoint(new Vector3(3.0f, 1.0f, -10.0f));
            Print("in plane", Join(inPlane.x, inPlane.y, inPlane.z));

            RenderTexture target = new RenderTexture(64, 32, 24);
            cam.targetTexture = target;
            Print("target", (cam.targetTexture == target) + " " + (cam.activeTexture == target) + " " +
                                cam.pixelWidth + "x" + cam.pixelHeight + " " + Camera.allCamerasCount);
            RenderTexture unbound = (RenderTexture)FormatterServices.GetUninitializedObject(typeof(RenderTexture));
            Print("unbound target", Outcome(() => cam.targetTexture = unbound) + " " + (cam.targetTexture == target));
            cam.targetTexture = null;
            Print("screen target", (cam.targetTexture == null) + " " + (cam.activeTexture == null));

            Camera seen = null;
            Camera.onPreCull = c => seen = c;
            typeof(Camera).GetMethod("FireOnPreCull", BindingFlags.Static | BindingFlags.NonPublic)
                .Invoke(null, new object[] { cam });
            Print("pre cull", seen == cam);
            Camera rendered = null, after = null;
            Camera.onPreRender = c => rendered = c;
            Camera.onPostRender = c => after = c;
            typeof(Camera).GetMethod("FireOnPreRender", BindingFlags.Static | BindingFlags.NonPublic)
                .Invoke(null, new object[] { cam });
            typeof(Camera).GetMethod("FireOnPostRender", BindingFlags.Static | BindingFlags.NonPublic)
                .Invoke(null, new object[] { cam });
            Print("pre and post render", (rendered == cam) + " " + (after == cam));

            string[] other = {
                Outcome(() => (cam.pixelWidth + cam.pixelHeight).ToString()),
                Outcome(() => cam.actualRenderingPath.ToString()),
                Outcome(() => { bool unused = cam.stereoEnabled; }),
                Outcome(() => cam.ScreenPointToRay(new Vector3(1.0f, 1.0f, 0.0f))),
                Outcome(() => cam.ResetAspect()),
                Outcome(() => cam.ResetProjectionMatrix()),
            };
            Print("other calls", string.Join(",", other));

            Camera none = (Camera)FormatterServices.GetUninitializedObject(typeof(Camera));
            string[] calls = {
                Outcome(() => { float unused = none.fieldOfView; }),
                Outcome(() => none.depth = 1.0f),
                Outcome(() => { Matrix4x4 unused = none.projectionMatrix; }),
                Outcome(() => none.WorldToScreenPoint(Vector3.zero)),
                Outcome(() => none.ResetAspect()),
                Outcome(() => { float[] unused = none.layerCullDistances; }),
                Outcome(() => none.targetTexture = null),
                Outcome(() => { RenderTexture unused = none.activeTexture; }),
            };
            Print("null calls", string.Join(",", calls));

            int culls = 0;
            Camera.onPreCull = c => { if (c == cam) ++culls; };
            cam.Render();
            bool restored = Camera.current == null;
            cam.RenderWithShader(null, "RenderType");
            cam.RenderDontRestore();
            Print("script renders", culls + " " + restored + " " + (Camera.current == cam));
            Camera.SetupCurrent(null);
            bool cleared = Camera.current == null;
            Camera.SetupCurrent(cam);
            Print("setup current", cleared + " " + (Camera.current == cam));
            RenderTexture cube = new RenderTexture(16, 16, 24);
            cube.isCubemap = true;
            RenderTexture flat = new RenderTexture(16, 16, 0);
            Print("cubemaps", cam.RenderToCubemap(cube, 3) + " " + cam.RenderToCubemap(flat) + " " +
                                  cam.RenderToCubemap((Cubemap)null) + " " + cam.RenderToCubemap((RenderTexture)null, 1) +
                                  " " + culls);
            cam.transparencySortAxis = new Vector3(0.0f, 2.0f, 0.0f);
            Vector3 axis = cam.transparencySortAxis;
            Print("sort axis", Join(axis.x, axis.y, axis.z));
            Print("fov aspect", Exact(cam.fieldOfView, cam.aspect));
            Print("view matrix", Exact(Elements(cam.worldToCameraMatrix)));
            Print("camera to world", Exact(Elements(cam.cameraToWorldMatrix)));
            Vector3 velocity = cam.velocity;
            Print("velocity", Join(velocity.x, velocity.y, velocity.z));
            Matrix4x4 left = Matrix4x4.TRS(new Vector3(1.0f, 0.0f, 0.0f), Quaternion.identity, Vector3.one);
            cam.SetStereoViewMatrix(Camera.StereoscopicEye.Left, left);
            Matrix4x4[] views = cam.GetStereoViewMatrices();
            Print("stereo views", views.Length + " " + Join(views[0].m03, cam.GetStereoViewMatrix(0).m03));
            cam.ResetStereoViewMatrices();
            Print("stereo projections", cam.GetStereoProjectionMatrices().Length);
            Vector3[] corners = new Vector3[4];
            cam.CalculateFrustumCorners(new Rect(0.0f, 0.0f, 1.0f, 1.0f), 5.0f, Camera.MonoOrStereoscopicEye.Mono,
                                        corners);
            float[] cornerValues = new float[12];
            for (int i = 0; i < 4; ++i)
            {
                cornerValues[i * 3] = corners[i].x;
                cornerValues[i * 3 + 1] = corners[i].y;
                cornerValues[i * 3 + 2] = corners[i].z;
            }
            Print("corners", Exact(cornerValues));
            Print("projection matrix", Exact(Elements(cam.projectionMatrix)));
            Print("oblique", Exact(Elements(cam.CalculateObliqueMatrix(new Vector4(0.0f, 0.0f, 1.0f, -2.0f)))));
            Print("projection after", Exact(Elements(cam.projectionMatrix)));
            Print("short corners", Outcome(() => cam.CalculateFrustumCorners(new Rect(0, 0, 1, 1), 5.0f,
                                                                             Camera.MonoOrStereoscopicEye.Mono,
                                                                             new Vector3[3]), true));
            Print("31 distances", Outcome(() => cam.layerCullDistances = new float[31], true) + " " +
                                      cam.layerCullDistances[3]);
            Print("short cameras", Outcome(() => Camera.GetAllCameras(new Camera[Camera.allCamerasCount - 1]), true));
            object hit = typeof(Camera).GetMethod("RaycastTry", BindingFlags.Instance | BindingFlags.NonPublic)
                             .Invoke(cam, new object[] { new Ray(Vector3.zero, Vector3.forward), 100.0f });
            Print("raycast", hit == null ? "null" : hit.ToString());
            Console.WriteLine("Done");
        }
    }
}
