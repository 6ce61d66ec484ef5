// The library's module: its creatable classes and the four exported entry points.
#include "collections/clsLinkList.h"
#include "collections/clsQueue.h"
#include "collections/clsStack.h"
#include "platform/com/ComModule.h"
#include "platform/com/ComObject.h"
#include "platform/com/ComRegistration.h"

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

COM_MODULE_ENTRY_POINTS(module)
