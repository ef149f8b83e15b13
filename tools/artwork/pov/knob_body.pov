// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// The bare trim knob (no pointer), seen straight on, skirt radius 1. Used for the
// knob-body canvas, the cap knob (pointer printed later), the highlight cut-out
// and the parts sheet; HalfW/HalfH set how much room there is around it.
#include "common.inc"
#include "knob.inc"
object { KnobBody() }
