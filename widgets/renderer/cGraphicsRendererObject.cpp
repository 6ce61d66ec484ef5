/*
 * Presents a renderer to hosts as an interface object, forwarding each call to it and passing its
 * FactorsChanged event on to the object's own events. For is the way in: it finds a renderer's
 * existing object in a per-thread map or makes one, while RendererOf goes back from object to
 * renderer. The constructor enters the object in the map and the destructor removes it, so both
 * must run on the renderer's thread.
 */
#include "widgets/renderer/cGraphicsRendererObject.h"

#include "platform/com/ComError.h"
#include "widgets/renderer/cGraphicsRenderer.h"

#include <map>

namespace krWidgets3 {

namespace {

// Renderers belong to their thread, and so do their objects.
thread_local std::map<const cGraphicsRenderer*, cGraphicsRendererObject*> tObjects;

} // namespace

// Needs a renderer; For filters out null before it gets here. The parameter is empty after the
// move, so the body works with m_renderer.
cGraphicsRendererObject::cGraphicsRendererObject(std::shared_ptr<cGraphicsRenderer> renderer)
    : m_renderer(std::move(renderer)) {
    // The map holds a plain pointer and does not keep the object alive.
    tObjects[m_renderer.get()] = this;
    // The renderer raises guarded already; the hosts' handlers are guarded here again.
    m_factorsChanged = m_renderer->FactorsChanged.Connect([this] { m_events.FactorsChanged.RaiseGuarded(); });
}

// Without this removal For would hand out a destroyed object. The member still holds the renderer
// while the body runs, so the key is valid, and no new renderer can have taken the same address
// before the entry is gone.
cGraphicsRendererObject::~cGraphicsRendererObject() {
    tObjects.erase(m_renderer.get());
}

// Looks the renderer up by address, so two requests for one renderer give the same object as long
// as the first is still alive; after that a new object is made.
ComPtr<_cGraphicsRenderer> cGraphicsRendererObject::For(const std::shared_ptr<cGraphicsRenderer>& renderer) {
    if (!renderer) {
        return {};
    }
    if (const auto found = tObjects.find(renderer.get()); found != tObjects.end()) {
        return ComPtr<_cGraphicsRenderer>(found->second);
    }
    // The constructor adds the new object to the map, so no entry is made here.
    return ComPtr<_cGraphicsRenderer>(MakeObject<cGraphicsRendererObject>(renderer));
}

// The cast tells this library's objects from other implementations of the same interface. The
// caller gets shared ownership of the renderer, which then may outlive the object; source is
// passed on into the error.
std::shared_ptr<cGraphicsRenderer>
cGraphicsRendererObject::RendererOf(const ComPtr<_cGraphicsRenderer>& object, const char* source) {
    if (!object) {
        return {};
    }
    auto* ours = dynamic_cast<cGraphicsRendererObject*>(object.get());
    if (!ours) {
        throw ComError::Standard(ceTypeMismatch, source);
    }
    return ours->m_renderer;
}

void cGraphicsRendererObject::DrawLargeOuterBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) {
    m_renderer->DrawLargeOuterBox(hdc, rct, FillColour);
}
void cGraphicsRendererObject::DrawLargeInnerBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) {
    m_renderer->DrawLargeInnerBox(hdc, rct, FillColour);
}
void cGraphicsRendererObject::DrawCurvedOuterBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) {
    m_renderer->DrawCurvedOuterBox(hdc, rct, FillColour);
}
void cGraphicsRendererObject::DrawSmallInnerBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) {
    m_renderer->DrawSmallInnerBox(hdc, rct, FillColour);
}
void cGraphicsRendererObject::DrawOuterBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) {
    m_renderer->DrawOuterBox(hdc, rct, FillColour);
}
void cGraphicsRendererObject::DrawInnerBox(RasterImage& hdc, const tyRECT& rct, int32_t FillColour) {
    m_renderer->DrawInnerBox(hdc, rct, FillColour);
}
enGraRenBoxType cGraphicsRendererObject::BoxType() {
    return m_renderer->BoxType();
}
// Only later DrawOuterBox and DrawInnerBox calls are affected; no event is raised.
void cGraphicsRendererObject::LetBoxType(enGraRenBoxType value) {
    m_renderer->BoxType(value);
}
void cGraphicsRendererObject::DrawTabBox(RasterImage& hdc, const tyRECT& rct) {
    m_renderer->DrawTabBox(hdc, rct);
}
int32_t cGraphicsRendererObject::MainColour() {
    return m_renderer->MainColour();
}
int32_t cGraphicsRendererObject::InnerColour() {
    return m_renderer->InnerColour();
}
int32_t cGraphicsRendererObject::LightColour() {
    return m_renderer->LightColour();
}
void cGraphicsRendererObject::SetCustomFactors(float RedFactor, float GreenFactor, float BlueFactor) {
    m_renderer->SetCustomFactors(RedFactor, GreenFactor, BlueFactor);
}
void cGraphicsRendererObject::SetToColour(int32_t Colour) {
    m_renderer->SetToColour(Colour);
}
float cGraphicsRendererObject::RedCustomFactor() {
    return m_renderer->RedCustomFactor();
}
// The host's variable is passed through by reference, so it holds the clamped value afterwards:
// 2.5 comes back as 2.0. The green and blue setters do the same.
void cGraphicsRendererObject::LetRedCustomFactor(float& value) {
    m_renderer->RedCustomFactor(value);
}
float cGraphicsRendererObject::GreenCustomFactor() {
    return m_renderer->GreenCustomFactor();
}
void cGraphicsRendererObject::LetGreenCustomFactor(float& value) {
    m_renderer->GreenCustomFactor(value);
}
float cGraphicsRendererObject::BlueCustomFactor() {
    return m_renderer->BlueCustomFactor();
}
void cGraphicsRendererObject::LetBlueCustomFactor(float& value) {
    m_renderer->BlueCustomFactor(value);
}
void cGraphicsRendererObject::UsePresetFactors(int32_t ColourPreset) {
    m_renderer->UsePresetFactors(ColourPreset);
}
enGraCtlPresetCols cGraphicsRendererObject::ColourSet() {
    return m_renderer->ColourSet();
}
void cGraphicsRendererObject::ProcessPicture(const RasterImage* SourceDC, RasterImage* DestDC, int32_t Width,
                                             int32_t Height) {
    m_renderer->ProcessPicture(SourceDC, DestDC, Width, Height);
}
bool cGraphicsRendererObject::RaiseEvents() {
    return m_renderer->RaiseEvents();
}
// Hosts' events are fed only by the renderer's event, so false silences them too, for everyone who
// shares this renderer.
void cGraphicsRendererObject::LetRaiseEvents(bool value) {
    m_renderer->RaiseEvents(value);
}
// Goes through For so that hosts get the same object here as from the service; empty when the
// thread has no shared renderer.
ComPtr<_cGraphicsRenderer> cGraphicsRendererObject::DefaultGraphicsRenderer() {
    return For(m_renderer->DefaultGraphicsRenderer());
}
bool cGraphicsRendererObject::IsGlobalRenderer() {
    return m_renderer->IsGlobalRenderer();
}
int32_t cGraphicsRendererObject::TextColour() {
    return m_renderer->TextColour();
}
void cGraphicsRendererObject::LetTextColour(int32_t value) {
    m_renderer->TextColour(value);
}
int32_t cGraphicsRendererObject::InnerTextColour() {
    return m_renderer->InnerTextColour();
}
void cGraphicsRendererObject::LetInnerTextColour(int32_t value) {
    m_renderer->InnerTextColour(value);
}

} // namespace krWidgets3
