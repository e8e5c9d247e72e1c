// Evaluation of syntax trees against a stack of scope objects.
#include "script/expression.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

namespace script {

namespace {

// The one shared variable that lookups return for "not found". It is recognised by address, so a
// variable that exists but holds null is still told apart from a missing one.
Variable& null() { return Variable::nullVariable(); }

// Replaces a slot's contents with a plain copy, dropping any flags the slot picked up before.
void reset(Variable& slot, const Variable& value) {
    // The copy comes first because value may live inside the slot itself, or be kept alive only by
    // it, and would be gone after the destructor ran.
    Variable copy(value);
    slot.~Variable();
    new (&slot) Variable(std::move(copy));
}

// Gives the operand's value as a copy, so the result stays usable whatever later evaluation does
// to the scopes. Kinds not handled here, such as an argument list, give null.
Variable operandValue(const Expression::Operand& o, Context& context) {
    switch (o.m_kind) {
    case Expression::Operand::NAME:
        return context.find(static_cast<int>(o.m_data.id));
    case Expression::Operand::DOTTED_NAME:
        return context.find(o.m_data.ids);
    case Expression::Operand::CONSTANT:
        return *o.m_data.constant;
    case Expression::Operand::SUBEXPRESSION:
        return o.m_data.expression->evaluate(context);
    default:
        return Variable();
    }
}

// Walks the ids after the first: below a variable that may not create
// members implicitly, every id but the last is only read.
Variable* walkForWrite(Variable* v, const int* ids) {
    // The list ends with -1, and an empty list returns v itself. The flag is tested afresh at each
    // step: for ids b, c below a flagged variable, b must already exist, and whether c may be
    // created then depends on b's own flag only if more ids follow. A failed read yields the null
    // variable and ends the walk.
    for (; *ids != -1 && v != &null(); ++ids) {
        if (v->isNoImplicitCreate() && ids[1] != -1)
            v = &v->get(static_cast<unsigned>(*ids));
        else
            v = &v->getOrCreate(static_cast<unsigned>(*ids));
    }
    return v;
}

// Both operands are converted to the wider vector type before f is applied, so a number or a
// shorter vector can be combined with a longer one.
template<class F> Variable vectorOp(const Variable& a, const Variable& b, int type, F f) {
    switch (type) {
    case Variable::VEC2:
        return Variable(f(a.toVec2(), b.toVec2()));
    case Variable::VEC3:
        return Variable(f(a.toVec3(), b.toVec3()));
    default:
        return Variable(f(a.toVec4(), b.toVec4()));
    }
}

Variable makeInt(int v) {
    Variable r;
    r.setInt(v);
    return r;
}

Variable makeDouble(double v) {
    Variable r;
    r.setDouble(v);
    return r;
}

// Integer arithmetic wraps, as the hardware does, instead of being undefined.
int wrapAdd(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b)); }
// Also used for negation: 0 minus -2147483648 wraps back to -2147483648.
int wrapSubtract(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b)); }
int wrapMultiply(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) * static_cast<unsigned>(b)); }

// Elements are numbered afresh from 0 in the result, so [1, 2] and [3] give [1, 2, 3], and neither
// source is changed.
Variable arrayConcat(const Variable& a, const Variable& b) {
    Variable r;
    r.setType(Variable::ARRAY);
    unsigned n = 0;
    for (const Variable* source : {&a, &b})
        for (Variable::Member m : *source) r.getOrCreate(n++).assign(*m.value);
    return r;
}

Variable arrayRepeat(const Variable& array, int times) {
    Variable r;
    r.setType(Variable::ARRAY);
    // The limit is tested by division because size * times could overflow. With a limit of 10 and
    // 3 elements, 10 / 3 allows at most 3 copies, 9 elements, so only whole copies are made.
    const unsigned size = array.size();
    if (times <= 0 || size == 0) return r;
    // Never more than an array may hold.
    if (static_cast<unsigned>(times) > Variable::MAX_ELEMENTS / size)
        times = static_cast<int>(Variable::MAX_ELEMENTS / size);
    unsigned n = 0;
    for (int t = 0; t < times; ++t)
        for (unsigned i = 0; i < size; ++i) r.getOrCreate(n++).assign(array.get(i));
    return r;
}

