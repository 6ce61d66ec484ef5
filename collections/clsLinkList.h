#pragma once

#include "ComObject.h"
#include "krCollections.h"

#include <memory>

namespace krCollections {

class clsLinkListNode;

class clsLinkList : public ComObject<_clsLinkList> {
public:
    clsLinkList();
    ~clsLinkList() override;

    void Add(const Variant& vData) override;
    ComPtr<_clsLinkListNode> StartNode() override { return m_start; }
    ComPtr<_clsLinkListNode> EndNode() override { return m_end; }
    void WalkList(enLLWalkDirection Direction, int16_t iUserData) override;
    ComPtr<_clsLinkListNode> Item(int16_t iPos) override;
    __clsLinkList& Events() override { return m_events; }

    // Used by the nodes. Either neighbour may be none for the list's end.
    void InsertBetween(const Variant& vData, ComPtr<_clsLinkListNode> previous,
                       ComPtr<_clsLinkListNode> next);
    void UnlinkNode(clsLinkListNode& node);

private:
    ComPtr<_clsLinkListNode> m_start;
    ComPtr<_clsLinkListNode> m_end;
    // Only chooses the nearer end in Item.
    int32_t m_count = 0;
    __clsLinkList m_events;
    // Does not own the list: it only tells the nodes whether the list is still there.
    std::shared_ptr<clsLinkList> m_life;
};

} // namespace krCollections
