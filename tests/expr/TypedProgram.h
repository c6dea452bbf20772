// A program with C type records, built with the OMF writer and loaded into a
// database over the real processor, with its variables holding known values:
//
//   struct inner { signed char c; unsigned char d; };
//   struct rec { int v; struct inner *next; struct inner in;
//                unsigned flags : 4 (bits 2-5); unsigned on : 1 (bit 6); };
//
//   DATA   0x30 unsigned char c = 0x41      0x34 signed char name[4] = "OK"
//          0x38 __data struct rec *p = 0x40 0x3A __xdata int *xp = 0x0100
//          0x3C __data int (*q)[3] = 0x60   0x3D __data (__xdata int *) *pp = 0x3A
//          0x40 struct rec r = { 0x1234, -> DATA 0x50, { -2, 7 }, 5, 1 }
//          0x50 struct inner n = { 0x21, 0x22 }
//          0x5A generic unsigned char *gp = DATA 0x30 (encoded 00 00 30)
//          0x5D unsigned char bad = 0xAA
//   BIT    0x0B bit flag = 1 (DATA 0x21 bit 3)
//   XDATA  0x0020 unsigned char xc = 0x5A
//          0x0040 int a[3][4] = { 0x0100 * row + column }
//          0x0100 int i = 0x1234           0x0110 float fl = 2.5
//          0x0114 unsigned long l = 0xFFFFFFF0
//          0x0400 unsigned char big[300]   0x0600 struct rec recs[3]
//   module prog: procedure main (0x100-0x11F) with local count = 5 at DATA
//   0x70 and the code label lbl; procedure other (0x120-0x13F) with local
//   count = 9 at DATA 0x71. Module MAIN with procedure MAIN (0x200-0x20F) and
//   local count = 3 at DATA 0x72.
#pragma once

#include <cstring>
#include <vector>

#include "common/Processor.h"
#include "debuginfo/DebugDatabase.h"
#include "tests/debuginfo/OmfWriter.h"

inline std::vector<uint8_t> TypedProgramImage()
{
    OmfWriter w;
    w.ModuleBegin("prog");
    w.Begin(0x20);
    w.Byte(0x20).Word(2).Word(0).Index(2).Name("c").Word(1).Index(3).Name("d");        // 0x20 inner members
    w.Byte(0x25).Word(2).Index(0x20).Index(0x22);                                      // 0x21 struct inner
    w.Byte(0x24).Index(0).Name("inner");                                               // 0x22
    w.Byte(0x21).Index(0x21);                                                          // 0x23 struct inner *
    w.Byte(0x26).Byte(0).Byte(2).Byte(4);                                              // 0x24 flags : 4 at bit 2
    w.Byte(0x26).Byte(0).Byte(6).Byte(1);                                              // 0x25 on : 1 at bit 6
    w.Byte(0x20).Word(5).Word(0).Index(4).Name("v").Word(2).Index(0x23).Name("next");  // 0x26 rec members
    w.Word(5).Index(0x21).Name("in").Word(7).Index(0x24).Name("flags").Word(7).Index(0x25).Name("on");
    w.Byte(0x25).Word(8).Index(0x26).Index(0x28);                 // 0x27 struct rec
    w.Byte(0x24).Index(0).Name("rec");                            // 0x28
    w.Byte(0x22).Byte(2).Word(3).Word(4).Index(4);                // 0x29 int [3][4]
    w.Byte(0x27).Index(4).Byte(2).Byte(2);                        // 0x2A __xdata int *
    w.Byte(0x28).Bytes({1, 24, 0, 0}).Bytes({0, 0, 0}).Index(3);  // 0x2B generic uchar *
    w.Byte(0x22).Byte(1).Word(3).Index(0x27);                     // 0x2C struct rec [3]
    w.Byte(0x22).Byte(1).Word(3).Index(4);                        // 0x2D int [3]
    w.Byte(0x27).Index(0x2D).Byte(1).Byte(4);                     // 0x2E __data int (*)[3]
    w.Byte(0x27).Index(0x27).Byte(1).Byte(4);                     // 0x2F __data struct rec *
    w.Byte(0x22).Byte(1).Word(300).Index(3);                      // 0x30 unsigned char [300]
    w.Byte(0x27).Index(0x2A).Byte(1).Byte(4);                     // 0x31 __data (int __xdata *) *
    w.Byte(0x22).Byte(1).Word(4).Index(2);                        // 0x32 signed char [4]
    w.End();
    w.Symbols(1,
              {{0x42, 0x34, 0x32, "name"},
               {0x42, 0x38, 0x2F, "p"},
               {0x42, 0x3A, 0x2A, "xp"},
               {0x42, 0x3C, 0x2E, "q"},
               {0x42, 0x3D, 0x31, "pp"},
               {0x42, 0x40, 0x27, "r"},
               {0x42, 0x50, 0x21, "n"},
               {0x42, 0x5A, 0x2B, "gp"},
               {0x41, 0x40, 0x29, "a"},
               {0x41, 0x400, 0x30, "big"},
               {0x41, 0x600, 0x2C, "recs"}},
              0x22);
    w.Symbols(1,
              {{0x42, 0x30, 3, "c"},
               {0x42, 0x5D, 3, "bad"},
               {0x44, 0x0B, 1, "flag"},
               {0x41, 0x100, 4, "i"},
               {0x41, 0x110, 8, "fl"},
               {0x41, 0x114, 7, "l"},
               {0x41, 0x20, 3, "xc"}},
              0x22);
    w.ProcedureBegin("main").Content(0x100, std::vector<uint8_t>(0x20, 0));
    w.Symbols(0, {{0x42, 0x70, 3, "count"}, {0x00, 0x105, 10, "lbl"}}, 0x22);
    w.ProcedureEnd("main");
    w.ProcedureBegin("other").Content(0x120, std::vector<uint8_t>(0x20, 0));
    w.Symbols(0, {{0x42, 0x71, 3, "count"}}, 0x22);
    w.ProcedureEnd("other");
    w.ModuleEnd("prog");
    w.ModuleBegin("MAIN");
    w.ProcedureBegin("MAIN").Content(0x200, std::vector<uint8_t>(0x10, 0));
    w.Symbols(0, {{0x42, 0x72, 3, "count"}}, 0x22);
    w.ProcedureEnd("MAIN");
    w.ModuleEnd("MAIN");
    return w.bytes;
}

