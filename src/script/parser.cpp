// Script text to syntax tree: one pass over the text through a cursor, with
// small readers for each kind of token and no token buffer.
#include "script/expression.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace script {

namespace {

// Expectation bits: which tokens may come next in an expression.
enum : int {
    // EXPECT_VALUE covers literals as well as names. The parser rewrites this mask after each
    // token, so the same character can mean different things: '-' after an operand is a
    // subtraction, but at the start of an expression it is a sign.
    EXPECT_OPERATOR = 0x01,
    EXPECT_UNARY = 0x02,
    EXPECT_VALUE = 0x04,
    EXPECT_BLOCK = 0x08,
    // Kept after a name, index, member or call and dropped after a literal, so "a[0] = 1" passes
    // while "5 = a" stops with "Unexpected '='".
    EXPECT_ASSIGN = 0x10,
    // Set only behind '=' and '[] =', so the word "function" in any other place is read as an
    // ordinary name.
    EXPECT_FUNCTION = 0x20,
    // Allows '.', '[' and '(' straight after a name or after another postfix, which is how chains
    // such as a[0].b[1] are read.
    EXPECT_POSTFIX = 0x40,
    EXPECT_ARRAY = 0x80,
};

// Nesting budget shared by every parser on this thread: each nested reader and
// each operator node costs one. Trees are evaluated, printed and deleted
// recursively, so their depth must stay within what the stack allows.
constexpr int MAX_NESTING = 256;
// One counter for the whole recursion: a parser called from another adds to what its callers
// already hold. While the innermost a of "(((a)))" is read, four parseExpression calls have each
// taken one.
thread_local int t_nesting = 0;

// Takes one level on construction and gives back everything it took when the parser returns, on
// error paths too. Parsing "a + b + c" holds three levels, one for the call and two from add(),
// and all three are returned at the end.
struct NestingGuard {
    int taken = 1;
    NestingGuard() { ++t_nesting; }
    ~NestingGuard() { t_nesting -= taken; }
    // A level of exactly 256 is still accepted and 257 is refused. Neither the constructor nor
    // add() refuses anything, so the parser has to ask here.
    bool tooDeep() const { return t_nesting > MAX_NESTING; }
    void add() {
        ++t_nesting;
        ++taken;
    }
};

// The cast matters because the ctype functions are undefined for negative values, which bytes
// above 127 have where char is signed.
bool isIdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool isIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

void skipSpaces(const char*& p) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
}

// Loops because spaces and comments may alternate. Expressions use plain skipSpaces instead and
// treat the start of a comment as their end, so comments are skipped between statements and around
// blocks.
void skipSpacesAndComments(const char*& p) {
    for (;;) {
        skipSpaces(p);
        if (p[0] == '/' && p[1] == '/') {
            p += 2;
            while (*p && *p != '\n') ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char* end = std::strstr(p + 2, "*/");
            p = end ? end + 2 : p + std::strlen(p);
        } else {
            return;
        }
    }
}

// Length of the identifier at text, 0 when there is none.
int readIdentifier(const char* text) {
    if (!isIdentifierStart(*text)) return 0;
    int n = 1;
    while (isIdentifierChar(text[n])) ++n;
    return n;
}

// getNameId takes a zero-terminated string while a token is only a slice of the text, so the slice
// is copied first. Names of up to 127 characters fit the stack buffer with their terminator, and
// longer ones go through a heap string.
unsigned internRange(const char* text, int length) {
    char small[128];
    if (length < static_cast<int>(sizeof(small))) {
        std::memcpy(small, text, length);
        small[length] = 0;
        return Variable::getNameId(small);
    }
    return Variable::getNameId(base::String(text, length).c_str());
}

// Matches whole words only: "return" is not found in "returned", because an identifier character
// follows it. p[n] is read only after n characters have matched, so the test cannot run past the
// end of the text.
bool matchKeyword(const char* p, const char* word) {
    const size_t n = std::strlen(word);
    return std::strncmp(p, word, n) == 0 && !isIdentifierChar(p[n]);
}

int lineOf(const char* source, const char* position) {
    int line = 0;
    for (const char* c = source + 1; c < position; ++c) line += *c == '\n';
    return line;
}

void reportError(const char* source, const char* at, const char* message) {
    printf("Error: %s on line %d\n", message, lineOf(source, at));
}

