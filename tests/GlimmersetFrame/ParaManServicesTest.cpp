// The parameter manager's services: level data and the update list, meter polling, the state
// version and its messages, text commands, the metadata buffers, the hooks of its own
// parameters, and the binary program snapshot.

#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_EngineParts.h"
#include "tests/support/LogCapture.h"
#include "tests/GlimmersetFrame/ParaManTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

using gs::test::captureLog;
using gs::test::ParaManRig;
using gs::test::RigModule;

// Turns a value pointer into a std::string for comparison. A null pointer becomes the visible text
// "(null)" instead of being passed to the std::string constructor.
std::string textAt(const void* pointer)
{
    return pointer != nullptr ? static_cast<const char*>(pointer) : "(null)";
}

// --- own data parameters -----------------------------------------------------------------------

TEST(ParaManServices, LevelsPackInputAndOutputLevelsIntoNibbles)
{
    ParaManRig rig;
    rig.engage();
    struct Case {
        float level;
        std::uint8_t code;
    };
    // Guards the level code: absent 0, silent 1, else 2 + 13 steps, at most 15.
    const Case cases[] = {{-1.0f, 0}, {0.0f, 1}, {0.0005f, 1}, {0.001f, 2}, {0.5f, 8}, {1.0f, 15}, {1.7f, 15}};
    // Fills all 16 input and output meter slots from the seven cases, with outputs offset by 3 so
    // that each byte mixes two different codes. For k = 3 the input takes 0.001 (code 2) and the
    // output takes case 6, 1.7 (code 15), giving the byte 0x2F.
    GS_AudioMan& engine = *rig.engine;
    for (int k = 0; k < 16; ++k) {
        GS_EngineParts::meters(engine).inputChannelLevels[k] = cases[k % 7].level;
        GS_EngineParts::meters(engine).outputChannelLevels[k] = cases[(k + 3) % 7].level;
    }
    // The hold counter is cleared first so the read below can be seen to load it with 2000.
    GS_EngineParts::meters(engine).levelHoldCounter = 0;
    // Reading the gLevels data parameter packs one byte per channel: the input code in the high
    // nibble and the output code in the low nibble.
    const auto* levels = static_cast<const std::uint8_t*>(
        rig.paraMan->getParameterData(rig.paraMan->globalLocal(GS_ParaMan::gLevels)));
    ASSERT_NE(levels, nullptr);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(levels[k] >> 4, cases[k % 7].code) << k;
        EXPECT_EQ(levels[k] & 0xF, cases[(k + 3) % 7].code) << k;
    }
    EXPECT_EQ(GS_EngineParts::meters(engine).levelHoldCounter, 2000);

    // getParameterData rejects id 0: it returns null and logs the message below, whose text ends
    // in the literal characters |n rather than a newline.
    const std::string log = captureLog([&rig] { EXPECT_EQ(rig.paraMan->getParameterData(0), nullptr); });
    EXPECT_NE(log.find("GS_ParaMan::getParameterData ( int id ) wrong id!!!|n"), std::string::npos);
}

TEST(ParaManServices, TheUpdateListHandsOutEachTouchedParameterOnce)
{
    ParaManRig rig;
    rig.engage();
    GS_ParaMan& pm = *rig.paraMan;
    // globalLocal maps the manager's global enumerator to the id getParameterData expects. For
    // gUpdCplx, each read pops one entry of the update list.
    const std::int32_t local = pm.globalLocal(GS_ParaMan::gUpdCplx);
    auto next = [&pm, local] { return *static_cast<const std::int32_t*>(pm.getParameterData(local)); };

    // Noting the same parameter twice stores it once, so the first read yields 12 and the second
    // finds the list empty and yields 0.
    pm.noteTouchedParameter(12);
    pm.noteTouchedParameter(12);
    EXPECT_EQ(next(), 12);
    EXPECT_EQ(next(), 0);

    // The 33rd note overwrites entry 0, so 101 is lost. Reading then starts at entry 0 (133) and
    // goes on to entry 1 (102).
    for (std::int32_t i = 1; i <= 33; ++i) pm.noteTouchedParameter(100 + i);
    EXPECT_EQ(pm.updateList[0], 133);  // the 33rd replaces entry 0
    EXPECT_EQ(next(), 133);
    EXPECT_EQ(next(), 102);
}

