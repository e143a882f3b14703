#pragma once
// Editor interfaces for tests of controls and ports.
//
// InProcessView reaches an engaged product engine the way the VST bridges do: values are read
// from the engine and written through it, the automatable table maps published indices, and
// edit gestures and resize requests are recorded.
//
// FakeView answers from a table of parameter records written by the test, for the kinds and
// flags the product lacks (meters, binary and reference kinds, skews, two modules of one name).
//
// ViewFixture installs the control factories and owns one view manager over an interface.
//
// Beside them, what many control tests share: the layer mask of every layer, port kind tables,
// colour words, a graphic that records its draws, rectangle comparison, the text a control
// writes into a GUI Script and the preferences file of a product.

#include "GS_View/Controls/common/GS_EditorInstall.h"
#include "GS_View/GS_Geometry.h"
#include "GS_View/GS_Graphic.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GS_View/GS_View_Interface.h"
#include "GlimmersetFrame/GS_Parameter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestViewInterface.h"
#include "tests/support/TextContains.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

class Quorivane_AudioMan;

// Rectangles compare and print by value in expectations. Found by argument lookup for the
// rectangle type, which lives in the global namespace.
bool operator==(const GS_Rect& a, const GS_Rect& b);
std::ostream& operator<<(std::ostream& out, const GS_Rect& r);

namespace gs::test {

// The layer mask that shows a control on every layer.
inline constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;

// Port kind tables of test controls: the float kinds, and every kind up to a target.
inline constexpr std::int32_t kFloatKinds[] = {k_float, k_xy};
inline constexpr std::int32_t kAnyKinds[] = {k_int, k_float, k_xy, k_meter, k_complex, k_target};
// One port "Value" of the float kinds, and one of any kind.
inline constexpr GS_ViewControl_PortDescriptor kOnePort[] = {{0, "Value", 2, kFloatKinds}};
inline constexpr GS_ViewControl_PortDescriptor kAnyKindPort[] = {{0, "Value", 6, kAnyKinds}};

// Packed colour words (RGBA) that tests give colours and expect back in drawing.
inline constexpr std::uint32_t kBlue = 0x000080FFu;
inline constexpr std::uint32_t kGreen = 0x00FF00FFu;
inline constexpr std::uint32_t kRed = 0xFF0000FFu;

// A float that is no number: inputs a control must refuse or place somewhere sane.
inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// EXPECTs each field of `actual` within 1e-3 of `expected`, for geometry computed in floats.
void expectRect(const GS_Rect& actual, const GS_Rect& expected);

class InProcessView : public TestViewInterface {
public:
    explicit InProcessView(GS_AudioMan* engine);

    void buildParameterConnections(GS_ViewMan* owner) override;
    void* getParameterValuePointer(std::int32_t index) override;
    void view_setParameter(std::int32_t index, const void* value) override;
    void setParameterGesture(std::int32_t index, bool begin) override;
    void resizeView(float width, float height) override;

    std::int32_t numAutomatable() const { return static_cast<std::int32_t>(automatableTable.size()); }
    std::int32_t hostIndexOf(std::int32_t parameterIndex) const;

    std::vector<std::pair<std::int32_t, bool>> gestures;
    std::vector<std::pair<float, float>> resizes;
};

// The product engine as a host makes it (host "TestHost", the VST interface), engaged. Its
// start logs: call it inside captureLog.
std::unique_ptr<Quorivane_AudioMan> makeProductEngine();

// The product engine, engaged, with its editor interface and view manager.
class ProductEditor {
public:
    ProductEditor();
    ~ProductEditor();
    std::int32_t indexOf(const char* module, const char* parameter) const;
    float value(std::int32_t index) const;

    std::unique_ptr<Quorivane_AudioMan> engine;
    std::unique_ptr<InProcessView> view;
    std::unique_ptr<GS_ViewMan> viewMan;
};

class FakeView : public TestViewInterface {
public:
    FakeView();

    // Appends a module record with this short name and answers its index. Its moduleID is
    // the index, or `moduleID` when one is given (placement menus order modules by it).
    std::int32_t addModule(const char* shortName, std::int32_t moduleID = -1);
    // Appends a parameter and answers its index (its record's id).
    std::int32_t addParameter(std::int32_t module, const char* shortName, const char* longName, std::int32_t type,
                              float minValue, float maxValue, float value, std::uint32_t flags = 0,
                              float skew = 0.5f);
    GS_parameter& record(std::int32_t index) { return records[static_cast<std::size_t>(index)]; }
    // Appends a modulation-matrix module `shortName` with "Source" and "Via" at these values,
    // then, for slot k of `destinations`, "Dest<k+1>" at that value and "Depth", "Qntze",
    // "Curve", "Rect", "SH" and "Slew" at their defaults (Dest -1, Depth 0, Qntze 0, Curve 0,
    // Rect 0, SH 0, Slew 0); answers the module's index. Every one is a float parameter.
    std::int32_t addMatrixModule(const char* shortName, float source, float via, std::vector<float> destinations);
    void setValue(std::int32_t index, float value);
    // Stores `size` bytes as the value of a complex parameter (cut to its storage).
    void setBytes(std::int32_t index, const void* bytes, std::size_t size);
    // One byte of a complex value, written and read atomically as an engine thread would.
    void storeByte(std::int32_t index, std::size_t offset, std::uint8_t value);
    std::uint8_t loadByte(std::int32_t index, std::size_t offset);
    void setAutomatable(std::vector<std::int32_t> table) { automatableTable = std::move(table); }
    // Makes the modulator list: one row per text, then a NUL row.
    void setModulators(const std::vector<std::string>& texts);
    // The value names of integer parameters: names[p][k] is the text of value minimum + k; a
    // value beyond them reads "?". Parameters without names get the interface's number text.
    std::map<std::int32_t, std::vector<std::string>> names;

