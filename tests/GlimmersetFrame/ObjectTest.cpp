/*
 * Tests the object model. GS_Object instances register in a GS_ObjectHost table that stores each
 * object pointer with the type mask it had at registration. sendToHost walks that table and
 * delivers a message to every other registered object whose stored mask shares a bit with the
 * request, or to all of them when the request mask is 0. Probe writes each delivery into a shared
 * Journal before the base class handles it, so tests can see delivery order, the answers to
 * kAnswerRequest and the effects of receivers that change the table during a broadcast. Further
 * tests cover how the table grows and when it refuses an object, what a destroyed host tells its
 * objects, and GS_Tree links, host propagation, deletion and name search.
 */
#include "GlimmersetFrame/GS_Object.h"

#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One received message as Probe saw it, with the receiver's label so that order across objects can
// be compared.
struct Delivery {
    std::string receiver;
    const GS_Object* sender;
    GS_Message message;
    std::int32_t argument;
    void* data;
};

using Journal = std::vector<Delivery>;

// An object that writes every message it receives into a shared journal, optionally acts
// on it, and then lets the base class handle it.
class Probe : public GS_Object {
public:
    // The mask set here is the one copied into the host's table entry when setHost registers the
    // probe.
    Probe(std::string name, std::uint32_t mask, Journal* journal) : label(std::move(name)), journal(journal)
    {
        typeMask = mask;
    }

    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
    {
        // A null journal lets a probe take part without being recorded, as the answering probes
        // below do.
        if (journal != nullptr) journal->push_back({label, sender, message, argument, data});
        // onReceive runs before the base handler, so a test can change registrations or broadcast
        // again in the middle of a delivery.
        if (onReceive) onReceive(message);
        // The base handler is what answers kAnswerRequest, as the message tests check.
        GS_Object::receiveMessage(sender, message, argument, data);
    }

    const char* getName() const override { return label.c_str(); }

    std::string label;
    Journal* journal;
    std::function<void(GS_Message message)> onReceive;
};

class Node : public GS_Tree {
public:
    // The optional counter is increased by the destructor, so a test can count how many nodes a
    // root deletes.
    explicit Node(std::string name, int* destroyed = nullptr) : label(std::move(name)), destroyed(destroyed) {}
    ~Node() override
    {
        if (destroyed != nullptr) ++*destroyed;
    }
    const char* getName() const override { return label.c_str(); }

    std::string label;
    int* destroyed;
};

// The objects of a host's table, in table order.
std::vector<const GS_Object*> tableOf(const GS_ObjectHost& host)
{
    // Reads count and entries directly, so the order shown includes any moves made by removals.
    std::vector<const GS_Object*> objects;
    for (std::int32_t i = 0; i < host.count; ++i) objects.push_back(host.entries[i].object);
    return objects;
}

std::vector<std::string> receiversOf(const Journal& journal)
{
    std::vector<std::string> names;
    for (const Delivery& delivery : journal) names.push_back(delivery.receiver);
    return names;
}

// Unregisters everything by always taking entry 0, which costs no search.
void unregisterAll(GS_ObjectHost& host)
{
    while (host.count > 0) host.entries[0].object->setHost(nullptr);
}

// Collects, in order, the capacity named in each growth announcement of a captured log and skips
// every other line.
std::vector<int> grownCapacitiesIn(const std::string& out)
{
    std::vector<int> capacities;
    std::istringstream in(out);
    const std::string prefix = "Number of Objects exceeded ";
    // rfind with position 0 matches the prefix only at the start of a line.
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) capacities.push_back(std::stoi(line.substr(prefix.size())));
    }
    return capacities;
}

}  // namespace

// --- names and defaults ---------------------------------------------------------------------

TEST(ObjectModel, DefaultsAndNames)
{
    GS_Object object;
    GS_Tree tree;
    // The constructor argument is the initial capacity, and the table starts empty.
    GS_ObjectHost host(256);
    EXPECT_STREQ(object.getName(), "Object");
    EXPECT_STREQ(tree.getName(), "Tree Object");
    EXPECT_STREQ(host.name.c_str(), "ObjectHost");
    // A fresh object belongs to no host and has mask 0.
    EXPECT_EQ(object.host, nullptr);
    EXPECT_EQ(object.typeMask, 0u);
    EXPECT_EQ(host.count, 0);
    EXPECT_EQ(host.capacity, 256);
}

