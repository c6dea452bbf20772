// What the core called back into its host. The core's own tests link this
// stub in place of the debugger host and the plug-in shell; counts are kept
// instead of call lists, so a long threaded run stays small.
#pragma once

#include <cstdint>
#include <string>

namespace hoststub {

struct Record {
    int addToCallStack = 0;
    unsigned long lastFrom = 0, lastReturn = 0;
    int removeFromCallStack = 0;
    int messages = 0;
    std::string lastMessage;
    int messageAnswer = 0;  // what a question box answers
    int registered = 0;
};

// The run thread's callbacks write it; read it only after that thread ended.
extern Record calls;

void Reset();

}  // namespace hoststub
