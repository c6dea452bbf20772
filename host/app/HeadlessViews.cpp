#include "app/HeadlessViews.h"

#include "app/SessionDocument.h"
#include "debuginfo/DebugDatabase.h"

bool HeadlessViews::ShowInModuleView(ModuleInfo* module, uint32_t, bool, bool)
{
    activeModule_ = module;
    unknownViewActive_ = false;
    if (!viewModes_.count(module))
        viewModes_[module] = document_.Database().ModuleHasLines(module->index) ? document_.newViewMode : VM_ASM;
    return true;
}

bool HeadlessViews::ShowInUnknownView(uint32_t, bool, bool)
{
    activeModule_ = nullptr;
    unknownViewActive_ = true;
    return true;
}

int HeadlessViews::ActiveViewMode()
{
    return unknownViewActive_ ? VM_ASM : viewModes_[activeModule_];
}

void HeadlessViews::SetActiveViewMode(int mode)
{
    if (unknownViewActive_)
        return;
    if (mode != VM_ASM && !document_.Database().ModuleHasLines(activeModule_->index))
        return;
    viewModes_[activeModule_] = mode;
}

int HeadlessViews::ModeAt(uint32_t address) const
{
    ModuleInfo* module = document_.Database().ModuleForAddress(address);
    if (!module || !document_.Database().ModuleHasLines(module->index))
        return VM_ASM;
    const auto kept = viewModes_.find(module);
    return kept != viewModes_.end() ? kept->second : document_.newViewMode;
}

void HeadlessViews::Clear()
{
    activeModule_ = nullptr;
    unknownViewActive_ = true;
    viewModes_.clear();
}