inline void PutBytes(CProcessor* cpu, uint32_t address, std::initializer_list<uint8_t> bytes, int space)
{
    for (uint8_t b : bytes)
        cpu->Write(address++, &b, space);
}

// Loads the program into db (with cpu for its code) and sets the values.
inline bool LoadTypedProgram(DebugDatabase& db, CProcessor* cpu)
{
    db.ClearDatabase();
    db.SetProcessor(cpu);
    std::vector<uint8_t> image = TypedProgramImage();
    if (db.ReadAbsoluteImage(image.data(), image.size(), "/typed/prog.omf") != 1)
        return false;
    PutBytes(cpu, 0x30, {0x41}, MS_DATA);
    PutBytes(cpu, 0x34, {'O', 'K', 0, 0}, MS_DATA);
    PutBytes(cpu, 0x38, {0x40}, MS_DATA);
    PutBytes(cpu, 0x3A, {0x01, 0x00}, MS_DATA);
    PutBytes(cpu, 0x3C, {0x60}, MS_DATA);
    PutBytes(cpu, 0x3D, {0x3A}, MS_DATA);
    PutBytes(cpu, 0x40, {0x12, 0x34, 4, 0x00, 0x50, 0xFE, 7, 5 << 2 | 1 << 6}, MS_DATA);
    PutBytes(cpu, 0x50, {0x21, 0x22}, MS_DATA);
    PutBytes(cpu, 0x5A, {0x00, 0x00, 0x30}, MS_DATA);
    PutBytes(cpu, 0x5D, {0xAA}, MS_DATA);
    PutBytes(cpu, 0x70, {5, 9, 3}, MS_DATA);
    PutBytes(cpu, 0x21, {0x08}, MS_DATA);
    for (uint8_t row = 0; row < 3; ++row)
        for (uint8_t column = 0; column < 4; ++column)
            PutBytes(cpu, 0x40 + row * 8 + column * 2, {row, column}, MS_XDATA);
    PutBytes(cpu, 0x20, {0x5A}, MS_XDATA);
    PutBytes(cpu, 0x100, {0x12, 0x34}, MS_XDATA);
    uint32_t bits;
    float f = 2.5f;
    std::memcpy(&bits, &f, 4);
    PutBytes(cpu, 0x110, {uint8_t(bits >> 24), uint8_t(bits >> 16), uint8_t(bits >> 8), uint8_t(bits)}, MS_XDATA);
    PutBytes(cpu, 0x114, {0xFF, 0xFF, 0xFF, 0xF0}, MS_XDATA);
    for (uint32_t k = 0; k < 300; ++k)
        PutBytes(cpu, 0x400 + k, {uint8_t(k)}, MS_XDATA);
    return true;
}
