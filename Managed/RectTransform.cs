// RectTransform as scripts use it: the rectangle and the layout values it is
// computed from, each over its internal call. Nothing drives a RectTransform
// in the player: drivenByObject is null and drivenProperties 0.
using System;
using System.Runtime.CompilerServices;

namespace OrvexEngine
{
    public partial class RectTransform
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_rect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_anchorMin(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_anchorMin(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_anchorMax(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_anchorMax(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_anchoredPosition(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_anchoredPosition(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_sizeDelta(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_sizeDelta(ref Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_get_pivot(out Vector2 value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void INTERNAL_set_pivot(ref Vector2 value);

        public extern Object drivenByObject
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }
        public extern int drivenProperties
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public Rect rect
        {
            get { Rect value; INTERNAL_get_rect(out value); return value; }
        }
        public Vector2 anchorMin
        {
            get { Vector2 value; INTERNAL_get_anchorMin(out value); return value; }
            set { INTERNAL_set_anchorMin(ref value); }
        }
        public Vector2 anchorMax
        {
            get { Vector2 value; INTERNAL_get_anchorMax(out value); return value; }
            set { INTERNAL_set_anchorMax(ref value); }
        }
        public Vector2 anchoredPosition
        {
            get { Vector2 value; INTERNAL_get_anchoredPosition(out value); return value; }
            set { INTERNAL_set_anchoredPosition(ref value); }
        }
        public Vector2 sizeDelta
        {
            get { Vector2 value; INTERNAL_get_sizeDelta(out value); return value; }
            set { INTERNAL_set_sizeDelta(ref value); }
        }
        public Vector2 pivot
        {
            get { Vector2 value; INTERNAL_get_pivot(out value); return value; }
            set { INTERNAL_set_pivot(ref value); }
        }
    }

    // The tracker of the RectTransform values a layout drives.
    public struct DrivenRectTransformTracker
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CanRecordModifications();
    }
}
