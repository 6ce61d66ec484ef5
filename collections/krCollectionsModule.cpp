// The library's module: its creatable classes and the four exported entry points.
#include "ComModule.h"
#include "ComObject.h"
#include "ComRegistration.h"
#include "clsLinkList.h"
#include "clsQueue.h"
#include "clsStack.h"

namespace {

using namespace krCollections;

template <typename T> ComModule::Class creatable(const char* name) {
    return {name, [] { return ComPtr<IUnknown>(MakeObject<T>()); }};
}

// Nodes are made only inside the library, so clsLinkListNode is not here.
const ComModule& module() {
    static const ComModule instance(LibraryName, {
                                                     creatable<clsLinkList>("clsLinkList"),
                                                     creatable<clsStack>("clsStack"),
                                                     creatable<clsQueue>("clsQueue"),
                                                 });
    return instance;
}

} // namespace

COM_EXPORT HRESULT DllRegisterServer() {
    return module().RegisterServer();
}
COM_EXPORT HRESULT DllUnregisterServer() {
    return module().UnregisterServer();
}
COM_EXPORT HRESULT DllGetClassObject(const char* progId, const char* iid, void** out) {
    return module().GetClassObject(progId, iid, out);
}
COM_EXPORT HRESULT DllCanUnloadNow() {
    return module().CanUnloadNow();
}
