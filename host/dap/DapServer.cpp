#include "dap/DapServer.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <utility>

#include "app/Analyser.h"
#include "app/CallStackModel.h"
#include "app/CodePointCommands.h"
#include "app/CommandInterpreter.h"
#include "app/HeadlessFrontEnd.h"
#include "app/LineTable.h"
#include "app/RegisterTable.h"
#include "common/HexDigit.h"
#include "common/MemorySpaces.h"
#include "common/PlainText.h"
#include "dap/DapFraming.h"
#include "debuginfo/DebugDatabase.h"
#include "expr/Expression.h"
#include "expr/Locals.h"
#include "expr/TypeName.h"
#include "expr/ValueFormat.h"
#include "expr/WatchList.h"

namespace fs = std::filesystem;

namespace {

constexpr int kThreadId = 1;

// What started the run in progress.
enum RunKind : int { RUN_NONE, RUN_CONTINUE, RUN_STEP_IN, RUN_STEP_OVER, RUN_STEP_OUT, RUN_RESTART };

std::atomic<DapServer*> gServer{nullptr};

int PluginMessageHook(const char* caption, const char* text, int kind)
{
    DapServer* server = gServer.load();
    const std::string c = caption ? caption : "";
    const std::string t = text ? text : "";
    if (!server)
        return kind == 2 ? -1 : 0;
    if (kind == 2)
        return server->PluginQuestion(c, t);
    server->Message(c.empty() ? t : c + ": " + t);
    // An error (a stack overflow) stops the run it came from.
    if (kind == 1)
        server->NoteStop(c.empty() ? t : c + ": " + t);
    return 0;
}

std::string Hex(uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, unsigned(value));
    return text;
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64Encode(const std::vector<uint8_t>& bytes)
{
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t n = uint32_t(bytes[i]) << 16 | (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += kBase64[(n >> 18) & 63];
        out += kBase64[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kBase64[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kBase64[n & 63] : '=';
    }
    return out;
}

bool Base64Decode(const std::string& text, std::vector<uint8_t>& out)
{
    out.clear();
    uint32_t accumulator = 0;
    int bits = 0;
    size_t padding = 0;
    for (char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding)
            return false;  // data after the padding
        const char* p = c ? std::strchr(kBase64, c) : nullptr;
        if (!p)
            return false;
        accumulator = accumulator << 6 | uint32_t(p - kBase64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(uint8_t(accumulator >> bits));
        }
    }
    return padding <= 2;
}

// Values as editors show them when no format is asked for: signed numbers
// in decimal, characters as their code and the character, the rest (unsigned
// numbers, pointers, addresses) in hexadecimal. The character type is the
// signed one, as in the window: an unsigned char is taken for a byte.
constexpr int kEditorFormat = 0x100;

// The value format of a request's "format" argument, else the editors' one.
int FormatAsked(const Json& arguments, int fallback)
{
    if (const Json* format = ObjectField(arguments, "format"))
        return BoolField(*format, "hex", true) ? WF_HEX : WF_DECIMAL;
    return fallback;
}

// What the watch list formats a value in: hexadecimal, later rewritten for
// the editors' format where the type asks.
int WatchListFormat(int format)
{
    return format == kEditorFormat ? WF_HEX : format;
}

// A character constant as C writes it, for a character type's value.
std::string CharacterText(uint8_t b)
{
    switch (b) {
    case 0: return "'\\0'";
    case '\n': return "'\\n'";
    case '\r': return "'\\r'";
    case '\t': return "'\\t'";
    case '\\': return "'\\\\'";
    case '\'': return "'\\''";
    default: break;
    }
    char text[8];
    if (b >= 0x20 && b < 0x7F)
        std::snprintf(text, sizeof text, "'%c'", char(b));
    else
        std::snprintf(text, sizeof text, "'\\x%02X'", unsigned(b));
    return text;
}

// The editors' text of a plain value of a basic type, or nothing when the
// hexadecimal text stays (unsigned numbers, pointers, anything not read).
std::optional<std::string> EditorValueText(const WatchRow& w)
{
    if (w.valueText.rfind("0x", 0) != 0 || w.value.isAddress || w.value.type.IsDescriptor())
        return std::nullopt;
    const uint32_t n = w.value.value;
    char text[32];
    switch (w.value.type.BasicCode()) {
    case BT_SCHAR:
        std::snprintf(text, sizeof text, "%d ", int(int8_t(n & 0xFF)));
        return text + CharacterText(uint8_t(n));
    case BT_SINT: std::snprintf(text, sizeof text, "%d", int(int16_t(n & 0xFFFF))); return text;
    case BT_SLONG: std::snprintf(text, sizeof text, "%ld", long(int32_t(n))); return text;
    case BT_SLLONG:
        std::snprintf(text, sizeof text, "%lld", (long long)int64_t(uint64_t(w.value.valueHigh) << 32 | n));
        return text;
    default: return std::nullopt;
    }
}

}  // namespace

// The session seen from the protocol: a headless front end whose messages,
// stops and serial bytes are sent to the client instead of the terminal.
class DapFrontEnd : private HeadlessMessages, private SessionEventSink, private RunNotices {
public:
    explicit DapFrontEnd(DapServer& server) : server_(server) {}
    // Closed while the server still hears what the session says last.
    ~DapFrontEnd() override { TheSession().Close(); }

    Session& TheSession() { return front_.TheSession(); }
    CVARNODoc& Document() { return front_.Document(); }
    RunControl& Runs() { return front_.Runs(); }
    HeadlessFrontEnd& FrontEnd() { return front_; }

private:
    void BoxText(const std::string& line) override { server_.Message(line); }
    // Before the session is open; the editor's log shows it.
    void BindingText(const std::string& line) override { std::fprintf(stderr, "%s\n", line.c_str()); }
    void PostRunEnded(uint32_t) override { server_.RunEnded(); }
    void SetCallStackAvailable(bool available) override { TheSession().CallStack().SetAvailable(available); }
    // The session's stream: stops, the program's bytes, the "***" messages.
    void OnSessionEvent(const SessionEvent& event) override
    {
        switch (event.kind) {
        case SessionEventKind::RunEnded: server_.StopReported(event.stop); break;
        case SessionEventKind::SerialOutput: server_.SerialBytes(event.text); break;
        case SessionEventKind::Message: server_.Message(event.text); break;
        case SessionEventKind::LogOutput: server_.LogPointOutput(event.text); break;
        case SessionEventKind::CodePointsChanged: server_.CodePointsChanged(); break;
        default: break;
        }
    }

    DapServer& server_;
    HeadlessFrontEnd front_{*this, *this, this};
};

DapServer::DapServer(int inFd, int outFd) : inFd_(inFd), outFd_(outFd) {}

DapServer::~DapServer()
{
    EndSession();
    StopReader();
}

void DapServer::StopReader()
{
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        stopping_ = true;
    }
    roomSignal_.notify_all();
    if (reader_.joinable())
        reader_.join();
}

// ---------------------------------------------------------------- I/O

void DapServer::ReaderMain()
{
    FrameReader frames;
    char buffer[8192];
    for (;;) {
        pollfd input{inFd_, POLLIN, 0};
        const int ready = ::poll(&input, 1, 50);
        if (stopping_.load())
            return;
        if (ready < 0 && errno != EINTR) {
            Push({Inbound::Closed, {}, 0});
            return;
        }
        if (ready <= 0)
            continue;
        const ssize_t n = ::read(inFd_, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            Push({Inbound::Closed, {}, 0});
            return;
        }
        frames.Append(buffer, size_t(n));
        for (;;) {
            std::string body, error;
            const FrameReader::Status status = frames.Next(body, error);
            if (status == FrameReader::Status::NeedMore)
                break;
            if (status == FrameReader::Status::Broken) {
                Push({Inbound::Broken, error, 0});
                return;
            }
            if (status == FrameReader::Status::Skipped) {
                Push({Inbound::Unreadable, error, 0});
                continue;
            }
            if (!PushRequest(std::move(body)))
                return;
        }
    }
}

// A client that sends without reading what comes back would have its
// requests pile up here while the answers wait for it: the reader stops
// taking them in, so the client's own writes block.
bool DapServer::PushRequest(std::string body)
{
    {
        std::unique_lock<std::mutex> lock(queueMutex_);
        roomSignal_.wait(lock, [this] {
            return stopping_.load() || queuedRequests_ == 0 ||
                   (queuedRequests_ < kMaxQueuedRequests && queuedBytes_ < kMaxQueuedBytes);
        });
        if (stopping_.load())
            return false;
        ++queuedRequests_;
        queuedBytes_ += body.size();
        queue_.push_back({Inbound::Body, std::move(body), 0});
    }
    queueSignal_.notify_one();
    return true;
}

void DapServer::Push(Inbound item)
{
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        queue_.push_back(std::move(item));
    }
    queueSignal_.notify_one();
}

bool DapServer::Pop(Inbound& item, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(queueMutex_);
    if (!queueSignal_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !queue_.empty(); }))
        return false;
    item = std::move(queue_.front());
    queue_.pop_front();
    if (item.kind == Inbound::Body) {
        --queuedRequests_;
        queuedBytes_ -= item.text.size();
        lock.unlock();
        roomSignal_.notify_one();
    }
    return true;
}

void DapServer::Send(Json message)
{
    std::lock_guard<std::mutex> lock(writeMutex_);
    message["seq"] = nextSeq_++;
    const std::string framed = FrameMessage(DumpMessage(message));
    size_t written = 0;
    while (written < framed.size()) {
        const ssize_t n = ::send(outFd_, framed.data() + written, framed.size() - written, MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK) {
            const ssize_t m = ::write(outFd_, framed.data() + written, framed.size() - written);
            if (m < 0 && errno == EINTR)
                continue;
            if (m <= 0) {
                peerGone_ = true;  // nothing more can reach the client
                return;
            }
            written += size_t(m);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            peerGone_ = true;
            return;
        }
        written += size_t(n);
    }
}

void DapServer::Respond(const DapRequest& request, Json body)
{
    Json message = {
        {"type", "response"}, {"request_seq", request.seq}, {"success", true}, {"command", request.command}};
    if (!body.empty())
        message["body"] = std::move(body);
    Send(std::move(message));
}

void DapServer::Fail(const DapRequest& request, const std::string& text)
{
    Send({{"type", "response"},
          {"request_seq", request.seq},
          {"success", false},
          {"command", request.command},
          {"message", text},
          {"body", {{"error", {{"id", 1}, {"format", text}, {"showUser", false}}}}}});
}

void DapServer::Event(const char* name, Json body)
{
    Json message = {{"type", "event"}, {"event", name}};
    if (!body.empty())
        message["body"] = std::move(body);
    Send(std::move(message));
}

void DapServer::Output(const std::string& category, const std::string& text)
{
    Event("output", {{"category", category}, {"output", text}});
}

void DapServer::Message(const std::string& text)
{
    {
        std::lock_guard<std::mutex> lock(stopNoteMutex_);
        if (collecting_) {
            collected_.push_back(text);
            if (holdingMessages_)
                return;
        }
    }
    Output("console", text + "\n");
}

std::vector<std::string> DapServer::Collect(const std::function<void()>& work, bool hold)
{
    {
        std::lock_guard<std::mutex> lock(stopNoteMutex_);
        collected_.clear();
        collecting_ = true;
        holdingMessages_ = hold;
    }
    work();
    std::lock_guard<std::mutex> lock(stopNoteMutex_);
    collecting_ = false;
    holdingMessages_ = false;
    return std::exchange(collected_, {});
}

