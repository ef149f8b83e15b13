// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the screen shows in a rectangle (screen pixels), as 0xAARRGGBB values row by row:
// the plug-in's editor is a window of its own inside the host's, which a component snapshot
// cannot see. Windows only (GDI); false elsewhere or when the screen cannot be read.

#include <cstdint>
#include <vector>

namespace tavo::host
{
bool captureScreen (int x, int y, int width, int height, std::vector<std::uint32_t>& pixels);

// Has a native window and every window inside it paint themselves now, as the system asks
// when a window is uncovered. JUCE's windows on Windows paint what they mark as changed on
// the display's vertical blank (IDXGIOutput::WaitForVBlank), which Wine 8 does not provide
// (a stub that fails), so under Wine they repaint only when the system asks them to.
void paintWindowTreeNow (void* nativeWindow);

// The scale of the display a native window is on, as a DPI-aware host reads it (the window's
// DPI / 96: 2 at 192 dpi, Windows at 200 %); 1 elsewhere or when the system cannot say.
float windowDpiScale (void* nativeWindow);
}
