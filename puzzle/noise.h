#pragma once

// Gradient noise of the game's ground. The tables come from fixed generators
// so the landscape is the same on every run and every machine.

template<class T> class Fractal {
public:
    virtual ~Fractal() = default;
    // A point of the given dimension (array of that many values)
    virtual T evaluate(const T* point, int dimension) = 0;
};

template<class T> class Perlin : public Fractal<T> {
public:
    Perlin();
    ~Perlin() override;
    Perlin(const Perlin&) = delete;
    Perlin& operator=(const Perlin&) = delete;

    // 0 for a dimension other than 1, 2 or 3
    T evaluate(const T* point, int dimension) override;
    // The first call of each builds its gradient table: not safe to race
    // with itself; build the table up front when threads share a generator.
    T noise1(T x);
    T noise2(T x, T y);
    T noise3(T x, T y, T z);

    // Builds the gradient table of a dimension (1 to 3) unless it exists
    void buildGradients(int dimension);

    const int* getPermutation() const { return m_permutation; }
    // Null until built; 256 gradients of dimension values each
    const T* getGradients(int dimension) const { return m_gradients[dimension - 1]; }
    int getSeed() const { return m_seed; }

private:
    void buildPermutation();
    int hash(int a, int b) const { return m_permutation[(m_permutation[a & 255] + (b & 255)) & 255]; }

    T* m_gradients[3] = {};
    int m_permutation[256];
    int m_seed = 0;
};

extern template class Perlin<float>;