void DapServer::NoteStop(const std::string& text)
{
    std::lock_guard<std::mutex> lock(stopNoteMutex_);
    stopNote_ = text;
    dataBreakHit_ = false;
}

int DapServer::PluginQuestion(const std::string& caption, const std::string& text)
{
    // The access breaks are captioned "<SPACE>-<access>"; range checks and
    // the like are not.
    const size_t dash = caption.find('-');
    const bool access =
        dash != std::string::npos && dash > 0 &&
        std::all_of(caption.begin(), caption.begin() + long(dash), [](char c) { return c >= 'A' && c <= 'Z'; });
    std::string flat = text;
    std::replace(flat.begin(), flat.end(), '\n', ' ');
    {
        std::lock_guard<std::mutex> lock(stopNoteMutex_);
        stopNote_ = caption + ": " + flat;
        dataBreakHit_ = access;
    }
    return -1;
}

void DapServer::RunEnded()
{
    Push({Inbound::RunEnded, {}, runGeneration_.load()});
}

// ---------------------------------------------------------------- serving

int DapServer::Serve()
{
    reader_ = std::thread([this] { ReaderMain(); });
    int status = 1;
    // Once the client is gone, what it queued is dropped, not worked off
    // while the next client waits.
    while (!disconnected_ && !peerGone_) {
        Inbound item;
        // While a run goes on the stimulation requests of the run thread are
        // served here, between messages.
        const bool running = Running();
        const bool got = Pop(item, running ? 2 : 200);
        // The run thread's stimulation steps wait while this thread works.
        StimulationGate::Closed gate(stimulationGate_);
        FlushSerial(true);
        if (!got) {
            if (running)
                front_->TheSession().Stimulation().Serve();
            continue;
        }
        if (peerGone_)
            break;
        if (item.kind == Inbound::Closed || item.kind == Inbound::Broken) {
            if (item.kind == Inbound::Broken) {
                // The client may still read: it hears why, not just the close.
                const std::string reason = "zemo: closing the debug connection: " + item.text;
                Output("stderr", reason + "\n");
                std::fprintf(stderr, "%s\n", reason.c_str());
            }
            break;
        }
        if (item.kind == Inbound::Unreadable) {
            Unreadable(item.text);
            continue;
        }
        if (item.kind == Inbound::RunEnded) {
            if (item.generation == runGeneration_.load() && front_ && !front_->Runs().EndOfRunHandled())
                HandleRunEnd();
            continue;
        }
        Handle(item.text);
    }
    // An editor that terminated the program may close the connection without
    // a disconnect (or before its disconnect is read): the session still
    // ended as the editor asked.
    if (disconnected_ || terminatedSent_ || (peerGone_ && SentEndBeforeGoing()))
        status = 0;
    EndSession();
    StopReader();
    return status;
}

// The client stopped reading while requests of its own were still on their
// way here: a terminate or disconnect among them, read up to the end of its
// input (for a short while), was its way of ending the session.
bool DapServer::SentEndBeforeGoing()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    Inbound item;
    while (std::chrono::steady_clock::now() < deadline && Pop(item, 50)) {
        if (item.kind == Inbound::Closed || item.kind == Inbound::Broken)
            return false;
        DapRequest request;
        std::string error;
        if (item.kind == Inbound::Body && ParseRequest(item.text, request, error) &&
            (request.command == "terminate" || request.command == "disconnect"))
            return true;
    }
    return false;
}

void DapServer::Unreadable(const std::string& why)
{
    Output("stderr", "zemo: " + why + "\n");
}

void DapServer::Handle(const std::string& body)
{
    DapRequest request;
    std::string error;
    if (!ParseRequest(body, request, error)) {
        // A message with its sequence number is answered; one without has
        // nothing a response could name, so the client hears it on stderr.
        if (request.seq >= 1)
            Fail(request, error);
        else
            Unreadable("a message that could not be read: " + error);
        return;
    }
    try {
        Dispatch(request);
        AnnounceOutsideBreakpoints();
    } catch (const std::exception& e) {
        // The JSON library reports a misuse by throwing; it ends this request
        // only.
        Fail(request, std::string("internal error: ") + e.what());
    }
}

void DapServer::Dispatch(const DapRequest& r)
{
    using Handler = void (DapServer::*)(const DapRequest&);
    using StoppedHandler = void (DapServer::*)(const DapRequest&, const StoppedProcessor&);
    struct Entry {
        const char* command;
        Handler handler;
        StoppedHandler stopped;  // instead of handler: needs the processor and no run in progress
        bool session;            // needs a launched program
    };
    static const Entry kEntries[] = {
        {"initialize", &DapServer::Initialize, nullptr, false},
        {"launch", &DapServer::Launch, nullptr, false},
        {"configurationDone", &DapServer::ConfigurationDone, nullptr, true},
        {"threads", &DapServer::Threads, nullptr, false},
        {"setBreakpoints", &DapServer::SetBreakpoints, nullptr, true},
        {"setFunctionBreakpoints", &DapServer::SetFunctionBreakpoints, nullptr, true},
        {"setInstructionBreakpoints", &DapServer::SetInstructionBreakpoints, nullptr, true},
        {"setExceptionBreakpoints", nullptr, nullptr, false},
        {"dataBreakpointInfo", nullptr, &DapServer::DataBreakpointInfo, true},
        {"setDataBreakpoints", &DapServer::SetDataBreakpoints, nullptr, true},
        {"stackTrace", nullptr, &DapServer::StackTrace, true},
        {"scopes", nullptr, &DapServer::Scopes, true},
        {"variables", nullptr, &DapServer::Variables, true},
        {"setVariable", nullptr, &DapServer::SetVariable, true},
        {"evaluate", &DapServer::Evaluate, nullptr, true},
        {"continue", nullptr, &DapServer::Continue, true},
        {"next", nullptr, &DapServer::Next, true},
        {"stepIn", nullptr, &DapServer::StepIn, true},
        {"stepOut", nullptr, &DapServer::StepOut, true},
        {"pause", &DapServer::Pause, nullptr, true},
        {"gotoTargets", &DapServer::GotoTargets, nullptr, true},
        {"goto", nullptr, &DapServer::Goto, true},
        {"disassemble", nullptr, &DapServer::Disassemble, true},
        {"readMemory", nullptr, &DapServer::ReadMemory, true},
        {"writeMemory", &DapServer::WriteMemory, nullptr, true},
        {"restart", &DapServer::Restart, nullptr, true},
        {"terminate", &DapServer::Terminate, nullptr, true},
        {"disconnect", &DapServer::Disconnect, nullptr, false},
    };
    // Once the editor was told the program ended, nothing of it is left to
    // show or run, until a restart brings it back.
    if (terminatedSent_ && r.command != "disconnect" && r.command != "restart") {
        Fail(r, "the program has ended");
        return;
    }
    for (const Entry& e : kEntries) {
        if (r.command != e.command)
            continue;
        if (e.session && !NeedsSession(r))
            return;
        if (e.stopped) {
            if (const std::optional<StoppedProcessor> p = NeedsStopped(r))
                (this->*e.stopped)(r, *p);
            return;
        }
        if (e.handler)
            (this->*e.handler)(r);
        else
            Respond(r);  // accepted, nothing to do: the program raises no exceptions to filter
        return;
    }
    Fail(r, "unknown request '" + r.command + "'");
}

bool DapServer::NeedsSession(const DapRequest& request)
{
    if (launched_)
        return true;
    Fail(request, "no program is launched");
    return false;
}

std::optional<StoppedProcessor> DapServer::NeedsStopped(const DapRequest& request)
{
    if (std::optional<StoppedProcessor> p = front_->Document().WhenStopped())
        return p;
    // The call stack says it as its window does.
    if (request.command == "stackTrace")
        Fail(request, kCallStackNotAvailableText);
    else if (request.command == "evaluate" && StringField(request.arguments, "context").value_or("repl") == "repl")
        Fail(request,
             "expressions are not available while running; pause the program first "
             "(commands and serial input with >text work during a run)");
    else
        Fail(request, request.command + " is not available while running; pause the program first");
    return std::nullopt;
}

bool DapServer::Running() const
{
    return front_ && front_->Runs().IsRunInProgress();
}

// ---------------------------------------------------------------- session

void DapServer::Initialize(const DapRequest& r)
{
    linesStartAt1_ = BoolField(r.arguments, "linesStartAt1", true);
    // Only a client that says it shows types gets them.
    variableTypes_ = BoolField(r.arguments, "supportsVariableType", false);
    Respond(r, {
                   {"supportsConfigurationDoneRequest", true},
                   {"supportsFunctionBreakpoints", true},
                   {"supportsConditionalBreakpoints", true},
                   {"supportsHitConditionalBreakpoints", true},
                   {"supportsLogPoints", true},
                   {"supportsEvaluateForHovers", true},
                   {"supportsSetVariable", true},
                   {"supportsGotoTargetsRequest", true},
                   {"supportsRestartRequest", true},
                   {"supportsDataBreakpoints", true},
                   {"supportsDisassembleRequest", true},
                   {"supportsReadMemoryRequest", true},
                   {"supportsWriteMemoryRequest", true},
                   {"supportsInstructionBreakpoints", true},
                   {"supportsTerminateRequest", true},
                   {"supportsSteppingGranularity", true},
                   {"supportsValueFormattingOptions", true},
                   {"supportTerminateDebuggee", true},
               });
}

