/*
 * Implements registration, trees and message delivery. An object joins at most one host by
 * appending itself to the host's flat table. A tree passes host changes down its child and sibling
 * chains, and a host walks its table to call receiveMessage on each matching object. Objects leave
 * on setHost or destruction, and a dying host tells the rest to forget it.
 */
#include "GlimmersetFrame/GS_Object.h"

#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_STD.h"

#include <cstdio>
#include <cstring>

namespace {

// Fixed allocation tags of the host table (they show in the allocator's log lines).
constexpr const char* kObjectSource = "GlimmersetFrame/GS_Object";
constexpr int kLineTableNew = 1991;
constexpr int kLineTableDelete = 2019;
constexpr int kLineGrowNew = 2053;
constexpr int kLineGrowDelete = 2057;

// A table stops growing at this capacity.
constexpr std::int32_t kLargestGrowingCapacity = 99999;

// Example: 256 grows to 356, 10000 to 20000 and 99999 to 109999. From 100000 on, the capacity
// comes back unchanged, which grow takes as the signal to stop.
std::int32_t grownCapacity(std::int32_t capacity)
{
    if (capacity <= 99) return capacity + 10;
    if (capacity <= 999) return capacity + 100;
    if (capacity <= 9999) return capacity + 1000;
    if (capacity <= kLargestGrowingCapacity) return capacity + 10000;
    return capacity;
}

GS_ObjectHost::Entry* allocateTable(std::int32_t capacity, int line)
{
    const std::uint64_t bytes = static_cast<std::uint64_t>(capacity) * sizeof(GS_ObjectHost::Entry);
    auto* table = static_cast<GS_ObjectHost::Entry*>(GS_MemoryRecord::allocate(bytes, kObjectSource, line));
    std::memset(static_cast<void*>(table), 0, bytes);
    return table;
}

}  // namespace

// --- GS_Object ------------------------------------------------------------------------------

GS_Object::~GS_Object()
{
    if (host != nullptr) host->remove(this);
}

void GS_Object::setHost(GS_ObjectHost* newHost)
{
    // Leaving before joining keeps the object in one table at most. With the same host, the object
    // is removed and appended again at the end.
    if (host != nullptr) host->remove(this);
    host = newHost;
    if (newHost != nullptr) newHost->add(this);
}

void GS_Object::sendToHost(std::uint32_t kindMask, GS_Message message, std::int32_t argument, void* data)
{
    if (host != nullptr) host->broadcast(this, kindMask, message, argument, data);
}

void GS_Object::receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data)
{
    switch (message) {
    case GS_Message::kHostGone:
        // The host is being destroyed: calling back into it would touch a dying table.
        host = nullptr;
        break;
    case GS_Message::kAnswerRequest:
        // An answer request asking for 33 itself would bounce between two base objects
        // until the stack runs out; it is not answered.
        if (sender != nullptr && messageFromNumber(argument) != GS_Message::kAnswerRequest) {
            // The reply carries the requested message as its message and the answer-request number
            // as its argument, with the same data pointer.
            sender->receiveMessage(this, messageFromNumber(argument), messageNumber(GS_Message::kAnswerRequest), data);
        }
        break;
    default:
        break;
    }
}

const char* GS_Object::getName() const { return "Object"; }

// --- GS_Tree --------------------------------------------------------------------------------

GS_Tree::~GS_Tree()
{
    // Deleting the first child runs its destructor, which in turn deletes that child's next
    // sibling. The whole child chain and its subtrees go, and the same holds for the next sibling.
    delete firstChild;
    firstChild = nullptr;
    delete nextSibling;
    nextSibling = nullptr;
}

void GS_Tree::setHost(GS_ObjectHost* newHost)
{
    // Without this check, a node already on the host would be removed and appended again, along
    // with its whole subtree and later siblings.
    if (newHost == host) return;
    GS_Object::setHost(newHost);
    if (firstChild != nullptr) firstChild->setHost(newHost);
    if (nextSibling != nullptr) nextSibling->setHost(newHost);
}

const char* GS_Tree::getName() const { return "Tree Object"; }

void GS_Tree::addSibling(GS_Tree* node)
{
    if (node == nullptr) return;
    if (nextSibling != nullptr) {
        nextSibling->addSibling(node);
        return;
    }
    nextSibling = node;
    node->previousSibling = this;
    node->parent = parent;
    if (host != nullptr) node->setHost(host);
}

void GS_Tree::detach()
{
    GS_Tree* previous = previousSibling;
    GS_Tree* next = nextSibling;
    if (previous != nullptr) {
        previous->nextSibling = next;
        if (next != nullptr) next->previousSibling = previous;
    } else {
        if (next != nullptr) next->previousSibling = nullptr;
        // Only a first child needs the parent's pointer moved on to the next sibling. A later
        // child is reached through its previous sibling, already relinked above.
        if (parent != nullptr && parent->firstChild == this) parent->firstChild = next;
    }
    previousSibling = nullptr;
    nextSibling = nullptr;
    parent = nullptr;
}

