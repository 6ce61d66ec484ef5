#pragma once

#include "widgets/control/cControl.h"
#include "widgets/daterange/cDateRangeModel.h"
#include "widgets/interfaces/_uDateRange.h"

#include <memory>

namespace krWidgets3 {

class cDateRangeView;

// The date-range picker ("krWidgets3.uDateRange"). Its state lives in a model without widgets; in a window
// (a container with a host widget) a view of real widgets shows it and feeds it the user's input.
class uDateRange final : public cControl<uDateRange, _uDateRange> {
public:
    uDateRange();
    ~uDateRange() override;

    bool CheckDates(bool SilentMode, bool TestStart, bool TestEnd) override;
    tyDateTime GetEarliestDate() override { return m_model.GetEarliestDate(); }
    void SetEarliestDate(const tyDateTime& sdNewValue) override;
    tyDateTime GetLatestDate() override { return m_model.GetLatestDate(); }
    void SetLatestDate(const tyDateTime& sdNewValue) override;
    tyDateTime GetStartDate() override;
    void SetStartDate(tyDateTime& sdNewValue) override;
    tyDateTime GetEndDate() override;
    void SetEndDate(tyDateTime& sdNewValue) override;
    bool Enabled() override { return m_model.Enabled(); }
    void LetEnabled(bool value) override;
    int32_t BackColour() override { return m_model.BackColour(); }
    void LetBackColour(int32_t colour) override;
    int32_t ForeColour() override { return m_model.ForeColour(); }
    void LetForeColour(int32_t colour) override;
    ComPtr<_StdFont> FrameFont() override { return m_model.FrameFont(); }
    void SetFrameFont(const ComPtr<_StdFont>& font) override;
    std::string Caption() override { return m_model.Caption(); }
    void LetCaption(const std::string& caption) override;
    __uDateRange& Events() override { return m_events; }

    // Inside the library: the model, and the view while there is one.
    cDateRangeModel& Model() { return m_model; }
    cDateRangeView* View() { return m_view.get(); }

    void InitProperties() override;
    void ReadProperties(const cPropertyBag& bag) override;
    void WriteProperties(cPropertyBag& bag) override;
    // By name through the model's table, as the control's own properties.
    bool GetPropertyByName(const std::string& name, PropertyValue& value) override;
    bool SetPropertyByName(const std::string& name, const PropertyValue& value) override;
    void Resize() override;
    // The container disabled or enabled the picker.
    void EnabledChanged() override;

protected:
    void SiteChanged() override;

private:
    void raise(int event);

    cDateRangeModel m_model;
    __uDateRange m_events;
    std::unique_ptr<cDateRangeView> m_view;
};

} // namespace krWidgets3
