// Transform as scripts use it: the pose in local and world space, parent,
// children and sibling order, and the conversions between the spaces, each
// over its internal call. Written here over those calls: Rotate (Euler
// angles about the local y, then x, then z axis for Space.Self, as the
// rotation y * x * z; about the world z, then x, then y for Space.World),
// RotateAround a point, and forward/right/up. Rotations go through the
// engine's axis rotation, directions through TransformDirection, so no
// quaternion arithmetic is repeated here. Angles are degrees, except the
// two axis calls RotateAround(axis, angle) and RotateAroundLocal, which take
// radians.
using System;
using System.Collections;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public enum Space
    {
        World = 0,
        Self = 1,
    }

    public partial class Transform : IEnumerable
    {
        // The Euler order of script angles: z first, then x, then y.
        const int kRotationOrderZXY = 4;
        const float kDegreesToRadians = (float)(Math.PI / 180.0);

        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_position(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_position(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localPosition(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localPosition(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_GetLocalEulerAngles(Transform self, int order, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetLocalEulerAngles(Transform self, ref Vector3 euler, int order);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_rotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_rotation(ref Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localRotation(out Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localRotation(ref Quaternion value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localScale(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_localScale(ref Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_lossyScale(out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_worldToLocalMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_localToWorldMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_SetPositionAndRotation(Transform self, ref Vector3 position,
                                                                ref Quaternion rotation);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_TransformDirection(Transform self, ref Vector3 direction, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_InverseTransformDirection(Transform self, ref Vector3 direction,
                                                                   out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_TransformVector(Transform self, ref Vector3 vector, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_InverseTransformVector(Transform self, ref Vector3 vector, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_TransformPoint(Transform self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_InverseTransformPoint(Transform self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_RotateAround(Transform self, ref Vector3 axis, float angle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_RotateAroundInternal(Transform self, ref Vector3 axis, float angle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_RotateAroundLocal(Transform self, ref Vector3 axis, float angle);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void INTERNAL_CALL_LookAt(Transform self, ref Vector3 worldPosition, ref Vector3 worldUp);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetParent(Transform parent, bool worldPositionStays);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DetachChildren();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Transform GetChild(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Transform Find(string name);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsChildOf(Transform parent);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetAsFirstSibling();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetAsLastSibling();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetSiblingIndex(int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int GetSiblingIndex();

        internal extern Transform parentInternal
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern Transform root { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int childCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool hasChanged
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int hierarchyCapacity
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int hierarchyCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public Vector3 position
        {
            get { Vector3 value; INTERNAL_get_position(out value); return value; }
            set { INTERNAL_set_position(ref value); }
        }
        public Vector3 localPosition
        {
            get { Vector3 value; INTERNAL_get_localPosition(out value); return value; }
            set { INTERNAL_set_localPosition(ref value); }
        }
        public Quaternion rotation
        {
            get { Quaternion value; INTERNAL_get_rotation(out value); return value; }
            set { INTERNAL_set_rotation(ref value); }
        }
        public Quaternion localRotation
        {
            get { Quaternion value; INTERNAL_get_localRotation(out value); return value; }
            set { INTERNAL_set_localRotation(ref value); }
        }
        public Vector3 localScale
        {
            get { Vector3 value; INTERNAL_get_localScale(out value); return value; }
            set { INTERNAL_set_localScale(ref value); }
        }
        public Vector3 lossyScale
        {
            get { Vector3 value; INTERNAL_get_lossyScale(out value); return value; }
        }
        public Matrix4x4 worldToLocalMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_worldToLocalMatrix(out value); return value; }
        }
        public Matrix4x4 localToWorldMatrix
        {
            get { Matrix4x4 value; INTERNAL_get_localToWorldMatrix(out value); return value; }
        }
        // The world rotation as Euler angles in degrees, over the rotation;
        // both getters answer each angle in [0, 360).
        public Vector3 eulerAngles
        {
            get { return rotation.eulerAngles; }
            set { rotation = Quaternion.Euler(value); }
        }
        public Vector3 localEulerAngles
        {
            get
            {
                Vector3 value;
                INTERNAL_CALL_GetLocalEulerAngles(this, kRotationOrderZXY, out value);
                return Quaternion.WrapAngles(value);
            }
            set { INTERNAL_CALL_SetLocalEulerAngles(this, ref value, kRotationOrderZXY); }
        }

        public Transform parent
        {
            get { return parentInternal; }
            set { parentInternal = value; }
        }
        public void SetParent(Transform parent) { SetParent(parent, true); }

        public void SetPositionAndRotation(Vector3 position, Quaternion rotation)
        {
            INTERNAL_CALL_SetPositionAndRotation(this, ref position, ref rotation);
        }

        public Vector3 TransformDirection(Vector3 direction)
        {
            Vector3 value;
            INTERNAL_CALL_TransformDirection(this, ref direction, out value);
            return value;
        }
        public Vector3 TransformDirection(float x, float y, float z) { return TransformDirection(new Vector3(x, y, z)); }
        public Vector3 InverseTransformDirection(Vector3 direction)
        {
            Vector3 value;
            INTERNAL_CALL_InverseTransformDirection(this, ref direction, out value);
            return value;
        }
        public Vector3 InverseTransformDirection(float x, float y, float z)
        {
            return InverseTransformDirection(new Vector3(x, y, z));
        }
        public Vector3 TransformVector(Vector3 vector)
        {
            Vector3 value;
            INTERNAL_CALL_TransformVector(this, ref vector, out value);
            return value;
        }
        public Vector3 TransformVector(float x, float y, float z) { return TransformVector(new Vector3(x, y, z)); }
        public Vector3 InverseTransformVector(Vector3 vector)
        {
            Vector3 value;
            INTERNAL_CALL_InverseTransformVector(this, ref vector, out value);
            return value;
        }
        public Vector3 InverseTransformVector(float x, float y, float z)
        {
            return InverseTransformVector(new Vector3(x, y, z));
        }
        public Vector3 TransformPoint(Vector3 position)
        {
            Vector3 value;
            INTERNAL_CALL_TransformPoint(this, ref position, out value);
            return value;
        }
        public Vector3 TransformPoint(float x, float y, float z) { return TransformPoint(new Vector3(x, y, z)); }
        public Vector3 InverseTransformPoint(Vector3 position)
        {
            Vector3 value;
            INTERNAL_CALL_InverseTransformPoint(this, ref position, out value);
            return value;
        }
        public Vector3 InverseTransformPoint(float x, float y, float z)
        {
            return InverseTransformPoint(new Vector3(x, y, z));
        }

        // The local axes in world space; setting one turns the Transform the
        // shortest way to point it there (forward keeps the world up).
        public Vector3 right
        {
            get { return TransformDirection(1, 0, 0); }
            set { rotation = Quaternion.FromToRotation(Vector3.right, value); }
        }
        public Vector3 up
        {
            get { return TransformDirection(0, 1, 0); }
            set { rotation = Quaternion.FromToRotation(Vector3.up, value); }
        }
        public Vector3 forward
        {
            get { return TransformDirection(0, 0, 1); }
            set { rotation = Quaternion.LookRotation(value); }
        }

        // Moves along the local axes (Space.Self) or the world's.
        public void Translate(Vector3 translation, Space relativeTo)
        {
            position += relativeTo == Space.World ? translation : TransformDirection(translation);
        }
        public void Translate(Vector3 translation) { Translate(translation, Space.Self); }
        public void Translate(float x, float y, float z, Space relativeTo) { Translate(new Vector3(x, y, z), relativeTo); }
        public void Translate(float x, float y, float z) { Translate(new Vector3(x, y, z), Space.Self); }
        // Along the axes of another Transform, the world's for null.
        public void Translate(Vector3 translation, Transform relativeTo)
        {
            position += relativeTo != null ? relativeTo.TransformDirection(translation) : translation;
        }
        public void Translate(float x, float y, float z, Transform relativeTo)
        {
            Translate(new Vector3(x, y, z), relativeTo);
        }

        // The children in sibling order, as they stand when each is reached.
        public IEnumerator GetEnumerator()
        {
            for (int i = 0; i < childCount; ++i)
                yield return GetChild(i);
        }

        public void Rotate(Vector3 eulerAngles, Space relativeTo)
        {
            if (relativeTo == Space.Self)
            {
                RotateAboutWorldAxis(TransformDirection(0, 1, 0), eulerAngles.y);
                RotateAboutWorldAxis(TransformDirection(1, 0, 0), eulerAngles.x);
                RotateAboutWorldAxis(TransformDirection(0, 0, 1), eulerAngles.z);
            }
            else
            {
                RotateAboutWorldAxis(new Vector3(0, 0, 1), eulerAngles.z);
                RotateAboutWorldAxis(new Vector3(1, 0, 0), eulerAngles.x);
                RotateAboutWorldAxis(new Vector3(0, 1, 0), eulerAngles.y);
            }
        }
        public void Rotate(Vector3 eulerAngles) { Rotate(eulerAngles, Space.Self); }
        public void Rotate(float xAngle, float yAngle, float zAngle, Space relativeTo)
        {
            Rotate(new Vector3(xAngle, yAngle, zAngle), relativeTo);
        }
        public void Rotate(float xAngle, float yAngle, float zAngle) { Rotate(new Vector3(xAngle, yAngle, zAngle), Space.Self); }
        public void Rotate(Vector3 axis, float angle, Space relativeTo)
        {
            RotateAboutWorldAxis(relativeTo == Space.Self ? TransformDirection(axis) : axis, angle);
        }
        public void Rotate(Vector3 axis, float angle) { Rotate(axis, angle, Space.Self); }

        // Turns the Transform by `angle` degrees about the world axis through
        // the world point: the offset from the point turns with it.
        public void RotateAround(Vector3 point, Vector3 axis, float angle)
        {
            Vector3 world = position;
            Vector3 offset = InverseTransformDirection(world.x - point.x, world.y - point.y, world.z - point.z);
            RotateAboutWorldAxis(axis, angle);
            Vector3 turned = TransformDirection(offset);
            position = new Vector3(point.x + turned.x, point.y + turned.y, point.z + turned.z);
        }

        // The axis forms: the world axis, and the axis in the parent's space
        // (the local rotation turns about it); radians.
        public void RotateAround(Vector3 axis, float angle) { INTERNAL_CALL_RotateAround(this, ref axis, angle); }
        public void RotateAroundLocal(Vector3 axis, float angle) { INTERNAL_CALL_RotateAroundLocal(this, ref axis, angle); }

        void RotateAboutWorldAxis(Vector3 axis, float degrees)
        {
            if (degrees != 0)
                INTERNAL_CALL_RotateAroundInternal(this, ref axis, degrees * kDegreesToRadians);
        }

        public void LookAt(Vector3 worldPosition, Vector3 worldUp) { INTERNAL_CALL_LookAt(this, ref worldPosition, ref worldUp); }
        public void LookAt(Vector3 worldPosition) { LookAt(worldPosition, new Vector3(0, 1, 0)); }
        public void LookAt(Transform target, Vector3 worldUp)
        {
            if (target != null)
                LookAt(target.position, worldUp);
        }
        public void LookAt(Transform target) { LookAt(target, new Vector3(0, 1, 0)); }
    }
}
