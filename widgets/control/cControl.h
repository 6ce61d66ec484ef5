#pragma once

#include "platform/com/ComObject.h"
#include "platform/controlhost/IDrawnControl.h"
#include "platform/controlhost/cAmbientProperties.h"
#include "platform/controlhost/cControlSite.h"
#include "platform/controlhost/cDrawnControl.h"
#include "platform/utility/AnsiText.h"
#include "platform/utility/Twips.h"
#include "platform/utility/cGeneralUtility.h"
#include "widgets/control/cPropertyTable.h"

#include <string>
#include <utility>

namespace krWidgets3 {

// Asked only inside member functions, once the control's class is complete.
template <typename T>
concept HasPropertyTable = requires {
    T::Properties();
};

// What every control of the library is built on: the drawn control and its object in one, offering the
// control's public interface and IDrawnControl. Self is the control's class; its property table,
// Self::Properties() where it has one, drives persistence and access by name.
template <typename Self, typename Interface>
class cControl : public ComObject<Interface, IDrawnControl>, public cDrawnControl {
public:
    explicit cControl(std::string typeName) : cDrawnControl(std::move(typeName)) {}

    cDrawnControl& DrawnControl() override { return *this; }

    void InitProperties() override {
        if constexpr (HasPropertyTable<Self>) {
            Self::Properties().Init(self());
        }
    }
    void ReadProperties(const cPropertyBag& bag) override {
        if constexpr (HasPropertyTable<Self>) {
            Self::Properties().Read(self(), bag);
        }
    }
    void WriteProperties(cPropertyBag& bag) override {
        if constexpr (HasPropertyTable<Self>) {
            Self::Properties().Write(self(), bag);
        }
    }
    bool GetPropertyByName(const std::string& name, PropertyValue& value) override {
        if constexpr (HasPropertyTable<Self>) {
            return Self::Properties().Get(self(), name, value);
        }
        return false;
    }
    bool SetPropertyByName(const std::string& name, const PropertyValue& value) override {
        if constexpr (HasPropertyTable<Self>) {
            return Self::Properties().Set(self(), name, value);
        }
        return false;
    }

protected:
    // Held by an operation that raises events: a handler may drop the host's last reference meanwhile.
    ComPtr<Interface> KeepAlive() { return ComPtr<Interface>(this); }

    // What a let does once the value is stored, in this order: repaint, tell the container.
    enum class OnSet { Repaint, Notify, RepaintNotify, NotifyRepaint };

    // The trivial let: store the value, then repaint and notify the container under name as given.
    template <typename T, typename V> void let(T& field, V&& value, OnSet then, const char* name = nullptr) {
        field = std::forward<V>(value);
        switch (then) {
        case OnSet::Repaint:
            Repaint();
            break;
        case OnSet::Notify:
            PropertyChanged(name);
            break;
        case OnSet::RepaintNotify:
            Repaint();
            PropertyChanged(name);
            break;
        case OnSet::NotifyRepaint:
            PropertyChanged(name);
            Repaint();
            break;
        }
    }

    // Draws the control anew and shows it. Here it does nothing: a control whose lets repaint (OnSet::Repaint
    // and the like) must override it.
    virtual void Repaint() {}

    // An OLE colour as it is drawn: system colours translated.
    static int32_t DrawnColour(int32_t colour) { return GeneralUtility.TranslateColour(colour); }

    // The font with the face Arial at the size and weight given; the rest (character set, styles) kept.
    static TextFont Arial(TextFont font, double size, bool bold) {
        font.Name = "Arial";
        font.Size = size;
        font.SetBold(bold);
        return font;
    }

    // Pixels in the container's units: twips where its ambient scale units are "twip" (any case).
    double ContainerUnits(double pixels) const {
        const bool twips = Site() && AnsiText::equalNoCase(Site()->Ambient().ScaleUnits, "twip");
        return twips ? pixels * kTwipsPerPixel : pixels;
    }

private:
    Self& self() { return static_cast<Self&>(*this); }
};

} // namespace krWidgets3
