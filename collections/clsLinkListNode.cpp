#include "collections/clsLinkListNode.h"

#include "collections/clsLinkList.h"
#include "platform/com/ComError.h"

#include <string_view>
#include <utility>
#include <vector>

namespace krCollections {

namespace {

// The nodes that ended while this thread was already ending others, waiting their turn. Plain values, so
// that reaching them costs no guard: the list of waiting nodes is made only for a chain and goes with it.
struct EndingNodes {
    bool running;
    std::vector<clsLinkListNode*>* waiting;
};
thread_local EndingNodes t_ending{false, nullptr};

} // namespace

void clsLinkListNode::endLinked(clsLinkListNode* node) {
    EndingNodes& ending = t_ending;
    if (ending.running) {
        if (!ending.waiting) {
            ending.waiting = new std::vector<clsLinkListNode*>();
        }
        ending.waiting->push_back(node);
        return;
    }
    ending.running = true;
    for (;;) {
        // Links first: a neighbour they free joins the waiting ones instead of ending inside this call.
        node->m_prev.reset();
        node->m_next.reset();
        delete node;
        if (!ending.waiting || ending.waiting->empty()) {
            break;
        }
        node = ending.waiting->back();
        ending.waiting->pop_back();
    }
    delete std::exchange(ending.waiting, nullptr);
    ending.running = false;
}

// Values are swapped out before the old ones go: the end of an old value may run host code that releases
// this node.
void clsLinkListNode::LetData(const Variant& value) {
    if (value.IsObject()) {
        throw ComError::Standard(ceObjectNotSet, "clsLinkListNode.Data(Let)");
    }
    auto old = std::exchange(m_data, NodeValue(value));
}

void clsLinkListNode::SetData(const ComPtr<IUnknown>& object) {
    auto old = std::exchange(m_data, NodeValue(Variant(object)));
}

HRESULT clsLinkListNode::QueryInterface(const char* iid, void** out) {
    if (!out) {
        return E_POINTER;
    }
    *out = nullptr;
    if (!iid) {
        return E_NOINTERFACE;
    }
    const std::string_view wanted(iid);
    if (wanted != IUnknown::IID && wanted != _clsLinkListNode::IID) {
        return E_NOINTERFACE;
    }
    *out = static_cast<_clsLinkListNode*>(this);
    AddRef();
    return S_OK;
}

ComPtr<clsLinkList> clsLinkListNode::linkedOwner(const char* source) const {
    if (!m_owner || !m_owner->list) {
        throw ComError(lleListEnded, source, "The node's list has ended");
    }
    if (!m_linked) {
        throw ComError(lleNodeNotInList, source, "The node is not in the list");
    }
    return ComPtr<clsLinkList>(m_owner->list);
}

void clsLinkListNode::Insert(enLLInsertPos Position, const Variant& vData) {
    if (Position != lipAfter && Position != lipBefore) {
        throw ComError::Standard(ceInvalidCall, "clsLinkListNode.Insert");
    }
    const ComPtr<clsLinkList> list = linkedOwner("clsLinkListNode.Insert");
    const ComPtr<_clsLinkListNode> self(this);
    if (Position == lipAfter) {
        list->InsertBetween(vData, this, m_next.get());
    } else {
        list->InsertBetween(vData, m_prev.get(), this);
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
    copy->m_owner = clsLinkListLife::hold(m_owner);
    copy->m_data = m_data.Clone();
    return copy;
}

} // namespace krCollections
