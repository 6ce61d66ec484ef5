// A small object library for testing the object model across a real dlopen boundary.
#include "platform/com/ComError.h"
#include "platform/com/ComModule.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComRegistration.h"
#include "tests/platform/com/TestServer.h"

namespace {

// Lives in the library, so calls through the interface run library code and its errors start
// there.
class cEcho : public ComObject<_cEcho> {
public:
    Variant Echo(const Variant& value) override { return value; }
    void Fail(int32_t number) override { throw ComError(number, "cEcho.Fail", "Failed on request"); }
    Event<int32_t&, bool&>& Changed() override { return m_changed; }
    // Handlers receive references to the local value and cancel, so their changes are seen here
    // after the raise. Cancelling wins over a changed value.
    int32_t RaiseChanged(int32_t value, bool guarded) override {
        bool cancel = false;
        if (guarded) {
            m_changed.RaiseGuarded(value, cancel);
        } else {
            m_changed.Raise(value, cancel);
        }
        return cancel ? -1 : value;
    }

private:
    Event<int32_t&, bool&> m_changed;
};

const ComModule& module() {
    // Built at the first call and kept from then on, so the entry points share one class table.
    // The table pairs a class name with the function that creates its object.
    static const ComModule instance("comTestServer",
                                    {{"cEcho", [] { return ComPtr<IUnknown>(MakeObject<cEcho>()); }}});
    return instance;
}

} // namespace

COM_MODULE_ENTRY_POINTS(module)
