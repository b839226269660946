#ifdef VERTEX
#version 300 es
// The ES 3 twin of solid_color.glsl.
in vec4 in_POSITION0;
void main()
{
    vec2 corner = vec2(float((gl_VertexID & 2) * 2 - 1), float((gl_VertexID & 1) * 4 - 1));
    gl_Position = vec4(corner, 0.0, 1.0) + in_POSITION0 * 0.0;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform vec4 _Color;
out vec4 fragColor;
void main()
{
    fragColor = _Color;
}
#endif
