// The version strings that the detail information file reports, fixed at build time.
#pragma once

inline constexpr const char* kProductVersion = "1, 9, 4, 0";
// Follows "COPYRIGHT" in the detail file with nothing between them, hence the leading space.
inline constexpr const char* kLegalCopyright = " (C) 2026 The Ortax developers";
