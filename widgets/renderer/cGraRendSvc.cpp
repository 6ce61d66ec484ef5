/*
 * Ties one use of the thread's shared renderer to the service's lifetime, so a service must be
 * destroyed on the thread that created it.
 */
#include "widgets/renderer/cGraRendSvc.h"

#include "widgets/renderer/cGraphicsRenderer.h"
#include "widgets/renderer/modGraphicsRenderer.h"

cGraRendSvc::cGraRendSvc() {
    AcquireGlobalRenderer();
}

cGraRendSvc::~cGraRendSvc() {
    ReleaseGlobalRenderer();
}

std::shared_ptr<cGraphicsRenderer> cGraRendSvc::DefaultGraphicsRenderer() const {
    return CurrentGlobalRenderer();
}

std::shared_ptr<cGraphicsRenderer> cGraRendSvc::NewGraphicsRenderer() const {
    return cGraphicsRenderer::Create();
}
