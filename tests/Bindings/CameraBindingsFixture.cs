// Drives the camera calls from a script for the camera bindings suite: each
// probe answers what the calls gave as text ("Type: message" for a refusal),
// the suite compares it and reads the native camera behind it. Internal
// members (the mouse-event ray casts, the preview layer, the filter) are
// reached by reflection, as the engine's own callers reach them.
using System;
using System.Reflection;
using System.Runtime.InteropServices;
using OrvexEngine;

namespace OrvexBehaviourFixture
{
    public static class CameraProbe
    {
        // A bool whose byte is 2, as native code may hand one over.
        [StructLayout(LayoutKind.Explicit)]
        struct WideBool
        {
            [FieldOffset(0)] public byte raw;
            [FieldOffset(0)] public bool value;
        }

        static string Outcome(Func<object> call)
        {
            try
            {
                object result = call();
                return result == null ? "null" : result.ToString();
            }
            catch (Exception exception)
            {
                return exception.GetType().Name + ": " + exception.Message;
            }
        }

        static string Outcome(Action call)
        {
            return Outcome(() => { call(); return "ok"; });
        }

        static string V(Vector3 v) { return v.x + " " + v.y + " " + v.z; }

        static object CallInternal(object target, Type type, string name, params object[] arguments)
        {
            BindingFlags flags = BindingFlags.NonPublic | BindingFlags.Public |
                                 (target == null ? BindingFlags.Static : BindingFlags.Instance);
            try
            {
                return type.GetMethod(name, flags).Invoke(target, arguments);
            }
            catch (TargetInvocationException wrapped)
            {
                throw wrapped.InnerException;
            }
        }

        // The sort axis as stored after each value given.
        public static string SortAxis(Camera cam, float x, float y, float z)
        {
            cam.ResetTransparencySortSettings();
            cam.transparencySortAxis = new Vector3(x, y, z);
            return V(cam.transparencySortAxis);
        }

        public static string Values(Camera cam)
        {
            cam.allowHDR = false;
            bool hdrAfterAllow = cam.hdr;
            cam.hdr = true;
            WideBool two = new WideBool();
            two.raw = 2;
            cam.allowMSAA = two.value;
            cam.forceIntoRenderTexture = two.value;
            cam.clearStencilAfterLightingPass = true;
            cam.opaqueSortMode = OrvexEngine.Rendering.OpaqueSortMode.NoDistanceSort;
            cam.transparencySortMode = OrvexEngine.TransparencySortMode.Orthographic;
            cam.cameraType = CameraType.Preview;
            cam.stereoTargetEye = StereoTargetEyeMask.Left;
            cam.stereoConvergence = 3.5f;
            return string.Join(",", new string[] {
                hdrAfterAllow + " " + cam.allowHDR,
                "" + (int)cam.stereoActiveEye,
                Outcome(() => typeof(Camera).GetProperty("PreviewCullingLayer", BindingFlags.NonPublic |
                                                                                  BindingFlags.Static).GetValue(null, null)),
                Outcome(() => CallInternal(null, typeof(Camera), "IsFiltered", new object[] { null })),
                cam.opaqueSortMode + " " + cam.transparencySortMode + " " + cam.cameraType + " " + cam.stereoTargetEye +
                    " " + cam.stereoConvergence + " " + cam.clearStencilAfterLightingPass,
                Outcome(() => string.Join("|", (string[])CallInternal(cam, typeof(Camera), "GetCameraBufferWarnings"))),
            });
        }

        public static string CullDistances(Camera cam)
        {
            float[] distances = new float[32];
            distances[3] = 7.0f;
            cam.layerCullDistances = distances;
            return string.Join(",", new string[] {
                Outcome(() => cam.layerCullDistances = new float[31]),
                Outcome(() => cam.layerCullDistances = new float[33]),
                Outcome(() => cam.layerCullDistances = null),
                cam.layerCullDistances.Length + " " + cam.layerCullDistances[3],
            });
        }

        // A short array is refused; past the last camera the caller's
        // elements stay.
        public static string AllCameras(Camera sentinel)
        {
            int count = Camera.allCamerasCount;
            Camera[] longer = new Camera[count + 1];
            longer[count] = sentinel;
            return string.Join(",", new string[] {
                Outcome(() => Camera.GetAllCameras(new Camera[count - 1])),
                Outcome(() => Camera.GetAllCameras(null)),
                Outcome(() => Camera.GetAllCameras(longer)) + " " + (longer[count] == sentinel),
                "" + Camera.allCameras.Length,
            });
        }

        public static Camera Main() { return Camera.main; }

