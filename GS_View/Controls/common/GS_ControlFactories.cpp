/*
 * Registers every standard control class with the controls registrar under the type name a GUI
 * Script uses for it. Each entry pairs that name with the class's static create function and its
 * object size. The registrar is the only link between script type names and classes, so the
 * strings here are what scripts must write. After the control types, the shape graphic factories
 * are installed by their own installer.
 */
#include "GS_View/Controls/common/GS_ControlFactories.h"

#include "GS_View/Controls/knobs_buttons/GS_View_Button.h"
#include "GS_View/Controls/knobs_buttons/GS_View_ControlLink.h"
#include "GS_View/Controls/knobs_buttons/GS_View_EncoderRGB.h"
#include "GS_View/Controls/knobs_buttons/GS_View_SnapshotDial.h"
#include "GS_View/Controls/panes/GS_Containers.h"
#include "GS_View/Controls/editor/GS_View_EditMenus.h"
#include "GS_View/Controls/panes/GS_RootView.h"
#include "GS_View/Controls/text/GS_View_Header.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Hotspot.h"
#include "GS_View/Controls/text/GS_View_Label.h"
#include "GS_View/Controls/knobs_buttons/GS_View_LayerSelector.h"
#include "GS_View/Controls/editor/GS_View_NodeView.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Palette.h"
#include "GS_View/Controls/knobs_buttons/GS_View_RangeSlider.h"
#include "GS_View/Controls/shapes/GS_ShapeFactories.h"
#include "GS_View/Controls/text/GS_View_Display.h"
#include "GS_View/Controls/knobs_buttons/GS_View_FaderBox.h"
#include "GS_View/Controls/knobs_buttons/GS_View_GSwitch.h"
#include "GS_View/Controls/panes/GS_View_Grid.h"
#include "GS_View/Controls/text/GS_View_InfoDisplay.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Knob.h"
#include "GS_View/Controls/knobs_buttons/GS_View_KnobInt.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Keyboard.h"
#include "GS_View/Controls/knobs_buttons/GS_View_KeyboardV2.h"
#include "GS_View/Controls/knobs_buttons/GS_View_RadiusDial.h"
#include "GS_View/Controls/curves/GS_View_MultiOrder.h"
#include "GS_View/Controls/graphs/GS_View_Meter.h"
#include "GS_View/Controls/graphs/GS_View_GraphicsPlotter.h"
#include "GS_View/Controls/graphs/GS_View_DataGraph.h"
#include "GS_View/Controls/graphs/GS_View_MultiDataGraph.h"
#include "GS_View/Controls/panes/GS_View_Rack.h"
#include "GS_View/Controls/curves/GS_View_Multipoint.h"
#include "GS_View/Controls/curves/GS_View_MultiStage.h"
#include "GS_View/Controls/curves/GS_View_GenericStep.h"
#include "GS_View/Controls/curves/GS_View_Scale4.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Radio.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Rec_Knob.h"
#include "GS_View/Controls/knobs_buttons/GS_View_Slider.h"
#include "GS_View/Controls/knobs_buttons/GS_StateButton.h"
#include "GS_View/Controls/panes/GS_View_Surface.h"
#include "GS_View/Controls/text/GS_View_ValueDisplay.h"
#include "GS_View/Controls/wires/GS_View_WireIn.h"
#include "GS_View/Controls/wires/GS_View_WireOut.h"
#include "GS_View/Controls/text/GS_View_TextInput.h"
#include "GS_View/Controls/curves/GS_View_SegmentEnvelope.h"
#include "GS_View/Controls/curves/GS_View_SegmentSelector.h"
#include "GS_View/Controls/editor/GS_View_TreeGraph.h"
#include "GS_View/Controls/editor/GS_ViewGraphicControl.h"
#include "GS_View/Controls/editor/GS_View_ShapeView.h"
#include "GS_View/Controls/editor/GS_View_ColourView.h"
#include "GS_View/Controls/editor/GS_CompositeView.h"
#include "GS_View/Controls/text/GS_View_ModAssigner.h"
#include "GS_View/Controls/tables/GS_View_MidiAssignMenu.h"
#include "GS_View/Controls/tables/GS_View_MidiLearnPane.h"
#include "GS_View/Controls/shading/GS_View_Light.h"
#include "GS_View/Controls/shading/GS_View_Primitive.h"
#include "GS_View/Controls/shading/GS_View_BumpFilter.h"
#include "GS_View/Controls/shading/GS_View_PNoise.h"
#include "GS_View/Controls/shading/GS_View_Shadow.h"
#include "GS_View/Controls/shading/GS_View_StandardFilter.h"
#include "GS_View/Controls/text/GS_View_WavetableSelector.h"
#include "GS_View/Controls/tables/GS_View_PreferencesMenu.h"
#include "GS_View/Controls/tables/GS_View_ModulationTable.h"
#include "GS_View/Controls/pads/GS_View_XY.h"
#include "GS_View/Controls/pads/GS_View_MetaRange.h"
#include "GS_View/Controls/pads/GS_View_MetaXY.h"
#include "GS_View/Controls/pads/GS_View_MultiXY.h"
#include "GS_View/Controls/presets/GS_View_PresetManager.h"
#include "GS_View/Controls/presets/GS_View_PresetBrowser.h"
#include "GS_View/Controls/presets/GS_View_PresetInspector.h"
#include "GS_View/Controls/presets/GS_View_PresetSelector.h"
#include "GS_View/Controls/presets/GS_View_TagFilter.h"
#include "GS_View/Controls/presets/GS_View_PresetSaver.h"
#include "GS_View/Controls/presets/GS_View_PresetTagger.h"
#include "GS_View/Controls/curves/GS_SplineWaveEditor.h"
#include "GS_View/Controls/curves/GS_UnorderedSplineEditor.h"
#include "GS_View/Controls/eq/GS_View_EQView.h"
#include "GS_View/Controls/eq/GS_View_EQ6_View.h"
#include "GS_View/Controls/eq/GS_View_SplineEQ.h"
#include "GS_View/Controls/eq/GS_View_GenericEQ_View.h"
#include "GS_View/GS_ControlsRegistrar.h"
#include "GS_View/GS_Layout.h"

