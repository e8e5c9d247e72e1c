#pragma once

#include <cassert>
#include <tuple>
#include <type_traits>
#include <utility>

template<class Signature> class Delegate;

// Callback value bound to a function or lambda, a member function, or a member
// function with arguments fixed at binding time. Copies share the bound
// callable through a plain (non-atomic) reference count; the last holder to let
// go destroys it. Test a delegate (operator bool) before calling it.
template<class R, class... Args> class Delegate<R(Args...)> {
public:
    class Base {
    public:
        Base() = default;
        Base(const Base&) = delete;
        Base& operator=(const Base&) = delete;
        virtual R call(Args... args) = 0;
        virtual ~Base() = default;
    };

    template<class F> class Static : public Base {
    public:
        explicit Static(const F& f) : m_function(f) {}
        R call(Args... args) override { return m_function(std::forward<Args>(args)...); }
        F m_function;
    };

    template<class T> class Member : public Base {
    public:
        using Method = R (T::*)(Args...);
        Member(T* object, Method method) : m_object(object), m_method(method) {}
        R call(Args... args) override { return (m_object->*m_method)(std::forward<Args>(args)...); }
        T* m_object;
        Method m_method;
    };

    // Ignores the arguments of the call and passes the values stored at binding
    // time instead. Values are stored as given: a bound pointer must stay valid.
    template<class T, class M, class... Bound> class ArgWrapperM : public Base {
    public:
        ArgWrapperM(T* object, M method, const Bound&... values)
            : m_object(object), m_method(method), m_args(values...) {}
        R call(Args...) override {
            return std::apply([this](auto&... values) -> R { return (m_object->*m_method)(values...); }, m_args);
        }
        T* m_object;
        M m_method;
        std::tuple<Bound...> m_args;
    };

    Delegate() = default;
    Delegate(const Delegate& o) : m_impl(o.m_impl), m_refCount(o.m_refCount) {
        if (m_refCount) ++*m_refCount;
    }
    Delegate& operator=(const Delegate& o) {
        if (&o != this) {
            // Take the new reference first: o may live inside the callable that
            // release() is about to destroy.
            if (o.m_refCount) ++*o.m_refCount;
            Base* impl = o.m_impl;
            int* count = o.m_refCount;
            release();
            m_impl = impl;
            m_refCount = count;
        }
        return *this;
    }
    ~Delegate() { release(); }

    void release() {
        if (m_refCount && --*m_refCount == 0) destroy(m_impl, m_refCount);
        m_impl = nullptr;
        m_refCount = nullptr;
    }

    template<class F> void bind(const F& function) { attach(new Static<std::decay_t<F>>(function)); }
    // The method may come from a base class of the object's class.
    template<class T, class U>
    requires std::is_base_of_v<U, T>
    void bind(T* object, R (U::*method)(Args...)) { attach(new Member<U>(object, method)); }
    template<class T, class M, class... Bound> void bind(T* object, M method, const Bound&... values) {
        attach(new ArgWrapperM<T, M, std::decay_t<Bound>...>(object, method, values...));
    }

    explicit operator bool() const { return m_refCount != nullptr; }
    bool isBound() const { return m_refCount != nullptr; }
    // Number of delegates sharing the bound callable; 0 when unbound.
    int getRefCount() const { return m_refCount ? *m_refCount : 0; }

    R operator()(Args... args) const {
        assert(m_refCount && "call of an unbound delegate");
        // A handler may drop the last other holder of this callable (a button
        // deleting the window that owns it, or rebinding its own event), so keep
        // a reference until the call returns.
        Delegate keep(*this);
        return keep.m_impl->call(std::forward<Args>(args)...);
    }

private:
    // Out of line: inlined, the compiler cannot tell that a shared count never
    // reaches 0 while another holder still reads it, and warns.
    [[gnu::noinline]] static void destroy(Base* impl, int* count) {
        delete impl;
        delete count;
    }
    void attach(Base* impl) {
        // Build the new callable before letting go of the old one, so that a
        // handler rebinding its own delegate does not lose its captures midway.
        int* count = new int(1);
        release();
        m_impl = impl;
        m_refCount = count;
    }

    Base* m_impl = nullptr;
    int* m_refCount = nullptr;
};
