// The editor preferences a control follows: declaring them, registering and unregistering the
// control as their listener, and applying their values when the view has been initialised.
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_Preferences.h"

#include <algorithm>
#include <string>

namespace {

// The preference group of a request: scope 0 one value per control (its name), scope 1 one per
// control type (its type name), scope 4 one for all controls. Empty for a request this control
// cannot follow: another scope, or scope 1 on a control without type name.
std::string groupOf(GS_ViewControl& control, const PreferenceRecord& request)
{
    switch (request.scope) {
    case 0: return control.getName();
    case 1: {
        const char* typeName = control.getTypeName();
        return typeName != nullptr ? typeName : "";
    }
    case 4: return "All";
    default: return {};
    }
}

// A request's key, which need not be terminated in its 32 bytes.
std::string keyOf(const PreferenceRecord& request)
{
    return std::string(request.key, strnlen(request.key, sizeof request.key));
}

// Calls visit(request, group, key) for each request `control` can follow, in order.
template <typename Visit>
void forEachFollowable(GS_ViewControl& control, Visit&& visit)
{
    if (control.getViewMan() == nullptr) return;
    std::vector<const PreferenceRecord*> requests;
    control.getPreferenceRequests(requests);
    for (const PreferenceRecord* request : requests) {
        if (request == nullptr) continue;
        const std::string group = groupOf(control, *request);
        if (!group.empty()) visit(*request, group, keyOf(*request));
    }
}

}  // namespace

void GS_ViewControl::getPreferenceRequests(std::vector<const PreferenceRecord*>&) {}

void GS_ViewControl::notifyPreferenceChanged(const char*, const char*) {}

void GS_ViewControl::registerPreferenceListeners(bool withSiblings, std::vector<const PreferenceRecord*>& list)
{
    for (GS_ViewControl* control = this; control != nullptr;
         control = withSiblings ? control->nextSiblingControl() : nullptr) {
        GS_ViewMan* owner = control->viewMan;
        forEachFollowable(*control, [&](const PreferenceRecord& request, const std::string& group,
                                        const std::string& key) {
            if (owner->getPreference(group.c_str(), key.c_str(), request.id) == nullptr) {
                const std::string defaultValue(request.defaultValue,
                                               strnlen(request.defaultValue, sizeof request.defaultValue));
                owner->setPreference(group.c_str(), key.c_str(), defaultValue.c_str(), request.id,
                                     request.scope == 0 ? 0 : 1, false);
            }
            if (std::find(list.begin(), list.end(), &request) == list.end()) list.push_back(&request);
            owner->setPreferenceGUIInfo(group.c_str(), key.c_str(), request.id, &request);
            if (control->listensToPreference(group.c_str(), key.c_str()))
                owner->registerListenerToPreference(group.c_str(), key.c_str(), request.id, control);
        });
        // The whole subtree, whatever the flag: a child left out would stay unregistered, or
        // (below) stay registered after it is gone.
        if (GS_ViewControl* child = control->firstChildControl()) child->registerPreferenceListeners(true, list);
    }
}

void GS_ViewControl::unregisterPreferenceListeners(bool withSiblings)
{
    for (GS_ViewControl* control = this; control != nullptr;
         control = withSiblings ? control->nextSiblingControl() : nullptr) {
        GS_ViewMan* owner = control->viewMan;
        forEachFollowable(*control, [&](const PreferenceRecord& request, const std::string& group,
                                        const std::string& key) {
            if (!control->listensToPreference(group.c_str(), key.c_str())) return;
            GS_STD::printf("unregister %s from prefs", control->getName());
            owner->unregisterListenerToPreference(group.c_str(), key.c_str(), request.id, control);
        });
        if (GS_ViewControl* child = control->firstChildControl()) child->unregisterPreferenceListeners(true);
    }
}

void GS_ViewControl::applyFollowedPreferences()
{
    std::vector<const PreferenceRecord*> requests;
    getPreferenceRequests(requests);
    for (const PreferenceRecord* request : requests) {
        if (request == nullptr || viewMan == nullptr) continue;
        // Requests of other scopes keep the group their record names.
        std::string group = groupOf(*this, *request);
        if (request->scope != 0 && request->scope != 1 && request->scope != 4)
            group.assign(request->group, strnlen(request->group, sizeof request->group));
        if (group.empty()) continue;
        const std::string key = keyOf(*request);
        if (const char* value = viewMan->getPreference(group.c_str(), key.c_str(), request->id)) {
            // The store's text may change while it is told; hand over a copy.
            const std::string text = value;
            notifyPreferenceChanged(key.c_str(), text.c_str());
        }
    }
    preferencesApplied();
}
