/*
 * Wraps the inner service's renderers through For, so repeated requests for the shared renderer
 * return the same object while it lives.
 */
#include "widgets/renderer/cGraRendSvcObject.h"

#include "widgets/renderer/cGraphicsRendererObject.h"

namespace krWidgets3 {

ComPtr<_cGraphicsRenderer> cGraRendSvcObject::DefaultGraphicsRenderer() {
    return cGraphicsRendererObject::For(m_service.DefaultGraphicsRenderer());
}

ComPtr<_cGraphicsRenderer> cGraRendSvcObject::NewGraphicsRenderer() {
    return cGraphicsRendererObject::For(m_service.NewGraphicsRenderer());
}

} // namespace krWidgets3
