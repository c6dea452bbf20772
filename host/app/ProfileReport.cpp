/*
 * Turns the per-address counts and call edges of a recorded run into costs per function, then
 * prints them as callgrind text or as a table. The constructor works in a fixed order: first the
 * functions, then the function, source line and self cost of each address, and last the call
 * edges, whose costs go on top of the self costs. Callgrind and Table only read the result. The
 * vectors are linked by index, so functionFile_ has to grow in step with functions_. The recording
 * is kept by reference and read again by Callgrind, so it must outlive the profile.
 */
#include "app/ProfileReport.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>

#include "app/CoverageReport.h"
#include "app/LineTable.h"
#include "common/Processor.h"
#include "debuginfo/DebugDatabase.h"

namespace {

// Pads to at least four digits, so 0x30 gives "0x0030"; the buffer also has room for a full 32-bit
// value.
std::string Hex(uint32_t address)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", unsigned(address));
    return text;
}

// The address wraps at 64 KB: the byte two after 0xFFFF is read from 0x0001.
uint32_t CodeByte(CProcessor& processor, uint32_t address)
{
    uint32_t value = 0;
    processor.Read(address & 0xFFFF, &value, MS_CODE);
    return value & 0xFF;
}

}  // namespace

Profile::Profile(const DebugDatabase& database, CProcessor& processor, const RecordedData& data,
                 const std::string& documentPath)
    : database_(database), data_(data)
{
    // Keyed by record and not by name, so procedures of the same name in different modules stay
    // separate functions.
    std::unordered_map<const ProcedureInfo*, int> byProcedure;
    std::map<std::string, int> fileIndex;
    // files_ already holds "" at index 0, so the first path gets index 1. The size taken before
    // push_back is the index the new path lands on; a known path gives its old index.
    auto fileOf = [&](const std::string& path) {
        auto [it, added] = fileIndex.emplace(path, int(files_.size()));
        if (added)
            files_.push_back(path);
        return it->second;
    };
    for (int m = 0; m < database.ModuleCount(); ++m) {
        const ModuleInfo* module = database.ModuleAt(m);
        if (!module)
            continue;
        const int file = module->lines.empty() ? 0 : fileOf(ModuleSourceFile(*module, documentPath));
        for (const auto& p : module->procedures) {
            if (!IsNamedProcedure(*p))
                continue;
            byProcedure[p.get()] = int(functions_.size());
            ProfiledFunction f;
            f.name = p->name;
            f.file = files_[size_t(file)];
            f.start = p->start;
            functions_.push_back(f);
            functionFile_.push_back(file);
        }
    }
    // Gives -1 for an address outside the procedures, and also for one in a block that
    // IsNamedProcedure turned down, since that block was not entered in byProcedure.
    auto named = [&](uint32_t address) {
        const ProcedureInfo* p = database.ProcedureForAddress(address);
        auto it = p ? byProcedure.find(p) : byProcedure.end();
        return it == byProcedure.end() ? -1 : it->second;
    };
    // A called address outside the procedures that holds a jump to one (an
    // interrupt vector, a jump table) belongs to that procedure.
    std::unordered_map<uint32_t, int> jumps;
    // Address 0 is always a start, so each address has a start at or below it and the upper_bound
    // lookups can step back one entry.
    std::vector<uint32_t> starts{0};
    for (uint32_t i = 0; i < data.edgeCount; ++i) {
        const uint32_t target = data.edges[i].target;
        if (named(target) >= 0 || jumps.count(target))
            continue;
        if (CodeByte(processor, target) == 0x02) {
            // The destination follows the opcode with its high byte first: 02 12 34 leads to
            // 0x1234.
            const uint32_t to = CodeByte(processor, target + 1) << 8 | CodeByte(processor, target + 2);
            if (const int f = named(to); f >= 0) {
                // The operand bytes are entered too, so a lookup of each of the three addresses
                // finds the procedure.
                for (uint32_t b = 0; b < 3; ++b)
                    jumps[(target + b) & 0xFFFF] = f;
                continue;
            }
        }
        starts.push_back(target);
    }
    std::sort(starts.begin(), starts.end());
    // Several sites can call one address; without this step each such edge would add another
    // function for it. It needs the sorted order.
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    for (uint32_t start : starts) {
        std::string label;
        ProfiledFunction f;
        f.name = database.LabelForAddress(start, label, MS_CODE, 3, 4) ? label : Hex(start);
        f.start = start;
        // These two vectors run in parallel: a position found in the sorted starts gives the
        // function's index in the other.
        unknownStarts_.push_back(start);
        unknownFunctions_.push_back(int(functions_.size()));
        functions_.push_back(f);
        functionFile_.push_back(0);
    }

    places_.resize(data.size);
    for (uint32_t a = 0; a < data.size; ++a) {
        // An address that did not run keeps function -1, which functionAt and Callgrind test for.
        // Without cycle data the execution count decides alone.
        if (data.executions[a] == 0 && (!data.cycles || data.cycles[a] == 0))
            continue;
        Place& place = places_[a];
        auto jump = jumps.find(a);
        place.function = jump != jumps.end() ? jump->second : named(a);
        if (place.function < 0) {
            // Finds the last start not above the address. With starts 0, 0x30 and 0x80, address
            // 0x45 gets position 2 from upper_bound, and one less is the entry of 0x30.
            const auto after = std::upper_bound(unknownStarts_.begin(), unknownStarts_.end(), a);
            place.function = unknownFunctions_[size_t(after - unknownStarts_.begin()) - 1];
        }
        const SourcePosition at = FindSourcePosition(database, a);
        if (at.module && at.line > 0 && !at.module->lines.empty()) {
            place.file = fileOf(ModuleSourceFile(*at.module, documentPath));
            place.line = at.line;
        }
        ProfiledFunction& f = functions_[size_t(place.function)];
        f.selfInstructions += data.executions[a];
        f.selfCycles += data.cycles ? data.cycles[a] : 0;
        totalInstructions_ += data.executions[a];
        totalCycles_ += data.cycles ? data.cycles[a] : 0;
    }
    // An edge may name an address that has no counts, whose place still says -1. It is then
    // resolved in the same order as above: jump, procedure, nearest start below.
    auto functionAt = [&](uint32_t address) {
        const Place& p = places_[address & 0xFFFF];
        if (p.function >= 0)
            return p.function;
        auto jump = jumps.find(address);
        if (jump != jumps.end())
            return jump->second;
        if (const int f = named(address); f >= 0)
            return f;
        const auto after = std::upper_bound(unknownStarts_.begin(), unknownStarts_.end(), address);
        return unknownFunctions_[size_t(after - unknownStarts_.begin()) - 1];
    };
    // Has to wait until the self costs are complete. A function with 100 cycles of its own and one
    // edge of 40 to another function ends at 140.
    for (ProfiledFunction& f : functions_) {
        f.inclusiveInstructions = f.selfInstructions;
        f.inclusiveCycles = f.selfCycles;
    }
    for (uint32_t i = 0; i < data.edgeCount; ++i) {
        const RecordedEdge& e = data.edges[i];
        const Call call{functionAt(e.site), functionAt(e.target), e.site, e.target, &e};
        calls_.push_back(call);
        // Recursive calls are counted here as well, though they add no inclusive cost.
        functions_[size_t(call.callee)].calls += e.calls;
        // A recursive call is inside its caller's own cost already.
        if (call.caller != call.callee) {
            functions_[size_t(call.caller)].inclusiveInstructions += e.instructions;
            functions_[size_t(call.caller)].inclusiveCycles += e.cycles;
        }
    }
}

