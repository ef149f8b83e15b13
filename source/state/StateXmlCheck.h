// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace juce
{
class XmlElement;
}

namespace tavo
{
// Strict well-formedness check for the XML text of a saved state block, run before the text
// reaches JUCE's XML parser. That parser was found by fuzzing to read past the end of its
// buffer on some malformed input, to loop forever on others, and it recurses once per
// nesting level. A state we wrote always passes: an optional XML declaration, then one
// element tree of plain elements with quoted attributes and escaped text, nested at most
// maxStateXmlDepth deep. Comments, CDATA, doctype and processing instructions after the
// declaration are refused, as is anything that is not valid UTF-8.
constexpr int maxStateXmlDepth = 32;

bool isAcceptableStateXml (const char* text, size_t numBytes) noexcept;

// Second gate, on the parsed tree, for the attribute text JUCE converts when the tree becomes
// the parameter state. Refused (returns false), none of which we write:
//  - an attribute named "base64:…": JUCE decodes it to a memory block whose size it reads
//    from the text, so a negative or huge size allocates without bound;
//  - a value with an exponent of more than nine significant digits: JUCE's number reader
//    collects exponent digits in an int, which overflows;
//  - an attribute name given twice in one element.
// A "value" that reads as NaN is removed instead, so that parameter falls back to its default
// as if the value were missing; JUCE would otherwise store NaN in it.
bool prepareStateTree (juce::XmlElement& root);
} // namespace tavo
