// Helpers shared by the interrupt, timer, serial and guarded-step tests. The
// request word itself is not visible through the processor interface, so the
// tests read it back the way a program would: by letting the pending requests
// be entered and noting the vectors in the order they are taken.
#pragma once

#include "tests/plugin/TestHost.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace periph {

constexpr uint8_t kTcon = 0x88, kTmod = 0x89, kTl0 = 0x8A, kTl1 = 0x8B, kTh0 = 0x8C, kTh1 = 0x8D, kScon = 0x98,
                  kSbuf = 0x99, kIe = 0xA8, kP3 = 0xB0, kIp = 0xB8, kSp = 0x81, kPsw = 0xD0, kAcc = 0xE0;

inline uint8_t Get(CProcessor* p, uint32_t address, int32_t space = MS_DATA)
{
    uint32_t v = 0xDEAD;
    p->Read(address, &v, space);
    return uint8_t(v);
}

inline void Set(CProcessor* p, uint32_t address, uint8_t value, int32_t space = MS_DATA)
{
    p->Write(address, &value, space);
}

inline void Load(CProcessor* p, uint32_t address, const std::vector<uint8_t>& bytes)
{
    p->LoadCode(address, bytes.data(), uint32_t(bytes.size()), MS_CODE);
}

// True when the step entered an interrupt: the entry is the only step that
// pushes two bytes and lands on a vector.
inline bool Entered(CProcessor* p, uint8_t spBefore)
{
    const uint32_t pc = p->GetPC();
    return Get(p, kSp) == uint8_t(spBefore + 2) && pc >= 3 && pc <= 0x3B && (pc - 3) % 8 == 0;
}

// Takes every pending request with all sources enabled and the timers
// stopped, and gives the vectors in the order they were entered. Routines in
// progress are ended first by two RETIs; each routine then clears its
// source's flag, as routines do, and returns with RETI.
inline std::vector<uint32_t> TakenVectors(CProcessor* p)
{
    Set(p, kTcon, uint8_t(Get(p, kTcon) & ~0x50));
    Set(p, kIe, 0x00);
    Load(p, 0x0300, {0x32, 0x32, 0x00, 0x00, 0x00});  // RETI; RETI; NOP ...
    for (uint32_t vector = 0x03; vector <= 0x3B; vector += 8)
        Load(p, vector, {0x32});
    Set(p, kSp, 0x34);
    Set(p, 0x34, 0x03, MS_IDATA);  // returns to 0301H, then to 0302H
    Set(p, 0x33, 0x01, MS_IDATA);
    Set(p, 0x32, 0x03, MS_IDATA);
    Set(p, 0x31, 0x02, MS_IDATA);
    p->SetPC(0x0300);
    for (int i = 0; i < 3; ++i)
        p->Execute();  // the instruction after the RETIs runs before any interrupt
    Set(p, kIe, 0x9F);
    std::vector<uint32_t> vectors;
    for (int i = 0; i < 16; ++i) {
        Set(p, kSp, 0x30);
        p->SetPC(0x0303);
        p->Execute();
        if (!Entered(p, 0x30))
            break;
        const uint32_t vector = p->GetPC();
        vectors.push_back(vector);
        static const uint8_t kFlagOf[5] = {0x02, 0x20, 0x08, 0x80, 0x03};
        const uint32_t source = (vector - 3) / 8;
        if (source < 4)
            Set(p, kTcon, uint8_t(Get(p, kTcon) & ~kFlagOf[source]));
        else if (source == 4)
            Set(p, kScon, uint8_t(Get(p, kScon) & ~kFlagOf[4]));
        p->Execute();  // RETI
        p->Execute();  // the instruction after it
    }
    return vectors;
}

// A command of the plug-in's own command language ("$pin P1=0F").
inline int PluginCommand(const char* text)
{
    static auto fn = reinterpret_cast<int (*)(const char*)>(testhost::PluginSymbol("HandleCommandLine"));
    return fn(text);
}

inline std::string Hex(uint32_t v, int digits = 2)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*XH", digits, v);
    return buf;
}

// Messages the plug-in showed, as "caption|text" for readable failures.
inline std::vector<std::string> Shown()
{
    std::vector<std::string> out;
    for (const auto& m : testhost::recorder().messages)
        out.push_back(m.caption + "|" + m.text);
    return out;
}

// Replaces the test host's message hook for the life of the scope; the hook
// put back afterwards records and answers exactly as the test host's does.
class MessageHookScope {
public:
    using Hook = int (*)(const char*, const char*, int);
    explicit MessageHookScope(std::function<int(const char*, const char*, int)> handler)
    {
        Handler() = std::move(handler);
        Install(Handler() ? &Forward : nullptr);
    }
    ~MessageHookScope()
    {
        Handler() = nullptr;
        Install(&Record);
    }
    MessageHookScope(const MessageHookScope&) = delete;
    MessageHookScope& operator=(const MessageHookScope&) = delete;

private:
    static std::function<int(const char*, const char*, int)>& Handler()
    {
        static std::function<int(const char*, const char*, int)> h;
        return h;
    }
    static int Forward(const char* caption, const char* text, int kind) { return Handler()(caption, text, kind); }
    static int Record(const char* caption, const char* text, int kind)
    {
        testhost::recorder().messages.push_back({caption ? caption : "", text ? text : "", kind});
        return testhost::recorder().messageAnswer;
    }
    static void Install(Hook hook)
    {
        auto set = reinterpret_cast<void (*)(Hook)>(testhost::PluginSymbol("CtrlCoreSetMessageHook"));
        if (set)
            set(hook);
    }
};

}  // namespace periph
