#include "maths.h"
#include <utility>

// ---------------------------------------------------------------------------
// Quaternion

Quaternion& Quaternion::fromMatrix(const Matrix& mat) {
    // R(row, column) of the upper-left 3x3
    auto R = [&mat](int row, int col) { return mat.m[col * 4 + row]; };
    float trace = R(0, 0) + R(1, 1) + R(2, 2);
    if (trace > 0) {
        float r = sqrtf(1 + trace);
        float k = 0.5f / r;
        w = r * 0.5f;
        x = (R(2, 1) - R(1, 2)) * k;
        y = (R(0, 2) - R(2, 0)) * k;
        z = (R(1, 0) - R(0, 1)) * k;
        return *this;
    }
    // Work from the largest diagonal element to keep the square root well away
    // from zero; ties keep the lower index.
    static const int next[3] = {1, 2, 0};
    int i = 0;
    if (R(1, 1) > R(0, 0)) i = 1;
    if (R(2, 2) > R(i, i)) i = 2;
    int j = next[i], k = next[j];
    float r = sqrtf(R(i, i) - R(j, j) - R(k, k) + 1);
    float s = 0.5f / r;
    float v[3];
    v[i] = r * 0.5f;
    v[j] = (R(j, i) + R(i, j)) * s;
    v[k] = (R(k, i) + R(i, k)) * s;
    w = (R(k, j) - R(j, k)) * s;
    x = v[0];
    y = v[1];
    z = v[2];
    return *this;
}

Quaternion& Quaternion::fromAxisAngle(const vec3& axis, float angle) {
    float l = axis.length();
    float s = (float)sin(angle * 0.5);
    float c = (float)cos(angle * 0.5);
    if (l != 0) s /= l; // the axis need not be unit length
    return set(c, axis.x * s, axis.y * s, axis.z * s);
}

Quaternion Quaternion::arc(const vec3& from, const vec3& to) {
    vec3 f = from.normalised();
    vec3 g = to.normalised();
    vec3 c = f.cross(g);
    float d = f.dot(g);
    if (d < -0.9999f) {
        // Opposite directions: half turn about any axis perpendicular to f.
        if (fabsf(f.z) > 0.700706f) {
            float n = sqrtf(f.y * f.y + f.z * f.z);
            return Quaternion(0, 0, -f.z / n, f.y / n);
        }
        float n = sqrtf(f.x * f.x + f.y * f.y);
        return Quaternion(0, -f.y / n, f.x / n, 0);
    }
    float r = sqrtf((1 + d) * 2);
    return Quaternion(r * 0.5f, c.x / r, c.y / r, c.z / r);
}

Quaternion Quaternion::slerp(const Quaternion& to, float t) const {
    float d = dot(to);
    if (d <= -1 || d >= 1) return *this;
    float sign = d < 0 ? -1.f : 1.f; // take the shorter way round
    float theta = acosf(d * sign);
    if (theta == 0) return *this;
    float st = sinf(theta);
    float k0 = sinf((1 - t) * theta) / st;
    float k1 = sign * sinf(t * theta) / st;
    return Quaternion(w * k0 + to.w * k1, x * k0 + to.x * k1, y * k0 + to.y * k1, z * k0 + to.z * k1);
}

Quaternion Quaternion::fromAngles(float a, float b, float c) {
    float ca = cosf(a * 0.5f), sa = sinf(a * 0.5f);
    float cb = cosf(b * 0.5f), sb = sinf(b * 0.5f);
    float cc = cosf(c * 0.5f), sc = sinf(c * 0.5f);
    return Quaternion(sc * sb * sa + cc * cb * ca, sc * cb * sa + cc * sb * ca, cc * cb * sa - sc * sb * ca,
                      sc * cb * ca - cc * sb * sa);
}

vec3 Quaternion::toAngles() const {
    // The rotation is yaw(r0) about y, then pitch(r1) about x, then roll(r2)
    // about z; A, B, C are its z axis, E and D the x and y of its y row.
    float A = 2 * (x * z + y * w);
    float B = 2 * (y * z - x * w);
    float C = 1 - 2 * (x * x + y * y);
    float D = 1 - 2 * (x * x + z * z);
    float E = 2 * (x * y + w * z);
    float horizontal = sqrtf(C * C + A * A); // cos of the pitch
    float r1 = -atan2f(B, horizontal);
    if (horizontal < 1e-4f) {
        // Straight up or down: yaw and roll turn about one axis, so the roll is
        // taken as 0 and the yaw read from the x axis, which then lies in the
        // horizontal plane.
        float r0 = atan2f(-2 * (x * z - w * y), 1 - 2 * (y * y + z * z));
        return vec3(r0, r1, 0);
    }
    float r0 = atan2f(A, C);
    float sign = 1;
    if (D < 0) {
        r0 = (float)(r0 - PI);
        r1 = (float)(-PI - r1);
        sign = -1; // the pitch is now past the vertical: its cosine changed sign
    }
    // Roll from both of its terms rather than asin(E / cos(pitch)), which is
    // ill-conditioned near the poles.
    float r2 = atan2f(sign * E, sign * D);
    return vec3(r0, r1, r2);
}

// ---------------------------------------------------------------------------
// Raw matrix helpers

