#version 450
// The G-buffer check's deferred pass, one value a target: the material's
// albedo with occlusion 1, its specular colour with the smoothness in
// alpha, the world normal packed into 0..1 (n x 0.5 + 0.5, alpha 1) and its
// emission (alpha 1) into the light buffer.
layout(set = 0, binding = 1, std140) uniform OrvexGBuffer
{
    vec4 _Color;
    vec4 _SpecColor;
    vec4 _EmissionColor;
};
layout(location = 0) in vec3 v_WorldNormal;
layout(location = 0) out vec4 out_Albedo;
layout(location = 1) out vec4 out_Specular;
layout(location = 2) out vec4 out_Normal;
layout(location = 3) out vec4 out_Emission;
void main()
{
    out_Albedo = vec4(_Color.rgb, 1.0);
    out_Specular = _SpecColor;
    out_Normal = vec4(normalize(v_WorldNormal) * 0.5 + 0.5, 1.0);
    out_Emission = vec4(_EmissionColor.rgb, 1.0);
}