// The operand type with the higher number decides how both are read, so the order of the type
// numbers in Variable is part of the language's conversion rules. Callers pass only the four
// binary codes, which is why the default branches stand for division. Combinations without a
// meaning give null.
Variable arithmetic(int code, const Variable& a, const Variable& b) {
    const int ta = a.getType(), tb = b.getType();
    const int type = ta > tb ? ta : tb;
    switch (type) {
    case Variable::INT: {
        const int x = a.toInt(), y = b.toInt();
        switch (code) {
        case OP_ADD:
            return makeInt(wrapAdd(x, y));
        case OP_SUBTRACT:
            return makeInt(wrapSubtract(x, y));
        case OP_MULTIPLY:
            return makeInt(wrapMultiply(x, y));
        default:
            // Division by zero has no integer result; the most negative number
            // divided by -1 wraps to itself.
            if (y == 0) return Variable();
            if (y == -1) return makeInt(wrapSubtract(0, x));
            // Truncates towards zero, so -7 / 2 is -3.
            return makeInt(x / y);
        }
    }
    // Unsigned results wrap too: 2 - 3 gives 4294967295. Division by zero gives null, as for
    // signed integers.
    case Variable::UINT: {
        const unsigned x = a.toUInt(), y = b.toUInt();
        switch (code) {
        case OP_ADD:
            return Variable(x + y);
        case OP_SUBTRACT:
            return Variable(x - y);
        case OP_MULTIPLY:
            return Variable(x * y);
        default:
            return y ? Variable(x / y) : Variable();
        }
    }
    // Floating-point division needs no test for zero: it yields an infinity or NaN, where the
    // integer cases give null.
    case Variable::FLOAT: {
        const float x = a.toFloat(), y = b.toFloat();
        switch (code) {
        case OP_ADD:
            return Variable(x + y);
        case OP_SUBTRACT:
            return Variable(x - y);
        case OP_MULTIPLY:
            return Variable(x * y);
        default:
            return Variable(x / y);
        }
    }
    case Variable::DOUBLE: {
        const double x = a.toDouble(), y = b.toDouble();
        switch (code) {
        case OP_ADD:
            return makeDouble(x + y);
        case OP_SUBTRACT:
            return makeDouble(x - y);
        case OP_MULTIPLY:
            return makeDouble(x * y);
        default:
            return makeDouble(x / y);
        }
    }
    case Variable::VEC2:
    case Variable::VEC3:
    case Variable::VEC4:
        switch (code) {
        case OP_ADD:
            return vectorOp(a, b, type, [](auto x, auto y) { return x + y; });
        case OP_SUBTRACT:
            return vectorOp(a, b, type, [](auto x, auto y) { return x - y; });
        case OP_MULTIPLY:
            return vectorOp(a, b, type, [](auto x, auto y) { return x * y; });
        default:
            return vectorOp(a, b, type, [](auto x, auto y) { return x / y; });
        }
    case Variable::ARRAY:
        // Addition needs arrays on both sides, while repetition takes the array and the number in
        // either order. Anything else, such as an array plus a number, gives null.
        if (code == OP_ADD && ta == Variable::ARRAY && tb == Variable::ARRAY) return arrayConcat(a, b);
        if (code == OP_MULTIPLY) {
            if (ta == Variable::ARRAY && b.isNumber()) return arrayRepeat(a, b.toInt());
            if (tb == Variable::ARRAY && a.isNumber()) return arrayRepeat(b, a.toInt());
        }
        return Variable();
    case Variable::STRING: {
        // Addition is the only operator that text has. If just one side is a string, the other is
        // turned into text and joined in operand order.
        if (code != OP_ADD) return Variable();
        if (ta == Variable::STRING && tb == Variable::STRING) {
            const char* x = a.getString();
            const char* y = b.getString();
            return Variable(base::String(x ? x : "", y ? y : ""));
        }
        std::string text;
        appendText(text, a);
        appendText(text, b);
        return Variable(text.c_str());
    }
    default:
        return Variable();
    }
}

