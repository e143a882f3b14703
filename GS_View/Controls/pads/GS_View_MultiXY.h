#pragma once
// GS_View_MultiXY ("MultiXY" in GUI Scripts): a pad on which four handles move in two
// dimensions. Handle n (1 to 4) shows and sets the parameters on "XY n X" and "XY n Y" (the
// minimum X on the left, the minimum Y at the bottom), may be switched by "XY n State" and is
// focused when "FocusedXY" holds its index (0 to 3). A handle whose X or Y port is unbound is
// unavailable: not drawn, not hit, skipped by the wheel.
//
// A press on a handle focuses and drags it: a plain drag sets whole units and keeps the offset
// to the grabbed point, a drag begun with Shift moves 0.01 per pixel and keeps hundredths; the
// display shows "X/Y<n>" and "+05.0/-12.5". A press beside the handles focuses the only
// available one; a disabled handle (off, with "Allow Disable") takes nothing. A double click
// resets a handle to its defaults; the wheel focuses the next normal handle round the four.
//
// A right or Control press opens the context menu: "Enable XY<n>" switches (with "Allow
// Disable") and the commands the engine lists in the complex parameter on "Context Menu"
// (32-byte entries: a command word and a name; separators, sub-menus and their closing in the
// word's flag byte). A chosen command's word is written into the 4-byte complex parameter on
// "Command". A list that closes more sub-menus than are open stops closing at the top, a name
// without its end is read to 27 bytes, a list without a value block offers nothing.
//
// Parameters whose minimum equals their maximum, or a pad no larger than twice its margin,
// place the handle at the margin and map every drag to the minimum: no value that is no
// number reaches the engine.
//
// THREADS: the editor's thread only.

#include "GS_View/GS_Commands.h"
#include "GS_View/GS_Menu.h"
#include "GS_View/GS_ViewControl.h"

#include <cstdint>
#include <functional>

class GS_View_MultiXY : public GS_ViewControl {
public:
    static constexpr std::int32_t kHandleCount = 4;
    enum Port : std::int32_t {
        kFocusedPort = 0,
        kFirstStatePort = 1,
        kFirstXPort = 5,
        kContextMenuPort = 13,
        kCommandPort
    };
    enum Graphic : std::int32_t { kBackground = 0, kBackgroundFocused, kFirstHandleGraphic };
    enum HandleState : std::int32_t { kDisabled = 0, kNormal, kHighlighted, kUnavailable };
    // The handles in drawing order, the topmost last.
    struct DrawOrder {
        std::int32_t handle[kHandleCount];
        std::int32_t count;
    };
    // What a chosen command runs: its word and its name.
    using CommandCallback = std::function<void(GS_Commands::Command, const char*)>;

    GS_View_MultiXY(GS_ViewMan* viewMan, const GS_Rect& bounds);
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    bool wantsDoubleClick() override { return true; }
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    void mouseWheel(std::int32_t steps, std::uint32_t modifiers) override;
    void timer() override {}
    void draw(GS_Context* context) override;
    bool isMidiLearnable() override { return true; }

    HandleState getHandleState(std::int32_t handle);
    // The handle's centre relative to the pad's top-left corner.
    vec2 getHandlePosition(std::int32_t handle);
    DrawOrder getDrawOrder();
    // The topmost handle within its radius of `point` (view coordinates); -1 for none.
    std::int32_t findHandleAt(const vec2& point);
    // Clamps, quantises and sends the handle's values, and shows them in the display.
    void setHandleValues(std::int32_t handle, float x, float y);

    // Builds the context menu at `point` and runs it; answers what the view manager's menu
    // answers (0: no drag follows).
    std::int32_t createAndExecContextMenu(vec2* point, std::uint32_t modifiers);
    // The commands listed by the parameter on `listPort`, each sending its word to `commandPort`.
    void addMenuItemsFromPort(GS_Menu::Menu& menu, std::int32_t listPort, std::int32_t commandPort);
    // The items of `count` list entries from `list` into `menu`.
    void addMenusFromNamedCommands(GS_Menu::Menu& menu, const GS_Commands::ListedCommand* list, std::int32_t count,
                                   const CommandCallback& callback);
    // Writes `command` into the parameter on `commandPort`, or logs why it cannot.
    void callCommand(std::int32_t commandPort, GS_Commands::Command command, const char* commandName);
    // An "Enable XY" switch was chosen: the handle goes off when it was on, else on.
    void toggleHandleEnabled(std::int32_t handle, bool wasOn);

    std::int32_t getFocusedHandle() const { return focusedHandle; }
    bool isDragging() const { return dragging; }

private:
    static std::int32_t xPort(std::int32_t handle) { return kFirstXPort + 2 * handle; }
    static std::int32_t yPort(std::int32_t handle) { return kFirstXPort + 1 + 2 * handle; }
    // The value on `port`; false (and 0) when unbound or without a value pointer.
    bool readPort(std::int32_t port, float& value);
    bool focusValue(float& value) { return readPort(kFocusedPort, value); }
    void focus(std::int32_t handle);
    // The only handle that is not unavailable, or -1.
    std::int32_t onlyAvailableHandle();
    float margin() const { return handleRadius + borderOffset; }

    float handleRadius = 10;
    float borderOffset = 0;
    bool allowDisable = false;
    bool fineDrag = false;
    std::int32_t dragHandle = 0;
    vec2 dragStartPosition{};
    vec2 dragStartPoint{};
    float dragStartX = 0;
    float dragStartY = 0;
    bool dragging = false;
    std::int32_t focusedHandle = 0;
};
