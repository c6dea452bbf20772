#!/usr/bin/env python3
"""Host instructions per simulated instruction from a callgrind profile of a
batch run collected inside the run loop alone (bench/callgrind.sh makes it).

The simulated instructions are the calls of the processor's Execute; the
host instructions are split into the run loop itself, the step's entry
(Execute), and everything below it (opcode steps, handlers, timers ...), with
the functions that cost most per step listed after that."""
import re
import sys
from collections import defaultdict


def read_profile(path):
    names = {}
    self_cost = defaultdict(int)
    calls = defaultdict(int)  # (caller, callee) -> count
    inclusive = defaultdict(int)  # (caller, callee) -> cost of those calls
    fn = cfn = None
    call_pending = False

    def name_of(field):
        m = re.match(r"\((\d+)\)(?: (.*))?", field)
        if not m:
            return field
        if m.group(2) is not None:
            names[m.group(1)] = m.group(2)
        return names[m.group(1)]

    with open(path) as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("fn="):
                fn = name_of(line[3:])
            elif line.startswith("cfn="):
                cfn = name_of(line[4:])
            elif line.startswith("calls="):
                calls[(fn, cfn)] += int(line[6:].split()[0])
                call_pending = True
            elif line and (line[0].isdigit() or line[0] in "+-*"):
                parts = line.split()
                cost = int(parts[1]) if len(parts) > 1 else 0
                if call_pending:
                    call_pending = False  # the inclusive cost of the call just named
                    inclusive[(fn, cfn)] += cost
                else:
                    self_cost[fn] += cost
    return self_cost, calls, inclusive


def main():
    self_cost, calls, inclusive = read_profile(sys.argv[1])
    total = sum(self_cost.values())
    execute = [n for n in self_cost if re.search(r"::Execute\(\)$", n)]
    steps = sum(c for (caller, callee), c in calls.items() if callee in execute and caller not in execute)
    if steps == 0:
        sys.exit("no call of Execute in the profile: was the run loop collected?")
    loop = sum(v for n, v in self_cost.items() if n.startswith("RunWorker"))
    entry = sum(self_cost[n] for n in execute)
    print(f"simulated instructions  {steps}")
    print(f"host instructions/step  {total / steps:6.1f}")
    print(f"  run loop              {loop / steps:6.1f}")
    print(f"  step entry (Execute)  {entry / steps:6.1f}")
    print(f"  steps and handlers    {(total - loop - entry) / steps:6.1f}")
    print("functions above 0.5 per step:")
    for n, v in sorted(self_cost.items(), key=lambda kv: -kv[1]):
        if v / steps < 0.5:
            break
        print(f"  {v / steps:6.2f}  {n[:110]}")
    # Each opcode's step as Execute enters it, with all it calls.
    print("opcode steps: share of the steps, host instructions per execution:")
    per_opcode = []
    for (caller, callee), c in calls.items():
        m = re.search(r"FastStep<(\d+)>", callee or "")
        if caller in execute and m:
            per_opcode.append((c, int(m.group(1)), inclusive[(caller, callee)] / c))
    for c, op, cost in sorted(per_opcode, reverse=True):
        if c / steps < 0.005:
            break
        print(f"  {op:02X}H  {100 * c / steps:5.1f}%  {cost:6.1f}")
    # What the opcode steps still call out of line, per simulated instruction.
    below = defaultdict(int)
    for (caller, callee), c in calls.items():
        if caller and "FastStep<" in caller and "FastStep<" not in callee:
            below[callee] += c
    print("out-of-line calls of the opcode steps, per 1000 steps:")
    for n, c in sorted(below.items(), key=lambda kv: -kv[1]):
        print(f"  {1000 * c / steps:8.2f}  {n[:110]}")


if __name__ == "__main__":
    main()
