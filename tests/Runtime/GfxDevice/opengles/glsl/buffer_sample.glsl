#ifdef VERTEX
#version 150
// A full-viewport triangle from the vertex index, showing the texel
// _Where.x of a buffer texture.
in vec4 in_POSITION0;
void main()
{
    vec2 corner = vec2(float((gl_VertexID & 2) * 2 - 1), float((gl_VertexID & 1) * 4 - 1));
    gl_Position = vec4(corner, 0.0, 1.0) + in_POSITION0 * 0.0;
}
#endif
#ifdef FRAGMENT
#version 150
uniform samplerBuffer _MainTex;
uniform vec4 _Where;
out vec4 fragColor;
void main()
{
    fragColor = texelFetch(_MainTex, int(_Where.x));
}
#endif
