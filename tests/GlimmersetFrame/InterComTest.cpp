// The message queue "iCom": splitting and composing messages with their limits, the ring of
// 64 slots, posting without waiting from the audio thread, delivery to groups and modules,
// and the engine's handler of numbered messages and text commands. The queue is registered
// by hand with a bare engine's object host; the round trip through an engaged engine and the
// editor's side are in EngagedModulesTest.cpp.

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_EngineParts.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_InterCom.h"
#include "tests/support/LogCapture.h"
#include "tests/support/GS_RecordingEngine.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using gs::test::captureLog;

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

// Takes every waiting message out, holding the InterCom mutex as the editor does.
std::vector<std::string> takeAll(GS_InterComObject& queue)
{
    // The mutex is held for the whole loop, as the editor holds it. adoptParkedMessage runs first,
    // so a message parked by postMessageNoWait is moved into the ring and taken too.
    std::vector<std::string> taken;
    std::lock_guard<std::mutex> lock(GS_InterComObject::mutex());
    queue.adoptParkedMessage();
    // Each read of the transmit parameter hands out the oldest waiting slot and returns null once
    // the queue is empty, which ends the loop. Each text is copied into a std::string before its
    // slot can be reused.
    while (const void* slot = queue.getParameterData(GS_InterComObject::kParamTransmit)) {
        taken.emplace_back(static_cast<const char*>(slot));
    }
    return taken;
}

// A module that records the numbered messages and text commands it receives.
class Listener : public GS_AudioObject {
public:
    Listener(GS_AudioMan* engine, const char* moduleName) : GS_AudioObject(engine, moduleName) {}
    // Both sizes are zero, so the listener takes no state or parameter memory from a tree.
    std::int32_t getVoiceStateSize() override { return 0; }
    std::int32_t getParameterBlockSize() override { return 0; }
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override
    {
        messages.push_back(message);
        // Only kPluginInitState has its data kept, as text; other messages are kept by number
        // only.
        if (message == GS_Message::kPluginInitState) initTexts.emplace_back(static_cast<const char*>(data));
        // Passed on to the base class, so its own handling of each message still runs.
        GS_AudioObject::receiveMessage(sender, message, argument, data);
    }
    void handleTextCommand(const char* subject, const char* text) override
    {
        // Subject and text are joined with '|', so one string comparison checks both.
        commands.push_back(std::string(subject) + "|" + text);
    }
    std::vector<GS_Message> messages;
    std::vector<std::string> initTexts;
    std::vector<std::string> commands;
};

// An engine that records what the message handler calls; InterCom posts are only recorded.
struct PostKeepingEngine : gs::test::RecordingEngine<GS_AudioMan> {
    // With keepInterComPosts set, posts from the message handler end up in `posted` for the tests
    // to inspect.
    PostKeepingEngine() : gs::test::RecordingEngine<GS_AudioMan>(nullptr, 2) { keepInterComPosts = true; }
};

// A bare engine with a queue and two listeners in its object host, in this order.
struct QueueRig {
    QueueRig()
    {
        // The queue is registered first, then the two listeners, each with the engine's object
        // host.
        queue = std::make_unique<GS_InterComObject>(&engine);
        queue->setHost(engine.host);
        first = std::make_unique<Listener>(&engine, "One: one");
        first->setHost(engine.host);
        second = std::make_unique<Listener>(&engine, "Two: two");
        second->setHost(engine.host);
    }

    // Writes `text` as the value of "iMSG", as the parameter manager hands it on.
    void deliver(const std::string& text, std::int32_t size = 0)
    {
        // The parameter number is passed by address. A size of 0 leaves the read bounded only by
        // the 512-character limit, as the overlong-fields case shows.
        std::int32_t number = GS_InterComObject::kParamMessage;
        queue->setParameterComplex(&number, text.c_str(), size);
    }

    // Declared first, so the engine is built before the queue and listeners and destroyed after
    // them.
    PostKeepingEngine engine;
    std::unique_ptr<GS_InterComObject> queue;
    std::unique_ptr<Listener> first;
    std::unique_ptr<Listener> second;
};

// --- the module ------------------------------------------------------------------------------

