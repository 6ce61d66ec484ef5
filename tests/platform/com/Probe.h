#pragma once

#include "platform/com/ComObject.h"

#include <memory>

// A host-side object whose end the test can watch.
class IProbe : public IUnknown {
public:
    static constexpr const char* IID = "tests.IProbe";
    virtual int Value() = 0;

protected:
    ~IProbe() = default;
};

class Probe : public ComObject<IProbe> {
public:
    explicit Probe(int value = 0, std::shared_ptr<bool> ended = std::make_shared<bool>(false))
        : m_value(value), m_ended(std::move(ended)) {}
    ~Probe() override { *m_ended = true; }

    int Value() override { return m_value; }
    // Stays readable after the probe has ended.
    std::shared_ptr<bool> Ended() const { return m_ended; }

private:
    int m_value;
    std::shared_ptr<bool> m_ended;
};
