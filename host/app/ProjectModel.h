// The project window's tree without its widget: the loaded file at the top,
// its modules under it and each module's procedures under the module, filled
// by the debug database while it reads the program. The GUI renders it and
// forwards a double click to ActivationTarget/Activate.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "debuginfo/DebugInfoEvents.h"

class CVARNODoc;
class DebugDatabase;
struct ModuleInfo;
struct ProcedureInfo;

// Images of the tree's bitmap.
enum ProjectImage : int { PI_PROCEDURE = 0, PI_MODULE = 1, PI_FILE = 2 };

enum class ProjectNodeKind : int { File = 0, Module = 1, Procedure = 2 };

struct ProjectNode {
    ProjectNodeKind kind = ProjectNodeKind::File;
    std::string text;
    int image = PI_FILE;
    // The database's records; they belong to the database, which is cleared
    // together with this tree.
    ModuleInfo* module = nullptr;
    ProcedureInfo* procedure = nullptr;
    ProjectNode* parent = nullptr;
    std::vector<std::unique_ptr<ProjectNode>> children;

    int Row() const;
};

// Told before and after the tree changes, so an item model can announce
// the change to its views.
class ProjectModelObserver {
public:
    virtual ~ProjectModelObserver() = default;
    // parent null: the top level.
    virtual void AboutToInsert(const ProjectNode* parent, int row) = 0;
    virtual void Inserted() = 0;
    virtual void AboutToClear() = 0;
    virtual void Cleared() = 0;
    virtual void ExpandedChanged(const ProjectNode* node) = 0;
};

// Module names containing this are run-time support modules and not shown.
inline constexpr const char* kHiddenModuleMarker = "?C_";
inline constexpr const char* kLibraryModuleName = "LIBRARY";

class ProjectModel : public ProjectAnnouncer {
public:
    ProjectModel() = default;
    ProjectModel(const ProjectModel&) = delete;
    ProjectModel& operator=(const ProjectModel&) = delete;
    ~ProjectModel() override = default;

    void SetObserver(ProjectModelObserver* observer) { observer_ = observer; }

    // The file's node, at the end of the top level; modules go under the
    // node added last.
    void AddProjectRoot(const std::string& name);
    // Inserted by text (ignoring case; equal names keep the order they came
    // in) under the root.
    void AnnounceModule(ModuleInfo* module) override;
    // "LIB" and "CONST" blocks are not shown. A block with a parent is a
    // library block and goes under "LIBRARY" (under its parent when there is
    // no "LIBRARY"); others go under the module announced last. The blocks of
    // a module that is not shown are not shown either.
    void AnnounceProcedure(ProcedureInfo* procedure, ModuleInfo* parent) override;
    void ExpandProjectRoot();
    void ClearProject();

    const std::vector<std::unique_ptr<ProjectNode>>& TopLevel() const { return top_; }
    const ProjectNode* Root() const { return root_; }
    bool IsExpanded(const ProjectNode* node) const;

    // What a double click on the node asks the session to show: nothing for
    // none, the file's node, or a module or procedure without code.
    struct Target {
        uint32_t address;
        bool select;
    };
    std::optional<Target> ActivationTarget(const ProjectNode* node, const DebugDatabase& database) const;
    bool Activate(const ProjectNode* node, CVARNODoc& document) const;

    // The window itself: shown and hidden by the View command and hidden for
    // a hex session.
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }
    void ToggleVisible() { visible_ = !visible_; }

private:
    ProjectNode* Insert(ProjectNode* parent, std::unique_ptr<ProjectNode> node);
    ProjectNode* FindModuleNode(const ModuleInfo* module) const;

    std::vector<std::unique_ptr<ProjectNode>> top_;
    ProjectNode* root_ = nullptr;
    ProjectNode* lastModule_ = nullptr;
    // The last module announced was not shown: its blocks are not shown.
    bool lastModuleHidden_ = false;
    ProjectNode* library_ = nullptr;
    std::vector<const ProjectNode*> expanded_;
    ProjectModelObserver* observer_ = nullptr;
    bool visible_ = true;
};