// -1, 0 or 1 for ordered values; 2 for values that have no order.
int compare(const Variable& a, const Variable& b) {
    const int ta = a.getType(), tb = b.getType();
    const int type = ta > tb ? ta : tb;
    // Uses only the less-than operator, so it serves booleans, integers and floating-point values
    // alike.
    auto order = [](auto x, auto y) { return x < y ? -1 : y < x ? 1 : 0; };
    switch (type) {
    case Variable::NULLTYPE:
        return 0;
    case Variable::OBJECT:
        return ta == tb && a == b ? 0 : 2;
    case Variable::BOOL:
        return order(a.isTrue(), b.isTrue());
    case Variable::INT:
        return order(a.toInt(), b.toInt());
    case Variable::UINT:
        return order(a.toUInt(), b.toUInt());
    case Variable::FLOAT:
        return order(a.toFloat(), b.toFloat());
    case Variable::DOUBLE:
        return order(a.toDouble(), b.toDouble());
    // Vectors can be equal or different but not smaller or larger, so a difference is reported as
    // 2.
    case Variable::VEC2:
        return a.toVec2() == b.toVec2() ? 0 : 2;
    case Variable::VEC3:
        return a.toVec3() == b.toVec3() ? 0 : 2;
    case Variable::VEC4:
        return a.toVec4() == b.toVec4() ? 0 : 2;
    case Variable::STRING: {
        // Two strings compare as they are; anything else compares as its text.
        int c;
        if (ta == tb) {
            const char* x = a.getString();
            const char* y = b.getString();
            c = strcmp(x ? x : "", y ? y : "");
        } else {
            c = strcmp(a.toString().c_str(), b.toString().c_str());
        }
        // strcmp may return any positive or negative number. A raw 2 would be mistaken for "no
        // order", so only the sign is kept.
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    default:
        return 2;
    }
}

void reportDepth() { printf("Error: Script nesting too deep\n"); }

} // namespace

// ---------------------------------------------------------------------------
// Context

Variable& Context::find(int id) {
    // Searches from the innermost scope outwards, so an inner variable hides an outer one of the
    // same name. Isolation plays no part in reading: isolated scopes still see everything outside
    // them.
    for (int i = m_front; i >= 0; --i) {
        Variable& v = m_scopes[i].get(static_cast<unsigned>(id));
        if (&v != &null()) return v;
    }
    return null();
}

// Only the first id is searched for in the scopes; the rest are members below whatever was found.
// An inner a therefore hides an outer a.b even if the inner one has no member b.
Variable& Context::find(const int* ids) {
    Variable* v = &find(ids[0]);
    for (const int* id = ids + 1; *id != -1 && v != &null(); ++id) v = &v->get(static_cast<unsigned>(*id));
    return *v;
}

// Unlike the id list version, this tries the whole path in each scope, so an inner a without a
// member b does not hide an outer a.b.
Variable& Context::find(const Path& path) {
    for (int i = m_front; i >= 0; --i) {
        Variable& v = m_scopes[i].get(path);
        if (&v != &null()) return v;
    }
    return null();
}

Variable& Context::find(const char* name) {
    if (!name) return null();
    const char* dot = strchr(name, '.');
    // Splits at the first dot: "a.b.c" looks up a in the scopes and then follows "b.c" below it.
    // findNameId answers ~0u for a name that has no id, and such a name cannot belong to a
    // variable, so the search is skipped.
    const unsigned id = dot ? Variable::findNameId(base::String(name, dot - name).c_str()) : Variable::findNameId(name);
    if (id == ~0u) return null();
    Variable& v = find(static_cast<int>(id));
    return dot && &v != &null() ? v.getPath(dot + 1) : v;
}

// Like find, but goes no further out than the nearest isolated scope. That scope itself is still
// searched, because the test for its bit comes after the lookup. A caller that gets the null
// variable creates the name in the innermost scope instead.
Variable& Context::findForWrite(int id) {
    for (int i = m_front; i >= 0; --i) {
        Variable& v = m_scopes[i].get(static_cast<unsigned>(id));
        if (&v != &null()) return v;
        if (m_isolated & (1u << i)) break;
    }
    return null();
}

// Changes the variable where it already lives if it can be reached for writing, else makes it in
// the innermost scope. Assigning x in a plain nested scope thus updates an outer x, while in an
// isolated scope it makes a new one.
Variable& Context::set(int id, const Variable& value) {
    Variable* v = &findForWrite(id);
    if (v == &null()) v = &m_scopes[m_front].getOrCreate(static_cast<unsigned>(id));
    v->assign(value);
    return *v;
}