void DapServer::Launch(const DapRequest& r)
{
    if (launched_) {
        Fail(r, "a program is already launched");
        return;
    }
    const std::optional<std::string> program = StringField(r.arguments, "program");
    if (!program || program->empty()) {
        Fail(r, "launch needs \"program\": the .omf, .hex/.ihx, S-record or .wsp file to debug");
        return;
    }
    std::error_code ec;
    if (!fs::is_regular_file(*program, ec)) {
        Fail(r, "cannot open " + *program + ": no such file");
        return;
    }
    stopOnEntry_ = BoolField(r.arguments, "stopOnEntry", false);
    programDirectory_ = fs::absolute(fs::path(*program), ec).parent_path().string();

    front_ = std::make_unique<DapFrontEnd>(*this);
    Session& session = front_->TheSession();
    // The stimulation steps run on the run thread, kept apart from the
    // requests this thread answers during the run.
    session.ServeStimulationOnRunThread(&stimulationGate_);
    if (const std::string processor = StringField(r.arguments, "processor").value_or("");
        !front_->FrontEnd().BindProcessor(processor)) {
        front_.reset();
        Fail(r, "cannot bind the processor library " + processor);
        return;
    }
    if (std::optional<std::string> sources = StringField(r.arguments, "sourceDirectory");
        sources && !sources->empty()) {
        sourceDirectory_ = fs::absolute(fs::path(*sources), ec).lexically_normal().string();
    }
    // Messages of the plug-in come here, and its questions stop the run.
    gServer = this;
    bool opened = false;
    std::string said;
    for (const std::string& line : Collect([&] { opened = session.Open(*program); }, false))
        said += (said.empty() ? "" : "; ") + line;
    if (!opened) {
        front_.reset();
        gServer = nullptr;
        // What the loaders said is the reason; the editor shows it with the error.
        Fail(r, "zemo could not open " + *program + (said.empty() ? "" : ": " + said));
        return;
    }
    // An editor session leaves the workspace as it found it.
    session.KeepWorkspaceUnchanged();
    // Given, it wins over what the workspace holds.
    if (const Json* stackStop = Field(r.arguments, "stackOverflowStop"); stackStop && stackStop->is_boolean())
        if (!session.Document().SetStackOverflowStop(stackStop->get<bool>()))
            Output("console", "zemo: the processor library cannot turn its stack-overflow stop off\n");
    if (void* self = dlopen(session.Binding().LibraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        using HookSetter = void (*)(int (*)(const char*, const char*, int));
        if (auto set = reinterpret_cast<HookSetter>(dlsym(self, "CtrlCoreSetMessageHook")))
            set(&PluginMessageHook);
        dlclose(self);
    }
    if (const Json* clock = Field(r.arguments, "cpuClock")) {
        std::string text;
        if (clock->is_number())
            text = clock->dump();
        else if (clock->is_string())
            text = clock->get<std::string>();
        if (!text.empty()) {
            Analyser& analyser = session.TheAnalyser();
            if (!analyser.Exists())
                analyser.Create();
            analyser.SetClockText(text);
            analyser.ClockReturn();
        }
    }
    if (std::optional<std::string> file = StringField(r.arguments, "stimulationFile"); file && !file->empty()) {
        // Relative to the program, as the editor's working folder is anyone's guess.
        const fs::path path = fs::path(*file).is_absolute() ? fs::path(*file) : fs::path(programDirectory_) / *file;
        Analyser& analyser = session.TheAnalyser();
        if (!analyser.Exists())
            analyser.Create();
        analyser.SetStimulationPath(path.string());
        analyser.SetStimulationOn(true);
        if (!analyser.StimulationFileOpen()) {
            analyser.SetStimulationOn(false);
            Output("console", "zemo: cannot open the stimulation file " + path.string() + "\n");
        }
    }
    // Just opened: nothing runs yet.
    const std::optional<StoppedProcessor> p = front_->Document().WhenStopped();
    if (const char* name = (*p)->GetName())
        processorName_ = name;
    NoteSpaceLimits(*p);
    front_->TheSession().CallStack().Open((*p)->GetSpaceLimit(MS_CODE), front_->TheSession().CallStackNamer());
    launched_ = true;
    // What the program sends is its output; a library without a serial line
    // just has none.
    session.Serial().Start(session.Binding().LibraryPath());
    Respond(r);
    Event("process",
          {{"name", fs::path(*program).filename().string()}, {"startMethod", "launch"}, {"isLocalProcess", true}});
    Event("initialized");
    // What the workspace set is listed as the editor's own are.
    codePointsDirty_ = true;
}

void DapServer::ConfigurationDone(const DapRequest& r)
{
    Respond(r);
    if (configured_)
        return;
    configured_ = true;
    StartProgram();
}

void DapServer::StartProgram()
{
    if (stopOnEntry_) {
        ReportStop("entry", "", {});
        return;
    }
    BeginRun();
    lastRunKind_ = RUN_CONTINUE;
    AfterCommand(RUN_CONTINUE, front_->Runs().Run());
}

void DapServer::Threads(const DapRequest& r)
{
    // Asked during runs too: the name was read at the launch.
    Respond(r, {{"threads", Json::array({{{"id", kThreadId}, {"name", launched_ ? processorName_ : "MCS-51"}}})}});
}

void DapServer::Restart(const DapRequest& r)
{
    InterruptRun();
    front_->Runs().Reset();
    containers_.clear();
    terminatedSent_ = false;
    Respond(r);
    StartProgram();
}

void DapServer::Terminate(const DapRequest& r)
{
    InterruptRun();
    Respond(r);
    if (!terminatedSent_) {
        terminatedSent_ = true;
        FlushSerial(false);
        Event("exited", {{"exitCode", 0}});
        Event("terminated");
    }
}

void DapServer::Disconnect(const DapRequest& r)
{
    EndSession();
    Respond(r);
    disconnected_ = true;
}

void DapServer::EndSession()
{
    if (!front_)
        return;
    front_->Runs().EndRunForClose();
    front_->TheSession().Serial().Stop();
    FlushSerial(false);
    front_->TheSession().Close();
    front_->TheSession().CallStack().Close();
    gServer = nullptr;
    front_.reset();
    launched_ = false;
}

// ---------------------------------------------------------------- runs

// Before every command that executes instructions: what the plug-in said
// before it belongs to no stop of this run.
void DapServer::BeginRun()
{
    if (const std::optional<StoppedProcessor> p = front_->Document().WhenStopped())
        NoteSpaceLimits(*p);
    ++runGeneration_;
    lastStop_.reset();
    std::lock_guard<std::mutex> lock(stopNoteMutex_);
    stopNote_.clear();
    dataBreakHit_ = false;
}

void DapServer::StopReported(const StopReport& stop)
{
    lastStop_ = stop;
}

void DapServer::AfterCommand(int kind, bool started)
{
    lastRunKind_ = kind;
    containers_.clear();
    if (!started) {
        // Nothing ran (the processor refused); the state is unchanged.
        ReportStop("step", "", {});
        return;
    }
    if (!front_->Runs().EndOfRunHandled()) {
        Event("continued", {{"threadId", kThreadId}, {"allThreadsContinued", true}});
        return;  // a worker runs; its end arrives through the queue
    }
    // Done on this thread (one instruction, or a line reached right after
    // stepping off a breakpoint); its stop has been reported already.
    ReportRunStop();
}

void DapServer::HandleRunEnd()
{
    RunControl& runs = front_->Runs();
    // Handling the end reports the stop through the session's stream.
    runs.WaitForRunEnd();
    runs.UpdateStopCommand();
    ReportRunStop();
}

// The stop of the command that ran, as the protocol names it.
void DapServer::ReportRunStop()
{
    const StopReport stop = lastStop_ ? *lastStop_ : front_->TheSession().MakeStopReport(front_->Runs().LastResult());
    lastStop_.reset();
    std::string note;
    bool dataBreak = false;
    {
        std::lock_guard<std::mutex> lock(stopNoteMutex_);
        note.swap(stopNote_);
        dataBreak = dataBreakHit_;
        dataBreakHit_ = false;
    }
    // What the processor named is the stop's description; what the plug-in
    // said through its messages stands in for a library that names nothing.
    if (stop.cause) {
        dataBreak = *stop.cause == StopReason::Read || *stop.cause == StopReason::Write;
        if (!stop.causeText.empty())
            note = stop.causeText;
        else if (*stop.cause == StopReason::Halt)
            note = "halted at " + Hex(stop.address, 4) + " (A5H)";
    }
    switch (stop.reason) {
    case StopReason::Stop: ReportStop("pause", "", {}); return;
    case StopReason::Line:
    case StopReason::Return:
    case StopReason::Step:
    case StopReason::Limit:
        // One instruction that hit A5H or an access break still says so.
        if (!note.empty())
            ReportStop(dataBreak ? "data breakpoint" : "exception", note, {});
        else
            ReportStop("step", "", {});
        return;
    case StopReason::Breakpoint: {
        // The session has let pass the hits that its conditions, hit counts
        // and logpoints say go on; this one stops.
        std::vector<int> ids;
        for (Breakpoint* b : CodeBreakpoints())
            if (b->IsAt(stop.address))
                ids.push_back(b->id);
        // A temporary stop of a step is the step's end.
        const bool step = lastRunKind_ != RUN_CONTINUE && ids.empty() && stop.conditionFault.empty();
        ReportStop(step ? "step" : BreakpointStopReason(ids), stop.conditionFault, ids);
        return;
    }
    case StopReason::Read:
    case StopReason::Write:
        ReportStop("data breakpoint", note.empty() ? std::string(StopReasonName(stop.reason)) : note, {});
        return;
    case StopReason::StackOverflow:
    case StopReason::MemoryRange:
    case StopReason::PluginError:
        ReportStop("exception", note.empty() ? std::string(StopReasonName(stop.reason)) : note, {});
        return;
    case StopReason::Halt:
        if (dataBreak)
            ReportStop("data breakpoint", note, {});
        else
            ReportStop("exception", note.empty() ? "halted at " + Hex(stop.address, 4) + " (A5H)" : note, {});
        return;
    }
}

// The protocol names the stops of function and instruction breakpoints
// apart; a stop of breakpoints of different lists is a plain one.
std::string DapServer::BreakpointStopReason(const std::vector<int>& hitIds) const
{
    auto allIn = [&hitIds](const std::vector<Breakpoint>& list) {
        return !hitIds.empty() && std::all_of(hitIds.begin(), hitIds.end(), [&list](int id) {
            return std::any_of(list.begin(), list.end(), [id](const Breakpoint& b) { return b.id == id; });
        });
    };
    if (allIn(functionBreakpoints_))
        return "function breakpoint";
    if (allIn(instructionBreakpoints_))
        return "instruction breakpoint";
    return "breakpoint";
}

bool DapServer::InterruptRun()
{
    if (!Running())
        return false;
    front_->Runs().Stop();
    front_->TheSession().WaitForRun();
    containers_.clear();
    return true;
}

void DapServer::ReportStop(const std::string& reason, const std::string& description, const std::vector<int>& hitIds)
{
    containers_.clear();
    FlushSerial(false);
    // What the stimulation file changed during the run, now readable.
    AnnounceOutsideBreakpoints();
    Json body = {{"reason", reason}, {"threadId", kThreadId}, {"allThreadsStopped", true}};
    if (!description.empty())
        body["description"] = description;
    if (reason == "exception" && !description.empty())
        body["text"] = description;
    if (!hitIds.empty())
        body["hitBreakpointIds"] = hitIds;
    Event("stopped", std::move(body));
}

int DapServer::StepViewMode(const DapRequest& r, const StoppedProcessor& p) const
{
    const std::optional<std::string> granularity = StringField(r.arguments, "granularity");
    if (granularity && *granularity == "instruction")
        return VM_ASM;
    return front_->FrontEnd().StepViewModeAt(p->GetPC());
}

void DapServer::NoteSpaceLimits(const StoppedProcessor& p)
{
    for (int space : {int(MS_CODE), int(MS_XDATA), int(MS_DATA), int(MS_IDATA), int(MS_PDATA), int('C'), int('X'),
                      int('D'), int('I'), int('P')})
        spaceLimits_[space] = p->GetSpaceLimit(space);
}

int64_t DapServer::SpaceLimit(int space) const
{
    if (const std::optional<StoppedProcessor> p = front_->Document().WhenStopped())
        return (*p)->GetSpaceLimit(space);
    const auto it = spaceLimits_.find(space);
    return it != spaceLimits_.end() ? it->second : -1;
}

void DapServer::Continue(const DapRequest& r, const StoppedProcessor&)
{
    Respond(r, {{"allThreadsContinued", true}});
    BeginRun();
    AfterCommand(RUN_CONTINUE, front_->Runs().Run());
}

void DapServer::Next(const DapRequest& r, const StoppedProcessor& p)
{
    Respond(r);
    const int mode = StepViewMode(r, p);
    BeginRun();
    AfterCommand(RUN_STEP_OVER, front_->Runs().StepOver(mode));
}

void DapServer::StepIn(const DapRequest& r, const StoppedProcessor& p)
{
    Respond(r);
    const int mode = StepViewMode(r, p);
    BeginRun();
    AfterCommand(RUN_STEP_IN, front_->Runs().StepInto(mode));
}

void DapServer::StepOut(const DapRequest& r, const StoppedProcessor&)
{
    Respond(r);
    BeginRun();
    AfterCommand(RUN_STEP_OUT, front_->Runs().StepOut());
}

void DapServer::Pause(const DapRequest& r)
{
    Respond(r);
    RequestPause();
}

void DapServer::RequestPause()
{
    if (Running())
        front_->Runs().Stop();
}

// ---------------------------------------------------------------- breakpoints

Json DapServer::BreakpointsFromRequest(const Json& list, std::vector<Breakpoint>& out,
                                       const std::function<bool(const Json&, Breakpoint&, Json&)>& place)
{
    Json result = Json::array();
    for (const Json& item : list) {
        Breakpoint b;
        b.id = nextBreakpointId_++;
        Json shown = {{"id", b.id}, {"verified", false}};
        if (!item.is_object()) {
            shown["message"] = "not a breakpoint object";
            result.push_back(std::move(shown));
            continue;
        }
        b.rule.condition = Trim(StringField(item, "condition").value_or(""));
        b.rule.hitRule = Trim(StringField(item, "hitCondition").value_or(""));
        b.rule.logMessage = StringField(item, "logMessage").value_or("");
        if (place(item, b, shown)) {
            // Checked where it is set, so that a fault shows in the editor
            // now rather than at some hit later.
            if (std::string reason = CheckBreakRule(b.rule, front_->TheSession().Database(), b.address);
                !reason.empty()) {
                shown["verified"] = false;
                shown["message"] = reason;
                result.push_back(std::move(shown));
                continue;
            }
            shown["verified"] = true;
            shown["instructionReference"] = Hex(b.address, 4);
            out.push_back(b);
        }
        result.push_back(std::move(shown));
    }
    return result;
}

namespace {

// A path as the file system resolves it: absolute, symbolic links and ".."
// followed as far as the path exists.
fs::path Resolved(const fs::path& path)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec).lexically_normal();
    const fs::path resolved = fs::weakly_canonical(absolute, ec);
    return ec ? absolute : resolved;
}

}  // namespace