namespace {

using Registrar = GS_View_ControlsRegistrar;

}  // namespace

// Each call binds one type-name string to a create function and the byte size of the object that
// function builds. The string, not the class's spelling, is what scripts write, and it keeps any
// spaces, slashes and suffixes as shown. Renaming a string changes which name scripts must use.
void installControlFactories()
{
    // The size comes from sizeof on the class itself, so it follows any change to the class's
    // members without an edit here.
    Registrar::installFactory("Label", &GS_View_Label::create, sizeof(GS_View_Label));
    Registrar::installFactory("Button On-Off", &GS_View_Button::create, sizeof(GS_View_Button));
    Registrar::installFactory("Knob", &GS_View_Knob::create, sizeof(GS_View_Knob));
    // The script name and class name differ here: scripts write "Rotary Switch" for the class
    // GS_View_KnobInt.
    Registrar::installFactory("Rotary Switch", &GS_View_KnobInt::create, sizeof(GS_View_KnobInt));
    Registrar::installFactory("Slider", &GS_View_Slider::create, sizeof(GS_View_Slider));
    Registrar::installFactory("Display", &GS_View_Display::create, sizeof(GS_View_Display));
    Registrar::installFactory("Keyboard", &GS_View_Keyboard::create, sizeof(GS_View_Keyboard));
    Registrar::installFactory("KeyboardV2", &GS_View_KeyboardV2::create, sizeof(GS_View_KeyboardV2));
    Registrar::installFactory("Radio/Buttongroup", &GS_View_Radio::create, sizeof(GS_View_Radio));
    // StateButton's creatable class is the nested GS_StateButton::Control, so both the create
    // function and the size come from that nested type rather than from GS_StateButton.
    Registrar::installFactory("StateButton", &GS_StateButton::Control::create, sizeof(GS_StateButton::Control));
    Registrar::installFactory("ValueDisplay", &GS_View_ValueDisplay::create, sizeof(GS_View_ValueDisplay));
    Registrar::installFactory("EncoderRGB", &GS_View_EncoderRGB::create, sizeof(GS_View_EncoderRGB));
    Registrar::installFactory("SnapshotDial", &GS_View_SnapshotDial::create, sizeof(GS_View_SnapshotDial));
    Registrar::installFactory("ControlLink", &GS_View_ControlLink::create, sizeof(GS_View_ControlLink));
    Registrar::installFactory("Header", &GS_View_Header::create, sizeof(GS_View_Header));
    Registrar::installFactory("TextInput", &GS_View_TextInput::create, sizeof(GS_View_TextInput));
    Registrar::installFactory("InfoDisplay", &GS_View_InfoDisplay::create, sizeof(GS_View_InfoDisplay));
    // The script name is spelled "MultiPoint" with a capital P, while the class is
    // GS_View_Multipoint; scripts must use the string as written here.
    Registrar::installFactory("MultiPoint", &GS_View_Multipoint::create, sizeof(GS_View_Multipoint));
    Registrar::installFactory("MultiOrder", &GS_View_MultiOrder::create, sizeof(GS_View_MultiOrder));
    Registrar::installFactory("MultiStage", &GS_View_MultiStage::create, sizeof(GS_View_MultiStage));
    Registrar::installFactory("GenericStep", &GS_View_GenericStep::create, sizeof(GS_View_GenericStep));
    Registrar::installFactory("Scale4", &GS_View_Scale4::create, sizeof(GS_View_Scale4));
    Registrar::installFactory("GSwitch", &GS_View_GSwitch::create, sizeof(GS_View_GSwitch));
    Registrar::installFactory("Hotspot", &GS_View_Hotspot::create, sizeof(GS_View_Hotspot));
    // Three script names share GS_View_Pane: each has its own create function (create,
    // createRounded, createCollapsible) but the same size, because all three build the same class.
    Registrar::installFactory("Pane", &GS_View_Pane::create, sizeof(GS_View_Pane));
    Registrar::installFactory("RoundedPane", &GS_View_Pane::createRounded, sizeof(GS_View_Pane));
    Registrar::installFactory("CollPane", &GS_View_Pane::createCollapsible, sizeof(GS_View_Pane));
    Registrar::installFactory("Surface", &GS_View_Surface::create, sizeof(GS_View_Surface));
    Registrar::installFactory("Rack", &GS_View_Rack::create, sizeof(GS_View_Rack));
    Registrar::installFactory("Grid", &GS_View_Grid::create, sizeof(GS_View_Grid));
    Registrar::installFactory("LayerSelector", &GS_View_LayerSelector::create, sizeof(GS_View_LayerSelector));
    // The setup root every loaded script hangs below; not a type a script may name.
    Registrar::installFactory("root", &GS_RootView::create, sizeof(GS_RootView));
    Registrar::installFactory("EditMenus", &GS_View_EditMenus::create, sizeof(GS_View_EditMenus));
    Registrar::installFactory("TreeGraph", &GS_View_TreeGraph::create, sizeof(GS_View_TreeGraph));
    // The layout helpers are classes nested in GS_Layout, and their script names carry the
    // "Layout-" prefix.
    Registrar::installFactory("Layout-LineFlow", &GS_Layout::LineFlow::create, sizeof(GS_Layout::LineFlow));
    Registrar::installFactory("Layout-Stack", &GS_Layout::Stack::create, sizeof(GS_Layout::Stack));
    Registrar::installFactory("Layout-Spacer", &GS_Layout::Spacer::create, sizeof(GS_Layout::Spacer));
    // The script name carries "16" while the class is GS_View_FaderBox; the digits belong to the
    // name only.
    Registrar::installFactory("FaderBox16", &GS_View_FaderBox::create, sizeof(GS_View_FaderBox));
    Registrar::installFactory("Rec_Knob", &GS_View_Rec_Knob::create, sizeof(GS_View_Rec_Knob));
    Registrar::installFactory("RadiusDial", &GS_View_RadiusDial::create, sizeof(GS_View_RadiusDial));
    // Both wire names contain a space, "Wire Out" and "Wire In", and scripts must include it.
    Registrar::installFactory("Wire Out", &GS_View_WireOut::create, sizeof(GS_View_WireOut));
    Registrar::installFactory("Wire In", &GS_View_WireIn::create, sizeof(GS_View_WireIn));
    Registrar::installFactory("Palette", &GS_View_Palette::create, sizeof(GS_View_Palette));
    Registrar::installFactory("RangeSlider", &GS_View_RangeSlider::create, sizeof(GS_View_RangeSlider));
    Registrar::installFactory("NodeView", &GS_View_NodeView::create, sizeof(GS_View_NodeView));
    // The script writes "GraphicControl" for the class GS_ViewGraphicControl, whose name has no
    // underscore after GS_View.
    Registrar::installFactory("GraphicControl", &GS_ViewGraphicControl::create, sizeof(GS_ViewGraphicControl));
    Registrar::installFactory("ColourView", &GS_View_ColourView::create, sizeof(GS_View_ColourView));
    // Scripts write "ShapeEditView", but the class built is GS_View_ShapeView.
    Registrar::installFactory("ShapeEditView", &GS_View_ShapeView::create, sizeof(GS_View_ShapeView));
    Registrar::installFactory("CompositeView", &GS_CompositeView::create, sizeof(GS_CompositeView));
    Registrar::installFactory("ModAssigner", &GS_View_ModAssigner::create, sizeof(GS_View_ModAssigner));
    Registrar::installFactory("MidiAssignMenu", &GS_View_MidiAssignMenu::create, sizeof(GS_View_MidiAssignMenu));
    Registrar::installFactory("MidiLearnPane", &GS_View_MidiLearnPane::create, sizeof(GS_View_MidiLearnPane));
    // From StandardFilter through ViewPrimitive these are the shading controls; only the last two
    // script names carry the "View" prefix.
    Registrar::installFactory("StandardFilter", &GS_View_StandardFilter::create, sizeof(GS_View_StandardFilter));
    Registrar::installFactory("Shadow", &GS_View_Shadow::create, sizeof(GS_View_Shadow));
    Registrar::installFactory("PNoise", &GS_View_PNoise::create, sizeof(GS_View_PNoise));
    Registrar::installFactory("BumpFilter", &GS_View_BumpFilter::create, sizeof(GS_View_BumpFilter));
    Registrar::installFactory("ViewLight", &GS_View_Light::create, sizeof(GS_View_Light));
    Registrar::installFactory("ViewPrimitive", &GS_View_Primitive::create, sizeof(GS_View_Primitive));
    // The script name keeps the " On-Off" suffix even though the class is
    // GS_View_WavetableSelector; the call is only wrapped for line length.
    Registrar::installFactory("WavetableSelector On-Off", &GS_View_WavetableSelector::create,
                              sizeof(GS_View_WavetableSelector));
    Registrar::installFactory("PreferencesMenu", &GS_View_PreferencesMenu::create, sizeof(GS_View_PreferencesMenu));
    Registrar::installFactory("ModulationTable", &GS_View_ModulationTable::create, sizeof(GS_View_ModulationTable));
    Registrar::installFactory("XY", &GS_View_XY::create, sizeof(GS_View_XY));
    Registrar::installFactory("MetaRange", &GS_View_MetaRange::create, sizeof(GS_View_MetaRange));
    Registrar::installFactory("MetaXY", &GS_View_MetaXY::create, sizeof(GS_View_MetaXY));
    Registrar::installFactory("MultiXY", &GS_View_MultiXY::create, sizeof(GS_View_MultiXY));
    // The preset controls are split: PresetSelector through PresetSaver are registered here, and
    // TagFilter, PresetBrowser and PresetInspector come at the end.
    Registrar::installFactory("PresetSelector", &GS_View_PresetSelector::create, sizeof(GS_View_PresetSelector));
    Registrar::installFactory("PresetManager", &GS_View_PresetManager::create, sizeof(GS_View_PresetManager));
    Registrar::installFactory("PresetTagger", &GS_View_PresetTagger::create, sizeof(GS_View_PresetTagger));
    Registrar::installFactory("PresetSaver", &GS_View_PresetSaver::create, sizeof(GS_View_PresetSaver));
    // Scripts write "UnoSplineWave" for the class GS_UnorderedSplineEditor.
    Registrar::installFactory("UnoSplineWave", &GS_UnorderedSplineEditor::create, sizeof(GS_UnorderedSplineEditor));
    Registrar::installFactory("SplineWave", &GS_SplineWaveEditor::create, sizeof(GS_SplineWaveEditor));
    Registrar::installFactory("SegmentEnvelope", &GS_View_SegmentEnvelope::create, sizeof(GS_View_SegmentEnvelope));
    Registrar::installFactory("SegmentSelector", &GS_View_SegmentSelector::create, sizeof(GS_View_SegmentSelector));
    Registrar::installFactory("Meter", &GS_View_Meter::create, sizeof(GS_View_Meter));
    // Scripts write "GraphicsScene", but the class built is GS_View_GraphicsPlotter.
    Registrar::installFactory("GraphicsScene", &GS_View_GraphicsPlotter::create, sizeof(GS_View_GraphicsPlotter));
    Registrar::installFactory("DataGraph", &GS_View_DataGraph::create, sizeof(GS_View_DataGraph));
    Registrar::installFactory("MultiDataGraph", &GS_View_MultiDataGraph::create, sizeof(GS_View_MultiDataGraph));
    Registrar::installFactory("EQView", &GS_View_EQView::create, sizeof(GS_View_EQView));
    Registrar::installFactory("EQ6_View", &GS_View_EQ6_View::create, sizeof(GS_View_EQ6_View));
    // Scripts write "SplineEQ_View" for the class GS_View_SplineEQ, whose name lacks the "_View"
    // suffix.
    Registrar::installFactory("SplineEQ_View", &GS_View_SplineEQ::create, sizeof(GS_View_SplineEQ));
    Registrar::installFactory("GenericEQ_View", &GS_View_GenericEQ_View::create, sizeof(GS_View_GenericEQ_View));
    Registrar::installFactory("TagFilter", &GS_View_TagFilter::create, sizeof(GS_View_TagFilter));
    Registrar::installFactory("PresetBrowser", &GS_View_PresetBrowser::create, sizeof(GS_View_PresetBrowser));
    Registrar::installFactory("PresetInspector", &GS_View_PresetInspector::create, sizeof(GS_View_PresetInspector));
    // The shape graphic types are installed after every control type, through the shape factories'
    // own installer rather than one call per type here.
    installShapeGraphics();
}
