#pragma once
// The product engine's editor embedded in a headless window as the VST paths embed it, in a
// temporary home, for the benchmarks of the editor in its host view and of showing it.

#include "GS_View/Host/GS_CocoaView.h"
#include "GS_View/Controls/common/GS_EditorInstall.h"
#include "GS_View/Host/GS_Cocoa_ViewMan.h"
#include "GlimmersetFrame/GS_SpecialFolders.h"
#include "ObjectLibrary/Quorivane_AudioMan.h"
#include "bench/support/EngineView.h"
#include "bench/support/StartFolders.h"
#include "platform/appkit/Window.h"
#include "platform/graphics/ColourSpace.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

namespace gs::bench {

// The product engine's editor embedded in a window as the VST paths embed it, in a temporary
// home; with `productSkin` the product folder holds the product's GUI Script, else the
// editor shows its fallback screen.
class HostedEditor {
public:
    HostedEditor(double backingScale, bool productSkin)
    {
        installEditor();
        engine = std::make_unique<Quorivane_AudioMan>(kQuorivanePluginID);
        engine->setHostName("Bench");
        engine->setPluginAPI("VST");
        engine->engage();
        const SFolderNames names{"nolt", "Quorivane", ""};
        const auto product = SFindPluginDirectory(SDirectoryType::ProductSupport, 1, &names, SDirectoryMode::CreateMissing);
        if (!product) std::abort();
        const std::filesystem::path scripts = std::filesystem::path(product->string()) / "Scripts";
        std::filesystem::create_directories(scripts);
        if (productSkin)
            std::filesystem::copy_file(folders.scripts / "Quorivane.txt", scripts / "Quorivane.txt",
                                       std::filesystem::copy_options::overwrite_existing);
        else std::filesystem::remove(scripts / "Quorivane.txt");

        screen = std::make_unique<gs::plat::appkit::Screen>(gs::plat::appkit::Rect{0, 0, 2560, 1600}, gs::plat::appkit::Rect{0, 0, 2560, 1575}, backingScale,
                                              gs::plat::graphics::ColourSpace::make(std::nullopt));
        editorInterface = std::make_unique<EngineView>(engine.get());
        view = new GS_Quorivane_Coco2View(gs::plat::appkit::Rect{0, 0, 480, 480});
        viewMan = std::make_unique<GS_Cocoa_ViewMan>(editorInterface.get(), nullptr, this, view);
        view->setViewMan(viewMan.get(), false);
        GS_ProcessDescription description = *engine->getProcessDescription();
        viewMan->setProcessDescription(description);
        GS_Rect rect{};
        viewMan->setUpGUI(&description, &rect);
        window = std::make_unique<gs::plat::appkit::Window>(gs::plat::appkit::Rect{0, 0, rect.width, rect.height}, screen.get());
        view->embed(window->contentView(), &rect);
        fb = engine->getParameterIndex("FDN", "FB");
        frame();  // the first frame and its timing lines
    }
    ~HostedEditor()
    {
        view->setViewMan(nullptr, false);
        view->removeFromSuperview();
        editorInterface->deleteModulePresetLists();
        viewMan->beforeDelete();
        viewMan.reset();
        view->release();
        window.reset();
        editorInterface.reset();
        engine.reset();
        gs::plat::graphics::setCurrentColourSpace(nullptr);
    }
    HostedEditor(const HostedEditor&) = delete;
    HostedEditor& operator=(const HostedEditor&) = delete;

    // One frame: the tick, then the window's display pass.
    void frame()
    {
        viewMan->timerTick();
        window->displayIfNeeded();
    }

    // Frames without changes until the editor's own redraws after opening are over (it
    // repaints whole a few ticks after it starts, and one region a few ticks later), so that
    // what a measured change draws is that change alone.
    void settle()
    {
        for (int i = 0; i < kSettlingFrames; ++i) frame();
    }
    static constexpr int kSettlingFrames = 16;

    StartFolders folders;
    std::unique_ptr<Quorivane_AudioMan> engine;
    std::unique_ptr<gs::plat::appkit::Screen> screen;
    std::unique_ptr<EngineView> editorInterface;
    GS_Quorivane_Coco2View* view = nullptr;
    std::unique_ptr<GS_Cocoa_ViewMan> viewMan;
    std::unique_ptr<gs::plat::appkit::Window> window;
    std::int32_t fb = -1;
};

}  // namespace gs::bench