    GS_parameter* getParamInfo(std::int32_t index, bool customOrder) override;
    std::int32_t getNumParametersOfKind(std::int32_t kind) override;
    std::int32_t getNumModules() override;
    void* getParameterValuePointer(std::int32_t index) override;
    void getParameterValueText(std::int32_t index, const void* value, char* out, std::size_t capacity) override;
    void view_setParameter(std::int32_t index, const void* value) override;
    void resizeView(float width, float height) override;
    void setParameterGesture(std::int32_t index, bool begin) override { gestures.emplace_back(index, begin); }

    std::vector<std::pair<std::int32_t, std::vector<char>>> writes;  // view_setParameter bytes
    // The float values written to parameter `index`, in order.
    std::vector<float> writtenValues(std::int32_t index) const;
    // Every float value written, in order: (parameter, value).
    std::vector<std::pair<std::int32_t, float>> writtenPairs() const;
    std::vector<std::pair<std::int32_t, bool>> gestures;             // host edit gestures
    std::vector<std::pair<float, float>> resizes;

private:
    // Deques, so that a parameter added after a port was bound leaves the port's record and
    // value where they were, as the engine's records stay.
    std::deque<GS_parameter> records;
    // Each value in storage of its parameter's size: 128 bytes, or a complex kind's maximum
    // when that is larger, so that whole sends come back byte for byte.
    std::deque<std::vector<char>> values;
};

// Installs the control factories and the preset lists, then constructs a view manager of class
// `ViewMan` from `args` (the editor interface first, which must outlive it) and registers the
// control types.
template <class ViewMan, class... Args>
std::unique_ptr<ViewMan> makeViewManOf(Args&&... args)
{
    installEditor();
    std::unique_ptr<ViewMan> viewMan;
    captureLog([&] {
        viewMan = std::make_unique<ViewMan>(std::forward<Args>(args)...);
        viewMan->registerControlTypes();
    });
    return viewMan;
}

// Marks `controls` selected and links them, in this order, as the view manager's selection.
void selectInOrder(GS_ViewMan* viewMan, std::initializer_list<GS_ViewControl*> controls);

// What `write` puts into a fresh file.
template <class Write>
std::string fileOutput(Write&& write)
{
    std::FILE* file = std::tmpfile();
    if (file == nullptr) return {};
    write(file);
    std::string text(static_cast<std::size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    text.resize(std::fread(text.data(), 1, text.size(), file));
    std::fclose(file);
    return text;
}

// What outputControl and outputProperties of `control` write into a GUI Script.
std::string written(GS_ViewControl* control);
// What outputProperties of `control` alone writes.
std::string writtenProperties(GS_ViewControl* control);

// A plain view manager over `view`.
std::unique_ptr<GS_ViewMan> makeViewMan(GS_View_Interface* view);

// A graphic that draws nothing.
struct PlainGraphic : GS_Graphic {
    using GS_Graphic::GS_Graphic;
    void draw(GS_Context*, const GS_Rect&, std::int32_t, std::int32_t, float, float, float) override {}
};

// A graphic, optionally of a given size, that records where and at which frame value each of
// its simple draws puts it.
struct RecordingGraphic : PlainGraphic {
    using PlainGraphic::PlainGraphic;
    RecordingGraphic(GS_ViewMan* owner, float width, float height);
    void drawSimple(GS_Context*, const GS_Rect& rect, float value) override
    {
        drawn.emplace_back(rect, value);
        frames.push_back(value);
    }
    std::vector<std::pair<GS_Rect, float>> drawn;  // each draw's rectangle and frame value
    std::vector<float> frames;                     // the frame values alone
};

// The preferences file of `product` by the maker "nolt" in the sandbox's maker folder.
std::filesystem::path preferencesFile(const char* product);

// One entry a MenuRecordingViewMan was given, its id kept as the word the platform's menus hold; a
// submenu's entry carries its number as id and the flag 0x10000.
struct MenuEntry {
    std::int32_t menu;
    std::int32_t id;
    std::string title;
    std::uint32_t flags;
    void* userData;
    bool operator==(const MenuEntry&) const = default;
};
std::ostream& operator<<(std::ostream& out, const MenuEntry& e);
// The entries of `viewMan`'s menu table from index 1 to the item count; the menu number is
// taken out of the flags.
std::vector<MenuEntry> readMenuTable(const GS_ViewMan& viewMan);

// A view manager that records the menu entries it is given, numbering submenus from 1.
class MenuRecordingViewMan : public GS_ViewMan {
public:
    using GS_ViewMan::GS_ViewMan;
    std::int32_t addMenuItem(std::int32_t menu, GS_MenuItemId id, const char* title, GS_Graphic* icon,
                             std::uint32_t flags, void* userData) override;
    std::int32_t addSubMenu(std::int32_t menu, const char* title, GS_Graphic* icon, bool copyTitle) override;

    std::vector<MenuEntry> entries;
    std::int32_t subMenus = 0;
};

// A view manager with the control types registered over an empty fake interface.
class ViewFixture : public testing::Test {
protected:
    void SetUp() override { viewMan = makeViewMan(&view); }
    void TearDown() override;
    FakeView view;
    std::unique_ptr<GS_ViewMan> viewMan;
};

}  // namespace gs::test
