#ifdef VERTEX
#version 430
// Positions as given; every fragment takes the first element of a buffer
// through its texture view.
in vec3 in_POSITION0;
void main()
{
    gl_Position = vec4(in_POSITION0, 1.0);
}
#endif
#ifdef FRAGMENT
#version 430
uniform samplerBuffer _Values;
out vec4 fragColor;
void main()
{
    fragColor = texelFetch(_Values, 0);
}
#endif
