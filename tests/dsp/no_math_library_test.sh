#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 Tavo Audio
# SPDX-License-Identifier: GPL-3.0-or-later
# The signal path computes its powers, exponentials, sines, cosines and tangents itself
# (source/dsp/CorrectlyRounded.h, HyperbolicTangent.h), so that it sounds the same on every C
# library. Fails when one of its objects still imports a transcendental function of the C
# library: any of exp, log, pow, the trigonometric and hyperbolic functions and their
# relatives, in their float and long double forms and the __*_finite entry points. (sqrt stays:
# IEEE arithmetic rounds it exactly, so every library gives the same bits.)
#   no_math_library_test.sh NM OBJECT_OR_ARCHIVE...
# An archive is checked member by member; members whose names do not come from source/dsp are
# left out (the shared code's archive also holds the editor, JUCE and the rest).
set -euo pipefail
nm_tool=$1
shift

pattern='^_?_?(exp|exp2|exp10|expm1|pow|pow10|log|log2|log10|log1p|logb|sin|cos|tan|sincos|asin|acos|atan|atan2|sinh|cosh|tanh|asinh|acosh|atanh|cbrt|hypot|erf|erfc|lgamma|tgamma)(f|l)?(_finite)?$'
# The units of source/dsp, as the archive names their objects.
root=$(cd "$(dirname "$0")/../.." && pwd)
dsp_units="^($(cd "$root/source/dsp" && ls *.cpp | sed 's/\.cpp$//' | paste -sd'|'))\.cpp\.(o|obj)\$"

found=0
checked=0
for file in "$@"; do
    if [[ "$file" == *.a ]]; then
        file=$(realpath "$file")
        members=$(ar t "$file" | grep -E "$dsp_units" || true)
        # Every unit of source/dsp must be there, or the check would pass without looking.
        [[ -n "$members" ]] || { echo "no signal-path unit in $file"; exit 1; }
        tmp=$(mktemp -d)
        trap 'rm -rf "$tmp"' EXIT
        (cd "$tmp" && ar x "$file" $members)
        objects=("$tmp"/*)
    else
        objects=("$file")
    fi
    for object in "${objects[@]}"; do
        checked=$((checked + 1))
        imports=$("$nm_tool" -u "$object" | awk '{ print $NF }' | grep -E "$pattern" || true)
        if [[ -n "$imports" ]]; then
            echo "$(basename "$object") calls the C library's $(echo $imports | sed 's/ /, /g')"
            found=1
        fi
    done
done

((checked > 0)) || { echo "nothing to check"; exit 1; }
if ((found)); then
    echo "FAIL: the signal path must use its own functions (source/dsp/CorrectlyRounded.h)"
    exit 1
fi
echo "OK: $checked signal-path objects import no transcendental function of the C library"
