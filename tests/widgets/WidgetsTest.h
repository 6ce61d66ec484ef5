#pragma once

#include "platform/com/ComHost.h"
#include "platform/controlhost/cDrawnControl.h"
#include "platform/controlhost/cHeadlessSite.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/TempRegistry.h"
#include "widgets/krWidgets3.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// A control created by ProgID and held by a container without a window (fixed-cell fake text, hand-driven
// timers). The container clears the control's site before it goes, as every container does.
template <typename T> class Hosted {
public:
    Hosted(ComPtr<T> object, int32_t width, int32_t height, bool newControl = true)
        : m_object(std::move(object)), m_control(&m_object.template query<IDrawnControl>()->DrawnControl()) {
        m_control->SetSite(&Site);
        if (newControl) {
            m_control->InitProperties();
        }
        m_control->SetSize(width, height);
    }
    ~Hosted() { m_control->SetSite(nullptr); }
    Hosted(const Hosted&) = delete;
    Hosted& operator=(const Hosted&) = delete;

    T* operator->() const { return m_object.get(); }
    T& operator*() const { return *m_object; }
    const ComPtr<T>& Object() const { return m_object; }
    cDrawnControl& Control() const { return *m_control; }
    const RasterImage& Surface() const { return m_control->Surface(); }

    cHeadlessSite Site;

private:
    ComPtr<T> m_object;
    cDrawnControl* m_control;
};

// Every test registers the library in a private registry and creates its objects by ProgID, as a host does.
class WidgetsTest : public ::testing::Test {
public:
    static constexpr const char* libraryPath = KRWIDGETS3_PATH;

    void SetUp() override { ASSERT_EQ(ComHost::RegisterServer(libraryPath), S_OK); }

    static ComPtr<krWidgets3::_uPanel3> NewPanel() {
        return CreateObject<krWidgets3::_uPanel3>(krWidgets3::Panel3ProgId);
    }
    static ComPtr<krWidgets3::_uStatus> NewStatus() {
        return CreateObject<krWidgets3::_uStatus>(krWidgets3::StatusProgId);
    }
    static ComPtr<krWidgets3::_cGraRendSvc> NewService() {
        return CreateObject<krWidgets3::_cGraRendSvc>(krWidgets3::GraRendSvcProgId);
    }
    static std::unique_ptr<Hosted<krWidgets3::_uPanel3>> HostPanel(int32_t width, int32_t height) {
        return std::make_unique<Hosted<krWidgets3::_uPanel3>>(NewPanel(), width, height);
    }

protected:
    TempRegistry m_registry;
};

// Names of the events a test watches, in the order they came.
class EventLog {
public:
    void Add(const std::string& name) { m_names.push_back(name); }
    std::string Text() const {
        std::string text;
        for (const auto& name : m_names) {
            text += (text.empty() ? "" : " ") + name;
        }
        return text;
    }
    void Clear() { m_names.clear(); }

    std::vector<EventConnection> Connections;

private:
    std::vector<std::string> m_names;
};

// Logs a panel's pressing and mouse events under the given prefix.
inline void LogPanel(krWidgets3::_uPanel3& panel, EventLog& log, const std::string& prefix = "") {
    auto& events = panel.Events();
    auto add = [&log, prefix](const char* name) { return [&log, prefix, name] { log.Add(prefix + name); }; };
    auto addMouse = [&log, prefix](const char* name) {
        return [&log, prefix, name](int16_t&, int16_t&, float&, float&) { log.Add(prefix + name); };
    };
    log.Connections.push_back(events.Click.Connect(add("Click")));
    log.Connections.push_back(events.DblClick.Connect(add("DblClick")));
    log.Connections.push_back(events.PressedDown.Connect(add("PressedDown")));
    log.Connections.push_back(events.ReleasedUp.Connect(add("ReleasedUp")));
    log.Connections.push_back(events.MouseDown.Connect(addMouse("MouseDown")));
    log.Connections.push_back(events.MouseUp.Connect(addMouse("MouseUp")));
}
