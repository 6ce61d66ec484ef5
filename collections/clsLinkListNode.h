#pragma once

#include "ComObject.h"
#include "krCollections.h"

#include <memory>

namespace krCollections {

class clsLinkList;

class clsLinkListNode : public ComObject<_clsLinkListNode> {
public:
    ComPtr<_clsLinkListNode> NextNode() override { return m_next; }
    void SetNextNode(const ComPtr<_clsLinkListNode>& node) override;
    ComPtr<_clsLinkListNode> PrevNode() override { return m_prev; }
    void SetPrevNode(const ComPtr<_clsLinkListNode>& node) override;
    Variant Data() override { return m_data; }
    void LetData(const Variant& value) override;
    void SetData(const ComPtr<IUnknown>& object) override;
    void Insert(enLLInsertPos Position, const Variant& vData) override;
    void Remove() override;
    ComPtr<_clsLinkListNode> Copy() override;

    // Inside the library only. The owner does not keep its list alive; once the list has ended it is
    // expired, so no node can reach an ended list.
    void SetOwner(std::weak_ptr<clsLinkList> owner) { m_owner = std::move(owner); }
    // Set while the node is linked into its list by the list itself.
    void SetLinked(bool linked) { m_linked = linked; }

private:
    // The owner list, kept alive for the caller's work; throws when the node may not work on it.
    ComPtr<clsLinkList> linkedOwner(const char* source) const;

    ComPtr<_clsLinkListNode> m_next;
    ComPtr<_clsLinkListNode> m_prev;
    Variant m_data;
    std::weak_ptr<clsLinkList> m_owner;
    bool m_linked = false;
};

} // namespace krCollections
