#version 450
// The procedural scene's vertex stage: the object position through the
// per-draw matrices and the first texture coordinates passed on.
layout(set = 0, binding = 0, std140) uniform OrvexPerDraw
{
    mat4 orvex_ObjectToWorld;
    mat4 orvex_MatrixVP;
};
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec2 in_TexCoord0;
layout(location = 0) out vec2 v_TexCoord0;
void main()
{
    v_TexCoord0 = in_TexCoord0;
    gl_Position = orvex_MatrixVP * (orvex_ObjectToWorld * vec4(in_Position, 1.0));
    gl_Position.y = -gl_Position.y;
    gl_Position.z = 0.5 * (gl_Position.w - gl_Position.z);
}