// Identifiers joined by '.': one id, or an id list ended by -1. A '.' that no
// identifier follows is consumed and adds nothing.
bool readName(const char*& p, Expression::Operand& operand) {
    int n = readIdentifier(p);
    if (!n) return false;
    unsigned first = internRange(p, n);
    p += n;
    // Stays empty until a second identifier turns up, and that tells the two kinds apart: "a" and
    // "a." give a NAME, while "a.b" gives the list a, b, -1.
    std::vector<int> ids;
    while (*p == '.') {
        const int m = readIdentifier(p + 1);
        ++p;
        if (!m) break;
        if (ids.empty()) ids.push_back(static_cast<int>(first));
        ids.push_back(static_cast<int>(internRange(p, m)));
        p += m;
    }
    operand.clear();
    if (ids.empty()) {
        operand.m_kind = Expression::Operand::NAME;
        operand.m_data.id = first;
    } else {
        // One slot more than there are names, for the terminator. The operand owns the array, and
        // Operand::clear() frees it with delete[].
        int* list = new int[ids.size() + 1];
        std::memcpy(list, ids.data(), ids.size() * sizeof(int));
        list[ids.size()] = -1;
        operand.m_kind = Expression::Operand::DOTTED_NAME;
        operand.m_data.ids = list;
    }
    return true;
}

bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)); }

// Returns a new Variable that the caller owns, or null with the cursor unmoved. The parser relies
// on the unmoved cursor to try the same text as a name, a parenthesis or an operator next.
Variable* readLiteral(const char*& cursor) {
    const char* p = cursor;
    const char c = *p;
    if (c == '"' || c == '\'') {
        const char* end = std::strchr(p + 1, c);
        if (!end) return nullptr;
        base::String text(p + 1, end - p - 1);
        // Only \n, \t and \\ are escapes; a quote cannot be escaped.
        if (char* s = const_cast<char*>(text.str())) {
            // Decodes in place: an escape shrinks from two characters to one, so the write
            // position never overtakes the read position.
            char* out = s;
            for (const char* in = s; *in; ++in) {
                if (in[0] == '\\' && (in[1] == 'n' || in[1] == 't' || in[1] == '\\')) {
                    *out++ = in[1] == 'n' ? '\n' : in[1] == 't' ? '\t' : '\\';
                    ++in;
                } else {
                    *out++ = *in;
                }
            }
            *out = 0;
        }
        Variable* v = new Variable;
        v->setString(text.c_str());
        cursor = end + 1;
        return v;
    }
    // A path literal such as @a.b. Every dot needs a name behind it, so "@a." is no literal,
    // whereas readName accepts a trailing dot.
    if (c == '@') {
        Path path;
        ++p;
        for (;;) {
            const int n = readIdentifier(p);
            if (!n) return nullptr;
            path.push(internRange(p, n));
            p += n;
            if (*p != '.') break;
            ++p;
        }
        Variable* v = new Variable(path);
        cursor = p;
        return v;
    }
    if (c == '#' || (c == '0' && p[1] == 'x')) {
        const char* digits = p + (c == '#' ? 1 : 2);
        if (!isHexDigit(*digits)) return nullptr;
        char* end;
        // Parsed as long long so that eight-digit values above 0x7FFFFFFF, such as #FF000000, are
        // not clamped where long has 32 bits. The casts then keep the low 32 bits.
        const long long value = std::strtoll(digits, &end, 16);
        Variable* v = new Variable(static_cast<unsigned>(static_cast<unsigned long long>(value)));
        cursor = end;
        return v;
    }
    // Two to four plain numbers in parentheses form a vector: "(1, 2)" gives a vec2. Anything else
    // returns null with the cursor still at '(', so "(1)" and "(1 + 2)" are read again as
    // parenthesised expressions.
    if (c == '(') {
        float values[4];
        int count = 0;
        ++p;
        for (;;) {
            if (count == 4) return nullptr;
            char* end;
            const double d = std::strtod(p, &end);
            if (end == p) return nullptr;
            values[count++] = static_cast<float>(d);
            p = end;
            skipSpaces(p);
            if (*p == ',') {
                ++p;
            } else if (*p == ')') {
                ++p;
                break;
            } else {
                return nullptr;
            }
        }
        Variable* v;
        if (count == 2)
            v = new Variable(vec2(values[0], values[1]));
        else if (count == 3)
            v = new Variable(vec3(values[0], values[1], values[2]));
        else if (count == 4)
            v = new Variable(vec4(values[0], values[1], values[2], values[3]));
        else
            return nullptr;
        cursor = p;
        return v;
    }
    // A sign directly before a number belongs to the constant, so "-5" needs no OP_NEGATE node.
    // For "-a" strtod consumes nothing, and the null result leaves the '-' to readUnaryOperator.
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
        char* end;
        const double d = std::strtod(p, &end);
        if (end == p) return nullptr;
        cursor = end;
        return new Variable(static_cast<float>(d));
    }
    for (const char* word : {"true", "True", "false", "False"}) {
        if (matchKeyword(p, word)) {
            cursor = p + std::strlen(word);
            return new Variable(word[0] == 't' || word[0] == 'T');
        }
    }
    return nullptr;
}

