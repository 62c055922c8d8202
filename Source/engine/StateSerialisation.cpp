#include "engine/StateSerialisation.h"

#include "engine/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace varnock
{
namespace
{
class Reader
{
public:
    Reader(const void* d, size_t n) : data(static_cast<const juce::uint8*>(d)), size(n) {}

    size_t remaining() const { return size - pos; }

    // A non-empty, zero-terminated, well-formed UTF-8 string.
    bool string()
    {
        const size_t start = pos;
        while (pos < size && data[pos] != 0)
            ++pos;
        if (pos == size || pos == start ||
            !isWellFormedUtf8(reinterpret_cast<const char*>(data + start), pos - start))
            return false;
        ++pos; // the terminator
        return true;
    }

    // The next n bytes, up to the first zero among them, are well-formed UTF-8.
    bool textAhead(size_t n) const
    {
        size_t length = 0;
        while (length < n && pos + length < size && data[pos + length] != 0)
            ++length;
        return isWellFormedUtf8(reinterpret_cast<const char*>(data + pos), length);
    }

    // The framework's compressed int: a size byte (top bit = negative) and up to four little-endian bytes.
    // Values outside the int range are refused rather than wrapped.
    bool compressedInt(int& value)
    {
        if (pos >= size)
            return false;
        const auto sizeByte = data[pos++];
        const int numBytes = sizeByte & 0x7f;
        if (numBytes > 4 || remaining() < (size_t)numBytes)
            return false;
        juce::int64 v = 0;
        for (int i = 0; i < numBytes; ++i)
            v |= (juce::int64)data[pos++] << (8 * i);
        if ((sizeByte & 0x80) != 0)
            v = -v;
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
            return false;
        value = (int)v;
        return true;
    }

    // A count of items that each take at least one byte can never exceed what is left.
    bool count(int& value) { return compressedInt(value) && value >= 0 && (size_t)value <= remaining(); }

    bool skip(size_t n)
    {
        if (n > remaining())
            return false;
        pos += n;
        return true;
    }

    bool byte(juce::uint8& b)
    {
        if (pos >= size)
            return false;
        b = data[pos++];
        return true;
    }

    size_t position() const { return pos; }

private:
    const juce::uint8* data;
    size_t size;
    size_t pos = 0;
};

// One property value: a length, a type marker and a payload whose size must agree with the type,
// so that the framework's reader (which reads by type) and the length never disagree.
bool readVar(Reader& in, int depth)
{
    int numBytes = 0;
    if (depth > 64 || !in.compressedInt(numBytes) || numBytes < 0 || (size_t)numBytes > in.remaining())
        return false;
    if (numBytes == 0) // an empty value, which the framework writes with no marker at all
        return true;

    const size_t end = in.position() + (size_t)numBytes;
    juce::uint8 marker = 0;
    in.byte(marker);
    const size_t payload = (size_t)numBytes - 1;

    switch (marker)
    {
    case 1: // int
        return payload == 4 && in.skip(payload);
    case 6: // int64
    case 4: // double
        return payload == 8 && in.skip(payload);
    case 2: // true
    case 3: // false
    case 9: // undefined
        return payload == 0;
    case 7: // array
    {
        int numItems = 0;
        if (!in.count(numItems))
            return false;
        for (int i = 0; i < numItems; ++i)
            if (!readVar(in, depth + 1))
                return false;
        return in.position() == end;
    }
    case 5: // a string, read up to its terminator: text the framework would read past or write back
            // differently is refused
        return in.textAhead(payload) && in.skip(payload);
    default: // binary data and unknown kinds are taken by their length
        return in.skip(payload);
    }
}

bool readTree(Reader& in, int depth)
{
    if (depth > 256 || !in.string())
        return false;

    int numProperties = 0;
    if (!in.count(numProperties))
        return false;
    for (int i = 0; i < numProperties; ++i)
    {
        if (!in.string() || !readVar(in, 0))
            return false;
    }

    int numChildren = 0;
    if (!in.count(numChildren))
        return false;
    for (int i = 0; i < numChildren; ++i)
        if (!readTree(in, depth + 1))
            return false;
    return true;
}
} // namespace

bool isWellFormedBinaryTree(const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return false;
    // Bytes after a complete tree are allowed: hosts may pad the chunk they hand back.
    Reader in(data, size);
    return readTree(in, 0);
}

std::optional<float> finiteNumber(const juce::var& value)
{
    double number = 0.0;
    if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
    {
        number = (double)value;
    }
    else if (value.isString())
    {
        const auto text = value.toString().trim();
        if (text.isEmpty())
            return std::nullopt;
        auto cursor = text.getCharPointer();
        number = juce::CharacterFunctions::readDoubleValue(cursor);
        if (!cursor.isEmpty())
            return std::nullopt;
    }
    else
    {
        return std::nullopt;
    }

    if (!std::isfinite(number) || std::abs(number) > (double)std::numeric_limits<float>::max())
        return std::nullopt;
    return (float)number;
}

bool xmlInstructionsOnlyBeforeRoot(const juce::String& text)
{
    // The first '<' that opens neither an instruction nor a declaration or comment starts the root.
    const auto* raw = text.toRawUTF8();
    const auto* p = raw;
    while ((p = std::strchr(p, '<')) != nullptr && (p[1] == '?' || p[1] == '!'))
    {
        // Step over the whole instruction or comment, so a '<' inside it is not taken for the root.
        const auto* end = p[1] == '?' ? std::strstr(p, "?>") : std::strstr(p, p[2] == '-' ? "-->" : ">");
        if (end == nullptr)
            return true; // unterminated: the parser stops at the end of the text
        p = end + 1;
    }
    return p == nullptr || std::strstr(p, "<?") == nullptr;
}

bool xmlNestingWithin(const juce::String& text, int maxDepth)
{
    int depth = 0;
    auto p = text.getCharPointer();
    while (!p.isEmpty())
    {
        const auto c = p.getAndAdvance();
        if (c != '<')
            continue;

        if (p.compareUpTo(juce::CharPointer_ASCII("!--"), 3) == 0) // comment
        {
            const auto end = p.indexOf(juce::CharPointer_ASCII("-->"));
            if (end < 0)
                return true;
            p += end + 3;
            continue;
        }
        if (p.compareUpTo(juce::CharPointer_ASCII("![CDATA["), 8) == 0)
        {
            const auto end = p.indexOf(juce::CharPointer_ASCII("]]>"));
            if (end < 0)
                return true;
            p += end + 3;
            continue;
        }

        const auto first = *p;
        const bool closing = first == '/';
        const bool declaration = first == '?' || first == '!';

        // Walk to the end of the tag, stepping over quoted attribute values.
        juce::juce_wchar previous = 0, quote = 0;
        while (!p.isEmpty())
        {
            const auto t = p.getAndAdvance();
            if (quote != 0)
            {
                if (t == quote)
                    quote = 0;
            }
            else if (t == '"' || t == '\'')
            {
                quote = t;
            }
            else if (t == '>')
            {
                break;
            }
            previous = t;
        }

        if (declaration)
            continue;
        if (closing)
        {
            --depth;
            continue;
        }
        if (depth + 1 > maxDepth)
            return false;
        if (previous != '/') // not self-closing: its children sit one level deeper
            ++depth;
    }
    return true;
}

juce::ValueTree readBinaryTree(const void* data, size_t size)
{
    if (!isWellFormedBinaryTree(data, size))
        return {};
    return juce::ValueTree::readFromData(data, size);
}

juce::ValueTree completeState(const juce::ValueTree& source, const juce::Identifier& type,
                              const char* versionProperty, int version, bool missingTakesDefault,
                              const std::array<float, numParameters>& current)
{
    // The state becomes this version's, whichever version wrote the source; the source's other root
    // properties come along, including ones this version does not know.
    juce::ValueTree complete(type);
    const juce::Identifier versionId(versionProperty);
    complete.setProperty(versionId, version, nullptr);
    for (int i = 0; i < source.getNumProperties(); ++i)
    {
        const auto name = source.getPropertyName(i);
        if (name != versionId)
            complete.setProperty(name, source.getProperty(name), nullptr);
    }

    // Parameters in the code-unit order of their ids, the order a fresh state holds them in.
    std::array<size_t, numParameters> order{};
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [](size_t a, size_t b) { return std::strcmp(parameterTable[a].id, parameterTable[b].id) < 0; });

    for (const auto index : order)
    {
        const juce::String id(parameterTable[index].id);
        const auto child = source.getChildWithProperty("id", id);
        auto value = child.isValid() ? finiteNumber(child.getProperty("value")) : std::nullopt;
        if (!child.isValid() && missingTakesDefault)
        {
            value = parameterTable[index].defaultValue;
        }
        else if (!value.has_value())
        {
            const float present = current[index];
            value = std::isfinite(present) ? present : parameterTable[index].defaultValue;
        }

        juce::ValueTree param("PARAM");
        param.setProperty("id", id, nullptr);
        param.setProperty("value", *value, nullptr);
        complete.appendChild(param, nullptr);
    }
    return complete;
}

} // namespace varnock
