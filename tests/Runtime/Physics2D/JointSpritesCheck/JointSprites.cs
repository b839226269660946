// Three sprites held by 2D joints against gravity, drawn in a window. The
// sample's cube carries the script and is hidden. Each sprite is a 1 x 1
// quad (a 2 x 2 texture of one colour at 2 texels a unit) with a Rigidbody2D:
//   Spring  a SpringJoint2D (distance 2, damping ratio 1, frequency 5) from
//           its top edge to the world point (-3, 4), starting at (-3, 1.5)
//   Rope    a DistanceJoint2D of at most 1.5 from its centre to (0, 4.5),
//           dropped from (0, 4) on a slack rope
//   Slider  a SliderJoint2D along +y through the world point (3, 3) with
//           translation limits 0 to 1.2, dropped from (3, 3)
// After 100 fixed steps it logs "check: ready". joint_sprites_check.py holds
// the same values.
using System;
using OrvexEngine;

namespace JointSpritesCheck
{
    public class JointSpritesScript : MonoBehaviour
    {
        int steps;
        bool ready;

        static GameObject Sprite2D(string name, Vector3 position, Color colour)
        {
            Texture2D texture = new Texture2D(2, 2);
            Color[] pixels = new Color[4];
            for (int i = 0; i < pixels.Length; ++i)
                pixels[i] = colour;
            texture.SetPixels(0, 0, 2, 2, pixels, 0);
            texture.Apply();
            GameObject holder = new GameObject(name);
            SpriteRenderer sprite = (SpriteRenderer)holder.AddComponent("SpriteRenderer");
            sprite.sprite = Sprite.Create(texture, new Rect(0f, 0f, 2f, 2f), new Vector2(0.5f, 0.5f), 2f);
            sprite.sharedMaterial = new Material(Shader.Find("Hidden/Internal-GUITexture"));
            holder.transform.position = position;
            holder.AddComponent<Rigidbody2D>();
            return holder;
        }

        void Start()
        {
            ((Renderer)GetComponent("MeshRenderer")).enabled = false;

            SpringJoint2D spring = Sprite2D("Spring", new Vector3(-3f, 1.5f, 0f), new Color(0.4f, 0.1f, 0.1f, 1f))
                .AddComponent<SpringJoint2D>();
            spring.autoConfigureDistance = false;
            spring.anchor = new Vector2(0f, 0.5f);
            spring.connectedAnchor = new Vector2(-3f, 4f);
            spring.distance = 2f;
            spring.dampingRatio = 1f;
            spring.frequency = 5f;

            DistanceJoint2D rope = Sprite2D("Rope", new Vector3(0f, 4f, 0f), new Color(0.1f, 0.4f, 0.1f, 1f))
                .AddComponent<DistanceJoint2D>();
            rope.autoConfigureDistance = false;
            rope.connectedAnchor = new Vector2(0f, 4.5f);
            rope.maxDistanceOnly = true;
            rope.distance = 1.5f;

            SliderJoint2D slider = Sprite2D("Slider", new Vector3(3f, 3f, 0f), new Color(0.1f, 0.1f, 0.4f, 1f))
                .AddComponent<SliderJoint2D>();
            slider.autoConfigureAngle = false;
            slider.angle = 90f;
            slider.connectedAnchor = new Vector2(3f, 3f);
            JointTranslationLimits2D limits = new JointTranslationLimits2D();
            limits.min = 0f;
            limits.max = 1.2f;
            slider.limits = limits;
        }

        void FixedUpdate()
        {
            ++steps;
        }

        void Update()
        {
            if (ready || steps < 100)
                return;
            ready = true;
            Vector3 spring = GameObject.Find("Spring").transform.position;
            Vector3 rope = GameObject.Find("Rope").transform.position;
            Vector3 slider = GameObject.Find("Slider").transform.position;
            Debug.Log("check: at " + spring.y + " " + rope.y + " " + slider.y);
            Debug.Log("check: ready");
        }
    }
}