// --- meters ------------------------------------------------------------------------------------

struct ChangeRecorder : GS_ParameterChangeListener {
    // Appends every parameterChanged call in arrival order, so tests can count reports and inspect
    // the last index and value.
    void parameterChanged(std::int32_t index, float value) override { changes.emplace_back(index, value); }
    std::vector<std::pair<std::int32_t, float>> changes;
};

TEST(ParaManMeters, MetersArePolledEveryIntervalAndOnlyChangesAreReported)
{
    ParaManRig rig;
    RigModule* module = rig.addModule("Met: Meter");
    // A single meter parameter with range 0..1. The polls below read it from the module's float
    // storage.
    module->add("Level", "Level", k_meter, 0, 1, 0);
    rig.engage();
    ChangeRecorder recorder;
    rig.paraMan->setParameterChangeListener(&recorder);
    const std::int32_t level = rig.index(module, 0);
    rig.paraMan->pollMeterParameters(2048);  // settles the manager's own meters
    // Drops the reports from that first poll so only the loop's changes are counted.
    recorder.changes.clear();

    std::vector<std::int32_t> reportedAt;
    // Each block writes a new meter value, but reports appear only on blocks 4, 8 and 12. At 512
    // samples per block a poll fires every fourth block, that is every 2048 samples, and values
    // written in between are never seen.
    for (std::int32_t block = 1; block <= 12; ++block) {
        module->setFloat(0, 0.01f * static_cast<float>(block));
        const std::size_t before = recorder.changes.size();
        rig.paraMan->pollMeterParameters(512);
        if (recorder.changes.size() > before) reportedAt.push_back(block);
    }
    EXPECT_EQ(reportedAt, (std::vector<std::int32_t>{4, 8, 12}));
    // The report carries the internal index and the value at the polling block: 12 × 0.01 = 0.12.
    EXPECT_EQ(recorder.changes.back(), std::make_pair(level, 0.12f));

    recorder.changes.clear();
    rig.paraMan->pollMeterParameters(4096);  // nothing changed since the last poll
    EXPECT_TRUE(recorder.changes.empty());

    // The value changes once, so these 5000 samples produce exactly one report even though they
    // span more than two intervals.
    module->setFloat(0, 0.5f);
    rig.paraMan->pollMeterParameters(5000);
    EXPECT_EQ(recorder.changes.size(), 1u);
    // The counter keeps the leftover samples: 5000 − 2 × 2048 = 904. The 4096-sample poll before
    // this one left none.
    EXPECT_EQ(rig.paraMan->meterCounter, 904u);
}

TEST(ParaManMeters, CpuLoadAndUsageMetersReadTheirSources)
{
    ParaManRig rig;
    rig.engage();
    // setCpuLoad feeds the CPU meter directly. ModU1 reads 1.0, the bottom of its range 1..2.
    rig.paraMan->setCpuLoad(42.5f);
    EXPECT_EQ(rig.value(rig.core("CPU")), 42.5f);
    EXPECT_EQ(rig.value(rig.core("ModU1")), 1.0f);
}

// --- state version and messages ----------------------------------------------------------------

TEST(ParaManServices, AChangedStateVersionIsAnnouncedToEveryModule)
{
    ParaManRig rig;
    RigModule* module = rig.addModule("Obs: Observer");
    rig.engage();
    // The sync object starts at version 65537, so setting that same version sends no message.
    ASSERT_EQ(rig.sync->version, 65537);
    rig.paraMan->setStateVersion(65537, false);
    EXPECT_TRUE(module->versionMessages.empty());
    // A different version reaches every module as a version message and is written back to the
    // sync object.
    rig.paraMan->setStateVersion(70000, false);
    EXPECT_EQ(module->versionMessages, std::vector<std::int32_t>{70000});
    EXPECT_EQ(rig.sync->version, 70000);

    // Message kStateVersion from elsewhere is taken quietly.
    rig.paraMan->receiveMessage(nullptr, GS_Message::kStateVersion, 80000, nullptr);
    // The stored stateVersion changes, while the module still holds only its one earlier message.
    EXPECT_EQ(rig.paraMan->stateVersion, 80000u);
    EXPECT_EQ(module->versionMessages.size(), 1u);
}