std::optional<int> DapServer::ModuleOfSource(const std::string& path) const
{
    const DebugDatabase& db = front_->TheSession().Database();
    std::error_code ec;
    const fs::path wanted = Resolved(path);
    std::optional<int> byName;
    int nameMatches = 0;
    for (int i = 0; i < db.ModuleCount(); ++i) {
        const ModuleInfo* m = db.ModuleAt(i);
        if (!m)
            continue;
        const std::string source = SourcePathOf(m);
        if (source.empty()) {
            // A module whose source was looked for beside the program, and
            // is not there, is known by its name.
            if (m->sourcePath.empty() &&
                (wanted.filename() == m->name + ".c" || wanted.filename() == m->name + ".c51")) {
                ++nameMatches;
                byName = i;
            }
            continue;
        }
        const fs::path have = Resolved(source);
        if (have == wanted || fs::equivalent(have, wanted, ec))
            return i;
        if (have.filename() == wanted.filename()) {
            ++nameMatches;
            // A source that is where the debug records say is another file
            // than the one asked about, whatever its name.
            if (!fs::exists(have, ec))
                byName = i;
        }
    }
    // A source found elsewhere than the debug records say (a copied tree):
    // its file name decides when no other module has the same one.
    if (nameMatches == 1)
        return byName;
    return std::nullopt;
}

void DapServer::SetBreakpoints(const DapRequest& r)
{
    const Json* source = ObjectField(r.arguments, "source");
    const std::optional<std::string> path = source ? StringField(*source, "path") : std::nullopt;
    if (!path || path->empty()) {
        Fail(r, "setBreakpoints needs source.path");
        return;
    }
    Json requested = Json::array();
    if (const Json* list = ArrayField(r.arguments, "breakpoints")) {
        requested = *list;
    } else if (const Json* lines = ArrayField(r.arguments, "lines")) {
        for (const Json& line : *lines)
            requested.push_back({{"line", line}});
    }
    const std::optional<int> moduleIndex = ModuleOfSource(*path);
    const DebugDatabase& db = front_->TheSession().Database();
    std::vector<Breakpoint> placed;
    Json shown = BreakpointsFromRequest(requested, placed, [&](const Json& item, Breakpoint& b, Json& out) {
        const std::optional<int64_t> line = IntField(item, "line");
        if (!line || *line < 1) {
            out["message"] = "no line given";
            return false;
        }
        if (!moduleIndex) {
            out["message"] = "no module of the program was compiled from this source";
            return false;
        }
        // A line without code moves to the next line that has some; where
        // lines share the address, to the line a stop there reports. Each
        // address range of the line gets the breakpoint.
        const ModuleInfo* module = db.ModuleAt(*moduleIndex);
        const int64_t wanted = linesStartAt1_ ? *line : *line + 1;
        LinePlace place = PlaceOnLine(db, *moduleIndex, uint32_t(std::min<int64_t>(wanted, 0xFFFF)));
        if (place.addresses.empty() || wanted > 0xFFFF) {
            out["message"] = "no code on this line or after it";
            return false;
        }
        b.address = place.addresses.front();
        b.alsoAt.assign(place.addresses.begin() + 1, place.addresses.end());
        out["line"] = linesStartAt1_ ? place.line : place.line - 1;
        out["source"] = SourceOf(module);
        return true;
    });
    sourceBreakpoints_[*path] = std::move(placed);
    ApplyCodeBreakpoints(sourceBreakpoints_[*path]);
    Respond(r, {{"breakpoints", shown}});
}

void DapServer::SetFunctionBreakpoints(const DapRequest& r)
{
    const Json* list = ArrayField(r.arguments, "breakpoints");
    const DebugDatabase& db = front_->TheSession().Database();
    std::vector<Breakpoint> placed;
    Json shown =
        BreakpointsFromRequest(list ? *list : Json::array(), placed, [&](const Json& item, Breakpoint& b, Json& out) {
            uint32_t& address = b.address;
            const std::string name = Trim(StringField(item, "name").value_or(""));
            // "module:function" picks one of several functions of that name.
            ModuleInfo* module = nullptr;
            std::string function = name;
            if (const size_t colon = name.find(':'); colon != std::string::npos) {
                if (db.ModuleIndexByName(name.substr(0, colon), &module) < 0) {
                    out["message"] = "no module " + name.substr(0, colon);
                    return false;
                }
                function = name.substr(colon + 1);
            }
            const ProcedureInfo* procedure = function.empty() ? nullptr : db.ProcedureByName(function, module);
            if (!procedure || procedure->start == 0xFFFFFFFF) {
                out["message"] = "no function " + name;
                return false;
            }
            address = procedure->start;
            if (const SourcePosition at = FindSourcePosition(db, address); at.module && at.line > 0) {
                out["line"] = linesStartAt1_ ? at.line : at.line - 1;
                out["source"] = SourceOf(at.module);
            }
            return true;
        });
    functionBreakpoints_ = std::move(placed);
    ApplyCodeBreakpoints(functionBreakpoints_);
    Respond(r, {{"breakpoints", shown}});
}

void DapServer::SetInstructionBreakpoints(const DapRequest& r)
{
    const Json* list = ArrayField(r.arguments, "breakpoints");
    const int64_t limit = SpaceLimit(MS_CODE);
    std::vector<Breakpoint> placed;
    Json shown =
        BreakpointsFromRequest(list ? *list : Json::array(), placed, [&](const Json& item, Breakpoint& b, Json& out) {
            uint32_t& address = b.address;
            char space = 'C';
            const std::string reference = StringField(item, "instructionReference").value_or("");
            if (!ParseMemoryReference(reference, space, address) || space != 'C') {
                out["message"] = "not a code address: " + reference;
                return false;
            }
            const int64_t target = int64_t(address) + IntField(item, "offset").value_or(0);
            if (target < 0 || target > limit) {
                out["message"] = "outside the code space";
                return false;
            }
            address = uint32_t(target);
            return true;
        });
    instructionBreakpoints_ = std::move(placed);
    ApplyCodeBreakpoints(instructionBreakpoints_);
    Respond(r, {{"breakpoints", shown}});
}

std::vector<DapServer::Breakpoint*> DapServer::CodeBreakpoints()
{
    std::vector<Breakpoint*> all;
    for (auto& [path, list] : sourceBreakpoints_)
        for (Breakpoint& b : list)
            all.push_back(&b);
    for (Breakpoint& b : functionBreakpoints_)
        all.push_back(&b);
    for (Breakpoint& b : instructionBreakpoints_)
        all.push_back(&b);
    return all;
}

// The code breakpoints of every list become the processor's flags; the flags
// of the other code points at an address (trace, measure, stimulation,
// access breaks) stay as they are. The list just set gives the session its
// breakpoints' rules; a rule that did not change keeps its hit count.
void DapServer::ApplyCodeBreakpoints(const std::vector<Breakpoint>& changed)
{
    BreakpointRules& rules = front_->Document().breakRules;
    for (const Breakpoint& b : changed) {
        if (rules.At(b.address).value_or(BreakRule{}) == b.rule)
            continue;
        std::vector<uint32_t> addresses{b.address};
        addresses.insert(addresses.end(), b.alsoAt.begin(), b.alsoAt.end());
        rules.Set(addresses, b.rule);  // checked as it was placed
    }
    std::set<uint32_t> wanted;
    for (const Breakpoint* b : CodeBreakpoints()) {
        wanted.insert(b->address);
        wanted.insert(b->alsoAt.begin(), b->alsoAt.end());
    }
    std::vector<uint32_t> removed, added;
    for (uint32_t a : appliedCode_)
        if (!wanted.count(a)) {
            removed.push_back(a);
            rules.Clear(a);
        }
    for (uint32_t a : wanted)
        if (!appliedCode_.count(a))
            added.push_back(a);
    appliedCode_ = std::move(wanted);
    // A point of the console the editor now holds is no longer listed apart.
    codePointsDirty_ = true;
    // During a run the worker applies the change between two instructions.
    front_->Document().EditProcessor([removed, added](CProcessor& p) {
        for (uint32_t a : removed) {
            const int32_t raw = p.GetRawFlags(a, MS_CODE);
            if (raw & (CPF_READ | CPF_WRITE | CPF_TEMP))
                p.SetCodePoint(a, raw & ~(CPF_BREAK | CPF_DISABLED), MS_CODE);
            else
                p.ClearCodePoint(a, MS_CODE);
        }
        for (uint32_t a : added)
            p.SetCodePoint(a, (p.GetRawFlags(a, MS_CODE) & ~CPF_DISABLED) | CPF_BREAK, MS_CODE);
    });
}

Json DapServer::OutsideBreakpointJson(uint32_t address, int id, bool enabled) const
{
    Json b = {{"id", id}, {"verified", enabled}, {"instructionReference", Hex(address, 4)}};
    if (!enabled)
        b["message"] = "disabled";
    if (const SourcePosition at = FindSourcePosition(front_->TheSession().Database(), address);
        at.module && at.line > 0) {
        b["line"] = linesStartAt1_ ? at.line : at.line - 1;
        if (Json source = SourceOf(at.module); !source.is_null())
            b["source"] = std::move(source);
    }
    return b;
}