// Returns 0 with p unmoved when no binary operator stands here, which includes a single '&', '|'
// or '!'. The following '=' is looked at first, so "<=" is never split into '<' and '='.
int readBinaryOperator(const char*& p) {
    const char c = p[0], next = p[1];
    if (c == '!') {
        if (next != '=') return 0;
        p += 2;
        return OP_NOT_EQUAL;
    }
    if (c == '&' || c == '|') {
        if (next != c) return 0;
        p += 2;
        return c == '&' ? OP_AND : OP_OR;
    }
    int withEquals, alone;
    switch (c) {
    case '*':
        withEquals = OP_MULTIPLY_ASSIGN, alone = OP_MULTIPLY;
        break;
    case '+':
        withEquals = OP_ADD_ASSIGN, alone = OP_ADD;
        break;
    case '-':
        withEquals = OP_SUBTRACT_ASSIGN, alone = OP_SUBTRACT;
        break;
    case '/':
        withEquals = OP_DIVIDE_ASSIGN, alone = OP_DIVIDE;
        break;
    case '<':
        withEquals = OP_LESS_EQUAL, alone = OP_LESS;
        break;
    case '=':
        withEquals = OP_EQUAL, alone = OP_ASSIGN;
        break;
    case '>':
        withEquals = OP_GREATER_EQUAL, alone = OP_GREATER;
        break;
    default:
        return 0;
    }
    if (next == '=') {
        p += 2;
        return withEquals;
    }
    ++p;
    return alone;
}

int readUnaryOperator(const char*& p) {
    if (*p == '-') {
        ++p;
        return OP_NEGATE;
    }
    if (*p == '!' && p[1] != '=') {
        ++p;
        return OP_NOT;
    }
    return 0;
}

// Moves the cursor only when the whole "[] =" has been seen, so that "a[0]" reaches the index
// branch untouched.
bool readAppendOperator(const char*& cursor) {
    const char* p = cursor;
    if (*p != '[') return false;
    ++p;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != ']') return false;
    ++p;
    skipSpaces(p);
    if (*p != '=') return false;
    cursor = p + 1;
    return true;
}

// Characters that end an expression without being consumed; the caller checks for the one it
// needs, such as ')' after an argument or ':' in a conditional. A '/' counts only when it opens a
// comment, so division still works.
bool isStop(const char* p) {
    switch (*p) {
    case 0:
    case ';':
    case ',':
    case ')':
    case '}':
    case ':':
    case ']':
        return true;
    case '/':
        return p[1] == '/' || p[1] == '*';
    default:
        return false;
    }
}

// Conditional and Block nodes also carry OP_VALUE, so the code alone is not enough. Mistaking a
// Conditional for a plain value would make place() move out its condition and delete the rest of
// the node.
bool isValueNode(const Expression* e) {
    return e->m_operator == OP_VALUE && !dynamic_cast<const Conditional*>(e) && !dynamic_cast<const Block*>(e);
}

// The operator stack of one expression; its bottom entry is the root.
class Builder {
public:
    // Hands the tree to the caller. The stack still points into it, so this must be the last use
    // of the builder.
    Expression* take() { return m_root.release(); }
    Expression* top() const { return m_stack.empty() ? nullptr : m_stack.back(); }

