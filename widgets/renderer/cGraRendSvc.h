#pragma once

#include <memory>

class cGraphicsRenderer;

// Hands hosts the thread's shared renderer, and private renderers for controls that are to look different.
// While a service exists its thread keeps a shared renderer (the service holds one use of it).
class cGraRendSvc {
public:
    cGraRendSvc();
    ~cGraRendSvc();
    cGraRendSvc(const cGraRendSvc&) = delete;
    cGraRendSvc& operator=(const cGraRendSvc&) = delete;

    std::shared_ptr<cGraphicsRenderer> DefaultGraphicsRenderer() const;
    // A new renderer on every call, with the initial colours; the service keeps no reference to it.
    std::shared_ptr<cGraphicsRenderer> NewGraphicsRenderer() const;
};
