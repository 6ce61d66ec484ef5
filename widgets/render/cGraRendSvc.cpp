/*
 * Each service instance acquires the shared global renderer for its own lifetime and hands out
 * either that renderer or a newly created one.
 */
#include "widgets/render/cGraRendSvc.h"

#include "widgets/render/cGraphicsRenderer.h"
#include "widgets/render/modGraphicsRenderer.h"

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
