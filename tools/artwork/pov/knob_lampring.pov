// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// Trim knob with a ring of 21 amber pilot lamps, one frame of the 128-frame strip.
// frame_number 0 points to 150 degrees (clockwise from 3 o'clock, about 8 o'clock),
// frame 127 to 390 degrees (about 4 o'clock). Lamps up to the pointer are lit; the
// next one fades in as the pointer approaches it, so the strip animates smoothly.
#include "common.inc"

#ifndef (Frame) #declare Frame = frame_number; #end
#declare Deg = 150 + 240 * Frame / 127;
#declare NLamps = 21;
#declare LampStep = 240 / (NLamps - 1);

// Screen angle (clockwise from 3 o'clock) to a direction in the panel plane.
#macro Dir(A) <cos(radians(A)), -sin(radians(A)), 0> #end

// ---- bezel plate carrying the lamps -------------------------------------------
#declare PlateR = 0.905;
union {
  cylinder { <0, 0, 0>, <0, 0, -0.045>, PlateR - 0.03 }
  torus { PlateR - 0.03, 0.03 rotate x * 90 translate z * -0.015 }
  cylinder { <0, 0, 0>, <0, 0, -0.015>, PlateR }
  texture { DarkSatinMetal }
}
// A thin engraved ring inside the lamp circle.
torus { 0.705, 0.006 rotate x * 90 translate z * -0.045 texture { SatinBlack } }

// ---- lamps ------------------------------------------------------------------
#declare LampRing = 0.79;
#declare LampR = 0.052;
#declare I = 0;
#while (I < NLamps)
  #declare A = 150 + I * LampStep;
  #declare B = min(1, max(0, (Deg - A) / LampStep + 1));
  #declare P = LampRing * Dir(A) + <0, 0, -0.045>;
  // chrome seat
  torus { LampR + 0.010, 0.012 rotate x * 90 translate P texture { Chrome } }
  // jewel dome
  sphere {
    0, LampR scale <1, 1, 0.7> translate P
    #if (B > 0.001)
      texture {
        pigment { spherical color_map {
          [0.00 rgb <1.00, 0.30, 0.03>]
          [0.55 rgb <1.00, 0.55, 0.12>]
          [1.00 rgb <1.00, 0.93, 0.62>] } scale LampR translate P }
        finish { emission 1.4 * B diffuse 0.3 specular 0.9 roughness 0.002 reflection { 0.05 } }
      }
    #else
      texture {
        pigment { rgb <0.16, 0.055, 0.012> }
        finish { ambient 0 diffuse 0.5 specular 0.9 roughness 0.002 reflection { 0.06, 0.3 falloff 4 } }
      }
    #end
    interior { GlassIor }
  }
  #declare I = I + 1;
#end

// ---- the knob -----------------------------------------------------------------
#declare SkirtR = 0.655;
#declare Knob = union {
  // knurled skirt: shallow cone
  cone { <0, 0, -0.04>, SkirtR, <0, 0, -0.20>, 0.575 texture { KnurlBlack } }
  // skirt lip
  torus { SkirtR - 0.012, 0.012 rotate x * 90 translate z * -0.052 texture { KnurlBlack } }
  // body
  cylinder { <0, 0, -0.19>, <0, 0, -0.36>, 0.535 texture { GlossBlack } }
  torus { 0.495, 0.04 rotate x * 90 translate z * -0.36 texture { GlossBlack } }
  // domed top
  intersection {
    sphere { <0, 0, 1.128>, 1.578 }
    cylinder { <0, 0, 0>, <0, 0, -1>, 0.496 }
    texture { GlossBlack }
  }
  // pointer dot, ivory paint filling a shallow well
  sphere {
    0, 0.056 scale <1, 1, 0.35>
    translate 0.39 * Dir(Deg) + <0, 0, 1.128 - sqrt(1.578 * 1.578 - 0.39 * 0.39) - 0.005>
    texture {
      pigment { rgb <0.93, 0.88, 0.74> }
      finish { ambient 0 diffuse 0.8 specular 0.4 roughness 0.01 emission 0.05 }
    }
  }
}
object { Knob }
