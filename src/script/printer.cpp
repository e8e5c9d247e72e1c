// Text forms of script values and syntax trees.
#include "script/expression.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace script {

namespace {

// The digits of v, as "%d" gives them, without the formatter's cost.
void appendInteger(std::string& out, long long v) {
    // The longest result, "-9223372036854775808", has 20 characters, so the buffer fits every
    // input. Digits come out lowest first and are therefore written backwards from the end; the
    // range append needs no terminator.
    char buffer[24];
    char* end = buffer + sizeof(buffer);
    char* p = end;
    // Negating in unsigned arithmetic keeps the smallest long long defined, whose positive
    // counterpart does not fit the signed type.
    unsigned long long u = v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    // The test comes after the digit, so that zero still prints as "0".
    do *--p = static_cast<char>('0' + u % 10);
    while (u /= 10);
    if (v < 0) *--p = '-';
    out.append(p, end);
}

// "%g" of value. Whole numbers below a million (six significant digits) are
// the plain digits "%g" gives, and the commonest numbers turned to text.
void appendNumber(std::string& out, double value) {
    // The range is tested before the cast, which would be undefined for huge values; NaN fails the
    // comparisons too. The bounds are exclusive because "%g" turns 1000000 into "1e+06", while
    // 999999 stays plain. Negative zero is left to "%g", which keeps its sign.
    if (value > -1e6 && value < 1e6 && value == static_cast<double>(static_cast<long long>(value)) &&
        !(value == 0 && std::signbit(value))) {
        appendInteger(out, static_cast<long long>(value));
        return;
    }
    char buffer[64];
    snprintf(buffer, sizeof(buffer), "%g", value);
    out += buffer;
}

// Recursive worker behind both text forms. depth counts the container levels still to be opened:
// it falls by one per level and stops at exactly 0, so a negative depth sets no limit. multiline
// counts the object levels that get line breaks, and indent is the current level at two spaces
// each. quote affects this value alone, since members and elements are passed true.
void appendValue(std::string& out, const Variable& v, int depth, bool quote, int multiline, int indent) {
    char buffer[64];
    switch (v.getType()) {
    case Variable::NULLTYPE:
        out += "null";
        break;
    case Variable::BOOL:
        out += v.isTrue() ? "true" : "false";
        break;
    case Variable::INT:
        appendInteger(out, v.toInt());
        break;
    case Variable::UINT:
        // The "#" flag gives 255 as "0xff", but zero as a bare "0".
        snprintf(buffer, sizeof(buffer), "%#x", v.toUInt());
        out += buffer;
        break;
    case Variable::FLOAT:
        appendNumber(out, v.toFloat());
        break;
    case Variable::DOUBLE:
        appendNumber(out, v.toDouble());
        break;
    case Variable::VEC2:
    case Variable::VEC3:
    case Variable::VEC4: {
        // Counts on the three vector types having consecutive codes: VEC3 - VEC2 + 2 is 3.
        const unsigned n = v.getType() - Variable::VEC2 + 2;
        out += '(';
        for (unsigned i = 0; i < n; ++i) {
            if (i) out += ", ";
            appendNumber(out, v.get(i).toFloat());
        }
        out += ')';
        break;
    }
    case Variable::STRING: {
        const char* s = v.getString();
        if (quote) out += '"';
        if (s) out += s;
        if (quote) out += '"';
        break;
    }
    case Variable::FUNCTION:
        // Without the body, so a function held in an object prints as its parameter list, such as
        // "function(a, b)".
        if (const Function* f = v.getFunction()) out += f->toString(false).c_str();
        break;
    case Variable::PATH:
        out += '@';
        out += v.toPath().toString().c_str();
        break;
    case Variable::OBJECT: {
        if (v.size() == 0) {
            out += "{}";
            break;
        }
        if (depth == 0) {
            out += "{...}";
            break;
        }
        // Members lie in slot order, which erasing changes, so they are sorted by name to make the
        // text independent of how the object was built.
        std::vector<Variable::Member> members;
        for (Variable::Member m : v) members.push_back(m);
        std::sort(members.begin(), members.end(),
                  [](const Variable::Member& a, const Variable::Member& b) { return strcmp(a.name, b.name) < 0; });
        out += '{';
        for (const Variable::Member& m : members) {
            // On one line, members a and b give "{ a = 1 b = 2 }" with no commas; with line breaks
            // each member has its own line, indented one level deeper than the braces.
            if (multiline > 0) {
                out += '\n';
                out.append((indent + 1) * 2, ' ');
                out += m.name;
                out += " = ";
            } else {
                out += ' ';
                out += m.name;
                out += " = ";
            }
            appendValue(out, *m.value, depth - 1, true, multiline - 1, indent + 1);
        }
        if (multiline > 0) {
            out += '\n';
            out.append(indent * 2, ' ');
            out += '}';
        } else {
            out += " }";
        }
        break;
    }
    case Variable::ARRAY: {
        if (v.size() == 0) {
            out += "[]";
            break;
        }
        if (depth == 0) {
            out += "[...]";
            break;
        }
        out += '[';
        for (Variable::Member m : v) {
            // Passing 0 for multiline keeps everything inside an array on one line, objects
            // included.
            appendValue(out, *m.value, depth - 1, true, 0, 0);
            out += ", ";
        }
        // Removes the separator after the last element. The array is known not to be empty here,
        // so there are always two characters to cut.
        out.resize(out.size() - 2);
        out += ']';
        break;
    }
    default:
        break;
    }
}

// Operator texts and print strengths by operator code.
const char* const OPERATOR_TEXT[] = {"",   "=", "+=", "-=", "*=", "/=", "[] =", "||", "&&", "==", "!=", ">",
                                     ">=", "<", "<=", "!",  "+",  "-",  "-",    "*",  "/",  "[",  ".",  ""};
// Indexed by operator code like the texts above, so both tables need an entry for every code up to
// OP_CALL, in the same order. Operators of one binding level still differ here: "+" has 11 and "*"
// has 14, but the "-" entries have 12 and 13.
const int PRINT_STRENGTH[] = {0, 1, 1, 1, 1, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16, 0};

int printStrength(const Expression* e) {
    const int code = e->m_operator;
    return code >= 0 && code <= OP_CALL ? PRINT_STRENGTH[code] : 0;
}

} // namespace

