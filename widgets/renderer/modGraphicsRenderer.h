#pragma once

#include "widgets/renderer/cGraphicsRenderer.h"

#include <cstdint>
#include <memory>

class RasterImage;
class frmGraphicsHolder;

// Tints one colour: each channel times its factor, rounded to the nearest integer (halves to even), capped
// at 255.
int32_t AdjustColour(int32_t colour, const tyColourFactors& factors);

// Tints the source's Width x Height pixels from (0, 0) and puts them into the destination at (0, 0). Pixels
// beyond the source read as black. Nothing happens without both pictures.
void RecolourPicture(const RasterImage* SourceDC, RasterImage* DestDC, int32_t Width, int32_t Height,
                     const tyColourFactors& factors);

// Derives the renderer's three flat colours, then recolours the holder's four tinted sheets. Nothing at all
// without a holder.
void RecolourHolderPictures(frmGraphicsHolder* holder, cGraphicsRenderer& renderer);

// The calling thread's shared renderer, made on first need; each call adds one use.
std::shared_ptr<cGraphicsRenderer> AcquireGlobalRenderer();
// Gives back one use; the thread lets go of its shared renderer when the last use is given back. Nothing
// happens when the thread has none.
void ReleaseGlobalRenderer();
// The thread's shared renderer, or none; counts nothing.
std::shared_ptr<cGraphicsRenderer> CurrentGlobalRenderer();
// The thread's count of uses not yet given back.
int32_t GlobalRendererUseCount();
