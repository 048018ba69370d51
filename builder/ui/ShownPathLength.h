#pragma once

// Longest path a file list or selector shows in full.
inline constexpr int ShownPathLength = 70;
