#version 450
// Lambert shading under the main directional light of a forward base pass:
// albedo x (ambient + max(0, n . l) x light colour), with the light's
// direction towards the light in _WorldSpaceLightPos0.xyz.
layout(set = 0, binding = 1, std140) uniform OrvexForwardLit
{
    vec4 _WorldSpaceLightPos0;
    vec4 _LightColor0;
    vec4 orvex_AmbientSky;
    vec4 _Color;
};
layout(location = 0) in vec3 v_WorldNormal;
layout(location = 0) out vec4 out_Color;
void main()
{
    vec3 n = normalize(v_WorldNormal);
    float diffuse = max(0.0, dot(n, _WorldSpaceLightPos0.xyz));
    out_Color = vec4(_Color.rgb * (orvex_AmbientSky.rgb + diffuse * _LightColor0.rgb), 1.0);
}
