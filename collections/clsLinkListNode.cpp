#include "clsLinkListNode.h"

#include "ComError.h"
#include "clsLinkList.h"

#include <utility>

namespace krCollections {

// Values and links are swapped out before the old ones go: the end of an old value may run host code
// that releases this node.
void clsLinkListNode::SetNextNode(const ComPtr<_clsLinkListNode>& node) {
    auto old = std::exchange(m_next, node);
}

void clsLinkListNode::SetPrevNode(const ComPtr<_clsLinkListNode>& node) {
    auto old = std::exchange(m_prev, node);
}

void clsLinkListNode::LetData(const Variant& value) {
    if (value.IsObject()) {
        throw ComError::Standard(ceObjectNotSet, "clsLinkListNode.Data(Let)");
    }
    auto old = std::exchange(m_data, value);
}

void clsLinkListNode::SetData(const ComPtr<IUnknown>& object) {
    auto old = std::exchange(m_data, Variant(object));
}

ComPtr<clsLinkList> clsLinkListNode::linkedOwner(const char* source) const {
    const auto owner = m_owner.lock();
    if (!owner) {
        throw ComError(lleListEnded, source, "The node's list has ended");
    }
    if (!m_linked) {
        throw ComError(lleNodeNotInList, source, "The node is not in the list");
    }
    return ComPtr<clsLinkList>(owner.get());
}

void clsLinkListNode::Insert(enLLInsertPos Position, const Variant& vData) {
    if (Position != lipAfter && Position != lipBefore) {
        throw ComError::Standard(ceInvalidCall, "clsLinkListNode.Insert");
    }
    const ComPtr<clsLinkList> list = linkedOwner("clsLinkListNode.Insert");
    const ComPtr<_clsLinkListNode> self(this);
    if (Position == lipAfter) {
        list->InsertBetween(vData, self, m_next);
    } else {
        list->InsertBetween(vData, m_prev, self);
    }
}

void clsLinkListNode::Remove() {
    const ComPtr<clsLinkList> list = linkedOwner("clsLinkListNode.Remove");
    const ComPtr<_clsLinkListNode> self(this);
    list->UnlinkNode(*this);
}

ComPtr<_clsLinkListNode> clsLinkListNode::Copy() {
    auto copy = MakeObject<clsLinkListNode>();
    copy->m_next = m_next;
    copy->m_prev = m_prev;
    copy->m_owner = m_owner;
    copy->m_data = m_data;
    return copy;
}

} // namespace krCollections
