#pragma once
// An engaged test engine of the product "MidiTest" (maker "nolt") with its audio preferences
// and MIDI assignment map, which records what the controller handling queues and tells the
// host. Presets it "loads" are files holding one number: the value of the test module's
// "Range". Its own state is a fixed text, so a restore can be checked.

#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_EngineParts.h"
#include "GlimmersetFrame/GS_HostSyncInfo.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "GlimmersetFrame/GS_MIDIAssign.h"
#include "GlimmersetFrame/GS_Preferences.h"
#include "platform/runloop/ManualClock.h"
#include "tests/GlimmersetFrame/EngineTestRig.h"
#include "tests/support/GS_RecordingEngine.h"
#include "tests/support/LogCapture.h"
#include "tests/support/GS_TestSupport.h"

#include <gtest/gtest.h>

#include <boost/filesystem/path.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace gs::test {

inline constexpr std::uint32_t kMidiTestID = 0x6E6C4D54;  // 'nlMT', a product without a definition row

class MidiRigEngine : public TestEngine {
public:
    MidiRigEngine() { events.reserve(256); }

    void addMidiEvent(std::int32_t type, std::int32_t id, float field1, float field2,
                      std::int32_t timestamp) noexcept override
    {
        events.push_back({type, id, field1, field2, timestamp});
    }
    bool loadPreset(const boost::filesystem::path& file) override
    {
        loadedPresets.push_back(file.filename().string());
        std::ifstream in(file.string());
        float value = 0.0f;
        in >> value;
        setParameterValue(indexOf(kRange), false, value);
        return true;
    }
    char* getStateInfo(std::int32_t* length, std::int32_t, const char*) override
    {
        std::strcpy(state, "#own state");
        if (length != nullptr) *length = static_cast<std::int32_t>(std::strlen(state));
        return state;
    }
    void setStateInfo(const char* blob, std::int32_t length, bool) override { restored.emplace_back(blob, length); }

    std::vector<QueuedEvent> events;
    std::vector<std::string> loadedPresets;
    std::vector<std::string> restored;
    char state[32] = {};
};

class MidiControlFixture : public testing::Test {
protected:
    void SetUp() override
    {
        gs::plat::ManualClock::install();
        engine = std::make_unique<MidiRigEngine>();
        std::strcpy(GS_EngineParts::record(*engine).description.manufacturer, "nolt");
        std::strcpy(GS_EngineParts::record(*engine).description.main, "MidiTest");
        std::strcpy(GS_EngineParts::record(*engine).description.sub, "MidiTest");
        captureLog([&] {
            engine->setPluginID(kMidiTestID);
            engine->setHostCallback(&HostNotifications::record, &host);
            engine->engage();
        });
        GS_InstanceRec* record = engine->getInstanceRec();
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->preferences, nullptr);
        map = record->preferences->createMidiAssignMap();
        ASSERT_NE(map, nullptr);
        // The map lives for the process; every test starts with an empty one, stored as it
        // stands (reading a missing file changes nothing and marks the map stored), so that
        // what an earlier test left unsaved is not written by this one.
        std::memset(map->entries, 0, sizeof(MidiAssignEntry) * MidiAssignMap::kEntrySlots);
        std::memset(map->pages, 0, sizeof(MidiAssignPage) * MidiAssignMap::kPageSlots);
        map->entryCount = 0;
        map->pageCount = 0;
        std::filesystem::remove(assignFile());
        captureLog([&] { map->readFile(assignFile(), engine.get()); });
        engine->events.clear();
        host.calls.clear();
    }
    void TearDown() override
    {
        captureLog([&] { engine.reset(); });
        gs::plat::ManualClock::uninstall();
    }

    std::int32_t index(TestParameter parameter) { return engine->indexOf(parameter); }
    float value(std::int32_t internal) { return engine->getParameterValue(internal, false); }
    void controller(std::int32_t channel, std::int32_t number, std::int32_t v)
    {
        engine->handleMidiController(channel, number, v, 0);
    }
    // Appends an assignment the way the map's readers do.
    MidiAssignEntry& assign(std::uint8_t channel, std::uint8_t cc, std::int32_t parameter, std::uint8_t mode,
                            std::uint8_t type, std::uint8_t page = 0, std::uint8_t pageOnly = 0)
    {
        MidiAssignEntry& e = map->entries[map->entryCount];
        e = MidiAssignEntry{};
        e.channel = channel;
        e.controller = cc;
        e.parameter = parameter;
        e.mode = mode;
        e.page = page;
        e.controllerType = type;
        e.textFlag = 1;
        e.pageOnly = pageOnly;
        map->setNumberOfMIDIassigns(map->entryCount + 1);
        return e;
    }
    void addPage(std::uint8_t number, const char* name, std::uint8_t left, std::uint8_t right)
    {
        MidiAssignPage& page = map->pages[map->pageCount++];
        page = MidiAssignPage{};
        std::strcpy(page.name, name);
        page.number = number;
        page.left = left;
        page.right = right;
    }
    // The assignment file of the product in the sandbox.
    std::string assignFile()
    {
        return std::string(std::getenv("XDG_DATA_HOME")) + "/nolt/com.nolt.MidiTest.midiassign.txt";
    }

    std::unique_ptr<MidiRigEngine> engine;
    HostNotifications host;
    MidiAssignMap* map = nullptr;
};

}  // namespace gs::test
