#pragma once
// Button actions: named operations a control offers to buttons elsewhere in the editor (a
// table's "next Page", the info display's "init plugin state"). The offering control is a
// provider and owns its actions; a button is a client and keeps plain pointers to the actions
// a GUI Script attached to it by the property "buttonAction" ("<provider>-><action>").
//
// A provider and the clients holding its actions know each other, so that whichever of the
// two goes first, the other never keeps a pointer to it: a control deleted alone in the
// editor mode takes its actions out of every button that ran them.
//
// THREADS: the editor's thread only; nothing here locks.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class GS_ViewControl;
class View_AbstractButtonActionProvider;
class View_ButtonActionClient;

class View_ButtonAction {
public:
    // Stores the provider (not owned) and the flag, then names the action.
    View_ButtonAction(View_AbstractButtonActionProvider* provider, const char* actionName, bool useTypeName);
    virtual ~View_ButtonAction();
    View_ButtonAction(const View_ButtonAction&) = delete;
    View_ButtonAction& operator=(const View_ButtonAction&) = delete;

    // Performs the action for `client`, the button that was pressed.
    virtual void execute(View_ButtonActionClient* client) = 0;

    // Stores the action name and forms the full name: the provider's type name (with the
    // type-name flag) or its instance name, ":" and the action name. Called again before the
    // action is listed, so the full name follows a renamed provider.
    void setName(const char* actionName);

    View_AbstractButtonActionProvider* getProvider() const { return provider; }
    const char* getFullName() const { return fullName.c_str(); }
    const char* getActionName() const { return actionName.c_str(); }
    bool usesTypeName() const { return useTypeName != 0; }

private:
    View_AbstractButtonActionProvider* provider = nullptr;
    std::string fullName;
    std::string actionName;
    std::int32_t useTypeName = 0;
};

// A second base of the controls that offer actions.
class View_AbstractButtonActionProvider {
public:
    View_AbstractButtonActionProvider() = default;
    // Takes the provider's actions out of every client holding them, then deletes them.
    virtual ~View_AbstractButtonActionProvider();
    View_AbstractButtonActionProvider(const View_AbstractButtonActionProvider&) = delete;
    View_AbstractButtonActionProvider& operator=(const View_AbstractButtonActionProvider&) = delete;

    // Appends every action, in creation order, without clearing `list` first.
    virtual void getButtonActions(std::vector<View_ButtonAction*>& list);
    // The owning control's instance name and its type name.
    virtual const char* getActionProviderName() = 0;
    virtual const char* getActionProviderTypeName() = 0;

    // Appends `action`; the provider owns it from then on. Null is ignored.
    void addAction(View_ButtonAction* action);

private:
    friend class View_ButtonActionClient;
    void addClient(View_ButtonActionClient* client);
    void removeClient(View_ButtonActionClient* client);

    std::vector<View_ButtonAction*> actions;        // owned
    std::vector<View_ButtonActionClient*> clients;  // holding some of the actions; not owned
};

// A second base of the buttons that run actions.
class View_ButtonActionClient {
public:
    static constexpr std::size_t kMaxNamePart = 30;  // provider and action parts of a value

    View_ButtonActionClient() = default;
    // Tells the providers of the attached actions that this client is gone.
    virtual ~View_ButtonActionClient();
    View_ButtonActionClient(const View_ButtonActionClient&) = delete;
    View_ButtonActionClient& operator=(const View_ButtonActionClient&) = delete;

    // The control that owns the client.
    virtual GS_ViewControl* getOwnerControl() = 0;
    // Appends `action` (the same action may be attached to several clients, or twice).
    virtual void addButtonAction(View_ButtonAction* action);
    // Detaches every attachment of `action`; its provider forgets this client once none of
    // its actions is attached any more.
    void removeButtonAction(View_ButtonAction* action);

    // A "buttonAction" value: "<provider control>-><action name>", each part cut to 30
    // characters. Every action of the named control (found from the root control) whose
    // action name equals the action part is attached. A value without "->", an unknown
    // control or one that offers no actions attaches nothing, with a log line.
    void setButtonActionProperty(const char* value);
    // Runs every attached action in attachment order, passing this client.
    void runButtonActions();
    // One "buttonAction" PROPERTY record per attached action, named after the owner control.
    // An action whose provider or action name holds "->" is left out with an "ERROR!" line:
    // read back, the record would name another control. Nothing without a file.
    void outputButtonActions(std::FILE* file);

    const std::vector<View_ButtonAction*>& getAttachedButtonActions() const { return attached; }

private:
    friend class View_AbstractButtonActionProvider;
    // Drops every attached action of `provider`, which is going away.
    void forgetProvider(View_AbstractButtonActionProvider* provider);

    std::vector<View_ButtonAction*> attached;  // not owned: their providers own them
};
