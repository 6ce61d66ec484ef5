/*
 * Exposes the renderer service as a creatable object. The service is held by value, so its acquire
 * and release follow the object's lifetime.
 */
#pragma once

#include "ComObject.h"
#include "_cGraphicsRenderer.h"
#include "cGraRendSvc.h"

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
