// Receivers of legacy animation events: each call goes into the behaviour
// suites' journal, tagged with the receiver's enabled state.
using System.Collections;
using OrvexEngine;

namespace OrvexBehaviourFixture
{
    public enum Mood { Calm, Angry }

    public class EventReceiverBase : MonoBehaviour
    {
        public void FromBase() { Journal.Add("base"); }
    }

    public class EventReceiver : EventReceiverBase
    {
        string Tag() { return enabled ? "on" : "off"; }
        public void Hit() { Journal.Add("Hit:" + Tag()); }
        public void WithFloat(float value) { Journal.Add("float:" + value); }
        public void WithInt(int value) { Journal.Add("int:" + value); }
        public void WithString(string value) { Journal.Add("string:[" + value + "]"); }
        public void WithEnum(Mood mood) { Journal.Add("enum:" + (int)mood); }
        public void WithObject(EventReceiver other) { Journal.Add("object:" + (other == null ? "null" : "set")); }
        public void WithEvent(AnimationEvent e)
        {
            Journal.Add("event:" + e.stringParameter + ":" + e.intParameter + ":" + e.isFiredByLegacy);
        }
        public void WithDouble(double value) { Journal.Add("double"); }
        public void WithTwo(int a, int b) { Journal.Add("two"); }
        public IEnumerator Routine() { Journal.Add("routine"); yield return null; Journal.Add("resumed"); }
    }
}
