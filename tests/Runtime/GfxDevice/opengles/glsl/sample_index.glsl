#ifdef VERTEX
#version 400
// A full-viewport triangle from the vertex index, shaded once a sample.
in vec4 in_POSITION0;
void main()
{
    vec2 corner = vec2(float((gl_VertexID & 2) * 2 - 1), float((gl_VertexID & 1) * 4 - 1));
    gl_Position = vec4(corner, 0.0, 1.0) + in_POSITION0 * 0.0;
}
#endif
#ifdef FRAGMENT
#version 400
// Each sample its own colour: red rises and blue falls with the sample's
// index, from 0 to 1 over the pixel's samples.
out vec4 fragColor;
void main()
{
    float t = float(gl_SampleID) / float(max(gl_NumSamples - 1, 1));
    fragColor = vec4(t, 0.0, 1.0 - t, 1.0);
}
#endif