void DapServer::AnnounceOutsideBreakpoints()
{
    if (!codePointsDirty_.load() || !front_ || !launched_)
        return;
    const std::optional<StoppedProcessor> p = front_->Document().WhenStopped();
    if (!p)
        return;  // read at the next stop
    codePointsDirty_ = false;
    std::map<uint32_t, bool> present;  // address, enabled
    for (const CodePointEntry& e : ListedCodePoints(**p))
        if (IsCodeSpace(e.space) && (e.flags & CPF_BREAK) && !appliedCode_.count(uint32_t(e.address)))
            present[uint32_t(e.address)] = !(e.flags & CPF_DISABLED);
    for (auto it = outsideBreakpoints_.begin(); it != outsideBreakpoints_.end();) {
        if (present.count(it->first)) {
            ++it;
            continue;
        }
        Event("breakpoint", {{"reason", "removed"}, {"breakpoint", {{"id", it->second.id}, {"verified", false}}}});
        it = outsideBreakpoints_.erase(it);
    }
    for (const auto& [address, enabled] : present) {
        auto it = outsideBreakpoints_.find(address);
        if (it == outsideBreakpoints_.end()) {
            const int id = nextBreakpointId_++;
            outsideBreakpoints_[address] = {id, enabled};
            Event("breakpoint", {{"reason", "new"}, {"breakpoint", OutsideBreakpointJson(address, id, enabled)}});
        } else if (it->second.enabled != enabled) {
            it->second.enabled = enabled;
            Event("breakpoint",
                  {{"reason", "changed"}, {"breakpoint", OutsideBreakpointJson(address, it->second.id, enabled)}});
        }
    }
}

namespace {

// The letter of a value's own space for an access break, 0 when the space has
// none. Bits break on the byte that holds them.
char AccessSpace(int space, uint32_t& address)
{
    if (space == MS_BIT) {
        address = address < 0x80 ? 0x20 + address / 8 : address & 0xF8;
        return 'D';
    }
    return space == MS_PDATA ? 0 : SpaceLetter(space);
}

}  // namespace

void DapServer::DataBreakpointInfo(const DapRequest& r, const StoppedProcessor& p)
{
    const std::string name = StringField(r.arguments, "name").value_or("");
    Json none = {{"dataId", nullptr}, {"description", "no memory behind " + name}};
    std::optional<VariableRow> found;
    if (std::optional<int64_t> reference = IntField(r.arguments, "variablesReference")) {
        if (*reference < 1 || size_t(*reference) > containers_.size()) {
            Respond(r, none);
            return;
        }
        for (VariableRow& row : RowsOf(containers_[size_t(*reference - 1)], p))
            if (row.name == name)
                found = row;
    } else {
        std::optional<FrameInfo> frame = FrameById(r.arguments, p);
        std::vector<VariableRow> rows;
        AppendWatchRows(rows, {name}, frame ? frame->module : nullptr, frame ? frame->procedure : nullptr, WF_HEX, p);
        if (rows.empty() || !rows[0].hasLocation)
            AppendWatchRows(rows, {name}, nullptr, nullptr, WF_HEX, p);
        for (VariableRow& row : rows)
            if (row.hasLocation)
                found = row;
    }
    if (!found || !found->hasLocation) {
        Respond(r, none);
        return;
    }
    uint32_t address = found->location;
    const char space = AccessSpace(found->space, address);
    if (!space) {
        Respond(r, none);
        return;
    }
    const uint32_t size = std::max<uint32_t>(1, std::min<uint32_t>(found->size, 256));
    char id[48];
    std::snprintf(id, sizeof id, "%c:0x%04X:%u", space, unsigned(address), unsigned(size));
    Respond(r, {{"dataId", id},
                {"description", name + " (" + std::string(1, space) + ":" + Hex(address, 4) + ", " +
                                    std::to_string(size) + (size == 1 ? " byte)" : " bytes)")},
                {"accessTypes", {"read", "write", "readWrite"}},
                {"canPersist", false}});
}

void DapServer::SetDataBreakpoints(const DapRequest& r)
{
    const Json* list = ArrayField(r.arguments, "breakpoints");
    std::vector<DataBreakpoint> placed;
    Json shown = Json::array();
    if (list) {
        for (const Json& item : *list) {
            DataBreakpoint d;
            d.id = nextBreakpointId_++;
            Json out = {{"id", d.id}, {"verified", false}};
            const std::string id = StringField(item, "dataId").value_or("");
            char space = 0;
            unsigned address = 0, size = 0;
            int used = 0;
            if (std::sscanf(id.c_str(), "%c:%x:%u%n", &space, &address, &size, &used) != 3 ||
                size_t(used) != id.size() || !std::strchr("CXDI", space) || size == 0 || size > 256 ||
                int64_t(address) + size - 1 > SpaceLimit(space)) {
                out["message"] = "not a data breakpoint of this adapter: " + id;
                shown.push_back(out);
                continue;
            }
            const std::string access = StringField(item, "accessType").value_or("readWrite");
            d.flags = access == "read" ? CPF_READ : access == "write" ? CPF_WRITE : CPF_READ | CPF_WRITE;
            d.space = space;
            d.address = address;
            d.size = size;
            out["verified"] = true;
            placed.push_back(d);
            shown.push_back(out);
        }
    }
    std::vector<DataBreakpoint> previous = std::move(dataBreakpoints_);
    dataBreakpoints_ = std::move(placed);
    ApplyDataBreakpoints(previous);
    Respond(r, {{"breakpoints", shown}});
}

void DapServer::ApplyDataBreakpoints(const std::vector<DataBreakpoint>& previous)
{
    front_->Document().EditProcessor([previous, now = dataBreakpoints_](CProcessor& p) {
        for (const DataBreakpoint& d : previous) {
            for (uint32_t i = 0; i < d.size; ++i) {
                const uint32_t a = d.address + i;
                if (d.space == 'C') {
                    const int32_t raw = p.GetRawFlags(a, MS_CODE);
                    if (raw & (CPF_BREAK | CPF_TEMP))
                        p.SetCodePoint(a, raw & ~(CPF_READ | CPF_WRITE), MS_CODE);
                    else
                        p.ClearCodePoint(a, MS_CODE);
                } else {
                    p.ClearCodePoint(a, d.space);
                }
            }
        }
        for (const DataBreakpoint& d : now) {
            for (uint32_t i = 0; i < d.size; ++i) {
                const uint32_t a = d.address + i;
                const int32_t raw = p.GetRawFlags(a, d.space);
                if (d.space == 'C')
                    p.SetCodePoint(a, raw | d.flags, MS_CODE);
                else
                    p.SetCodePoint(a, (raw & (CPF_READ | CPF_WRITE)) | d.flags, d.space);
            }
        }
    });
}

// ---------------------------------------------------------------- locations

std::string DapServer::SourcePathOf(const ModuleInfo* module) const
{
    if (!module)
        return {};
    const fs::path directory(sourceDirectory_.empty() ? programDirectory_ : sourceDirectory_);
    std::error_code ec;
    if (module->sourcePath.empty()) {
        // As the listing finds it: the module's name with ".c", else ".c51",
        // beside the program.
        for (const char* extension : {".c", ".c51"}) {
            const fs::path candidate = directory / (module->name + extension);
            if (fs::is_regular_file(candidate, ec))
                return candidate.lexically_normal().string();
        }
        return {};
    }
    std::string path = module->sourcePath;
    std::replace(path.begin(), path.end(), '\\', '/');
    fs::path p(path);
    if (p.is_relative())
        p = directory / p;
    return p.lexically_normal().string();
}

Json DapServer::SourceOf(const ModuleInfo* module) const
{
    const std::string path = SourcePathOf(module);
    std::error_code ec;
    if (path.empty() || !fs::is_regular_file(path, ec))
        return nullptr;
    return {{"name", fs::path(path).filename().string()}, {"path", path}};
}

std::vector<DapServer::FrameInfo> DapServer::Frames(const StoppedProcessor& p) const
{
    const DebugDatabase& db = front_->TheSession().Database();
    std::vector<FrameInfo> frames;
    for (const StackFrame& frame : StackFrames(front_->TheSession().CallStack(), db, p->GetPC(), false)) {
        FrameInfo f;
        f.address = frame.address;
        f.module = frame.at.module;
        f.procedure = frame.at.procedure;
        f.line = frame.at.line;
        frames.push_back(f);
    }
    return frames;
}

std::optional<DapServer::FrameInfo> DapServer::FrameById(const Json& arguments, const StoppedProcessor& p) const
{
    const std::vector<FrameInfo> frames = Frames(p);
    const int64_t id = IntField(arguments, "frameId").value_or(0);
    if (id < 0 || size_t(id) >= frames.size())
        return std::nullopt;
    return frames[size_t(id)];
}

void DapServer::StackTrace(const DapRequest& r, const StoppedProcessor& p)
{
    const std::vector<FrameInfo> frames = Frames(p);
    const int64_t start = std::max<int64_t>(0, IntField(r.arguments, "startFrame").value_or(0));
    int64_t levels = IntField(r.arguments, "levels").value_or(0);
    if (levels <= 0)
        levels = int64_t(frames.size());
    Json list = Json::array();
    for (int64_t i = start; i < int64_t(frames.size()) && i < start + levels; ++i) {
        const FrameInfo& f = frames[size_t(i)];
        Json frame = {
            {"id", i}, {"column", linesStartAt1_ ? 1 : 0}, {"instructionPointerReference", Hex(f.address, 4)}};
        frame["name"] = f.procedure && f.procedure->name != "CONST" ? f.procedure->name : Hex(f.address, 4);
        const int line = f.line;
        Json source = SourceOf(f.module);
        if (line > 0 && !source.is_null()) {
            frame["source"] = std::move(source);
            frame["line"] = linesStartAt1_ ? line : line - 1;
        } else {
            frame["line"] = 0;
            frame["presentationHint"] = "subtle";
        }
        list.push_back(std::move(frame));
    }
    Respond(r, {{"stackFrames", list}, {"totalFrames", frames.size()}});
}

bool DapServer::ParseMemoryReference(const std::string& text, char& space, uint32_t& address) const
{
    std::string t = Trim(text);
    space = 'C';
    if (t.size() >= 2 && t[1] == ':') {
        space = char(std::toupper(static_cast<unsigned char>(t[0])));
        if (!std::strchr("CXDIP", space))
            return false;
        t = t.substr(2);
    }
    const std::optional<uint32_t> n = ReadNumber32(t, kNumberHexPrefix | kNumberBareHex);
    if (n)
        address = *n;
    return n.has_value();
}

void DapServer::GotoTargets(const DapRequest& r)
{
    const Json* source = ObjectField(r.arguments, "source");
    const std::optional<std::string> path = source ? StringField(*source, "path") : std::nullopt;
    const std::optional<int64_t> line = IntField(r.arguments, "line");
    const std::optional<int> module = path ? ModuleOfSource(*path) : std::nullopt;
    uint32_t address = 0;
    if (!module || !line ||
        !front_->TheSession().Database().LineToAddress(uint32_t(linesStartAt1_ ? *line : *line + 1), *module,
                                                       address)) {
        Respond(r, {{"targets", Json::array()}});
        return;
    }
    Respond(r, {{"targets", Json::array({{{"id", address},
                                          {"label", "line " + std::to_string(*line)},
                                          {"line", *line},
                                          {"instructionPointerReference", Hex(address, 4)}}})}});
}

void DapServer::Goto(const DapRequest& r, const StoppedProcessor& p)
{
    const std::optional<int64_t> target = IntField(r.arguments, "targetId");
    if (!target || *target < 0 || *target > p->GetSpaceLimit(MS_CODE)) {
        Fail(r, "no such goto target");
        return;
    }
    p->SetPC(uint32_t(*target));
    Respond(r);
    ReportStop("goto", "", {});
}

// ---------------------------------------------------------------- values

int DapServer::AddReference(Container container)
{
    containers_.push_back(std::move(container));
    return int(containers_.size());
}

