#pragma once
// A database brought to Ready the way the opener does it with the lock (tables, attached tags
// database from the generator's definition, globals.scan 0), a delegate that writes down what it
// hears, and the timer ticked as the view manager would once the scan under way has ended.

#include "presets/GS_PresetDatabase.h"
#include "presets/GS_PresetSchema.h"
#include "platform/runloop/ManualClock.h"
#include "platform/runloop/RunLoop.h"
#include "tests/presets/PresetDatabaseFixture.h"
#include "tests/support/GS_PresetGenerator.h"
#include "tests/support/PresetScanWait.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace gs::test {

struct RecordingDelegate : GS_Presets::DatabaseUpdatesDelegate {
    void handleDatabaseStateChanged(GS_Presets::Database&, int state, bool) override
    {
        heard.push_back("state " + std::to_string(state));
    }
    void handlePresetsChanged(GS_Presets::Database&) override { heard.push_back("presets"); }
    void handlePresetListChanged(GS_Presets::Database&) override { heard.push_back("list"); }
    void handlePresetFoldersChanged(GS_Presets::Database&, bool flag) override
    {
        heard.push_back(flag ? "folders true" : "folders false");
    }
    void handlePresetTagChanged(GS_Presets::Database&) override {}
    void handlePresetMetaDataChanged(GS_Presets::Database&, GS_PresetMetaDataType) override {}
    void handleSearchListChanged(GS_Presets::Database&) override { heard.push_back("search list"); }
    void handleSearchItemChanged(GS_Presets::Database&) override { heard.push_back("search item"); }
    void handleDatabaseClosing(GS_Presets::Database&) override {}
    void handlePresetsInstalled(GS_Presets::Database&) override {}

    int count(const std::string& what) const { return static_cast<int>(std::count(heard.begin(), heard.end(), what)); }
    std::vector<std::string> heard;
};

class PresetScanFixture : public PresetDatabaseFixture {
protected:
    static constexpr std::uint64_t kStart = 1'000'000'000;

    std::string tagDefinition() const override { return generatedTagDefinition; }

    void SetUp() override
    {
        gs::plat::ManualClock::install(kStart);
        PresetDatabaseFixture::SetUp();
        GS_Presets::schema::createScanTables(impl->connection);
        impl->delegates.push_back(&recorder);
    }

    void TearDown() override
    {
        database.reset();
        gs::plat::ManualClock::uninstall();
    }

    // What the opener leaves behind when it holds the lock and needs no scan.
    void makeReady()
    {
        ASSERT_TRUE(impl->lock.lock());
        impl->connection.execute("UPDATE main.globals SET scan=0;");
        impl->state = GS_Presets::Ready;
    }

    // Waits for the scans under way and ticks the timer until Ready was reported.
    bool tickUntilReady()
    {
        return settleScans(*impl, [&] { impl->timerTick(); }, [&] { return impl->notifiedState == GS_Presets::Ready; });
    }

    // Delivers the observer's pending batch: the run loop one latency on.
    void deliverEvents()
    {
        now += 1'000'000'000;
        gs::plat::RunLoop::current()->runUntil(now);
    }

    std::int64_t count(const std::string& sql) { return impl->connection.queryInt(sql); }
    std::int64_t rows() { return count("SELECT COUNT(*) FROM presets;"); }
    std::int64_t idOf(const std::string& name)
    {
        GS_Sqlite::Statement find(impl->connection, "SELECT presetID FROM presets WHERE name=?1;");
        find.bind(1, name);
        return find.step() ? find.getInt64(0) : -1;
    }
    std::string column(const std::string& sql, const std::string& name)
    {
        GS_Sqlite::Statement find(impl->connection, sql);
        find.bind(1, name);
        return find.step() ? find.getString(0) : std::string("<none>");
    }

    RecordingDelegate recorder;
    std::uint64_t now = kStart;
};

}  // namespace gs::test
