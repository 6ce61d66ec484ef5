#pragma once

#include "platform/com/Event.h"
#include "platform/com/IUnknown.h"
#include "platform/com/Variant.h"

// The interface of the test server library's one class, "comTestServer.cEcho".
class _cEcho : public IUnknown {
public:
    static constexpr const char* IID = "comTestServer._cEcho";

    virtual Variant Echo(const Variant& value) = 0;
    // Throws ComError(number, "cEcho.Fail", "Failed on request").
    virtual void Fail(int32_t number) = 0;
    virtual Event<int32_t&, bool&>& Changed() = 0;
    // Raises Changed(value, cancel) and returns what the handlers left in value, or -1 when they cancelled.
    virtual int32_t RaiseChanged(int32_t value, bool guarded) = 0;

protected:
    ~_cEcho() = default;
};