void DapServer::Scopes(const DapRequest& r, const StoppedProcessor& p)
{
    std::optional<FrameInfo> frame = FrameById(r.arguments, p);
    if (!frame) {
        Fail(r, "no such frame");
        return;
    }
    Json scopes = Json::array();
    if (frame->procedure) {
        Container locals{Container::Locals, {}, frame->module, frame->procedure, kEditorFormat};
        scopes.push_back({{"name", "Locals"},
                          {"presentationHint", "locals"},
                          {"variablesReference", AddReference(locals)},
                          {"expensive", false}});
    }
    scopes.push_back(
        {{"name", "Globals"},
         {"variablesReference", AddReference(Container{Container::Globals, {}, nullptr, nullptr, kEditorFormat})},
         {"expensive", false}});
    scopes.push_back(
        {{"name", "Registers"},
         {"presentationHint", "registers"},
         {"variablesReference", AddReference(Container{Container::Registers, {}, nullptr, nullptr, WF_HEX})},
         {"expensive", false}});
    scopes.push_back(
        {{"name", "SFRs"},
         {"variablesReference", AddReference(Container{Container::Sfrs, {}, nullptr, nullptr, kEditorFormat})},
         {"expensive", false}});
    Respond(r, {{"scopes", scopes}});
}

DapServer::VariableRow DapServer::RowOfWatch(const WatchRow& w, bool expandable, int format)
{
    VariableRow row;
    row.name = w.label;
    row.value = w.valueText;
    if (format == kEditorFormat)
        row.value = EditorValueText(w).value_or(w.valueText);
    row.evaluation = WatchList::EvaluationText(w);
    row.expandable = expandable;
    row.editable = w.valueEditable;
    // An address taken with & keeps its operand's type in the value; it gets
    // no type rather than the operand's.
    if (w.valueText != kIllegalExpression && !w.value.isAddress)
        row.type = CTypeName(w.value.type);
    // A value kept in registers is written through them, but has no memory
    // of its own to show or to break on.
    if (w.valueEditable && w.value.registerCount == 0) {
        row.hasLocation = true;
        row.space = w.value.OwnSpace();
        row.location = w.value.location;
        row.size = uint32_t(std::max<int32_t>(1, SizeOfType(w.value.type)));
    }
    if (const CTypdesc* d = w.value.type.Descriptor(); d && d->kind == TK_ARRAY && !w.value.isAddress)
        row.elements = std::max<int64_t>(0, d->count);
    return row;
}

void DapServer::AppendWatchRows(std::vector<VariableRow>& rows, const std::vector<std::string>& expressions,
                                const ModuleInfo* module, const ProcedureInfo* procedure, int format,
                                const StoppedProcessor& p)
{
    WatchList list(front_->TheSession().Database(), false);
    for (const std::string& expression : expressions)
        list.AddWatchRow(p, expression, false, module, procedure, WatchListFormat(format));
    for (int i = 0; i + 1 < list.RowCount(); ++i) {
        const WatchRow& w = *list.Row(i);
        rows.push_back(RowOfWatch(w, w.state == WS_COLLAPSED || w.state == WS_EXPANDED, format));
    }
}

std::vector<DapServer::VariableRow> DapServer::RowsOf(const Container& c, const StoppedProcessor& p)
{
    const DebugDatabase& db = front_->TheSession().Database();
    std::vector<VariableRow> rows;
    switch (c.kind) {
    case Container::Locals: {
        std::vector<std::string> names;
        for (const SymbolInfo* s : LocalSymbols(db, c.procedure, p->GetPC()))
            names.push_back(s->name);
        // In the frame executing, with C scopes known, a plain name is the
        // local C sees there; other frames name their procedure's own.
        const bool scoped = db.layout == ProgramLayout::Sdcc && c.procedure && c.procedure->Contains(p->GetPC());
        AppendWatchRows(rows, names, scoped ? nullptr : c.module, scoped ? nullptr : c.procedure, c.format, p);
        break;
    }
    case Container::Globals:
    case Container::Sfrs: {
        // The special function registers and their bits lie above 7FH of
        // the direct space, whether the plug-in or the program's headers
        // named them.
        const bool sfrs = c.kind == Container::Sfrs;
        std::vector<const SymbolInfo*> symbols;
        for (const auto& [name, list] : db.SymbolNameIndex()) {
            if (list.empty())
                continue;
            const SymbolInfo* s = list.back();
            if (s->type.BasicCode() == BT_CODE_LABEL || s->procedure != nullptr || s->space == MS_NUMBER)
                continue;
            const bool sfr = (s->space == MS_DATA || s->space == MS_BIT) && s->address >= 0x80;
            if (sfrs != sfr || (!sfrs && s->module < 0))
                continue;
            // Functions and string literals are code labels of a kind; typed
            // constants in code memory are shown.
            if (!sfrs && s->space == MS_CODE && !s->type.IsDescriptor())
                continue;
            symbols.push_back(s);
        }
        std::sort(symbols.begin(), symbols.end(), [sfrs](const SymbolInfo* a, const SymbolInfo* b) {
            if (sfrs && a->space != b->space)
                return a->space < b->space;  // bytes (DATA) before bits
            if (sfrs && a->address != b->address)
                return a->address < b->address;
            return a->name < b->name;
        });
        std::vector<std::string> names;
        for (const SymbolInfo* s : symbols)
            names.push_back(s->name);
        AppendWatchRows(rows, names, nullptr, nullptr, c.format, p);
        break;
    }
    case Container::Registers: rows = RegisterRows(p); break;
    case Container::Expression: {
        if (const std::optional<int64_t> length = ArrayLength(c, p)) {
            rows = ElementRows(c, 0, *length, p);
            break;
        }
        WatchList list(front_->TheSession().Database(), false);
        list.AddWatchRow(p, c.expression, true, nullptr, nullptr, WatchListFormat(c.format));
        std::vector<VariableRow> children;
        for (int i = 1; i + 1 < list.RowCount(); ++i) {
            const WatchRow& w = *list.Row(i);
            if (w.level != 1)
                continue;
            children.push_back(RowOfWatch(w, w.state == WS_COLLAPSED_CHILD || w.state == WS_EXPANDED_CHILD, c.format));
        }
        rows = std::move(children);
        break;
    }
    }
    return rows;
}

std::optional<int64_t> DapServer::ArrayLength(const Container& c, const StoppedProcessor& p)
{
    if (c.kind != Container::Expression)
        return std::nullopt;
    ExpressionContext context(c.expression, front_->TheSession().Database(), p.Get());
    if (EvaluateExpression(context) != EXPR_OK)
        return std::nullopt;
    const CTypdesc* d = context.value.type.Descriptor();
    if (!d || d->kind != TK_ARRAY || context.value.isAddress)
        return std::nullopt;
    return std::max<int64_t>(0, d->count);
}

// Each element evaluated on its own: a page of a large array costs what the
// editor shows of it.
std::vector<DapServer::VariableRow> DapServer::ElementRows(const Container& c, int64_t first, int64_t count,
                                                           const StoppedProcessor& p)
{
    std::vector<std::string> names, expressions;
    for (int64_t i = first; i < first + count; ++i) {
        char index[32];
        std::snprintf(index, sizeof index, "[%lld]", static_cast<long long>(i));
        names.push_back(index);
        expressions.push_back(c.expression + index);
    }
    std::vector<VariableRow> rows;
    AppendWatchRows(rows, expressions, nullptr, nullptr, c.format, p);
    for (size_t i = 0; i < rows.size() && i < names.size(); ++i)
        rows[i].name = names[i];
    return rows;
}

Json DapServer::VariableJson(const VariableRow& row, const Container& parent)
{
    Json v = {{"name", row.name}, {"value", row.value}, {"variablesReference", 0}};
    if (variableTypes_ && !row.type.empty())
        v["type"] = row.type;
    if (!row.evaluation.empty())
        v["evaluateName"] = row.evaluation;
    if (row.expandable) {
        v["variablesReference"] =
            AddReference({Container::Expression, row.evaluation, nullptr, nullptr, parent.format});
        if (row.elements > 0)
            v["indexedVariables"] = row.elements;
    }
    if (row.hasLocation) {
        uint32_t address = row.location;
        if (const char space = AccessSpace(row.space, address))
            v["memoryReference"] = std::string(1, space) + ":" + Hex(address, 4);
    }
    if (!row.editable)
        v["presentationHint"] = {{"attributes", {"readOnly"}}};
    return v;
}

void DapServer::Variables(const DapRequest& r, const StoppedProcessor& p)
{
    const int64_t reference = IntField(r.arguments, "variablesReference").value_or(0);
    if (reference < 1 || size_t(reference) > containers_.size()) {
        Fail(r, "no such variables reference (the program ran since it was given)");
        return;
    }
    Container c = containers_[size_t(reference - 1)];
    c.format = FormatAsked(r.arguments, c.format);
    const std::string filter = StringField(r.arguments, "filter").value_or("");
    const int64_t start = std::max<int64_t>(0, IntField(r.arguments, "start").value_or(0));
    int64_t count = IntField(r.arguments, "count").value_or(0);
    Json list = Json::array();
    // An array has indexed children only, read a page at a time; the rest
    // named ones only.
    if (const std::optional<int64_t> length = ArrayLength(c, p)) {
        if (filter != "named") {
            const int64_t first = std::min(start, *length);
            const int64_t n = count <= 0 ? *length - first : std::min(count, *length - first);
            for (const VariableRow& row : ElementRows(c, first, n, p))
                list.push_back(VariableJson(row, c));
        }
        Respond(r, {{"variables", list}});
        return;
    }
    if (filter == "indexed") {
        Respond(r, {{"variables", list}});
        return;
    }
    const std::vector<VariableRow> rows = RowsOf(c, p);
    if (count <= 0)
        count = int64_t(rows.size());
    for (int64_t i = start; i < int64_t(rows.size()) && i < start + count; ++i)
        list.push_back(VariableJson(rows[size_t(i)], c));
    Respond(r, {{"variables", list}});
}

void DapServer::SetVariable(const DapRequest& r, const StoppedProcessor& p)
{
    const int64_t reference = IntField(r.arguments, "variablesReference").value_or(0);
    const std::string name = StringField(r.arguments, "name").value_or("");
    const std::optional<std::string> value = StringField(r.arguments, "value");
    if (reference < 1 || size_t(reference) > containers_.size() || !value) {
        Fail(r, "setVariable needs a current variablesReference, a name and a value");
        return;
    }
    const Container c = containers_[size_t(reference - 1)];
    std::vector<VariableRow> rows = RowsOf(c, p);
    auto it = std::find_if(rows.begin(), rows.end(), [&](const VariableRow& row) { return row.name == name; });
    if (it == rows.end()) {
        Fail(r, "no variable " + name + " here");
        return;
    }
    bool written = false;
    std::string reason;
    if (it->registerIndex >= 0) {
        written = RegisterTable(*p).Write(*p, it->registerIndex, Trim(*value), &reason);
    } else if (it->editable) {
        ExpressionContext context(it->evaluation, front_->TheSession().Database(), p.Get());
        written = EvaluateExpression(context) == EXPR_OK && WriteValueText(context, Trim(*value), &reason);
        if (context.error != ExprError::None)
            reason = context.reason;
    }
    if (!written) {
        Fail(r, "cannot set " + name + " to " + *value + (reason.empty() ? "" : ": " + reason));
        return;
    }
    for (const VariableRow& row : RowsOf(c, p))
        if (row.name == name) {
            Respond(r, {{"value", row.value}});
            Event("invalidated", {{"areas", {"variables"}}, {"threadId", kThreadId}});
            return;
        }
    Respond(r, {{"value", *value}});
}

