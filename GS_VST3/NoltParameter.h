#pragma once
// One engine parameter as a VST 3 parameter: its id in the VST 3 numbering (the published
// index for published parameters, 100000 + internal index for the others), its description
// and the conversion between normalised values (0..1) and the engine's plain values.
//
// It lives on the stack of whoever needs it, the audio thread included: construction copies
// the engine's record and converts the names without allocating. [any thread]

#include "GlimmersetFrame/GS_Parameter.h"
#include "platform/vst3/EditController.h"

class NoltParameter : public gs::vst3::Parameter {
public:
    // Offset of the ids of parameters that are not published.
    static constexpr gs::vst3::ParamID kHiddenIdBase = 100000;

    explicit NoltParameter(const GS_parameter& record);

    // The plain value's text with two decimals, at most 32 characters.
    void toString(gs::vst3::ParamValue normalized, gs::vst3::String128 string) const override;
    // A decimal number at the start of the text, as its place in the range (0..1); false, with
    // `normalized` untouched, for a text that holds no number, for "nan" and for no text.
    bool fromString(const gs::vst3::TChar* string, gs::vst3::ParamValue& normalized) const override;
    // The record's mapping (toPlain and toNormalized of GS_Parameter.h).
    gs::vst3::ParamValue toPlain(gs::vst3::ParamValue normalized) const override;
    gs::vst3::ParamValue toNormalized(gs::vst3::ParamValue plain) const override;
    // Whether hosts may automate it (published parameters).
    virtual bool canAutomate() const;

    const GS_parameter& record() const noexcept { return engineRecord; }

private:
    GS_parameter engineRecord;
};