TEST(InterComObject, ModuleFieldsAndParameterRecords)
{
    GS_AudioMan engine(nullptr, 2);
    GS_InterComObject queue(&engine);
    EXPECT_STREQ(queue.getName(), "iCom");
    EXPECT_STREQ(queue.shortID, "iCom");
    EXPECT_EQ(queue.typeMask, 0x10Au);
    EXPECT_EQ(queue.parameterCount, 3);
    // The ring has 64 slots of 512 bytes each.
    EXPECT_EQ(queue.capacity, 64);
    EXPECT_EQ(queue.slotSize, 512);
    EXPECT_NE(queue.ring, nullptr);
    // The waiting count is a float because it is also the value of parameter 2, as
    // getParameterValuePointer shows below.
    EXPECT_EQ(queue.queuedCount, 0.0f);
    EXPECT_EQ(queue.getVoiceStateSize(), 0);
    EXPECT_EQ(queue.getParameterBlockSize(), 0);
    // setUpProcessing answers 0 even for a null argument.
    EXPECT_EQ(queue.setUpProcessing(nullptr), 0);
    // Nothing has been delivered yet, so there is no subject or text.
    EXPECT_EQ(queue.getInterComSubject(), nullptr);
    EXPECT_EQ(queue.getInterComText(), nullptr);

    // The three shared records.
    struct Case {
        std::int32_t n;
        const char* shortName;
        const char* longName;
        std::int32_t type;
        float maximum;
        float defaultValue;
        std::uint32_t flags;
    };
    // iMSG and iMSGt share the type and the range 0 to 511 and differ only in their flags. MSGqd
    // ranges from 0 to 64, the ring's capacity.
    const Case cases[] = {{0, "iMSG", "intercom MSG", 1540, 511.0f, 1.0f, 0x8001180},
                          {1, "iMSGt", "MSG transmit", 1540, 511.0f, 1.0f, 0x8000180},
                          {2, "MSGqd", "messages queued", 3, 64.0f, 0.0f, 0}};
    for (const Case& c : cases) {
        const GS_parameter* record = queue.getParameterInfo(c.n);
        ASSERT_NE(record, nullptr) << c.n;
        EXPECT_STREQ(record->shortName, c.shortName);
        EXPECT_STREQ(record->longName, c.longName);
        EXPECT_STREQ(record->unitText, "");
        EXPECT_EQ(record->type, c.type) << c.n;
        EXPECT_EQ(record->minValue, 0.0f) << c.n;
        EXPECT_EQ(record->maxValue, c.maximum) << c.n;
        EXPECT_EQ(record->defaultValue, c.defaultValue) << c.n;
        EXPECT_EQ(record->flags, c.flags) << c.n;
    }
    // Numbers outside 0 to 2 have no record.
    EXPECT_EQ(queue.getParameterInfo(3), nullptr);
    EXPECT_EQ(queue.getParameterInfo(-1), nullptr);

    // Only the count has a value pointer. With nothing set or queued, the data reads of parameters
    // 0 and 2 return null.
    EXPECT_EQ(queue.getParameterValuePointer(2), &queue.queuedCount);
    EXPECT_EQ(queue.getParameterValuePointer(0), nullptr);
    EXPECT_EQ(queue.getParameterValuePointer(1), nullptr);
    EXPECT_EQ(queue.getParameterData(0), nullptr);
    EXPECT_EQ(queue.getParameterData(2), nullptr);
}

TEST(InterComObject, GroupNamesNameTheLowSixteenKindBits)
{
    // Each group with its bit, and names that are no group.
    struct Case {
        const char* name;
        std::int32_t bit;
    };
    // Sixteen names, one for each of bits 0 to 15. The match is exact and case-sensitive, so
    // "audioman", a name with a trailing space, empty text and other names all answer -1.
    const Case cases[] = {{"AudioMan", 0},    {"AudioObject", 1},  {"AudioCircuit", 2},     {"AudioMetaProcess", 3},
                          {"AudioModulator", 4}, {"AudioMixer", 5}, {"AudioEffect", 6},     {"AudioProxy", 7},
                          {"ViewMan", 8},     {"ViewObject", 9},   {"ViewControl", 10},     {"ViewGraphic", 11},
                          {"ViewColour", 12}, {"ViewSurface", 13}, {"ViewFilter", 14},      {"ViewSceneObject", 15},
                          {"audioman", -1},   {"AudioMan ", -1},   {"", -1},                {"FDN", -1}};
    for (const Case& c : cases) EXPECT_EQ(findInterComGroup(c.name), c.bit) << c.name;
    // Null also answers -1.
    EXPECT_EQ(findInterComGroup(nullptr), -1);
}

