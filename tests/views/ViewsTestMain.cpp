// One application for all widget tests, on the offscreen platform unless the
// environment asks for another.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Without a runtime directory Qt makes one shared by all processes; the
    // tests run in parallel, so each gets its own.
    std::string runtime;
    if (getenv("XDG_RUNTIME_DIR") == nullptr) {
        char pattern[] = "/tmp/zemo-views-runtime-XXXXXX";
        if (mkdtemp(pattern) != nullptr) {
            runtime = pattern;
            setenv("XDG_RUNTIME_DIR", pattern, 1);
        }
    }
    int status = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    if (!runtime.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(runtime, ec);
    }
    return status;
}
