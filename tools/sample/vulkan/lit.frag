#version 450
// The lit default shader's lighting passes, one module per variant:
// FORWARD_BASE (the main directional light and the ambient light of the
// spherical-harmonics terms), FORWARD_ADD with DIRECTIONAL, POINT or SPOT
// (one more light, added), each with SHADOWS_DEPTH for a light whose shadow
// map the pass samples (SHADOWS_CUBE for a point light's cube map).
//
// albedo = _MainTex x _Color; the result is albedo x (ambient + light x
// max(0, n . l) x attenuation x shadow), alpha _Color's. The data is drawn
// in gamma colour space: the spherical-harmonics terms hold linear light,
// so the ambient sum goes through the sRGB curve; the light colours are
// gamma values already.
//
// Attenuation: 1 for directional lights; point and spot lights the
// engine's normalised falloff of x = |orvex_WorldToLight x p|^2 (the
// squared distance over the squared range): 1 / (1 + 25 x) up to 0.64, then
// faded to 0 at 1. A spot light's cone: the light-space point's projection
// (x, y) / w within the disc of radius 1/2 (w is twice the depth over the
// cotangent of half the spot angle, so the disc's edge is the cone's), w > 0.
//
// Fog: the base pass's colour goes to orvex_FogColor by 1 - f, an added
// light's contribution is multiplied by f, d
// the view depth and orvex_FogParams as the render settings write it
// (x = density / sqrt(ln 2), y = density / ln 2, z = -1 / (end - start),
// w = end / (end - start)): FOG_LINEAR f = clamp(d z + w, 0, 1), FOG_EXP
// f = 2^(-y d) (e^(-density d)), FOG_EXP2 f = 2^(-(x d)^2) (e^(-(density
// d)^2)).
//
// Shadows: the shadow map (compare sampler, reversed depth) at
// orvex_WorldToShadow0 x p; a lit sample counts 1, a shadowed one
// _LightShadowData.x (1 - the light's shadow strength). A point light's cube
// map holds, along each direction from the light, the nearest caster's
// distance over the range (with its bias, shadowcube.frag): the point is
// lit when its own distance over the range is no greater.
//
// DEFERRED: the geometry pass of deferred shading, one value a target:
// albedo (occlusion 1 in alpha); no specular colour or smoothness (the
// shader has no specular term); the world normal as n x 0.5 + 0.5; and the
// ambient light times albedo into the light buffer, as 2^-x in low dynamic
// range, where the lights multiply in and the final pass takes -log2
// (ORVEX_HDR_ON: as it is, the lights add).
//
// PREPASSBASE: the legacy deferred base pass, the world normal as n x 0.5 +
// 0.5 (no specular power). PREPASSFINAL: the legacy final pass, albedo x
// (ambient + the light the lights left in _LightBuffer at the fragment:
// -log2 of it in low dynamic range, as it is with ORVEX_HDR_ON).
layout(set = 0, binding = 1) uniform sampler2D _MainTex;
layout(set = 0, binding = 2, std140) uniform OrvexLit
{
    vec4 _Color;
    vec4 _WorldSpaceLightPos0;
    vec4 _LightColor0;
    vec4 orvex_SHAr;
    vec4 orvex_SHAg;
    vec4 orvex_SHAb;
    vec4 orvex_SHBr;
    vec4 orvex_SHBg;
    vec4 orvex_SHBb;
    vec4 orvex_SHC;
    vec4 _LightShadowData;
    mat4 orvex_WorldToLight;
    mat4 orvex_WorldToShadow0;
};
#ifdef SHADOWS_DEPTH
layout(set = 0, binding = 3) uniform sampler2DShadow _ShadowMapTexture;
#endif
#ifdef SHADOWS_CUBE
layout(set = 0, binding = 3) uniform samplerCube _ShadowMapTexture;
layout(set = 0, binding = 6, std140) uniform OrvexShadowCube
{
    vec4 _LightPositionRange;
};
#endif
#if defined(FOG_LINEAR) || defined(FOG_EXP) || defined(FOG_EXP2)
layout(set = 0, binding = 4, std140) uniform OrvexFog
{
    vec4 orvex_FogColor;
    vec4 orvex_FogParams;
    mat4 orvex_MatrixV;
};
#endif
layout(location = 0) in vec3 v_World;
layout(location = 1) in vec3 v_Normal;
layout(location = 2) in vec2 v_TexCoord0;
#ifdef PREPASSFINAL
layout(set = 0, binding = 4) uniform sampler2D _LightBuffer;
#endif
#ifdef DEFERRED
layout(location = 0) out vec4 out_Albedo;
layout(location = 1) out vec4 out_Specular;
layout(location = 2) out vec4 out_Normal;
layout(location = 3) out vec4 out_Emission;
#else
layout(location = 0) out vec4 out_Color;
#endif