// --- splitting -------------------------------------------------------------------------------

TEST(InterComMessage, SplittingFindsAddresseesSubjectAndText)
{
    // How one message text is split (addressees joined by '|').
    struct Case {
        std::string message;
        std::size_t limit;
        std::string addressees;
        std::int32_t count;
        std::string subject;
        std::string text;
    };
    // "\@" starts the comma-separated addressees, "\#" the subject and "\+" the text, in any
    // order. A repeated marker starts its field afresh, so "lead" before the addressees is dropped
    // once "\+" restarts the text.
    const Case cases[] = {
        {"\\@AudioMan,FDN\\#S\\+T", 512, "AudioMan|FDN", 2, "S", "T"},
        {"no markers at all", 512, "", 0, "", "no markers at all"},
        {"\\@ViewMan\\#COM_WARNING_DIALOG\\+", 512, "ViewMan", 1, "COM_WARNING_DIALOG", ""},
        {"\\@A\\#S\\+a,b\\x", 512, "A", 1, "S", "a,b\\x"},         // ',' and '\x' are text
        {"\\@A,\\#S\\+T", 512, "A|", 2, "S", "T"},                  // an empty second name
        {"lead\\@A\\+T\\#S", 512, "A", 1, "S", "T"},                // text restarts at its marker
        {"\\@A\\#one\\#two\\+T", 512, "A", 1, "two", "T"},          // the subject restarts too
        {"\\@A\\#S\\+T\\", 512, "A", 1, "S", "T\\"},                // a lone backslash at the end
        {"\\@A\\#S\\+0123456789", 14, "A", 1, "S", "012345"},       // read at most `limit` characters
        {"\\@A\\#S\\+T", 7, "A", 1, "S\\", ""},                    // a marker cut by the limit
    };
    // The limit counts characters read. "\@A\#S\+" is eight characters, so a limit of 14 leaves
    // the six text characters "012345". A limit of 7 ends inside "\+", so its backslash stays in
    // the subject and the text is empty.
    for (const Case& c : cases) {
        GS_InterComMessage message;
        message.split(c.message.c_str(), c.limit);
        std::string addressees;
        for (std::int32_t i = 0; i < message.addresseeCount; ++i) {
            if (i > 0) addressees += "|";
            addressees += message.addressees[i];
        }
        EXPECT_EQ(message.addresseeCount, c.count) << c.message;
        EXPECT_EQ(addressees, c.addressees) << c.message;
        EXPECT_EQ(std::string(message.subject), c.subject) << c.message;
        EXPECT_EQ(std::string(message.text), c.text) << c.message;
        // Nothing in these cases is long enough to set a cut flag.
        EXPECT_FALSE(message.nameCut || message.subjectCut || message.addresseesDropped) << c.message;
    }
}

TEST(InterComMessage, FieldsAreBoundedAndSaySo)
{
    GS_InterComMessage message;
    const std::string name32 = repeat('N', 32);
    const std::string subject40 = repeat('S', 40);
    // One 32-character name and nine single letters make ten addressees. Only eight are kept: the
    // long name and A to G. The long name and the 40-character subject are both cut to 31
    // characters.
    message.split(("\\@" + name32 + ",A,B,C,D,E,F,G,H,I\\#" + subject40 + "\\+T").c_str(), 512);
    EXPECT_EQ(message.addresseeCount, 8);
    EXPECT_EQ(std::string(message.addressees[0]), repeat('N', 31));
    EXPECT_STREQ(message.addressees[7], "G");
    EXPECT_EQ(std::string(message.subject), repeat('S', 31));
    EXPECT_STREQ(message.text, "T");
    EXPECT_TRUE(message.nameCut);
    EXPECT_TRUE(message.subjectCut);
    EXPECT_TRUE(message.addresseesDropped);

    // logCuts writes one line per set flag, prefixed with the given name, in the order name,
    // subject, addressees.
    const std::string log = captureLog([&] { message.logCuts("who"); });
    EXPECT_EQ(log, "who: addressee longer than 31 characters cut\n"
                   "who: subject longer than 31 characters cut to \"" + repeat('S', 31) + "\"\n"
                   "who: more than 8 addressees, the others are ignored\n");
}

