#include "shell/ShellTexts.h"

namespace {

struct ControlText {
    int identifier;
    const char* english;  // null: the number belongs to a German window only
    const char* german;   // null: the number belongs to an English window only
};

// The interrupt and terminal windows have a control set per language with
// numbers of their own; the timer window has one set for both.
constexpr ControlText kTexts[] = {
    // interrupt window, English
    {2000, "High priority for external interrupt 0 (PX0)\nPriority external 0", nullptr},
    {2001, "High priority for the timer 0 interrupt (PT0)\nPriority timer 0", nullptr},
    {2002, "High priority for external interrupt 1 (PX1)\nPriority external 1", nullptr},
    {2003, "High priority for the timer 1 interrupt (PT1)\nPriority timer 1", nullptr},
    {2004, "High priority for the serial interrupt (PS)\nPriority serial port", nullptr},
    {2005, "Enables the interrupts that are enabled one by one (EA)\nInterrupt enable", nullptr},
    {2006, "Enables the serial interrupt (ES)\nEnable serial port", nullptr},
    {2007, "Enables the timer 1 interrupt (ET1)\nEnable timer 1", nullptr},
    {2008, "Enables external interrupt 1 (EX1)\nEnable external 1", nullptr},
    {2009, "Enables the timer 0 interrupt (ET0)\nEnable timer 0", nullptr},
    {2010, "Enables external interrupt 0 (EX0)\nEnable external 0", nullptr},
    {2011, "Requests external interrupt 0 and sets IE0\nSimulate external interrupt 0", nullptr},
    {2012, "Requests the timer 0 interrupt and sets TF0\nSimulate timer 0 overflow", nullptr},
    {2013, "Requests external interrupt 1 and sets IE1\nSimulate external interrupt 1", nullptr},
    {2014, "Requests the timer 1 interrupt and sets TF1\nSimulate timer 1 overflow", nullptr},
    {2015, "Requests the serial interrupt and sets TI\nSimulate a transmitted byte", nullptr},
    {2016, "Requests the serial interrupt and sets RI, while REN is set\nSimulate a received byte", nullptr},
    {2022, "High priority for the timer 2 interrupt (PT2)\nPriority timer 2", nullptr},
    {2023, "Enables the timer 2 interrupt (ET2)\nEnable timer 2", nullptr},
    {2024, "Requests the timer 2 interrupt and sets TF2\nSimulate timer 2 overflow", nullptr},
    // terminal window, English
    {2017, "Shows the typed characters in the terminal\nLocal echo", nullptr},
    {2018, "Shows and takes bytes as hexadecimal numbers\nHexadecimal mode", nullptr},
    {2020, "Empties the terminal\nClear", nullptr},
    {2021, "What the program sends; typed keys reach the program's serial port\nTerminal", nullptr},
    // interrupt window, German
    {2060, nullptr, "Fordert den externen Interrupt 0 an und setzt IE0\nExternen Interrupt 0 simulieren"},
    {2061, nullptr,
     "Fordert den Timer-0-Interrupt an und setzt TF0\nTimer-0-\xC3\x9C"
     "berlauf simulieren"},
    {2062, nullptr, "Fordert den externen Interrupt 1 an und setzt IE1\nExternen Interrupt 1 simulieren"},
    {2063, nullptr,
     "Fordert den Timer-1-Interrupt an und setzt TF1\nTimer-1-\xC3\x9C"
     "berlauf simulieren"},
    {2064, nullptr, "Fordert den seriellen Interrupt an und setzt TI\nGesendetes Byte simulieren"},
    {2067, nullptr, "Hohe Priorit\xC3\xA4t f\xC3\xBCr den externen Interrupt 0 (PX0)\nPriorit\xC3\xA4t extern 0"},
    {2068, nullptr, "Hohe Priorit\xC3\xA4t f\xC3\xBCr den Timer-0-Interrupt (PT0)\nPriorit\xC3\xA4t Timer 0"},
    {2069, nullptr, "Hohe Priorit\xC3\xA4t f\xC3\xBCr den externen Interrupt 1 (PX1)\nPriorit\xC3\xA4t extern 1"},
    {2070, nullptr, "Hohe Priorit\xC3\xA4t f\xC3\xBCr den Timer-1-Interrupt (PT1)\nPriorit\xC3\xA4t Timer 1"},
    {2071, nullptr,
     "Hohe Priorit\xC3\xA4t f\xC3\xBCr den seriellen Interrupt (PS)\nPriorit\xC3\xA4t serielle "
     "Schnittstelle"},
    {2072, nullptr, "Gibt die einzeln freigegebenen Interrupts frei (EA)\nInterrupt-Freigabe"},
    {2073, nullptr,
     "Fordert den seriellen Interrupt an und setzt RI, solange REN gesetzt ist\nEmpfangenes Byte simulieren"},
    {2074, nullptr, "Gibt den externen Interrupt 0 frei (EX0)\nFreigabe extern 0"},
    {2075, nullptr, "Gibt den Timer-0-Interrupt frei (ET0)\nFreigabe Timer 0"},
    {2076, nullptr, "Gibt den externen Interrupt 1 frei (EX1)\nFreigabe extern 1"},
    {2077, nullptr, "Gibt den Timer-1-Interrupt frei (ET1)\nFreigabe Timer 1"},
    {2079, nullptr, "Gibt den seriellen Interrupt frei (ES)\nFreigabe serielle Schnittstelle"},
    {2080, nullptr, "Hohe Priorit\xC3\xA4t f\xC3\xBCr den Timer-2-Interrupt (PT2)\nPriorit\xC3\xA4t Timer 2"},
    {2081, nullptr, "Gibt den Timer-2-Interrupt frei (ET2)\nFreigabe Timer 2"},
    {2082, nullptr,
     "Fordert den Timer-2-Interrupt an und setzt TF2\nTimer-2-\xC3\x9C"
     "berlauf simulieren"},
    // terminal window, German
    {2088, nullptr, "Zeigt die getippten Zeichen im Terminal\nLokales Echo"},
    {2097, nullptr, "Zeigt und nimmt Bytes als Hexadezimalzahlen\nHexadezimal-Modus"},
    {40962, nullptr, "Leert das Terminal\nL\xC3\xB6schen"},
    // timer window, both languages
    {2100, "Low byte of timer 0; type a value from 0 to 255\nTL0",
     "Unteres Byte von Timer 0; Wert von 0 bis 255 eingeben\nTL0"},
    {2101, "High byte of timer 0; type a value from 0 to 255\nTH0",
     "Oberes Byte von Timer 0; Wert von 0 bis 255 eingeben\nTH0"},
    {2102, "Low byte of timer 1; type a value from 0 to 255\nTL1",
     "Unteres Byte von Timer 1; Wert von 0 bis 255 eingeben\nTL1"},
    {2103, "High byte of timer 1; type a value from 0 to 255\nTH1",
     "Oberes Byte von Timer 1; Wert von 0 bis 255 eingeben\nTH1"},
    {2108, "Low byte of timer 0\nTL0", "Unteres Byte von Timer 0\nTL0"},
    {2109, "High byte of timer 0\nTH0", "Oberes Byte von Timer 0\nTH0"},
    {2110, "Holds pin T0 low; in counter mode each press counts once\nPin T0 low",
     "H\xC3\xA4lt Pin T0 auf low; im Z\xC3\xA4hlermodus z\xC3\xA4hlt jedes Dr\xC3\xBC"
     "cken einmal\nPin T0 low"},
    {2111, "Low byte of timer 1\nTL1", "Unteres Byte von Timer 1\nTL1"},
    {2112, "High byte of timer 1\nTH1", "Oberes Byte von Timer 1\nTH1"},
    {2114, "Low byte of timer 2\nTL2", "Unteres Byte von Timer 2\nTL2"},
    {2115, "High byte of timer 2\nTH2", "Oberes Byte von Timer 2\nTH2"},
    {2116, "Low byte of timer 2; type a value from 0 to 255\nTL2",
     "Unteres Byte von Timer 2; Wert von 0 bis 255 eingeben\nTL2"},
    {2117, "High byte of timer 2; type a value from 0 to 255\nTH2",
     "Oberes Byte von Timer 2; Wert von 0 bis 255 eingeben\nTH2"},
    {2118, "Holds pin T2 (P1.0) low; in counter mode each press counts once\nPin T2 low",
     "H\xC3\xA4lt Pin T2 (P1.0) auf low; im Z\xC3\xA4hlermodus z\xC3\xA4hlt jedes Dr\xC3\xBC"
     "cken einmal\nPin T2 low"},
    {2119, "Holds pin T2EX (P1.1) low; its falling edge captures or reloads timer 2 with EXEN2\nPin T2EX low",
     "H\xC3\xA4lt Pin T2EX (P1.1) auf low; mit EXEN2 f\xC3\xA4ngt oder l\xC3\xA4"
     "dt seine fallende Flanke Timer 2\nPin "
     "T2EX low"},
    {2113, "Holds pin T1 low; in counter mode each press counts once\nPin T1 low",
     "H\xC3\xA4lt Pin T1 auf low; im Z\xC3\xA4hlermodus z\xC3\xA4hlt jedes Dr\xC3\xBC"
     "cken einmal\nPin T1 low"},
};

}  // namespace

const char* ControlString(int identifier, int32_t language)
{
    for (const ControlText& t : kTexts) {
        if (t.identifier != identifier)
            continue;
        if (language == 1 && t.german)
            return t.german;
        return t.english ? t.english : t.german;
    }
    return nullptr;
}
