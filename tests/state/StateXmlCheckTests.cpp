// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The gate in front of JUCE's XML parser: every state we write passes, and the shapes that
// crashed or hung the parser under fuzzing are refused.

#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "state/StateXmlCheck.h"

#include <string>

namespace
{
// The length passed leaves out the string's terminating zero, so the check has to respect the size
// it is given.
bool accepts (const std::string& text) { return tavo::isAcceptableStateXml (text.data(), text.size()); }

// Opening and closing tags balance, as in nested (2), "<a><a></a></a>", so depth is the only
// ground on which the result can be refused.
std::string nested (int depth)
{
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<a>";
    for (int i = 0; i < depth; ++i)
        s += "</a>";
    return s;
}
} // namespace

// Runs the processor's real output through the gate, so a change in what is saved that the gate
// would refuse shows up here and not as a session that fails to load.
TEST (StateXmlCheck, AcceptsWhatWeWrite)
{
    TavoSchematicPluginAudioProcessor p;
    auto* input = p.parameterState.getParameter ("input");
    input->setValueNotifyingHost (0.123f);
    // These characters make the writer produce entities and escapes, which the gate must let
    // through along with the non-ASCII text.
    p.parameterState.state.setProperty ("note", "a < b & \"c\" \xc3\xa9\t\n", nullptr);
    juce::MemoryBlock block;
    p.getStateInformation (block);
    // JUCE's copyXmlToBinary puts eight bytes in front of the text, a magic number and a length of
    // four bytes each; the gate sees only the text after them.
    const auto* text = static_cast<const char*> (block.getData()) + 8;
    EXPECT_TRUE (tavo::isAcceptableStateXml (text, block.getSize() - 8)) << text;
}

// The gate takes a subset of XML: comments, CDATA and doctypes are legal XML but refused. Several
// refused rows sit next to an accepted one to pin the boundary: maxStateXmlDepth levels pass and
// one more does not, and known entities pass where "&foo;" does not.
TEST (StateXmlCheck, TableOfShapes)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        { "declaration and tree", "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <P><Q id=\"x\" value=\"1\"/></P>", true },
        { "no declaration", "<P/>", true },
        { "single quotes and entities", "<P a='&amp;&lt;&#65;&#x41;'>t&gt;</P>", true },
        { "depth at the limit", nested (tavo::maxStateXmlDepth), true },
        { "depth beyond the limit", nested (tavo::maxStateXmlDepth + 1), false },
        { "deeply nested (stack overflow in the parser)", nested (100000), false },
        { "empty", "", false },
        { "unterminated element", "<P><Q/>", false },
        { "mismatched close", "<P></Q>", false },
        { "processing instruction in content (parser hang)",
          "<?xml version=\"1.0\"?><P><Q id==\"2\"/><?xml version=\"1.0\"?></P>", false },
        { "comment", "<P><!-- c --></P>", false },
        { "cdata", "<P><![CDATA[x]]></P>", false },
        { "doctype", "<!DOCTYPE P><P/>", false },
        { "unquoted attribute", "<P a=1/>", false },
        { "attribute without space", "<P a=\"1\"b=\"2\"/>", false },
        { "unknown entity", "<P a=\"&foo;\"/>", false },
        { "bare ampersand", "<P>a & b</P>", false },
        { "markup in attribute", "<P a=\"<\"/>", false },
        { "truncated utf-8", "<P a=\"\xc3\"/>", false },
        { "utf-8 in text and attributes", "<P a=\"\xc3\xa9\xe2\x82\xac\">\xf0\x9f\x8e\x9b</P>", true },
        { "utf-8 cut short", "<P a=\"\xe2\x82\"/>", false },
        { "stray continuation byte", "<P a=\"\x80\"/>", false },
        { "overlong utf-8", "<P a=\"\xc0\xbc\"/>", false },
        { "utf-8 surrogate", "<P a=\"\xed\xa0\x80\"/>", false },
        { "utf-8 beyond U+10FFFF", "<P a=\"\xf4\x90\x80\x80\"/>", false },
        { "trailing garbage", "<P/>x", false },
        { "two roots", "<P/><Q/>", false },
        { "declaration without end", "<?xml version=\"1.0\" <P/>", false },
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    for (const auto& c : cases)
        EXPECT_EQ (accepts (c.text), c.accepted) << c.what;
}