    // A freshly read operand goes to a new value node, or to the right of the top node.
    Expression::Operand& operandSlot() {
        if (m_stack.empty()) {
            Expression* value = new Expression(OP_VALUE);
            m_root.reset(value);
            m_stack.push_back(value);
            return value->m_a;
        }
        Expression::Operand& slot = m_stack.back()->m_b;
        slot.clear();
        return slot;
    }

    // Inserts a binary or postfix node by strength. In "a + b * c", 16 is below 19, so '*' takes b
    // from '+' and becomes its right side. In "a * b + c", '*' is popped and the whole product
    // becomes the left side of '+'. The strength is a separate argument because some nodes are
    // placed with another code than their own.
    void place(Expression* node, int strength) {
        if (!m_stack.empty() && isValueNode(m_stack.back())) {
            // Only the root is ever a value node.
            m_stack.back()->m_a.moveTo(node->m_a);
            // Deletes the old value node, so its operand has to be moved out first.
            m_root.reset(node); // the value node goes
            m_stack.back() = node;
            return;
        }
        while (!m_stack.empty()) {
            const int code = m_stack.back()->m_operator;
            // Equal levels pop, which groups to the left: "a - b + c" is (a - b) + c, both being
            // level 16. Plain '=' is the exception and stays on the stack, so "a = b = c" becomes
            // a = (b = c).
            if (bindingLevel(code) < bindingLevel(strength) || (code == OP_ASSIGN && strength == OP_ASSIGN)) break;
            m_stack.pop_back();
        }
        if (m_stack.empty()) {
            // The root is released before the reset; otherwise the reset would delete the tree
            // that has just become the left operand.
            node->m_a.setExpression(m_root.release());
            m_root.reset(node);
        } else {
            // The operand must leave m_b before the node is stored there, because setExpression
            // clears the slot and would delete it.
            m_stack.back()->m_b.moveTo(node->m_a);
            m_stack.back()->m_b.setExpression(node);
        }
        m_stack.push_back(node);
    }

    // Pops nothing, since a prefix operator has no left operand to claim. In "a * -b" the negation
    // goes under '*', although its code 18 is lower than 19. The operand itself later lands in
    // m_b, and m_a stays empty.
    void pushUnary(Expression* node) {
        if (m_stack.empty())
            m_root.reset(node);
        else
            m_stack.back()->m_b.setExpression(node);
        m_stack.push_back(node);
    }

private:
    // The only owner of the nodes. When a parser leaves on an error, the partial tree is freed
    // with the builder. Each stack entry above the bottom is the right operand of the entry below
    // it.
    std::unique_ptr<Expression> m_root;
    std::vector<Expression*> m_stack; // nodes of the tree under m_root
};

} // namespace

// ---------------------------------------------------------------------------
// Node storage

void Expression::Operand::clear() {
    // The kind says which union member is live. A NAME holds a plain id, so there is nothing to
    // free. Resetting to EMPTY makes a second clear(), such as the destructor's, do nothing.
    switch (m_kind) {
    case DOTTED_NAME:
        delete[] m_data.ids;
        break;
    case CONSTANT:
        delete m_data.constant;
        break;
    case SUBEXPRESSION:
        delete m_data.expression;
        break;
    case ARGUMENTS:
        delete m_data.arguments;
        break;
    default:
        break;
    }
    m_kind = EMPTY;
    m_data.pointer = nullptr;
}

void Expression::Operand::moveTo(Operand& target) {
    // Without this test, moving an operand onto itself would free its data and then keep the
    // pointer.
    if (&target == this) return;
    target.clear();
    target.m_kind = m_kind;
    target.m_data = m_data;
    m_kind = EMPTY;
    m_data.pointer = nullptr;
}

ArgList::~ArgList() {
    // Only the first m_count entries are set; the parser allocates eight slots without
    // initialising the rest.
    for (int i = 0; i < m_count; ++i) delete m_args[i];
    delete[] m_args;
}

Block::~Block() {
    for (int i = 0; i < m_count; ++i) delete m_statements[i];
    delete[] m_statements;
}

// Takes ownership of the statement. The capacity grows 4, 8, 16 and so on. The copy is skipped for
// an empty list because m_statements is then null, which memcpy must not be given.
void Block::add(Expression* statement) {
    if (m_count == m_capacity) {
        m_capacity = m_capacity ? m_capacity * 2 : 4;
        Expression** list = new Expression*[m_capacity];
        if (m_count) std::memcpy(list, m_statements, m_count * sizeof(Expression*));
        delete[] m_statements;
        m_statements = list;
    }
    m_statements[m_count++] = statement;
}

