// The container folders of the preset tree ("Tags", "Categories", the tag groups, "Favourites")
// and the browser folders a main list adds after its domain folders, filled from the preset
// database: the searches, the banks, the favourites and Junk, the tags, the authors and, on
// request, the duplicate names.
#include "GS_Files/GS_PresetFolderKinds.h"

#include "GS_Files/GS_ModulePresetList.h"
#include "presets/GS_PresetFolderNames.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_STD.h"
#include "archives/GS_SafeNames.h"
#include "presets/GS_PresetFileKinds.h"

#include <fmt/format.h>

#include <exception>
#include <functional>
#include <set>
#include <string_view>

namespace presetBrowserFolders {

constexpr const char* kTagsIcon = "BrowserIcon-TagsFolder";

// One tag folder per tag of `group`, in the group's order, below `parent`.
void addTagFolders(PresetFolder& parent, const GS_Tags::TagGroup& group, bool useAlias)
{
    for (const GS_Tags::Tag& tag : group.tags) parent.addChild(std::make_unique<PresetTagFolder>(tag, useAlias));
}

const GS_Tags::TagGroup* groupNamed(const GS_Tags::Description& description, std::string_view name)
{
    for (const auto& group : description.groups)
        if (group != nullptr && group->name == name) return group.get();
    return nullptr;
}

}  // namespace presetBrowserFolders

GS_Graphic* browserIcon(GS_ViewMan* viewMan, bool showIcons, const char* name)
{
    if (!showIcons || viewMan == nullptr || name == nullptr) return nullptr;
    if (GS_Graphic* graphic = viewMan->findGraphic(name)) return graphic;
    // Asked on every paint: a skin without the graphic is said once. [editor's thread]
    static std::set<std::string, std::less<>> missing;
    if (missing.find(std::string_view(name)) == missing.end()) {
        missing.emplace(name);
        GS_STD::printf("No graphic '%s': folders of its kind show no icon\n", name);
    }
    return nullptr;
}

// --- PresetVirtualFolder --------------------------------------------------------------------------

PresetVirtualFolder::PresetVirtualFolder(std::string name, std::optional<std::string> iconName)
    : PresetFolder(std::move(name)), iconName(std::move(iconName))
{
}

GS_Graphic* PresetVirtualFolder::getIcon(GS_ViewMan* viewMan, bool showIcons)
{
    return iconName ? browserIcon(viewMan, showIcons, iconName->c_str()) : nullptr;
}

// --- PresetFavouriteParentFolder ------------------------------------------------------------------

PresetFavouriteParentFolder::PresetFavouriteParentFolder() : PresetFolder("Favourites") { setDraggable(false); }

GS_Graphic* PresetFavouriteParentFolder::getIcon(GS_ViewMan* viewMan, bool showIcons)
{
    return browserIcon(viewMan, showIcons, "BrowserIcon-FavFolder");
}

GS_DragDrop::Info PresetFavouriteParentFolder::getDropInfo(GS_DragDrop::Session* session)
{
    GS_DragDrop::Info info = PresetDropTerms::defaultInfo();
    if (session == nullptr) return info;
    try {
        GS_Clipboard::Item* file = PresetDropTerms::firstItemOfType(*session, GS_Clipboard::FavouritesFile);
        if (file == nullptr) return info;
        if (!file->promised && (file->paths() == nullptr || file->paths()->size() != 1)) return info;
        getFavouritesImportDropInfo(*session, *file, info, std::nullopt);
        return info;
    } catch (const std::exception& error) {
        GS_STD::printf("drop preview on '%s' refused: %s\n", getName().c_str(), error.what());
        return PresetDropTerms::defaultInfo();
    }
}

bool PresetFavouriteParentFolder::performDrop(GS_DragDrop::Session* session)
{
    if (session == nullptr) return false;
    try {
        GS_Clipboard::Item* file = PresetDropTerms::firstItemOfType(*session, GS_Clipboard::FavouritesFile);
        if (file == nullptr) return false;
        // The marks presets carry now decide what the user is asked.
        std::vector<std::int32_t> marks;
        std::int32_t existing = 0;
        for (PresetFolder* child : getChildren()) {
            const auto* favourite = dynamic_cast<PresetFavouriteFolder*>(child);
            if (favourite == nullptr) continue;
            const std::int32_t count = child->countPresets();
            if (count == 0) continue;
            marks.push_back(favourite->getMark());
            existing += count;
        }
        if (file->promised || (file->paths() != nullptr && file->paths()->size() == 1))
            importFavouritesItem(*file, std::nullopt, getModulePresetList(), existing, marks);
    } catch (const std::exception& error) {
        GS_STD::printf("The drop on '%s' was refused: %s\n", getName().c_str(), error.what());
    }
    return false;
}

