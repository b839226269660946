// The data's built-in shaders drawn from a game script. The sample's cube
// (the lit "Default-Material") and copies made by Instantiate, each with a
// material of its own colour; the scene is picked by ORVEX_SCENE:
//   lit     four cubes lit by the sample's directional light (no shadows)
//           and a point light, with a flat ambient colour
//   spot    the lit scene's cubes under the sun and a spot light (no
//           point light)
//   two-lights  the lit scene's cubes under the sun and two point lights,
//           each added by its own pass
//   fog     the lit scene's cubes under the sun alone, in linear fog of
//           the script's colour from 8 to 14 units of view depth
//   fog-exp, fog-exp2  the same in exponential and squared exponential
//           fog of density 0.08
//   fog-point  the linear fog scene with the lit scene's point light
//   shadow  a ground plane (a flat scaled cube) under one cube, the
//           directional light casting hard shadows at full strength
//   spot-shadow  the shadow scene's ground and cube under the spot scene's
//           spot light casting hard shadows at full strength (the sun
//           casting none)
//   sprite  a sprite of a 4 x 4 texture drawn by a SpriteRenderer without
//           a material of its own (the cube out of view)
//   skybox  the camera clearing with the render settings' skybox, a
//           material of the gradient sky shader ("Skybox/Gradient") with
//           the script's sky and ground colours (the cube out of view)
// Every scene runs with anti-aliasing 0 at the default quality level. It
// logs "check: ready" once the frames have settled. lit_shaders_check.py
// holds the same values.
using System;
using OrvexEngine;
using OrvexEngine.Rendering;
using Object = OrvexEngine.Object;

namespace LitShadersCheck
{
    public class LitShadersScript : MonoBehaviour
    {
        static readonly Vector3[] Places = {
            new Vector3(-3f, -1f, 0f), new Vector3(-1f, 1.5f, 0f), new Vector3(1.2f, -0.8f, -1f),
            new Vector3(3.2f, 1.4f, 1f),
        };
        static readonly Color[] Colours = {
            new Color(1f, 1f, 1f, 1f), new Color(0.9f, 0.3f, 0.2f, 1f), new Color(0.3f, 0.8f, 0.4f, 1f),
            new Color(0.4f, 0.5f, 1f, 1f),
        };

        // The copies carry this script too: only the first builds the scene.
        static bool built;
        string scene;
        int frame;