// --- the ring --------------------------------------------------------------------------------

TEST(InterComRing, SeventyPostsWithoutReaderKeepTheNewest63InOrder)
{
    GS_AudioMan engine(nullptr, 2);
    GS_InterComObject queue(&engine);
    const std::string log = captureLog([&] {
        // The 64 slots hold at most 63 waiting messages. Each of the 7 posts beyond that logs once
        // and costs the oldest message, so messages 7 to 69 remain.
        for (int i = 0; i < 70; ++i) queue.postMessage("ViewMan", "N", std::to_string(i).c_str());
    });
    std::string expected;
    for (int i = 0; i < 7; ++i) expected += "Too many messages queued\n";
    EXPECT_EQ(log, expected);
    EXPECT_EQ(queue.queuedCount, 63.0f);

    const std::vector<std::string> taken = takeAll(queue);
    ASSERT_EQ(taken.size(), 63u);
    // Each post is stored as one text in the form "\@addressees\#subject\+text".
    for (int i = 0; i < 63; ++i) EXPECT_EQ(taken[static_cast<std::size_t>(i)], "\\@ViewMan\\#N\\+" + std::to_string(i + 7));
}

TEST(InterComRing, TakingOutStopsAtAnEmptyQueue)
{
    GS_AudioMan engine(nullptr, 2);
    GS_InterComObject queue(&engine);
    // Three rounds of 63 posts, 189 in all, wrap the 64-slot ring twice; each round must empty the
    // ring fully and in order.
    for (int round = 0; round < 3; ++round) {  // wraps the ring twice
        for (int i = 0; i < 63; ++i) queue.postMessage("ViewMan", "N", std::to_string(round * 100 + i).c_str());
        const std::vector<std::string> taken = takeAll(queue);
        ASSERT_EQ(taken.size(), 63u);
        EXPECT_EQ(taken.front(), "\\@ViewMan\\#N\\+" + std::to_string(round * 100));
        EXPECT_EQ(taken.back(), "\\@ViewMan\\#N\\+" + std::to_string(round * 100 + 62));
        EXPECT_EQ(queue.queuedCount, 0.0f);
        EXPECT_EQ(queue.waitingCount(), 0);
    }
    // The read position ends at 189 mod 64 = 61.
    EXPECT_EQ(queue.readPosition, (3 * 63) % 64);

    // The count is compared with 0.5: a stray fraction takes nothing out.
    queue.queuedCount = 0.5f;
    // Taken as takeAll does, because the transmit data is read under this mutex; it stays held to
    // the end of the test.
    std::lock_guard<std::mutex> lock(GS_InterComObject::mutex());
    EXPECT_EQ(queue.getParameterData(1), nullptr);
    EXPECT_EQ(queue.queuedCount, 0.5f);
}