TEST(ParaManServices, MessageNinetyOneReadsATextForTheSelectedModule)
{
    ParaManRig rig;
    RigModule* filter = rig.addModule("VCF: Filter");
    // Cut is hidden, so a text read that skipped hidden parameters would leave it at 0.
    filter->add("Cut", "Cutoff", k_float, 0, 1, 0, GS_ParamFlags::hidden);
    rig.engage();
    // SelMod is set to 4 so the test can show that the message leaves the selected module
    // unchanged.
    rig.set(rig.core("SelMod"), 4.0f);
    char text[] = "#cm=VCF\nCut=0.5\n";
    // The message value carries the target module's id and the data carries the text: a #cm line
    // and one assignment by short name.
    captureLog([&] { rig.paraMan->receiveMessage(nullptr, GS_Message::kSelectedState, filter->getModuleID(), text); });
    EXPECT_EQ(filter->floatValue(0), 0.5f) << "read at level 2, hidden parameters included";
    EXPECT_EQ(rig.value(rig.core("SelMod")), 4.0f);
}

TEST(ParaManServices, LockAndUnlockCommandsTakeAnInternalIndex)
{
    ParaManRig rig;
    rig.engage();
    GS_ParaMan& pm = *rig.paraMan;
    // The parameter count is one past the last internal index, so it must be refused.
    const std::string n = std::to_string(pm.getParameterCount());
    struct Case {
        const char* subject;
        std::string argument;
        bool locked;
    };
    // Guards the subjects (exact) and the index check; each case starts unlocked.
    const Case cases[] = {
        {"lock Parameter", "12", true},    {"lock Parameter", "-3", false},  {"lock Parameter", "abc", false},
        {"lock Parameter", n, false},      {"lock parameter", "12", false},  {"unlock Parameter", "12", false},
    };
    for (const Case& c : cases) {
        // Unlocks every record before each case so that the count below reflects only that one
        // command.
        for (GS_parameter* r = pm.getParameterRecords(); r < pm.getParameterRecords() + pm.getParameterCount(); ++r) {
            r->flags &= ~GS_ParamFlags::locked;
        }
        // Subjects are matched exactly, so lower-case "parameter" does nothing. Negative,
        // non-numeric and out-of-range arguments lock nothing, and "unlock" on an unlocked record
        // leaves the count at 0.
        pm.handleTextCommand(c.subject, c.argument.c_str());
        std::int32_t lockedCount = 0;
        for (std::int32_t i = 0; i < pm.getParameterCount(); ++i) {
            lockedCount += (rig.record(i).flags & GS_ParamFlags::locked) != 0 ? 1 : 0;
        }
        EXPECT_EQ(lockedCount, c.locked ? 1 : 0) << c.subject << " " << c.argument;
        EXPECT_EQ((rig.record(12).flags & GS_ParamFlags::locked) != 0, c.locked) << c.subject << " " << c.argument;
    }

    // Both commands log the affected record's long name, after "locked " or "unlocked ".
    const std::string lockLog = captureLog([&pm] { pm.handleTextCommand("lock Parameter", "12"); });
    EXPECT_NE(lockLog.find(std::string("locked ") + rig.record(12).longName), std::string::npos) << lockLog;
    const std::string unlockLog = captureLog([&pm] { pm.handleTextCommand("unlock Parameter", "12"); });
    EXPECT_NE(unlockLog.find(std::string("unlocked ") + rig.record(12).longName), std::string::npos);
    EXPECT_EQ(rig.record(12).flags & GS_ParamFlags::locked, 0u);
}

// --- buffers and own parameter hooks -----------------------------------------------------------

