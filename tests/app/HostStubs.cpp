// What the debugger executable provides and these tests do not link: Qt.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// The debugger links Qt, so unloading a plug-in never unloads Qt with it.
// Here the plug-in is the only user of Qt; keep Qt loaded as the debugger
// would, or each unbind would unload Qt and leave its globals behind.
class KeepQtLoaded : public ::testing::Environment {
public:
    void SetUp() override
    {
        for (const char* lib : {"libQt6Core.so.6", "libQt6Gui.so.6", "libQt6Widgets.so.6"})
            dlopen(lib, RTLD_NOW | RTLD_GLOBAL | RTLD_NODELETE);
    }
};

[[maybe_unused]] const ::testing::Environment* const keepQt = ::testing::AddGlobalTestEnvironment(new KeepQtLoaded);

}  // namespace