Function::Function() { m_scoped = 0; }

// The body may be null: compileFunction starts that way and fills in the statements afterwards.
// With a count of zero the ids pointer is never read.
Function::Function(Expression* body, int count, const char** names) {
    m_scoped = 0;
    m_control = RETURN;
    if (body) add(body);
    std::vector<unsigned> ids;
    for (int i = 0; i < count; ++i) ids.push_back(Variable::getNameId(names[i]));
    setParameters(count, ids.data());
}

Function::~Function() { delete[] m_params; }

void Function::setParameters(int count, const unsigned* ids) {
    delete[] m_params;
    m_params = count > 0 ? new unsigned[count] : nullptr;
    if (count > 0) std::memcpy(m_params, ids, count * sizeof(unsigned));
    m_paramCount = count > 0 ? count : 0;
}

// ---------------------------------------------------------------------------
// Parsers

Expression* parseExpression(const char* source, const char** cursor, bool allowAssign, bool allowArray) {
    NestingGuard nesting;
    const char* const start = *cursor;
    const char* p = start;
    Builder tree;
    int expect = EXPECT_UNARY | EXPECT_VALUE | EXPECT_BLOCK | (allowAssign ? EXPECT_ASSIGN : 0) |
                 (allowArray ? EXPECT_ARRAY : 0);

    // Puts the caller's cursor back to where this expression began, so after a nested failure the
    // outer parser reports that place as well.
    auto fail = [&](const char* at, const char* message) -> Expression* {
        reportError(source, at, message);
        *cursor = start;
        return nullptr;
    };
    if (nesting.tooDeep()) return fail(p, "Expression too deep");

    for (;;) {
        skipSpaces(p);
        if (isStop(p)) break;

        // Literal values
        if (expect & EXPECT_VALUE) {
            if (Variable* literal = readLiteral(p)) {
                Expression::Operand& slot = tree.operandSlot();
                slot.m_kind = Expression::Operand::CONSTANT;
                slot.m_data.constant = literal;
                expect = EXPECT_OPERATOR;
                continue;
            }
        }
        // Function literals
        if (expect & EXPECT_FUNCTION) {
            // The saved position tells two null results apart: unmoved means there is no function
            // literal here, moved means one was begun and is broken.
            const char* before = p;
            Function* function = parseFunction(source, &p);
            // A broken function literal has been reported; reading on from
            // inside it would parse its body a second time, and nested
            // literals would take exponential time.
            if (!function && p != before) {
                *cursor = start;
                return nullptr;
            }
            if (function) {
                Variable* constant = new Variable;
                constant->setFunction(function);
                Expression::Operand& slot = tree.operandSlot();
                slot.m_kind = Expression::Operand::CONSTANT;
                slot.m_data.constant = constant;
                expect = 0;
                continue;
            }
        }
        // Names
        if (expect & EXPECT_VALUE) {
            // A temporary owner: the id list belongs to this operand until moveTo hands it to the
            // tree, and is freed exactly once either way.
            Expression::Operand name;
            if (readName(p, name)) {
                name.moveTo(tree.operandSlot());
                expect = EXPECT_POSTFIX | EXPECT_OPERATOR | (expect & (EXPECT_ASSIGN | EXPECT_ARRAY));
                continue;
            }
        }
        // Append: a [] = value
        if ((expect & EXPECT_ASSIGN) && readAppendOperator(p)) {
            nesting.add();
            tree.place(new Expression(OP_APPEND), OP_APPEND);
            expect = 0xAE | (expect & EXPECT_ASSIGN);
            continue;
        }
        if (expect & EXPECT_POSTFIX) {
            // Member of a value: a[0].name
            if (*p == '.') {
                ++p;
                Expression::Operand name;
                if (!readName(p, name)) return fail(p, "Expected variable name");
                nesting.add();
                Expression* member = new Expression(OP_MEMBER);
                name.moveTo(member->m_b);
                // Placed with the strength of an index, not its own higher code, so that members
                // and indexes chain to the right. In "a[0].b" the index (21) is popped and becomes
                // the left side; with strength 22 the member would take the 0 out of the index
                // instead.
                tree.place(member, OP_INDEX);
                continue;
            }
            // Index: a[expression]
            if (*p == '[') {
                ++p;
                Expression* index = parseExpression(source, &p, false, false);
                if (!index) return fail(p, "Invalid subtext");
                // The unique_ptr keeps the node and the index expression owned until the ']' has
                // been seen.
                auto node = std::make_unique<Expression>(OP_INDEX);
                node->m_b.setExpression(index);
                skipSpaces(p);
                if (*p != ']') return fail(p, "Expected ']'");
                ++p;
                nesting.add();
                tree.place(node.release(), OP_INDEX);
                continue;
            }
            // Call: a(arguments), at most eight of them
            if (*p == '(') {
                ++p;
                ArgList* arguments = new ArgList;
                arguments->m_args = new Expression*[8];
                // From here the node owns the argument list, so a failing argument frees those
                // already read. m_count goes up only as an entry is stored, and the loop ends
                // after the eighth, so the index stays within 0 to 7.
                auto node = std::make_unique<Expression>(OP_CALL);
                node->m_b.m_kind = Expression::Operand::ARGUMENTS;
                node->m_b.m_data.arguments = arguments;
                skipSpaces(p);
                for (;;) {
                    skipSpaces(p);
                    if (*p == ')') {
                        ++p;
                        break;
                    }
                    Expression* argument = parseExpression(source, &p, false, true);
                    if (!argument) return fail(p, "-");
                    arguments->m_args[arguments->m_count++] = argument;
                    skipSpaces(p);
                    if (*p == ',') ++p;
                    if (arguments->m_count == 8) {
                        skipSpaces(p);
                        if (*p == ')') ++p;
                        break;
                    }
                }
                nesting.add();
                tree.place(node.release(), OP_CALL);
                expect = EXPECT_POSTFIX | EXPECT_OPERATOR | (expect & (EXPECT_ASSIGN | EXPECT_ARRAY));
                continue;
            }
        }
        // Object literal: a braced statement list
        if (expect & EXPECT_BLOCK) {
            const char* before = p;
            skipSpacesAndComments(before);
            Block* block = parseBlock(source, &p, true, false, true);
            // An unclosed block has been reported; see function literals above.
            if (!block && *before == '{') {
                *cursor = start;
                return nullptr;
            }
            if (block) {
                // Must be read before operandSlot(), which creates a value node when the stack is
                // empty. Only a block directly right of '=' is marked isolated; one that is
                // appended or stands alone is not.
                const Expression* parent = tree.top();
                if (parent && parent->m_operator == OP_ASSIGN) block->m_isolate = 1;
                tree.operandSlot().setExpression(block);
                expect = 0;
                continue;
            }
        }
        // Array literal
        if ((expect & EXPECT_ARRAY) && *p == '[') {
            ++p;
            auto array = std::make_unique<ArrayBlock>();
            for (;;) {
                // A ']' is looked for before each element, which is why "[]" and a trailing comma
                // as in "[1, 2,]" are accepted.
                skipSpaces(p);
                if (*p == ']') {
                    ++p;
                    break;
                }
                if (!*p) break;
                Expression* element = parseExpression(source, &p, false, true);
                if (!element) return fail(p, "Expected expression");
                array->add(element);
                skipSpaces(p);
                if (*p == ',') {
                    ++p;
                } else if (*p == ']') {
                    ++p;
                    break;
                } else if (*p) {
                    return fail(p, "Expected ]");
                }
            }
            tree.operandSlot().setExpression(array.release());
            expect = EXPECT_OPERATOR;
            continue;
        }
        // Parenthesised expression
        if (*p == '(') {
            ++p;
            std::unique_ptr<Expression> inner(parseExpression(source, &p, allowAssign, false));
            if (!inner) return fail(p, "-");
            skipSpaces(p);
            if (*p != ')') return fail(p, "Missing ')'");
            ++p;
            tree.operandSlot().setExpression(inner.release());
            expect = EXPECT_OPERATOR;
            continue;
        }
        // Conditional: condition ? value : value
        if ((expect & EXPECT_OPERATOR) && *p == '?') {
            ++p;
            std::unique_ptr<Expression> whenTrue(parseExpression(source, &p, false, true));
            if (!whenTrue) return fail(p, "Unexpected ?");
            skipSpaces(p);
            if (*p != ':') return fail(p, "Expected a ':'");
            ++p;
            std::unique_ptr<Expression> whenFalse(parseExpression(source, &p, false, true));
            if (!whenFalse) return fail(p, "Expected expression");
            auto node = std::make_unique<Conditional>();
            node->m_b.setExpression(whenTrue.release());
            node->m_else.setExpression(whenFalse.release());
            nesting.add();
            // Placed with the strength of '=' while the node's own code stays OP_VALUE. In "x = a
            // + b ? c : d" the '+' is popped but '=' is not, so the conditional takes a + b as its
            // condition and becomes the value assigned to x.
            tree.place(node.release(), OP_ASSIGN);
            expect = 0;
            continue;
        }
        // Unary operators
        if (expect & EXPECT_UNARY) {
            if (const int code = readUnaryOperator(p)) {
                nesting.add();
                tree.pushUnary(new Expression(code));
                // Only a literal, a name or a parenthesis may follow, so "- -a" fails with
                // "Unexpected operator".
                expect = EXPECT_VALUE;
                if (nesting.tooDeep()) return fail(p, "Expression too deep");
                continue;
            }
        }
        // Binary operators
        const char* at = p;
        const int code = readBinaryOperator(p);
        // An unknown character ends the expression without an error and is left to the caller.
        // This is why "a = 1 b = 2" reads as two statements with no ';' between them.
        if (!code) {
            p = at;
            break;
        }
        if (code <= OP_DIVIDE_ASSIGN && !(expect & EXPECT_ASSIGN)) return fail(at, "Unexpected '='");
        if (!(expect & EXPECT_OPERATOR)) return fail(at, "Unexpected operator");
        nesting.add();
        if (nesting.tooDeep()) return fail(at, "Expression too deep");
        tree.place(new Expression(code), code);
        // After '=' any kind of value may follow, even another assignment. After '+' and '*' array
        // literals are allowed besides plain values and unary operators, and after the rest they
        // are not. Since all but '=' drop EXPECT_ASSIGN, "a += b = c" is refused.
        if (code == OP_ASSIGN)
            expect = 0xAE | (expect & EXPECT_ASSIGN);
        else if (code == OP_ADD || code == OP_MULTIPLY)
            expect = 0x86;
        else
            expect = 0x06;
    }
    *cursor = p;
    // Null, with nothing reported, when no operand was read, for example when the text starts with
    // ';' or ')'. Callers decide whether that is an error.
    return tree.take();
}

