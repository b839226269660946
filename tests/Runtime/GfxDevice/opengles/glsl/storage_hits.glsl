#ifdef VERTEX
#version 430
// Positions as given; every fragment counts itself in a storage buffer.
in vec3 in_POSITION0;
void main()
{
    gl_Position = vec4(in_POSITION0, 1.0);
}
#endif
#ifdef FRAGMENT
#version 430
layout(std430, binding = 0) buffer Hits
{
    uint hits[];
};
out vec4 fragColor;
void main()
{
    atomicAdd(hits[0], 1u);
    fragColor = vec4(1.0);
}
#endif
