#pragma once

#include "platform/com/IUnknown.h"

// Handed out by a library's DllGetClassObject; makes new objects of one class.
class IClassFactory : public IUnknown {
public:
    static constexpr const char* IID = "IClassFactory";

    virtual HRESULT CreateInstance(const char* iid, void** out) = 0;

protected:
    ~IClassFactory() = default;
};
