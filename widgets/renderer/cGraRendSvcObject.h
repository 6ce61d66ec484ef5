/*
 * Exposes the renderer service to hosts; its member service holds one use of the thread's shared
 * renderer for as long as the object exists.
 */
#pragma once

#include "platform/com/ComObject.h"
#include "widgets/interfaces/_cGraphicsRenderer.h"
#include "widgets/renderer/cGraRendSvc.h"

namespace krWidgets3 {

// The creatable renderer service ("krWidgets3.cGraRendSvc").
class cGraRendSvcObject : public ComObject<_cGraRendSvc> {
public:
    ComPtr<_cGraphicsRenderer> DefaultGraphicsRenderer() override;
    ComPtr<_cGraphicsRenderer> NewGraphicsRenderer() override;

private:
    cGraRendSvc m_service;
};

} // namespace krWidgets3