        public static object RaycastTry(Camera cam, bool twoD, Vector3 origin, Vector3 direction, float distance)
        {
            return CallInternal(cam, typeof(Camera), twoD ? "RaycastTry2D" : "RaycastTry",
                                new Ray(origin, direction), distance);
        }

        public static Matrix4x4 Oblique(Camera cam, Vector4 plane) { return cam.CalculateObliqueMatrix(plane); }

        public static string Refusals(Camera cam, Camera destroyed)
        {
            RenderBuffer[] nine = new RenderBuffer[9];
            return string.Join(",", new string[] {
                Outcome(() => cam.CalculateFrustumCorners(new Rect(0, 0, 1, 1), 5, Camera.MonoOrStereoscopicEye.Mono,
                                                          new Vector3[3])),
                Outcome(() => cam.CalculateFrustumCorners(new Rect(0, 0, 1, 1), 5, Camera.MonoOrStereoscopicEye.Mono,
                                                          null)),
                Outcome(() => cam.CopyFrom(null)),
                Outcome(() => cam.CopyFrom(destroyed)),
                Outcome(() => cam.SetTargetBuffers(new RenderBuffer[0], new RenderBuffer())),
                Outcome(() => cam.SetTargetBuffers(nine, new RenderBuffer())),
                Outcome(() => cam.SetTargetBuffers((RenderBuffer[])null, new RenderBuffer())),
            });
        }

        // Calls on a camera whose native object is gone.
        public static string Destroyed(Camera none)
        {
            return string.Join(",", new string[] {
                Outcome(() => none.transparencySortAxis),
                Outcome(() => none.hdr = true),
                Outcome(() => none.stereoActiveEye),
                Outcome(() => none.GetStereoViewMatrices()),
                Outcome(() => none.CalculateObliqueMatrix(new Vector4(0, 0, 1, -2))),
                Outcome(() => none.CalculateFrustumCorners(new Rect(0, 0, 1, 1), 1, Camera.MonoOrStereoscopicEye.Mono,
                                                           new Vector3[4])),
                Outcome(() => none.ResetFieldOfView()),
                Outcome(() => none.CopyFrom(null)),
                Outcome(() => RaycastTry(none, false, Vector3.zero, Vector3.forward, 1)),
                Outcome(() => none.layerCullDistances = new float[32]),
            });
        }

        public static int ActiveEye(Camera cam) { return (int)cam.stereoActiveEye; }

        // Out-of-range eyes, NaN and huge values: refused or harmless.
        public static string Hostile(Camera cam)
        {
            Matrix4x4 marked = new Matrix4x4();
            marked.m03 = 9;
            return string.Join(",", new string[] {
                Outcome(() => cam.SetStereoViewMatrix((Camera.StereoscopicEye)99, marked)),
                Outcome(() => cam.SetStereoProjectionMatrix((Camera.StereoscopicEye)(-5), marked)),
                Outcome(() => cam.GetStereoViewMatrix((Camera.StereoscopicEye)(-5)).m03 != 9),
                Outcome(() => cam.CalculateFrustumCorners(new Rect(0, 0, 1, 1), float.NaN,
                                                          (Camera.MonoOrStereoscopicEye)7, new Vector3[4])),
                Outcome(() => cam.CalculateFrustumCorners(new Rect(float.NaN, 0, 1e30f, 1), 5,
                                                          Camera.MonoOrStereoscopicEye.Mono, new Vector3[1 << 16])),
                Outcome(() => cam.layerCullDistances = new float[1 << 20]),
                Outcome(() => CallInternal(cam, typeof(Camera), "RaycastTry", new Ray(Vector3.zero,
                                           new Vector3(float.NaN, 0, 1)), float.PositiveInfinity)),
                Outcome(() => cam.CalculateObliqueMatrix(new Vector4(float.NaN, 0, 0, 0)).m22),
                Outcome(() => cam.CopyFrom(cam)),
            });
        }

        // Eye matrices set and read back (m03 of each), then reset.
        public static string Stereo(Camera cam)
        {
            Matrix4x4 left = new Matrix4x4();
            left.m03 = 1;
            left.m33 = 1;
            Matrix4x4 right = left;
            right.m03 = 2;
            cam.SetStereoViewMatrices(left, right);
            Matrix4x4[] views = cam.GetStereoViewMatrices();
            cam.SetStereoProjectionMatrix(Camera.StereoscopicEye.Right, right);
            string set = views.Length + " " + views[0].m03 + " " + views[1].m03 + " " +
                         cam.GetStereoViewMatrix(Camera.StereoscopicEye.Right).m03 + " " +
                         cam.GetStereoProjectionMatrix(Camera.StereoscopicEye.Right).m03;
            cam.ResetStereoViewMatrices();
            cam.ResetStereoProjectionMatrices();
            return set;
        }
    }
}
