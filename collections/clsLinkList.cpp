#include "collections/clsLinkList.h"

#include "collections/clsLinkListNode.h"
#include "platform/com/ComError.h"

#include <limits>
#include <typeinfo>
#include <utility>

namespace krCollections {

clsLinkList::clsLinkList() : m_life(clsLinkListLife::hold(new clsLinkListLife(this))) {}

namespace {

void markUnlinked(const ComPtr<_clsLinkListNode>& node) {
    // Every node is the library's own; the type is checked cheaply rather than cast dynamically per node.
    if (node && typeid(*node) == typeid(clsLinkListNode)) {
        static_cast<clsLinkListNode*>(node.get())->SetLinked(false);
    }
}

} // namespace

// Breaks the links between the nodes (they hold each other) so that each node ends once nothing else holds
// it; nodes the host still holds are left with no links and no list.
clsLinkList::~clsLinkList() {
    m_life->list = nullptr;
    clsLinkListLife::drop(m_life);
    const ComPtr<_clsLinkListNode> start = std::exchange(m_start, nullptr);
    while (m_end) {
        const ComPtr<_clsLinkListNode> old = std::move(m_end);
        m_end = old->PrevNode();
        markUnlinked(old);
        if (m_end) {
            old->SetPrevNode(nullptr);
            m_end->SetNextNode(nullptr);
        }
    }
    // Nodes the walk from the end did not reach, because a host rewired the links.
    for (ComPtr<_clsLinkListNode> node = start; node;) {
        ComPtr<_clsLinkListNode> next = node->NextNode();
        node->SetNextNode(nullptr);
        node->SetPrevNode(nullptr);
        markUnlinked(node);
        node = std::move(next);
    }
}

void clsLinkList::Add(const Variant& vData) {
    InsertBetween(vData, m_end.get(), nullptr);
}

void clsLinkList::InsertBetween(const Variant& vData, _clsLinkListNode* previous, _clsLinkListNode* next) {
    // Copying the Variant stores a plain value as a copy and an object by reference, as Data's writes do.
    ComPtr<clsLinkListNode> made = MakeObject<clsLinkListNode>(m_life, vData);
    ++m_count;
    // The new node holds its neighbours first, so the links it takes the place of may go as they are replaced.
    made->LinkBetween(previous, next);
    ComPtr<_clsLinkListNode> node(std::move(made));
    if (previous) {
        previous->SetNextNode(node);
    }
    if (next) {
        next->SetPrevNode(node);
    }
    if (!previous) {
        m_start = node;
    }
    if (!next) {
        m_end = std::move(node);
    }
}

void clsLinkList::UnlinkNode(clsLinkListNode& node) {
    // The node keeps its links, so they hold its neighbours throughout.
    const ComPtr<_clsLinkListNode>& previous = node.PrevLink();
    const ComPtr<_clsLinkListNode>& next = node.NextLink();
    if (!previous) {
        if (next) {
            next->SetPrevNode(nullptr);
        } else {
            m_end = nullptr;
        }
        m_start = next;
    } else if (!next) {
        previous->SetNextNode(nullptr);
        m_end = previous;
    } else {
        next->SetPrevNode(previous);
        previous->SetNextNode(next);
    }
    --m_count;
    node.SetLinked(false);
}

void clsLinkList::WalkList(enLLWalkDirection Direction, int16_t iUserData) {
    // A handler may release the host's last reference to this list.
    const ComPtr<clsLinkList> self(this);
    const bool backward = Direction == lwdBackward;
    ComPtr<_clsLinkListNode> current = backward ? m_end : m_start;
    int32_t counter = 0;
    bool cancel = false;
    while (current && !cancel) {
        // Only a list whose links a host has closed into a ring gets here.
        if (counter == std::numeric_limits<int32_t>::max()) {
            throw ComError::Standard(ceOverflow, "clsLinkList.WalkList");
        }
        ++counter;
        m_events.ListWalk.Raise(counter, current, cancel, iUserData);
        if (current) {
            current = backward ? current->PrevNode() : current->NextNode();
        }
    }
    m_events.ListWalkComplete.Raise(iUserData);
}

ComPtr<_clsLinkListNode> clsLinkList::Item(int16_t iPos) {
    if (iPos >= m_count) {
        return nullptr;
    }
    if (m_count / 2.0 > iPos) {
        ComPtr<_clsLinkListNode> node = m_start;
        for (int32_t step = 0; step < iPos && node; ++step) {
            node = node->NextNode();
        }
        return node;
    }
    ComPtr<_clsLinkListNode> node = m_end;
    for (int32_t step = 0; step < m_count - 1 - iPos && node; ++step) {
        node = node->PrevNode();
    }
    return node;
}

} // namespace krCollections
