#pragma once
// The fixture of the info display's tests: a fake interface with the "PCore" parameters the
// display and the init state use, a version module "VERS" and a preset list "Presets" with
// shown presets and folders on disk, the engine-facing calls recorded in order; a context
// that records the texts drawn with their size and colour; a clock the test moves.
//
// THREADS: the test's thread, which is the editor's thread.

#include "GS_Files/GS_ModulePresetList.h"
#include "tests/support/PresetListRig.h"
#include "GS_View/Controls/text/GS_View_InfoDisplay.h"
#include "GS_View/GS_DragDrop.h"
#include "GlimmersetFrame/GS_AudioManager.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "platform/machine/MonotonicClock.h"
#include "presets/GS_PresetDatabase.h"
#include "tests/GS_View/ContextTestSupport.h"
#include "tests/GS_View/ControlFixture.h"
#include "tests/support/GS_TestSupport.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace gs::test {

// The interface of the info display's tests. Parameters: "PCore" PFile, PFold, DFold (texts of
// 64 bytes), MidiL (0..2), MidiT (0..1), PagesOn (0..1), ChLay (0..8) and SurrO (0..2) unless
// the channel parameters are left out; "VERS" Vers (1..3).
class InfoView : public FakeView {
public:
    static inline bool withChannelParameters = true;
    static inline bool withPresetParameters = true;  // PFile, PFold and DFold

    InfoView()
    {
        const std::int32_t core = addModule("PCore");
        if (withPresetParameters) {
            pFile = addParameter(core, "PFile", "Preset File", k_complexText, 0, 64, 0);
            pFold = addParameter(core, "PFold", "Preset Folder", k_complexText, 0, 64, 0);
            dFold = addParameter(core, "DFold", "Display Folder", k_complexText, 0, 64, 0);
        }
        midiL = addParameter(core, "MidiL", "MIDI Learn Mode", k_int, 0, 2, 1);
        midiT = addParameter(core, "MidiT", "MIDI Learn Type", k_int, 0, 1, 0);
        pagesOn = addParameter(core, "PagesOn", "Display Pages", k_int, 0, 1, 1);
        names[midiL] = {"off", "learn", "lock"};
        names[midiT] = {"cc", "nrpn"};
        if (withChannelParameters) {
            chLay = addParameter(core, "ChLay", "Channel Layout", k_int, 0, 8, 2);
            surrO = addParameter(core, "SurrO", "Surround Out", k_int, 0, 2, 1);
        }
        const std::int32_t version = addModule("VERS");
        vers = addParameter(version, "Vers", "Version", k_int, 1, 3, 2);
        names[vers] = {"Classic", "Modern plus", "Current"};
        setValue(midiL, 1);
        setValue(pagesOn, 1);
        setValue(vers, 2);
        if (withChannelParameters) {
            setValue(chLay, 2);
            setValue(surrO, 1);
        }
    }

    void addList(ModulePresetList* list) { presetLists.push_back(list); }

    // The text last written into a text parameter, empty when none was.
    std::string textOf(std::int32_t index) const
    {
        for (auto w = writes.rbegin(); w != writes.rend(); ++w)
            if (w->first == index) return std::string(w->second.data(), strnlen(w->second.data(), w->second.size()));
        return {};
    }

    // --- recorded towards the engine ---------------------------------------------------------
    void view_setParameter(std::int32_t index, const void* value) override
    {
        const GS_parameter* r = getParamInfo(index, false);
        if (r != nullptr && value != nullptr) {
            std::string event = "set ";
            event += r->shortName;
            event += ' ';
            if (r->type == k_complexText) {
                event += static_cast<const char*>(value);
            } else {
                float v;
                std::memcpy(&v, value, sizeof v);
                event += std::to_string(static_cast<int>(v));
            }
            events.push_back(std::move(event));
        }
        FakeView::view_setParameter(index, value);
    }
    void presentPresetChanged() override { events.emplace_back("presentPresetChanged"); }
    void refreshAllParameters() override
    {
        events.emplace_back("refreshAllParameters");
        FakeView::refreshAllParameters();
    }
    void sendInterComMessage(const char* addressees, const char* subject, const char* text) override
    {
        events.push_back(std::string("message ") + addressees + " " + subject + " '" + text + "'");
    }
    void setStateInfo(const void* bytes, std::size_t size, const char* listName) override
    {
        state.assign(static_cast<const char*>(bytes), static_cast<const char*>(bytes) + size);
        std::string event = "setStateInfo ";
        event += std::to_string(size);
        event += ' ';
        event += listName;
        events.push_back(std::move(event));
    }
    // The instance's state is what was last handed to it (a fixed text at first), so that an
    // undo record sees the init state as a change.
    std::vector<std::uint8_t> setModuleSelect(const char*) override
    {
        const std::string& text = state.empty() ? initialState : state;
        return {text.begin(), text.end()};
    }

    std::int32_t pFile = -1, pFold = -1, dFold = -1, midiL = -1, midiT = -1, pagesOn = -1, chLay = -1, surrO = -1,
                 vers = -1;
    std::vector<std::string> events;
    std::string state;
    std::string initialState = "#cm=main\nCcOp=42.00\n";
};

// A preset list that stores what a test wants to see: the database is ready, the drop copies
// nothing unless a test folder does.
class InfoList : public ModulePresetList {
public:
    explicit InfoList(GS_ViewMan* viewMan) : ModulePresetList(viewMan, "Presets", 0)
    {
        reportDatabaseState(*this, GS_Presets::Ready);
    }
    void refreshSelectedFolder(bool userAction) override
    {
        ++refreshes;
        ModulePresetList::refreshSelectedFolder(userAction);
    }
    // The display's loads are kept, not carried out: what a load does is the list's own test.
    void loadPreset(const PresetListItem& item) override { presetFileRequests.push_back(item.getFullPath()); }
    void loadPresetFile(const std::string& path) override { presetFileRequests.push_back(path); }
    const std::vector<std::string>& getPresetFileRequests() const { return presetFileRequests; }
    std::int32_t refreshes = 0;
    std::vector<std::string> presetFileRequests;
};

