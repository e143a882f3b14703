#pragma once
// The parameter view that the engine and the editor's interface both offer: parameter records,
// module records and parameter values by index. The MIDI assignment map and the editor's
// controls resolve names and values through it.

#include <cstdint>

struct GS_parameter;
struct GS_parameterModuleInfo;

class GS_IParameterProvider {
public:
    // The record of parameter `index` (with customOrder, counted in the published order), or
    // null for an index that names no parameter. [any thread]
    virtual GS_parameter* getParamInfo(std::int32_t index, bool customOrder) = 0;
    virtual std::int32_t getNumParameters() = 0;
    // Kind 0: all parameters; kind 1: the published ones. [any thread]
    virtual std::int32_t getNumParametersOfKind(std::int32_t kind) = 0;
    virtual std::int32_t getNumModules() = 0;
    // The module record at `index`, or null. [any thread]
    virtual GS_parameterModuleInfo* getModuleInfo(std::int32_t index) = 0;
    // The module record that carries `name` (a record may carry several names), or null.
    // [any thread]
    virtual GS_parameterModuleInfo* findModuleInfo(const char* name) = 0;
    // Whether a bypass parameter is bound; false by default. [any thread]
    virtual bool hasBypassParameter();
    // The current value of parameter `index`; 0 by default. [any thread]
    virtual float getParameterValue(std::int32_t index, bool customOrder);
    // Sets parameter `index`; does nothing by default. [any thread]
    virtual void setParameterValue(std::int32_t index, bool customOrder, float value);

protected:
    GS_IParameterProvider() = default;
    ~GS_IParameterProvider() = default;
    GS_IParameterProvider(const GS_IParameterProvider&) = default;
    GS_IParameterProvider& operator=(const GS_IParameterProvider&) = default;
};
