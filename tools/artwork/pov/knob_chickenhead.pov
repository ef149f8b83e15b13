// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// Black bakelite pointer knob ("chickenhead") for the 64 x 64 frame strip.
// frame_number 0 points at 150 degrees, 127 at 390 degrees (clockwise from 3 o'clock).
#include "common.inc"
#ifndef (Frame) #declare Frame = frame_number; #end
#declare Deg = 150 + 240 * Frame / 127;

#declare Bakelite = texture {
  pigment { rgb <0.016, 0.014, 0.012> }
  finish { ambient 0 diffuse 0.55 specular 0.6 roughness 0.008 reflection { 0.04, 0.6 falloff 4 } conserve_energy }
}
#declare Wing = intersection {
  prism {
    linear_sweep linear_spline 0, 1, 41,
    <0.9300, 0.0000>, <0.9186, 0.0089>, <0.8845, 0.0284>, <0.8286, 0.0548>, <0.7524, 0.0855>, <0.6576, 0.1179>, <0.5466, 0.1497>, <0.4222, 0.1788>, <0.2874, 0.2035>, <0.1455, 0.2224>, <0.0000, 0.2350>, <-0.0813, 0.2324>, <-0.1607, 0.2246>, <-0.2361, 0.2118>, <-0.3056, 0.1942>, <-0.3677, 0.1720>, <-0.4207, 0.1457>, <-0.4633, 0.1155>, <-0.4945, 0.0817>, <-0.5136, 0.0443>, <-0.5200, 0.0000>, <-0.5136, -0.0443>, <-0.4945, -0.0817>, <-0.4633, -0.1155>, <-0.4207, -0.1457>, <-0.3677, -0.1720>, <-0.3056, -0.1942>, <-0.2361, -0.2118>, <-0.1607, -0.2246>, <-0.0813, -0.2324>, <-0.0000, -0.2350>, <0.1455, -0.2224>, <0.2874, -0.2035>, <0.4222, -0.1788>, <0.5466, -0.1497>, <0.6576, -0.1179>, <0.7524, -0.0855>, <0.8286, -0.0548>, <0.8845, -0.0284>, <0.9186, -0.0089>, <0.9300, 0.0000>
    rotate x * -90   // sweep along -z (towards the camera)
    scale <1, 1, 0.50> translate z * -0.12
  }
  sphere { <0, 0, 0.75>, 1.33 }
  texture { Bakelite }
}
union {
  cone { <0, 0, 0.02>, 0.66, <0, 0, -0.16>, 0.60 texture { KnurlBlack } }
  cylinder { <0, 0, -0.15>, <0, 0, -0.22>, 0.56 texture { Bakelite } }
  torus { 0.53, 0.03 rotate x * 90 translate z * -0.22 texture { Bakelite } }
  object { Wing }
  // white line inlay along the wing
  intersection { box { <0.12, -0.022, -0.62>, <0.80, 0.022, -0.40> } sphere { <0, 0, 0.75>, 1.335 }
    texture { pigment { rgb <0.92, 0.89, 0.80> } finish { ambient 0 diffuse 0.85 specular 0.3 } } }
  rotate z * -Deg
}
