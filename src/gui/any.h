#pragma once

#include <typeinfo>
#include <utility>

namespace gui {

// A copyable holder of one value of any copyable type. A value reads back only
// as exactly the type it was stored as; there is no conversion.
class Any {
public:
    class AnyValue {
    public:
        virtual AnyValue* clone() const = 0;
        virtual const std::type_info& type() const = 0;
        virtual ~AnyValue() = default;
        virtual bool equals(const Any& other) const = 0;
    };

    template<class T> class AnyValueT : public AnyValue {
    public:
        explicit AnyValueT(const T& value) : m_value(value) {}
        AnyValue* clone() const override { return new AnyValueT<T>(m_value); }
        const std::type_info& type() const override { return typeid(T); }
        bool equals(const Any& other) const override {
            const T* v = other.cast<T>();
            return v && *v == m_value;
        }
        T m_value;
    };

    Any() = default;
    template<class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, Any>>>
    Any(const T& value) : m_value(new AnyValueT<T>(value)) {}
    // Texts given as literals are kept as pointers, like any other pointer
    Any(const char* text) : m_value(new AnyValueT<const char*>(text)) {}
    Any(const Any& o) : m_value(o.m_value ? o.m_value->clone() : nullptr) {}
    Any(Any&& o) noexcept : m_value(o.m_value) { o.m_value = nullptr; }
    ~Any() { delete m_value; }

    Any& operator=(const Any& o) {
        if (&o != this) {
            delete m_value;
            m_value = o.m_value ? o.m_value->clone() : nullptr;
        }
        return *this;
    }
    Any& operator=(Any&& o) noexcept {
        if (&o != this) {
            delete m_value;
            m_value = o.m_value;
            o.m_value = nullptr;
        }
        return *this;
    }

    bool isEmpty() const { return !m_value; }
    template<class T> bool isType() const { return m_value && m_value->type() == typeid(T); }

    template<class T> T* cast() { return isType<T>() ? &static_cast<AnyValueT<T>*>(m_value)->m_value : nullptr; }
    template<class T> const T* cast() const {
        return isType<T>() ? &static_cast<const AnyValueT<T>*>(m_value)->m_value : nullptr;
    }

    // A copy, so that a temporary default cannot leave the caller a dangling reference
    template<class T> T get(const T& def) const {
        const T* v = cast<T>();
        return v ? *v : def;
    }

    // Two empty values are equal; an empty one never equals a held value.
    bool equals(const Any& other) const { return m_value ? m_value->equals(other) : other.isEmpty(); }

private:
    AnyValue* m_value = nullptr;
};

inline bool operator==(const Any& a, const Any& b) { return b.equals(a); }
inline bool operator!=(const Any& a, const Any& b) { return !b.equals(a); }

} // namespace gui
