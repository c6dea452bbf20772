// The zemo executable in batch mode, run as a user runs it: each test works
// in a directory of its own with copies of the programs it runs.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace batchtest {

struct Result {
    int status;
    std::string out;
    std::string err;
};

inline std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Each test works on copies of the example and the batch fixtures in a
// directory of its own, which is also the home directory, so the user's own
// settings are never read.
class BatchMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zemo-batch-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        for (const char* name : {"blink.omf", "blink.ihx"})
            std::filesystem::copy_file(std::string(EXAMPLES_DIR "/") + name, dir / name);
        for (const char* name : {"shapes.omf", "echo.omf"})
            std::filesystem::copy_file(std::string(FIXTURE_DIR "/batch/") + name, dir / name);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    Result Zemo(const std::vector<std::string>& args, const std::string& input = "")
    {
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about
        // a literal added to a temporary string.
        std::string command = "cd ";
        auto add = [&](const char* text, const std::string& quoted) {
            command += text;
            command += Quote(quoted);
        };
        add("", dir.string());
        add(" && HOME=", dir.string());
        add(" XDG_CONFIG_HOME= ", ZEMO_PATH);
        for (const std::string& a : args)
            add(" ", a);
        const std::string errFile = (dir / "stderr.txt").string();
        add(" 2>", errFile);
        if (input.empty()) {
            command += " </dev/null";
        } else {
            std::string piped = "printf %s ";
            piped += Quote(input);
            piped += " | (";
            piped += command;
            piped += ")";
            command = piped;
        }
        Result r{};
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return r;
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            r.out.append(buffer, n);
        const int status = pclose(pipe);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (FILE* err = std::fopen(errFile.c_str(), "r")) {
            while ((n = fread(buffer, 1, sizeof buffer, err)) > 0)
                r.err.append(buffer, n);
            std::fclose(err);
        }
        return r;
    }

    // A batch process with a pipe on stdin, for tests that must act while a
    // command runs: write to it, wait for its output, signal it.
    class Process {
    public:
        Process(const std::filesystem::path& dir, const std::vector<std::string>& args)
        {
            int in[2], out[2];
            if (pipe(in) != 0 || pipe(out) != 0)
                return;
            pid_ = fork();
            if (pid_ == 0) {
                dup2(in[0], 0);
                dup2(out[1], 1);
                const std::string err = (dir / "stderr.txt").string();
                if (FILE* f = std::freopen(err.c_str(), "w", stderr); !f)
                    _exit(127);
                close(in[0]);
                close(in[1]);
                close(out[0]);
                close(out[1]);
                if (chdir(dir.c_str()) != 0)
                    _exit(127);
                setenv("HOME", dir.c_str(), 1);
                setenv("XDG_CONFIG_HOME", "", 1);
                std::vector<char*> argv{const_cast<char*>(ZEMO_PATH)};
                for (const std::string& a : args)
                    argv.push_back(const_cast<char*>(a.c_str()));
                argv.push_back(nullptr);
                execv(ZEMO_PATH, argv.data());
                _exit(127);
            }
            close(in[0]);
            close(out[1]);
            input_ = in[1];
            output_ = out[0];
        }
        ~Process()
        {
            if (input_ >= 0)
                close(input_);
            if (output_ >= 0)
                close(output_);
            if (pid_ > 0 && !reaped_) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
            }
        }
        void Write(const std::string& bytes)
        {
            ASSERT_EQ(write(input_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        }
        // Reads until the output holds text; false after the time without it.
        bool WaitFor(const std::string& text, std::chrono::milliseconds within = std::chrono::seconds(20))
        {
            const auto end = std::chrono::steady_clock::now() + within;
            while (out.find(text) == std::string::npos) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
                if (left.count() <= 0 || !ReadSome(int(left.count())))
                    return false;
            }
            return true;
        }
        // A program may miss bytes that arrive before it enables its receiver:
        // types the byte until the output holds text.
        bool TypeUntil(const std::string& byte, const std::string& text)
        {
            for (int attempt = 0; attempt < 40; ++attempt) {
                Write(byte);
                if (WaitFor(text, std::chrono::milliseconds(500)))
                    return true;
            }
            return false;
        }
        void Signal(int signal) { kill(pid_, signal); }
        // Closes stdin, reads to the end and returns the exit status (-1 for
        // a death by signal).
        int Finish()
        {
            close(input_);
            input_ = -1;
            while (ReadSome(20000)) {
            }
            int status = 0;
            waitpid(pid_, &status, 0);
            reaped_ = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::string out;

    private:
        bool ReadSome(int milliseconds)
        {
            pollfd p{output_, POLLIN, 0};
            if (poll(&p, 1, milliseconds) <= 0)
                return false;
            char buffer[4096];
            const ssize_t n = read(output_, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            out.append(buffer, size_t(n));
            return true;
        }
        pid_t pid_ = -1;
        int input_ = -1;
        int output_ = -1;
        bool reaped_ = false;
    };

    std::string ReadFile(const std::filesystem::path& path)
    {
        std::string text;
        if (FILE* f = std::fopen(path.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
                text.append(buffer, n);
            std::fclose(f);
        }
        return text;
    }

    std::filesystem::path dir;
};

}  // namespace batchtest