// Strings go out bare and whole. Other values open one container level only, so an object inside
// an object appears as "{...}".
void appendText(std::string& out, const Variable& v) {
    if (v.isString()) {
        if (const char* s = v.getString()) out += s;
    } else {
        appendValue(out, v, 1, false, 1000, 0);
    }
}

base::String Variable::toString(int depth, bool quoteStrings, int multiline, int indent) const {
    std::string out;
    appendValue(out, *this, depth, quoteStrings, multiline, indent);
    return base::String(out.c_str());
}

base::String Expression::Operand::toString() const {
    switch (m_kind) {
    case NAME:
        return base::String(Variable::getName(static_cast<unsigned>(m_data.id)));
    case DOTTED_NAME: {
        std::string out;
        // The id list has no count; it ends at -1.
        for (const int* id = m_data.ids; *id != -1; ++id) {
            if (id != m_data.ids) out += '.';
            out += Variable::getName(static_cast<unsigned>(*id));
        }
        return base::String(out.c_str());
    }
    case CONSTANT:
        // Strings get their quotes here, so that a constant in an expression reads as a literal
        // and not as a name.
        if (m_data.constant->isString()) {
            const char* s = m_data.constant->getString();
            return base::String("\"", s ? s : "", "\"");
        }
        return m_data.constant->toString();
    case SUBEXPRESSION:
        return m_data.expression->toString();
    default:
        return base::String();
    }
}

