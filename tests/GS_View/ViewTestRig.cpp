/*
 * Test editor interfaces and shared helpers for control tests. InProcessView passes each write to
 * an engaged product engine, then to the base interface, and records gestures and resize requests.
 * FakeView keeps its own parameter records and per-parameter byte storage, and logs each write's
 * bytes so tests can read back floats in order. ProductEditor builds the engine, the view and then
 * the view manager, and tears them down in reverse. The remaining helpers capture a control's
 * script text, compare rectangles, link selections and read or record menu entries.
 */
#include "tests/GS_View/ViewTestRig.h"

#include "GS_View/Controls/common/GS_ControlFactories.h"
#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_AudioObject.h"
#include "GlimmersetFrame/GS_MemoryRecord.h"
#include "GlimmersetFrame/GS_ParaMan.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "tests/support/LogCapture.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cmath>
#include <cstring>

bool operator==(const GS_Rect& a, const GS_Rect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::ostream& operator<<(std::ostream& out, const GS_Rect& r)
{
    return out << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

namespace gs::test {

InProcessView::InProcessView(GS_AudioMan* audioMan) : TestViewInterface(audioMan) {}

void InProcessView::buildParameterConnections(GS_ViewMan* owner)
{
    // The host's automation list: every published parameter that is not binary data.
    automatableTable.clear();
    // The table is cleared first, so a second build replaces the entries instead of appending to
    // them.
    GS_AudioMan* audioMan = getAudioMan();
    const std::int32_t published = audioMan->getNumParametersOfKind(1);
    // Slot h always gets an entry, -1 when rejected, so a position in the table stays the host's
    // index h and hostIndexOf can answer with that position.
    for (std::int32_t h = 0; h < published; ++h) {
        const std::int32_t index = audioMan->mapParameterIndex(h);
        const GS_parameter* record = audioMan->getParamInfo(index, false);
        automatableTable.push_back(record != nullptr && (record->type & 0xFF) != 4 ? index : -1);
    }
    GS_View_Interface::buildParameterConnections(owner);
}

// A linear search that answers the first host slot holding this parameter, or -1 when none does.
std::int32_t InProcessView::hostIndexOf(std::int32_t parameterIndex) const
{
    for (std::size_t h = 0; h < automatableTable.size(); ++h)
        if (automatableTable[h] == parameterIndex) return static_cast<std::int32_t>(h);
    return -1;
}

void* InProcessView::getParameterValuePointer(std::int32_t index) { return engineValueAsFloat(index); }

// A missing record or value is ignored entirely, and the base is not told either. The engine is
// updated before the base is notified.
void InProcessView::view_setParameter(std::int32_t index, const void* value)
{
    const GS_parameter* record = getParamInfo(index, false);
    if (record == nullptr || value == nullptr) return;
    if ((record->type & 0xFF) == 4) {
        getAudioMan()->setParameterValueComplex(index, value, 0);
    } else {
        // memcpy reads the float from a buffer that may not be aligned for float.
        float v;
        std::memcpy(&v, value, sizeof v);
        getAudioMan()->setParameterValue(index, false, v);
    }
    GS_View_Interface::view_setParameter(index, value);
}

void InProcessView::setParameterGesture(std::int32_t index, bool begin) { gestures.emplace_back(index, begin); }

void InProcessView::resizeView(float width, float height) { resizes.emplace_back(width, height); }

std::unique_ptr<Quorivane_AudioMan> makeProductEngine()
{
    auto engine = std::make_unique<Quorivane_AudioMan>(kQuorivanePluginID);
    engine->setHostName("TestHost");
    engine->setPluginAPI("VST");
    engine->engage();
    return engine;
}

ProductEditor::ProductEditor()
{
    // The engine's start logs, so it and the view are made inside captureLog. The order matters
    // because the view keeps the engine's pointer and the view manager keeps the view's.
    captureLog([&] {
        engine = makeProductEngine();
        view = std::make_unique<InProcessView>(engine.get());
    });
    viewMan = makeViewMan(view.get());
}

ProductEditor::~ProductEditor()
{
    // Teardown runs in reverse of construction: beforeDelete while everything still exists, then
    // the view manager before the interface it was built over, then the engine the interface
    // points at.
    captureLog([&] {
        if (viewMan) viewMan->beforeDelete();
        viewMan.reset();
        view.reset();
        engine.reset();
    });
}

std::int32_t ProductEditor::indexOf(const char* module, const char* parameter) const
{
    return engine->getParameterIndex(module, parameter);
}

float ProductEditor::value(std::int32_t index) const { return engine->getParameterValue(index, false); }

FakeView::FakeView() : TestViewInterface(nullptr) {}

std::int32_t FakeView::addModule(const char* shortName, std::int32_t moduleID)
{
    // Value-initialising the record and copying at most size - 1 bytes keeps the short ID
    // NUL-terminated and truncates longer names. For example, a third module added with no
    // moduleID gets index 2 and moduleID 2.
    GS_parameterModuleInfo info{};
    std::strncpy(info.shortID, shortName, sizeof info.shortID - 1);
    const auto index = static_cast<std::int32_t>(ModuleInfo.size());
    info.moduleID = moduleID < 0 ? index : moduleID;
    ModuleInfo.push_back(info);
    return index;
}

std::int32_t FakeView::addParameter(std::int32_t module, const char* shortName, const char* longName,
                                    std::int32_t type, float minValue, float maxValue, float value,
                                    std::uint32_t flags, float skew)
{
    GS_parameter r{};
    // The id equals the record's position, which is what getParamInfo and the value storage index
    // by.
    r.ParamID = static_cast<std::int32_t>(records.size());
    std::strncpy(r.shortName, shortName, sizeof r.shortName - 1);
    std::strncpy(r.longName, longName, sizeof r.longName - 1);
    r.type = type;
    r.minValue = minValue;
    r.maxValue = maxValue;
    r.curve = skew;
    r.flags = flags;
    r.moduleID = module;
    records.push_back(r);
    // Complex storage is maxValue bytes only when that is finite and lies in (128, 65536]. For
    // example, maxValue 512 gives 512 bytes, while 64 or infinity gives the 128-byte default.
    const bool complex = (type & 0xFF) == k_complex && std::isfinite(maxValue) && maxValue > 128 && maxValue <= 65536;
    values.emplace_back(complex ? static_cast<std::size_t>(maxValue) : 128u, '\0');
    // Only the first four bytes are written; the rest of the storage stays zero.
    setValue(r.ParamID, value);
    return r.ParamID;
}

std::int32_t FakeView::addMatrixModule(const char* shortName, float source, float via, std::vector<float> destinations)
{
    const std::int32_t module = addModule(shortName);
    const std::string name(shortName);
    addParameter(module, "Source", (name + " Source").c_str(), 1, 0, 64, source);
    addParameter(module, "Via", (name + " Via").c_str(), 1, 0, 64, via);
    struct Field {
        const char* name;
        float minimum, maximum, fallback;
    };
    static constexpr Field kFields[] = {{"Dest", -1, 65535, -1}, {"Depth", -100, 100, 0}, {"Qntze", 0, 24, 0},
                                        {"Curve", 0, 4, 0},     {"Rect", 0, 2, 0},       {"SH", 0, 1, 0},
                                        {"Slew", 0, 100, 0}};
    // Each slot k adds seven parameters suffixed k + 1 (Dest1 … Slew1 for k = 0). Two destinations
    // therefore give 2 + 14 = 16 parameters in the module.
    for (std::size_t k = 0; k < destinations.size(); ++k) {
        for (const Field& field : kFields) {
            const std::string id = field.name + std::to_string(k + 1);
            const float value = field.name == std::string("Dest") ? destinations[k] : field.fallback;
            const std::int32_t p =
                addParameter(module, id.c_str(), (name + " " + id).c_str(), 1, field.minimum, field.maximum, value);
            // Every field's default is its fallback, so a Dest slot's default stays -1 even when
            // its current value is a destination. The reference stays valid because records is a
            // deque.
            record(p).defaultValue = field.fallback;
        }
    }
    return module;
}

void FakeView::setModulators(const std::vector<std::string>& texts)
{
    // The interface owns its list and releases it through the framework's allocator.
    if (ModSourceString != nullptr) GS_MemoryRecord::release(ModSourceString, "tests/GS_View/ViewTestRig", 1);
    // Each text gets a 32-byte row, plus one all-zero row at the end. Three texts take 128 bytes,
    // and copying at most 31 bytes keeps each row NUL-terminated.
    const std::size_t size = (texts.size() + 1) * 32;
    ModSourceString = static_cast<char*>(GS_MemoryRecord::allocate(size, "tests/GS_View/ViewTestRig", 2));
    std::memset(ModSourceString, 0, size);
    for (std::size_t r = 0; r < texts.size(); ++r) std::strncpy(ModSourceString + r * 32, texts[r].c_str(), 31);
    numModulators = static_cast<std::int32_t>(texts.size());
}

void FakeView::setValue(std::int32_t index, float value)
{
    // The float's bytes go to the start of the parameter's storage; bytes beyond them are left as
    // they were.
    std::memcpy(values[static_cast<std::size_t>(index)].data(), &value, sizeof value);
}

void FakeView::setBytes(std::int32_t index, const void* bytes, std::size_t size)
{
    std::vector<char>& stored = values[static_cast<std::size_t>(index)];
    // The copy is cut to the storage size, so oversized input is truncated rather than overrunning
    // it.
    std::memcpy(stored.data(), bytes, std::min(size, stored.size()));
}

void FakeView::storeByte(std::int32_t index, std::size_t offset, std::uint8_t value)
{
    // at() throws for an unknown parameter or an offset past its storage. The release store pairs
    // with loadByte's acquire load on the same byte in place.
    auto& byte = reinterpret_cast<std::uint8_t&>(values.at(static_cast<std::size_t>(index)).at(offset));
    std::atomic_ref<std::uint8_t>(byte).store(value, std::memory_order_release);
}

std::uint8_t FakeView::loadByte(std::int32_t index, std::size_t offset)
{
    auto& byte = reinterpret_cast<std::uint8_t&>(values.at(static_cast<std::size_t>(index)).at(offset));
    return std::atomic_ref<std::uint8_t>(byte).load(std::memory_order_acquire);
}

GS_parameter* FakeView::getParamInfo(std::int32_t index, bool)
{
    // Out-of-range indices answer nullptr, which view_setParameter uses to ignore the write.
    if (index < 0 || index >= static_cast<std::int32_t>(records.size())) return nullptr;
    return &records[static_cast<std::size_t>(index)];
}

// The kind is ignored: every record counts.
std::int32_t FakeView::getNumParametersOfKind(std::int32_t) { return static_cast<std::int32_t>(records.size()); }

std::int32_t FakeView::getNumModules() { return static_cast<std::int32_t>(ModuleInfo.size()); }

void* FakeView::getParameterValuePointer(std::int32_t index)
{
    if (index < 0 || index >= static_cast<std::int32_t>(values.size())) return nullptr;
    return values[static_cast<std::size_t>(index)].data();
}

void FakeView::getParameterValueText(std::int32_t index, const void* value, char* out, std::size_t capacity)
{
    auto found = names.find(index);
    if (found == names.end() || value == nullptr || out == nullptr || capacity == 0)
        return TestViewInterface::getParameterValueText(index, value, out, capacity);
    float v;
    std::memcpy(&v, value, sizeof v);
    // The name index is the value minus the minimum, truncated. With minimum 0 and names
    // none/LFO/Env, 2.0 reads "Env" and 5.0 reads "?".
    const auto at = static_cast<std::size_t>(v - record(index).minValue);
    const std::string text = at < found->second.size() ? found->second[at] : "?";
    std::snprintf(out, capacity, "%s", text.c_str());
}

void FakeView::view_setParameter(std::int32_t index, const void* value)
{
    const GS_parameter* r = getParamInfo(index, false);
    if (r == nullptr || value == nullptr) return;
    // A complex write is taken as maxValue bytes from the caller's buffer; every other kind is
    // four bytes.
    const std::size_t size = (r->type & 0xFF) == k_complex ? static_cast<std::size_t>(r->maxValue) : sizeof(float);
    std::vector<char> bytes(static_cast<const char*>(value), static_cast<const char*>(value) + size);
    // The log keeps the whole write, while the stored value below is cut to the storage size.
    writes.emplace_back(index, bytes);
    std::vector<char>& stored = values[static_cast<std::size_t>(index)];
    std::memcpy(stored.data(), value, std::min(size, stored.size()));
    GS_View_Interface::view_setParameter(index, value);
}

void FakeView::resizeView(float width, float height) { resizes.emplace_back(width, height); }

std::vector<float> FakeView::writtenValues(std::int32_t index) const
{
    std::vector<float> values;
    // The result keeps the order of writes, filtered to this parameter.
    for (const auto& [written, value] : writtenPairs())
        if (written == index) values.push_back(value);
    return values;
}

std::vector<std::pair<std::int32_t, float>> FakeView::writtenPairs() const
{
    std::vector<std::pair<std::int32_t, float>> values;
    for (const auto& [written, bytes] : writes) {
        // The first four bytes of each write are read as a float, complex writes included; shorter
        // writes are skipped.
        if (bytes.size() < sizeof(float)) continue;
        float v;
        std::memcpy(&v, bytes.data(), sizeof v);
        values.emplace_back(written, v);
    }
    return values;
}

std::unique_ptr<GS_ViewMan> makeViewMan(GS_View_Interface* view)
{
    return makeViewManOf<GS_ViewMan>(view, nullptr, nullptr);
}

std::string written(GS_ViewControl* control)
{
    // Both outputs go into one temporary file, the control's text first and then its properties.
    return fileOutput([&](std::FILE* file) {
        control->outputControl(file);
        control->outputProperties(file);
    });
}

std::string writtenProperties(GS_ViewControl* control)
{
    return fileOutput([&](std::FILE* file) { control->outputProperties(file); });
}

void expectRect(const GS_Rect& actual, const GS_Rect& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
    EXPECT_NEAR(actual.width, expected.width, 1e-3f);
    EXPECT_NEAR(actual.height, expected.height, 1e-3f);
}

RecordingGraphic::RecordingGraphic(GS_ViewMan* owner, float width, float height) : PlainGraphic(owner, 0)
{
    setWidth(width);
    setHeight(height);
}

std::filesystem::path preferencesFile(const char* product)
{
    // The maker folder is created if missing. The file name puts the product between a fixed
    // prefix and suffix.
    const SFolderNames names{"nolt", "", ""};
    const auto folder = SFindPluginDirectory(SDirectoryType::MakerSupport, 0, &names, SDirectoryMode::CreateMissing);
    return std::filesystem::path(folder->string()) / (std::string("com.nolt.") + product + ".Preferences.txt");
}

std::ostream& operator<<(std::ostream& out, const MenuEntry& e)
{
    // Flags are printed in hex, then the stream is switched back to decimal so later output is
    // unaffected.
    return out << "{menu " << e.menu << ", id " << e.id << ", \"" << e.title << "\", flags " << std::hex << e.flags
               << std::dec << ", data " << e.userData << "}";
}

void selectInOrder(GS_ViewMan* viewMan, std::initializer_list<GS_ViewControl*> controls)
{
    // The first control becomes the view manager's selection and each later one is linked from the
    // one before it. The selected bit is ORed in, so other edit-state bits survive, and an empty
    // list changes nothing.
    GS_ViewControl* previous = nullptr;
    for (GS_ViewControl* c : controls) {
        c->setEditState(c->getEditState() | GS_ViewControl::kSelectedBit);
        if (previous != nullptr) previous->setNextSelected(c);
        else viewMan->setSelection(c);
        previous = c;
    }
}

std::vector<MenuEntry> readMenuTable(const GS_ViewMan& viewMan)
{
    std::vector<MenuEntry> entries;
    // Menu items are numbered from 1 through the count inclusive.
    for (std::int32_t i = 1; i <= viewMan.getMenuItemCount(); ++i) {
        const GS_MenuItem& e = viewMan.getMenuItem(i);
        // The low byte of the flags is the menu number; the remaining bits are kept as the entry's
        // flags, and a null title reads as empty.
        entries.push_back({static_cast<std::int32_t>(e.flags & 0xFF), e.id.value, e.title != nullptr ? e.title : "",
                           e.flags & ~0xFFu, e.userData});
    }
    return entries;
}

std::int32_t MenuRecordingViewMan::addMenuItem(std::int32_t menu, GS_MenuItemId id, const char* title, GS_Graphic*,
                                               std::uint32_t flags, void* userData)
{
    entries.push_back({menu, id.value, title, flags, userData});
    // The answer is the new entry's 1-based position.
    return static_cast<std::int32_t>(entries.size());
}

std::int32_t MenuRecordingViewMan::addSubMenu(std::int32_t menu, const char* title, GS_Graphic*, bool)
{
    // The pre-increment numbers the first submenu 1.
    entries.push_back({menu, ++subMenus, title, 0x10000, nullptr});
    return subMenus;
}

void ViewFixture::TearDown()
{
    // The view manager goes inside captureLog so its teardown messages are captured, and before
    // the fake view member it was built over.
    captureLog([&] { viewMan.reset(); });
}

}  // namespace gs::test