// Reads two words that lie just before the table: a pointer to tag text 24 bytes before it and a
// 64-bit size 16 bytes before it. 4096 bytes for 256 entries means 16 bytes per entry.
TEST(ObjectModel, HostTableIsATaggedBlockOfTheObjectModel)
{
    GS_ObjectHost host(256);
    const char* tag = nullptr;
    std::uint64_t size = 0;
    std::memcpy(&tag, reinterpret_cast<const char*>(host.entries) - 24, sizeof tag);
    std::memcpy(&size, reinterpret_cast<const char*>(host.entries) - 16, sizeof size);
    EXPECT_STREQ(tag, "GS_Object-1991");
    EXPECT_EQ(size, 4096u);
}

// --- broadcast ------------------------------------------------------------------------------

// Guards the kind-mask filter and the sender exclusion: which objects a broadcast reaches.
TEST(ObjectBroadcast, ReachesQualifyingObjectsExceptTheSender)
{
    Journal journal;
    GS_ObjectHost host(256);
    // The masks are: a 1, b and sender 2, c 3 (both low bits), d 0x400, e 0.
    Probe a("a", 1, &journal), b("b", 2, &journal), sender("sender", 2, &journal);
    Probe c("c", 3, &journal), d("d", 0x400, &journal), e("e", 0, &journal);
    for (Probe* probe : {&a, &b, &sender, &c, &d, &e}) probe->setHost(&host);

    struct Case {
        std::uint32_t mask;
        std::vector<std::string> receivers;
    };
    // A request mask reaches an object when they share any bit. 0x401 meets a and c through bit 1
    // and d through 0x400, while 0x8000 meets nobody.
    const Case cases[] = {
        {0, {"a", "b", "c", "d", "e"}},  // every object, even one of mask 0, but not the sender
        {2, {"b", "c"}},                 // the sender's own kind: still not the sender
        {1, {"a", "c"}},
        {0x401, {"a", "c", "d"}},
        {0x8000, {}},
    };
    int token = 0;
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.mask);
        journal.clear();
        // The sender's own entry is skipped even when its mask matches, as the mask 2 case shows.
        sender.sendToHost(testCase.mask, GS_Message::kRootClicked, -5, &token);
        EXPECT_EQ(receiversOf(journal), testCase.receivers);
        for (const Delivery& delivery : journal) {
            EXPECT_EQ(delivery.sender, &sender);
            EXPECT_EQ(delivery.message, GS_Message::kRootClicked);
            EXPECT_EQ(delivery.argument, -5);
            EXPECT_EQ(delivery.data, &token);
        }
        // A broadcast never changes the table's size.
        EXPECT_EQ(host.count, 6);
    }
}

TEST(ObjectBroadcast, UsesTheMaskRegisteredNotTheCurrentOne)
{
    Journal journal;
    GS_ObjectHost host(256);
    Probe sender("sender", 0, &journal), b("b", 2, &journal);
    sender.setHost(&host);
    b.setHost(&host);
    // Raising b's typeMask after registration changes nothing, because the filter uses the mask
    // stored in b's table entry. So 0x8000 misses b and 2 still reaches it.
    b.typeMask = 0x8000;
    sender.sendToHost(0x8000, messageFromNumber(1), 0, nullptr);
    EXPECT_TRUE(journal.empty());
    sender.sendToHost(2, messageFromNumber(1), 0, nullptr);
    EXPECT_EQ(receiversOf(journal), std::vector<std::string>{"b"});
}

TEST(ObjectBroadcast, WithoutAHostNothingHappens)
{
    Journal journal;
    Probe lonely("lonely", 1, &journal);
    // With no host, the call returns without delivering anything.
    lonely.sendToHost(0, messageFromNumber(1), 0, nullptr);
    EXPECT_TRUE(journal.empty());
}

TEST(ObjectBroadcast, ObjectAddedByAReceiverIsReachedBySameBroadcast)
{
    Journal journal;
    GS_ObjectHost host(256);
    Probe sender("sender", 0, &journal), a("a", 1, &journal), late("late", 1, &journal);
    sender.setHost(&host);
    a.setHost(&host);
    // a registers late while the broadcast runs. late is appended after a, so the ongoing walk
    // still reaches it.
    a.onReceive = [&](GS_Message) {
        if (late.host == nullptr) late.setHost(&host);
    };
    sender.sendToHost(0, messageFromNumber(5), 0, nullptr);
    EXPECT_EQ(receiversOf(journal), (std::vector<std::string>{"a", "late"}));
}

