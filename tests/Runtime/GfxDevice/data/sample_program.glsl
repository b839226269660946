#version 150
#define HAS_FOG 1
uniform vec4 _Color;
#ifdef VERTEX_LIT
uniform vec4 _LitOnly;
#endif
#ifdef VERTEX
in vec4 in_POSITION0;
uniform mat4 orvex_MatrixVP;
#if HAS_FOG
out float fogCoord;
#endif
void main()
{
#ifdef SHADOWS
    gl_Position = vec4(0.0);
#else
    gl_Position = orvex_MatrixVP * in_POSITION0;
#endif
}
#endif
// between the stages
#ifdef FRAGMENT
out vec4 out_Target0;
#ifndef HAS_FOG
#define FOG(c) c
#endif
void main()
{
    out_Target0 = _Color;
}
#endif
#ifdef VERTEX
// a second vertex section
#endif
