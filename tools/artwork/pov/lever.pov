// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// Pointer-switch levers drawn pointing straight up; the rotation centre is the
// image centre. 1 unit = 50 pixels of the final image.
// Style 1: black bar knob with a cream line. Style 2: chrome bat lever on a black hub.
#include "common.inc"
#ifndef (Style) #declare Style = 1; #end

#declare Bakelite = texture {
  pigment { rgb <0.016, 0.015, 0.014> }
  finish { ambient 0 diffuse 0.55 specular 0.65 roughness 0.006 reflection { 0.05, 0.7 falloff 4 } conserve_energy }
}
#declare Fluted = texture {
  pigment { rgb 0.016 }
  normal { radial 0.6 frequency 36 scallop_wave rotate x * 90 }
  finish { ambient 0 diffuse 0.55 specular 0.55 roughness 0.01 reflection { 0.04, 0.6 falloff 4 } conserve_energy }
}
#if (Style = 1)
  union {
    cone { <0, 0, 0.02>, 0.82, <0, 0, -0.30>, 0.72 texture { Fluted } }
    torus { 0.68, 0.05 rotate x * 90 translate z * -0.30 texture { Bakelite } }
    cylinder { <0, 0, -0.28>, <0, 0, -0.34>, 0.69 texture { Bakelite } }
    // the bar, tapering towards the tip
    intersection {
      prism { linear_sweep linear_spline 0, 1, 7,
        <-0.25, -1.02>, <0.25, -1.02>, <0.20, 1.12>, <0.10, 1.34>, <-0.10, 1.34>, <-0.20, 1.12>, <-0.25, -1.02>
        rotate x * -90 scale <1, 1, 0.62> translate z * -0.02 }
      sphere { <0, -0.2, 3.2>, 3.86 }
      texture { Bakelite }
    }
    intersection { box { <-0.035, 0.30, -0.70>, <0.035, 1.24, -0.40> } sphere { <0, -0.2, 3.2>, 3.87 }
      texture { pigment { rgb <0.93, 0.89, 0.78> } finish { ambient 0 diffuse 0.85 specular 0.3 } } }
  }
#else
  union {
    cone { <0, 0, 0.02>, 0.84, <0, 0, -0.26>, 0.76 texture { Fluted } }
    cylinder { <0, 0, -0.25>, <0, 0, -0.32>, 0.74 texture { Bakelite } }
    torus { 0.70, 0.05 rotate x * 90 translate z * -0.32 texture { Bakelite } }
    // chrome collar nut
    cylinder { <0, 0, -0.30>, <0, 0, -0.46>, 0.30 texture { Chrome } }
    torus { 0.27, 0.03 rotate x * 90 translate z * -0.46 texture { Chrome } }
    // bat lever: a rounded tapered bar ending in a ball
    cone { <0, 0, -0.48>, 0.16, <0, 1.20, -0.62>, 0.075 texture { Chrome } }
    sphere { <0, 1.20, -0.62>, 0.17 texture { Chrome } }
    sphere { <0, 0, -0.48>, 0.17 texture { Chrome } }
    // short counterweight tail
    cone { <0, 0, -0.45>, 0.14, <0, -0.92, -0.40>, 0.10 texture { Chrome } }
    sphere { <0, -0.92, -0.40>, 0.12 texture { Chrome } }
  }
#end
