#ifdef VERTEX
#version 300 es
// Positions as given; the colour of the eye drawn: the eye position of the
// per-eye stereo block, picked by the eye index.
in vec3 in_POSITION0;
void main()
{
    gl_Position = vec4(in_POSITION0, 1.0);
}
#endif
#ifdef FRAGMENT
#version 300 es
precision highp float;
precision highp int;
layout(std140) uniform OrvexStereoGlobals
{
    mat4 orvex_StereoMatrices[16];
    vec4 orvex_StereoEyePositions[2];
    vec4 orvex_StereoScaleOffsets[2];
};
layout(std140) uniform OrvexStereoEyeIndex
{
    ivec4 orvex_StereoEyeIndex;
};
out vec4 fragColor;
void main()
{
    fragColor = orvex_StereoEyePositions[orvex_StereoEyeIndex.x];
}
#endif
