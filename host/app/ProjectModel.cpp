#include "app/ProjectModel.h"

#include <algorithm>
#include <cctype>

#include "app/SessionDocument.h"
#include "debuginfo/DebugDatabase.h"

namespace {

int CompareIgnoringCase(const std::string& a, const std::string& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int x = std::tolower(static_cast<unsigned char>(a[i]));
        const int y = std::tolower(static_cast<unsigned char>(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// A block that was announced but never received an address.
constexpr uint32_t kNoCode = 0xFFFFFFFF;

}  // namespace

int ProjectNode::Row() const
{
    if (!parent)
        return -1;
    for (size_t i = 0; i < parent->children.size(); ++i)
        if (parent->children[i].get() == this)
            return int(i);
    return -1;
}

ProjectNode* ProjectModel::Insert(ProjectNode* parent, std::unique_ptr<ProjectNode> node)
{
    auto& list = parent ? parent->children : top_;
    size_t row = list.size();
    if (node->kind != ProjectNodeKind::File) {
        row = 0;
        while (row < list.size() && CompareIgnoringCase(list[row]->text, node->text) <= 0)
            ++row;
    }
    node->parent = parent;
    if (observer_)
        observer_->AboutToInsert(parent, int(row));
    ProjectNode* added = node.get();
    list.insert(list.begin() + std::ptrdiff_t(row), std::move(node));
    if (observer_)
        observer_->Inserted();
    return added;
}

void ProjectModel::AddProjectRoot(const std::string& name)
{
    auto node = std::make_unique<ProjectNode>();
    node->kind = ProjectNodeKind::File;
    node->text = name;
    node->image = PI_FILE;
    root_ = Insert(nullptr, std::move(node));
}

void ProjectModel::AnnounceModule(ModuleInfo* module)
{
    if (!module)
        return;
    if (module->name.find(kHiddenModuleMarker) != std::string::npos) {
        lastModule_ = nullptr;
        lastModuleHidden_ = true;
        return;
    }
    auto node = std::make_unique<ProjectNode>();
    node->kind = ProjectNodeKind::Module;
    node->text = module->name;
    node->image = PI_MODULE;
    node->module = module;
    lastModule_ = Insert(root_, std::move(node));
    lastModuleHidden_ = false;
    if (module->name == kLibraryModuleName)
        library_ = lastModule_;
}

ProjectNode* ProjectModel::FindModuleNode(const ModuleInfo* module) const
{
    auto search = [module](const std::vector<std::unique_ptr<ProjectNode>>& list) -> ProjectNode* {
        for (const auto& n : list)
            if (n->kind == ProjectNodeKind::Module && n->module == module)
                return n.get();
        return nullptr;
    };
    if (ProjectNode* found = search(top_))
        return found;
    for (const auto& top : top_)
        if (ProjectNode* found = search(top->children))
            return found;
    return nullptr;
}

void ProjectModel::AnnounceProcedure(ProcedureInfo* procedure, ModuleInfo* parent)
{
    if (!procedure || procedure->name == "LIB" || procedure->name == "CONST")
        return;
    ProjectNode* under = nullptr;
    if (parent)
        under = library_ ? library_ : FindModuleNode(parent);
    else if (!lastModuleHidden_)
        under = lastModule_;
    // Nothing to hang it under: no module shown yet, or a hidden one.
    if (!under)
        return;
    auto node = std::make_unique<ProjectNode>();
    node->kind = ProjectNodeKind::Procedure;
    node->text = procedure->name;
    node->image = PI_PROCEDURE;
    node->module = under->module;
    node->procedure = procedure;
    Insert(under, std::move(node));
}

void ProjectModel::ExpandProjectRoot()
{
    if (!root_ || IsExpanded(root_))
        return;
    expanded_.push_back(root_);
    if (observer_)
        observer_->ExpandedChanged(root_);
}

bool ProjectModel::IsExpanded(const ProjectNode* node) const
{
    return node && std::find(expanded_.begin(), expanded_.end(), node) != expanded_.end();
}

void ProjectModel::ClearProject()
{
    if (observer_)
        observer_->AboutToClear();
    expanded_.clear();
    top_.clear();
    root_ = nullptr;
    lastModule_ = nullptr;
    lastModuleHidden_ = false;
    library_ = nullptr;
    if (observer_)
        observer_->Cleared();
}

std::optional<ProjectModel::Target> ProjectModel::ActivationTarget(const ProjectNode* node,
                                                                   const DebugDatabase& database) const
{
    if (!node)
        return std::nullopt;
    switch (node->kind) {
    case ProjectNodeKind::Module:
        // A module without code has no lowest address to show.
        if (!node->module || node->module->lowest == kNoCode)
            return std::nullopt;
        return Target{node->module->lowest, false};
    case ProjectNodeKind::Procedure: {
        if (!node->procedure)
            return std::nullopt;
        if (const auto* named = database.SymbolsNamed(node->procedure->name); named && !named->empty())
            return Target{named->back()->address, true};
        if (node->procedure->start == kNoCode)
            return std::nullopt;
        return Target{node->procedure->start, true};
    }
    case ProjectNodeKind::File: break;
    }
    return std::nullopt;
}

bool ProjectModel::Activate(const ProjectNode* node, CVARNODoc& document) const
{
    const std::optional<Target> target = ActivationTarget(node, document.Database());
    return target && document.ShowLocation(target->address, target->select);
}