float LinearToGamma(float value)
{
    if (value <= 0.0)
        return 0.0;
    if (value <= 0.0031308)
        return value * 12.92;
    if (value < 1.0)
        return 1.055 * pow(value, 1.0 / 2.4) - 0.055;
    return pow(value, 1.0 / 2.2);
}

vec3 AmbientFromSH(vec3 n)
{
    vec4 n1 = vec4(n, 1.0);
    vec3 sh = vec3(dot(orvex_SHAr, n1), dot(orvex_SHAg, n1), dot(orvex_SHAb, n1));
    vec4 quadratic = n.xyzz * n.yzzx;
    sh += vec3(dot(orvex_SHBr, quadratic), dot(orvex_SHBg, quadratic), dot(orvex_SHBb, quadratic));
    sh += orvex_SHC.rgb * (n.x * n.x - n.y * n.y);
    return vec3(LinearToGamma(sh.r), LinearToGamma(sh.g), LinearToGamma(sh.b));
}

float Falloff(float x)
{
    float a = 1.0 / (1.0 + 25.0 * x);
    if (x < 0.64000004)
        return a;
    if (x > 1.0)
        return 0.0;
    return a * (1.0 - (x - 0.64000004) / 0.35999995);
}

void main()
{
    vec3 n = normalize(v_Normal);
    vec4 albedo = texture(_MainTex, v_TexCoord0) * _Color;
#ifdef DEFERRED
    out_Albedo = vec4(albedo.rgb, 1.0);
    out_Specular = vec4(0.0);
    out_Normal = vec4(n * 0.5 + 0.5, 1.0);
#ifdef ORVEX_HDR_ON
    out_Emission = vec4(albedo.rgb * AmbientFromSH(n), 1.0);
#else
    out_Emission = vec4(exp2(-albedo.rgb * AmbientFromSH(n)), 1.0);
#endif
    return;
#elif defined(PREPASSBASE)
    out_Color = vec4(n * 0.5 + 0.5, 0.0);
    return;
#elif defined(PREPASSFINAL)
    vec3 buffered = texelFetch(_LightBuffer, ivec2(gl_FragCoord.xy), 0).rgb;
#ifdef ORVEX_HDR_ON
    vec3 lit = buffered;
#else
    vec3 lit = -log2(buffered);
#endif
    out_Color = vec4(albedo.rgb * (lit + AmbientFromSH(n)), albedo.a);
    return;
#else
#if defined(POINT) || defined(SPOT)
    vec3 toLight = _WorldSpaceLightPos0.xyz - v_World;
    vec3 l = normalize(toLight);
    vec4 lightSpace = orvex_WorldToLight * vec4(v_World, 1.0);
    float attenuation = Falloff(dot(lightSpace.xyz, lightSpace.xyz));
#ifdef SPOT
    vec2 cone = lightSpace.xy / lightSpace.w;
    attenuation *= lightSpace.w > 0.0 && dot(cone, cone) < 0.25 ? 1.0 : 0.0;
#endif
#else
    vec3 l = normalize(_WorldSpaceLightPos0.xyz);
    float attenuation = 1.0;
#endif
#ifdef SHADOWS_DEPTH
    vec4 shadowCoord = orvex_WorldToShadow0 * vec4(v_World, 1.0);
    float lit = texture(_ShadowMapTexture, shadowCoord.xyz / shadowCoord.w);
    attenuation *= mix(_LightShadowData.x, 1.0, lit);
#endif
#ifdef SHADOWS_CUBE
    vec3 fromLight = v_World - _LightPositionRange.xyz;
    float nearest = texture(_ShadowMapTexture, fromLight).r;
    attenuation *= length(fromLight) * _LightPositionRange.w <= nearest ? 1.0 : _LightShadowData.x;
#endif
    vec3 light = _LightColor0.rgb * max(0.0, dot(n, l)) * attenuation;
#ifdef FORWARD_BASE
    light += AmbientFromSH(n);
#endif
    out_Color = vec4(albedo.rgb * light, albedo.a);
#if defined(FOG_LINEAR) || defined(FOG_EXP) || defined(FOG_EXP2)
    float depth = -(orvex_MatrixV * vec4(v_World, 1.0)).z;
#if defined(FOG_LINEAR)
    float fog = depth * orvex_FogParams.z + orvex_FogParams.w;
#elif defined(FOG_EXP)
    float fog = exp2(-orvex_FogParams.y * depth);
#else
    float fog = exp2(-(orvex_FogParams.x * depth) * (orvex_FogParams.x * depth));
#endif
#ifdef FORWARD_BASE
    out_Color.rgb = mix(orvex_FogColor.rgb, out_Color.rgb, clamp(fog, 0.0, 1.0));
#else
    // An added light fades to nothing: the base pass brought the fog colour.
    out_Color.rgb *= clamp(fog, 0.0, 1.0);
#endif
#endif
#endif
}
