#pragma once

#include "collections/NodeValue.h"
#include "collections/krCollections.h"
#include "platform/com/ComObject.h"

#include <cstdint>

namespace krCollections {

class clsLinkList;

// Whether a list is still there, shared by the list and every node made for it (copies too) and counted on
// the list's thread; the list clears `list` when it ends, the last holder deletes it. While it lives it counts
// as one object of the module, for itself and all its nodes: a node then costs no atomic count of its own.
struct clsLinkListLife {
    explicit clsLinkListLife(clsLinkList* owner) : list(owner) { ++ModuleObjectCount(); }
    ~clsLinkListLife() { --ModuleObjectCount(); }
    clsLinkListLife(const clsLinkListLife&) = delete;
    clsLinkListLife& operator=(const clsLinkListLife&) = delete;

    static clsLinkListLife* hold(clsLinkListLife* life) {
        if (life) {
            ++life->holders;
        }
        return life;
    }
    static void drop(clsLinkListLife* life) {
        if (life && --life->holders == 0) {
            delete life;
        }
    }

    clsLinkList* list;
    uint32_t holders = 0;
};

// Counted without atomics: a node lives on the thread of its list (the library's objects are of the
// apartment model), and a list's work is mostly taking and dropping references to its nodes.
class clsLinkListNode final : public _clsLinkListNode {
public:
    clsLinkListNode() = default;
    // A node of the list the life belongs to, linked in by the list, holding a copy of the value (an object
    // by reference).
    clsLinkListNode(clsLinkListLife* life, const Variant& data)
        : m_linked(true), m_data(data), m_owner(clsLinkListLife::hold(life)) {}
    clsLinkListNode(const clsLinkListNode&) = delete;
    clsLinkListNode& operator=(const clsLinkListNode&) = delete;

    uint32_t AddRef() override { return ++m_uses; }
    uint32_t Release() override {
        const uint32_t left = --m_uses;
        if (left == 0) {
            if (m_next || m_prev || m_data.HoldsObject()) {
                endLinked(this);
            } else {
                delete this;
            }
        }
        return left;
    }
    HRESULT QueryInterface(const char* iid, void** out) override;

    // Links are swapped out before the old ones go (the end of a node may run host code that releases this
    // one), and copied before they are swapped in, so a link may be one of this node's own.
    ComPtr<_clsLinkListNode> NextNode() override { return m_next; }
    void SetNextNode(const ComPtr<_clsLinkListNode>& node) override {
        ComPtr<_clsLinkListNode> old(node);
        m_next.swap(old);
    }
    ComPtr<_clsLinkListNode> PrevNode() override { return m_prev; }
    void SetPrevNode(const ComPtr<_clsLinkListNode>& node) override {
        ComPtr<_clsLinkListNode> old(node);
        m_prev.swap(old);
    }
    Variant Data() override { return m_data.ToVariant(); }
    void LetData(const Variant& value) override;
    void SetData(const ComPtr<IUnknown>& object) override;
    void Insert(enLLInsertPos Position, const Variant& vData) override;
    void Remove() override;
    ComPtr<_clsLinkListNode> Copy() override;

    // Inside the library only: set while the node is linked into its list by the list itself.
    void SetLinked(bool linked) { m_linked = linked; }
    // Inside the library only: the links as the node holds them, for the list's work without counted copies.
    const ComPtr<_clsLinkListNode>& NextLink() const { return m_next; }
    const ComPtr<_clsLinkListNode>& PrevLink() const { return m_prev; }
    // Inside the library only: the links of a node just made, before anything links to it.
    void LinkBetween(_clsLinkListNode* previous, _clsLinkListNode* next) {
        m_prev = ComPtr<_clsLinkListNode>(previous);
        m_next = ComPtr<_clsLinkListNode>(next);
    }

private:
    ~clsLinkListNode() { clsLinkListLife::drop(m_owner); }

    // Ends a node that holds links or an object. A removed node keeps its neighbours, so the nodes it frees
    // may hold a chain of any length: they end one after another on this thread, never one inside the other.
    static void endLinked(clsLinkListNode* node);

    // The owner list, kept alive for the caller's work; throws when the node may not work on it.
    ComPtr<clsLinkList> linkedOwner(const char* source) const;

    // What a walk touches comes first; the whole node takes 56 bytes.
    uint32_t m_uses = 0;
    bool m_linked = false;
    NodeValue m_data;
    ComPtr<_clsLinkListNode> m_next;
    ComPtr<_clsLinkListNode> m_prev;
    clsLinkListLife* m_owner = nullptr;
};

// The size a standard list's node of a Variant has: the memory a walk goes through is as large.
static_assert(sizeof(clsLinkListNode) <= 56);

} // namespace krCollections