TEST(InterComRing, PostedFieldsAreCutToTheirLimits)
{
    GS_AudioMan engine(nullptr, 2);
    GS_InterComObject queue(&engine);
    // What a post of (addressees, subject, text) stores, and whether a cut is logged.
    struct Case {
        std::string addressees;
        std::string subject;
        std::string text;
        std::string stored;
        bool logged;
    };
    const std::string name40 = repeat('a', 40);
    const std::string text600 = repeat('t', 600);
    const std::string umlauts = repeat('x', 30) + "\xC3\xA4\xC3\xA4";  // 'ä' would straddle 31
    // Each cut of a name, subject or whole text is logged, and the stored text is cut to 511
    // characters. In the umlaut case the name is 30 'x' plus two two-byte characters. A
    // 31-character cut would split the first 'ä' after its first byte, so the stored name stops at
    // the 30 'x'.
    const Case cases[] = {
        {"ViewMan", "S", "T", "\\@ViewMan\\#S\\+T", false},
        {name40 + ",B", "S", "", "\\@" + repeat('a', 31) + ",B\\#S\\+", true},
        {"ViewMan", name40, "T", "\\@ViewMan\\#" + repeat('a', 31) + "\\+T", true},
        {"ViewMan", "S", text600, ("\\@ViewMan\\#S\\+" + text600).substr(0, 511), true},
        {umlauts, "S", "T", "\\@" + repeat('x', 30) + "\\#S\\+T", true},
    };
    for (const Case& c : cases) {
        const std::string log = captureLog([&] { queue.postMessage(c.addressees.c_str(), c.subject.c_str(), c.text.c_str()); });
        // A log line appears for exactly the cases that needed a cut.
        EXPECT_EQ(!log.empty(), c.logged) << log;
        const std::vector<std::string> taken = takeAll(queue);
        ASSERT_EQ(taken.size(), 1u);
        EXPECT_EQ(taken[0], c.stored);
        // At most 511 characters leave room for the terminator in a 512-byte slot.
        EXPECT_LE(taken[0].size(), 511u);
    }
}

TEST(InterComRing, AudioThreadPostsNeverWait)
{
    GS_AudioMan engine(nullptr, 2);
    GS_InterComObject queue(&engine);

    // With the mutex free the message goes straight into the ring.
    queue.postMessageNoWait("ViewMan", "COM_LATENCY_EMERGENCY", "reset");
    EXPECT_EQ(queue.queuedCount, 1.0f);
    // Emptied, so the later count checks start from zero.
    takeAll(queue);

    // Another thread (the editor) holds the mutex: the post returns at once and parks the
    // message; a second one finds the place taken and is dropped.
    std::mutex gate;
    std::condition_variable changed;
    bool held = false;
    bool release = false;
    // The editor thread takes the queue mutex before announcing `held`, so once the main thread
    // sees `held` the mutex is surely taken. The thread then waits on `gate` for `release` while
    // still holding the queue mutex.
    std::thread editor([&] {
        std::lock_guard<std::mutex> queueLock(GS_InterComObject::mutex());
        std::unique_lock<std::mutex> lock(gate);
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> lock(gate);
        // Waits until the editor thread holds the queue mutex.
        changed.wait(lock, [&] { return held; });
    }
    const std::string log = captureLog([&] {
        queue.postMessageNoWait("ViewMan", "COM_LATENCY_EMERGENCY", "first");
        queue.postMessageNoWait("ViewMan", "COM_LATENCY_EMERGENCY", "second");
    });
    // Only the second post is logged: the first is parked, and the second finds the parking place
    // taken.
    EXPECT_EQ(log, "GS_InterComObject::postMessageNoWait: queue busy, message dropped, subject "
                   "\"COM_LATENCY_EMERGENCY\"\n");
    // The parked message is outside the ring, so the count stays 0.
    EXPECT_EQ(queue.queuedCount, 0.0f);
    {
        std::lock_guard<std::mutex> lock(gate);
        release = true;
    }
    changed.notify_all();
    // After the join the queue mutex is free again for the next post.
    editor.join();

    // The parked message enters the ring ahead of the next post.
    queue.postMessage("ViewMan", "N", "later");
    const std::vector<std::string> taken = takeAll(queue);
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0], "\\@ViewMan\\#COM_LATENCY_EMERGENCY\\+first");
    EXPECT_EQ(taken[1], "\\@ViewMan\\#N\\+later");
}

// --- delivery --------------------------------------------------------------------------------

TEST(InterComDelivery, GroupsReceiveMessageEightWithSubjectAndText)
{
    QueueRig rig;
    // The AudioMan group reaches the engine, which records "PING|now". The listeners are not in
    // that group and get nothing.
    rig.deliver("\\@AudioMan\\#PING\\+now");
    EXPECT_EQ(rig.engine.commands, std::vector<std::string>{"PING|now"});
    EXPECT_TRUE(rig.first->commands.empty());

    // "AudioObject" is the kind of every module; the queue does not send to itself.
    rig.deliver("\\@AudioObject\\#S\\+T");
    EXPECT_EQ(rig.first->commands, std::vector<std::string>{"S|T"});
    EXPECT_EQ(rig.second->commands, std::vector<std::string>{"S|T"});
    // The engine's command count stays at one, so the AudioObject group did not include it here.
    EXPECT_EQ(rig.engine.commands.size(), 1u);
    // The queue skips itself, so it keeps no subject or text.
    EXPECT_EQ(rig.queue->getInterComSubject(), nullptr);
    EXPECT_EQ(rig.queue->getInterComText(), nullptr);
}