TEST(ParaManServices, MetadataBuffersGrowAndLoseTheirTextOnlyWhenTooSmall)
{
    ParaManRig rig;
    rig.engage();
    GS_ParaMan& pm = *rig.paraMan;
    // Starting capacities of the seven metadata buffers, in the manager's own order.
    EXPECT_EQ(std::vector<std::int32_t>(pm.metaCapacities, pm.metaCapacities + 7),
              (std::vector<std::int32_t>{128, 512, 512, 512, 512, 512, 128}));
    // Texts are stored before the resize so the test can see which ones survive it.
    pm.setParameterValueComplex(rig.core("MetaA"), "lost", 0);
    pm.setParameterValueComplex(rig.core("MetaD"), "kept", 0);
    pm.setParameterValueComplex(rig.core("MetaB"), "bank", 0);

    // Capacities only grow here: 200 and 600 exceed 128 and 512 and replace them. The 100 and the
    // zeros leave 512 in place, and the last argument, 1000, leaves the seventh capacity at 128.
    pm.allocateStateBuffers(200, 100, 600, 0, 0, 0, 1000);
    EXPECT_EQ(std::vector<std::int32_t>(pm.metaCapacities, pm.metaCapacities + 7),
              (std::vector<std::int32_t>{200, 512, 600, 512, 512, 512, 128}));
    // After the resize MetaA's text is gone while MetaD's and MetaB's remain, matching the rule in
    // the test's name that text is lost only when a buffer is too small.
    EXPECT_EQ(textAt(pm.getParameterValuePointer(pm.globalLocal(GS_ParaMan::gMetaA))), "");
    EXPECT_EQ(textAt(pm.getParameterValuePointer(pm.globalLocal(GS_ParaMan::gMetaD))), "kept");
    EXPECT_EQ(textAt(pm.getParameterValuePointer(pm.globalLocal(GS_ParaMan::gMetaB))), "bank");
}

TEST(ParaManServices, OwnParametersReachTheEngine)
{
    ParaManRig rig;
    rig.engage();
    GS_ParaMan& pm = *rig.paraMan;
    // Clears the notifications from set-up so that only those caused by the steps below are
    // compared.
    rig.engine->notifications.clear();

    // Setting PFile copies the file name into presetName.
    pm.setParameterValueComplex(rig.core("PFile"), "song.qvp", 0);
    EXPECT_EQ(textAt(pm.presetName), "song.qvp");
    pm.readingState = true;
    pm.setParameterValueComplex(rig.core("PFile"), "other.qvp", 0);
    pm.readingState = false;
    // initPresetName resets the name to "initialize.qvp", whatever PFile set before.
    pm.initPresetName();
    EXPECT_EQ(textAt(pm.presetName), "initialize.qvp");
    rig.set(rig.core("CtrlA"), 0.0f);
    using Notification = gs::test::RigEngine::Notification;
    EXPECT_EQ(rig.engine->notifications, (std::vector<Notification>{{2, 0}, {8, 0}}));

    struct Case {
        std::int32_t parameter;
        std::int32_t command;
        const char* call;  // null: nothing
    };
    // Guards the MIDI learn commands the editor sends through "MidiC".
    const Case cases[] = {{7, 0, "remove 7"}, {7, 1, "select 7"}, {7, 3, "add 7"}, {0, 4, "clear"}, {7, 2, nullptr}};
    for (const Case& c : cases) {
        rig.engine->midiCalls.clear();
        // MidiC takes 8 bytes: two 32-bit ints, the parameter first and then the command code.
        // Code 2 leads to no MIDI learn call, and code 4 clears without naming a parameter.
        const std::int32_t command[2] = {c.parameter, c.command};
        pm.setParameterValueComplex(rig.core("MidiC"), command, 8);
        if (c.call == nullptr) {
            EXPECT_TRUE(rig.engine->midiCalls.empty()) << c.command;
        } else {
            EXPECT_EQ(rig.engine->midiCalls, std::vector<std::string>{c.call}) << c.command;
        }
    }
}

// --- binary program snapshot -------------------------------------------------------------------

// The records of a snapshot, by index: size and the value bytes.
std::map<std::uint32_t, std::vector<std::uint8_t>> readRecords(const std::uint8_t* bytes, std::int32_t size,
                                                               std::vector<std::uint32_t>* order = nullptr)
{
    // Each record is a 2-byte little-endian length, a 2-byte index and the value bytes, padded to
    // a multiple of 4. A zero length ends the walk, a repeated index keeps its later value, and
    // order receives the indices as they are read.
    std::map<std::uint32_t, std::vector<std::uint8_t>> records;
    std::int32_t at = 0;
    // Stops when fewer than 4 bytes remain for a header, so a snapshot without an end mark is
    // still read to its end.
    while (at + 4 <= size) {
        const std::uint32_t length = bytes[at] | bytes[at + 1] << 8;
        const std::uint32_t index = bytes[at + 2] | bytes[at + 3] << 8;
        if (length == 0) break;
        records[index] = std::vector<std::uint8_t>(bytes + at + 4, bytes + at + 4 + length);
        if (order != nullptr) order->push_back(index);
        // The length is rounded up to a multiple of 4: a 6-byte value advances 4 + 8 = 12 bytes,
        // and a 4-byte float advances 4 + 4 = 8.
        at += 4 + static_cast<std::int32_t>((length + 3) & ~3u);
    }
    return records;
}

