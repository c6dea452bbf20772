// Names of the special function registers and of the bit addresses 80H-FFH,
// indexed by address - 80H. Unnamed registers read as their address.
#include "core/ControllerCore.h"

const char kSfrNames[128][6] = {
    "P0",    "SP",   "DPL", "DPH", "84H", "85H", "86H", "PCON",  // 80
    "TCON",  "TMOD", "TL0", "TL1", "TH0", "TH1", "8EH", "8FH",   // 88
    "P1",    "91H",  "92H", "93H", "94H", "95H", "96H", "97H",   // 90
    "SCON",  "SBUF", "9AH", "9BH", "9CH", "9DH", "9EH", "9FH",   // 98
    "P2",    "A1H",  "A2H", "A3H", "A4H", "A5H", "A6H", "A7H",   // A0
    "IE",    "A9H",  "AAH", "ABH", "ACH", "ADH", "AEH", "AFH",   // A8
    "P3",    "B1H",  "B2H", "B3H", "B4H", "B5H", "B6H", "B7H",   // B0
    "IP",    "B9H",  "BAH", "BBH", "BCH", "BDH", "BEH", "BFH",   // B8
    "C0H",   "C1H",  "C2H", "C3H", "C4H", "C5H", "C6H", "C7H",   // C0
    "T2CON", "C9H",  "CAH", "CBH", "TL2", "TH2", "CEH", "CFH",   // C8
    "PSW",   "D1H",  "D2H", "D3H", "D4H", "D5H", "D6H", "D7H",   // D0
    "D8H",   "D9H",  "DAH", "DBH", "DCH", "DDH", "DEH", "DFH",   // D8
    "ACC",   "E1H",  "E2H", "E3H", "E4H", "E5H", "E6H", "E7H",   // E0
    "E8H",   "E9H",  "EAH", "EBH", "ECH", "EDH", "EEH", "EFH",   // E8
    "B",     "F1H",  "F2H", "F3H", "F4H", "F5H", "F6H", "F7H",   // F0
    "F8H",   "F9H",  "FAH", "FBH", "FCH", "FDH", "FEH", "FFH",   // F8
};

const char kBitNames[128][6] = {
    "P0.0",  "P0.1",  "P0.2",  "P0.3",  "P0.4",  "P0.5",  "P0.6",  "P0.7",   // 80
    "IT0",   "IE0",   "IT1",   "IE1",   "TR0",   "TF0",   "TR1",   "TF1",    // 88
    "P1.0",  "P1.1",  "P1.2",  "P1.3",  "P1.4",  "P1.5",  "P1.6",  "P1.7",   // 90
    "RI",    "TI",    "RB8",   "TB8",   "REN",   "SM2",   "SM1",   "SM0",    // 98
    "P2.0",  "P2.1",  "P2.2",  "P2.3",  "P2.4",  "P2.5",  "P2.6",  "P2.7",   // A0
    "EX0",   "ET0",   "EX1",   "ET1",   "ES",    "ADH",   "AEH",   "EA",     // A8
    "RXD",   "TXD",   "INT0",  "INT1",  "T0",    "T1",    "WR",    "RD",     // B0
    "PX0",   "PT0",   "PX1",   "PT1",   "PS",    "BDH",   "BEH",   "BFH",    // B8
    "C0H.0", "C0H.1", "C0H.2", "C0H.3", "C0H.4", "C0H.5", "C0H.6", "C0H.7",  // C0
    "C8H.0", "C8H.1", "C8H.2", "C8H.3", "C8H.4", "C8H.5", "C8H.6", "C8H.7",  // C8
    "P",     "F1",    "OV",    "RS0",   "RS1",   "F0",    "AC",    "CY",     // D0
    "D8H.0", "D8H.1", "D8H.2", "D8H.3", "D8H.4", "D8H.5", "D8H.6", "D8H.7",  // D8
    "ACC.0", "ACC.1", "ACC.2", "ACC.3", "ACC.4", "ACC.5", "ACC.6", "ACC.7",  // E0
    "P4.0",  "P4.1",  "P4.2",  "P4.3",  "P4.4",  "P4.5",  "P4.6",  "P4.7",   // E8
    "B.0H",  "B.1",   "B.2",   "B.3",   "B.4",   "B.5",   "B.6",   "B.7",    // F0
    "P5.0",  "P5.1",  "P5.2",  "P5.3",  "P5.4",  "P5.5",  "P5.6",  "P5.7",   // F8
};
