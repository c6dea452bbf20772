// zemo: the MCS-51 simulator and debugger.
#include <cstdio>
#include <cstring>

#include "BatchSession.h"

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(BatchUsage(), stdout);
            return 0;
        }
    }
    if (argc >= 2 && std::strcmp(argv[1], "--batch") == 0)
        return RunBatchMode(argc - 2, argv + 2);
    std::fprintf(stderr, "zemo: the desktop window is not part of this build yet; use the batch mode:\n%s",
                 BatchUsage());
    return 2;
}
