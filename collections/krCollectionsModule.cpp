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

COM_MODULE_ENTRY_POINTS(module)
