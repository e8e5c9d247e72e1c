#include "delegate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Counts live copies, so a test sees when a bound callable is destroyed.
struct Tracker {
    static int alive;
    int value;
    explicit Tracker(int v) : value(v) { ++alive; }
    Tracker(const Tracker& o) : value(o.value) { ++alive; }
    ~Tracker() {
        --alive;
        value = -1;
    }
};
int Tracker::alive = 0;

class DelegateTest : public ::testing::Test {
protected:
    void SetUp() override { Tracker::alive = 0; }
    void TearDown() override { EXPECT_EQ(Tracker::alive, 0) << "a bound callable leaked"; }
};

using IntDelegate = Delegate<int(int)>;

IntDelegate adder(int n) {
    IntDelegate d;
    d.bind([t = Tracker(n)](int x) { return x + t.value; });
    return d;
}

TEST_F(DelegateTest, CopiesShareOneCallable) {
    IntDelegate unbound;
    EXPECT_FALSE(unbound);
    EXPECT_FALSE(unbound.isBound());

    auto* first = new IntDelegate(adder(10));
    EXPECT_TRUE(*first);
    EXPECT_EQ(first->getRefCount(), 1);
    EXPECT_EQ(Tracker::alive, 1);

    IntDelegate copy(*first);
    EXPECT_EQ(copy.getRefCount(), 2);
    const IntDelegate& same = copy;
    copy = same; // self-assignment keeps the count
    EXPECT_EQ(copy.getRefCount(), 2);

    delete first;
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy(5), 15);
    EXPECT_EQ(Tracker::alive, 1);

    IntDelegate other;
    other = copy;
    EXPECT_EQ(other.getRefCount(), 2);
    other = unbound; // the target lets go and becomes unbound
    EXPECT_FALSE(other);
    EXPECT_EQ(copy.getRefCount(), 1);
    copy = unbound;
    EXPECT_EQ(Tracker::alive, 0); // the last holder destroyed it, exactly once
}

TEST_F(DelegateTest, RebindingOneHolderLeavesTheOthers) {
    IntDelegate a = adder(1);
    IntDelegate b = a;
    b.bind([](int x) { return x * 100; });
    EXPECT_EQ(a(2), 3);
    EXPECT_EQ(b(2), 200);
    EXPECT_EQ(a.getRefCount(), 1);
    EXPECT_EQ(b.getRefCount(), 1);

    b = a;
    b.bind(adder(7)); // a delegate bound to a delegate
    EXPECT_EQ(b(1), 8);
    EXPECT_EQ(a(1), 2);
    EXPECT_EQ(Tracker::alive, 2);
}

int twice(int x) { return 2 * x; }

struct Shape {
    virtual ~Shape() = default;
    virtual int sides(int scale) { return 0 * scale; }
    int base(int x) { return x - 1; }
};
struct Square : Shape {
    int sides(int scale) override { return 4 * scale; }
};

TEST_F(DelegateTest, FreeFunctionsAndMembers) {
    IntDelegate f;
    f.bind(twice);
    EXPECT_EQ(f(21), 42);
    f.bind(&twice);
    EXPECT_EQ(f(4), 8);

    Square square;
    Shape* shape = &square;
    IntDelegate m;
    m.bind(shape, &Shape::sides);
    EXPECT_EQ(m(3), 12);           // the override of the dynamic type
    m.bind(&square, &Shape::base); // a method of a base class
    EXPECT_EQ(m(3), 2);

    // Arguments passed by reference reach the callable as references.
    Delegate<void(std::string&)> append;
    append.bind([](std::string& s) { s += "!"; });
    std::string text = "hi";
    append(text);
    EXPECT_EQ(text, "hi!");
}

struct Button {};
struct Widget {};
struct Editor {
    int index = -1;
    Widget* widget = nullptr;
    const char* name = nullptr;
    std::string tracked;
    void select(int i, Widget* w, const char* n) {
        index = i;
        widget = w;
        name = n;
    }
    void label(const std::string& s) { tracked = s; }
};

TEST_F(DelegateTest, BoundArgumentsReplaceTheCallArguments) {
    Editor editor;
    Widget widget;
    Button button;
    Delegate<void(Button*)> pressed;
    const char* name = "bloom";
    pressed.bind(&editor, &Editor::select, 3, &widget, name);
    Delegate<void(Button*)> copy = pressed;
    pressed.release();
    copy(&button);
    EXPECT_EQ(editor.index, 3);
    EXPECT_EQ(editor.widget, &widget);
    EXPECT_EQ(editor.name, name); // the pointer, not a copy of the text

    // Bound values are stored by value: the temporary is gone by the call.
    copy.bind(&editor, &Editor::label, std::string("stored"));
    copy(nullptr);
    EXPECT_EQ(editor.tracked, "stored");
}

// A window owns the delegate of its close button; the handler deletes the window.
struct ClosingWindow {
    Delegate<void(int)> closed;
    int* log;
};

TEST_F(DelegateTest, HandlerMayDropTheLastHolderWhileRunning) {
    int log = 0;
    auto* window = new ClosingWindow{{}, &log};
    window->closed.bind([window, t = Tracker(5)](int code) {
        int* out = window->log;
        delete window;         // destroys the only delegate holding this lambda
        *out = code + t.value; // so its captures must outlive the call
    });
    window->closed(2);
    EXPECT_EQ(log, 7);
    EXPECT_EQ(Tracker::alive, 0); // and destroyed once the call returned

    // A handler that rebinds its own delegate keeps running on the old captures.
    Delegate<int(int)> d;
    d.bind([&d, t = Tracker(1)](int x) {
        d.bind([](int y) { return -y; });
        return x + t.value;
    });
    EXPECT_EQ(d(10), 11);
    EXPECT_EQ(d(10), -10);
}

} // namespace