// Writes one block per function, its own cost by address first and its outgoing calls after that.
std::string Profile::Callgrind(const std::string& command) const
{
    std::string out = "# callgrind format\nversion: 1\ncreator: zemo\n";
    out += "cmd: " + command + "\n";
    out += "positions: instr line\nevents: Ir Cycles\n";
    out += "summary: " + std::to_string(totalInstructions_) + " " + std::to_string(totalCycles_) + "\n\n";
    // Names are given once with their number and then by number alone.
    std::vector<bool> fileNamed(files_.size()), functionNamed(functions_.size());
    // Index 2 gives "(3) name" on first use and "(3)" from then on. Each use marks the name as
    // given, so the texts must reach the output in the order they were made.
    auto compressed = [](std::vector<bool>& named, int i, const std::string& name) {
        std::string text = "(";
        text += std::to_string(i + 1);
        text += ")";
        if (!named[size_t(i)]) {
            named[size_t(i)] = true;
            text += " ";
            text += name;
        }
        return text;
    };
    auto file = [&](int i) {
        return compressed(fileNamed, i, files_[size_t(i)].empty() ? std::string("???") : files_[size_t(i)]);
    };
    auto function = [&](int i) { return compressed(functionNamed, i, functions_[size_t(i)].name); };
    // Address and line in the order the positions header announces, such as "0x0123 45"; the line
    // is 0 where none is known.
    auto position = [&](uint32_t address) {
        return Hex(address) + " " + std::to_string(places_[address & 0xFFFF].line);
    };
    // The upward scan leaves each list sorted by address. A list can have gaps, since a jump at a
    // vector is listed with the procedure it leads to.
    std::vector<std::vector<uint32_t>> addresses(functions_.size());
    for (uint32_t a = 0; a < places_.size(); ++a)
        if (places_[a].function >= 0)
            addresses[size_t(places_[a].function)].push_back(a);
    std::vector<std::vector<const Call*>> callsFrom(functions_.size());
    for (const Call& c : calls_)
        callsFrom[size_t(c.caller)].push_back(&c);
    for (size_t f = 0; f < functions_.size(); ++f) {
        // Such a function gets no block of its own, but a caller's block can still name it as
        // callee.
        if (addresses[f].empty() && callsFrom[f].empty())
            continue;
        // Tracks the file that the cost lines are read against, so a fi= line is needed only when
        // it changes.
        int current = functionFile_[f];
        out += "fl=" + file(current) + "\nfn=" + function(int(f)) + "\n";
        for (uint32_t a : addresses[f]) {
            const Place& p = places_[a];
            if (p.file != current) {
                current = p.file;
                out += "fi=" + file(current) + "\n";
            }
            out += position(a) + " " + std::to_string(data_.executions[a]) + " " +
                   std::to_string(data_.cycles ? data_.cycles[a] : 0) + "\n";
        }
        for (const Call* c : callsFrom[f]) {
            const int siteFile = places_[c->site].file;
            if (siteFile != current) {
                current = siteFile;
                out += "fi=" + file(current) + "\n";
            }
            // cfi= applies to the callee alone, so current stays as it is.
            out += "cfi=" + file(functionFile_[size_t(c->callee)]) + "\ncfn=" + function(c->callee) + "\n";
            out += "calls=" + std::to_string(c->edge->calls) + " " + position(c->target) + "\n";
            // The cost line belonging to calls= has the position of the call site and the cost
            // spent in the callee, which the self lines above do not contain.
            out += position(c->site) + " " + std::to_string(c->edge->instructions) + " " +
                   std::to_string(c->edge->cycles) + "\n";
        }
        out += "\n";
    }
    out += "totals: " + std::to_string(totalInstructions_) + " " + std::to_string(totalCycles_) + "\n";
    return out;
}

