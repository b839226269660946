#version 450
// The meta pass of the default shader: the surface's albedo or emission for
// realtime GI, chosen by "orvex_MetaFragmentControl" (x albedo, y emission;
// emission wins when both are set). Albedo is "_Color" raised to the power
// "orvex_OneOverOutputBoost" (clamped to 0..1 first) and clamped to
// 0..orvex_MaxOutputValue; emission is "_EmissionColor" in linear terms,
// made linear from gamma unless "orvex_UseLinearSpace" says the colours
// already are. Alpha 1 marks the texel as covered.
layout(set = 0, binding = 1, std140) uniform OrvexMetaFragment
{
    vec4 _Color;
    vec4 _EmissionColor;
    vec4 orvex_MetaFragmentControl;
    float orvex_OneOverOutputBoost;
    float orvex_MaxOutputValue;
    float orvex_UseLinearSpace;
};
layout(location = 0) out vec4 out_Color;

vec3 GammaToLinear(vec3 c)
{
    vec3 low = c / 12.92;
    vec3 high = pow((c + 0.055) / 1.055, vec3(2.4));
    return mix(high, low, vec3(lessThanEqual(c, vec3(0.04045))));
}

void main()
{
    vec4 result = vec4(0.0);
    if (orvex_MetaFragmentControl.x > 0.5)
    {
        float exponent = clamp(orvex_OneOverOutputBoost, 0.0, 1.0);
        vec3 albedo = pow(max(_Color.rgb, vec3(0.0)), vec3(exponent));
        result = vec4(clamp(albedo, vec3(0.0), vec3(orvex_MaxOutputValue)), 1.0);
    }
    if (orvex_MetaFragmentControl.y > 0.5)
    {
        vec3 emission = max(_EmissionColor.rgb, vec3(0.0));
        if (orvex_UseLinearSpace < 0.5)
            emission = GammaToLinear(emission);
        result = vec4(emission, 1.0);
    }
    out_Color = result;
}
