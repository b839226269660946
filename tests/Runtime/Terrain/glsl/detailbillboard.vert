#version 450
// The detail pixel check's billboard stage: every vertex of a billboard
// detail sits at its object's root, its tangent carrying the corner
// (across, up); the corner is laid along the camera's axes the detail
// renderer hands over. The vertex colour goes on; no waving.
layout(set = 0, binding = 0, std140) uniform OrvexPerDraw
{
    mat4 orvex_ObjectToWorld;
    mat4 orvex_MatrixVP;
};
layout(set = 0, binding = 1, std140) uniform DetailValues
{
    vec4 _CameraRight;
    vec4 _CameraUp;
    float _Cutoff;
};
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec2 in_TexCoord0;
layout(location = 2) in vec4 in_Color;
layout(location = 3) in vec4 in_Tangent;
layout(location = 0) out vec2 v_TexCoord0;
layout(location = 1) out vec4 v_Color;
void main()
{
    vec3 world = (orvex_ObjectToWorld * vec4(in_Position, 1.0)).xyz;
    world += in_Tangent.x * _CameraRight.xyz + in_Tangent.y * _CameraUp.xyz;
    gl_Position = orvex_MatrixVP * vec4(world, 1.0);
    gl_Position.y = -gl_Position.y;
    gl_Position.z = 0.5 * (gl_Position.w - gl_Position.z);
    v_TexCoord0 = in_TexCoord0;
    v_Color = in_Color;
}