Variable& Context::set(const int* ids, const Variable& value) {
    Variable* v = &findForWrite(ids[0]);
    if (v == &null()) v = &m_scopes[m_front].getOrCreate(static_cast<unsigned>(ids[0]));
    // Members missing along the way are created, with only the first id subject to the scope
    // search.
    for (const int* id = ids + 1; *id != -1; ++id) v = &v->getOrCreate(static_cast<unsigned>(*id));
    v->assign(value);
    return *v;
}

Variable& Context::set(const char* name, const Variable& value) {
    if (!name) return null();
    const char* dot = strchr(name, '.');
    // Uses getNameId where the lookup uses findNameId, since a name being written may be new and
    // needs an id. If the first part is not found, the entire path is made in the innermost scope;
    // if it is, only the part after the dot remains to be followed.
    const unsigned id = Variable::getNameId(dot ? base::String(name, dot - name).c_str() : name);
    Variable* v = &findForWrite(static_cast<int>(id));
    if (v == &null())
        v = &m_scopes[m_front].getOrCreatePath(name);
    else if (dot)
        v = &v->getOrCreatePath(dot + 1);
    v->assign(value);
    return *v;
}

// On failure nothing has changed, so a caller that gets false must not call pop.
bool Context::push(const Variable& scope, bool isolate) {
    // The last slot holds the return value, never a scope.
    if (m_front >= RETURN_SLOT - 1) return false;
    ++m_front;
    reset(m_scopes[m_front], scope);
    // Each scope owns the bit with its own number in m_isolated, so scope numbers have to stay
    // below 32.
    m_frontBit = 1u << m_front;
    // The bit is written either way, so a scope never inherits the isolation of one that used the
    // slot before.
    if (isolate)
        m_isolated |= m_frontBit;
    else
        m_isolated &= ~m_frontBit;
    return true;
}

void Context::pop() {
    // Scope 0 stays for the life of the context. The slot left behind is not cleared; its contents
    // remain until the next push replaces them.
    if (m_front <= 0) return;
    m_isolated &= ~m_frontBit;
    --m_front;
    m_frontBit = 1u << m_front;
}

void Context::setState(int code, const Variable& value) {
    // HALT is final: not even a reset to 0 clears it, so every enclosing block and function stops
    // in turn.
    if (m_state == Block::HALT) return;
    // The value goes to its own slot beyond the scopes, where popping the function's scope cannot
    // touch it.
    if (code == Block::RETURN) reset(m_scopes[RETURN_SLOT], value);
    m_state = code;
}

// ---------------------------------------------------------------------------
// Assignment targets and paths

Variable& Expression::opVariableRef(const Operand& operand, Context& context) {
    // Finds the variable an assignment writes to, creating it where that is allowed. Nested
    // targets resolve from the inside out through recursion: for a.b[1] the base a.b is made ready
    // first and the element is then taken from it. Expressions that name no storage, such as a
    // sum, give the null variable.
    switch (operand.m_kind) {
    case Operand::NAME: {
        const int id = static_cast<int>(operand.m_data.id);
        Variable& v = context.findForWrite(id);
        // An unknown name is created holding null in the innermost scope, so that the caller has
        // something to assign to.
        return &v != &null() ? v : context.set(id, Variable());
    }
    case Operand::DOTTED_NAME: {
        const int* ids = operand.m_data.ids;
        Variable* v = &context.findForWrite(ids[0]);
        // If even the first name is unknown, the whole chain is created. If it exists,
        // walkForWrite decides whether its members may be added.
        if (v == &null()) return context.set(ids, Variable());
        v = walkForWrite(v, ids + 1);
        if (v == &null()) printf("Error: Cannot implicitly create variable: %s\n", operand.toString().c_str());
        return *v;
    }
    case Operand::SUBEXPRESSION: {
        const Expression* node = operand.m_data.expression;
        // Blocks are ruled out by their class, because the operator code alone does not tell them
        // from an ordinary node.
        if (node->m_operator == OP_INDEX && !dynamic_cast<const Block*>(node)) {
            // The index first: evaluating it may run code that moves members,
            // which would leave a reference to the base dangling.
            const Variable index = operandValue(node->m_b, context);
            Variable& base = opVariableRef(node->m_a, context);
            const bool numeric = index.isNumber();
            // Indexing a null variable by number turns it into an array, so x[2] = 5 works on a
            // new x. Other indexes, and numbers on something that is no array, are used as member
            // names through their text.
            if (numeric && base.isNull()) base.makeArray(0);
            if (numeric && base.isArray()) return base.getOrCreate(static_cast<unsigned>(index.toInt()));
            return base.getOrCreate(index.toString().c_str());
        }
        if (node->m_operator == OP_MEMBER && !dynamic_cast<const Block*>(node)) {
            Variable& base = opVariableRef(node->m_a, context);
            const Operand& name = node->m_b;
            if (name.m_kind == Operand::NAME) {
                // A list of one id closed by -1 lets a single name follow the same creation rules
                // as a dotted one.
                const int ids[2] = {static_cast<int>(name.m_data.id), -1};
                return *walkForWrite(&base, ids);
            }
            if (name.m_kind == Operand::DOTTED_NAME) return *walkForWrite(&base, name.m_data.ids);
        }
        return null();
    }
    default:
        return null();
    }
}

