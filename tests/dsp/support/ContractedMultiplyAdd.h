// SPDX-FileCopyrightText: 2026 Tavo Audio
// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tavo::test
{
// a * b + c compiled with contraction on (see ContractedMultiplyAdd.cpp).
float contractedMultiplyAdd (float a, float b, float c) noexcept;
double contractedMultiplyAdd (double a, double b, double c) noexcept;
} // namespace tavo::test