struct SnapshotRig {
    // The enumerators follow the order of the add calls below, so each one also gives the
    // parameter's position within the module.
    enum : std::int32_t { smooth, mode, plain, text, data, hidden, noSnapshot, notIn, level, locked };

    SnapshotRig()
    {
        module = rig.addModule("Snp: Snapshot");
        // One parameter per snapshot concern: a smoothed float, an integer, a plain float, text,
        // 6-byte data, three exclusion flags, a meter, and one that a test later locks by command.
        module->add("Smooth", "Smooth", k_float, 0, 1, 0, GS_ParamFlags::smoothed);
        module->add("Mode", "Mode", k_int, 0, 4, 0);
        module->add("Plain", "Plain", k_float, -10, 10, 0);
        module->add("Text", "Text", k_complexText, 0, 16, 0);
        module->add("Data", "Data", k_complex, 0, 6, 0);
        module->add("Hidden", "Hidden", k_float, 0, 1, 0, GS_ParamFlags::hidden);
        module->add("NoSnap", "NoSnap", k_float, 0, 1, 0, GS_ParamFlags::noSnapshot);
        module->add("NotIn", "NotIn", k_float, 0, 1, 0, GS_ParamFlags::notInSnapshot);
        module->add("Level", "Level", k_meter, 0, 1, 0);
        module->add("Locked", "Locked", k_float, 0, 1, 0);
        // A bypassable module whose Depth appears in a snapshot only while its Active parameter is
        // on.
        sleeper = rig.addModule("Slp: Sleeper", GS_AudioObject::kTypeBypassable);
        sleeper->add("Depth", "Depth", k_float, 0, 1, 0);
        rig.engage();
        active = 1;  // "Active Slp", behind the root's routing parameter
    }
    // Maps a position in the snapshot module to its internal index.
    std::int32_t at(std::int32_t n) const { return rig.index(module, n); }
    std::vector<std::uint8_t> take()
    {
        std::int32_t size = 0;
        // The bytes are copied into the returned vector at once, so later state changes cannot
        // alter a snapshot already taken.
        const std::uint8_t* bytes = rig.paraMan->getBinaryState(&size);
        return {bytes, bytes + size};
    }
    void apply(const std::vector<std::uint8_t>& snapshot)
    {
        rig.paraMan->setBinaryState(snapshot.data(), static_cast<std::int32_t>(snapshot.size()));
    }
    void setAll(float v, const char* label, std::uint8_t byte)
    {
        GS_ParaMan& pm = *rig.paraMan;
        // Sets every float to v and Mode to v × 4 (0.5 gives 2). It also sets the text, all six
        // data bytes, the meter through the module's own storage, and the sleeper's Depth.
        for (std::int32_t n : {smooth, plain, hidden, noSnapshot, notIn, locked}) rig.set(at(n), v, true);
        rig.set(at(mode), v * 4.0f, true);
        pm.setParameterValueComplex(at(text), label, 0);
        const std::uint8_t bytes[6] = {byte, byte, byte, byte, byte, byte};
        pm.setParameterValueComplex(at(data), bytes, 6);
        module->setFloat(level, v);
        rig.set(rig.index(sleeper, 0), v, true);
    }

    ParaManRig rig;
    RigModule* module = nullptr;
    RigModule* sleeper = nullptr;
    std::int32_t active = 0;
};

