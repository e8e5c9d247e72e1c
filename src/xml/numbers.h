#pragma once

// Numbers from the files the engine reads. Every number in a file is outside
// input: before it becomes an int, a size, a count or an index it is checked
// here. The text is read as the attribute getters read it (XMLElement::
// attribute, parseInt, parseUnsigned), so a checked reader and a plain getter
// never disagree about what a text says; what is added is the check that the
// value is a finite number within the range its user can take.
//
// What the getters make of a text:
// - int: strtol with base 0 ("0x1F" hexadecimal, "017" octal), or base 16
//   after a leading '#'; reading stops at the first character that is not a
//   digit, so "1e400" is 1 and "nan" is 0;
// - unsigned: the same with strtoul, so "-1" is 4294967295;
// - float and double: atof, so "1e400" is an infinity and "nan" is NaN.

#include <cfloat>
#include <climits>

namespace base {

class XMLElement;

// Whether a number lies within [low, high]; false for NaN.
inline bool usableNumber(double value, double low, double high) { return value >= low && value <= high; }

// Reads text as the getter of out's type reads it. True, with out set, when
// the number lies within [low, high]; false, with out untouched, when it does
// not, when it is NaN or an infinity, or when an integer overflows (strtol
// would clamp it, and the getter's cut to 32 bits would wrap it). A null text
// is refused; text without digits reads as 0, as it does with the getters.
bool readNumber(const char* text, int& out, int low = INT_MIN, int high = INT_MAX);
bool readNumber(const char* text, unsigned& out, unsigned low = 0, unsigned high = UINT_MAX);
bool readNumber(const char* text, float& out, float low = -FLT_MAX, float high = FLT_MAX);
bool readNumber(const char* text, double& out, double low = -DBL_MAX, double high = DBL_MAX);
// The same check for text that is read as atoi reads it (strtol in base 10:
// "017" is 17, "0x1F" is 0, no '#' rule), as widget properties are.
bool readDecimal(const char* text, int& out, int low = INT_MIN, int high = INT_MAX);
// And as strtoul reads it in base 10 ("-1" is 4294967295)
bool readDecimal(const char* text, unsigned& out, unsigned low = 0, unsigned high = UINT_MAX);

// One number of a list, read as scanf reads it with "%d" into an int (blanks
// skipped, decimal digits) or with "%f" into a float (as strtod reads it):
// text moves past what was read. NO_NUMBER when no number starts there (text
// stays); REFUSED, with out untouched, when the number read lies outside
// [low, high] or overflows, NaN and infinities included.
enum class Scanned { NO_NUMBER, USABLE, REFUSED };
Scanned scanNumber(const char*& text, int& out, int low = INT_MIN, int high = INT_MAX);
Scanned scanNumber(const char*& text, float& out, float low = -FLT_MAX, float high = FLT_MAX);

// An attribute of an element of the file being read, read as readNumber
// reads it. A missing attribute, or one without text, leaves value (the
// default) as it is and gives true. A number that is refused leaves value as
// it is, gives false and prints
//   "Error: <file>: <element> <attribute>='<text>' is not a number it can use"
// naming the file being read (ReadingFile), and counts as a problem of it.
bool attributeNumber(const XMLElement& e, const char* name, int& value, int low = INT_MIN, int high = INT_MAX);
bool attributeNumber(const XMLElement& e, const char* name, unsigned& value, unsigned low = 0,
                     unsigned high = UINT_MAX);
bool attributeNumber(const XMLElement& e, const char* name, float& value, float low = -FLT_MAX, float high = FLT_MAX);

// The message attributeNumber prints for a refused number, for readers that
// check an attribute's text in a way of their own.
void refuseAttribute(const XMLElement& e, const char* name, const char* text);
// The same message for a number that owner (an element or a widget class)
// gives under name in another way than an attribute
void refuseNumber(const char* owner, const char* name, const char* text);

} // namespace base
