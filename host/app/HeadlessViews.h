// Listing views without a display, for front ends that show no listings
// (the batch mode, an editor's adapter). It keeps what the windows would
// keep: which view is active (a module's, or the one of code outside all
// modules) and each module's view mode, opened in the session's mode for new
// views when the module has source lines and in ASM otherwise. Stepping
// reads the active view's mode, so a headless session steps the way the
// desktop window does.
//
// Use it as the SessionViews part of a frame: forward the SessionViews calls
// of the frame to one HeadlessViews member made with the session's document.
#pragma once

#include <map>

#include "app/SessionViews.h"

class CVARNODoc;

class HeadlessViews : public SessionViews {
public:
    explicit HeadlessViews(const CVARNODoc& document) : document_(document) {}

    bool ShowInModuleView(ModuleInfo* module, uint32_t address, bool select, bool mark) override;
    bool ShowInUnknownView(uint32_t address, bool select, bool mark) override;
    int ActiveViewMode() override;
    ModuleInfo* ActiveViewModule() override { return activeModule_; }
    // Code outside the modules has no source, so its view stays in ASM; a
    // module without lines likewise.
    void SetActiveViewMode(int mode) override;
    // The mode of the view an address is shown in, kept or as it would be
    // opened: a module's with source lines in HLL, other code in ASM.
    int ModeAt(uint32_t address) const;

    // Forgets every view (the session closed).
    void Clear();

private:
    const CVARNODoc& document_;
    ModuleInfo* activeModule_ = nullptr;
    bool unknownViewActive_ = true;
    std::map<ModuleInfo*, int> viewModes_;
};
