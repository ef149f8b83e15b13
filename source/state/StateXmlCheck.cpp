// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#include "StateXmlCheck.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <set>

namespace tavo
{
namespace
{
// Well-formed UTF-8 (RFC 3629): every lead byte followed by the right number of 10xxxxxx
// continuation bytes, no overlong forms, no surrogates, nothing above U+10FFFF. Checked here
// rather than with juce::CharPointer_UTF8::isValidString, whose rules differ between JUCE
// versions: JUCE 8.0.12's does not check that continuation bytes are continuation bytes, so
// it takes "\xc3\"" for one character and would let a truncated sequence through.
bool isWellFormedUtf8 (const unsigned char* p, const unsigned char* end) noexcept
{
    while (p < end)
    {
        const auto lead = *p++;
        if (lead < 0x80)
            continue;

        int extra = 0;
        std::uint32_t codePoint = 0, minimum = 0;
        if (lead >= 0xc2 && lead <= 0xdf)      { extra = 1; codePoint = lead & 0x1fu; minimum = 0x80; }
        else if (lead >= 0xe0 && lead <= 0xef) { extra = 2; codePoint = lead & 0x0fu; minimum = 0x800; }
        else if (lead >= 0xf0 && lead <= 0xf4) { extra = 3; codePoint = lead & 0x07u; minimum = 0x10000; }
        else
            return false; // a stray continuation byte, or a lead byte that only starts overlong forms

        if (end - p < extra)
            return false;

        for (int i = 0; i < extra; ++i, ++p)
        {
            if ((*p & 0xc0u) != 0x80u)
                return false;
            codePoint = (codePoint << 6) | (*p & 0x3fu);
        }

        if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
    }
    return true;
}

class Scanner
{
public:
    Scanner (const char* text, size_t size) noexcept : p (text), end (text + size) {}

    bool check() noexcept
    {
        skipSpace();
        if (startsWith ("<?xml"))
        {
            // The declaration: everything up to "?>", with no markup inside.
            p += 5;
            while (p < end && ! startsWith ("?>"))
            {
                if (*p == '<')
                    return false;
                ++p;
            }
            if (p >= end)
                return false;
            p += 2;
        }

        skipSpace();
        if (! element (1))
            return false;
        skipSpace();
        return p == end;
    }

private:
    const char* p;
    const char* end;

    bool startsWith (const char* s) const noexcept
    {
        const char* q = p;
        for (; *s != 0; ++s, ++q)
            if (q >= end || *q != *s)
                return false;
        return true;
    }