TEST (StateXmlCheck, StopsAtTheTerminatingZero)
{
    // sizeof gives 13: four bytes of "<P/>", the zero, seven of "garbage" and the literal's own
    // zero. Only the first four may count; read further, this would be the refused "trailing
    // garbage" shape.
    const char text[] = "<P/>\0garbage";
    EXPECT_TRUE (tavo::isAcceptableStateXml (text, sizeof (text)));
    // With the zero first, nothing comes before it, and the text is refused like the empty one
    // although a valid element follows.
    EXPECT_FALSE (tavo::isAcceptableStateXml ("\0<P/>", 5));
}

// This second stage works on the parsed tree: prepareStateTree either refuses it or accepts it,
// removing NaN values on the way.
TEST (StateXmlCheck, AttributesJuceCanConvert)
{
    struct Case
    {
        const char* what;
        const char* xml;
        bool accepted;
        const char* valueAfter; // of the first child, nullptr when it has none
    };
    // Exponents pass with up to nine digits after leading zeros are skipped, so the long one
    // ending in 12 counts as two digits. Every attribute at any depth is checked, not just "value"
    // ("b" in the nested row). Because the check sees parsed values, "1&#101;12345678901" arrives
    // as 1e12345678901 and is refused.
    const Case cases[] = {
        { "plain values", "<P><Q id=\"input\" value=\"-0.04\"/><Q id=\"x\" value=\"1e-05\"/></P>", true, "-0.04" },
        { "nine exponent digits", "<P><Q value=\"1e+999999999\"/></P>", true, "1e+999999999" },
        { "leading zeros do not count", "<P><Q value=\"1E-000000000000000012\"/></P>", true, "1E-000000000000000012" },
        { "infinity is kept (the range clamps it)", "<P><Q value=\"-inf\"/></P>", true, "-inf" },
        { "NaN is dropped", "<P><Q id=\"input\" value=\"nan\"/></P>", true, nullptr },
        { "NaN with sign, space and digits", "<P><Q value=\" -NaN6.5\"/></P>", true, nullptr },
        { "text that reads as 0 is kept", "<P><Q value=\"n/a\"/></P>", true, "n/a" },
        { "ten exponent digits", "<P><Q value=\"1e1000000000\"/></P>", false, nullptr },
        { "negative ten digits", "<P><Q value=\"2.5E-1234567890\"/></P>", false, nullptr },
        { "in a nested element", "<P><Q><R a=\"x\" b=\"e99999999999\"/></Q></P>", false, nullptr },
        { "through character references", "<P><Q value=\"1&#101;12345678901\"/></P>", false, nullptr },
        { "base64 attribute", "<P><Q base64:value=\"4.AAAA\"/></P>", false, nullptr },
        { "value given twice (the NaN check saw only one)", "<P><Q value=\"nanut\" value=\"nan6.5\"/></P>", false, nullptr },
        { "any attribute given twice", "<P><Q id=\"input\" a=\"1\" id=\"output\"/></P>", false, nullptr },
        { "base64 on the root", "<P base64:x=\"2000000000.A\"/>", false, nullptr },
    };
    for (const auto& c : cases)
    {
        const auto xml = juce::parseXML (juce::String (c.xml));
        // ASSERT because the pointer is dereferenced next. These rows must parse in JUCE, or they
        // would not reach the check under test.
        ASSERT_NE (xml, nullptr) << c.what;
        // The call edits the tree in place, so the checks below look at what it left behind.
        EXPECT_EQ (tavo::prepareStateTree (*xml), c.accepted) << c.what;
        if (! c.accepted)
            continue;
        // Only the first child is compared: in "plain values" that is the -0.04, not the 1e-05.
        const auto* first = xml->getFirstChildElement();
        ASSERT_NE (first, nullptr) << c.what;
        // getStringAttribute returns an empty string for a missing attribute, so hasAttribute is
        // what tells a dropped value from an empty one.
        if (c.valueAfter == nullptr)
            EXPECT_FALSE (first->hasAttribute ("value")) << c.what;
        else
            EXPECT_EQ (first->getStringAttribute ("value"), c.valueAfter) << c.what;
    }
}
