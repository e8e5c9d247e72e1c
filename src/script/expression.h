#pragma once

// Syntax tree of the script language, its parser, evaluation context and the
// compiled script.

#include "script/variable.h"

#include <cstdint>
#include <memory>

namespace script {

class Context;
struct ArgList;

// Operator codes; a code is also the operator's binding strength in the parser.
enum Operator {
    OP_VALUE = 0,
    OP_ASSIGN = 1,
    OP_ADD_ASSIGN = 2,
    OP_SUBTRACT_ASSIGN = 3,
    OP_MULTIPLY_ASSIGN = 4,
    OP_DIVIDE_ASSIGN = 5,
    OP_APPEND = 6,
    OP_OR = 7,
    OP_AND = 8,
    OP_EQUAL = 9,
    OP_NOT_EQUAL = 10,
    OP_GREATER = 11,
    OP_GREATER_EQUAL = 12,
    OP_LESS = 13,
    OP_LESS_EQUAL = 14,
    OP_NOT = 15,
    OP_ADD = 16,
    OP_SUBTRACT = 17,
    OP_NEGATE = 18,
    OP_MULTIPLY = 19,
    OP_DIVIDE = 20,
    OP_INDEX = 21,
    OP_MEMBER = 22,
    OP_CALL = 23,
};

// How tightly an operator binds: its code, except that '-' binds like '+' and
// '/' like '*', so that each pair groups left to right (a * b / c is (a * b) / c).
inline int bindingLevel(int code) { return code == OP_SUBTRACT || code == OP_DIVIDE ? code - 1 : code; }

class Expression {
public:
    struct Operand {
        enum Kind { EMPTY = 0, NAME = 1, DOTTED_NAME = 2, CONSTANT = 3, SUBEXPRESSION = 4, ARGUMENTS = 5 };
        int m_kind = EMPTY;
        union {
            uintptr_t id;
            int* ids; // terminated by -1
            Variable* constant;
            Expression* expression;
            ArgList* arguments;
            void* pointer;
        } m_data{};

        Operand() = default;
        Operand(const Operand&) = delete;
        Operand& operator=(const Operand&) = delete;
        ~Operand() { clear(); }
        void clear();
        // Hands the operand over, leaving this one empty.
        void moveTo(Operand& target);
        // A null expression leaves the operand empty.
        void setExpression(Expression* e) {
            clear();
            if (!e) return;
            m_kind = SUBEXPRESSION;
            m_data.expression = e;
        }
        base::String toString() const;
    };

    explicit Expression(int op = OP_VALUE) : m_operator(op) {}
    Expression(const Expression&) = delete;
    Expression& operator=(const Expression&) = delete;
    virtual ~Expression() = default;
    virtual Variable evaluate(Context& context) const;
    virtual base::String toString() const;

    // The variable that an assignment writes to.
    static Variable& opVariableRef(const Operand& operand, Context& context);
    Path pathOf(Context& context) const;

    Operand m_a, m_b;
    int32_t m_operator;
};

struct ArgList {
    int32_t m_count = 0;
    Expression** m_args = nullptr;
    ArgList() = default;
    ArgList(const ArgList&) = delete;
    ArgList& operator=(const ArgList&) = delete;
    ~ArgList();
};

// condition ? m_b : m_else
class Conditional : public Expression {
public:
    Variable evaluate(Context& context) const override;
    base::String toString() const override;
    Operand m_else;
};

// A statement list; evaluated as a new object scope unless unscoped.
class Block : public Expression {
public:
    enum Control { NONE = 0, RETURN = 1, BREAK = 2, CONTINUE = 3, HALT = 4 };
    Block() = default;
    ~Block() override;
    Variable evaluate(Context& context) const override;
    base::String toString() const override;
    void add(Expression* statement);
    // Evaluates the statements in the present scope; gives the last statement's value.
    Variable evaluateStatements(Context& context) const;

    Expression** m_statements = nullptr;
    int32_t m_count = 0;
    int32_t m_capacity = 0;
    uint8_t m_scoped = 1;
    uint8_t m_isolate = 0;
    int32_t m_control = NONE;
};

// An array literal; its statements are the elements.
class ArrayBlock : public Block {
public:
    Variable evaluate(Context& context) const override;
    base::String toString() const override;
};

// A function literal, shared by reference count among the variables that hold it.
class Function : private Block {
public:
    Function();
    // A function whose only statement is body (owned), returning its value.
    Function(Expression* body, int count, const char** names);
    ~Function() override;

    Variable evaluate(Context& context) const override;
    base::String toString() const override { return toString(true); }
    virtual base::String toString(bool withBody) const;

    static Variable call(const ArgList& arguments, Function* function, Context& context);

    void addReference() { ++m_refCount; }
    void release() {
        if (--m_refCount <= 0) delete this;
    }
    int getParameterCount() const { return m_paramCount; }
    unsigned getParameter(int i) const { return m_params[i]; }

    int32_t m_paramCount = 0;
    unsigned* m_params = nullptr;
    int32_t m_refCount = 0;

private:
    friend Function* parseFunction(const char*, const char**);
    friend Function* compileFunction(const char*, int, const char**);
    void setParameters(int count, const unsigned* ids);
};

// Scopes and control state of one run.
class Context {
public:
    static constexpr int SLOTS = 16;
    static constexpr int RETURN_SLOT = 15;

    Context() = default;
    explicit Context(const Variable& object) { m_scopes[0] = object; }

    Variable& find(int id);
    Variable& find(const int* ids);
    Variable& find(const Path& path);
    Variable& find(const char* name);
    Variable& findForWrite(int id);
    Variable& set(int id, const Variable& value);
    Variable& set(const int* ids, const Variable& value);
    Variable& set(const char* name, const Variable& value);
    // False, with nothing pushed, when every scope slot is in use.
    bool push(const Variable& scope, bool isolate);
    void pop();
    Variable& returnValue() { return m_scopes[RETURN_SLOT]; }
    int state() const { return m_state; }
    void setState(int code, const Variable& value);

private:
    Variable m_scopes[SLOTS];
    int32_t m_front = 0;
    int32_t m_state = 0;
    uint32_t m_isolated = 0;
    uint32_t m_frontBit = 1;
};

class Script {
public:
    Script() = default;
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;
    ~Script();
    bool compile(const char* text);
    bool run(Variable& context) const;
    const Block* getRoot() const { return m_root.get(); }

private:
    std::unique_ptr<Block> m_root;
};

// The first argument of each parser is the start of the whole text, for line numbers.
Expression* parseExpression(const char* source, const char** cursor, bool allowAssign, bool allowArray);
Block* parseBlock(const char* source, const char** cursor, bool allowAssign, bool allowControl, bool requireBraces);
Function* parseFunction(const char* source, const char** cursor);
Expression* parseExpression(const char* text, bool allowAssign);
Function* parseFunction(const char* text);
// The text as a statement list becomes a function body that returns its last value.
Function* compileFunction(const char* text, int count, const char** names);

} // namespace script
