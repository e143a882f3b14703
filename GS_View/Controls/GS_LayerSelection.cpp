#include "GS_View/Controls/GS_LayerSelection.h"

#include "GS_View/GS_ViewControl.h"
#include "GlimmersetFrame/GS_CFormat.h"
#include "GlimmersetFrame/GS_STD.h"

#include <algorithm>
#include <string>

void LayerSelectionExtension::setClientPane(GS_ViewControl* pane, std::int32_t index)
{
    if (pane == nullptr) {
        std::fill(std::begin(clients), std::end(clients), nullptr);
    } else if (index >= 0 && index < kMaxClients) {
        clients[index] = pane;
    } else if (index == -1) {
        if (!forgetPane(pane)) {
            GS_ViewControl** place = std::find(std::begin(clients), std::end(clients), nullptr);
            if (place != std::end(clients)) *place = pane;
            else GS_STD::printf("LayerSelection: no room for client pane %s", pane->getName());
        }
    } else {
        GS_STD::printf("LayerSelection: client pane place %d refused for %s", index, pane->getName());
    }
    countLayers();
}

bool LayerSelectionExtension::forgetPane(const GS_ViewControl* pane)
{
    bool held = false;
    for (GS_ViewControl*& client : clients) {
        if (pane == nullptr || client != pane) continue;
        client = nullptr;
        held = true;
    }
    if (held) countLayers();
    return held;
}

bool LayerSelectionExtension::isClient(const GS_ViewControl* pane) const
{
    return pane != nullptr && std::find(std::begin(clients), std::end(clients), pane) != std::end(clients);
}

GS_ViewControl* LayerSelectionExtension::getClientPane(std::int32_t index) const
{
    return index >= 0 && index < kMaxClients ? clients[index] : nullptr;
}

void LayerSelectionExtension::countLayers()
{
    std::int32_t fewest = -1;
    for (GS_ViewControl* client : clients) {
        if (client == nullptr) continue;
        const std::int32_t layers = std::clamp(client->getNumLayers(), 0, kMaxLayers);
        if (fewest < 0 || layers < fewest) fewest = layers;
    }
    numSelectableLayers = fewest > 0 ? fewest - 1 : 0;
}

void LayerSelectionExtension::applySelectedLayer()
{
    for (GS_ViewControl* client : clients)
        if (client != nullptr) client->setLayer(selectedLayer);
}

void LayerSelectionExtension::writeProperties(std::FILE* file, const char* controlName) const
{
    if (file == nullptr || controlName == nullptr) return;
    std::string records;
    for (std::int32_t i = 0; i < kMaxClients; ++i)
        if (clients[i] != nullptr)
            records += GS_STD::cFormat("\nPROPERTY control='%s' name='clientpane' id='%d' value='%s'",
                                       std::string(controlName), i, std::string(clients[i]->getName()));
    std::fwrite(records.data(), 1, records.size(), file);
}
