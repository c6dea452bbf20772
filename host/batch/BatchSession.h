// The headless batch mode: the debugger's own session code driven by command
// lines instead of a window.
#pragma once

#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/HeadlessFrontEnd.h"
#include "app/RecordingSession.h"
#include "app/SerialEndpoint.h"
#include "app/Session.h"
#include "batch/BatchVerbs.h"

struct BatchOptions {
    std::string file;
    std::vector<std::string> commands;  // -c lines and -x script lines, in command-line order
    std::string processor;
    bool serial = false;
    bool serialPty = false;
    int serialTcpPort = 0;  // 0: none
    bool saveWorkspace = false;
    bool stackOverflowStop = true;        // --no-stack-overflow-stop turns it off
    double clockHz = 0;                   // 0: the workspace's clock, else the default
    std::string coverageFile;             // lcov tracefile written at the end, "" none
    std::string profileFile;              // callgrind profile written at the end, "" none
    std::string vcdFile;                  // waveform written as the program runs, "" none
    std::vector<std::string> vcdSignals;  // --vcd-signal expressions, in order
};

// Parses the arguments after "--batch". Returns 0, or 2 with a message in error.
int ParseBatchArguments(const std::vector<std::string>& args, BatchOptions& options, std::string& error);
const char* BatchUsage();

// The batch mode holds a headless front end and prints what it is told:
// result lines on out, messages on err.
class BatchSession : private HeadlessMessages, private SessionEventSink {
public:
    BatchSession(FILE* out, FILE* err);
    ~BatchSession() override;

    // Opens the file and interprets every line; returns the exit status.
    int Run(const BatchOptions& options);
    // One line: a batch verb or a command of the language. Returns false
    // when the script ends (quit).
    bool Execute(const std::string& line);
    int ExitStatus() const { return exitStatus_; }

    CVARNODoc& Document() { return session_.Document(); }
    RunControl& Runs() { return session_.Runs(); }
    Session& TheSession() { return session_; }

private:
    // --- HeadlessMessages: on err ---
    void BoxText(const std::string& line) override;
    void BindingText(const std::string& line) override;
    // --- SessionEventSink: stops, serial bytes and messages are printed ---
    void OnSessionEvent(const SessionEvent& event) override;

    // Runs one run command to its end and prints its stop; fallback is the
    // result printed when the command executed nothing.
    void FinishRun(int fallback);
    void Stimulate(const std::string& file);
    // A result line starts on a line of its own, also after serial bytes.
    void StartResultLine();
    // Prints a refused line's message; the script goes on (true) and ends
    // with status 1.
    bool Refuse(const std::string& message);
    void Print(const std::string& argument, int format);
    void Registers();
    void Memory(const std::string& arguments);
    void Where();
    void Cycles();
    void Trace(const std::string& mode);

    FILE* out_;
    FILE* err_;
    bool runEnded_ = false;  // a RunEnded event came for the current command
    // The serial bytes written last did not end a line (the serial thread writes them).
    std::atomic<bool> serialLineOpen_{false};
    bool outputIsTerminal_ = false;
    HeadlessFrontEnd front_{*this, *this};
    Session& session_ = front_.TheSession();
    BatchVerbs verbs_{session_, out_};
    bool refused_ = false;  // a line of the script was refused
    bool quit_ = false;     // quit ended the script; exitStatus_ holds its status
    SerialEndpoint serialEndpoint_;
    int exitStatus_ = 0;
    RecordingSession recording_{session_};
};

int RunBatchMode(int argc, char** argv);
