#include "GS_View/GS_ButtonAction.h"

#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kDelimiter = "->";

}  // namespace

// --- actions -------------------------------------------------------------------------------------

View_ButtonAction::View_ButtonAction(View_AbstractButtonActionProvider* owner, const char* name, bool typeName)
    : provider(owner), useTypeName(typeName ? 1 : 0)
{
    setName(name);
}

View_ButtonAction::~View_ButtonAction() = default;

void View_ButtonAction::setName(const char* name)
{
    actionName = GS_STD::orEmpty(name);
    fullName.clear();
    if (provider != nullptr)
        fullName = GS_STD::orEmpty(useTypeName != 0 ? provider->getActionProviderTypeName()
                                                    : provider->getActionProviderName());
    fullName += ":";
    fullName += actionName;
}

// --- providers -----------------------------------------------------------------------------------

View_AbstractButtonActionProvider::~View_AbstractButtonActionProvider()
{
    // Each client drops its pointers while the actions still exist.
    const std::vector<View_ButtonActionClient*> holding = std::move(clients);
    for (View_ButtonActionClient* client : holding) client->forgetProvider(this);
    for (View_ButtonAction* action : actions) delete action;
}

void View_AbstractButtonActionProvider::getButtonActions(std::vector<View_ButtonAction*>& list)
{
    list.insert(list.end(), actions.begin(), actions.end());
}

void View_AbstractButtonActionProvider::addAction(View_ButtonAction* action)
{
    if (action != nullptr) actions.push_back(action);
}

void View_AbstractButtonActionProvider::addClient(View_ButtonActionClient* client)
{
    if (std::find(clients.begin(), clients.end(), client) == clients.end()) clients.push_back(client);
}

void View_AbstractButtonActionProvider::removeClient(View_ButtonActionClient* client)
{
    clients.erase(std::remove(clients.begin(), clients.end(), client), clients.end());
}

// --- clients -------------------------------------------------------------------------------------

View_ButtonActionClient::~View_ButtonActionClient()
{
    for (View_ButtonAction* action : attached)
        if (View_AbstractButtonActionProvider* provider = action->getProvider()) provider->removeClient(this);
}

void View_ButtonActionClient::addButtonAction(View_ButtonAction* action)
{
    if (action == nullptr) return;
    attached.push_back(action);
    if (View_AbstractButtonActionProvider* provider = action->getProvider()) provider->addClient(this);
}

void View_ButtonActionClient::removeButtonAction(View_ButtonAction* action)
{
    if (action == nullptr) return;
    attached.erase(std::remove(attached.begin(), attached.end(), action), attached.end());
    View_AbstractButtonActionProvider* provider = action->getProvider();
    if (provider == nullptr) return;
    const bool stillHeld = std::any_of(attached.begin(), attached.end(),
                                       [provider](View_ButtonAction* a) { return a->getProvider() == provider; });
    if (!stillHeld) provider->removeClient(this);
}

void View_ButtonActionClient::forgetProvider(View_AbstractButtonActionProvider* provider)
{
    attached.erase(std::remove_if(attached.begin(), attached.end(),
                                  [provider](View_ButtonAction* a) { return a->getProvider() == provider; }),
                   attached.end());
}

void View_ButtonActionClient::setButtonActionProperty(const char* value)
{
    const char* text = GS_STD::orEmpty(value);
    const char* arrow = std::strstr(text, kDelimiter);
    if (std::strlen(text) < 2 || arrow == nullptr) {
        GS_STD::printf("View_ButtonActionClient::setButtonActionProperty no delimiter '->' found, will ignore: %s",
                       text);
        return;
    }
    const std::string providerName(text, std::min<std::size_t>(static_cast<std::size_t>(arrow - text), kMaxNamePart));
    const char* actionPart = arrow + std::strlen(kDelimiter);
    const std::string actionName(actionPart, strnlen(actionPart, kMaxNamePart));

    GS_ViewControl* owner = getOwnerControl();
    GS_ViewMan* viewMan = owner != nullptr ? owner->getViewMan() : nullptr;
    GS_ViewControl* root = viewMan != nullptr ? viewMan->getRootControl() : nullptr;
    auto* control = dynamic_cast<GS_ViewControl*>(findChildByName(root, providerName.c_str()));
    if (control == nullptr) {
        GS_STD::printf("Okay.. provider control with name %s totally not found..", providerName.c_str());
        return;
    }
    View_AbstractButtonActionProvider* provider = control->getButtonActionProvider();
    if (provider == nullptr) return;

    std::vector<View_ButtonAction*> offered;
    provider->getButtonActions(offered);
    for (View_ButtonAction* action : offered) {
        if (actionName != action->getActionName()) continue;
        GS_STD::printf("yo, action found");
        addButtonAction(action);
    }
}

void View_ButtonActionClient::runButtonActions()
{
    // By index: an action may end a provider, whose actions then leave this list.
    for (std::size_t i = 0; i < attached.size(); ++i) attached[i]->execute(this);
}

void View_ButtonActionClient::outputButtonActions(std::FILE* file)
{
    if (file == nullptr) return;
    GS_ViewControl* owner = getOwnerControl();
    const char* clientName = owner != nullptr ? owner->getName() : "";
    for (View_ButtonAction* action : attached) {
        View_AbstractButtonActionProvider* provider = action->getProvider();
        const char* providerName = provider != nullptr ? GS_STD::orEmpty(provider->getActionProviderName()) : "";
        if (std::strstr(providerName, kDelimiter) != nullptr || std::strstr(action->getActionName(), kDelimiter) != nullptr) {
            GS_STD::printf("ERROR! And the lord said: You shall not use \"->\" in your action or control names for "
                           "that will be see as a separator in the script file! Now go forth and multiply..");
            GS_STD::printf("provider: %s", providerName);
            GS_STD::printf("provider: %s", action->getActionName());
            continue;
        }
        const std::string record = propertyRecord(clientName, "buttonAction", 0,
                                                  GS_STD::cFormat("%s->%s", providerName, action->getActionName()));
        std::fwrite(record.data(), 1, record.size(), file);
    }
}
