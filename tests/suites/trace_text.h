// How a text stands in the test layer's trace: newlines and backslashes
// escaped, so that one call stays one line. The layer writes with it and the
// tests build their expectations with it.
#pragma once

#include <string>

inline std::string as_traced(std::string const &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return out;
}