    static bool isSpace (char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    static bool isNameStart (unsigned char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':';
    }

    static bool isNameChar (unsigned char c) noexcept
    {
        return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
    }

    void skipSpace() noexcept
    {
        while (p < end && isSpace (*p))
            ++p;
    }

    bool name (const char*& start, size_t& length) noexcept
    {
        if (p >= end || ! isNameStart ((unsigned char) *p))
            return false;
        start = p;
        while (p < end && isNameChar ((unsigned char) *p))
            ++p;
        length = (size_t) (p - start);
        return true;
    }

    // "&amp;", "&lt;", "&gt;", "&quot;", "&apos;", "&#123;" or "&#x1F;", p on the '&'.
    bool entity() noexcept
    {
        ++p;
        if (p < end && *p == '#')
        {
            ++p;
            const bool hex = p < end && (*p == 'x' || *p == 'X');
            if (hex)
                ++p;
            int digits = 0;
            while (p < end && digits < 8
                   && ((*p >= '0' && *p <= '9') || (hex && ((*p >= 'a' && *p <= 'f') || (*p >= 'A' && *p <= 'F')))))
            {
                ++p;
                ++digits;
            }
            if (digits == 0 || p >= end || *p != ';')
                return false;
            ++p;
            return true;
        }

        for (const char* known : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        {
            if (startsWith (known))
            {
                p += std::strlen (known);
                return true;
            }
        }
        return false;
    }

    bool attributeValue() noexcept
    {
        if (p >= end || (*p != '"' && *p != '\''))
            return false;
        const char quote = *p++;
        while (p < end && *p != quote)
        {
            if (*p == '<' || *p == 0)
                return false;
            if (*p == '&')
            {
                if (! entity())
                    return false;
                continue;
            }
            ++p;
        }
        if (p >= end)
            return false;
        ++p;
        return true;
    }

    bool element (int depth) noexcept
    {
        if (depth > maxStateXmlDepth || p >= end || *p != '<')
            return false;
        ++p;

        const char* tag = nullptr;
        size_t tagLength = 0;
        if (! name (tag, tagLength))
            return false;

        for (;;)
        {
            const bool hadSpace = p < end && isSpace (*p);
            skipSpace();
            if (p >= end)
                return false;
            if (startsWith ("/>"))
            {
                p += 2;
                return true;
            }
            if (*p == '>')
            {
                ++p;
                break;
            }
            const char* attribute = nullptr;
            size_t attributeLength = 0;
            if (! hadSpace || ! name (attribute, attributeLength))
                return false;
            skipSpace();
            if (p >= end || *p != '=')
                return false;
            ++p;
            skipSpace();
            if (! attributeValue())
                return false;
        }

        // Content: text, entities and child elements, up to the matching close tag.
        for (;;)
        {
            if (p >= end || *p == 0)
                return false;
            if (*p == '&')
            {
                if (! entity())
                    return false;
                continue;
            }
            if (*p != '<')
            {
                ++p;
                continue;
            }
            if (startsWith ("</"))
            {
                p += 2;
                const char* closing = nullptr;
                size_t closingLength = 0;
                if (! name (closing, closingLength) || closingLength != tagLength
                    || std::memcmp (closing, tag, tagLength) != 0)
                    return false;
                skipSpace();
                if (p >= end || *p != '>')
                    return false;
                ++p;
                return true;
            }
            if (! element (depth + 1))
                return false;
        }
    }
};
} // namespace

bool isAcceptableStateXml (const char* text, size_t numBytes) noexcept
{
    if (text == nullptr || numBytes == 0 || numBytes > (size_t) std::numeric_limits<int>::max())
        return false;

    // The text ends at the block's terminating zero (or at the end of the bytes present).
    const auto length = (size_t) (std::find (text, text + numBytes, '\0') - text);
    const auto* bytes = reinterpret_cast<const unsigned char*> (text);
    if (length == 0 || ! isWellFormedUtf8 (bytes, bytes + length))
        return false;

    return Scanner (text, length).check();
}

namespace
{
bool hasOverlongExponent (const juce::String& value)
{
    constexpr int maxExponentDigits = 9;
    for (auto c = value.getCharPointer(); ! c.isEmpty();)
    {
        const auto ch = c.getAndAdvance();
        if (ch != 'e' && ch != 'E')
            continue;

        auto digits = c;
        if (*digits == '+' || *digits == '-')
            ++digits;
        while (*digits == '0')
            ++digits;
        int count = 0;
        while (digits.isDigit() && count <= maxExponentDigits)
        {
            ++digits;
            ++count;
        }
        if (count > maxExponentDigits)
            return true;
    }
    return false;
}
} // namespace

bool prepareStateTree (juce::XmlElement& root)
{
    // A name given twice is not well-formed XML, but JUCE's parser keeps both and every
    // reader takes the first, so a check on one copy would not cover the other.
    std::set<juce::String> names;
    for (int i = 0; i < root.getNumAttributes(); ++i)
    {
        const auto& name = root.getAttributeName (i);
        if (! names.insert (name).second || name.startsWith ("base64:") || hasOverlongExponent (root.getAttributeValue (i)))
            return false;
    }

    // Read the way JUCE will read it when the tree becomes the parameter state.
    if (root.hasAttribute ("value") && std::isnan (root.getStringAttribute ("value").getDoubleValue()))
        root.removeAttribute ("value");

    // Nesting is bounded by the text gate, so the recursion is too.
    for (auto* child : root.getChildIterator())
        if (! prepareStateTree (*child))
            return false;

    return true;
}
} // namespace tavo