// Describes where an expression points without fetching the value there. Only an index has to be
// evaluated, and that may run code. For a.b[2] the path is the id of a, the id of b, then the
// number 2. For an assignment or append it is the path of the target.
Path Expression::pathOf(Context& context) const {
    const int code = m_operator;
    if (code != OP_VALUE && code != OP_ASSIGN && code != OP_APPEND && code != OP_INDEX && code != OP_MEMBER)
        return Path();
    // These classes are nodes too, but what they produce has no place that a path could name.
    if (dynamic_cast<const Block*>(this) || dynamic_cast<const Conditional*>(this)) return Path();
    Path path;
    switch (m_a.m_kind) {
    case Operand::NAME:
        path.push(static_cast<unsigned>(m_a.m_data.id));
        break;
    case Operand::DOTTED_NAME:
        for (const int* id = m_a.m_data.ids; *id != -1; ++id) path.push(static_cast<unsigned>(*id));
        break;
    case Operand::SUBEXPRESSION:
        path = m_a.m_data.expression->pathOf(context);
        break;
    default:
        break;
    }
    if (code == OP_INDEX) {
        const Variable index = operandValue(m_b, context);
        // A number goes into the path as it is, while other values are turned into text and then
        // into a name id, so both kinds of step are plain unsigned numbers.
        path.push(index.isNumber() ? index.toUInt() : Variable::getNameId(index.toString().c_str()));
    } else if (code == OP_MEMBER) {
        if (m_b.m_kind == Operand::NAME)
            path.push(static_cast<unsigned>(m_b.m_data.id));
        else if (m_b.m_kind == Operand::DOTTED_NAME)
            for (const int* id = m_b.m_data.ids; *id != -1; ++id) path.push(static_cast<unsigned>(*id));
    }
    return path;
}

// ---------------------------------------------------------------------------
// Nodes

