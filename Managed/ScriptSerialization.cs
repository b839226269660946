// What scripts use to choose and follow the serialization of their fields.
using System;

namespace OrvexEngine
{
    // A private or protected field marked with it is serialized.
    [AttributeUsage(AttributeTargets.Field, Inherited = true, AllowMultiple = false)]
    public sealed class SerializeField : Attribute {}

    // Every private field of a class marked with it is serialized.
    [AttributeUsage(AttributeTargets.Class, Inherited = false, AllowMultiple = false)]
    public sealed class SerializePrivateVariables : Attribute {}

    // Called before the engine writes an object's fields and after it read
    // them.
    public interface ISerializationCallbackReceiver
    {
        void OnBeforeSerialize();
        void OnAfterDeserialize();
    }
}