void DapServer::Evaluate(const DapRequest& r)
{
    const std::string expression = StringField(r.arguments, "expression").value_or("");
    const std::string context = StringField(r.arguments, "context").value_or("repl");
    if (context == "repl") {
        // A command, serial input or an empty line: done, with no value to show.
        auto nothingToShow = [&] { Respond(r, {{"result", ""}, {"variablesReference", 0}}); };
        // ">text": bytes for the program's serial port.
        if (!expression.empty() && expression[0] == '>') {
            std::string error;
            if (!QueueSerialInput(expression.substr(1), error)) {
                Fail(r, error);
                return;
            }
            nothingToShow();
            return;
        }
        const std::string line = Trim(expression);
        // As in the command field: "stop" exactly, in any case, stops a run.
        if (Lower(expression) == "stop") {
            RequestPause();
            nothingToShow();
            return;
        }
        if (line.empty()) {
            nothingToShow();
            return;
        }
        // "cycles": the simulated time so far, as the batch mode's verb shows it.
        if (Lower(line) == "cycles") {
            if (const std::optional<StoppedProcessor> p = NeedsStopped(r)) {
                Session& session = front_->TheSession();
                const uint64_t cycles = session.Runs().Clock().Cycles(**p);
                const float clock =
                    ParseClockText(session.TheAnalyser().Controls().clockText).value_or(kDefaultClockMHz);
                Respond(r, {{"result", CyclesReport(cycles, clock)}, {"variablesReference", 0}});
            }
            return;
        }
        // The command language, during a run too, as in the command field:
        // what it changes then reaches the processor through the run's
        // mailbox.
        if (CommandInterpreter::Recognises(expression)) {
            CommandOutcome outcome = CommandOutcome::Done;
            const std::vector<std::string> said =
                Collect([&] { outcome = front_->TheSession().InterpretCommand(expression, nullptr); }, true);
            std::string text;
            for (const std::string& line : said)
                text += (text.empty() ? "" : "\n") + line;
            // A refused command's "***" message is its answer, as the
            // command box shows it.
            if (outcome == CommandOutcome::Refused) {
                Fail(r, text.empty() ? "***the command was refused" : text);
                return;
            }
            if (!text.empty())
                Output("console", text + "\n");
            containers_.clear();
            // The editor lists what the command set before it hears the answer.
            AnnounceOutsideBreakpoints();
            nothingToShow();
            Event("invalidated", {{"areas", {"all"}}, {"threadId", kThreadId}});
            return;
        }
    }
    if (const std::optional<StoppedProcessor> p = NeedsStopped(r))
        EvaluateValue(r, *p);
}

std::optional<std::string> DapServer::InFrameScope(const std::string& expression, const FrameInfo& frame,
                                                   const StoppedProcessor& p, std::string& error) const
{
    const DebugDatabase& db = front_->TheSession().Database();
    const uint32_t pc = p->GetPC();
    auto nameStart = [](char ch) { return std::isalpha(static_cast<unsigned char>(ch)) || ch == '_'; };
    auto nameChar = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; };
    auto isScope = [&](const std::string& name) {
        return db.ModuleIndexByName(name) != -1 || db.ProcedureByName(name) != nullptr;
    };
    std::string out;
    size_t i = 0;
    while (i < expression.size()) {
        const char ch = expression[i];
        if (ch == '\'' || ch == '"') {
            // A character or string literal, copied whole.
            size_t j = i + 1;
            while (j < expression.size() && expression[j] != ch)
                j += expression[j] == '\\' ? 2 : 1;
            j = std::min(j + 1, expression.size());
            out.append(expression, i, j - i);
            i = j;
            continue;
        }
        if (!nameStart(ch)) {
            // Digits run on into their letters (0x1F, 10U); the rest is copied.
            size_t j = i + 1;
            if (std::isdigit(static_cast<unsigned char>(ch)))
                while (j < expression.size() && nameChar(expression[j]))
                    ++j;
            out.append(expression, i, j - i);
            i = j;
            continue;
        }
        size_t j = i;
        while (j < expression.size() && nameChar(expression[j]))
            ++j;
        const std::string name = expression.substr(i, j - i);
        size_t before = out.find_last_not_of(' ');
        const bool member = before != std::string::npos &&
                            (out[before] == '.' || (out[before] == '>' && before > 0 && out[before - 1] == '-'));
        if (j + 1 < expression.size() && expression[j] == ':' && nameStart(expression[j + 1]) && isScope(name)) {
            // Qualified already: the qualifiers and the name as written.
            while (j + 1 < expression.size() && expression[j] == ':' && nameStart(expression[j + 1]))
                for (++j; j < expression.size() && nameChar(expression[j]);)
                    ++j;
            out.append(expression, i, j - i);
            i = j;
            continue;
        }
        i = j;
        const std::vector<SymbolInfo*>* named = db.SymbolsNamed(name);
        if (member || named == nullptr || named->empty()) {
            // A member, a type or a keyword: the expression's own business.
            out += name;
            continue;
        }
        const SymbolInfo* target = db.FindVisibleSymbol(name, frame.address);
        if (target == nullptr) {
            error = "\"" + name + "\" is not in scope here";
            return std::nullopt;
        }
        const ModuleInfo* module = db.ModuleAt(target->module);
        if (target->procedure != nullptr && frame.procedure == target->procedure && frame.module != nullptr) {
            out += frame.module->name + ":" + frame.procedure->name + ":" + name;
        } else if (db.FindVisibleSymbol(name, pc) == target) {
            out += name;
        } else if (module != nullptr && db.LookupQualifiedSymbol(module->name + ":" + name) == target) {
            out += module->name + ":" + name;
        } else {
            error = "\"" + name + "\" of this frame cannot be told apart from the one executing";
            return std::nullopt;
        }
    }
    return out;
}

void DapServer::EvaluateValue(const DapRequest& r, const StoppedProcessor& p)
{
    std::string expression = Trim(StringField(r.arguments, "expression").value_or(""));
    const int format = FormatAsked(r.arguments, kEditorFormat);
    std::optional<FrameInfo> frame = FrameById(r.arguments, p);
    std::vector<VariableRow> rows;
    if (front_->TheSession().Database().layout == ProgramLayout::Sdcc) {
        // With C scopes known, a name is what the frame's code sees: its
        // scope, its module, then the globals. The frame executing is the
        // expression's own view; the callers' names are qualified for it.
        if (frame && IntField(r.arguments, "frameId").value_or(0) != 0) {
            std::string error;
            const std::optional<std::string> scoped = InFrameScope(expression, *frame, p, error);
            if (!scoped) {
                Fail(r, std::string(kIllegalExpression) + ": " + error);
                return;
            }
            expression = *scoped;
        }
        AppendWatchRows(rows, {expression}, nullptr, nullptr, format, p);
    } else {
        if (frame && frame->procedure)
            AppendWatchRows(rows, {expression}, frame->module, frame->procedure, format, p);
        if (rows.empty() || rows[0].value == kIllegalExpression) {
            rows.clear();
            AppendWatchRows(rows, {expression}, nullptr, nullptr, format, p);
        }
    }
    if (rows.empty() || rows[0].value == kIllegalExpression) {
        // The reason the expression has no value, as the plain text gives
        // it; in the repl too, where a line that is no command came here.
        ExpressionContext why(expression, front_->TheSession().Database(), p.Get());
        EvaluateExpression(why);
        Fail(r, std::string(kIllegalExpression) + (why.reason.empty() ? "" : ": " + why.reason));
        return;
    }
    const Json v = VariableJson(rows[0], {Container::Expression, {}, nullptr, nullptr, format});
    Json body = {{"result", v["value"]}, {"variablesReference", v["variablesReference"]}};
    if (v.contains("type"))
        body["type"] = v["type"];
    if (v.contains("memoryReference"))
        body["memoryReference"] = v["memoryReference"];
    if (v.contains("indexedVariables"))
        body["indexedVariables"] = v["indexedVariables"];
    Respond(r, body);
}

// ---------------------------------------------------------------- memory and code

void DapServer::Disassemble(const DapRequest& r, const StoppedProcessor& p)
{
    char space = 'C';
    uint32_t base = 0;
    const std::string reference = StringField(r.arguments, "memoryReference").value_or("");
    if (!ParseMemoryReference(reference, space, base) || space != 'C') {
        Fail(r, "not a code address: " + reference);
        return;
    }
    const int64_t limit = p->GetSpaceLimit(MS_CODE);
    const int64_t count = std::clamp<int64_t>(IntField(r.arguments, "instructionCount").value_or(0), 0, 4096);
    const int64_t instructionOffset = IntField(r.arguments, "instructionOffset").value_or(0);
    int64_t start = int64_t(base) + IntField(r.arguments, "offset").value_or(0);

    auto length = [&](int64_t a) { return std::max<int32_t>(1, p->Disassemble(uint32_t(a), nullptr, 0)); };
    // Instructions have no fixed size: going back, decode from far enough
    // before the address and keep the instructions that end on it.
    std::vector<int64_t> addresses;
    if (instructionOffset < 0) {
        const int64_t back = -instructionOffset;
        std::vector<int64_t> before;
        for (int64_t a = std::max<int64_t>(0, start - back * 3); a < start; a += length(a))
            before.push_back(a);
        const int64_t missing = back - int64_t(before.size());
        for (int64_t i = 0; i < missing; ++i)
            addresses.push_back(-1);  // before the start of the code space
        const size_t from = before.size() > size_t(back) ? before.size() - size_t(back) : 0;
        addresses.insert(addresses.end(), before.begin() + long(from), before.end());
    } else {
        for (int64_t i = 0; i < instructionOffset && start <= limit; ++i)
            start += length(start);
    }
    for (int64_t a = start; int64_t(addresses.size()) < count; a = a <= limit ? a + length(a) : a + 1)
        addresses.push_back(a <= limit ? a : -2);
    addresses.resize(size_t(count));

    const DebugDatabase& db = front_->TheSession().Database();
    const ModuleInfo* lastModule = nullptr;
    Json list = Json::array();
    for (int64_t a : addresses) {
        if (a < 0) {
            list.push_back({{"address", Hex(0, 4)}, {"instruction", "??"}, {"presentationHint", "invalid"}});
            continue;
        }
        char text[256] = {0};
        const int32_t n = std::max<int32_t>(1, p->Disassemble(uint32_t(a), text, 1));
        std::string bytes;
        for (int32_t i = 0; i < n; ++i) {
            uint32_t b = 0;
            p->Read(uint32_t(a + i) & uint32_t(limit), &b, MS_CODE);
            char hex[4];
            std::snprintf(hex, sizeof hex, "%s%02X", i ? " " : "", unsigned(b & 0xFF));
            bytes += hex;
        }
        Json item = {{"address", Hex(uint32_t(a), 4)}, {"instructionBytes", bytes}, {"instruction", Trim(text)}};
        const SourcePosition at = FindSourcePosition(db, uint32_t(a));
        const ModuleInfo* module = at.module;
        if (at.line > 0 && db.HasLineAt(uint32_t(a))) {
            item["line"] = linesStartAt1_ ? at.line : at.line - 1;
            if (module != lastModule)
                item["location"] = SourceOf(module);
            lastModule = module;
        }
        if (const ProcedureInfo* procedure =
                module ? db.ProcedureForAddress(uint32_t(a), const_cast<ModuleInfo*>(module)) : nullptr;
            procedure && procedure->start == uint32_t(a))
            item["symbol"] = procedure->name;
        list.push_back(std::move(item));
    }
    Respond(r, {{"instructions", list}});
}

