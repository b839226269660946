#version 450
// The tree pixel check's billboard: the atlas colour, cut where its alpha
// is below one half.
layout(set = 0, binding = 1, std140) uniform BillboardValues
{
    vec4 _TreeBillboardCameraRight;
    vec4 _TreeBillboardCameraUp;
};
layout(set = 0, binding = 2) uniform sampler2D _MainTex;
layout(location = 0) in vec2 v_TexCoord0;
layout(location = 0) out vec4 out_Color;
void main()
{
    vec4 texel = texture(_MainTex, v_TexCoord0);
    if (texel.a < 0.5)
        discard;
    out_Color = vec4(texel.rgb, 1.0);
}
