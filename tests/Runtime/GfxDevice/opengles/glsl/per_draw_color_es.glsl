#ifdef VERTEX
#version 300 es
// Object positions through the per-draw matrices of a uniform block, the
// vertex colour times the normal's x, y and z (both ones where the draw has
// none) times one uniform colour.
layout(std140) uniform OrvexPerDraw
{
    mat4 orvex_ObjectToWorld;
    mat4 orvex_MatrixVP;
};
in vec3 in_POSITION0;
in vec3 in_NORMAL0;
in vec4 in_COLOR0;
out vec4 vColor;
void main()
{
    gl_Position = orvex_MatrixVP * (orvex_ObjectToWorld * vec4(in_POSITION0, 1.0));
    vColor = in_COLOR0 * vec4(in_NORMAL0, 1.0);
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform vec4 _Color;
in vec4 vColor;
out vec4 fragColor;
void main()
{
    fragColor = _Color * vColor;
}
#endif