Block* parseBlock(const char* source, const char** cursor, bool allowAssign, bool allowControl, bool requireBraces) {
    NestingGuard nesting;
    const char* const start = *cursor;
    const char* p = start;
    skipSpacesAndComments(p);
    if (requireBraces) {
        // Null without a message and with the cursor unmoved means there is no block here, so the
        // expression parser can go on trying other forms.
        if (*p != '{') return nullptr;
        ++p;
    }
    if (nesting.tooDeep()) {
        reportError(source, p, "Expression too deep");
        *cursor = start;
        return nullptr;
    }
    auto block = std::make_unique<Block>();
    int control = Block::NONE;
    bool returnKept = false;
    for (;;) {
        for (;;) {
            skipSpacesAndComments(p);
            if (*p != ';') break;
            ++p;
        }
        // A '}' also ends a list without braces. It stays unread, and Script::compile then reports
        // it as unexpected text.
        if (!*p || *p == '}') break;
        // Only function bodies are parsed with allowControl; in scripts and object literals these
        // words are ordinary names.
        if (allowControl && control == Block::NONE) {
            static const struct {
                const char* word;
                int code;
            } keywords[] = {{"continue", Block::CONTINUE},
                            {"return", Block::RETURN},
                            {"break", Block::BREAK},
                            {"halt", Block::HALT}};
            bool matched = false;
            for (const auto& k : keywords) {
                if (matchKeyword(p, k.word)) {
                    p += std::strlen(k.word);
                    control = k.code;
                    matched = true;
                    break;
                }
            }
            if (matched) continue;
        }
        std::unique_ptr<Expression> statement(parseExpression(source, &p, allowAssign, false));
        if (!statement) break;
        // Statements after a control word are read and dropped, except the
        // value of a return.
        if (control == Block::NONE || (control == Block::RETURN && !returnKept)) {
            // In "return a; b;" only a is added. The later statement is still parsed, because the
            // cursor has to get past it to find the closing brace, and is then deleted by its
            // unique_ptr.
            block->add(statement.release());
            returnKept = control == Block::RETURN;
        }
    }
    skipSpacesAndComments(p);
    if (requireBraces) {
        if (*p != '}') {
            reportError(source, p, "Missing '}'");
            *cursor = start;
            return nullptr;
        }
        ++p;
    }
    block->m_control = control;
    *cursor = p;
    return block.release();
}

