// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
// Amber jewel pilot lamp in a chrome bezel, lit. 1 unit = 40.5 pixels of the 81 x 81 image.
#include "common.inc"
// panel washer
cylinder { <0, 0, 0>, <0, 0, -0.05>, 0.80 texture { DarkSatinMetal } }
torus { 0.77, 0.04 rotate x * 90 translate z * -0.05 texture { DarkSatinMetal } }
// chrome bezel with a knurled-looking rim
difference {
  cylinder { <0, 0, -0.04>, <0, 0, -0.26>, 0.72 }
  cylinder { <0, 0, 0>, <0, 0, -0.5>, 0.56 }
  texture { Chrome normal { radial 0.25 frequency 48 rotate x * 90 } }
}
torus { 0.64, 0.085 rotate x * 90 translate z * -0.26 texture { Chrome } }
// jewel: a faceted amber dome glowing from inside
intersection {
  sphere { <0, 0, 0.35>, 0.90 }
  cylinder { <0, 0, 0>, <0, 0, -1>, 0.575 }
  texture {
    pigment { spherical color_map {
      [0.00 rgb <0.95, 0.28, 0.02>]
      [0.45 rgb <1.00, 0.50, 0.08>]
      [0.80 rgb <1.00, 0.82, 0.40>]
      [1.00 rgb <1.00, 0.97, 0.80>] } scale 0.62 }
    normal { facets size 0.07 }
    finish { emission 1.15 diffuse 0.2 specular 1.0 roughness 0.002 reflection { 0.08 } }
  }
  interior { ior 1.5 }
}
