#pragma once

#include <vector>

class RasterImage;
class cDrawnControl;
class cVisualStyle;

// What a container offers the button-like controls it holds, beside its cControlSite (which hands it out
// through ButtonSite): the parent form, the focus on it, the push-button look, the parent's background and
// the mouse capture. A container without it gives a button its parent's controls as the form and nothing
// else.
class cButtonSite {
public:
    // Every control of the parent form, in every frame of it, this one included.
    virtual std::vector<cDrawnControl*> FormControls() = 0;
    // Whether the parent form's active control is button-like (a push button or a button-like control).
    virtual bool ActiveControlIsButton() = 0;
    // The container's push-button look; none when it offers no visual style.
    virtual cVisualStyle* VisualStyle() = 0;
    // The parent form's own background (without its other controls) under the control, from the control's
    // top-left corner at its size; false when the container cannot give it.
    virtual bool ParentBackground(cDrawnControl& control, RasterImage& out) = 0;
    // The control gives up the mouse capture of the current press: while the button stays down the container
    // reports the pointer leaving the control and drops a release outside it.
    virtual void ReleaseCapture() = 0;

protected:
    ~cButtonSite() = default;
};
