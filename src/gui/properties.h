#pragma once

// Numbers among a widget's properties. They come from gui description files,
// so each is checked before a widget takes it: read as the widgets read their
// keys (atoi for integers and flags, atof for reals), a number outside
// [low, high], NaN or an infinity is refused with a message that names the
// file being read, and the value keeps what it held.

#include "gui/widget.h"
#include "xml/numbers.h"

#include <cfloat>
#include <climits>

namespace gui {

// True when the key is present and its number was taken. owner names the
// widget class in the message.
bool readProperty(const PropertyMap& p, const char* owner, const char* key, int& value, int low = INT_MIN,
                  int high = INT_MAX);
bool readProperty(const PropertyMap& p, const char* owner, const char* key, float& value, float low = -FLT_MAX,
                  float high = FLT_MAX);
// A flag: any integer but 0 is true
bool readProperty(const PropertyMap& p, const char* owner, const char* key, bool& value);
// A colour or a mask: hexadecimal after a leading '#', else decimal (strtoul)
bool readProperty(const PropertyMap& p, const char* owner, const char* key, unsigned& value);
// Integers in a list ("%d %d"): each read as atoi reads it, up to count of
// them; those the text does not give keep their values. A number outside
// [low, high] refuses the whole list.
bool readProperty(const PropertyMap& p, const char* owner, const char* key, int* values, int count, int low, int high);

} // namespace gui
