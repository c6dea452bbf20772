// The Locals window's list: the symbols of the procedure the program counter
// is in, rebuilt when the program counter moves to another procedure.
#pragma once

#include <cstdint>
#include <vector>

#include "expr/WatchList.h"

struct LineScope;

// The symbols of a procedure that the Locals window lists, sorted by name so
// the rows keep one order from run to run (code labels and the compiler's
// temporaries left out). With pc inside the procedure and C scopes known,
// only the locals in scope there, one per name: those C sees.
std::vector<const SymbolInfo*> LocalSymbols(const DebugDatabase& database, const ProcedureInfo* procedure,
                                            int64_t pc = -1);

class LocalsList {
public:
    explicit LocalsList(DebugDatabase& database);

    WatchList& List() { return list_; }
    // After every stop: refreshes the values (changed ones marked) while the
    // program counter stays in the procedure, rebuilds the rows otherwise.
    void RefreshLocals(const StoppedProcessor& processor);
    const ProcedureInfo* CurrentProcedure() const { return current_; }

private:
    DebugDatabase& db_;
    WatchList list_;
    // Only compared, never followed: the database may have been cleared.
    const ProcedureInfo* current_ = nullptr;
    uint32_t start_ = 0;
    uint32_t end_ = 0;
    std::vector<const SymbolInfo*> shown_;
    const LineScope* scope_ = nullptr;  // the C scope the rows were made for
};
