// zemo: the MCS-51 simulator and debugger.
#include <cstdio>
#include <cstring>

#include "batch/BatchSession.h"
#if defined(ZEMO_WITH_DAP)
#include "dap/DapServer.h"
#endif

#if defined(ZEMO_WITH_DESKTOP)
#include "framework/DesktopMain.h"
#endif

int main(int argc, char** argv)
{
    // Help wins wherever it stands, even after --batch, so this scan must come before the mode
    // switches, which count only as the first argument.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
#if defined(ZEMO_WITH_DESKTOP)
            std::fputs(DesktopUsage(), stdout);
            std::fputs("\n", stdout);
#endif
            std::fputs(BatchUsage(), stdout);
            return 0;
        }
    }
    // Batch mode gets its arguments without the program name and the switch.
    if (argc >= 2 && std::strcmp(argv[1], "--batch") == 0)
        return RunBatchMode(argc - 2, argv + 2);
#if defined(ZEMO_WITH_DAP)
    // The switch itself is passed on here, so RunDapMode can tell the two forms apart.
    if (argc >= 2 && (std::strcmp(argv[1], "--dap") == 0 || std::strcmp(argv[1], "--dap-port") == 0))
        return RunDapMode(argc - 1, argv + 1);
#endif
#if defined(ZEMO_WITH_DESKTOP)
    return RunDesktop(argc, argv);
#else
    std::fprintf(stderr, "zemo: this build has no desktop window (Qt 6 was not found); use the batch mode:\n%s",
                 BatchUsage());
    return 2;
#endif
}
