#include "cGraRendSvc.h"

#include "cGraphicsRenderer.h"
#include "modGraphicsRenderer.h"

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
