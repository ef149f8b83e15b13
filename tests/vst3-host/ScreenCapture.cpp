// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#include "ScreenCapture.h"

#if defined(_WIN32)
 #include <windows.h>
#endif

namespace tavo::host
{

// Copies the screen area into a bitmap first, then reads that bitmap into pixels. A failure before
// the read leaves pixels as it was, a failed read leaves it resized, so only the return value
// tells whether it holds an image.
bool captureScreen (int x, int y, int width, int height, std::vector<std::uint32_t>& pixels)
{
#if defined(_WIN32)
    if (width <= 0 || height <= 0)
        return false;

    HDC screen = GetDC (nullptr);
    if (screen == nullptr)
        return false;
    HDC memory = CreateCompatibleDC (screen);
    HBITMAP bitmap = CreateCompatibleBitmap (screen, width, height);
    bool ok = memory != nullptr && bitmap != nullptr;
    if (ok)
    {
        const auto previous = SelectObject (memory, bitmap);
        ok = BitBlt (memory, 0, 0, width, height, screen, x, y, SRCCOPY) != 0;
        // GetDIBits requires a bitmap that is not selected into any device context, and
        // DeleteObject fails on a selected one.
        SelectObject (memory, previous);
    }
    if (ok)
    {
        BITMAPINFO info {};
        info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height; // top row first
        info.bmiHeader.biPlanes = 1;
        // At 32 bits a row needs no padding, so width * height values hold the image exactly.
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        pixels.assign ((size_t) width * (size_t) height, 0u);
        // GetDIBits returns the number of rows copied; fewer than height counts as failure.
        ok = GetDIBits (memory, bitmap, 0, (UINT) height, pixels.data(), &info, DIB_RGB_COLORS) == height;
        for (auto& p : pixels)
            p |= 0xff000000u; // GDI leaves the alpha byte undefined
    }
    if (bitmap != nullptr)
        DeleteObject (bitmap);
    if (memory != nullptr)
        DeleteDC (memory);
    ReleaseDC (nullptr, screen);
    return ok;
#else
    (void) x;
    (void) y;
    (void) width;
    (void) height;
    (void) pixels;
    return false;
#endif
}

void paintWindowTreeNow (void* nativeWindow)
{
#if defined(_WIN32)
    // With neither rectangle nor region the whole window is invalidated; RDW_UPDATENOW has the
    // painting done before the call returns.
    RedrawWindow (static_cast<HWND> (nativeWindow), nullptr, nullptr,
                  RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
#else
    (void) nativeWindow;
#endif
}


float windowDpiScale ([[maybe_unused]] void* nativeWindow)
{
#if defined(_WIN32)
    // Looked up at run time: Windows before 10 has no per-window DPI.
    using GetDpiForWindow = UINT (WINAPI*) (HWND);
    // A missing function or a DPI of 0 falls through to 1; 144 dpi gives 1.5.
    if (auto* user32 = GetModuleHandleW (L"user32.dll"))
        if (auto* getDpi = reinterpret_cast<GetDpiForWindow> (reinterpret_cast<void*> (GetProcAddress (user32, "GetDpiForWindow"))))
            if (const auto dpi = getDpi (static_cast<HWND> (nativeWindow)); dpi > 0)
                return (float) dpi / 96.0f;
#endif
    return 1.0f;
}
} // namespace tavo::host