TEST(ParaManSnapshot, RecordsStartWithTheVersionAndPadDataToFourBytes)
{
    SnapshotRig s;
    // 0.5, "half" and 0xAB are the values the records are checked against below.
    s.setAll(0.5f, "half", 0xAB);
    const std::vector<std::uint8_t> snapshot = s.take();
    ASSERT_GE(snapshot.size(), 8u);
    // First record: length 4, index 0xFFFF, then the version value 0x00010001 in little-endian
    // order.
    EXPECT_EQ(std::vector<std::uint8_t>(snapshot.begin(), snapshot.begin() + 8),
              (std::vector<std::uint8_t>{4, 0, 0xFF, 0xFF, 0x01, 0x00, 0x01, 0x00}));  // 65537

    std::vector<std::uint32_t> order;
    const auto records = readRecords(snapshot.data(), static_cast<std::int32_t>(snapshot.size()), &order);
    const auto data = static_cast<std::uint32_t>(s.at(SnapshotRig::data));
    // The data record holds exactly its six bytes, because readRecords leaves the padding out.
    ASSERT_TRUE(records.count(data));
    EXPECT_EQ(records.at(data), std::vector<std::uint8_t>(6, 0xAB));
    // The record after the data starts behind 2 padding bytes.
    const auto position = std::find(order.begin(), order.end(), data) - order.begin();
    ASSERT_LT(position + 1, static_cast<std::ptrdiff_t>(order.size()));
    // Hidden, noSnapshot, notIn and level all sit between data and locked in the module, so once
    // they are left out, locked directly follows data.
    EXPECT_EQ(order[position + 1], static_cast<std::uint32_t>(s.at(SnapshotRig::locked)));

    // Kinds and flags that stay out of a snapshot.
    for (std::int32_t n : {SnapshotRig::hidden, SnapshotRig::noSnapshot, SnapshotRig::notIn, SnapshotRig::level}) {
        EXPECT_FALSE(records.count(static_cast<std::uint32_t>(s.at(n)))) << n;
    }
    // The manager's own Levels display parameter is kept out as well.
    EXPECT_FALSE(records.count(static_cast<std::uint32_t>(s.rig.core("Levels"))));
    float plain = 0;
    // Float records hold the raw 4 bytes of the value.
    std::memcpy(&plain, records.at(static_cast<std::uint32_t>(s.at(SnapshotRig::plain))).data(), 4);
    EXPECT_EQ(plain, 0.5f);
    std::int32_t size = 0;
    s.rig.paraMan->getBinaryState(&size);
    // Every record is padded, so the total size is a multiple of 4.
    EXPECT_EQ(size % 4, 0);
}

TEST(ParaManSnapshot, ApplyingASnapshotRestoresWhatItHolds)
{
    SnapshotRig s;
    s.setAll(0.5f, "half", 0xAB);
    s.rig.set(s.active, 0.0f, true);  // the sleeper's values stay out of the snapshot
    const std::vector<std::uint8_t> snapshot = s.take();

    s.setAll(0.25f, "quarter", 0x11);
    s.rig.set(s.at(SnapshotRig::smooth), 1.0f);  // a ramp that the snapshot cancels
    // Running blocks lets the ramp start moving, so its cancellation can be observed.
    s.rig.blocks(3);
    // Locking the parameter makes the apply skip it, so it keeps 0.25.
    s.rig.paraMan->handleTextCommand("lock Parameter", std::to_string(s.at(SnapshotRig::locked)).c_str());
    s.apply(snapshot);

    RigModule& m = *s.module;
    EXPECT_EQ(m.floatValue(SnapshotRig::smooth), 0.5f);
    // Mode holds 0.5 × 4 = 2.
    EXPECT_EQ(m.intValue(SnapshotRig::mode), 2);
    EXPECT_EQ(m.floatValue(SnapshotRig::plain), 0.5f);
    EXPECT_EQ(textAt(m.bytes(SnapshotRig::text)), "half");
    EXPECT_EQ(m.bytes(SnapshotRig::data)[5], 0xAB);
    // Parameters kept out of the snapshot, and the locked one, keep the values written after the
    // snapshot was taken.
    for (std::int32_t n : {SnapshotRig::hidden, SnapshotRig::noSnapshot, SnapshotRig::notIn, SnapshotRig::locked,
                           SnapshotRig::level}) {
        EXPECT_EQ(m.floatValue(n), 0.25f) << n;
    }
    EXPECT_EQ(s.sleeper->floatValue(0), 0.25f);
    s.rig.blocks(5);
    EXPECT_EQ(m.floatValue(SnapshotRig::smooth), 0.5f);  // no ramp left over
}

TEST(ParaManSnapshot, AForeignVersionWordIsTakenAndAnnounced)
{
    SnapshotRig s;
    // The snapshot module records version messages, so it serves as the observer.
    RigModule* observer = s.module;
    std::vector<std::uint8_t> snapshot = s.take();
    // Applying a snapshot whose version equals the current one announces nothing.
    s.apply(snapshot);
    EXPECT_TRUE(observer->versionMessages.empty());
    // Byte 4 is the low byte of the version value 0x00010001; setting it to 0x02 gives 0x00010002.
    snapshot[4] = 0x02;  // 65538
    s.apply(snapshot);
    EXPECT_EQ(observer->versionMessages, std::vector<std::int32_t>{65538});
    EXPECT_EQ(s.rig.sync->version, 65538);
}

