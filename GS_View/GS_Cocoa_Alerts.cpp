/*
 * Puts the platform's modal alert and listing order behind plain functions. Each show* form turns
 * null C strings into empty ones and calls its run* form. The run* form builds an Alert, adds its
 * buttons, runs it modally and turns the modal response into the result. Responses map back to
 * button titles by their offset from the first button's return code, and compareNatural keeps only
 * the sign of the platform's order.
 */
#include "GS_View/GS_Cocoa_Alerts.h"

#include "GlimmersetFrame/GS_STD.h"
#include "GlimmersetFrame/GS_TextUtils.h"
#include "platform/appkit/Alert.h"
#include "platform/text/ListingOrder.h"

namespace ak = gs::plat::appkit;

namespace {

constexpr std::int32_t kCriticalStyle = 4;
constexpr std::int32_t kDefaultStyle = 3;

ak::AlertStyle alertStyleFor(std::int32_t style)
{
    if (style == kCriticalStyle) return ak::AlertStyle::critical;
    if (style == kDefaultStyle) return ak::AlertStyle::warning;
    return ak::AlertStyle::informational;
}

}  // namespace

std::int64_t runAlert(const std::string& message, const std::string& informative)
{
    ak::Alert alert;
    alert.setMessageText(message);
    alert.setInformativeText(informative);
    alert.addButtonWithTitle("OK");
    return alert.runModal();
}

void showAlert(const char* message, const char* informative)
{
    runAlert(GS_STD::orEmpty(message), GS_STD::orEmpty(informative));
}

std::string runAlertWithButtons(const std::string& message, const std::string& informative,
                                const std::vector<std::string>& titles, std::int32_t style)
{
    // Without titles there would be no button to answer with: "OK" stands in.
    static const std::vector<std::string> kOnlyOK{"OK"};
    const std::vector<std::string>& shown = titles.empty() ? kOnlyOK : titles;
    ak::Alert alert;
    alert.setMessageText(message);
    alert.setInformativeText(informative);
    alert.setAlertStyle(alertStyleFor(style));
    for (const std::string& title : shown) alert.addButtonWithTitle(title);
    const ak::ModalResponse response = alert.runModal();
    const ak::ModalResponse index = response - ak::kAlertFirstButtonReturn;
    // A response outside 0..size−1, such as a modal session that ends without a button, is logged
    // and answers an empty title.
    if (index < 0 || index >= static_cast<ak::ModalResponse>(shown.size())) {
        GS_STD::printf("alert \"%s\" closed without a button (response %s)", message.c_str(),
                       std::to_string(response).c_str());
        return {};
    }
    return shown[static_cast<std::size_t>(index)];
}

std::string showAlertWithButtons(const char* message, const char* informative, const std::vector<std::string>& titles,
                                 std::int32_t style)
{
    return runAlertWithButtons(GS_STD::orEmpty(message), GS_STD::orEmpty(informative), titles, style);
}

std::int32_t compareNatural(const char* a, const char* b)
{
    const int order = gs::plat::compareForListing(GS_STD::orEmpty(a), GS_STD::orEmpty(b));
    // Only the sign is kept, so an order of 7 becomes 1.
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}
