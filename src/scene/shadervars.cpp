/*
 * Keeps named shader values and sends them to the program in use. setType() alone gives a variable
 * its type, shape and storage, either inline or in a malloc'd array, and the setters then copy the
 * values in. bindLocations() writes uniform locations into a caller's array indexed by slot, and
 * upload() reads that array, so it must have been filled for the same shader. Automatic variables
 * hold only an id, whose value is fetched from the source at upload time.
 */
#include "scene/shadervars.h"
#include "glerror.h"
#include "opengl.h"
#include "scene/autovariables.h"
#include "scene/shader.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace base {

namespace {

// One value of any kind through the uniform call of its type and shape;
// false for a shape with no call, which uploads nothing.
bool uploadValue(int location, int type, int size, int count, const void* data) {
    const float* f = static_cast<const float*>(data);
    const int* i = static_cast<const int*>(data);
    switch (type) {
    case ShaderVars::FLOAT:
        switch (size) {
        case 1:
            glUniform1fv(location, count, f);
            return true;
        case 2:
            glUniform2fv(location, count, f);
            return true;
        case 3:
            glUniform3fv(location, count, f);
            return true;
        case 4:
            glUniform4fv(location, count, f);
            return true;
        }
        return false;
    case ShaderVars::INT:
    // A sampler uniform takes its texture unit as an integer, so it shares the int calls.
    case ShaderVars::SAMPLER:
        switch (size) {
        case 1:
            glUniform1iv(location, count, i);
            return true;
        case 2:
            glUniform2iv(location, count, i);
            return true;
        case 3:
            glUniform3iv(location, count, i);
            return true;
        case 4:
            glUniform4iv(location, count, i);
            return true;
        }
        return false;
    // Here size is the number of floats in one matrix: 4 is 2x2, 9 is 3x3, 16 is 4x4 and 12 is
    // three columns of four. A vector can have size 4 too, so only the type tells them apart.
    case ShaderVars::MATRIX:
        switch (size) {
        case 4:
            glUniformMatrix2fv(location, count, GL_FALSE, f);
            return true;
        case 9:
            glUniformMatrix3fv(location, count, GL_FALSE, f);
            return true;
        case 16:
            glUniformMatrix4fv(location, count, GL_FALSE, f);
            return true;
        case 12:
            glUniformMatrix3x4fv(location, count, GL_FALSE, f);
            return true;
        }
        return false;
    }
    return false;
}

} // namespace

ShaderVars::~ShaderVars() {
    for (auto& node : m_vars) release(node.value);
}

void ShaderVars::release(Variable& v) {
    // Judged by the present type and shape, so it must run before either changes. AUTO holds an
    // id, not a pointer to free.
    if (v.type != AUTO && !v.inlineValue()) std::free(v.data.array);
    v.data.array = nullptr;
}

ShaderVars::Variable* ShaderVars::setType(const char* name, int type, int size, int count) {
    // The stored size and count are 8 and 16 bits wide; a larger shape would
    // leave an array smaller than the values copied into it.
    if (type != AUTO && (size < 1 || size > INT8_MAX || count < 1 || count > INT16_MAX)) return nullptr;
    Variable& v = m_vars[name];
    // No stored shape has size 0 (AUTO stores -1), so 0 marks a new entry. A name keeps its slot
    // when its type changes, but one removed and set again gets a new slot.
    if (v.size == 0) v.slot = m_nextSlot++;
    if (v.type == type && v.size == size && v.count == count) return &v;
    release(v);
    v.type = type;
    v.size = (int8_t)size;
    v.count = (int16_t)count;
    // Ints and floats both take 4 bytes: size 4 and count 30 need 480. The caller fills the
    // memory.
    if (type != AUTO && !v.inlineValue()) v.data.array = std::malloc(sizeof(int32_t) * size * count);
    return &v;
}

void ShaderVars::setInts(const char* name, int size, int count, const int* values) {
    // A rejected shape gives null before the map is touched, so an existing value survives.
    if (Variable* v = setType(name, INT, size, count)) std::memmove(v->values(), values, sizeof(int) * size * count);
}

void ShaderVars::setFloats(const char* name, int size, int count, const float* values) {
    if (Variable* v = setType(name, FLOAT, size, count))
        std::memmove(v->values(), values, sizeof(float) * size * count);
}

// A shape of 1 by 1 passes the range check, so the result cannot be null.
void ShaderVars::setSampler(const char* name, unsigned unit) { setType(name, SAMPLER, 1, 1)->data.i = (int)unit; }

void ShaderVars::setMatrix(const char* name, const float* values) {
    std::memmove(setType(name, MATRIX, 16, 1)->data.array, values, sizeof(float) * 16);
}