void multiplyMatrices(float out[16], const float a[16], const float b[16]) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            out[c * 4 + r] =
                a[r] * b[c * 4] + a[4 + r] * b[c * 4 + 1] + a[8 + r] * b[c * 4 + 2] + a[12 + r] * b[c * 4 + 3];
        }
    }
}

void multiplyMatrixVector(float out[4], const float m[16], const float v[4]) {
    for (int i = 0; i < 4; ++i) out[i] = m[i] * v[0] + m[4 + i] * v[1] + m[8 + i] * v[2] + m[12 + i] * v[3];
}

bool invertMatrix(const float m[16], float out[16]) {
    // Gauss-Jordan on [M | I], one row of eight floats per matrix row. Rows are
    // exchanged by swapping pointers.
    float rows[4][8];
    float* r0 = rows[0];
    float* r1 = rows[1];
    float* r2 = rows[2];
    float* r3 = rows[3];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            rows[r][c] = m[c * 4 + r];
            rows[r][4 + c] = r == c ? 1.f : 0.f;
        }
    }

    // Column 0: the largest magnitude rises to row 0.
    if (fabsf(r3[0]) > fabsf(r2[0])) std::swap(r3, r2);
    if (fabsf(r2[0]) > fabsf(r1[0])) std::swap(r2, r1);
    if (fabsf(r1[0]) > fabsf(r0[0])) std::swap(r1, r0);
    if (r0[0] == 0) return false;
    for (float* row : {r1, r2, r3}) {
        float f = row[0] / r0[0];
        for (int c = 1; c < 4; ++c) row[c] -= f * r0[c];
        for (int c = 4; c < 8; ++c)
            if (r0[c] != 0) row[c] -= f * r0[c];
    }

    // Column 1
    if (fabsf(r3[1]) > fabsf(r2[1])) std::swap(r3, r2);
    if (fabsf(r2[1]) > fabsf(r1[1])) std::swap(r2, r1);
    if (r1[1] == 0) return false;
    for (float* row : {r2, r3}) {
        float f = row[1] / r1[1];
        for (int c = 2; c < 4; ++c) row[c] -= f * r1[c];
        for (int c = 4; c < 8; ++c)
            if (r1[c] != 0) row[c] -= f * r1[c];
    }

    // Column 2
    if (fabsf(r3[2]) > fabsf(r2[2])) std::swap(r3, r2);
    if (r2[2] == 0) return false;
    {
        float f = r3[2] / r2[2];
        for (int c = 3; c < 8; ++c) r3[c] -= f * r2[c];
    }

    if (r3[3] == 0) return false;

    // Back substitution on the right half.
    for (int c = 4; c < 8; ++c) r3[c] /= r3[3];
    {
        float k = r2[3];
        for (int c = 4; c < 8; ++c) r2[c] = (r2[c] - r3[c] * k) / r2[2];
    }
    {
        float k1 = r1[3], k0 = r0[3];
        for (int c = 4; c < 8; ++c) {
            r1[c] -= r3[c] * k1;
            r0[c] -= r3[c] * k0;
        }
    }
    {
        float k = r1[2];
        for (int c = 4; c < 8; ++c) r1[c] = (r1[c] - r2[c] * k) / r1[1];
    }
    {
        float k = r0[2];
        for (int c = 4; c < 8; ++c) r0[c] -= r2[c] * k;
    }
    {
        float k = r0[1];
        for (int c = 4; c < 8; ++c) r0[c] = (r0[c] - r1[c] * k) / r0[0];
    }

    const float* result[4] = {r0, r1, r2, r3};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[c * 4 + r] = result[r][4 + c];
    return true;
}

bool project(const float modelview[16], const float projection[16], const int viewport[4], float out[3], float x,
             float y, float z) {
    const float in[4] = {x, y, z, 1};
    float eye[4], clip[4];
    multiplyMatrixVector(eye, modelview, in);
    // The full product, fourth row included: for a perspective projection its
    // w is -eye z, for an orthographic one it is 1.
    multiplyMatrixVector(clip, projection, eye);
    if (clip[3] == 0) return false;
    float inv = 1.f / clip[3];
    float nx = clip[0] * inv, ny = clip[1] * inv, nz = clip[2] * inv;
    out[0] = (float)(viewport[0] + (nx * 0.5 + 0.5) * viewport[2]);
    out[1] = (float)(viewport[1] + (ny * 0.5 + 0.5) * viewport[3]);
    out[2] = (float)((nz + 1) * 0.5);
    return true;
}

bool unproject(const float modelview[16], const float projection[16], const int viewport[4], float out[3], float x,
               float y, float z) {
    float a[16], inv[16];
    multiplyMatrices(a, projection, modelview);
    if (!invertMatrix(a, inv)) return false;
    float qx = (x - viewport[0]) / viewport[2];
    float qy = (y - viewport[1]) / viewport[3];
    const float v[4] = {(float)(qx * 2.0 - 1), (float)(qy * 2.0 - 1), (float)(z * 2.0 - 1), 1};
    float o[4];
    multiplyMatrixVector(o, inv, v);
    if (o[3] == 0) return false;
    float k = 1.f / o[3];
    out[0] = o[0] * k;
    out[1] = o[1] * k;
    out[2] = o[2] * k;
    return true;
}