        void Start()
        {
            if (built)
            {
                Object.Destroy(this);
                return;
            }
            built = true;
            scene = Environment.GetEnvironmentVariable("ORVEX_SCENE") ?? "lit";
            QualitySettings.antiAliasing = 0;
            RenderSettings.ambientMode = AmbientMode.Flat;
            RenderSettings.ambientLight = new Color(0.2f, 0.2f, 0.25f, 1f);
            Material sample = ((Renderer)GetComponent("MeshRenderer")).sharedMaterial;
            Debug.Log("check: cube material " + sample.name + " " + (sample.shader != null ? sample.shader.name : "none"));
            Debug.Log("check: path " +
                      ((Camera)GameObject.Find("Main Camera").GetComponent("Camera")).actualRenderingPath);
            Light sun = (Light)GameObject.Find("Directional Light").GetComponent("Light");
            sun.shadows = LightShadows.None;
            if (scene == "lit" || scene == "spot" || scene == "two-lights" || scene.StartsWith("fog"))
            {
                for (int i = 1; i < Places.Length; ++i)
                    Place(((GameObject)Object.Instantiate(gameObject)).transform, Places[i], Colours[i]);
                Place(transform, Places[0], Colours[0]);
            }
            if (scene == "lit" || scene == "two-lights" || scene == "fog-point")
                AddPointLight(new Vector3(0f, 0.5f, -2.5f), 6f, new Color(1f, 0.6f, 0.3f, 1f));
            if (scene == "two-lights")
                AddPointLight(new Vector3(-2.5f, 2.5f, -1.5f), 5f, new Color(0.3f, 0.5f, 1f, 1f));
            if (scene.StartsWith("fog"))
            {
                RenderSettings.fog = true;
                RenderSettings.fogMode = scene == "fog-exp"    ? FogMode.Exponential
                                         : scene == "fog-exp2" ? FogMode.ExponentialSquared
                                                               : FogMode.Linear;
                RenderSettings.fogDensity = 0.08f;
                RenderSettings.fogColor = new Color(0.7f, 0.6f, 0.5f, 1f);
                RenderSettings.fogStartDistance = 8f;
                RenderSettings.fogEndDistance = 14f;
            }
            if (scene == "spot" || scene == "spot-shadow")
            {
                Light spot = (Light) new GameObject("Spot Light").AddComponent("Light");
                spot.type = LightType.Spot;
                spot.range = 12f;
                spot.spotAngle = 50f;
                spot.color = new Color(1f, 0.9f, 0.6f, 1f);
                spot.intensity = 1f;
                spot.transform.position = new Vector3(0f, 4f, -4f);
                spot.transform.rotation = Quaternion.Euler(45f, 0f, 0f);
                if (scene == "spot-shadow")
                {
                    spot.shadows = LightShadows.Hard;
                    spot.shadowStrength = 1f;
                }
            }
            if (scene == "shadow" || scene == "spot-shadow")
            {
                GameObject ground = (GameObject)Object.Instantiate(gameObject);
                Place(ground.transform, new Vector3(0f, -1.6f, 2f), new Color(0.8f, 0.8f, 0.8f, 1f));
                ground.transform.rotation = Quaternion.identity;
                ground.transform.localScale = new Vector3(12f, 0.2f, 12f);
                Place(transform, new Vector3(0f, 0f, 0f), Colours[1]);
                transform.rotation = Quaternion.identity;
                if (scene == "shadow")
                {
                    sun.shadows = LightShadows.Hard;
                    sun.shadowStrength = 1f;
                }
            }
            if (scene == "sprite")
            {
                // The cube stays out of view.
                Place(transform, new Vector3(0f, -20f, 0f), Colours[2]);
                Texture2D texture = new Texture2D(4, 4);
                Color[] pixels = new Color[16];
                for (int i = 0; i < pixels.Length; ++i)
                    pixels[i] = new Color(0.75f, 0.5f, 0.25f, 1f);
                texture.SetPixels(0, 0, 4, 4, pixels, 0);
                texture.Apply();
                GameObject holder = new GameObject("Sprite");
                SpriteRenderer sprite = (SpriteRenderer)holder.AddComponent("SpriteRenderer");
                sprite.sprite = Sprite.Create(texture, new Rect(0f, 0f, 4f, 4f), new Vector2(0.5f, 0.5f), 2f);
                holder.transform.position = new Vector3(2f, 1f, 0f);
                Material used = sprite.sharedMaterial;
                Debug.Log("check: sprite material " + (used != null ? used.name + " " + used.shader.name : "none"));
            }
            if (scene == "skybox")
            {
                Place(transform, new Vector3(0f, -20f, 0f), Colours[2]);
                Material sky = new Material(Shader.Find("Skybox/Gradient"));
                sky.SetColor("_SkyColor", new Color(0.2f, 0.5f, 0.9f, 1f));
                sky.SetColor("_GroundColor", new Color(0.6f, 0.4f, 0.2f, 1f));
                RenderSettings.skybox = sky;
                Camera camera = (Camera)GameObject.Find("Main Camera").GetComponent("Camera");
                camera.clearFlags = CameraClearFlags.Skybox;
            }
            Debug.Log("check: scene=" + scene + " quality=" + QualitySettings.GetQualityLevel() + " aa=" +
                      QualitySettings.antiAliasing);
        }

        static void AddPointLight(Vector3 position, float range, Color colour)
        {
            Light point = (Light) new GameObject("Point Light").AddComponent("Light");
            point.type = LightType.Point;
            point.range = range;
            point.color = colour;
            point.intensity = 1f;
            point.transform.position = position;
        }

        static void Place(Transform target, Vector3 position, Color colour)
        {
            target.position = position;
            Renderer renderer = (Renderer)target.gameObject.GetComponent("MeshRenderer");
            Material material = new Material(renderer.sharedMaterial);
            material.color = colour;
            renderer.sharedMaterial = material;
        }

        void Update()
        {
            if (++frame == 20)
                Debug.Log("check: ready");
        }
    }
}