// AUTO skips the range check; its size and count only say that no values are stored.
void ShaderVars::setAuto(const char* name, int id) { setType(name, AUTO, -1, 0)->data.i = id; }

void ShaderVars::remove(const char* name) {
    auto it = m_vars.find(name);
    if (it == m_vars.end()) return;
    // Needs the entry's type and pointer, so it comes before the erase.
    release(it->value);
    m_vars.erase(name);
}

// Variables that other lacks stay, and names already here keep their slots.
int ShaderVars::copy(const ShaderVars& other) {
    for (const auto& node : other.m_vars) {
        const Variable& src = node.value;
        if (src.type == AUTO) {
            setAuto(node.key, src.data.i);
        } else if (Variable* v = setType(node.key, src.type, src.size, src.count)) {
            std::memmove(v->values(), src.values(), sizeof(int32_t) * src.size * src.count);
        }
    }
    return (int)other.m_vars.size();
}

const ShaderVars::Variable* ShaderVars::find(const char* name) const {
    auto it = m_vars.find(name);
    return it != m_vars.end() ? &it->value : nullptr;
}

int ShaderVars::getSize(const char* name) const {
    const Variable* v = find(name);
    // A matrix gives 16 and three vectors of four give 12.
    return v && v->type != AUTO ? v->size * v->count : 0;
}

const int* ShaderVars::getInt(const char* name) const {
    const Variable* v = find(name);
    return v && v->type == INT ? static_cast<const int*>(v->values()) : nullptr;
}
// std::as_const selects the const overload; without it the function would call itself endlessly.
int* ShaderVars::getInt(const char* name) { return const_cast<int*>(std::as_const(*this).getInt(name)); }

const int* ShaderVars::getSampler(const char* name) const {
    const Variable* v = find(name);
    return v && v->type == SAMPLER ? static_cast<const int*>(v->values()) : nullptr;
}
int* ShaderVars::getSampler(const char* name) { return const_cast<int*>(std::as_const(*this).getSampler(name)); }

const float* ShaderVars::getFloat(const char* name) const {
    const Variable* v = find(name);
    // A matrix can be read as floats too; other types give null.
    return v && (v->type == FLOAT || v->type == MATRIX) ? static_cast<const float*>(v->values()) : nullptr;
}
float* ShaderVars::getFloat(const char* name) { return const_cast<float*>(std::as_const(*this).getFloat(name)); }

int ShaderVars::getAutoId(const char* name) const {
    const Variable* v = find(name);
    return v && v->type == AUTO ? v->data.i : -1;
}

std::vector<const char*> ShaderVars::getNames() const {
    std::vector<const char*> names;
    names.reserve(m_vars.size());
    // These pointers are the map's own keys, not copies.
    for (const auto& node : m_vars) names.push_back(node.key);
    return names;
}

int ShaderVars::bindLocations(Shader* shader, int* locations, int count, bool warn) {
    shader->use();
    // The locations array is left unwritten in this case.
    if (!shader->isLinked()) return 0;
    int found = 0;
    for (const auto& node : m_vars) {
        // A variable added after the array was sized has no place in it: with count 3, slot 3
        // would be written past the end.
        if (node.value.slot >= count) {
            printf("Material needs recompiling\n");
            continue;
        }
        int location = shader->getUniformLocation(node.key);
        // A missing uniform is stored as -1 as well, which makes upload() skip it.
        locations[node.value.slot] = location;
        if (location >= 0)
            ++found;
        else if (warn)
            printf("Missing shader variable %s\n", node.key);
    }
    return found;
}

int ShaderVars::upload(Shader* shader, const int* locations, int count, AutoVariableSource* source, bool autoOnly) {
    if (!shader || !locations) return 0;
    GL_CHECK_ERRORS();
    int uploaded = 0;
    // The uniform calls go to the program in use, whatever shader was passed, so the caller must
    // have bound it.
    for (const auto& node : m_vars) {
        const Variable& v = node.value;
        if (v.slot >= count) continue;
        const int location = locations[v.slot];
        if (location < 0) continue;
        if (v.type == AUTO) {
            // Without a source, automatic uniforms keep the value they last had in the program.
            if (!source) continue;
            int size = 0, elements = 0;
            const void* data = nullptr;
            int type = source->getValue(v.data.i, size, elements, data);
            // The bool counts as 1 or 0, so a shape with no call is not counted.
            uploaded += uploadValue(location, type, size, elements, data);
        } else if (!autoOnly) {
            uploaded += uploadValue(location, v.type, v.size, v.count, v.values());
        }
    }
    GL_CHECK_ERRORS();
    return uploaded;
}

} // namespace base