Variable Expression::evaluate(Context& context) const {
    // Handles first the operators that use a single operand or treat the second one specially,
    // such as a member name or an argument list. The others share the evaluation of both operands
    // further down, left before right.
    const int code = m_operator;
    switch (code) {
    case OP_VALUE:
        return operandValue(m_a, context);
    case OP_NOT:
        return Variable(!operandValue(m_b, context).isTrue());
    case OP_NEGATE: {
        const Variable v = operandValue(m_b, context);
        switch (v.getType()) {
        case Variable::BOOL:
        case Variable::INT:
        case Variable::UINT:
            // Negating a boolean or an unsigned number gives a signed integer.
            return makeInt(wrapSubtract(0, v.toInt()));
        case Variable::FLOAT:
            return Variable(-v.toFloat());
        case Variable::DOUBLE:
            return makeDouble(-v.toDouble());
        default:
            return Variable();
        }
    }
    case OP_MEMBER: {
        // The base is held in a local copy, so that the references taken below stay valid until
        // the result has been copied out.
        const Variable base = operandValue(m_a, context);
        if (base.isArray()) return Variable();
        if (m_b.m_kind == Operand::NAME) return base.get(static_cast<unsigned>(m_b.m_data.id));
        if (m_b.m_kind == Operand::DOTTED_NAME) {
            const Variable* v = &base;
            for (const int* id = m_b.m_data.ids; *id != -1 && v != &null(); ++id)
                v = &v->get(static_cast<unsigned>(*id));
            return *v;
        }
        return Variable();
    }
    case OP_CALL: {
        // Keeps a copy of the callee for the duration of the call. If it is no function, the error
        // is printed and Function::call returns null without evaluating the arguments.
        const Variable callee = operandValue(m_a, context);
        Function* function = callee.getFunction();
        if (!function) printf("Error: %s is not a function\n", m_a.toString().c_str());
        static const ArgList none;
        const ArgList& arguments = m_b.m_kind == Operand::ARGUMENTS ? *m_b.m_data.arguments : none;
        return Function::call(arguments, function, context);
    }
    default:
        break;
    }

    // A plain or assigning append to a name never reads the target's old
    // value, and looking a name up has no effects: copying that value (a
    // string, a vector's members) would be thrown away.
    const bool writeOnly =
        (code == OP_ASSIGN || code == OP_APPEND) && (m_a.m_kind == Operand::NAME || m_a.m_kind == Operand::DOTTED_NAME);
    Variable a = writeOnly ? Variable() : operandValue(m_a, context);
    Variable b = operandValue(m_b, context);
    switch (code) {
    case OP_ASSIGN: {
        // The target is looked up only after the right side has been evaluated, since that may run
        // code that creates or moves variables and would leave an earlier reference dangling.
        Variable& target = opVariableRef(m_a, context);
        target = std::move(b);
        return target;
    }
    case OP_ADD_ASSIGN:
    case OP_SUBTRACT_ASSIGN:
    case OP_MULTIPLY_ASSIGN:
    case OP_DIVIDE_ASSIGN: {
        // Indexed by the operator code itself, so the four assigning codes must keep the values 2
        // to 5, in the order add, subtract, multiply, divide. The two leading zeros are only
        // filler.
        static const int binary[] = {0, 0, OP_ADD, OP_SUBTRACT, OP_MULTIPLY, OP_DIVIDE};
        Variable result = arithmetic(binary[code], a, b);
        Variable& target = opVariableRef(m_a, context);
        target = std::move(result);
        return target;
    }
    case OP_APPEND: {
        Variable& target = opVariableRef(m_a, context);
        if (target.isArray()) {
            // The new element goes one past the last, as size() is read before the element exists.
            target.getOrCreate(target.size()).assign(b);
        } else if (target.isNull()) {
            if (target.setType(Variable::ARRAY)) target.getOrCreate(0u).assign(b);
        } else if (!target.isObject()) {
            // A plain value becomes the first element of a new array: 5 with 6 appended gives [5,
            // 6]. The array is built separately because the old value must be copied before target
            // is overwritten.
            Variable array;
            array.setType(Variable::ARRAY);
            array.getOrCreate(0u).assign(target);
            array.getOrCreate(1u).assign(b);
            target = std::move(array);
        } else {
            return Variable();
        }
        // The value of an append is the appended item, not the array.
        return b;
    }
    // Both sides have been evaluated by now, so the effects of the right side happen whatever the
    // left side gave. The same holds for OP_AND.
    case OP_OR:
        return Variable(a.isTrue() || b.isTrue());
    case OP_AND:
        return Variable(a.isTrue() && b.isTrue());
    case OP_EQUAL:
        // Null equals only null. The test stands apart because compare would convert the null to
        // the other operand's type, where it could match a zero or an empty text.
        return Variable((a.isNull() && b.isNull()) || (!a.isNull() && !b.isNull() && compare(a, b) == 0));
    case OP_NOT_EQUAL:
        return Variable(a.isNull() != b.isNull() || compare(a, b) != 0);
    case OP_GREATER:
        // Asks for exactly 1, since compare returns 2 for values without an order and those must
        // not count as greater.
        return Variable(compare(a, b) == 1);
    case OP_GREATER_EQUAL:
        return Variable(compare(a, b) >= 0);
    case OP_LESS:
        return Variable(compare(a, b) < 0);
    case OP_LESS_EQUAL:
        return Variable(compare(a, b) <= 0);
    case OP_ADD:
    case OP_SUBTRACT:
    case OP_MULTIPLY:
    case OP_DIVIDE:
        return arithmetic(code, a, b);
    case OP_INDEX:
        // A number selects an element only on an array. On anything else it falls through to the
        // last line and is looked up as text, which may also be a dotted path.
        if (b.isNumber() && a.isArray()) return a.get(static_cast<unsigned>(b.toInt()));
        if (b.isPath()) return a.get(b.toPath());
        return a.getPath(b.toString().c_str());
    default:
        return Variable();
    }
}