TEST(InterComDelivery, MessagesWithoutAddresseeOrWithUnknownOnesGoNowhere)
{
    QueueRig rig;
    // Text without an addressee marker is delivered nowhere and logs nothing.
    std::string log = captureLog([&] { rig.deliver("just some text"); });
    EXPECT_EQ(log, "");
    EXPECT_TRUE(rig.engine.commands.empty());
    EXPECT_TRUE(rig.first->messages.empty());

    // An unknown name is logged; the other addressees are still served. Without audio
    // preferences "Preferences" is unknown as well.
    log = captureLog([&] { rig.deliver("\\@Nobody,AudioMan,Preferences\\#S\\+T"); });
    EXPECT_EQ(log, "GS_InterComObject::setParameterComplex addressee not found for name: \"Nobody\"\n"
                   "GS_InterComObject::setParameterComplex addressee not found for name: \"Preferences\"\n");
    // AudioMan is still served despite the unknown names around it.
    EXPECT_EQ(rig.engine.commands, std::vector<std::string>{"S|T"});

    // Only "iMSG" delivers.
    std::int32_t number = GS_InterComObject::kParamTransmit;
    // Setting the transmit parameter delivers nothing.
    rig.queue->setParameterComplex(&number, "\\@AudioMan\\#S\\+T", 0);
    EXPECT_EQ(rig.engine.commands.size(), 1u);
}

TEST(InterComDelivery, OverlongFieldsAreCutAndLoggedOnReceipt)
{
    QueueRig rig;
    const std::string log = captureLog(
        [&] { rig.deliver("\\@AudioMan,2,3,4,5,6,7,8,9\\#" + repeat('S', 32) + "\\+T"); });
    EXPECT_NE(log.find("GS_InterComObject::setParameterComplex: subject longer than 31 characters cut"),
              std::string::npos);
    EXPECT_NE(log.find("GS_InterComObject::setParameterComplex: more than 8 addressees, the others are ignored"),
              std::string::npos);
    EXPECT_EQ(log.find("\"9\""), std::string::npos);
    EXPECT_EQ(rig.engine.commands, std::vector<std::string>{repeat('S', 31) + "|T"});

    // The text read stops at the given size and at 512 characters.
    rig.deliver("\\@AudioMan\\#S\\+0123456789", 18);
    EXPECT_EQ(rig.engine.commands.back(), "S|012");
    rig.deliver("\\@AudioMan\\#S\\+" + repeat('t', 600));
    EXPECT_EQ(rig.engine.commands.back(), "S|" + repeat('t', 512 - 15));
}

// --- the engine's handler --------------------------------------------------------------------

