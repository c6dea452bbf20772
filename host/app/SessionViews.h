// The listing views of a session: one per module (HLL, MIX or ASM) and one
// for code outside all modules.
//
// A front end with listing windows derives from SessionViews (usually
// through SessionFrame) and overrides all of it. A front end without them
// (the batch mode, an editor's adapter) uses HeadlessViews, which keeps the
// active view and each module's mode as the windows would, so stepping
// behaves the same. The bare defaults do nothing and report no active view.
// All calls come on the thread that owns the session.
#pragma once

#include <cstdint>

#include "app/ViewModes.h"

struct ModuleInfo;

class SessionViews {
public:
    virtual ~SessionViews() = default;

    // The frame finds or creates the view of a module (or the one view of
    // code outside all modules), selects or marks the row of the address
    // and activates the view; false when no view could be made.
    virtual bool ShowInModuleView(ModuleInfo*, uint32_t /*address*/, bool /*select*/, bool /*mark*/) { return true; }
    virtual bool ShowInUnknownView(uint32_t /*address*/, bool /*select*/, bool /*mark*/) { return true; }
    // The active listing view: its mode (0 without a view), its module (null
    // for the unknown-code view) and a mode change.
    virtual int ActiveViewMode() { return 0; }
    virtual ModuleInfo* ActiveViewModule() { return nullptr; }
    virtual void SetActiveViewMode(int /*mode*/) {}

    // Refreshes every debug window (after a stop, a reset, a command that
    // changed what they show).
    virtual void UpdateAll() {}
};