void GS_Tree::addChild(GS_Tree* node)
{
    if (node == nullptr) return;
    if (firstChild != nullptr) {
        firstChild->addSibling(node);
        return;
    }
    firstChild = node;
    node->parent = this;
    if (host != nullptr) node->setHost(host);
}

std::int32_t GS_Tree::countChildren()
{
    std::int32_t n = 0;
    for (const GS_Tree* child = firstChild; child != nullptr; child = child->nextSibling) ++n;
    return n;
}

GS_Tree* GS_Tree::findByName(const char* name)
{
    if (name == nullptr) return nullptr;
    const char* own = getName();
    if (own != nullptr && std::strcmp(own, name) == 0) return this;
    if (firstChild != nullptr) {
        if (GS_Tree* found = firstChild->findByName(name)) return found;
    }
    if (nextSibling != nullptr) return nextSibling->findByName(name);
    return nullptr;
}

GS_Tree* GS_Tree::findByNamePrefix(const char* text, std::int32_t length)
{
    if (text == nullptr) return nullptr;
    // Example: text "Tree" with length 0 compares 4 characters, so a node named "Tree Object"
    // matches.
    const std::size_t compared = length > 0 ? static_cast<std::size_t>(length) : std::strlen(text);
    const char* own = getName();
    if (own != nullptr && std::strncmp(own, text, compared) == 0) return this;
    if (firstChild != nullptr) {
        if (GS_Tree* found = firstChild->findByNamePrefix(text, length)) return found;
    }
    if (nextSibling != nullptr) return nextSibling->findByNamePrefix(text, length);
    return nullptr;
}

// --- GS_ObjectHost --------------------------------------------------------------------------

GS_ObjectHost::GS_ObjectHost(std::int32_t initialCapacity)
    : capacity(initialCapacity > 0 ? initialCapacity : 1)
{
    entries = allocateTable(capacity, kLineTableNew);
}

GS_ObjectHost::~GS_ObjectHost()
{
    for (std::int32_t i = 0; i < count; ++i) {
        GS_Object* object = entries[i].object;
        // The base receiver clears its host pointer on this message; the host itself is passed as
        // data.
        object->receiveMessage(nullptr, GS_Message::kHostGone, 0, this);
        GS_STD::printf("Object still alive while shutting down: %s", object->getName());
    }
    GS_MemoryRecord::release(entries, kObjectSource, kLineTableDelete);
    entries = nullptr;
}

void GS_ObjectHost::grow()
{
    GS_STD::printf("Number of Objects exceeded %d. Please increase initial size in GS_Host!\n", capacity);
    const std::int32_t newCapacity = grownCapacity(capacity);
    if (newCapacity == capacity) return;
    Entry* table = allocateTable(newCapacity, kLineGrowNew);
    // Only the count entries in use are copied; the rest of the new table stays zeroed from
    // allocateTable.
    std::memcpy(static_cast<void*>(table), entries, static_cast<std::size_t>(count) * sizeof(Entry));
    GS_MemoryRecord::release(entries, kObjectSource, kLineGrowDelete);
    entries = table;
    capacity = newCapacity;
}

void GS_ObjectHost::add(GS_Object* object)
{
    if (object == nullptr) return;
    // One entry always stays free before a growth.
    if (count >= capacity - 1) grow();
    if (count >= capacity) {
        // Only a table that no longer grows gets here; the object stays unregistered.
        GS_STD::printf("ALERT! %s is full with %d objects, %s not registered", name.c_str(), count,
                       object->getName());
        object->host = nullptr;
        return;
    }
    entries[count] = Entry{object, object->typeMask};
    ++count;
}

void GS_ObjectHost::remove(GS_Object* object)
{
    if (object == nullptr) return;
    for (std::int32_t i = 0; i < count; ++i) {
        if (entries[i].object == object) {
            --count;
            // Order is not kept: the last entry fills the gap. In a table of 5, removing index 1
            // moves entry 4 to index 1.
            entries[i] = entries[count];
            break;
        }
    }
    object->host = nullptr;
}

std::int32_t GS_ObjectHost::broadcast(GS_Object* sender, std::uint32_t kindMask, GS_Message message,
                                      std::int32_t argument, void* data)
{
    // `count` and `entries` are read again at every step: receivers may grow, shrink or
    // reallocate the table while the walk is under way.
    for (std::int32_t i = 0; i < count; ++i) {
        // The entry is copied before the call, so a receiver that reallocates or reshuffles the
        // table does not change the object being called now.
        const Entry entry = entries[i];
        // A mask of 0 selects every object. Otherwise the registered mask must share a bit, so
        // kindMask 3 reaches objects with bit 0 or bit 1 set.
        if (kindMask != 0 && (entry.typeMask & kindMask) == 0) continue;
        if (entry.object == sender) continue;
        entry.object->receiveMessage(sender, message, argument, data);
    }
    return count;
}
