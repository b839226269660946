#version 450
// The tree pixel check's billboard: every corner sits at the tree's
// position, moved along the billboard camera's right and up axes by its
// second texture coordinates; the atlas column is the first coordinate's x,
// the row 0 at the bottom corners (first y negative) and 1 at the top ones.
layout(set = 0, binding = 0, std140) uniform OrvexPerDraw
{
    mat4 orvex_ObjectToWorld;
    mat4 orvex_MatrixVP;
};
layout(set = 0, binding = 1, std140) uniform BillboardValues
{
    vec4 _TreeBillboardCameraRight;
    vec4 _TreeBillboardCameraUp;
};
layout(location = 0) in vec3 in_Position;
layout(location = 1) in vec2 in_TexCoord0;
layout(location = 2) in vec2 in_TexCoord1;
layout(location = 0) out vec2 v_TexCoord0;
void main()
{
    vec3 world = (orvex_ObjectToWorld * vec4(in_Position, 1.0)).xyz;
    world += in_TexCoord1.x * _TreeBillboardCameraRight.xyz + in_TexCoord1.y * _TreeBillboardCameraUp.xyz;
    gl_Position = orvex_MatrixVP * vec4(world, 1.0);
    gl_Position.y = -gl_Position.y;
    gl_Position.z = 0.5 * (gl_Position.w - gl_Position.z);
    v_TexCoord0 = vec2(in_TexCoord0.x, in_TexCoord0.y > 0.0 ? 1.0 : 0.0);
}
