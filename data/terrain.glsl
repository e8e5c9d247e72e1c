#version 400
// The ground, lit by the sun with shadows, fogged into the sky far away
uniform vec3 lightDirection;
uniform mat4 shadowMatrix;
uniform mat4 model;

#pragma vertex_shader
in vec3 vertex;
in vec3 normal;
uniform mat4 transform;
out vec3 worldPos;
out vec3 worldNormal;
// The sun's map position is affine in the world position: found per vertex,
// it interpolates to the same value a pixel would compute
out vec4 sunPos;
void main() {
    vec4 w = model * vec4(vertex, 1.0);
    worldPos = w.xyz;
    worldNormal = mat3(model) * normal;
    sunPos = shadowMatrix * w;
    gl_Position = transform * vec4(vertex, 1.0);
}

#pragma fragment_shader
in vec3 worldPos;
in vec3 worldNormal;
in vec4 sunPos;
out vec4 fragment;
#ifndef SHADOW
uniform vec3 camera;
uniform sampler2D grassMap;
uniform sampler2D earthMap;
uniform sampler2D rockMap;
uniform sampler2D shadowMap;

// 1 lit, 0 in shadow; outside the map everything is lit
float sunlight(vec4 s, float bias) {
    // No sun's map given (a game without its compositor file): all lit
    if (s.w <= 0.0) return 1.0;
    vec3 c = s.xyz / s.w * 0.5 + 0.5;
    if (c.x <= 0.0 || c.x >= 1.0 || c.y <= 0.0 || c.y >= 1.0 || c.z >= 1.0) return 1.0;
    // The four texels around the point in one gather, compared and blended
    // by where the point lies between them: edges without stair steps. The
    // gather is taken halfway between the four texel centres, so that it
    // picks the same four as the weights whatever the rounding.
    vec2 size = vec2(textureSize(shadowMap, 0));
    vec2 t = c.xy * size - 0.5;
    vec2 f = fract(t);
    vec4 lit4 = step(vec4(c.z - bias), textureGather(shadowMap, (floor(t) + 1.0) / size));
    // Gathered in the order (0, 1), (1, 1), (1, 0), (0, 0)
    float lit = mix(mix(lit4.w, lit4.z, f.x), mix(lit4.x, lit4.y, f.x), f.y);
    // Fade the edge of the shadowed square so that it has no visible border
    vec2 edge = min(c.xy, 1.0 - c.xy);
    return mix(1.0, lit, smoothstep(0.0, 0.08, min(edge.x, edge.y)));
}
#endif

void main() {
    // The pyramid's chamber and vaults have a stone floor sunk below the
    // ground: inside their walls the ground and its grass must not show.
    if (abs(worldPos.x) < 7.5 && abs(worldPos.z) < 7.5) discard;
#ifdef SHADOW
    fragment = vec4(1.0);
#else
    vec3 n = normalize(worldNormal);
    // Without a sun given, light from straight above rather than none at all
    vec3 l = lightDirection == vec3(0.0) ? vec3(0.0, 1.0, 0.0) : normalize(lightDirection);
    vec2 uv = worldPos.xz * 0.22;
    // A slow sample breaks up the repetition and shifts the blend borders
    float variation = texture(earthMap, worldPos.xz * 0.013).r;
    float slope = 1.0 - n.y;
    float h = worldPos.y + variation;
    float earthWeight = clamp(smoothstep(0.06, 0.16, slope) + (1.0 - smoothstep(-4.4, -3.7, h)), 0.0, 1.0);
    float rockWeight = clamp(smoothstep(0.2, 0.32, slope) + smoothstep(0.5, 1.5, h), 0.0, 1.0);
    // Only the textures that show are read
    vec3 albedo = texture(grassMap, uv).rgb;
    if (earthWeight > 0.0) albedo = mix(albedo, texture(earthMap, uv * 0.8).rgb, earthWeight);
    if (rockWeight > 0.0) albedo = mix(albedo, texture(rockMap, uv * 0.5).rgb, rockWeight);
    albedo *= 0.7 + 0.6 * variation;
    float distance = length(camera - worldPos);
    // Close up, fine detail from the rock texture at a high frequency
    if (distance < 30.0) {
        float detail = texture(rockMap, worldPos.xz * 1.9).r * 2.0 - 0.9;
        albedo *= 1.0 + 0.35 * detail * (1.0 - smoothstep(6.0, 30.0, distance));
    }

    float bias = 0.0015 + 0.003 * (1.0 - max(dot(n, l), 0.0));
    float direct = max(dot(n, l), 0.0) * sunlight(sunPos, bias);
    vec3 ambient = mix(vec3(0.28, 0.25, 0.2), vec3(0.42, 0.52, 0.66), n.y * 0.5 + 0.5);
    vec3 colour = albedo * (ambient + direct * vec3(1.15, 1.05, 0.9));

    float fog = smoothstep(60.0, 160.0, distance);
    fragment = vec4(mix(colour, vec3(0.66, 0.76, 0.86), fog), 1.0);
#endif
}