TEST(EngineMessages, TextCommandsOfTheEngine)
{
    QueueRig rig;
    std::string log = captureLog([&] {
        // Key and value are split at the first ':' only, so "Key:a:b" stores key "Key" with value
        // "a:b". Text without ':' logs an error and stores nothing.
        rig.deliver("\\@AudioMan\\#COM_SET_AUDIO_PREF\\+SmoothMidiCtrls:SMOOTH");
        rig.deliver("\\@AudioMan\\#COM_SET_AUDIO_PREF\\+SmoothMidiCtrls");
        rig.deliver("\\@AudioMan\\#COM_SET_AUDIO_PREF\\+Key:a:b");
    });
    EXPECT_EQ(rig.engine.preferences, (std::vector<std::string>{"SmoothMidiCtrls=SMOOTH", "Key=a:b"}));
    EXPECT_EQ(log, "error: GS_PreferencesAudio::decodeIntercomMessage no delimiter ':' found\n");

    // A request for a preference the engine does not know is only logged.
    log = captureLog([&] { rig.deliver("\\@AudioMan\\#COM_REQUEST_AUDIO_PREF\\+BaseLatencyBuffer16"); });
    EXPECT_EQ(log, "GS_AudioMan received INTERCOM_MESSAGE_REQUEST_AUDIO_PREF but didn't find matching preference for "
                   "message: BaseLatencyBuffer16\n");

    // The engine passes this on to each module as kPresetChangedByEditor.
    rig.deliver("\\@AudioMan\\#PRESET_CHANGED_VIA_GUI\\+");
    EXPECT_EQ(rig.first->messages, std::vector<GS_Message>{GS_Message::kPresetChangedByEditor});
    EXPECT_EQ(rig.second->messages, std::vector<GS_Message>{GS_Message::kPresetChangedByEditor});

    // The text goes to the engine's hook and to each module with kPluginInitState.
    rig.deliver("\\@AudioMan\\#SET_PLUGIN_INIT_STATE\\+Author");
    EXPECT_EQ(rig.engine.hookA, std::vector<std::string>{"Author"});
    EXPECT_EQ(rig.first->initTexts, std::vector<std::string>{"Author"});
    EXPECT_EQ(rig.second->initTexts, std::vector<std::string>{"Author"});

    // Other subjects are ignored.
    log = captureLog([&] { rig.deliver("\\@AudioMan\\#create report\\+for me"); });
    EXPECT_EQ(log, "");
    // The listener holds two messages so far, the preset change and the init state; the unknown
    // subject adds none.
    EXPECT_EQ(rig.first->messages.size(), 2u);
    EXPECT_TRUE(rig.engine.posted.empty());
}

TEST(EngineMessages, KeyAndValueOfAPreferenceAreBounded)
{
    QueueRig rig;
    // The key is cut to 63 characters and the value to 127.
    rig.deliver("\\@AudioMan\\#COM_SET_AUDIO_PREF\\+" + repeat('k', 70) + ":" + repeat('v', 200));
    ASSERT_EQ(rig.engine.preferences.size(), 1u);
    EXPECT_EQ(rig.engine.preferences[0], repeat('k', 63) + "=" + repeat('v', 127));
}

TEST(EngineMessages, ViewInitializedMakesTheSupportFolders)
{
    QueueRig rig;
    // The product name in the description becomes the last folder name.
    GS_STD::sprintf(GS_EngineParts::record(rig.engine).description.main, "%s", "Quorivane");
    // The folders are made under XDG_DATA_HOME, which must be set in the test environment.
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(data, nullptr);
    const std::filesystem::path product = std::filesystem::path(data) / "nolt" / "Quorivane";
    // Removed first, so the check only sees a folder made by this delivery.
    std::filesystem::remove_all(product);
    rig.deliver("\\@AudioMan\\#COM_VIEW_INITIALIZED\\+");
    EXPECT_TRUE(std::filesystem::is_directory(product));
    // Success posts no warning.
    EXPECT_TRUE(rig.engine.posted.empty());
}

// A file named "nolt" where the maker's folder belongs: the folders cannot be made.
GS_CHILD_SCENARIO(ViewInitializedWithoutFolders)
{
    const char* data = std::getenv("XDG_DATA_HOME");
    // The return codes tell the parent what went wrong: 3 means the data-home variable is missing,
    // 1 the wrong number of posts, and 2 the wrong warning text.
    if (data == nullptr) return 3;
    std::filesystem::create_directories(data);
    // A plain file where the folder belongs makes creating the folders beneath it fail.
    gs::test::writeFile(std::filesystem::path(data) / "nolt", "not a folder");
    QueueRig rig;
    GS_STD::sprintf(GS_EngineParts::record(rig.engine).description.main, "%s", "Quorivane");
    rig.deliver("\\@AudioMan\\#COM_VIEW_INITIALIZED\\+");
    // Exactly one post is expected: the warning dialog sent to ViewMan.
    if (rig.engine.posted.size() != 1) return 1;
    return rig.engine.posted[0] ==
                   "ViewMan|COM_WARNING_DIALOG|Plugin data could not be found. Did the Installation go wrong?"
               ? 0
               : 2;
}

