/*
 * Keeps a fixed table of up to eight client panes, derives the highest selectable layer from the
 * client with the fewest layers, and pushes the chosen layer to each client. placeClient is the
 * slot rule alone, which setClientPane applies to the record's own table before recounting.
 * forgetPane and updateNumLayers keep maxLayer and layer within range when panes leave. The static
 * helpers write and resolve "clientpane" script records and check menu item data.
 */
#include "GS_View/Controls/common/GS_LayerSelectionExtension.h"

#include "GS_View/Controls/common/GS_ScriptIds.h"
#include "GS_View/GS_ViewControl.h"
#include "GS_View/GS_ViewMan.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_ScriptRecord.h"

#include <algorithm>
#include <string>

LayerSelectionExtension::SlotChange LayerSelectionExtension::placeClient(GS_ViewControl* (&slots)[kMaxClients],
                                                                         GS_ViewControl* pane, std::int32_t id)
{
    // Id 0 never takes this path, and no id does while slot 0 is empty, so the first client always
    // arrives through the toggle rule below.
    if (id >= 1 && id < kMaxClients && slots[0] != nullptr) {
        slots[id] = pane;
        return SlotChange::kStored;
    }
    if (pane == nullptr) {
        std::fill(std::begin(slots), std::end(slots), nullptr);
        return SlotChange::kCleared;
    }
    // A pane that is already present is removed rather than added a second time.
    if (GS_ViewControl** held = std::find(std::begin(slots), std::end(slots), pane); held != std::end(slots)) {
        *held = nullptr;
        return SlotChange::kRemoved;
    }
    GS_ViewControl** empty = std::find(std::begin(slots), std::end(slots), nullptr);
    if (empty == std::end(slots)) return SlotChange::kFull;
    *empty = pane;
    return SlotChange::kAdded;
}

bool LayerSelectionExtension::setClientPane(GS_ViewControl* pane, std::int32_t id)
{
    const SlotChange change = placeClient(clientPanes, pane, id);
    // On kStored the recount is skipped, so maxLayer keeps its old value until updateNumLayers
    // runs.
    if (change == SlotChange::kStored || change == SlotChange::kFull) return false;
    updateNumLayers();
    return true;
}

bool LayerSelectionExtension::forgetPane(const GS_ViewControl* pane)
{
    if (pane == nullptr) return false;
    bool held = false;
    // Every slot is checked, not just the first match, because stores by id can put the same pane
    // in more than one slot.
    for (GS_ViewControl*& client : clientPanes) {
        if (client != pane) continue;
        client = nullptr;
        held = true;
    }
    if (held) updateNumLayers();
    return held;
}

bool LayerSelectionExtension::isClient(const GS_ViewControl* pane) const
{
    return pane != nullptr && std::find(std::begin(clientPanes), std::end(clientPanes), pane) != std::end(clientPanes);
}

GS_ViewControl* LayerSelectionExtension::getClientPane(std::int32_t index) const
{
    return index >= 0 && index < kMaxClients ? clientPanes[index] : nullptr;
}

void LayerSelectionExtension::updateNumLayers()
{
    // Example: clients with 4 and 40 layers count as 4 and 32, so fewest is 4 and maxLayer is 3.
    // With no clients, fewest stays at -1, and a zero-layer client gives 0; both give a maxLayer
    // of 0.
    std::int32_t fewest = -1;
    for (GS_ViewControl* client : clientPanes) {
        if (client == nullptr) continue;
        const std::int32_t layers = std::clamp(client->getNumLayers(), 0, kMaxLayers);
        if (fewest < 0 || layers < fewest) fewest = layers;
    }
    maxLayer = fewest > 0 ? fewest - 1 : 0;
    // layer is only ever lowered here, never raised, and it is applied to the clients only when it
    // changed.
    if (layer > maxLayer) {
        layer = maxLayer;
        applySelectedLayer();
    }
}

void LayerSelectionExtension::applySelectedLayer()
{
    for (GS_ViewControl* client : clientPanes) {
        if (client == nullptr) continue;
        if (layer < client->getNumLayers()) client->setLayer(layer);
        else GS_STD::printf("LayerSelectionExtension layer > numLayers,... check your code!");
    }
}

void LayerSelectionExtension::writeProperties(std::FILE* file, const char* controlName) const
{
    writeClientRecords(file, controlName, clientPanes);
}

void LayerSelectionExtension::writeClientRecords(std::FILE* file, const char* controlName,
                                                 GS_ViewControl* const (&slots)[kMaxClients])
{
    if (file == nullptr || controlName == nullptr) return;
    std::string records;
    // The slot index is written as the record id, so empty slots keep their positions in the saved
    // ids.
    for (std::int32_t i = 0; i < kMaxClients; ++i)
        if (slots[i] != nullptr)
            records += propertyRecord(controlName, "clientpane", i, slots[i]->getName());
    std::fwrite(records.data(), 1, records.size(), file);
}

GS_ViewControl* LayerSelectionExtension::offeredPane(GS_ViewMan* viewMan, const void* itemData)
{
    GS_ViewControl* root = viewMan != nullptr ? viewMan->getRootControl() : nullptr;
    GS_ViewControl* found = nullptr;
    // Each control is compared by address only, and itemData is never dereferenced; the match must
    // also be a container to be returned.
    if (root != nullptr && itemData != nullptr)
        forEachViewControl(root, [&](GS_ViewControl* c) {
            if (c == itemData) found = c;
        });
    return found != nullptr && found->isContainer() ? found : nullptr;
}

GS_ViewControl* LayerSelectionExtension::findScriptClient(GS_ViewMan* viewMan, const char* ownerName, std::int32_t id,
                                                          const char* paneName)
{
    // The name and id are checked before any tree walk, so a refused id costs no search.
    if (paneName == nullptr || !acceptScriptId(ownerName, "clientpane", id, kMaxClients)) return nullptr;
    GS_ViewControl* root = viewMan != nullptr ? viewMan->getRootControl() : nullptr;
    auto* pane = root != nullptr ? dynamic_cast<GS_ViewControl*>(findChildByName(root, paneName)) : nullptr;
    if (pane == nullptr) {
        GS_STD::printf("WOOOPS... %s wants clientpane %s, but it doesn't exist...\n", ownerName, paneName);
    }
    return pane;
}
