#pragma once
// GS_View_Button: the switch of GUI Scripts ("Button On-Off"). In its plain form a click
// toggles port 0's parameter between the on value ("onValue") and the bottom of the
// parameter's range; a second parameter on port 1 ("Mirror Value") gets every value first.
// It can also
// - act only while pressed ("PushOnly" = "Yes"): on for at least three editor ticks and until
//   the release, then off;
// - stand for one value of a parameter its master button owns ("master"): a slave's click sets
//   the master's parameter to the slave's on value, and message kMasterValue from the master tells every
//   slave the value, so the slave whose on value it is lights up;
// - show and hide a pane ("clientpane"): the button's value follows the pane's visibility, and
//   a pane hidden by other means switches the button off at the next tick;
// - run a view-manager command ("ActionID", four characters as one big-endian number): "_web"
//   opens the help menu of web links and documents, "_lnk" opens the on text as a web address;
// - run the actions other controls offer ("buttonAction" = "<provider>-><action>");
// - show a menu the engine hands over through a menu parameter on port 2 ("Context Menu").
// A menu delegate, when set, is asked first about every press.
//
// The pane and master named in a script are looked up while the record is read, so they must
// stand earlier in the script than the button; the writer puts every such record after all
// controls. A deleted pane or master is forgotten (message kControlGone).
//
// THREADS: the editor's thread only.

#include "GS_View/GS_ButtonAction.h"
#include "GS_View/GS_ViewControl.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

class GS_View_MenuDelegate;

class GS_View_Button : public GS_ViewControl, public View_ButtonActionClient {
public:
    // Ticks a push-only press keeps the button on at least.
    static constexpr std::int32_t kPushTicks = 3;

    GS_View_Button(GS_ViewMan* viewMan, const GS_Rect& bounds);
    ~GS_View_Button() override;
    static GS_ViewControl* create(GS_ViewMan* viewMan, GS_Rect* bounds);

    // Message kViewInitialized (the editor is built) brings the pane into line with the parameter; message
    // 46 from the master sets the value.
    void receiveMessage(GS_Object* sender, GS_Message message, std::int32_t argument, void* data) override;
    // "isMaster" and "onValue", whose range is the master's when there is one.
    std::int32_t getProperties(GS_PropertyDescriptor* table) override;
    const char* getTypeName() override;
    void connectParameterPort(std::int32_t i, GS_parameter* record) override;
    // Only port 0 counts: the value, the slaves (a master) and the pane follow it.
    void setParameterValue(std::int32_t i, const void* value) override;
    // A press; for a push-only button also the release, so the timer ends the push.
    void mouseDoubleClick(vec2* where, std::uint32_t modifiers) override;
    bool mouseDown(vec2* where, std::uint32_t modifiers) override;
    void mouseDrag(vec2* where, std::uint32_t modifiers) override;
    void mouseUp(vec2* where, std::uint32_t modifiers) override;
    bool mouseEnter(vec2* where) override;
    // Runs the push countdown and notices a pane that was closed by other means; the button
    // takes part in the ticks only while a push lasts or its pane was seen shown.
    void timer() override;
    bool handleMenuCommand(vec2* where, std::int32_t menuValue, std::int32_t index, GS_MenuItem* item) override;
    bool buildEditMenu(vec2* where, bool withHeader) override;
    void draw(GS_Context* context) override;
    // The copy of a master is its slave.
    GS_ViewControl* clone(bool withSiblings, GS_ViewControl* newParent, float dx, float dy) override;
    void outputProperties(std::FILE* file) override;
    void setProperty(const char* name, std::int32_t index, const char* value) override;
    bool isMidiLearnable() override;
    GS_ViewControl* getOwnerControl() override { return this; }

    // Gives a named button its command and caption (both texts), as the preset browser and
    // the message boxes do.
    void setButtonText(std::uint32_t actionId, const char* text, bool pushOnly);
    // Stores the pane; a pane joins the button's timer and is taken as visible until the next
    // tick sees otherwise.
    void setAttachedPane(GS_ViewControl* pane);
    // Shows the pane when the value is not 0, hides it otherwise, tells the controls its layer
    // (message kVisibilityChanged) and lifts a shown pane of a z-layer into its place among the top-level
    // controls.
    void updateAttachedPane();
    // The parameter's name and the value's text into the view manager's display record 0 (not
    // for a formatter other than "generic", whose texts the button does not keep).
    void showButtonValue();
    // Shows the button on (its on value) or off (the bottom of its range), as views that
    // mirror a preference in a button without parameter do; redraws.
    void showOn(bool on);
    // Asked first on every press; not owned.
    void setMenuDelegate(GS_View_MenuDelegate* delegate) { menuDelegate = delegate; }

    // The user guide of the product: "<product> user guide.pdf" in the documentation folder,
    // else the one entry there whose path holds "user guide.pdf"; none when there is no
    // folder or not exactly one such entry.
    std::optional<std::filesystem::path> findUserGuide() const;
    // The product's documentation folder on the machine, when it exists.
    std::optional<std::filesystem::path> documentationFolder() const;

    float getShownValue() const { return value; }
    float getOnValue() const { return onValue; }
    bool isPushOnly() const { return pushOnly != 0; }
    std::int32_t getPushCountdown() const { return pushCountdown; }
    std::uint32_t getActionID() const { return actionID; }
    GS_ViewControl* getAttachedPane() const { return attachedPane; }
    GS_View_Button* getMaster() const { return master; }
    bool isMasterButton() const { return isMaster; }
    const char* getOnText() const { return onText; }
    const char* getOffText() const { return offText; }
    // The parameter's value texts (32 bytes per integer step from its minimum), or none.
    const char* getValueTexts() const { return valueTexts; }

private:
    bool isOn() const { return value == onValue; }
    // The help menu of ActionID "_web"; answers the menu run's answer.
    bool runHelpMenu(vec2* where);
    void runHelpCommand(std::int32_t number, GS_MenuItem* item);
    // The "Button Actions" submenu: every action offered elsewhere in the tree, once each.
    void addButtonActionItems(std::int32_t menu);
    // The engine's menu of port 2, shown once when it is pending.
    void showEngineMenu(vec2* where, std::uint32_t modifiers);
    void switchOff();
    void releaseValueTexts();
    GS_ViewControl* findControlInTree(const char* controlName) const;

    float rangeMin = 0, rangeMax = 1, rangeDefault = 0;
    float value = 0;
    float onValue = 1;
    char offText[128] = "Off";
    char onText[128] = "On";
    std::int32_t textAlignment = 1;
    std::int32_t textVAlignment = 1;
    float fontSize = 9;
    float textVOffset = -2;
    std::int32_t pushOnly = 0;
    std::uint32_t actionID = 0;
    GS_ViewControl* attachedPane = nullptr;
    bool isMaster = false;
    GS_View_Button* master = nullptr;
    std::int32_t pushCountdown = 0;
    bool paneWasVisible = false;
    char* valueTexts = nullptr;
    std::int32_t valueTextRows = 0;
    GS_View_MenuDelegate* menuDelegate = nullptr;
    std::string visitTitle;  // the first help item's text, alive while the menu runs
};
