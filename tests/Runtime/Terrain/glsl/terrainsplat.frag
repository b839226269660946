#version 450
// The terrain pixel check's splat pass, fragment stage: the four layer
// textures weighted by the control texture's channels.
layout(set = 0, binding = 1) uniform sampler2D _Control;
layout(set = 0, binding = 2) uniform sampler2D _Splat0;
layout(set = 0, binding = 3) uniform sampler2D _Splat1;
layout(set = 0, binding = 4) uniform sampler2D _Splat2;
layout(set = 0, binding = 5) uniform sampler2D _Splat3;
layout(location = 0) in vec2 v_TexCoord0;
layout(location = 0) out vec4 out_Color;
void main()
{
    vec4 w = texture(_Control, v_TexCoord0);
    vec4 c = w.r * texture(_Splat0, v_TexCoord0) + w.g * texture(_Splat1, v_TexCoord0) +
             w.b * texture(_Splat2, v_TexCoord0) + w.a * texture(_Splat3, v_TexCoord0);
    out_Color = vec4(c.rgb, 1.0);
}
