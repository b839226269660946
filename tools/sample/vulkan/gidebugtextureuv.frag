#version 450
// The GI debug view's texture: "_MainTex" decoded by "_Decode_HDR" (x not
// below 0: RGBM of range x and exponent y, the colour times x times alpha
// to the y; below 0: the colour as sampled), turned from gamma to linear
// when "_ConvertToLinearSpace" is set, drawn opaque.
layout(set = 0, binding = 1) uniform sampler2D _MainTex;
layout(set = 0, binding = 2, std140) uniform OrvexGIDebugTexture
{
    vec4 _Decode_HDR;
    float _ConvertToLinearSpace;
};
layout(location = 0) in vec2 v_TexCoord0;
layout(location = 0) out vec4 out_Color;
void main()
{
    vec4 texel = texture(_MainTex, v_TexCoord0);
    vec3 color = texel.rgb;
    if (_Decode_HDR.x >= 0.0)
        color *= _Decode_HDR.x * pow(texel.a, _Decode_HDR.y);
    if (_ConvertToLinearSpace > 0.5)
        color = pow(max(color, vec3(0.0)), vec3(2.2));
    out_Color = vec4(color, 1.0);
}
