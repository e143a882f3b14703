#pragma once
// The product's engine: fills the product's part of the plug-in description and, for the
// product's own plug-in id, builds the reverb module "FDN: FDN" when the engine engages.

#include "GlimmersetFrame/GS_AudioManager.h"

// The product's plug-in id 'nlQV'.
inline constexpr std::uint32_t kQuorivanePluginID = 0x6E6C5156u;

class Quorivane_AudioMan : public GS_AudioMan {
public:
    // A 10-channel engine with its own object host, identified as `pluginID`; the product's
    // id also gets the display name, module name, version and no skin editor. [main thread]
    explicit Quorivane_AudioMan(std::uint32_t pluginID);
    ~Quorivane_AudioMan() override;

    // For the product's id: one "FDN: FDN" module, after stepping the shared random state a
    // per-instance number of times so that instances draw differently. Any other id adds
    // nothing. [main thread: engage]
    void createModules() override;
    // Takes the instance's state and sets it again. [main thread]
    void reloadState() override;

    // The product's version text "1.0.1", written by the first engine for the product's id.
    // [main thread]
    static const char* versionText();
};
