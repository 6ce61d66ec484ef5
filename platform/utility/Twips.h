#pragma once

// The design measures windows and controls in twips; the screen here has 96 pixels to the inch.
inline constexpr double kTwipsPerPixel = 15.0;