std::string Profile::Table(size_t count) const
{
    std::vector<const ProfiledFunction*> order;
    // Code that was not called but cost cycles, such as the code at the reset address, stays in
    // the table.
    for (const ProfiledFunction& f : functions_)
        if (f.inclusiveCycles != 0 || f.calls != 0)
            order.push_back(&f);
    // Equal cycle counts keep the order of functions_, with named procedures before code without
    // one. The cut to count comes after the sort, so it drops the cheapest.
    std::stable_sort(order.begin(), order.end(), [](const ProfiledFunction* a, const ProfiledFunction* b) {
        return a->selfCycles > b->selfCycles;
    });
    if (order.size() > count)
        order.resize(count);
    // Gives 0 when no cycles were recorded instead of dividing by zero. The inclusive column can
    // add up to more than 100, because a callee's cycles appear in its callers' rows too.
    auto percent = [&](uint64_t part) { return totalCycles_ ? 100.0 * double(part) / double(totalCycles_) : 0.0; };
    std::string out;
    char line[256];
    std::snprintf(line, sizeof line, "%-24s %10s %14s %7s %14s %7s %14s\n", "function", "calls", "cycles-incl", "%incl",
                  "cycles-excl", "%excl", "instructions");
    out += line;
    for (const ProfiledFunction* f : order) {
        std::snprintf(line, sizeof line, "%-24s %10llu %14llu %6.2f%% %14llu %6.2f%% %14llu\n", f->name.c_str(),
                      (unsigned long long)f->calls, (unsigned long long)f->inclusiveCycles, percent(f->inclusiveCycles),
                      (unsigned long long)f->selfCycles, percent(f->selfCycles),
                      (unsigned long long)f->selfInstructions);
        out += line;
    }
    return out;
}
