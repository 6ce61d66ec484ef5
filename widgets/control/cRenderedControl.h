#pragma once

#include "platform/controlhost/ControlEvent.h"
#include "platform/controlhost/cStdFont.h"
#include "widgets/control/cControl.h"
#include "widgets/localisation/LocalisationFN.h"
#include "widgets/renderer/cGraphicsRenderer.h"
#include "widgets/renderer/cGraphicsRendererObject.h"
#include "widgets/renderer/modGraphicsRenderer.h"

#include <memory>
#include <string>

namespace krWidgets3 {

// A control drawn with the renderer: it acquires its thread's shared renderer when it is made (without a
// repaint), follows the renderer's FactorsChanged, hands its renderer to hosts as an object and takes one
// from them, and gives its use of the shared renderer back when it ends, whichever renderer it used last.
template <typename Self, typename Interface> class cRenderedControl : public cControl<Self, Interface> {
public:
    explicit cRenderedControl(std::string typeName) : cControl<Self, Interface>(std::move(typeName)) {
        InitLocalisation(true);
        connect(AcquireGlobalRenderer());
    }
    ~cRenderedControl() override {
        m_factorsChanged.Disconnect();
        m_renderer.reset();
        ReleaseGlobalRenderer();
    }

    ComPtr<_cGraphicsRenderer> GraphicsRenderer() override {
        return cGraphicsRendererObject::For(m_renderer);
    }
    // A renderer object of another library is refused with ceTypeMismatch; none is ignored.
    void SetGraphicsRenderer(const ComPtr<_cGraphicsRenderer>& renderer) override {
        const auto keep = this->KeepAlive();
        const std::string source = this->TypeName() + ".GraphicsRenderer";
        SetRenderer(cGraphicsRendererObject::RendererOf(renderer, source.c_str()));
    }

    // Inside the library: the renderer itself, and setting one without an object (none is ignored).
    const std::shared_ptr<cGraphicsRenderer>& Renderer() const { return m_renderer; }
    void SetRenderer(const std::shared_ptr<cGraphicsRenderer>& renderer) {
        if (!renderer) {
            return;
        }
        connect(renderer);
        RendererChanged();
    }

protected:
    // A control's Font set by the host: the object itself is kept (nothing is ignored) and takes the thread's
    // character set; then the control repaints and tells the container.
    void SetFontOf(ComPtr<_StdFont>& field, const ComPtr<_StdFont>& font) {
        if (!font) {
            return;
        }
        field = font;
        field->SetCharset(LocalisationFN::state().LocaleCharset);
        this->UpdateDisplay();
        this->PropertyChanged("Font");
    }

    // The renderer's colours or templates changed.
    virtual void FactorsChanged() { this->UpdateDisplay(); }
    // Another renderer was set: by default it is taken as a change of factors.
    virtual void RendererChanged() { FactorsChanged(); }
    void Repaint() override { this->UpdateDisplay(); }

private:
    void connect(const std::shared_ptr<cGraphicsRenderer>& renderer) {
        m_renderer = renderer;
        m_factorsChanged = m_renderer->FactorsChanged.Connect([this] { FactorsChanged(); });
    }

    std::shared_ptr<cGraphicsRenderer> m_renderer;
    ControlEventConnection m_factorsChanged;
};

} // namespace krWidgets3