// Rebuilds source text from the tree, adding parentheses only where the tree's grouping would
// otherwise be lost. Value, not, index and call have fixed shapes and return early; the rest are
// joined as left, operator, right.
base::String Expression::toString() const {
    const int code = m_operator;
    switch (code) {
    case OP_VALUE:
        return m_a.toString();
    case OP_NOT:
        return base::String("!", m_b.toString().c_str());
    case OP_INDEX:
        return base::String(m_a.toString().c_str(), "[", m_b.toString().c_str()) + "]";
    case OP_CALL: {
        std::string out = m_a.toString().c_str();
        out += '(';
        // Any other operand kind means a call without arguments, printed as "f()".
        if (m_b.m_kind == Operand::ARGUMENTS) {
            const ArgList* args = m_b.m_data.arguments;
            for (int i = 0; i < args->m_count; ++i) {
                if (i) out += ',';
                out += args->m_args[i]->toString().c_str();
            }
        }
        out += ')';
        return base::String(out.c_str());
    }
    default:
        break;
    }
    const int strength = code >= 0 && code <= OP_CALL ? PRINT_STRENGTH[code] : 0;
    auto wrap = [](const base::String& text) { return base::String("(", text.c_str(), ")"); };
    base::String left = m_a.toString();
    // A weaker left operand needs parentheses: in (a+b)*c the "+" has 11 against 14 for "*", so it
    // is wrapped, while a*b+c stays bare.
    if (m_a.m_kind == Operand::SUBEXPRESSION && printStrength(m_a.m_data.expression) < strength) left = wrap(left);
    base::String right = m_b.toString();
    if (m_b.m_kind == Operand::SUBEXPRESSION) {
        // Operators group to the left, so a right operand that binds no tighter
        // needs parentheses too: a-(b-c) must not print as a-b-c.
        const Expression* e = m_b.m_data.expression;
        const bool leftGrouping = code >= OP_OR && code <= OP_DIVIDE && code != OP_NOT && code != OP_NEGATE;
        const bool binary = e->m_operator >= OP_OR && e->m_operator <= OP_DIVIDE && e->m_operator != OP_NOT &&
                            e->m_operator != OP_NEGATE;
        // Strength alone would let a+(b-c) through, as "-" is rated above "+". The binding levels
        // catch such pairs, and also equal operators as in a-(b-c).
        if (printStrength(e) < strength ||
            (leftGrouping && binary && bindingLevel(e->m_operator) <= bindingLevel(code)))
            right = wrap(right);
    }
    const char* op = code >= 0 && code <= OP_CALL ? OPERATOR_TEXT[code] : "";
    return base::String(left.c_str(), op, right.c_str());
}

base::String Conditional::toString() const {
    // The parentheses are unconditional, so the text keeps its grouping wherever it is embedded.
    std::string out = "(";
    out += m_a.toString().c_str();
    out += " ? ";
    out += m_b.toString().c_str();
    out += " : ";
    out += m_else.toString().c_str();
    out += ')';
    return base::String(out.c_str());
}

base::String Block::toString() const {
    std::string out = "{\n";
    // Each statement ends its own line, without indentation; an empty block is just the two braces
    // on separate lines.
    for (int i = 0; i < m_count; ++i) {
        out += m_statements[i]->toString().c_str();
        out += '\n';
    }
    out += '}';
    return base::String(out.c_str());
}

base::String ArrayBlock::toString() const {
    std::string out = "[";
    for (int i = 0; i < m_count; ++i) {
        if (i) out += ", ";
        out += m_statements[i]->toString().c_str();
    }
    out += ']';
    return base::String(out.c_str());
}

base::String Function::toString(bool withBody) const {
    std::string out = "function(";
    for (int i = 0; i < m_paramCount; ++i) {
        if (i) out += ", ";
        out += Variable::getName(m_params[i]);
    }
    out += ')';
    // The qualified call picks the block's own text, which brings the braces and statements.
    if (withBody) out += Block::toString().c_str();
    return base::String(out.c_str());
}

} // namespace script