// Only the chosen branch is evaluated, so the other has no effects.
Variable Conditional::evaluate(Context& context) const {
    const bool condition = operandValue(m_a, context).isTrue();
    return operandValue(condition ? m_b : m_else, context);
}

Variable Block::evaluateStatements(Context& context) const {
    Variable last;
    for (int i = 0; i < m_count; ++i) {
        last = m_statements[i]->evaluate(context);
        // Any state other than 0, such as a return or halt set deep inside a statement, ends the
        // list here. The value is that of the last statement that ran, or null for an empty block.
        if (context.state() != 0) break;
    }
    return last;
}

// A scoped block yields an object and an unscoped one null. The value of its last statement is not
// the result; it serves only as the value passed on with m_control.
Variable Block::evaluate(Context& context) const {
    Variable result;
    if (m_scoped) {
        result.setType(Variable::OBJECT);
        if (!context.push(result, m_isolate)) {
            reportDepth();
            return Variable();
        }
    }
    Variable last = evaluateStatements(context);
    // Runs even when a statement has ended the block early, which keeps pushes and pops balanced.
    if (m_scoped) context.pop();
    // A state set by an inner statement takes precedence over this block's own.
    if (m_control != NONE && context.state() == 0) context.setState(m_control, last);
    return result;
}

Variable ArrayBlock::evaluate(Context& context) const {
    Variable array;
    array.setType(Variable::ARRAY);
    for (int i = 0; i < m_count; ++i) {
        // The element is evaluated before its place is created, and the index is the statement's
        // position, so an element that yields null still keeps its place.
        Variable element = m_statements[i]->evaluate(context);
        array.getOrCreate(static_cast<unsigned>(i)) = std::move(element);
    }
    return array;
}

Variable Function::evaluate(Context& context) const {
    Variable last = evaluateStatements(context);
    if (m_control != NONE && context.state() == 0) context.setState(m_control, last);
    Variable result;
    // Only an explicit return gives a value; a function that runs off its end yields null.
    if (context.state() == RETURN) result = context.returnValue();
    // Clears the return here so that the caller's remaining statements go on. After a halt the
    // call has no effect and the caller stops as well.
    context.setState(0, result);
    return result;
}

Variable Function::call(const ArgList& arguments, Function* function, Context& context) {
    if (!function) return Variable();
    Variable scope;
    // Surplus arguments are not even evaluated: 3 arguments for 2 parameters run only the first 2.
    // A parameter without an argument is not defined in the new scope, so reading its name finds
    // any variable of that name further out.
    const int n = arguments.m_count < function->m_paramCount ? arguments.m_count : function->m_paramCount;
    for (int i = 0; i < n; ++i) {
        // Arguments are evaluated before the push, so they see the caller's scopes and not the
        // parameters already filled in.
        Variable value = arguments.m_args[i]->evaluate(context);
        scope.getOrCreate(function->m_params[i]) = std::move(value);
    }
    // The scope is not isolated, so the body can write to variables of the scopes below it on the
    // stack, the caller's among them.
    if (!context.push(scope, false)) {
        reportDepth();
        return Variable();
    }
    // The body may overwrite the variable that holds this function.
    function->addReference();
    Variable result = function->evaluate(context);
    context.pop();
    // Must come after the last use of function, because dropping this reference may be what
    // destroys it.
    function->release();
    return result;
}

// ---------------------------------------------------------------------------
// Running

bool Script::run(Variable& context) const {
    if (!m_root) return false;
    // The shared null variable is refused because it stands for "not found" everywhere and must
    // not gain members.
    if (&context == &Variable::nullVariable() || !context.makeObject()) {
        printf("Script Error: Invalid context");
        return false;
    }
    Context scopes(context);
    // The value of the root block is dropped. True means that the script was run, not that it
    // finished without printing errors.
    m_root->evaluate(scopes);
    return true;
}

} // namespace script
