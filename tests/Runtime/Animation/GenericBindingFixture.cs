// Script fields that animation curves drive through the generic binding
// cache; Report puts what they hold into the behaviour suites' journal.
using OrvexEngine;

namespace OrvexBehaviourFixture
{
    public class AnimatedFields : MonoBehaviour
    {
        public float speed = 1.0f;
        public bool flag;
        public Transform target;
        public Object anything;
        public MonoBehaviour other;
        public int count;

        public void Report()
        {
            Journal.Add("speed:" + speed + ",flag:" + flag + ",target:" + (target == null ? "null" : target.name));
        }
    }

    // A second script with a field of the same name; it hears when
    // animation has written its fields.
    public class PacedFields : MonoBehaviour
    {
        public float speed = 1.0f;

        void OnDidApplyAnimationProperties()
        {
            Journal.Add("applied:" + speed);
        }
    }
}
