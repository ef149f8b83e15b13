#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
"""The same sources build against Debian's JUCE 7.0.5 and against JUCE 8 (the macOS builds).

Every JUCE call whose form differs between the two goes through source/JuceCompat.h, so a
change that only one version's build would reject cannot slip in unnoticed on the other. This
check fails when a C++ file outside that header uses one of the differing APIs directly.

    juce_api_use_test.py SOURCE_DIR      # scan the tree (exit 1 on a direct use)
    juce_api_use_test.py --self-test     # each rule must catch its own example
"""
import re
import subprocess
import sys
from pathlib import Path

COMPAT_HEADER = "source/JuceCompat.h"

# (what it is, pattern, an example the pattern must catch, the helper to use instead)
RULES = [
    ("the audio writer's factory: a raw stream pointer and loose settings in 7, "
     "AudioFormatWriterOptions from 8.0.9 (whose metadata is a std::unordered_map)",
     r"\bcreateWriterFor\s*\(|\bAudioFormatWriterOptions\b",
     "auto w = wav.createWriterFor (stream, options);", "tavo::createAudioWriter"),
    ("font construction: Font (height, style) in 7, deprecated in 8 for FontOptions, "
     "whose metrics default to HarfBuzz's",
     r"\bFont\s*\(\s*(?!\))|\bFont\s*\{[^}]|\bFontOptions\b|\bTypefaceMetricsKind\b|\bwithMetricsKind\b",
     "g.setFont (juce::Font (12.0f));", "tavo::makeFont"),
    ("text width: Font::getStringWidth(Float) in 7, deprecated in 8 for "
     "GlyphArrangement::getStringWidth",
     r"\bgetStringWidth(Float)?\s*\(",
     "const auto w = font.getStringWidthFloat (text);", "a helper in the compatibility header"),
    ("the Linux message-loop step: juce:: in 7, juce::detail:: from 8",
     r"\bdispatchNextMessageOnSystemQueue\b",
     "juce::dispatchNextMessageOnSystemQueue (true);", "tavo::dispatchNextMessage"),
    ("an image's pixel data: a plain pointer in 7, a reference-counted pointer in 8",
     r"\bgetPixelData\s*\(",
     "auto* data = image.getPixelData();", "tavo::pixelDataOf"),
    ("a version test of its own",
     r"\bJUCE_(MAJOR_VERSION|MINOR_VERSION|BUILDNUMBER|VERSION)\b",
     "#if JUCE_MAJOR_VERSION >= 8", "a named constant or helper in the compatibility header"),
]

CXX_SUFFIXES = {".cpp", ".h", ".hpp", ".cc", ".mm"}


def without_comments(text):
    """The code of a C++ file with comments and string literals blanked (lines kept)."""
    out, i, n = [], 0, len(text)
    while i < n:
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif text[i] == '"':
            j = i + 1
            while j < n and text[j] != '"' and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append('""')
            i = j + 1
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def findings(text):
    code = without_comments(text)
    for number, line in enumerate(code.splitlines(), 1):
        for what, pattern, _, instead in RULES:
            if re.search(pattern, line):
                yield number, what, instead


def self_test():
    failed = 0
    for what, pattern, example, _ in RULES:
        if not re.search(pattern, without_comments(example)):
            print(f"rule does not catch its example: {what}: {example}")
            failed += 1
    # Mentions in comments and strings are no use of the API.
    quiet = '// createWriterFor (…)\nauto s = "Font (12)"; /* JUCE_MAJOR_VERSION */\njuce::Font font;\n'
    if list(findings(quiet)):
        print("a comment, a string or a plain juce::Font variable was taken for a use")
        failed += 1
    print("self-test:", "failed" if failed else f"{len(RULES)} rules catch their examples")
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    root = Path(argv[1] if len(argv) > 1 else ".").resolve()
    try:
        listed = subprocess.run(["git", "ls-files", "-co", "--exclude-standard"], cwd=root,
                                capture_output=True, text=True, check=True).stdout.split("\n")
        files = [root / f for f in listed if f]
    except (OSError, subprocess.CalledProcessError):
        files = [p for p in root.rglob("*") if not p.relative_to(root).parts[0].startswith("build")]
    uses = 0
    for path in sorted(files):
        rel = path.relative_to(root).as_posix()
        if path.suffix not in CXX_SUFFIXES or rel == COMPAT_HEADER or not path.is_file():
            continue
        for number, what, instead in findings(path.read_text(encoding="utf-8", errors="replace")):
            print(f"{rel}:{number}: {what}; use {instead} ({COMPAT_HEADER})")
            uses += 1
    if uses:
        print(f"{uses} direct use(s) of APIs that differ between JUCE 7 and JUCE 8", file=sys.stderr)
        return 1
    print(f"no direct use of the {len(RULES)} kinds of JUCE API that differ between 7 and 8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
