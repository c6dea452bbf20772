// Until the data windows are wired in, the frame has none of them: their
// commands do nothing and the workspace keeps none of them.
#include "DataWindows.h"

std::unique_ptr<DataWindows> CreateDataWindows(DesktopContext&)
{
    return std::make_unique<DataWindows>();
}
