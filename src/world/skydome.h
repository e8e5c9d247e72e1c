#pragma once

// The sky: a sphere around the camera coloured by Rayleigh and Mie scattering
// in the shared material "SkyDome". The sun direction comes from a latitude
// and a time of day, and the atmosphere's constants are reachable by name
// through script values linked to the material's uniforms.

#include "maths.h"
#include "scene/drawable.h"
#include "script/variable.h"

namespace base {

class Material;
class Mesh;

class SkyDome : public DrawableMesh {
public:
    // Needs a current OpenGL context. The first dome creates the shared
    // material, stars or not; later domes take it as it is.
    SkyDome(bool stars, int segments, int queue, float radius);
    ~SkyDome() override;

    void setSunDirection(const vec3& direction);
    void setLatitude(float degrees) { m_latitude = degrees; }
    void setTime(bool update, float hours);
    void updateSun();

    // The sky seen in a direction, evaluated on the processor
    Colour getColour(const vec3& direction) const;

    const vec3& getSunDirection() const { return m_sun; }
    float getLatitude() const { return m_latitude; }
    float getTime() const { return m_time; }
    script::Variable& getParameters() { return m_parameters; }

    // Unnormalised sun direction for a latitude in degrees and a time in hours:
    // overhead-ish at noon, rising in +x at six, setting in -x at eighteen.
    static vec3 sunDirection(float latitude, float hours);

private:
    script::Variable m_parameters;
    vec3 m_sun;
    float m_latitude;
    float m_time;
    vec3 m_scatterConstant;
    vec3 m_rayleighWeight;
    Mesh* m_domeMesh = nullptr;
    bool m_ownsMaterial = false;
};

} // namespace base
