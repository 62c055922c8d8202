#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

namespace varnock
{

// True when the bytes are well-formed UTF-8: no stray continuation bytes, no sequence cut short, no
// overlong form, surrogate or code point past U+10FFFF. The framework's strings take whatever bytes they
// are given and assume them well formed; stepping through anything else can run past the end of the
// text, and such text written back out is not what was read. Text from outside is checked first.
inline bool isWellFormedUtf8(const char* text, size_t size)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < size)
    {
        const unsigned c = s[i];
        if (c < 0x80)
        {
            ++i;
            continue;
        }
        size_t extra = 0;
        unsigned low = 0x80, high = 0xbf; // the allowed range of the first continuation byte
        if (c >= 0xc2 && c <= 0xdf)
            extra = 1;
        else if (c >= 0xe0 && c <= 0xef)
        {
            extra = 2;
            low = c == 0xe0 ? 0xa0 : 0x80;
            high = c == 0xed ? 0x9f : 0xbf;
        }
        else if (c >= 0xf0 && c <= 0xf4)
        {
            extra = 3;
            low = c == 0xf0 ? 0x90 : 0x80;
            high = c == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;
        if (size - i <= extra || s[i + 1] < low || s[i + 1] > high)
            return false;
        for (size_t k = 2; k <= extra; ++k)
            if ((s[i + k] & 0xc0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

inline bool isWellFormedUtf8(const char* zeroTerminated)
{
    return isWellFormedUtf8(zeroTerminated, std::strlen(zeroTerminated));
}

// A string's own bytes, read up to their terminator (the framework's length functions step by character).
inline bool isWellFormedUtf8(const juce::String& text)
{
    return isWellFormedUtf8(text.toRawUTF8());
}

} // namespace varnock