namespace {

// A memory reference's letter, checked when the reference was read.
int SpaceCode(char letter)
{
    const int32_t space = SpaceOfLetter(letter);
    return space < 0 ? MS_CODE : space;
}

}  // namespace

void DapServer::ReadMemory(const DapRequest& r, const StoppedProcessor& p)
{
    char space = 'C';
    uint32_t base = 0;
    const std::string reference = StringField(r.arguments, "memoryReference").value_or("");
    if (!ParseMemoryReference(reference, space, base)) {
        Fail(r, "not a memory reference: " + reference + " (SPACE:ADDRESS, SPACE one of C X D I P)");
        return;
    }
    const int64_t limit = p->GetSpaceLimit(SpaceCode(space));
    const int64_t start = int64_t(base) + IntField(r.arguments, "offset").value_or(0);
    const int64_t count = std::clamp<int64_t>(IntField(r.arguments, "count").value_or(0), 0, 1 << 20);
    std::vector<uint8_t> bytes;
    int64_t a = std::max<int64_t>(start, 0);
    for (; a < start + count && a <= limit; ++a) {
        uint32_t v = 0;
        p->Read(uint32_t(a), &v, SpaceCode(space));
        bytes.push_back(uint8_t(v));
    }
    const int64_t shown = std::max<int64_t>(start, 0);
    Respond(r, {{"address", std::string(1, space) + ":" + Hex(uint32_t(shown), 4)},
                {"data", Base64Encode(bytes)},
                {"unreadableBytes", count - int64_t(bytes.size())}});
}

void DapServer::WriteMemory(const DapRequest& r)
{
    char space = 'C';
    uint32_t base = 0;
    const std::string reference = StringField(r.arguments, "memoryReference").value_or("");
    std::vector<uint8_t> bytes;
    if (!ParseMemoryReference(reference, space, base)) {
        Fail(r, "not a memory reference: " + reference);
        return;
    }
    if (!Base64Decode(StringField(r.arguments, "data").value_or(""), bytes)) {
        Fail(r, "the data is not base64");
        return;
    }
    const int code = SpaceCode(space);
    const int64_t start = int64_t(base) + IntField(r.arguments, "offset").value_or(0);
    if (start < 0 || start + int64_t(bytes.size()) - 1 > SpaceLimit(code)) {
        Fail(r, "the write would leave the space");
        return;
    }
    // A memory change of the kind a command may make during a run.
    front_->Document().EditProcessor([bytes, code, at = uint32_t(start)](CProcessor& p) {
        for (size_t i = 0; i < bytes.size(); ++i)
            p.Write(at + uint32_t(i), &bytes[i], code);
    });
    containers_.clear();
    Respond(r, {{"offset", 0}, {"bytesWritten", bytes.size()}});
    Event("invalidated", {{"areas", {"variables"}}, {"threadId", kThreadId}});
    Event("memory", {{"memoryReference", reference},
                     {"offset", IntField(r.arguments, "offset").value_or(0)},
                     {"count", bytes.size()}});
}

// ---------------------------------------------------------------- serial line

void DapServer::SerialBytes(const std::string& bytes)
{
    if (bytes.empty())
        return;
    std::string ready;
    {
        std::lock_guard<std::mutex> lock(serialMutex_);
        serialPending_ += bytes;
        lastSerialByte_ = std::chrono::steady_clock::now();
        // A line or a full buffer makes an event at once; the rest waits for
        // a pause in the output (FlushSerial), so a line is one event.
        if (serialPending_.back() == '\n' || serialPending_.size() >= 1024)
            ready.swap(serialPending_);
    }
    if (!ready.empty())
        Output("stdout", Latin1ToUtf8(ready));
}

void DapServer::FlushSerial(bool onlyWhenIdle)
{
    std::string ready;
    {
        std::lock_guard<std::mutex> lock(serialMutex_);
        if (serialPending_.empty())
            return;
        if (onlyWhenIdle && std::chrono::steady_clock::now() - lastSerialByte_ < std::chrono::milliseconds(10))
            return;
        ready.swap(serialPending_);
    }
    Output("stdout", Latin1ToUtf8(ready));
}

bool DapServer::QueueSerialInput(const std::string& text, std::string& error)
{
    if (!front_->TheSession().Serial().Started()) {
        error = "the processor library has no serial line";
        return false;
    }
    // C escapes, so that line ends and control bytes can be typed.
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            bytes += text[i];
            continue;
        }
        const char c = text[++i];
        switch (c) {
        case 'n': bytes += '\n'; break;
        case 'r': bytes += '\r'; break;
        case 't': bytes += '\t'; break;
        case '0': bytes += '\0'; break;
        case '\\': bytes += '\\'; break;
        case 'x': {
            int value = 0, digits = 0;
            while (digits < 2 && i + 1 < text.size() && HexDigitValue(static_cast<unsigned char>(text[i + 1])) >= 0) {
                value = value * 16 + HexDigitValue(static_cast<unsigned char>(text[++i]));
                ++digits;
            }
            if (!digits) {
                error = "\\x needs hexadecimal digits";
                return false;
            }
            bytes += char(value);
            break;
        }
        default: error = std::string("unknown escape \\") + c; return false;
        }
    }
    front_->TheSession().Serial().Type(bytes);
    return true;
}

// ---------------------------------------------------------------- registers

namespace {

bool IsFlagView(RegisterFormat format)
{
    return format == RegisterFormat::Bits8 || format == RegisterFormat::Bits16 || format == RegisterFormat::Bits32;
}

}  // namespace

std::vector<DapServer::VariableRow> DapServer::RegisterRows(const StoppedProcessor& p)
{
    std::vector<VariableRow> rows;
    int index = 0;
    for (const RegisterRow& r : ReadRegisterTable(*p)) {
        VariableRow row;
        row.name = Trim(r.name);
        // The flag view of a register comes under the register's own name.
        if (IsFlagView(r.format))
            row.name += " bits";
        row.value = r.text;
        row.registerIndex = index++;
        row.editable = RegisterFormatSize(r.format) > 0;
        rows.push_back(std::move(row));
    }
    return rows;
}

// ---------------------------------------------------------------- start

namespace {

// A client that connects while another is served hears at once that it has
// to wait for none: its first request (its initialize) is answered with an
// error, and the connection closed.
void RefuseClient(int client)
{
    std::fprintf(stderr, "zemo: refused a second debug client: one client at a time\n");
    std::fflush(stderr);
    FrameReader frames;
    DapRequest request;
    std::string body, error;
    char buffer[4096];
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    bool got = false;
    for (pollfd p{client, POLLIN, 0}; !got && std::chrono::steady_clock::now() < until && ::poll(&p, 1, 100) >= 0;) {
        if (!(p.revents & POLLIN))
            continue;
        const ssize_t n = ::read(client, buffer, sizeof buffer);
        if (n <= 0)
            break;
        frames.Append(buffer, size_t(n));
        FrameReader::Status status = frames.Next(body, error);
        while (status == FrameReader::Status::Skipped)
            status = frames.Next(body, error);
        if (status == FrameReader::Status::Broken)
            break;
        got = status == FrameReader::Status::Message;
    }
    if (got && ParseRequest(body, request, error)) {
        const std::string text = "zemo is serving another debug client; one client at a time";
        const Json response = {{"seq", 1},
                               {"type", "response"},
                               {"request_seq", request.seq},
                               {"success", false},
                               {"command", request.command},
                               {"message", text},
                               {"body", {{"error", {{"id", 2}, {"format", text}, {"showUser", true}}}}}};
        const std::string framed = FrameMessage(DumpMessage(response));
        for (size_t written = 0; written < framed.size();) {
            const ssize_t n = ::send(client, framed.data() + written, framed.size() - written, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            written += size_t(n);
        }
    }
    ::shutdown(client, SHUT_RDWR);
    ::close(client);
}

// While one client is served, the others that connect are refused. One that
// comes just as the session ends (a client reconnecting right after its
// disconnect) is the next client instead: it is handed back.
class Refuser {
public:
    explicit Refuser(int listener) : thread_([this, listener] { Main(listener); }) {}
    ~Refuser() { Finish(); }
    Refuser(const Refuser&) = delete;
    Refuser& operator=(const Refuser&) = delete;

    // The session ended; the client that connected meanwhile, or -1.
    int Finish()
    {
        over_ = true;
        if (thread_.joinable())
            thread_.join();
        return std::exchange(handed_, -1);
    }

private:
    void Main(int listener)
    {
        while (!over_.load()) {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0 || !(p.revents & POLLIN))
                continue;
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
            while (!over_.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (over_.load()) {
                handed_ = client;
                return;
            }
            RefuseClient(client);
        }
    }

    std::atomic<bool> over_{false};
    int handed_ = -1;
    std::thread thread_;
};

int ServePort(int port)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        std::perror("zemo: socket");
        return 1;
    }
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    // Loopback only: the protocol carries no authentication, and it can
    // write the program's memory and open files.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0) {
        std::fprintf(stderr, "zemo: cannot listen on 127.0.0.1:%d: %s\n", port, std::strerror(errno));
        ::close(listener);
        return 1;
    }
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::signal(SIGPIPE, SIG_IGN);
    std::fprintf(stderr, "zemo: debug adapter listening on 127.0.0.1:%d\n", int(ntohs(address.sin_port)));
    std::fflush(stderr);
    // One client at a time, each with a session of its own.
    int next = -1;
    for (;;) {
        const int client = next >= 0 ? next : ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        next = -1;
        if (client < 0) {
            if (errno == EINTR)
                continue;
            std::perror("zemo: accept");
            ::close(listener);
            return 1;
        }
        {
            Refuser others(listener);
            {
                DapServer server(client, client);
                server.Serve();
            }
            next = others.Finish();
        }
        // Closed with unread input, the socket would be reset and the last
        // messages (why a broken stream is closed) lost: end the sending
        // side, and read for a moment what the client still sends.
        ::shutdown(client, SHUT_WR);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        char sink[8192];
        for (pollfd p{client, POLLIN, 0}; std::chrono::steady_clock::now() < until && ::poll(&p, 1, 100) > 0;)
            if (::read(client, sink, sizeof sink) <= 0)
                break;
        ::close(client);
    }
}

}  // namespace

int RunDapMode(int argc, char** argv)
{
    // argv: "--dap" or "--dap-port" N.
    if (argc >= 1 && std::strcmp(argv[0], "--dap-port") == 0) {
        char* end = nullptr;
        const long port = argc == 2 ? std::strtol(argv[1], &end, 10) : -1;
        if (argc != 2 || !end || *end || port < 0 || port > 65535) {
            std::fprintf(stderr, "zemo: --dap-port takes a port number (0 picks a free one)\n");
            return 2;
        }
        return ServePort(int(port));
    }
    if (argc != 1) {
        std::fprintf(stderr, "zemo: --dap takes no further arguments; the launch request names the program\n");
        return 2;
    }
    // A client that goes away is seen as the end of the input, not as a
    // signal that ends the process before the session is closed.
    std::signal(SIGPIPE, SIG_IGN);
    // Standard output carries the protocol; nothing else may write there.
    const int protocolOut = ::dup(STDOUT_FILENO);
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    DapServer server(STDIN_FILENO, protocolOut);
    const int status = server.Serve();
    ::close(protocolOut);
    return status == 0 ? 0 : 1;
}
