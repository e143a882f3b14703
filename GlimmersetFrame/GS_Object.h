#pragma once
// The object model of engine and editor: objects with a kind mask, trees of objects, and
// object hosts that deliver numbered messages to every registered object of some kinds.
//
// An object registers with at most one host (setHost). Any registered object can then
// broadcast a numbered message with a 32-bit argument and a pointer argument to every other
// registered object whose kind mask shares a bit with the mask it names, without holding
// pointers to them. The engine, the view manager and the controls registrar each own a host.
//
// THREADS: nothing here takes a lock. A host and its objects are used by one thread at a
// time: the engine's host by the thread that builds and tears down the engine (and the
// engine's own message traffic), the view manager's host by the editor's main thread.
// Receivers may add, remove and broadcast on the same host during a broadcast.
//
// The virtual operations are declared in the order other code relies on; keep it.

#include "GlimmersetFrame/GS_Messages.h"
#include "GlimmersetFrame/GS_Types.h"

#include <cstdint>

class GS_ObjectHost;

class GS_Object {
public:
    GS_Object() = default;
    // Leaves its host, if it has one.
    virtual ~GS_Object();

    GS_Object(const GS_Object&) = delete;
    GS_Object& operator=(const GS_Object&) = delete;

    // Leaves the current host (if any) and joins `newHost` (if not null). Setting the same
    // host again moves the object to the end of the host's table. [the host's thread]
    virtual void setHost(GS_ObjectHost* newHost);

    // Broadcasts a message to every other registered object whose registered mask shares a
    // bit with `kindMask` (0: every object). Does nothing without a host. [the host's thread]
    virtual void sendToHost(std::uint32_t kindMask, GS_Message message, std::int32_t argument, void* data);

    // Handles a numbered message. The base knows two numbers: 0 (host gone: forget the host)
    // and 33 (answer request: call the sender's receiveMessage with this object as sender,
    // `argument` as the message, 33 as the argument and the same data). Subclasses handle
    // their own numbers and pass the rest to their base. [the host's thread]
    virtual void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data);

    // The object's name; "Object" for the base.
    virtual const char* getName() const;

    // The object's kinds (bit 0 engine, bit 1 engine modules, bit 9 view manager, bits 10
    // and 20 controls) and property bits of subclasses. Copied into the host's table at
    // registration: a later change does not affect an existing registration.
    std::uint32_t typeMask = 0;
    // The host this object is registered with, or null. Not owned.
    GS_ObjectHost* host = nullptr;
};

// A node of a tree: a node owns its first child and its next sibling, so deleting the root
// deletes the whole tree. The children of a node are the chain from firstChild along
// nextSibling.
class GS_Tree : public GS_Object {
public:
    GS_Tree() = default;
    // Deletes the first child and the next sibling (with their subtrees), then leaves the
    // host. It does not unlink the node from its parent or previous sibling: detach a node
    // before deleting it inside a tree, or delete from the root.
    ~GS_Tree() override;

    // Does nothing when `newHost` is the current host; otherwise moves this node, its
    // subtree and every later sibling (with their subtrees) to `newHost`. [the host's thread]
    void setHost(GS_ObjectHost* newHost) override;

    // "Tree Object" for the base.
    const char* getName() const override;

    // Appends `node` (and any chain that follows it) after the last node of this node's
    // sibling chain, under the same parent, and registers it with this node's host.
    // [the host's thread]
    virtual void addSibling(GS_Tree* node);
    // Appends `node` after the last child. [the host's thread]
    virtual void addChild(GS_Tree* node);
    // The number of nodes in the chain from firstChild. [the tree owner's thread]
    virtual std::int32_t countChildren();
    // Pre-order search of this node, its subtree, then every later sibling with their
    // subtrees, for a node whose name equals `name` exactly. Null when none does.
    // [the tree owner's thread]
    virtual GS_Tree* findByName(const char* name);
    // The same walk, comparing only the first `length` characters of `text` and the name;
    // a `length` of 0 (or less) means the length of `text`. [the tree owner's thread]
    virtual GS_Tree* findByNamePrefix(const char* text, std::int32_t length);
    // Takes this node (with its subtree) out of its sibling chain and away from its parent;
    // a node that is not in a tree stays as it is. [the tree owner's thread]
    void detach();

    GS_Tree* previousSibling = nullptr;
    GS_Tree* nextSibling = nullptr;
    GS_Tree* parent = nullptr;
    GS_Tree* firstChild = nullptr;
};

// A flat table of registered objects, each with the kind mask it had when it registered.
// The table comes from GS_MemoryRecord and grows in coarse steps (+10 below 100 entries,
// +100 below 1000, +1000 below 10000, +10000 below 100000); at 100000 entries or more it no
// longer grows, and a full table refuses further objects with a log line.
class GS_ObjectHost {
public:
    struct Entry {
        GS_Object* object;
        std::uint32_t typeMask;
    };
    static_assert(sizeof(Entry) == 16);

    // Owners use 256 (the engine, the controls registrar) and 10000 (an editor's view
    // manager). A capacity below 1 is taken as 1.
    explicit GS_ObjectHost(std::int32_t initialCapacity);
    // Sends message kHostGone to each object still registered and logs "Object still alive while
    // shutting down: <name>" for it; the objects are not deleted and no longer refer to the
    // host afterwards.
    virtual ~GS_ObjectHost();

    GS_ObjectHost(const GS_ObjectHost&) = delete;
    GS_ObjectHost& operator=(const GS_ObjectHost&) = delete;

    // Appends the object with its current typeMask, growing the table first when only one
    // free entry is left. [the host's thread]
    virtual void add(GS_Object* object);
    // Takes the object out (the last entry moves into its place) and clears its host,
    // whether it was registered or not. [the host's thread]
    virtual void remove(GS_Object* object);
    // Delivers the message synchronously, in table order, to every qualifying object except
    // the sender. The table is read again at each step, so receivers may add, remove and
    // broadcast. Returns the final count. [the host's thread]
    virtual std::int32_t broadcast(GS_Object* sender, std::uint32_t kindMask, GS_Message message,
                                   std::int32_t argument, void* data);

    Entry* entries = nullptr;  // entries 0 to count-1 are in use
    std::int32_t count = 0;
    std::int32_t capacity = 0;
    FixedString32 name{"ObjectHost"};  // owners rename it ("AudioHost", "ViewHost")

private:
    void grow();
};
