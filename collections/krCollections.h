#pragma once

// What hosts of the krCollections library see: its interfaces, enumerations and error numbers.
// Hosts create the classes by ProgID (ComHost / CreateObject) and never link the library.

#include "platform/com/ComPtr.h"
#include "platform/com/Event.h"
#include "platform/com/Variant.h"

#include <cstdint>

namespace krCollections {

inline constexpr const char* LibraryName = "krCollections";
inline constexpr const char* LinkListProgId = "krCollections.clsLinkList";
inline constexpr const char* StackProgId = "krCollections.clsStack";
inline constexpr const char* QueueProgId = "krCollections.clsQueue";

enum enLLInsertPos : int32_t { lipAfter = 0, lipBefore = 1 };
enum enLLWalkDirection : int32_t { lwdForward = 0, lwdBackward = 1 };

// Refusals of Insert and Remove on a node that is not linked into its list (removed, or a copy), or whose
// list has ended.
enum enLLErrors : int32_t {
    lleNodeNotInList = static_cast<int32_t>(0x80040001),
    lleListEnded = static_cast<int32_t>(0x80040002),
};

enum enStackErrors : int32_t {
    seNothingToPop = static_cast<int32_t>(0x80040001),
    seStackSizeInvalid = static_cast<int32_t>(0x80040002),
    seStackFull = static_cast<int32_t>(0x80040003),
};

enum enQueueErrors : int32_t {
    qeQueueEmpty = static_cast<int32_t>(0x80040001),
    qeQueueSizeInvalid = static_cast<int32_t>(0x80040002),
    qeQueueFull = static_cast<int32_t>(0x80040003),
};

// Members throw ComError on misuse.

// A node of a list; made only by the library (by the list and by Copy).
class _clsLinkListNode : public IUnknown {
public:
    static constexpr const char* IID = "krCollections._clsLinkListNode";

    // The links, public fields without checks.
    virtual ComPtr<_clsLinkListNode> NextNode() = 0;
    virtual void SetNextNode(const ComPtr<_clsLinkListNode>& node) = 0;
    virtual ComPtr<_clsLinkListNode> PrevNode() = 0;
    virtual void SetPrevNode(const ComPtr<_clsLinkListNode>& node) = 0;

    virtual Variant Data() = 0;
    // Stores a copy of a plain value; an object (also Nothing) is refused with ceObjectNotSet.
    virtual void LetData(const Variant& value) = 0;
    // Stores the object by reference (empty: Nothing).
    virtual void SetData(const ComPtr<IUnknown>& object) = 0;

    // A new node holding vData, linked in after or before this one. Refused (lleNodeNotInList,
    // lleListEnded) when this node is not linked into a live list; ceInvalidCall for another Position.
    virtual void Insert(enLLInsertPos Position, const Variant& vData) = 0;
    // Unlinks this node; it keeps its own links and value. Refused as Insert is.
    virtual void Remove() = 0;
    // A node with the same links, list and value, linked into nothing.
    virtual ComPtr<_clsLinkListNode> Copy() = 0;

protected:
    ~_clsLinkListNode() = default;
};

// The events of a list. ListWalk's node and Cancel are by reference: a handler may set Cancel to stop the
// walk, or put another node (or none, which ends the walk) to step on from.
struct __clsLinkList {
    Event<int32_t, ComPtr<_clsLinkListNode>&, bool&, int16_t> ListWalk;
    Event<int16_t> ListWalkComplete;
};

// A doubly linked list of values.
class _clsLinkList : public IUnknown {
public:
    static constexpr const char* IID = "krCollections._clsLinkList";

    virtual void Add(const Variant& vData) = 0;
    virtual ComPtr<_clsLinkListNode> StartNode() = 0;
    virtual ComPtr<_clsLinkListNode> EndNode() = 0;
    // Raises ListWalk for each node (numbered from 1 in the walk's direction), then ListWalkComplete, also
    // after a cancelled walk. A handler's error ends the walk and reaches the caller.
    virtual void WalkList(enLLWalkDirection Direction, int16_t iUserData) = 0;
    // The node at the 0-based position, reached from the nearer end; none at or beyond the count.
    virtual ComPtr<_clsLinkListNode> Item(int16_t iPos) = 0;
    virtual __clsLinkList& Events() = 0;

protected:
    ~_clsLinkList() = default;
};

// A bounded stack, 10 slots to start with.
class _clsStack : public IUnknown {
public:
    static constexpr const char* IID = "krCollections._clsStack";

    virtual int32_t StackSize() = 0;
    // Resizes keeping the held items. A size below 1, at or above 2147483647, or below the number of held
    // items (which would lose items) is refused with seStackSizeInvalid and changes nothing.
    virtual void LetStackSize(int32_t size) = 0;
    virtual void Push(const Variant& vData) = 0;
    virtual Variant Pop() = 0;

protected:
    ~_clsStack() = default;
};

// A bounded ring-buffer queue, 10 slots to start with.
class _clsQueue : public IUnknown {
public:
    static constexpr const char* IID = "krCollections._clsQueue";

    virtual int32_t QueueSize() = 0;
    // Resizes keeping the held items in their order. A size below 1, at or above 2147483647, or below the
    // item count is refused with qeQueueSizeInvalid and changes nothing. When the held items lie in order
    // below the new size (none held, or read position below write position, write position below the new
    // size) every slot keeps its index; otherwise the held items move, in order, to the slots from 0.
    virtual void LetQueueSize(int32_t size) = 0;
    virtual void Push(const Variant& vData) = 0;
    virtual Variant Pop() = 0;
    virtual bool IsEmpty() = 0;
    virtual int32_t ItemCount() = 0;

protected:
    ~_clsQueue() = default;
};

} // namespace krCollections