TEST(ParaManSnapshot, DamagedSnapshotsAreAppliedOnlyAsFarAsTheyHold)
{
    SnapshotRig s;
    const auto plain = static_cast<std::uint32_t>(s.at(SnapshotRig::plain));
    const auto data = static_cast<std::uint32_t>(s.at(SnapshotRig::data));
    auto floatRecord = [](std::uint32_t index, float value) {
        // The record's four leading bytes, then the value's four bytes in place.
        std::vector<std::uint8_t> r = {4, 0, static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8),
                                       0, 0, 0, 0};
        std::memcpy(r.data() + 4, &value, 4);
        return r;
    };
    // Concatenates header and record pieces into one snapshot.
    auto join = [](std::vector<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // Claims 3 value bytes for the data parameter. The fourth byte is padding and must not be
    // copied.
    const std::vector<std::uint8_t> shortData = {3, 0, static_cast<std::uint8_t>(data), 0, 7, 7, 7, 0};
    // A zero-length header ends the snapshot.
    const std::vector<std::uint8_t> endMark = {0, 0, 0, 0};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        float plainAfter;
        std::uint8_t dataAfter[6];
    };
    // Guards the reader against records it cannot trust: it copies only what a record holds,
    // never reads past the snapshot and skips what names no parameter.
    const std::vector<Case> cases = {
        {"no end mark", floatRecord(plain, 3.0f), 3.0f, {0, 0, 0, 0, 0, 0}},
        {"cut inside a record", {4, 0, static_cast<std::uint8_t>(plain), 0, 0, 0}, 0.0f, {0, 0, 0, 0, 0, 0}},
        {"size beyond the end", join({floatRecord(plain, 2.0f), {200, 0, static_cast<std::uint8_t>(data), 0, 1}}),
         2.0f, {0, 0, 0, 0, 0, 0}},
        {"short data record", join({shortData, endMark}), 0.0f, {7, 7, 7, 0, 0, 0}},
        {"reserved and unknown indices", join({floatRecord(0xFFF5, 1.0f), floatRecord(0x7000, 1.0f),
                                               floatRecord(plain, 5.0f), endMark}),
         5.0f, {0, 0, 0, 0, 0, 0}},
        {"wrong size for a float", join({{2, 0, static_cast<std::uint8_t>(plain), 0, 1, 1, 0, 0}, endMark}), 0.0f,
         {0, 0, 0, 0, 0, 0}},
        {"a lone end mark", endMark, 0.0f, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Resets plain and the data bytes before each case so that only what the case applies
        // shows up.
        s.rig.set(s.at(SnapshotRig::plain), 0.0f, true);
        std::memset(s.module->bytes(SnapshotRig::data), 0, 6);
        // How the cases play out. A record cut after 2 of its 4 value bytes is ignored. A record
        // claiming 200 bytes is dropped, while the record before it stays applied. A 2-byte value
        // is not taken as a float. Indices 0xFFF5 and 0x7000 are skipped, and reading goes on to
        // reach plain.
        captureLog([&] { s.apply(c.bytes); });
        EXPECT_EQ(s.module->floatValue(SnapshotRig::plain), c.plainAfter) << c.what;
        EXPECT_EQ(std::vector<std::uint8_t>(s.module->bytes(SnapshotRig::data), s.module->bytes(SnapshotRig::data) + 6),
                  std::vector<std::uint8_t>(c.dataAfter, c.dataAfter + 6))
            << c.what;
        // After any apply, even one that changed nothing, changes take effect immediately until
        // the next block; blocks(1) ends that state before the next case.
        EXPECT_TRUE(s.rig.paraMan->immediateUntilNextBlock()) << c.what;
        s.rig.blocks(1);
    }
    // A null pointer and a zero size are passed with no expectation beyond the calls returning.
    s.rig.paraMan->setBinaryState(nullptr, 8);
    s.rig.paraMan->setBinaryState(endMark.data(), 0);
}

}  // namespace
