#pragma once

// The icon of the buttons that look for images on the chosen share or drive.
inline constexpr int kScanIconExtent = 24;