Function* parseFunction(const char* source, const char** cursor) {
    const char* p = *cursor;
    // Here the cursor stays where it was. Every later failure moves it behind the word "function",
    // and parseExpression tells "not a function" from "broken function" by that difference.
    if (!matchKeyword(p, "function")) return nullptr;
    NestingGuard nesting;
    p += 8;
    const char* const afterWord = p;
    auto fail = [&](const char* message) -> Function* {
        puts(message);
        *cursor = afterWord;
        return nullptr;
    };
    while (*p == ' ' || *p == '\t') ++p;
    if (*p != '(') return fail("Error: Function expects parameter list");
    ++p;
    unsigned params[19];
    int count = 0;
    skipSpaces(p);
    if (*p == ')') {
        ++p;
    } else {
        for (;;) {
            skipSpaces(p);
            const int n = readIdentifier(p);
            if (!n) return fail(*p ? "Error: Expected parameter name" : "Error: Expected ')'");
            // Checked before the store, so the nineteenth name goes into params[18] and a
            // twentieth is refused.
            if (count == 19) {
                fputs("Error: unction has too many arguments", stdout);
                *cursor = afterWord;
                return nullptr;
            }
            params[count++] = internRange(p, n);
            p += n;
            skipSpaces(p);
            if (*p == ',') {
                ++p;
                continue;
            }
            if (*p == ')') {
                ++p;
                break;
            }
            return fail("Error: Expected ')'");
        }
    }
    skipSpaces(p);
    std::unique_ptr<Block> body(nesting.tooDeep() ? nullptr : parseBlock(source, &p, true, true, true));
    if (!body) return fail("Error: Expected block");
    Function* function = new Function;
    // The function takes over the statement array. Count and capacity must move with it, or add()
    // would misjudge the free room. Body has to forget the array below, or its destructor would
    // delete the statements a second time.
    function->m_statements = body->m_statements;
    function->m_count = body->m_count;
    function->m_capacity = body->m_capacity;
    function->m_control = body->m_control;
    body->m_statements = nullptr;
    body->m_count = body->m_capacity = 0;
    function->setParameters(count, params);
    *cursor = p;
    return function;
}