// A folder of files whose drop "copies" each dropped path to `copied` (empty: reports no
// paths) or fails.
class CopyingFolder : public PresetFSFolder {
public:
    CopyingFolder(std::string name, std::filesystem::path directory, std::vector<std::filesystem::path> made,
                  bool succeeds = true)
        : PresetFSFolder(std::move(name), std::move(directory)), made(std::move(made)), succeeds(succeeds)
    {
    }
    bool performDrop(GS_DragDrop::Session* session) override
    {
        ++drops;
        if (!succeeds) return false;
        if (!made.empty())
            for (const auto& item : session->getCore().mClipboard)
                item->setUserData("ResultingPaths", made);
        return true;
    }
    std::vector<std::filesystem::path> made;
    bool succeeds;
    std::int32_t drops = 0;
};

// What a drag carries besides its place and keys, named once for every test here: its items,
// the operations its source allows and the editor's own source (none for a drag from outside).
inline GS_Clipboard::Items& itemsOf(GS_DragDrop::SessionCore& core) { return core.mClipboard.mItems; }
inline void allowOperations(GS_DragDrop::SessionCore& core, std::int32_t operations)
{
    core.mClipboard.mAllowedOperations = operations;
}
inline void setDragSource(GS_DragDrop::SessionCore& core, GS_Clipboard::Initiator* source)
{
    core.mClipboard.mInitiator = source;
}

// Records the texts drawn with their size and colour; text is as wide as half its font size
// per character.
class TextRecorder : public SoftwareContext {
public:
    struct Text {
        std::string text;
        GS_Rect rect;
        std::int32_t alignment;
        std::int32_t vAlignment;
        float size;
        std::uint32_t colour;
    };
    struct Box {
        GS_Rect rect;
        std::uint32_t colour;
    };
    TextRecorder() { setSize(800, 200); }

    void setColourPacked(std::uint32_t rgba) override
    {
        colour = rgba;
        SoftwareContext::setColourPacked(rgba);
    }
    void drawText(const char* text, const GS_Rect& r, std::int32_t alignment, std::int32_t flags) override
    {
        texts.push_back({text, r, alignment, flags, fontSize, colour});
    }
    float getTextWidth(const char* text) override
    {
        float characters = 0;
        for (const char* c = text; *c != '\0'; ++c)
            if ((static_cast<unsigned char>(*c) & 0xC0) != 0x80) ++characters;
        return 0.5f * fontSize * characters;
    }
    void fillRect(const GS_Rect& r) override
    {
        fills.push_back({r, colour});
        SoftwareContext::fillRect(r);
    }
    void strokeRect(const GS_Rect& r, float width) override
    {
        strokes.push_back({r, colour});
        SoftwareContext::strokeRect(r, width);
    }
    void clear() override
    {
        texts.clear();
        fills.clear();
        strokes.clear();
    }

    std::vector<Text> texts;
    std::vector<Box> fills;
    std::vector<Box> strokes;
    std::uint32_t colour = 0;
};

// The monotonic clock as the test sets it.
struct ManualMicroseconds {
    static inline std::atomic<std::uint64_t> nanoseconds{1'000'000'000};
    static std::uint64_t read() noexcept { return nanoseconds.load(); }
    ManualMicroseconds() { gs::plat::setClockSource(&read); }
    ~ManualMicroseconds() { gs::plat::setClockSource(nullptr); }
    void advance(std::int64_t microseconds) { nanoseconds += static_cast<std::uint64_t>(microseconds) * 1000; }
};

class InfoDisplayFixture : public ControlFixture<InfoView> {
protected:
    void SetUp() override
    {
        InfoView::withChannelParameters = true;
        InfoView::withPresetParameters = true;
        ControlFixture<InfoView>::SetUp();
    }
    void TearDown() override
    {
        ControlFixture<InfoView>::TearDown();
        InfoView::withChannelParameters = true;
        InfoView::withPresetParameters = true;
    }

    // The editor over a process description "Quorivane 1.2.0" of product "Quorivane", with the
    // list "Presets", and the display "Info" at (20, 20, 560, 24).
    GS_View_InfoDisplay* placeDisplay(GS_Rect rect = {20, 20, 560, 24})
    {
        start();
        GS_ProcessDescription description{};
        std::strcpy(description.name, "Quorivane 1.2.0");
        std::strcpy(description.sub, "Quorivane");
        viewMan->setProcessDescription(description);
        list = dynamic_cast<InfoList*>(view->findModulePresetList("Presets"));
        if (list == nullptr) {
            list = new InfoList(viewMan.get());
            view->addList(list);
        }
        auto* display = place<GS_View_InfoDisplay>("InfoDisplay", rect);
        if (display != nullptr) {
            captureLog([&] { display->setName("Info"); });
            viewMan->updateDisplayChain();
            viewMan->updateTimerChain();
        }
        return display;
    }

    // Draws `display` into a fresh recording.
    const std::vector<TextRecorder::Text>& drawn(GS_ViewControl* display)
    {
        recorder.clear();
        captureLog([&] { display->draw(&recorder); });
        return recorder.texts;
    }

    // `count` timer calls of `display`.
    void ticks(GS_ViewControl* display, std::int32_t count)
    {
        captureLog([&] {
            for (std::int32_t i = 0; i < count; ++i) display->timer();
        });
    }

    InfoList* list = nullptr;
    TextRecorder recorder;
};

}  // namespace gs::test