TEST(EngineMessages, ViewInitializedWarnsWhenTheFoldersCannotBeMade)
{
    // A fresh temporary folder serves as the child's data home, so the blocking file stays apart
    // from the folders the other tests use.
    const std::filesystem::path data = gs::test::makeTempDir("data");
    const gs::test::ChildResult result = gs::test::runChild("ViewInitializedWithoutFolders",
                                                            {{"XDG_DATA_HOME", data.string()}});
    // Exit code 0 means the child saw exactly the expected warning.
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

TEST(EngineMessages, NumberedMessagesOfTheEngine)
{
    PostKeepingEngine engine;
    // The record is zero-initialised, so the swing anchor starts at 0.
    GS_HostSyncInfo record{};
    GS_EngineParts::record(engine).processRecord = &record;

    // 25: a module answered the count request.
    GS_EngineParts::record(engine).moduleCount = 3;
    // Each count answer adds one: 3 becomes 4.
    engine.receiveMessage(nullptr, GS_Message::kModuleCounted, 0, nullptr);
    EXPECT_EQ(GS_EngineParts::record(engine).moduleCount, 4);

    // 32 and 197: the hooks with the data.
    int token = 0;
    // The data pointer reaches the hook unchanged.
    engine.receiveMessage(nullptr, GS_Message::kDiagnostics, 0, &token);
    EXPECT_EQ(engine.hookF, std::vector<void*>{&token});
    char author[] = "Author";
    engine.receiveMessage(nullptr, GS_Message::kPluginInitState, 0, author);
    EXPECT_EQ(engine.hookA, std::vector<std::string>{"Author"});

    // 82: the swing grid restarts at the position only when resync is on.
    record.quarterPosition = 7.5;
    record.swingPosition = 3.0;
    // With resync off, the anchor stays at the record's zeroed value.
    engine.receiveMessage(nullptr, GS_Message::kSwingResync, 0, nullptr);
    EXPECT_EQ(record.swingAnchor, 0.0);
    record.swingResync = 1;
    engine.receiveMessage(nullptr, GS_Message::kSwingResync, 0, nullptr);
    // With resync on, the anchor moves to the current position 7.5 and the swing position restarts
    // at 0.
    EXPECT_EQ(record.swingAnchor, 7.5);
    EXPECT_EQ(record.swingPosition, 0.0);

    // 191: the host hears of changed preferences, when it listens.
    engine.receiveMessage(nullptr, GS_Message::kPreferencesChanged, 0, nullptr);
    struct Call {
        std::int32_t code, value;
        void* user;
    };
    // The callback lambda below captures nothing, so it reaches the calls through this static
    // vector; clearing it first removes anything left from earlier runs.
    static std::vector<Call> calls;
    calls.clear();
    GS_EngineParts::record(engine).hostCallback = [](std::int32_t code, std::int32_t value, void* user) { calls.push_back({code, value, user}); };
    GS_EngineParts::record(engine).hostUserData = &token;
    engine.receiveMessage(nullptr, GS_Message::kPreferencesChanged, 0, nullptr);
    ASSERT_EQ(calls.size(), 1u);
    // The host gets code 8 with value 0, together with the stored user data.
    EXPECT_EQ(calls[0].code, 8);
    EXPECT_EQ(calls[0].value, 0);
    EXPECT_EQ(calls[0].user, &token);

    // 33: answered to the sender; 8 from a sender that is no queue: nothing.
    Listener asker(&engine, "Ask: ask");
    // An answer request is answered to its sender with kNumberSections.
    engine.receiveMessage(&asker, GS_Message::kAnswerRequest, 12, &token);
    EXPECT_EQ(asker.messages, std::vector<GS_Message>{GS_Message::kNumberSections});
    engine.receiveMessage(&asker, GS_Message::kTextCommand, 0, nullptr);
    engine.receiveMessage(&asker, GS_Message::kWriteScriptProperties, 0, nullptr);
    // From a sender that is not the queue, neither a text command nor kWriteScriptProperties
    // reaches the sender or the engine's commands.
    EXPECT_EQ(asker.messages.size(), 1u);
    EXPECT_TRUE(engine.commands.empty());
    // Cleared because the record is local and declared after the engine, so it is destroyed first.
    GS_EngineParts::record(engine).processRecord = nullptr;
}

}  // namespace
