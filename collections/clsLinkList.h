#pragma once

#include "collections/krCollections.h"
#include "platform/com/ComObject.h"

#include <cstdint>

namespace krCollections {

class clsLinkListNode;
struct clsLinkListLife;

class clsLinkList final : public ComObject<_clsLinkList> {
public:
    clsLinkList();
    ~clsLinkList() override;

    // Counted without atomics, as its nodes are (see clsLinkListNode).
    uint32_t AddRef() override { return ++m_uses; }
    uint32_t Release() override {
        const uint32_t left = --m_uses;
        if (left == 0) {
            delete this;
        }
        return left;
    }

    void Add(const Variant& vData) override;
    ComPtr<_clsLinkListNode> StartNode() override { return m_start; }
    ComPtr<_clsLinkListNode> EndNode() override { return m_end; }
    void WalkList(enLLWalkDirection Direction, int16_t iUserData) override;
    ComPtr<_clsLinkListNode> Item(int16_t iPos) override;
    __clsLinkList& Events() override { return m_events; }

    // Used by the nodes. Either neighbour may be none for the list's end; the caller holds both.
    void InsertBetween(const Variant& vData, _clsLinkListNode* previous, _clsLinkListNode* next);
    void UnlinkNode(clsLinkListNode& node);

private:
    ComPtr<_clsLinkListNode> m_start;
    ComPtr<_clsLinkListNode> m_end;
    // Only chooses the nearer end in Item.
    int32_t m_count = 0;
    uint32_t m_uses = 0;
    __clsLinkList m_events;
    // Does not own the list: it only tells the nodes whether the list is still there.
    clsLinkListLife* m_life;
};

} // namespace krCollections
