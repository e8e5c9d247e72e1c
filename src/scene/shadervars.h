#pragma once

// A named block of typed shader variables: the values a material pass sends
// to its program's uniforms. A block does not know a program: a pass resolves
// uniform locations into a slot array once per link (bindLocations) and
// uploads through those slots whenever it is bound (upload). Automatic
// variables hold only an id; their values come from an AutoVariableSource at
// upload time.

#include "hashmap.h"
#include "maths.h"
#include <cstdint>
#include <vector>

namespace base {

class Shader;
class AutoVariableSource;

class ShaderVars {
public:
    enum Type { AUTO = 0, FLOAT = 1, INT = 2, SAMPLER = 3, MATRIX = 4 };

    struct Variable {
        int type = AUTO;
        int8_t size = 0;   // components per element; 0 until first given a type, -1 automatic
        int16_t count = 0; // array length; 0 for an automatic variable
        int slot = 0;      // index into a pass's location array
        // One element lives inline: an int, a float, a texture unit or the
        // automatic id. Larger values live in an owned array of 32-bit values.
        union {
            int i;
            float f;
            void* array = nullptr;
        } data;

        bool inlineValue() const { return size * count <= 1; }
        void* values() { return inlineValue() ? (void*)&data : data.array; }
        const void* values() const { return inlineValue() ? (const void*)&data : data.array; }
    };

    ShaderVars() : m_vars(8) {}
    virtual ~ShaderVars();
    ShaderVars(const ShaderVars&) = delete;
    ShaderVars& operator=(const ShaderVars&) = delete;

    void setInt(const char* name, int value) { setInts(name, 1, 1, &value); }
    void setFloat(const char* name, float value) { setFloats(name, 1, 1, &value); }
    void setVec2(const char* name, float x, float y) { setVec2(name, vec2(x, y)); }
    void setVec2(const char* name, const vec2& value) { setFloats(name, 2, 1, &value.x); }
    void setVec3(const char* name, float x, float y, float z) { setVec3(name, vec3(x, y, z)); }
    void setVec3(const char* name, const vec3& value) { setFloats(name, 3, 1, &value.x); }
    void setVec4(const char* name, float x, float y, float z, float w) { setVec4(name, vec4(x, y, z, w)); }
    void setVec4(const char* name, const vec4& value) { setFloats(name, 4, 1, &value.x); }
    // size components per element, count elements. A size or count that the
    // variable cannot hold (below 1, size above 127, count above 32767) is
    // refused and the variable left as it was.
    void setInts(const char* name, int size, int count, const int* values);
    void setFloats(const char* name, int size, int count, const float* values);
    void setSampler(const char* name, unsigned unit);
    // 16 floats, column-major.
    void setMatrix(const char* name, const float* values);
    void setAuto(const char* name, int id);

    void remove(const char* name);
    bool has(const char* name) const { return m_vars.contains(name); }
    // Sets every variable of other here; returns how many other holds.
    int copy(const ShaderVars& other);

    // size x count; 0 when missing or automatic.
    int getSize(const char* name) const;
    // The value storage when the variable has that type, else null.
    int* getInt(const char* name);
    const int* getInt(const char* name) const;
    int* getSampler(const char* name);
    const int* getSampler(const char* name) const;
    // Floats and matrices.
    float* getFloat(const char* name);
    const float* getFloat(const char* name) const;
    // -1 when missing or not automatic.
    int getAutoId(const char* name) const;
    // The block's own copies of the names, valid while each variable exists.
    std::vector<const char*> getNames() const;
    // The length a location array for this block needs.
    int getSlotCount() const { return m_nextSlot; }
    const HashMap<Variable>& getVariables() const { return m_vars; }

    // Makes the shader current and resolves every variable's uniform into
    // locations[slot]; returns the number found.
    int bindLocations(Shader* shader, int* locations, int count, bool warn);
    // Uploads through the resolved locations; variables whose slot is beyond
    // count (added since the locations were bound) are skipped. autoOnly
    // uploads just the automatic variables. Returns the number uploaded.
    int upload(Shader* shader, const int* locations, int count, AutoVariableSource* source, bool autoOnly);

private:
    // The variable made ready to take values of this shape; null when the
    // shape does not fit a variable.
    Variable* setType(const char* name, int type, int size, int count);
    const Variable* find(const char* name) const;
    static void release(Variable& v);

    HashMap<Variable> m_vars;
    int m_nextSlot = 0;
};

} // namespace base