void PresetFavouriteParentFolder::fillClipboardItems(GS_Clipboard::Items& items, GS_Clipboard::Promiser* promiser,
                                                     std::int32_t dragKind)
{
    addPromisedFavouritesItem(items, promiser, dragKind, getExportName());
}

bool PresetFavouriteParentFolder::writePromisedContent(GS_Clipboard::Item& item, const std::filesystem::path& target)
{
    if (item.type != GS_Clipboard::FavouritesFile) return PresetFolder::writePromisedContent(item, target);
    return writeFavouritesFileOf(getModulePresetList(), target, std::nullopt);
}

// --- the browser folders of a main list -----------------------------------------------------------

std::unique_ptr<PresetVirtualFolder> createTagGroupFolder(const GS_Presets::Database& database,
                                                          const std::string& groupName)
{
    if (database.impl == nullptr) return nullptr;
    const GS_Tags::TagGroup* group = presetBrowserFolders::groupNamed(database.impl->tagDescription, groupName);
    if (group == nullptr) return nullptr;
    auto folder = std::make_unique<PresetVirtualFolder>(group->displayName.empty() ? group->name : group->displayName,
                                                        presetBrowserFolders::kTagsIcon);
    presetBrowserFolders::addTagFolders(*folder, *group, false);
    return folder;
}

void addBrowserFolders(ModulePresetList& list, GS_Presets::Database& database)
{
    using namespace presetBrowserFolders;
    PresetFolder* root = list.getRootFolder();
    if (root == nullptr || database.impl == nullptr) return;
    GS_Presets::Database::Impl& impl = *database.impl;
    const GS_Tags::Description& description = impl.tagDescription;

    root->addChild(std::make_unique<PresetSearchFolder>(impl.searchHistory, 1));
    root->addChild(std::make_unique<PresetSearchFolder>(impl.savedSearches, 0));
    if (impl.mainFolderCacheReady.load() || impl.storedFolderCacheReady.load()) list.handleSearchListChanged(database);

    root->addChild(std::make_unique<PresetBankParentFolder>());

    PresetFolder* favourites = root->addChild(std::make_unique<PresetFavouriteParentFolder>());
    // The favourites group comes first; its tags are Junk and the marks 1 to n-1.
    const std::size_t marks = description.groups.empty() || description.groups.front() == nullptr
                                  ? 0
                                  : description.groups.front()->tags.size();
    for (std::size_t mark = 1; mark < marks; ++mark)
        favourites->addChild(std::make_unique<PresetFavouriteFolder>(static_cast<std::int32_t>(mark)));
    root->addChild(std::make_unique<PresetFavouriteFolder>(0));

    if (description.groups.size() >= 2) {
        PresetFolder* tags = root->addChild(std::make_unique<PresetVirtualFolder>("Tags", kTagsIcon));
        tags->setDraggable(false);
        PresetFolder* categories = tags->addChild(std::make_unique<PresetVirtualFolder>("Categories", kTagsIcon));
        categories->setDraggable(false);
        if (const GS_Tags::TagGroup* parent = groupNamed(description, "Categories"))
            for (const GS_Tags::TagGroup* group : description.getChildGroups(*parent)) {
                if (group->name.empty()) continue;
                if (!description.displaysGroups) {
                    addTagFolders(*categories, *group, true);
                    continue;
                }
                if (auto groupFolder = createTagGroupFolder(database, group->name)) categories->addChild(std::move(groupFolder));
            }
        if (auto features = createTagGroupFolder(database, "Features")) {
            features->setDraggable(false);
            tags->addChild(std::move(features));
        }
        if (auto character = createTagGroupFolder(database, "Character")) tags->addChild(std::move(character));
        tags->addChild(std::make_unique<PresetUntaggedFolder>());
    }

    root->addChild(std::make_unique<PresetAuthorParentFolder>());
    if (list.getPreferences().duplicateNamesFolder.value) root->addChild(std::make_unique<PresetDoubleNameFolder>());
}
