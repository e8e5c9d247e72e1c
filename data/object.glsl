#version 400
// Models placed in the world: lit by the sun, normal-mapped, shadowed.
// Without a normal map (or without tangents) the surface normal is used.
uniform vec3 lightDirection;
uniform mat4 shadowMatrix;
uniform mat4 model;

#pragma vertex_shader
in vec3 vertex;
in vec3 normal;
in vec3 tangent;
in vec2 texCoord;
uniform mat4 transform;
out vec3 worldPos;
out vec3 worldNormal;
out vec3 worldTangent;
out vec2 uv;
void main() {
    worldPos = (model * vec4(vertex, 1.0)).xyz;
    worldNormal = mat3(model) * normal;
    worldTangent = mat3(model) * tangent;
    uv = texCoord;
    gl_Position = transform * vec4(vertex, 1.0);
}

#pragma fragment_shader
in vec3 worldPos;
in vec3 worldNormal;
in vec3 worldTangent;
in vec2 uv;
out vec4 fragment;
#ifndef SHADOW
uniform vec3 camera;
uniform vec4 custom;
uniform sampler2D diffuseMap;
uniform sampler2D normalMap;
uniform sampler2D shadowMap;

float sunlight(vec3 p, float bias) {
    vec4 s = shadowMatrix * vec4(p, 1.0);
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
    vec2 edge = min(c.xy, 1.0 - c.xy);
    return mix(1.0, lit, smoothstep(0.0, 0.08, min(edge.x, edge.y)));
}
#endif

void main() {
#ifdef SHADOW
    fragment = vec4(1.0);
#else
    vec4 albedo = texture(diffuseMap, uv);
    // A missing texture reads as black: show the surface in stone grey instead
    if (albedo.a == 0.0 && albedo.rgb == vec3(0.0)) albedo = vec4(0.62, 0.6, 0.56, 1.0);
    vec3 n = normalize(worldNormal);
    vec3 t = worldTangent - n * dot(n, worldTangent);
    vec3 m = texture(normalMap, uv).xyz;
    if (dot(t, t) > 1e-6 && m != vec3(0.0)) {
        t = normalize(t);
        vec3 b = cross(n, t);
        m = m * 2.0 - 1.0;
        n = normalize(t * m.x + b * m.y + n * m.z);
    }
    // Without a sun given, light from straight above rather than none at all
    vec3 l = lightDirection == vec3(0.0) ? vec3(0.0, 1.0, 0.0) : normalize(lightDirection);
    vec3 v = normalize(camera - worldPos);
    float bias = 0.0015 + 0.003 * (1.0 - max(dot(n, l), 0.0));
    float lit = sunlight(worldPos, bias);
    float direct = max(dot(n, l), 0.0) * lit;
    float highlight = pow(max(dot(n, normalize(l + v)), 0.0), 32.0) * 0.2 * lit;
    vec3 ambient = mix(vec3(0.25, 0.22, 0.18), vec3(0.4, 0.5, 0.64), n.y * 0.5 + 0.5);
    vec3 colour = albedo.rgb * (ambient + direct * vec3(1.15, 1.05, 0.9)) + highlight + custom.rgb * custom.a;
    float fog = smoothstep(60.0, 160.0, length(camera - worldPos));
    fragment = vec4(mix(colour, vec3(0.66, 0.76, 0.86), fog), 1.0);
#endif
}
