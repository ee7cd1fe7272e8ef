#pragma once

// The version and build shown in the editor header and the about dialog; the update check compares
// the published build with buildNumber.
inline constexpr const char* versionText = "1.0.0";
inline constexpr int buildNumber = 162;
