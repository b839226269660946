// The bounce example's script on the ball: when the ball lands it plays the
// ball's sound, throws sparks from the ground and tells the lamp's Animator
// (its trigger "Hit"), and it writes what it did and, a little later, the
// state the lamp's Animator is in. In batch mode it quits after three
// seconds; in a window it plays on.
using System;
using OrvexEngine;

namespace Bounce
{
    public class Bouncer : MonoBehaviour
    {
        public ParticleSystem sparks;
        public Animator lamp;
        public int sparkCount = 20;

        float landed = -1f;
        bool told;

        void OnCollisionEnter(Collision collision)
        {
            if (landed >= 0f)
                return;
            landed = Time.time;
            GetComponent<AudioSource>().Play();
            sparks.Emit(sparkCount);
            lamp.SetTrigger("Hit");
            Console.WriteLine("Bouncer: landed on " + collision.gameObject.name + " after " +
                              landed.ToString("0.00") + " s");
            Console.WriteLine("Bouncer: sound " + GetComponent<AudioSource>().clip.name + " playing " +
                              GetComponent<AudioSource>().isPlaying + ", " + sparks.particleCount + " sparks");
        }

        void Update()
        {
            if (landed >= 0f && !told && Time.time > landed + 0.5f)
            {
                told = true;
                AnimatorStateInfo state = lamp.GetCurrentAnimatorStateInfo(0);
                Light light = lamp.GetComponentInChildren<Light>();
                Console.WriteLine("Bouncer: the lamp is " + (state.IsName("Glow") ? "glowing" : "resting") +
                                  ", at height " + lamp.transform.localPosition.y.ToString("0.00") +
                                  ", intensity " + light.intensity.ToString("0.00"));
            }
            if (Application.isBatchMode && Time.time > 3f)
                Application.Quit();
        }
    }
}