// Text behind the expression is not examined: "a b" yields just a. The caller owns the result,
// which is null for null or empty text.
Expression* parseExpression(const char* text, bool allowAssign) {
    if (!text) return nullptr;
    const char* p = text;
    return parseExpression(text, &p, allowAssign, false);
}

Function* parseFunction(const char* text) {
    if (!text) return nullptr;
    const char* p = text;
    return parseFunction(text, &p);
}

Function* compileFunction(const char* text, int count, const char** names) {
    if (!text || !*text) return nullptr;
    const char* p = text;
    std::unique_ptr<Block> body(parseBlock(text, &p, true, false, false));
    // The constructor sets m_control to RETURN, and body's value is deliberately left out of the
    // copying below: it is NONE, because control words are not recognised here.
    Function* function = new Function(nullptr, count, names);
    function->m_statements = body->m_statements;
    function->m_count = body->m_count;
    function->m_capacity = body->m_capacity;
    body->m_statements = nullptr;
    body->m_count = body->m_capacity = 0;
    return function;
}

// ---------------------------------------------------------------------------
// Scripts

Script::~Script() = default;

bool Script::compile(const char* text) {
    // The old tree goes first, so a failed compile never leaves the previous script in place.
    // After unexpected text the root still holds the statements read up to that point, so callers
    // must go by the return value.
    m_root.reset();
    if (!text) return false;
    const char* p = text;
    m_root.reset(parseBlock(text, &p, true, false, false));
    m_root->m_scoped = 0;
    // The statement list stops at the first thing it cannot read; text left
    // behind is a broken script, not the end of a good one.
    skipSpacesAndComments(p);
    if (*p) {
        reportError(text, p, "Unexpected text");
        return false;
    }
    return true;
}

} // namespace script
