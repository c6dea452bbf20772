// What a session needs from the main frame: its chrome (SessionChrome.h)
// and its listing views (SessionViews.h). The desktop window implements
// both with widgets; the batch mode and the editor adapter take the
// do-nothing chrome and HeadlessViews; the tests record what they watch.
#pragma once

#include <string>

#include "app/SessionChrome.h"
#include "app/SessionViews.h"

class SessionFrame : public SessionChrome, public SessionViews {};

// The workspace file behind a session: restored when it opens, stored when
// it closes or is saved.
class WorkspaceStore {
public:
    virtual ~WorkspaceStore() = default;
    virtual void Restore(const std::string& workspacePath) = 0;
    virtual bool Store(const std::string& workspacePath) = 0;
};