TEST(ObjectBroadcast, ReceiverRemovingItselfLetsTheMovedLastEntryMissIt)
{
    Journal journal;
    GS_ObjectHost host(256);
    Probe a("a", 1, &journal), b("b", 1, &journal), c("c", 1, &journal), d("d", 1, &journal);
    for (Probe* probe : {&a, &b, &c, &d}) probe->setHost(&host);
    // Removal moves the last entry into the freed slot. In the table a, b, c, d, removing b from
    // index 1 puts d there, and the walk goes on at index 2 with c, so d receives nothing.
    b.onReceive = [&](GS_Message) { b.setHost(nullptr); };
    a.sendToHost(0, messageFromNumber(5), 0, nullptr);  // a is the sender here
    EXPECT_EQ(receiversOf(journal), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(tableOf(host), (std::vector<const GS_Object*>{&a, &d, &c}));
    EXPECT_EQ(b.host, nullptr);
}

TEST(ObjectBroadcast, NestedBroadcastCompletesBeforeTheOuterOneGoesOn)
{
    Journal journal;
    GS_ObjectHost host(256);
    Probe sender("sender", 0, &journal), a("a", 1, &journal), b("b", 1, &journal);
    for (Probe* probe : {&sender, &a, &b}) probe->setHost(&host);
    // a starts a second broadcast inside its handler. It reaches sender and b, skipping a as its
    // own sender, before the first broadcast goes on to b.
    a.onReceive = [&](GS_Message message) {
        if (message == messageFromNumber(1)) a.sendToHost(0, messageFromNumber(2), 0, nullptr);
    };
    sender.sendToHost(0, messageFromNumber(1), 0, nullptr);
    std::vector<std::string> order;
    // Each delivery is written as receiver:message number, so the interleaving of both broadcasts
    // can be compared in one list.
    for (const Delivery& delivery : journal) order.push_back(delivery.receiver + ":" + std::to_string(messageNumber(delivery.message)));
    EXPECT_EQ(order, (std::vector<std::string>{"a:1", "sender:2", "b:2", "b:1"}));
}

TEST(ObjectBroadcast, TableGrownByAReceiverIsReadAfresh)
{
    Journal journal;
    GS_ObjectHost host(4);
    // Only the added probes keep a journal, so the journal size counts how many of them were
    // reached.
    Probe sender("sender", 0, nullptr), a("a", 1, nullptr);
    std::vector<std::unique_ptr<Probe>> added;
    sender.setHost(&host);
    a.setHost(&host);
    // Adding 30 objects from inside a handler grows the table of 4 three times, to 14, 24 and 34.
    // Every added probe still receives the message, so the walk must reread the entries and count
    // after each delivery.
    a.onReceive = [&](GS_Message) {
        for (int i = 0; i < 30; ++i) {
            added.push_back(std::make_unique<Probe>(fmt::format("n{}", i), 1, &journal));
            added.back()->setHost(&host);
        }
    };
    const std::string out = gs::test::captureLog([&] { sender.sendToHost(0, messageFromNumber(9), 0, nullptr); });
    EXPECT_EQ(grownCapacitiesIn(out), (std::vector<int>{4, 14, 24}));
    EXPECT_EQ(journal.size(), 30u);
    EXPECT_EQ(host.capacity, 34);
    // Destroying the added probes unregisters them while the host still exists.
    added.clear();
}

// --- registration ---------------------------------------------------------------------------

TEST(ObjectRegistration, SameHostAgainMovesAPlainObjectButNotATree)
{
    GS_ObjectHost host(256);
    GS_Object a, b, c;
    for (GS_Object* object : {&a, &b, &c}) object->setHost(&host);
    // Registering b again with its own host takes it out and appends it, so b moves from the
    // middle to the end.
    b.setHost(&host);
    EXPECT_EQ(tableOf(host), (std::vector<const GS_Object*>{&a, &c, &b}));

    GS_ObjectHost trees(256);
    Node first("first"), second("second");
    first.setHost(&trees);
    second.setHost(&trees);
    // A tree node that is already on this host keeps its place.
    first.setHost(&trees);
    EXPECT_EQ(tableOf(trees), (std::vector<const GS_Object*>{&first, &second}));
}

TEST(ObjectRegistration, MovingLeavingAndDestroyingUnregister)
{
    GS_ObjectHost one(256), two(256);
    GS_Object keep;
    keep.setHost(&one);
    {
        GS_Object object;
        object.setHost(&one);
        // Switching hosts removes the object from the first table before adding it to the second.
        object.setHost(&two);
        EXPECT_EQ(tableOf(one), std::vector<const GS_Object*>{&keep});
        EXPECT_EQ(tableOf(two), std::vector<const GS_Object*>{&object});
        EXPECT_EQ(object.host, &two);
    }
    // Leaving the block destroyed the object, which removed it from two.
    EXPECT_EQ(two.count, 0);
    keep.setHost(nullptr);
    EXPECT_EQ(one.count, 0);
    EXPECT_EQ(keep.host, nullptr);
}

TEST(ObjectRegistration, RemovingAnUnregisteredObjectOnlyClearsItsHost)
{
    GS_ObjectHost one(256), other(256);
    GS_Object object;
    object.setHost(&one);
    // other never held the object. remove still clears the object's host pointer, but one keeps
    // its entry, as the count of 1 shows.
    other.remove(&object);
    EXPECT_EQ(object.host, nullptr);
    EXPECT_EQ(one.count, 1);
    // Removing through the host that holds the entry empties that host.
    one.remove(&object);
    EXPECT_EQ(one.count, 0);
}

// --- numbered messages of the base ----------------------------------------------------------

TEST(ObjectMessages, AnswerRequestIsAnsweredWithTheRequestedNumber)
{
    Journal journal;
    GS_ObjectHost host(256);
    // Only r1 and r2 share a bit with 0x2000, since r3's mask is 1. Because the answerers keep no
    // journal, the journal shows only what the sender receives.
    Probe sender("sender", 0, &journal), r1("r1", 0x2000, nullptr), r2("r2", 0x2001, nullptr), r3("r3", 1, nullptr);
    for (Probe* probe : {&sender, &r1, &r2, &r3}) probe->setHost(&host);
    int collection = 0;
    // The argument names the message wanted back, and the data pointer is passed into each answer.
    sender.sendToHost(0x2000, GS_Message::kAnswerRequest, messageNumber(GS_Message::kOfferColour), &collection);
    ASSERT_EQ(journal.size(), 2u);
    // Answers arrive in table order, r1 before r2, each with its answerer as sender.
    EXPECT_EQ(journal[0].sender, &r1);
    EXPECT_EQ(journal[1].sender, &r2);
    for (const Delivery& answer : journal) {
        EXPECT_EQ(answer.message, GS_Message::kOfferColour);
        // Each answer's argument is the request message's own number.
        EXPECT_EQ(answer.argument, messageNumber(GS_Message::kAnswerRequest));
        EXPECT_EQ(answer.data, &collection);
    }
}

// Guards the one place a plain number turns into a message: the argument of an answer request
// comes back as the answer's message, the numbers the system defines as the messages they
// name, and a number nobody defines as itself, which receivers ignore as they always did.
TEST(ObjectMessages, RequestedNumberBecomesTheAnswersMessage)
{
    struct Case {
        std::int32_t requested;
        GS_Message answer;
        const char* why;
    } cases[] = {
        {8, GS_Message::kTextCommand, "the InterCom's text, the lowest number a module hears"},
        {47, GS_Message::kOfferLayeredPanes, "the pane offer that once had four names"},
        {57, GS_Message::kOfferColour, "what a colour slot's menu asks for"},
        {64, GS_Message::kToggleGrid, "the grid switch that once had two names"},
        {200, GS_Message::kViewEnteredWindow, "the highest number the system defines"},
        {4242, messageFromNumber(4242), "a number nobody defines arrives as itself"},
        {-1, messageFromNumber(-1), "negative numbers too"},
    };
    // First checks that messageNumber of the expected answer gives the requested number. Then it
    // checks that an answerer with the base handler sends back exactly that message. Numbers with
    // no defined message, negative ones included, come back as messageFromNumber of themselves.
    for (const Case& c : cases) {
        EXPECT_EQ(messageNumber(c.answer), c.requested) << c.why;
        Journal journal;
        GS_ObjectHost host(256);
        Probe asker("asker", 0, &journal), answerer("answerer", 0x4000, nullptr);
        asker.setHost(&host);
        answerer.setHost(&host);
        asker.sendToHost(0x4000, GS_Message::kAnswerRequest, c.requested, nullptr);
        // A fresh host and pair of probes for each case keep answers from earlier cases out of
        // this journal.
        ASSERT_EQ(journal.size(), 1u) << c.why;
        EXPECT_EQ(journal[0].message, c.answer) << c.why;
        EXPECT_EQ(journal[0].argument, messageNumber(GS_Message::kAnswerRequest)) << c.why;
    }
}

TEST(ObjectMessages, AnswerRequestForNumber33DoesNotBounceForever)
{
    // Two objects that answer as the base does: a request for 33 itself reaches its receiver
    // once and is never answered, so it cannot bounce; a request for another number is
    // answered once, and a request without a sender is not answered at all.
    Journal journal;
    GS_ObjectHost host(256);
    Probe a("a", 0, &journal), b("b", 0, &journal);
    a.setHost(&host);
    b.setHost(&host);
    a.sendToHost(0, GS_Message::kAnswerRequest, messageNumber(GS_Message::kAnswerRequest), nullptr);
    EXPECT_EQ(receiversOf(journal), (std::vector<std::string>{"b"}));
    journal.clear();
    a.sendToHost(0, GS_Message::kAnswerRequest, messageNumber(GS_Message::kOfferColour), nullptr);
    // b answers a, and a's base handler receives that answer without sending anything further, so
    // the exchange ends after two deliveries.
    ASSERT_EQ(receiversOf(journal), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(journal[1].sender, &b);
    EXPECT_EQ(journal[1].message, GS_Message::kOfferColour);
    EXPECT_EQ(journal[1].argument, messageNumber(GS_Message::kAnswerRequest));
    journal.clear();
    b.receiveMessage(nullptr, GS_Message::kAnswerRequest, 5, nullptr);  // nobody to answer
    EXPECT_EQ(receiversOf(journal), (std::vector<std::string>{"b"}));
}

// --- host growth and limits -----------------------------------------------------------------

// Guards the growth rule: when a table grows (one entry left free) and by how much.
TEST(ObjectHostGrowth, GrowsInCoarseStepsAnnouncedInTheLog)
{
    struct Case {
        std::int32_t initial;
        int objects;
        std::vector<int> announced;
        std::int32_t capacity;
    };
    // The growth steps in these cases scale with the capacity: 1 grows by 10 to 11, 95 by 10 to
    // 105, 105 by 100 to 205, 956 by 100 to 1056, 1056 by 1000 to 2056, 10000 by 10000 to 20000,
    // and 90000 to 100000. A table of 256 holding 255 objects does not grow, while the 256th
    // object announces 256.
    const Case cases[] = {
        {256, 255, {}, 256},
        {256, 256, {256}, 356},
        {256, 2055, {256, 356, 456, 556, 656, 756, 856, 956, 1056}, 2056},
        {256, 2056, {256, 356, 456, 556, 656, 756, 856, 956, 1056, 2056}, 3056},
        {95, 105, {95, 105}, 205},
        {1, 1, {1}, 11},
        {10000, 10000, {10000}, 20000},
        {90000, 90000, {90000}, 100000},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(std::to_string(testCase.initial) + " with " + std::to_string(testCase.objects));
        GS_ObjectHost host(testCase.initial);
        // Each object's typeMask is its index, so after the copies made by growth every entry can
        // still be matched to its object and mask.
        std::vector<GS_Object> objects(static_cast<std::size_t>(testCase.objects));
        for (std::size_t i = 0; i < objects.size(); ++i) objects[i].typeMask = static_cast<std::uint32_t>(i);
        const std::string out = gs::test::captureLog([&] {
            for (GS_Object& object : objects) object.setHost(&host);
        });
        EXPECT_EQ(grownCapacitiesIn(out), testCase.announced);
        EXPECT_EQ(host.capacity, testCase.capacity);
        ASSERT_EQ(host.count, testCase.objects);
        for (std::int32_t i = 0; i < host.count; ++i) {  // entries survive every copy
            ASSERT_EQ(host.entries[i].object, &objects[static_cast<std::size_t>(i)]);
            ASSERT_EQ(host.entries[i].typeMask, static_cast<std::uint32_t>(i));
        }
        unregisterAll(host);
    }
}

TEST(ObjectHostGrowth, AnnouncementTextIsExact)
{
    GS_ObjectHost host(2);
    GS_Object a, b;
    a.setHost(&host);
    // The exact announcement for a table of 2, logged when the second object registers.
    EXPECT_EQ(gs::test::captureLog([&] { b.setHost(&host); }),
              "Number of Objects exceeded 2. Please increase initial size in GS_Host!\n");
}

TEST(ObjectHostGrowth, FullTableThatNoLongerGrowsRefusesWithALogLine)
{
    // The cases above show no growth beyond this capacity, since 90000 grew only to 100000.
    constexpr int kCapacity = 100000;
    GS_ObjectHost host(kCapacity);
    std::vector<GS_Object> objects(kCapacity);
    // Filling all 100000 entries logs one announcement without raising the capacity, and that last
    // object is still accepted.
    const std::string grown = gs::test::captureLog([&] {
        for (GS_Object& object : objects) object.setHost(&host);
    });
    GS_Object refused;
    // One more object is announced again and then refused with the ALERT line, which leaves its
    // host null and the count unchanged.
    const std::string log = gs::test::captureLog([&] { refused.setHost(&host); });
    const std::string out = grown + log;

    EXPECT_NE(log.find("ALERT! ObjectHost is full with 100000 objects, Object not registered\n"), std::string::npos)
        << log;
    EXPECT_EQ(refused.host, nullptr);
    EXPECT_EQ(host.count, kCapacity);
    EXPECT_EQ(host.capacity, kCapacity);
    // Both announcements name 100000: one for the last accepted object and one for the refused
    // one.
    EXPECT_EQ(grownCapacitiesIn(out), (std::vector<int>{kCapacity, kCapacity}));
    unregisterAll(host);
}

// --- host destruction -----------------------------------------------------------------------

TEST(ObjectHostShutdown, ReportsEachObjectStillAliveAndReleasesIt)
{
    Journal journal;
    Probe one("one", 1, &journal), two("two", 2, &journal), three("three", 4, &journal);
    // The host lives on the heap so that it can be destroyed while the probes are still
    // registered.
    auto host = std::make_unique<GS_ObjectHost>(256);
    GS_ObjectHost* address = host.get();
    for (Probe* probe : {&one, &two, &three}) probe->setHost(address);

    // Destroying the host logs one line per registered object in table order. It also delivers
    // kHostGone to each object with no sender, argument 0 and the host's address as data.
    const std::string log = gs::test::captureLog([&] { host.reset(); });
    EXPECT_EQ(log,
              "Object still alive while shutting down: one\n"
              "Object still alive while shutting down: two\n"
              "Object still alive while shutting down: three\n");
    EXPECT_EQ(receiversOf(journal), (std::vector<std::string>{"one", "two", "three"}));
    for (const Delivery& delivery : journal) {
        EXPECT_EQ(delivery.sender, nullptr);
        EXPECT_EQ(delivery.message, GS_Message::kHostGone);
        EXPECT_EQ(delivery.argument, 0);
        EXPECT_EQ(delivery.data, address);
    }
    // Afterwards, no probe points at the destroyed host.
    for (Probe* probe : {&one, &two, &three}) EXPECT_EQ(probe->host, nullptr);
}

// --- trees ----------------------------------------------------------------------------------

TEST(ObjectTree, AddChildAppendsAfterTheLastChild)
{
    // The children are created with new and never deleted by the test. The root's destructor
    // deletes them, as the deletion test below counts.
    Node root("root");
    auto* a = new Node("a");
    auto* b = new Node("b");
    auto* c = new Node("c");
    // Each addChild appends after the last child, linking both sibling directions and setting the
    // parent.
    root.addChild(a);
    root.addChild(b);
    root.addChild(c);
    EXPECT_EQ(root.firstChild, a);
    EXPECT_EQ(a->nextSibling, b);
    EXPECT_EQ(b->nextSibling, c);
    EXPECT_EQ(c->nextSibling, nullptr);
    EXPECT_EQ(a->previousSibling, nullptr);
    EXPECT_EQ(b->previousSibling, a);
    EXPECT_EQ(c->previousSibling, b);
    for (Node* child : {a, b, c}) EXPECT_EQ(child->parent, &root);
    EXPECT_EQ(root.countChildren(), 3);
    EXPECT_EQ(a->countChildren(), 0);
}

TEST(ObjectTree, AddSiblingAppendsAWholeChain)
{
    Node root("root");
    auto* a = new Node("a");
    root.addChild(a);
    auto* x = new Node("x");
    auto* y = new Node("y");
    x->addSibling(y);
    // x and y are linked first. a's addSibling then takes the whole chain, so x gets root as its
    // parent and root counts three children.
    a->addSibling(x);
    EXPECT_EQ(a->nextSibling, x);
    EXPECT_EQ(x->previousSibling, a);
    EXPECT_EQ(x->parent, &root);
    EXPECT_EQ(x->nextSibling, y);
    EXPECT_EQ(root.countChildren(), 3);
}

TEST(ObjectTree, HostFollowsSubtreeAndLaterSiblings)
{
    GS_ObjectHost host(256);
    Node root("root");
    auto* a = new Node("a");
    auto* b = new Node("b");
    auto* c = new Node("c");
    auto* grandchild = new Node("grandchild");
    root.addChild(a);
    root.addChild(b);
    root.addChild(c);
    b->addChild(grandchild);

    b->setHost(&host);  // b, its subtree and the later sibling c; not a
    // In the table, b's subtree comes before its later sibling: b, then grandchild, then c.
    EXPECT_EQ(tableOf(host), (std::vector<const GS_Object*>{b, grandchild, c}));
    // Unregistering b removes the same nodes that registering it added.
    b->setHost(nullptr);
    EXPECT_EQ(host.count, 0);

    // Registering from the root adds all five nodes.
    root.setHost(&host);
    EXPECT_EQ(host.count, 5);
    auto* d = new Node("d");
    auto* e = new Node("e");
    root.addChild(d);  // a registered parent registers its new children
    // c is registered, so e, added under it, is registered too.
    c->addChild(e);
    EXPECT_EQ(d->host, &host);
    EXPECT_EQ(e->host, &host);
    EXPECT_EQ(host.count, 7);
    root.setHost(nullptr);
    EXPECT_EQ(host.count, 0);
}

TEST(ObjectTree, DeletingTheRootDeletesAndUnregistersEveryNode)
{
    GS_ObjectHost host(256);
    int destroyed = 0;
    auto* root = new Node("root", &destroyed);
    for (int i = 0; i < 3; ++i) {
        auto* child = new Node("child", &destroyed);
        root->addChild(child);
        child->addChild(new Node("leaf", &destroyed));
    }
    // Registering the root adds all seven nodes, so the deletion below has to unregister each one.
    root->setHost(&host);
    EXPECT_EQ(host.count, 7);
    // Deleting the root also destroys its three children and three leaves, and each of them leaves
    // the host.
    delete root;
    EXPECT_EQ(destroyed, 7);
    EXPECT_EQ(host.count, 0);
}

// Guards the search walk (subtree, then later siblings, never earlier ones or parents) and
// the exact and prefix name comparisons.
TEST(ObjectTree, FindByNameAndPrefix)
{
    //  root
    //  ├── alpha
    //  │   └── Mod
    //  ├── Module
    //  └── gamma
    Node root("root");
    auto* alpha = new Node("alpha");
    auto* mod = new Node("Mod");
    auto* module = new Node("Module");
    auto* gamma = new Node("gamma");
    root.addChild(alpha);
    alpha->addChild(mod);
    root.addChild(module);
    root.addChild(gamma);

    struct Case {
        GS_Tree* start;
        const char* text;
        int length;  // -1: exact search
        GS_Tree* found;
    };
    // A length of 0 compares the whole search text against the start of the node's name. A
    // positive length compares only that many characters of both, so "Module" with length 3
    // matches "Mod" but with length 0 does not.
    const Case cases[] = {
        {&root, "Mod", -1, mod},
        {&root, "Module", -1, module},
        {alpha, "gamma", -1, gamma},   // later siblings are searched
        {module, "alpha", -1, nullptr},  // earlier siblings are not
        {mod, "root", -1, nullptr},      // nor parents
        {&root, "mod", -1, nullptr},     // case-sensitive
        {&root, "Mo", -1, nullptr},      // whole names only
        {module, "Mod", 0, module},      // prefix of the whole text
        {mod, "Mod", 0, mod},
        {mod, "Module", 3, mod},         // the first 3 characters of both
        {mod, "Module", 0, nullptr},
        {&root, "gam", 0, gamma},
        {&root, "zeta", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start->getName()) + " / " + c.text + " / " + std::to_string(c.length));
        // The start node itself is a candidate, which is why module finds module through the
        // prefix "Mod".
        GS_Tree* found = c.length < 0 ? c.start->findByName(c.text) : c.start->findByNamePrefix(c.text, c.length);
        EXPECT_EQ(found, c.found);
    }
}
