/*
 * Supplies the six-band layout to the four-band view's protected constructor. That layout holds a
 * 39-port table built from nineteen names, eight graphic slots, the six-band shape set, the
 * initial values and its own clipboard.
 */
#include "GS_View/Controls/eq/GS_View_EQ6_View.h"

#include "GS_View/Controls/eq/GS_EQBandShapes.h"

using namespace GS_EQBandShapes;

namespace {

// Nineteen names give ports 0 .. 18 for the values, 19 .. 37 for the meters and 38 for "EQ Mode".
constexpr auto kSixBandPorts = eqPortTable<6>(
    {"Freq LowShelf", "Freq Mid1", "Freq Mid2", "Freq Mid3", "Freq Mid4", "Freq HiShelf", "Gain LowShelf",
     "Gain Mid1", "Gain Mid2", "Gain Mid3", "Gain Mid4", "Gain HiShelf", "S/Q Low", "Q Mid1", "Q Mid2", "Q Mid3",
     "Q Mid4", "S/Q High", "Output Gain"});

// Slot 0 is the background, 1 .. 6 are the band handles and 7 is the output gain handle, in the
// order GS_View_EQView indexes them (graphics[1 + b], graphics[1 + bands]).
const FixedString32 kSixBandGraphics[] = {"EQ6_ViewBackground", "EQ6_ViewHandle1", "EQ6_ViewHandle2",
                                          "EQ6_ViewHandle3",    "EQ6_ViewHandle4", "EQ6_ViewHandle5",
                                          "EQ6_ViewHandle6",    "EQ6_ViewGainHandle"};

// Frequencies first, the meters' frequencies after the value ports; every other value 0.
constexpr float kSixBandInitial[38] = {0, 20, 40, 60, 80, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       20, 40, 60, 80, 20, 40};

// What "Copy" took, one clipboard for the whole process.
float sixBandClipboard[19] = {};

// The factory given here is stored by the base constructor, so the view reports this class's
// create rather than the four-band one.
const GS_View_EQView::Layout kEQViewSixBand{6,
                                      "EQ6_View",
                                      kSixBandPorts.data(),
                                      kSixBandGraphics,
                                      ShapeSet::kSixBand,
                                      kSixBandInitial,
                                      sixBandClipboard,
                                      &GS_View_EQ6_View::create};

}  // namespace

GS_View_EQ6_View::GS_View_EQ6_View(GS_ViewMan* owner, const GS_Rect& rect) : GS_View_EQView(owner, rect, kEQViewSixBand)
{
}

GS_ViewControl* GS_View_EQ6_View::create(GS_ViewMan* owner, GS_Rect* rect)
{
    // A null rect gives the view a default-constructed rect.
    return new GS_View_EQ6_View(owner, rect != nullptr ? *rect : GS_Rect{});
}
