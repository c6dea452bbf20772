// View modes of a listing view.
#pragma once

enum ViewMode : int { VM_ASM = 1, VM_HLL = 2, VM_MIX = 4 };
